#pragma once

#include <QString>
#include <vector>

class QWidget;

// The browsers the quick solutions send the user to for clearing browsing data: found on
// disk, and started only with the address of their own data-clearing page.
namespace vardel {

struct NavegadorDetectat {
    QString name;       // "Microsoft Edge", "Google Chrome" or "Mozilla Firefox"
    QString exe;        // absolute path, as found
    QString clear_url;  // the browser's own page for clearing browsing data
    bool operator==(const NavegadorDetectat&) const = default;
};

// The browsers at their usual install folders, then on the PATH (absolute entries only: a
// relative entry names a folder that depends on where the program was started), in that
// order; a path found before (case and separators aside) is not repeated. Starts nothing,
// changes nothing; a few file tests on the calling thread.
std::vector<NavegadorDetectat> _navegadors_instal_lats_vardel();

// Starts `exe` with `url` as its only argument and does not wait. Only the browsers' own
// data-clearing pages are passed. An elevated program starts it through the desktop's shell,
// with the user's ordinary rights, or not at all. On failure, with a parent, the warning
// "No s'ha pogut obrir el navegador:" and the reason; false.
bool _obrir_navegador_pagina_vardel(const QString& exe, const QString& url, QWidget* parent = nullptr);

}  // namespace vardel
