#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

#include "plataforma/fitxers.h"
#include "plataforma/substitucio.h"

namespace vardel {

// Why this copy may not write, move or delete in `carpeta`: elevated, the folder's path passes
// through a link, junction or mount point below the user's profile, which the user may have
// turned to a folder of administrators (plataforma::motiu_carpeta_no_fiable). Every write below
// refuses with it.
std::optional<QString> motiu_carpeta_no_fiable(const QString& carpeta);

// Writes a temporary file of this write alone beside `ruta` (a unique name, created
// exclusively and never through a link), flushes it to disk and moves it over `ruta` in one
// replace, so that two programs saving the same file each leave a whole one. All of it by the
// handle of the file's folder (plataforma::CarpetaDades): the one the turn of its store holds
// when this thread holds that turn, else one opened for this write. Returns the failure's
// text, or no value on success; on failure the target is untouched.
std::optional<QString> escriure_fitxer_atomic(const QString& ruta, const QByteArray& contingut);

// Writes a new report `<carpeta>/<base><extensio>`, or `<base>_2<extensio>`, `_3`... when
// that name is taken, so that a second report in the same second never replaces the first:
// written whole under a temporary name of its own, then moved to a name nobody holds. Returns the path
// written (native separators); throws std::runtime_error with the failure's text.
QString escriure_fitxer_nou(const QString& carpeta, const QString& base, const QString& extensio,
                            const QByteArray& contingut);

// A file of the program that exists but cannot be read or parsed is never replaced
// silently: it is moved aside to `<ruta>.bad` (or `<ruta>.bad.N` when that exists), as it is
// (a link or a special file is moved, not followed). Returns the new path, or no value when
// it could not be moved.
std::optional<QString> apartar_fitxer_malmes(const QString& ruta);

// A file of the program removed by its name in its folder's handle (the turn's, when this thread
// holds its store's turn): a link at the name goes itself, never what it leads to. No value once
// nothing is there; otherwise why not, in Catalan with the system's words.
std::optional<QString> esborrar_fitxer_propi(const QString& ruta);

// Makes the folder `carpeta` and those above it that are not there. What cannot be made (a file
// on the path, a read-only disk) is said by the write or the turn that follows, in Catalan with
// the system's words, so nothing is told here. A folder at or above one that a store's turn of
// this process has used and that still exists somewhere is never made again: missing, it was
// moved with its data, and the next turn says where it is instead of saving into an empty one;
// nor is a folder inside one so used whose path leads elsewhere now (moved, an older copy put in
// its place, a link turned). As the stores' own steps, an elevated copy makes nothing through a link (held
// folders, as below); an ordinary one follows the owner's links.
void crear_carpeta_dades(const QString& carpeta);
// Makes the folder saying why not when it could not: "No s'ha pogut crear la carpeta … (reason)",
// or the reason alone for a link on the way. Each folder is made inside the one above it held
// open (plataforma::ActesFitxers::crear_carpetes), so never through a link, elevated or not.
std::optional<QString> crear_carpeta_sense_enllacos(const QString& carpeta);

// `crear_carpeta_dades`, then why `carpeta` is no folder if it is not: in Catalan with the
// system's words (a file on its path, a read-only disk, no right), or, inside a folder a turn
// used that its path no longer leads to, where that folder is now. No value when it is one.
std::optional<QString> preparar_carpeta_dades(const QString& carpeta);

// A failure in a folder of the program's files, in Catalan with the system's own words: a
// read-only disk as read-only, no right as no right, a file on the path as a file, a folder that
// leads elsewhere by its reason.
QString text_error_carpeta(const plataforma::ErrorCarpeta& error);

// ---- The program's stores --------------------------------------------------------------

// Reads a store whole (`plataforma::Fitxers::llegir_regular`). While another program holds it
// (a backup or an antivirus scan lets go quickly) it is asked again, up to `intents` times in
// all, `PAUSA_LECTURA_MAGATZEM` apart: more than one only where that pause may be waited.
plataforma::LecturaFitxer llegir_magatzem(const QString& ruta, std::uint64_t limit, int intents = 1);
inline constexpr int INTENTS_LECTURA_MAGATZEM = 5;
inline constexpr std::chrono::milliseconds PAUSA_LECTURA_MAGATZEM{150};

// While this thread holds the turn of the store at `ruta` (TornMagatzem), both reads go through
// the folder handle that turn holds, by the store's file name, never by its path again.

// The read of a change of a store (its read-change-save), made on a worker: while another
// program holds the file it is asked again, `INTENTS_LECTURA_MAGATZEM` times in all, so that a
// backup or an antivirus scan holding it for a moment refuses nothing. A read on the GUI thread
// keeps its one try (`llegir_magatzem`).
plataforma::LecturaFitxer llegir_magatzem_per_canviar(const QString& ruta, std::uint64_t limit);

// Why a store's text of `mida` bytes may not be written: above `limit`, the most its read takes.
// No value when it fits.
std::optional<QString> motiu_magatzem_massa_gran(const QString& ruta, std::uint64_t mida,
                                                 std::uint64_t limit);

// Writes a store whole (`escriure_fitxer_atomic`), never above `limit`, the most its read
// takes: a bigger text would be refused by the next read as damaged, so it is not written, the
// file stays as it was, and the text returned says why. Returns the failure's text, or no
// value on success.
std::optional<QString> escriure_magatzem(const QString& ruta, const QByteArray& contingut,
                                         std::uint64_t limit);

// Why a store that is there could not be read now (held by another program, no read right, an
// I/O error), in Catalan with the system's own words after "el sistema diu:". Such a file may
// be whole: it is never set aside nor replaced. No value when it was read or is not there.
std::optional<QString> motiu_magatzem_illegible(const plataforma::LecturaFitxer& lectura);

// How long a change of a store waits for its turn before it is refused. A facility, so that a
// test of the refusal need not wait that long.
class EsperaTornMagatzem : public plataforma::Facilitat<EsperaTornMagatzem> {
public:
    virtual std::chrono::milliseconds espera() const;
};
inline constexpr std::chrono::seconds ESPERA_TORN_MAGATZEM{10};

// The lock file of the store at `ruta`, beside it: `<ruta>.lock`.
QString fitxer_torn_magatzem(const QString& ruta);

// Takes a store's lock file `nom` in the store's folder when it is free now
// (plataforma::CarpetaDades::prendre_bloqueig), and tells why not: a facility, so that a test
// can have the system refuse it as a full disk does.
class BloqueigTornMagatzem : public plataforma::Facilitat<BloqueigTornMagatzem> {
public:
    virtual plataforma::CarpetaDades::EstatBloqueig prendre(const plataforma::CarpetaDades& carpeta,
                                                            const std::string& nom,
                                                            plataforma::BloqueigCarpeta& bloqueig,
                                                            plataforma::ErrorCarpeta& error) const;
};

// What a turn is taken for. `Esborrar`: a change that only deletes, which needs no room; when
// the lock file cannot be made for lack of room and none stands at its name, no other copy can
// hold the turn, and it is had without one.
enum class UsTornMagatzem : std::uint8_t { Canvi, Esborrar };

// A store's turn: while it is held, no other thread of this program and no other running
// copy changes the store at `ruta`, so that each read-change-save starts from what the last
// one wrote. The store's folder is opened once for the turn, and the lock and every write of
// the store in the turn act by that handle. Across processes it is the lock file, held open
// by its maker, which a copy that was killed leaves to the next one; within the process, one
// thread after another. A thread that
// already holds the turn of a store takes it again at once. Waits at most
// `EsperaTornMagatzem` and is then refused, with the text to tell the user: nothing may be
// changed then. Released by the thread that took it, when it goes out of scope. `espera` in
// place of that wait; zero takes it only when it is free now, for a GUI thread that reads.
// Anything but a regular file at the lock file's name (a folder, a link, a FIFO) is refused at
// once with its reason: it is opened without waiting on what it is, so it never holds the thread.
// The store's folder is remembered from this process's first turn of it: when a later turn
// finds it missing at its path or another folder there, nothing is made or saved, and the
// refusal says where the folder with the data is now and how to put it back. Every write of the
// turn renames over the store only while the lock's name and the folder's path still lead to
// what the turn holds (plataforma::CarpetaDades::vincular).
class TornMagatzem {
public:
    explicit TornMagatzem(const QString& ruta, std::optional<std::chrono::milliseconds> espera = std::nullopt,
                          UsTornMagatzem us = UsTornMagatzem::Canvi);
    ~TornMagatzem();
    TornMagatzem(const TornMagatzem&) = delete;
    TornMagatzem& operator=(const TornMagatzem&) = delete;

    bool obtingut() const { return !refus_; }
    const std::optional<QString>& refus() const { return refus_; }

    struct Torn;

private:
    Torn* torn_ = nullptr;
    std::optional<QString> refus_;
};

// A change of a store handed to a worker: alive from before the worker starts until its
// read-change-save has ended, so that the program, leaving, waits for it instead of cutting
// it short. Any thread.
class DesamentMagatzem {
public:
    DesamentMagatzem();
    ~DesamentMagatzem();
    DesamentMagatzem(const DesamentMagatzem&) = delete;
    DesamentMagatzem& operator=(const DesamentMagatzem&) = delete;
};
int desaments_magatzem_en_curs();
// Waits until no `DesamentMagatzem` is alive, at most `limit`; false when some still are.
bool esperar_desaments_magatzem(std::chrono::milliseconds limit);

}  // namespace vardel
