#pragma once

#include "comu/format.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "space/temporals.h"

// The controlled cleanup of old temporary files: the one place where the program deletes
// files for good, and only in four known locations whose folder is the one the program
// itself computes, never a link, never too wide (a drive root, the profile, a shell folder,
// the Windows folder or above them), named as that location is named. Each file is checked
// and deleted through its own handle (plataforma/esborrat_segur.h). No widget here; the
// preview is a plain function, callable from any worker.
namespace vardel {

// The locations that may be cleaned, those ticked at first, and the protected ones with
// their reason.
extern const QStringList TEMP_NETEJA_AUTORITZATS;
extern const QStringList TEMP_NETEJA_PRESELECCIONATS;
extern const std::vector<std::pair<QString, QString>> TEMP_NETEJA_PROTEGITS;

// The preview of one known location.
struct FilaNetejaTemporal {
    QString name;
    QString path;
    bool authorized = false;    // authorised and scanned
    bool is_protected = false;  // protected or not authorised
    long long files = 0;        // candidates: old enough, regular, inside, not links
    long long bytes = 0;
    long long errors = 0;  // folders not listed (the location's own included), entries not read
    long long links_skipped = 0;
    std::vector<FitxerTemporal> top;  // the 12 largest candidates, largest first
    QString message;                  // protection reason, refusal, failure, or empty
    // False when the location's own folder could not be reached or listed: its counts are
    // then no finding, and `message` says why.
    bool readable = true;
    // Refused because its folder is not there: its zero counts are then a finding (nothing to
    // clean), unlike those of any other refusal, where nothing was listed.
    bool absent = false;
    // What could not be read and why, "{path}: {reason}" in walk order, at most 100.
    QStringList read_errors;
};

// The preview with, beside its rows, what could not be listed.
struct LecturaPrevisioNetejaTemporals {
    std::vector<FilaNetejaTemporal> rows;
    // "{name}: {reason}" for each location whose folder could not be read, or why the known
    // locations could not be told at all (then there are no rows).
    QStringList errors;
};

struct NetejaUbicacioTemporal {
    QString name;
    QString path;
    long long deleted_files = 0;
    long long deleted_bytes = 0;
    long long failed_files = 0;
    long long failed_bytes = 0;
    long long links_skipped = 0;
    // A refusal or the folders that could not be listed (all of them, first), then the files
    // not deleted (at most 100).
    QStringList errors;
    bool readable = true;  // false when the location's own folder could not be reached or listed
};

struct ResultatNetejaTemporals {
    QString timestamp;  // local start, "2026-05-01T09:05:03"
    int days = 30;
    QStringList selected;
    std::vector<NetejaUbicacioTemporal> locations;
    long long deleted_files = 0;
    long long deleted_bytes = 0;
    long long failed_files = 0;
    long long failed_bytes = 0;
    std::optional<long long> free_before;
    std::optional<long long> free_after;
    std::optional<long long> free_delta;
    QString report_path;
    std::optional<QString> report_error;
};

// Where a run is: the location being cleaned and what went so far in it.
struct ProgresNetejaTemporal {
    QString lloc;
    long long deleted_files = 0;
    long long failed_files = 0;
};

// One row per known location in order. Never throws. Any thread.
// `progres` hears where the walk is (files read so far); a true `aturat` ends it early: the
// location under way says so in its message and those after it are left out.
std::vector<FilaNetejaTemporal> previsualitzar_neteja_temporals(int dies = 30, const SortidaProgresMesura& progres = {},
                                                                const std::function<bool()>& aturat = {});
// The same rows, and what could not be listed beside them. Never throws. Any thread.
LecturaPrevisioNetejaTemporals llegir_previsio_neteja_temporals(int dies = 30,
                                                                const SortidaProgresMesura& progres = {},
                                                                const std::function<bool()>& aturat = {});

// Cleans the named locations (paths are never taken from the caller), measures the free space
// of the first one's drive before and after, and writes the report. Never throws.
ResultatNetejaTemporals executar_neteja_temporals_controlada(
    const QStringList& names, int dies = 30,
    const std::function<void(const ProgresNetejaTemporal&)>& progres = {});

// Writes the report to the data folder's "neteja_temporals" and returns its path; throws
// std::runtime_error with the failure's text when it cannot.
QString guardar_informe_neteja_temporals(const ResultatNetejaTemporals& result);
// The report's lines, as written (without line ends).
QStringList _linies_informe_neteja_temporals(const ResultatNetejaTemporals& result);

// (true, "") or (false, the refusal).
std::pair<bool, QString> _ruta_neteja_temporal_autoritzada(const QString& name, const QString& path);
bool _dins_arrel_temporal(const QString& root, const QString& path);
FilaNetejaTemporal _escanejar_candidats_neteja_temporal(const QString& name, const QString& path,
                                                        int dies = 30, const SortidaProgresMesura& progres = {},
                                                        const std::function<bool()>& aturat = {});
NetejaUbicacioTemporal _netejar_ubicacio_temporal(
    const QString& name, const QString& path, int dies = 30,
    const std::function<void(const ProgresNetejaTemporal&)>& progres = {});
std::optional<long long> _lliure_unitat_per_path(const QString& path);

}  // namespace vardel
