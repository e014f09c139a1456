#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// The path classifier, and what the big-files window and the recycle-bin viewer read.
// QtCore only; any thread.
namespace vardel {

namespace space {
// The last component of a Windows path ("/" taken as "\"): the text after the last "\", the
// whole text without one.
QString nom_fitxer_windows(const QString& path);
}  // namespace space

// Where this machine keeps its own folders, each lower-cased, with "\" and a final "\".
struct CarpetesSistema {
    QString windows;        // the real Windows folder
    QString unitat;         // the system drive's root ("c:\")
    QString program_data;   // ProgramData
    QStringList programes;  // Program Files and Program Files (x86)
};
// Asked of the system on Windows (the system folder's parent, the environment's
// ProgramData and Program Files); elsewhere, and for what cannot be told, C:'s usual names.
CarpetesSistema carpetes_sistema_windows();

// (category, criterion text) judged from the path alone.
std::pair<QString, QString> classificar_fitxer_gran(const QString& path, const CarpetesSistema& carpetes);
std::pair<QString, QString> classificar_fitxer_gran(const QString& path);

// One item of the recycle bin as the shell gives it.
struct ElementPaperera {
    QString Name;
    QString Path;
    long long Size = 0;
    QString Modified;
    bool IsFolder = false;
};

// One computed row of the viewer.
struct FilaPaperera {
    QString name;
    QString path;
    QString modified;
    bool is_folder = false;
    long long shell_size = 0;
    long long calc_size = 0;
    long long errors = 0;
};

// The recycle bin's items on the drive of `unitat` (all of them when none is on it), or
// an error text. Runs PowerShell; a worker only.
std::pair<std::vector<ElementPaperera>, std::optional<QString>> _consultar_paperera_shell(
    const QString& unitat);
// The items of a shell answer (the JSON text), kept as above; an error text when it does
// not parse.
std::pair<std::vector<ElementPaperera>, std::optional<QString>> _interpretar_paperera_shell(
    const QString& sortida, const QString& unitat);
// (logical bytes, read failures) of one item: a file's size, a folder's whole contents
// walked without following symbolic links, each folder once.
std::pair<long long, long long> _mida_logica_element_paperera(const QString& path);
// The row of one item: its computed size, or the shell's when a file reads as 0.
FilaPaperera fila_paperera(const ElementPaperera& e);

// The status line of the viewer once every row is known.
QString resum_paperera(const std::vector<FilaPaperera>& files, long long recycle_size);

}  // namespace vardel
