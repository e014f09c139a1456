#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/json.h"

// The programs Windows starts at sign-in: reading, classification, and moving one
// Startup-folder item aside and back. The registry is only ever read here. QtCore only;
// every function may run on any thread (disabling and restoring take turns among themselves
// and with other running copies); the reader and the file moves block, so never on the GUI
// thread.
namespace vardel {

// One startup entry as Windows reports it (Win32_StartupCommand); texts trimmed.
struct EntradaArrencada {
    QString name;
    QString command;
    QString location;
    QString user;
};

inline const QString CRITERI_MANTENIR = QStringLiteral("MANTENIR");
inline const QString CRITERI_OPCIONAL = QStringLiteral("OPCIONAL");
inline const QString CRITERI_REVISAR = QStringLiteral("REVISAR");

struct ClassificacioArrencada {
    QString tipus;
    QString criteri;  // MANTENIR, OPCIONAL or REVISAR
    QString explicacio;
};

inline const QString ORIGEN_COMMON_STARTUP = QStringLiteral("Common Startup");
inline const QString ORIGEN_CARPETA_ARRENCADA = QStringLiteral("Carpeta Arrencada");
inline const QString ORIGEN_REGISTRE_RUN = QStringLiteral("Registre Run");
inline const QString ORIGEN_ALTRES = QStringLiteral("Altres");

// A move of a record's file that was started and not yet seen through: written before the
// move, so that a kill at any moment leaves a record the next load completes or undoes.
// Stored as the key "pending" ({"action", "pid", "since"}); older records have none.
inline const QString MOVIMENT_DESACTIVAR = QStringLiteral("disable");
inline const QString MOVIMENT_RESTAURAR = QStringLiteral("restore");
struct MovimentPendent {
    QString accio;          // MOVIMENT_DESACTIVAR or MOVIMENT_RESTAURAR
    std::uint32_t pid = 0;  // the process that moves it
    QString des_de;         // local time it was written, as `timestamp`, by the system's clock
};

// One record of the backup file. Keys of the file that this program does not know are
// kept in `altres` and written back after the known ones.
struct BackupArrencada {
    QString id;
    QString timestamp;
    bool active = false;
    QString name, command, location, user;
    QString type, criterion, origin;
    QString kind;  // "startup_file"; "registry" is an older kind never acted on
    QString original_path;
    QString disabled_path;
    std::optional<QString> restored_at;
    // A disable in flight is not active yet; a restore in flight still is.
    std::optional<MovimentPendent> pendent;
    // Of an all-users entry's copy, kept where only administrators write: its SHA-256
    // ("disabled_sha256") and file identity ("disabled_file_id", "<volume>:<file>"), checked
    // before it is put back. Not written when empty.
    QString sha256;
    QString identitat;
    ordered_json altres = ordered_json::object();
    // Read from the administrators' store (not kept in the file).
    bool de_maquina = false;
};

ordered_json backup_a_json(const BackupArrencada& registre);
BackupArrencada backup_de_json(const json& objecte);

// Reads Win32_StartupCommand; sorted by (name, location, user) ignoring case. Never throws.
ParellLectura<std::vector<EntradaArrencada>> llegir_arrencada_windows();
EntradaArrencada entrada_arrencada_de_json(const json& objecte);

QString origen_arrencada(const EntradaArrencada& entrada);
ClassificacioArrencada classificar_arrencada(const EntradaArrencada& entrada);
// True only for the two Startup folders.
bool entrada_arrencada_suportada(const EntradaArrencada& entrada);

// The user's and the all-users' Startup folders (native separators); empty when the
// environment variable they hang from is missing or empty.
QString carpeta_startup_usuari();
QString carpeta_startup_comuna();
// True when `user` names the account this program runs as.
bool es_usuari_actual_arrencada(const QString& user);

// The entry's file directly in its Startup folder: a name taken from the command or the
// entry's name first, then a file whose name without extension equals the entry's name.
std::optional<QString> trobar_fitxer_startup(const EntradaArrencada& entrada);

struct ResultatDesactivacio {
    bool ok = false;
    QString missatge;
    std::optional<BackupArrencada> registre;
    // Said to the user besides the result: an unreadable backup file set aside.
    QString avis;
};
ResultatDesactivacio desactivar_entrada_arrencada(const EntradaArrencada& entrada);

struct ResultatRestauracio {
    bool ok = false;
    QString missatge;
};
// An all-users entry's record comes from the store of the administrators' folder
// (plataforma::carpeta_administradors_vardel), only in an elevated copy; one found in the user's
// data folder is never acted on (motiu_no_restaurable_arrencada).
ResultatRestauracio restaurar_entrada_arrencada(const QString& id);
// Why a record the restore window lists cannot be restored from Vardel at all: an all-users
// entry whose record and copy are in the user's data folder, which any program of the user's
// can write. No value otherwise.
std::optional<QString> motiu_no_restaurable_arrencada(const BackupArrencada& registre);

// Both may throw std::filesystem::filesystem_error when the data folder cannot be created.
QString fitxer_backup_arrencada();
QString carpeta_arrencada_desactivada();

struct CarregaBackupArrencada {
    std::vector<BackupArrencada> registres;
    // The file was read whole but is not JSON or not a list of objects, or is not a regular
    // file, or is too big: a disable sets it aside.
    bool malmes = false;
    // The file is there but could not be read now (held by another program, no read right, an
    // I/O error, no memory to read it), and why: it may be whole, so it is left as it is and
    // nothing is done on it.
    std::optional<QString> illegible;
    // Said besides the list: why the administrators' store could not be read or used.
    QString avis;
};
// Far above any list of entries this program writes.
inline constexpr std::uint64_t MIDA_MAXIMA_BACKUP_ARRENCADA = std::uint64_t{16} << 20;
CarregaBackupArrencada carregar_backup_arrencada_detall();
// Missing, unreadable or malformed: an empty list. Never throws.
std::vector<BackupArrencada> carregar_backup_arrencada();
// Writes the whole list atomically, never above MIDA_MAXIMA_BACKUP_ARRENCADA; a failure throws
// std::runtime_error with its text.
void guardar_backup_arrencada(const std::vector<BackupArrencada>& registres);

// The backup list as the user should see it, once what a killed disable or restore left is
// completed or undone, the result saved. A move whose writer still runs elsewhere is left to
// it. A disable whose file is still in the Startup folder is dropped, one whose file arrived is
// made active; a restore whose file is back (a record of an older version included) is marked
// restored. When one file is in both places the Startup folder's is kept and ours is renamed
// aside in `startup_disabled` (`<id>.duplicat<ext>`): never deleted. A dead writer's partial
// copies there and in the Startup folders are removed, each only when its name is a record's
// and its bytes the start of that record's file. Nothing is moved into or out of a Startup
// folder. Disabling, restoring and this take turns (`TornMagatzem`), also with other running
// copies of the program; without its turn, or with a file that cannot be read now, the list is
// only read. Elevated, the administrators' store (when its folder exists) is settled the same way
// and its records follow the user's (`de_maquina`). Never throws.
CarregaBackupArrencada reconciliar_backup_arrencada();

}  // namespace vardel
