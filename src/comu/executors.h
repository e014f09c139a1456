#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vardel {

// What `_ps_json_readonly` gives. Test `error` first; a value without error may still
// have an unexpected shape, and a JSON null gives neither value nor error.
struct RespostaPowerShell {
    std::optional<nlohmann::json> valor;
    std::optional<QString> error;
};

// (text, error) of `_executar_text_readonly`.
struct RespostaText {
    QString text;
    std::optional<QString> error;
};

// The older readers' result: the data and an error text or none.
template <class T>
struct ParellLectura {
    T dades{};
    std::optional<QString> error;
};

// The newer readers' result: each reader's record derives from this and adds its keys.
struct LecturaAmbErrors {
    QStringList errors;
};

using EntornFill = std::vector<std::pair<QString, QString>>;

// The prologue every script starts with, so that PowerShell prints UTF-8 and nothing but
// the script's own output: under -Command the warning and information streams (a module's
// import warnings too) reach standard output, and progress records its standard error. The
// runners put it in front of every script themselves (once: a script that starts with it is
// left as is).
inline constexpr std::string_view PROLEG_UTF8_POWERSHELL =
    "[Console]::OutputEncoding=[System.Text.UTF8Encoding]::new($false);"
    "$OutputEncoding=[Console]::OutputEncoding;"
    "$WarningPreference='SilentlyContinue';$InformationPreference='SilentlyContinue';"
    "$ProgressPreference='SilentlyContinue';";

// Runs a read-only PowerShell script that prints one JSON document, with the UTF-8
// prologue added. Blocking; any thread. Values from outside (paths, names) travel in
// `entorn`, never in the script. Off Windows: `NOMES_WINDOWS` (comu/lector_windows.h).
// An answer that passed the output cap is an error that says what was cut.
// The shape helpers of comu/lector_windows.h build list readers on it.
RespostaPowerShell _ps_json_readonly(const QString& script, double timeout = 35,
                                     const EntornFill& entorn = {});

// `_ps_json_readonly` for a script that prints one object on every path it can take (an
// envelope with its rows and each query's failure): no output, `null` or `[]` is the error
// "powershell.exe ha acabat sense cap resposta…", so that "nothing found" and "nothing ran"
// differ.
RespostaPowerShell _ps_objecte_readonly(const QString& script, double timeout = 35,
                                        const EntornFill& entorn = {});

// Runs a console tool (its bare name is looked up in the Windows system folder only, with
// ".exe" added when it has no extension) and decodes its output. Blocking; any thread.
RespostaText _executar_text_readonly(const QStringList& args, double timeout = 10);

// Decodes a console tool's bytes: UTF-16 when sniffed, else UTF-8 when valid and not
// ASCII, else the console code pages. Never fails.
QString _decode_windows_console_bytes(std::string_view data);
inline QString _decode_windows_console_bytes(const QByteArray& data) {
    return _decode_windows_console_bytes(
        std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

// Strict decoding in one code page (437, 850 and 1252 from our own tables, 65001 as
// UTF-8, others through the system); no value when the data is not valid in it.
std::optional<QString> decodificar_pagina_codi(std::string_view data, unsigned pagina);

}  // namespace vardel
