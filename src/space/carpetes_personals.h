#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "comu/format.h"

// The personal folders: the logical size, files, subfolders and unreadable files of each of the
// user's own folders, and its 15 largest files. Reads only; moves, compresses and deletes
// nothing. No widget here.
namespace vardel {

struct FitxerPersonal {
    long long size = 0;
    double mtime = 0;  // seconds since the epoch
    QString path;
};

struct MesuraCarpetaPersonal {
    QString name;
    QString path;
    bool exists = false;
    long long files = 0;
    long long dirs = 0;
    long long bytes = 0;
    long long errors = 0;             // files whose facts could not be read
    long long unlisted = 0;           // folders that could not be listed, the personal folder included
    bool readable = true;             // false when the folder itself could not be listed
    QString incomplete;               // why the figures fall short, empty when they do not
    std::vector<FitxerPersonal> top;  // at most 15, largest first, newer first among equal sizes
    QString criterion;                // "BÉ", "NO PRESENT", "INFO INCOMPLETA"
};

struct LecturaCarpetesPersonals {
    std::vector<MesuraCarpetaPersonal> folders;  // largest `bytes` first, list order among equals
    QStringList errors;                          // "{name}: {failure text}"
};

// (display name, path) of each personal folder, without two that are the same folder:
// the shell's own paths of Desktop, Documents, Downloads, Pictures, Videos and Music, and
// OneDrive when `OneDrive` or else `OneDriveConsumer` is set. Touches the folders to resolve
// them: call it off the GUI thread.
std::vector<std::pair<QString, QString>> _carpetes_personals_vardel();

// Measures one folder. Symbolic links are not followed; a junction is walked once at most, and
// not at all when it leads back into the walk or into one of `altres` (other folders measured
// on their own). A true `stop` ends the walk early, with the figures marked incomplete;
// `progres` hears where the walk is.
MesuraCarpetaPersonal _escanejar_carpeta_personal(const QString& name, const QString& path,
                                                  const std::function<bool()>& stop = {},
                                                  const QStringList& altres = {},
                                                  const SortidaProgresMesura& progres = {});

// Every personal folder, measured in list order. Never throws. A stop leaves the folders not
// yet measured out, and says so in `errors`.
LecturaCarpetesPersonals llegir_carpetes_personals_vardel(const std::function<bool()>& stop = {},
                                                          const SortidaProgresMesura& progres = {});

}  // namespace vardel
