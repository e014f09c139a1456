#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "comu/format.h"

// The temporaries module: seven known folders of temporary files, crash reports and caches,
// measured without changing anything. No widget here.
namespace vardel {

struct FitxerTemporal {
    long long size = 0;
    double mtime = 0;  // last write, seconds since the epoch
    QString path;
};

struct LlocTemporal {
    QString name;
    QString path;
    // True when the path is known to be there; false with `readable` false when whether it is
    // could not be told (a folder above it refused, say).
    bool exists = false;
    long long files = 0;
    long long bytes = 0;
    // By age: the newer of the last write and the creation (status change elsewhere) is at or
    // before the cut-off, so a file just extracted with an old date is not old.
    long long old7_bytes = 0;
    long long old30_bytes = 0;
    long long errors = 0;  // entries and folders that could not be read, the location's own listing included
    QString incomplete;    // why the figures fall short, empty when they do not
    bool readable = true;  // false when the location itself could not be read or listed: no figures
    std::vector<FitxerTemporal> top;  // at most 10, largest first
    QString criterion;                // "OPCIONAL", "INFO INCOMPLETA" or "BÉ"
};

struct LecturaTemporals {
    std::vector<LlocTemporal> locations;
    QStringList errors;  // "{name}: {failure}"
};

// (name, path) of the known locations in their fixed order, without two that are one folder
// and without one whose folder cannot be told. "TEMP usuari" is only what the system says is
// the user's temporary folder; the Windows folder is the system's own where it can be told.
// A path that is not absolute is dropped, never resolved against the working folder.
std::vector<std::pair<QString, QString>> _llocs_temporals_vardel();
std::map<QString, QString> _mapa_llocs_temporals_vardel();
// Why "TEMP usuari" is left out, for a reading's errors: the system could not tell the folder,
// or it lies outside the profile (TMP or TEMP lead there). Empty when it is a location.
QString _motiu_temp_usuari_vardel();

// One location, measured without following a link or junction inside it. `progres` hears where
// the walk is; a true `aturat` ends it early, the figures then marked incomplete.
LlocTemporal _escanejar_lloc_temporal(const QString& name, const QString& path,
                                      const SortidaProgresMesura& progres = {},
                                      const std::function<bool()>& aturat = {});

// Every known location in order. Never throws. A stop leaves the locations not yet measured
// out, and says so in `errors`.
LecturaTemporals llegir_temporals_vardel(const SortidaProgresMesura& progres = {},
                                         const std::function<bool()>& aturat = {});

// The Catalan text of a failure code of a file walk or deletion (the system's or the
// walk's own).
QString _text_error_temporal(std::uint32_t codi);

// `que` with its reason: "{que} (el sistema diu: {the system's words})." for a system code,
// "{que}: {text}" for the walk's own refusals.
QString _motiu_lectura_temporal(const QString& que, std::uint32_t codi);

// Why a folder whose details could not be read is out of reach, as "No s'ha pogut llegir la
// carpeta (el sistema diu: …)."; empty when it is simply not there.
QString _motiu_carpeta_inabastable(const QString& path);

}  // namespace vardel
