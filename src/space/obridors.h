#pragma once

#include <QString>

class QWidget;

// Disk space and files windows.
// Each opener takes the parent window only as the owner of its new top-level window,
// runs on the GUI thread and lets an exception raised while building reach its caller.
namespace vardel {

void obrir_temporals_vardel(QWidget* parent);
void obrir_carpetes_personals(QWidget* parent);
void obrir_fitxers_avancats(QWidget* parent);
// The space analyser on a drive root or folder; nothing is read until the user asks.
void obrir_analitzador_espai(QWidget* parent, const QString& unitat);

}  // namespace vardel
