#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// Moves `origen` over `desti` in one step, replacing it (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH on Windows, rename(2) elsewhere). A link
// at `desti` is itself replaced, never followed. Returns the system's text on failure, empty
// on success.
std::string reemplacar_fitxer(const std::string& origen, const std::string& desti);

// Writes `dades` to `desti` so that a crash leaves the old file or the new one whole, and
// so that two programs saving the same file never meet: each write makes its own temporary
// file beside `desti` (`nom_temporal`), created exclusively (never through a link), written,
// flushed to disk and moved over `desti` in one replace. Returns the system's text on failure
// (the target then untouched and no temporary left), empty on success. Temporary files that
// killed writers left in that folder are removed afterwards (`temporal_orfe`). The folder is
// opened for this write alone (`CarpetaDades`) and every step made by its handle.
std::string escriure_fitxer_atomic(const std::string& desti, const std::string& dades);

// The same, but the new file takes `desti` only when nothing is there; `existeix` is set when
// that was why it failed.
std::string escriure_fitxer_nou(const std::string& desti, const std::string& dades, bool& existeix);

// The name of one write's temporary file for the file named `nom`:
// `<nom>.vardel-<writer's pid>-<16 hexadecimal digits>.tmp`.
std::string nom_temporal(const std::string& nom, std::uint32_t pid, std::uint64_t testimoni);
// The pid of the writer when `candidat` is a temporary name of ours for `nom` (for any file
// when `nom` is empty), else 0.
std::uint32_t pid_de_temporal(const std::string& candidat, const std::string& nom);

// A leftover that is provably ours and no one's any more: the temporary `nom` (a file name of
// `nom_temporal`, with its writer's `pid`), written (last) at `escrit_ms`. Under this process's
// pid, when none of its writers holds that name now (`TemporalViu`). Under another's, when no
// process has the pid; or when the one that has it started after the file was written
// (`pot_haver_escrit`: its name tells nothing, since a renamed copy of the program is still a
// writer), which a clock put back between that start and the write can make look so, and is
// therefore believed only of a file written `DURADA_MAXIMA_ESCRIPTURA_MS` or more before
// `ara_ms`. A process that may have written it keeps it whatever its age; only when its start
// cannot be read does a file written more than a day before `ara_ms` go (no write lasts that
// long). Times in milliseconds since 1970 UTC.
bool temporal_orfe(const std::string& nom, std::uint32_t pid, std::int64_t escrit_ms, std::int64_t ara_ms);
inline constexpr std::uint64_t ANTIGUITAT_TEMPORAL_ORFE = 24ull * 3600;
inline constexpr std::int64_t DURADA_MAXIMA_ESCRIPTURA_MS = 10 * 60 * 1000;

// The wall clock files are stamped on, in milliseconds since 1970-01-01 UTC: what the age of a
// leftover temporary is measured on. A facility, so that a test can set it forward as the user
// or a time server would. Any thread.
class RellotgeFitxers : public Facilitat<RellotgeFitxers> {
public:
    virtual std::int64_t ara_ms() const;
};

// One of this process's temporaries from just before it is created until it has its final
// name or is gone: never anyone's leftover, whatever its times say. Any thread.
class TemporalViu {
public:
    TemporalViu() = default;
    ~TemporalViu();
    TemporalViu(const TemporalViu&) = delete;
    TemporalViu& operator=(const TemporalViu&) = delete;
    // The file name (no folder) about to be created, in place of the one before.
    void posar(const std::string& nom);

private:
    std::string nom_;
};

// A fresh value for a temporary name: never the same twice in one process, and unguessable
// across processes.
std::uint64_t testimoni_temporal();

// This process's pid.
std::uint32_t pid_propi();
// True while a process with this pid exists (also one this user may not open).
bool proces_existeix(std::uint32_t pid);

// Renames `origen` to `desti` only when nothing is at `desti`; a link at `origen` is moved,
// not followed. 0 on success, else the system's code; `existeix` is set when `desti` was
// taken.
std::uint32_t moure_sense_reemplacar(const std::string& origen, const std::string& desti, bool& existeix);

// ---- A folder of the program's own files, by its handle ----------------------------------

enum class TipusNom : std::uint8_t { Res, Fitxer, Altre, Error };

// The steps of a save in a `CarpetaDades`, which the seam `PassosCarpetaDades` is told of
// before each: a test swaps the folder for a link there.
enum class PasCarpeta : std::uint8_t {
    Bloqueig,       // the lock file made or judged
    BloqueigFet,    // elsewhere than Windows: the lock made whole, not yet at its name
    Temporal,       // the temporary file made
    Escriptura,     // its bytes written and flushed
    Reemplacament,  // the temporary renamed over (or to) its name
    Apartament,     // a damaged file renamed aside
    Neteja,         // a dead writer's leftovers removed
    Esborrament,    // a file of the folder removed (`esborrar`)
};

class PassosCarpetaDades : public Facilitat<PassosCarpetaDades> {
public:
    virtual void abans_de(PasCarpeta pas, const std::string& carpeta) const;
};

// A failure in a `CarpetaDades`: the system's text and code, and what kind it is.
struct ErrorCarpeta {
    std::string text;
    std::uint32_t codi = 0;
    bool sense_espai = false;     // a full disk or the user's quota spent
    bool nomes_lectura = false;   // a read-only file system or a write-protected disk
    bool sense_permis = false;    // no right to write there
    bool no_carpeta = false;      // a part of the path is a file
    bool no_normal = false;       // not a regular file (a folder, a link, a FIFO, a device)
    // A lock another holds (`Ocupat`): whether a process with the pid written in it runs now.
    // False for a lock with no pid in it: no copy of the program holds it.
    bool titular_viu = true;
    // Why the folder is not the one its path names (a link, junction or mount point on the
    // way), in Catalan; empty otherwise.
    std::string motiu;
};

class BloqueigCarpeta;
class FitxerLectura;

// What tells one folder from another while both exist, whatever their names: its volume and
// its number there (device and inode; on Windows the volume's serial and the file index).
struct IdentitatCarpeta {
    std::uint64_t volum = 0;
    std::uint64_t index = 0;
    bool operator==(const IdentitatCarpeta&) const = default;
};

// One folder of the program's own files (a store's, a report's), opened once for a turn of
// its saves and acted on only relative to that handle: the lock file, each temporary, its write
// and flush, the rename over the store, the set-aside of a damaged file and a dead writer's
// leftovers, so that a folder swapped for a link later changes nothing of where these land.
// Elevated it is opened as MovimentFitxers opens a direct folder (no symbolic link, junction or
// mount point followed below the base that cami_des_de_base gives, and checked once open);
// otherwise as its path leads when it is opened, and it must be a folder. Names are plain file
// names in the folder. One thread at a time.
class CarpetaDades {
public:
    CarpetaDades();
    ~CarpetaDades();
    CarpetaDades(CarpetaDades&&) noexcept;
    CarpetaDades& operator=(CarpetaDades&&) noexcept;
    CarpetaDades(const CarpetaDades&) = delete;
    CarpetaDades& operator=(const CarpetaDades&) = delete;

    // Opens `carpeta` (a whole path). No value on success.
    std::optional<ErrorCarpeta> obrir(const std::string& carpeta);
    bool oberta() const;
    // The path it was opened by.
    const std::string& ruta() const;
    // The folder open, by its handle; no value when it cannot be asked.
    std::optional<IdentitatCarpeta> identitat() const;
    // Where the folder open is now (it may have been moved since), by its handle; empty when
    // it cannot be told or the folder was removed (`esborrada`).
    std::string on_es() const;
    bool esborrada() const;
    // Whether its path still leads to the folder open, as `obrir` would open it now.
    bool segueix_a_la_ruta() const;
    // The same folder, held by another handle that leaves it free to be renamed or removed
    // (it keeps only its identity and where it went).
    CarpetaDades testimoni() const;

    // From now on each rename of `escriure` over (or to) a name is made only while the folder's
    // path still leads to the folder, and, with `bloqueig` held, while the lock's name still
    // leads to the file it holds: else the write is refused with the reason (`motiu`). When the
    // path no longer leads to it right after the rename, that is said too, with where the file
    // went. `bloqueig` must outlive the folder's writes.
    void vincular(const BloqueigCarpeta* bloqueig);

    // What stands at `nom` in the folder itself (a link is not followed).
    TipusNom tipus(const std::string& nom) const;

    // `dades` saved as `nom`: a temporary of this write alone (`nom_temporal`, created
    // exclusively, held from its creation until it has its name), written, flushed and renamed
    // over `nom` (`reemplacar`) or to it only when nothing is there (else `existeix`). On
    // failure the target is untouched and no temporary stays. Then the dead writers'
    // temporaries in the folder are removed (`netejar_orfes`).
    std::optional<ErrorCarpeta> escriure(const std::string& nom, std::string_view dades, bool reemplacar,
                                         bool& existeix) const;
    // `nom` renamed to `nou` in the folder, never over something there (`existeix`); a link or
    // a special file at `nom` is moved as it is.
    std::optional<ErrorCarpeta> moure_sense_reemplacar(const std::string& nom, const std::string& nou,
                                                       bool& existeix) const;
    // What stands at `nom` removed, by its own handle opened in the folder without following it: a
    // link or a special file goes itself, never what it leads to; a folder is not removed
    // (`no_normal`). No value once nothing stands there, also when nothing did.
    std::optional<ErrorCarpeta> esborrar(const std::string& nom) const;
    // Removes the temporaries that dead writers left (`temporal_orfe`), whatever file they were
    // for; one its writer still holds open stays, whatever its times.
    void netejar_orfes() const;

    // The lock file `nom`: made exclusively (never through a link) and held open, with this
    // process's pid and start in it, by `bloqueig` (on Windows without sharing its deletion,
    // elsewhere under its flock). Elsewhere than Windows it is made whole under a private name
    // (created, locked, written, flushed) and only then linked at `nom` without replacing
    // anything, so that nobody ever sees a lock that is not yet held. One that stands is opened without
    // following a link and without waiting on what it is (a FIFO opens at once and is refused), judged from
    // that handle and removed when no holder keeps it (`Tret`: ask again). An older version's
    // `<nom>.rmlock` leftovers that no holder keeps are removed too. `error` tells why one
    // could not be made (`NoEsPotCrear`) or why the one that stands, no holder's, could not be
    // removed (`NoEsPotTreure`; `no_normal` for anything but a regular file).
    enum class EstatBloqueig : std::uint8_t { Pres, Ocupat, Tret, NoEsPotCrear, NoEsPotTreure };
    EstatBloqueig prendre_bloqueig(const std::string& nom, BloqueigCarpeta& bloqueig,
                                   ErrorCarpeta& error) const;

    struct Dades;

private:
    friend class FitxerLectura;
    // What `vincular` asks before a rename: no value when the write may go on.
    std::optional<ErrorCarpeta> comprovar_vincle() const;
    std::unique_ptr<Dades> d_;
};

// A lock file held: let go of (removed by its handle, then closed) when it ends.
class BloqueigCarpeta {
public:
    BloqueigCarpeta();
    ~BloqueigCarpeta();
    BloqueigCarpeta(BloqueigCarpeta&&) noexcept;
    BloqueigCarpeta& operator=(BloqueigCarpeta&&) noexcept;
    BloqueigCarpeta(const BloqueigCarpeta&) = delete;
    BloqueigCarpeta& operator=(const BloqueigCarpeta&) = delete;
    bool pres() const;
    void deixar();
    // Whether the lock's name in its folder still leads to the very file held.
    bool segueix_al_seu_nom() const;

    struct Dades;

private:
    friend class CarpetaDades;
    std::unique_ptr<Dades> d_;
};

// What a lock file says of its holder: "<pid>\n<start in ms since 1970 UTC>\n" (an older
// version's Qt lock starts with the pid too). 0 when no pid can be read.
std::uint32_t pid_de_bloqueig(const std::string& contingut);
std::string contingut_bloqueig(std::uint32_t pid, std::optional<std::int64_t> inici_ms);
// Whether the copy a held lock names still runs: a process has its pid and, where both the lock
// and the system tell the start, started then, since the system gives a dead copy's pid to others.
bool titular_de_bloqueig_viu(const std::string& contingut);
// An older version's lock file `nom` (`<lock>.rmlock`) that no holder keeps open: a dead
// writer's by the temporaries' rules (`temporal_orfe`) for the pid in it, or without one.
bool resta_bloqueig_orfe(const std::string& nom, const std::string& contingut, std::int64_t escrit_ms,
                         std::int64_t ara_ms);

// A failure the system gave as `codi` (errno; on Windows a Win32 error code) as a
// `CarpetaDades` reports it: its kind and the system's text.
ErrorCarpeta error_carpeta_del_sistema(std::uint32_t codi);

// Why a held lock's write was refused: `bloqueig` (a whole path) no longer leads to the file its
// holder made, so another copy may be in the same store.
std::string text_bloqueig_substituit(const std::string& bloqueig);
// Why a write in the folder opened as `carpeta` was refused before its rename: the path no
// longer leads to that folder, now at `on_es` (empty when unknown or gone).
std::string text_carpeta_canviada(const std::string& carpeta, const std::string& on_es);
// What a write says when `nom` reached the folder opened as `carpeta`, but the path no longer
// led to it right after: where it is (`on_es`, empty when unknown).
std::string text_desat_fora_de_la_ruta(const std::string& carpeta, const std::string& nom,
                                       const std::string& on_es);

// True when the path leads to a folder (links followed).
bool es_carpeta(const std::string& ruta);

enum class EstatObertura : std::uint8_t {
    Obert,
    NoExisteix,
    // Not a regular file once opened (a FIFO, device, socket or folder, also through a link),
    // or a device that would not open at all.
    NoRegular,
    // Held by another program that shares it with nobody (Windows' sharing or lock
    // violation): worth a retry in a moment.
    Ocupat,
    Error,
};

// A regular file opened for reading. Opening never waits on what the path leads to (a FIFO
// with no writer does not block) and the kind of file is judged from the open handle, so it
// cannot change between the test and the read. One thread at a time.
class FitxerLectura {
public:
    FitxerLectura();
    ~FitxerLectura();
    FitxerLectura(FitxerLectura&&) noexcept;
    FitxerLectura& operator=(FitxerLectura&&) noexcept;
    FitxerLectura(const FitxerLectura&) = delete;
    FitxerLectura& operator=(const FitxerLectura&) = delete;

    // `compartir_escriptura`: for a log another program keeps open and appends to (Windows'
    // own logs); otherwise a program writing the file makes the open Ocupat.
    EstatObertura obrir(const std::string& ruta, bool compartir_escriptura = false);
    // `nom` in the folder `carpeta`, by its handle: a link at the name is not followed.
    EstatObertura obrir_a(const CarpetaDades& carpeta, const std::string& nom);
    bool obert() const;
    // The size when it was opened.
    std::uint64_t mida() const;
    // What tells one content of the open file from another, now: its size and last write time
    // (in the system's own units). No value when it cannot be asked.
    struct Versio {
        std::uint64_t mida = 0;
        std::int64_t escriptura = 0;
        bool operator==(const Versio&) const = default;
    };
    std::optional<Versio> versio() const;
    // Up to `n` bytes; 0 at the end; -1 on failure (see error()).
    long long llegir(char* desti, std::size_t n);
    // The system's text and code of the last failure.
    const std::string& error() const;
    std::uint32_t codi() const;

private:
    // Elsewhere than Windows: `nom` opened in the folder `carpeta` (AT_FDCWD: a path), a link
    // at its name followed only when `seguir`.
    EstatObertura obrir_des_de(int carpeta, const std::string& nom, bool seguir);
    struct Dades;
    std::unique_ptr<Dades> d_;
};

// What stands at `ruta` itself, asked without following a link and without opening it (a FIFO
// at the name never blocks): nothing, a regular file, or anything else (a folder, a link, a
// FIFO, a device). `error` gets the system's text when it could not be asked.
TipusNom tipus_nom(const std::string& ruta, std::string* error = nullptr);

struct LecturaFitxer {
    EstatObertura estat = EstatObertura::Error;
    bool massa_gran = false;  // opened, but above the limit: nothing kept
    std::string dades;
    std::string error;
};

// Reading the program's own files. Any thread.
class Fitxers : public Facilitat<Fitxers> {
public:
    // The whole of a regular file of at most `limit` bytes (see FitxerLectura).
    virtual LecturaFitxer llegir_regular(const std::string& ruta, std::uint64_t limit) const;
    // The same of `nom` in the folder `carpeta`, by its handle (FitxerLectura::obrir_a).
    virtual LecturaFitxer llegir_a_carpeta(const CarpetaDades& carpeta, const std::string& nom,
                                           std::uint64_t limit) const;
};

// Moves one regular file of the user's, never over something that already exists at
// `desti`. Only a regular file moves: a link, folder or device at `origen` is refused, and the
// file that arrives is the very one checked (a file swapped in meanwhile is moved back and the
// move fails). Across volumes it is copied from the checked file to a temporary name beside
// `desti`, flushed, given its final name without replacing anything, and only then is the
// original removed: a crash never leaves a partial file under `desti`. A killed copy's
// temporary file stays for the caller, who knows what it held, to remove. When the original
// cannot be removed the copy is taken back, so the file ends in exactly one place. Returns,
// on failure, the system's text together with where the file is (`text_moviment_fallit`);
// when the copy cannot be taken back either, the text says so and names both places
// (`text_fitxer_a_dos_llocs`). Empty on success. Any thread.
//
// The folder of `desti` is opened before the move (elsewhere than Windows that of `origen`
// too) and the file is renamed relative to the very folder opened, never by its path again.
// A folder marked in `directes` (a Startup folder, which the user's programs can turn into a
// junction at any moment) must moreover be the folder its path names: it is opened without
// following a symbolic link, junction or mount point below the base that cami_des_de_base
// gives (plataforma/elevacio.h) and checked once open, and after the move its path must still
// lead to it, else the file goes back. A folder that leads elsewhere refuses the move with the
// reason (motiu_cami_amb_enllac's where it can be named) and where the file is.
//
// `proteccio`: who may change the file once it has arrived, set on the handle or descriptor that
// moved it (before its final name, across volumes) and the move undone when that fails; a file
// keeps its owner and access list through a rename, so one the user owns would stay the user's.
// `Administradors`: owned by administrators with a protected list of what the folder gives its
// files (elsewhere: the folder's owner, no one else may write). `Heretada`: owned by
// administrators with what the folder gives its files, inherited (elsewhere as above).
enum class ProteccioArribada : std::uint8_t { Igual, Administradors, Heretada };
struct CarpetesDirectes {
    bool origen = false;
    bool desti = false;
    ProteccioArribada proteccio = ProteccioArribada::Igual;
};

// What the file moved must still be, judged on the very handle it is moved by, opened so that
// nobody may write or rename it meanwhile: its identity (volume and file number), and what
// `contingut` says of its bytes, read through `llegir` (up to n bytes, 0 at the end, -1 on
// failure): empty when they are the ones recorded, else why not, which the move then says.
struct SegellMoviment {
    std::uint64_t volum = 0;
    std::uint64_t fitxer = 0;
    std::function<std::string(const std::function<long long(char*, std::size_t)>& llegir)> contingut;
};

class MovimentFitxers : public Facilitat<MovimentFitxers> {
public:
    virtual std::string moure(const std::string& origen, const std::string& desti,
                              CarpetesDirectes directes = {}, const SegellMoviment* segell = nullptr) const;

    // The steps of a copy across volumes that `en_copiar` is told of.
    enum class EtapaCopia : std::uint8_t {
        Bloc,       // one more block copied to the temporary file
        Anomenada,  // the copy has its final name; the original is still there
    };

protected:
    // Seams for tests: after the file and both folders were checked and before it is moved
    // (on Windows the file itself is opened for the move after it); and during a copy across
    // volumes.
    virtual void abans_de_moure(const std::string& origen, const std::string& desti) const;
    virtual void en_copiar(EtapaCopia etapa, std::uint64_t copiats) const;
};

// What a failed move says: the failure and the place the file is in.
std::string text_moviment_fallit(const std::string& error, const std::string& on_es);

// What a move says when the file arrived but could not be given the protection asked, and went
// back to `on_es`.
std::string text_sense_proteccio(const std::string& error, const std::string& on_es);

// What a move refused for a folder that leads elsewhere says: the reason and where the file is.
std::string text_carpeta_desviada(const std::string& motiu, const std::string& on_es);

// Why `carpeta`, reached through `ruta` (the name of `carpeta` or below it where the walk
// stopped), is not the folder its path names: motiu_cami_amb_enllac's text for it when it
// names the link, else a plain one.
std::string motiu_carpeta_desviada(const std::string& carpeta, const std::string& ruta);

// Why `carpeta` was refused when its chain of folders from the volume's root was held and one
// of them is a link (`text`, the hold's own words): motiu_cami_amb_enllac's text when the link
// lies below cami_des_de_base's base, else `text`.
std::string motiu_enllac_retingut(const std::string& carpeta, const std::string& text);

// What a move across volumes says when its copy reached a folder that its path (`carpeta`) no
// longer names and could not be taken back; the original is still at `origen`.
std::string text_copia_desviada(const std::string& carpeta, const std::string& origen);

// What a move says when the file reached a folder its path no longer names (`motiu`) and could
// not go back to `origen`.
std::string text_desviat_sense_tornar(const std::string& motiu, const std::string& origen);

// What a move across volumes says when neither the original could be removed nor its copy.
std::string text_fitxer_a_dos_llocs(const std::string& origen, const std::string& desti);

}  // namespace vardel::plataforma
