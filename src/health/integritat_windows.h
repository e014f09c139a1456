#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The Windows integrity checks: DISM CheckHealth and ScanHealth and SFC /verifyonly verify;
// SFC /scannow repairs and is asked for only by the controlled repair. DISM /RestoreHealth is
// never run. QtCore and comu only. The runner blocks for the whole run (worker threads only)
// and never throws.
namespace vardel {

// The record of one run.
struct ResultatIntegritat {
    QString kind;       // "DISM", "DISM_SCAN", "SFC", "SFC_REPAIR", or the text asked for, upper case
    QString label;      // "DISM CheckHealth", ...; the kind itself for an unknown kind
    QString criterion;  // "BÉ", "VIGILAR", "INFORMATIU" or "INFO INCOMPLETA"
    QString summary;    // one Catalan sentence, or the failure's text
    QString text;       // what Windows printed, decoded; "" when nothing
    std::optional<int> returncode;        // none: timed out, did not start, never started
    std::optional<QDateTime> started_at;  // local; none when nothing was started
    std::optional<QDateTime> ended_at;
    std::optional<double> duration_seconds;  // monotonic clock
};

// One kind of run: what runs and for how long.
struct TipusIntegritat {
    QString kind;
    QStringList args;  // the tool by bare name (resolved in the system folder), then its arguments
    double timeout = 0;
    QString label;
};

// The four kinds; no value for any other text (compared upper case).
std::optional<TipusIntegritat> tipus_integritat(const QString& kind);

// The pair of normal forms of a text: (collapsed, tight). NUL removed, compatibility
// decomposition, marks dropped, lower case; collapsed has every run of white space as one
// blank (none at the ends), tight has no white space at all.
std::pair<QString, QString> _normalitzar_integritat_text(const QString& text);
// True when `phrase` occurs in `text` after normalisation (collapsed in collapsed, or tight
// in tight), so a phrase wrapped over console lines still matches.
bool _integritat_conte(const QString& text, const QString& phrase);

// (criterion, summary) of a finished run. A failure exit code is never "BÉ"; a clean exit
// with no phrase Vardel knows is "INFORMATIU", its sentence saying nothing was classified.
std::pair<QString, QString> _interpretar_integritat_vardel(const QString& kind, std::optional<int> returncode,
                                                           const QString& text);

// What Windows printed about a finished run that no phrase decided (a refusal without
// rights, an unknown option), on one line, so that its reason can stand beside the verdict;
// empty when a phrase decided, when nothing was printed or when the run did not finish.
QString motiu_integritat(const ResultatIntegritat& r);

// ---- One integrity check at a time in the whole program --------------------------------

// Holds the process-wide integrity lock for its life. SFC and DISM never run together: a
// second request is refused at once (told to wait), never queued. Movable; any thread may
// release it.
class ReservaIntegritat {
public:
    // The lock for `que` (the label shown to whoever has to wait); no value when another
    // check holds it.
    static std::optional<ReservaIntegritat> prendre(const QString& que);

    ReservaIntegritat(ReservaIntegritat&& altra) noexcept;
    ReservaIntegritat& operator=(ReservaIntegritat&& altra) noexcept;
    ReservaIntegritat(const ReservaIntegritat&) = delete;
    ReservaIntegritat& operator=(const ReservaIntegritat&) = delete;
    ~ReservaIntegritat();

private:
    ReservaIntegritat() = default;
    bool activa_ = false;
};

// The label of the check that holds the lock now, or none.
std::optional<QString> integritat_en_curs();

// The result given, without running anything, to a request made while `en_curs` runs:
// "INFO INCOMPLETA" and the text that asks to wait.
ResultatIntegritat integritat_ocupada(const QString& kind, const QString& en_curs);

// Runs one check or the repair and judges it. Takes the lock for this run alone: while
// another check holds it, returns `integritat_ocupada` at once. An unknown kind returns
// "INFO INCOMPLETA" / "Comprovació desconeguda" without running anything.
ResultatIntegritat executar_integritat_windows(const QString& kind);
// The same under a lock the caller already holds (the repair keeps it from the repair to
// its verification, so no other check slips in between).
ResultatIntegritat executar_integritat_windows(const QString& kind, const ReservaIntegritat& reserva);

}  // namespace vardel
