#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <string>

#include "comu/executors.h"
#include "plataforma/processos.h"

// The one core under every runner of child processes: tool resolution, time-out, the
// child's end state, the output cap and decoding. The runners above it
// (`_ps_json_readonly`, `_executar_text_readonly`, `_dash_run`, `_dash_powershell`,
// `executar_consulta_windows`) keep only their own texts and result shapes.
// Blocking and re-entrant: any thread, several at once. Never throws.
namespace vardel {

enum class Descodificacio {
    Consola,  // `_decode_windows_console_bytes`: UTF-16, UTF-8 or the console code pages
    Utf8,     // UTF-8, every undecodable byte replaced by U+FFFD
};

struct OrdreFill {
    // The program first, then its arguments, each whole (no shell, no quoting added).
    // A bare name runs from the Windows system folder only (see `resoldre_programa`).
    QStringList args;
    double timeout = 10;  // seconds; negative or not finite counts as 0
    EntornFill entorn;    // added to the inherited environment
    Descodificacio descodificacio = Descodificacio::Consola;
    bool normalitzar_salts = true;  // "\r\n" and "\r" become "\n"
    std::size_t limit_sortida = plataforma::PeticioProces::LIMIT_SORTIDA_PER_DEFECTE;
};

struct ResultatFill {
    enum class Estat {
        Acabat,          // the child ended: `codi`, `sortida` and `errors` are its own
        TempsEsgotat,    // still running at the limit: ended with its tree, output dropped
        NoTrobat,        // no program given, or a bare name with no system folder to look in
        NoIniciat,       // the system refused to start it: `error` is its text
        SortidaTallada,  // ended, but a stream passed the cap: `error` says what was cut
    };
    Estat estat = Estat::NoIniciat;
    int codi = -1;
    QString sortida;  // decoded (line ends as `normalitzar_salts` says), not trimmed
    QString errors;
    QString error;         // Catalan (or the system's) text for every state but Acabat/TempsEsgotat
    std::string programa;  // the resolved program path, when there was one

    bool acabat() const { return estat == Estat::Acabat; }
};

// The absolute path a program runs from: a path (with "\" or "/") as given; a bare name
// from the Windows system folder, with ".exe" added when it has no extension
// ("sfc" → C:\Windows\System32\sfc.exe, "powershell" → its WindowsPowerShell folder).
// Empty when there is no system folder (off Windows): never a PATH search.
std::string resoldre_programa(const QString& programa);

// Seconds as the child's limit: negative or not finite is 0, huge values are bounded.
std::chrono::milliseconds limit_de_segons(double segons);

ResultatFill executar_fill(const OrdreFill& ordre);

// The script with the UTF-8 output prologue in front, unless it already starts with it.
QString amb_proleg_utf8(const QString& script);

// powershell.exe -NoProfile [-NonInteractive] -ExecutionPolicy Bypass -Command <script>,
// the script with the prologue, output read as UTF-8. Values from outside go in `entorn`.
ResultatFill executar_powershell(const QString& script, double timeout, const EntornFill& entorn,
                                 bool no_interactiu = true);

}  // namespace vardel
