#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <cstdint>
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
        NoTrobat,        // no program given, a bare name with no system folder to look in, or no such file
        NoIniciat,       // the system refused to start it: `error` names the tool and gives the system's text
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
// the script with the prologue, output read as UTF-8. Values from outside go in `entorn`;
// PSModulePath is always the system's own module folders (plataforma::cami_moduls_powershell).
ResultatFill executar_powershell(const QString& script, double timeout, const EntornFill& entorn,
                                 bool no_interactiu = true);

// A PowerShell that ended well without printing a script's answer that is always printed: it
// never ran the script.
inline const QString TEXT_POWERSHELL_SENSE_RESPOSTA =
    QStringLiteral("powershell.exe ha acabat sense cap resposta: no ha executat la lectura.");

// The text of a child that did not end by itself: `temps_esgotat` at the limit, the core's
// own text when it could not start or its output was cut. No value when it ended.
std::optional<QString> error_no_acabat(const ResultatFill& fill, const QString& temps_esgotat);

// How much of what a tool wrote on its standard error an error text keeps.
inline constexpr qsizetype LLARGADA_ERROR_FILL = 600;

// "<programa> ha retornat el codi N.": a child's non-zero end when it said nothing about it.
QString text_codi_retornat(QStringView programa, int codi);

// A child that ended with a non-zero code: what it said on its standard error (trimmed, masked
// and cut to LLARGADA_ERROR_FILL), else "<programa> ha retornat el codi N.". Its standard
// output is the data it printed, never an error text: a script may print its whole answer and
// then fail. No value for a child that ended with 0, or did not end.
std::optional<QString> error_codi_no_zero(const ResultatFill& fill, QStringView programa);

// The same for a console tool, which (unlike a script) may say why it failed on its standard
// output: with nothing on standard error, that output, masked and cut.
std::optional<QString> error_codi_no_zero_consola(const ResultatFill& fill, QStringView programa);

// How a PowerShell script that prints one JSON document is read and each of its ends worded.
// The shared runner's rules (`regles_ps_compartides`) parse the output whatever the exit code;
// a reader with rules of its own (`regles_ps_propies`) fails on any non-zero exit and words
// its time-out and its unreadable answer itself.
//
// A reader also says what its script prints. A script that prints one object on every path it
// can take (an envelope with its rows and its failures) ran when, and only when, that object
// comes back: answered with nothing, `null` or `[]`, it is a failed reading
// (TEXT_POWERSHELL_SENSE_RESPOSTA), never an empty list. Any other value reaches the reader,
// which words its own unexpected shape.
enum class FormaResposta : std::uint8_t {
    Lliure,   // the shared runner's: no output and code 0 is an empty list, null no value
    Objecte,  // one object on every path
};
struct ReglesPowerShellJson {
    bool codi_no_zero_falla = false;
    QString temps_esgotat;     // the whole text
    QString no_interpretable;  // the parser's detail follows it
    FormaResposta forma = FormaResposta::Lliure;
};
// The same rules for a script that prints one object on every path.
ReglesPowerShellJson sempre_objecte(ReglesPowerShellJson regles);
ReglesPowerShellJson regles_ps_compartides(double timeout);
ReglesPowerShellJson regles_ps_propies(
    QString temps_esgotat,
    QString no_interpretable = QStringLiteral("No s'ha pogut interpretar la resposta de Windows: "));

// The script run with `executar_powershell`, its answer read by `regles`. Off Windows:
// `NOMES_WINDOWS`. Under `FormaResposta::Lliure` no output and code 0 is an empty list and a
// JSON null gives neither value nor error; under `Objecte` all three are an error. Never throws.
RespostaPowerShell executar_powershell_json(const QString& script, double timeout,
                                            const ReglesPowerShellJson& regles,
                                            const EntornFill& entorn = {});

}  // namespace vardel
