#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

// Exact duplicates below one folder, and sending one chosen copy to the recycle bin.
// The search never changes a file. QtCore only.
namespace vardel {

// Folder base names the search never enters below its root (lower case).
extern const std::set<QString> DUPLICATS_CARPETES_EXCLOSES;
// Offline, unpinned and recall-on-data-access: a file that is not fully local.
inline constexpr std::uint32_t MASCARA_NO_LOCAL_DUPLICATS = 0x501000u;
inline constexpr long long MIDA_MINIMA_DUPLICATS = 10485760;

// What a copy was when it was hashed; a send checks it again.
struct FetsCopia {
    long long mida = 0;
    double modificacio = 0;
    std::uint64_t dispositiu = 0;
    std::uint64_t identitat = 0;
};

struct GrupDuplicatsExactes {
    long long size = 0;
    QString hash;
    QStringList paths;            // case-insensitive ascending
    std::vector<FetsCopia> fets;  // one per path, in the same order
    long long copies = 0;
    long long potential = 0;  // size × (copies − 1)
};

struct ResultatCercaDuplicats {
    bool cancelled = false;
    bool partial = false;
    bool scan_stopped = false;
    bool hash_stopped = false;
    std::vector<GrupDuplicatsExactes> groups;
    long long files_seen = 0;
    long long errors = 0;
    long long excluded_dirs = 0;
    long long remote_skipped = 0;
    long long candidates = 0;
    long long hash_done = 0;
};

// Progress events, in the order the search sends them.
struct EsdevenimentFaseScan {};  // "FASE 1/2 — Buscant fitxers de la mateixa mida"
struct EsdevenimentScan {
    long long files = 0;
    long long errors = 0;
    QString route;
};
struct EsdevenimentFaseHash {  // "FASE 2/2 — Verificant contingut amb SHA-256"
    bool partial_scan = false;
    long long candidates = 0;
};
struct EsdevenimentHash {
    long long done = 0;
    long long total = 0;
    QString path;
};
struct EsdevenimentSkipRemote {
    long long done = 0;
    long long total = 0;
    QString path;
    long long skipped = 0;
};
using ProgresDuplicats = std::variant<EsdevenimentFaseScan, EsdevenimentScan, EsdevenimentFaseHash,
                                      EsdevenimentHash, EsdevenimentSkipRemote>;

// True when the folder `path` must not be entered: its last component is an excluded name
// (any case, trailing separators ignored), unless it is the search root itself.
bool carpeta_exclosa_duplicats(const QString& path, const QString& root);

// True when the file is not fully local (Windows attributes against 0x501000); false
// elsewhere and on any failure.
bool fitxer_pot_requerir_connexio_o_descarga(const QString& path);

// Groups of identical files of at least `mida_minima` bytes below `root`: sizes first, by
// several walkers, then the content of each file that shares its size, on several threads,
// the result in the order of a walk on one thread (last folder found, first listed).
// One file seen under two paths (hard links, a junction into a walked folder) counts once,
// under its first path in that order; a folder reached both through a junction or mount and
// without one is taken without it.
// `stop_event` ends the current phase (a stopped walk still verifies what it found, and the
// flag is cleared for the second phase); `cancel_event` abandons the search. Both may be
// null. `progress_cb` is called by one thread at a time: the searching thread, or during the
// walk one of its walkers. Read failures are counted; only an unexpected failure throws.
// `fils` 0: the walk on as many threads as the space scan's, the content on one per processor,
// at most 8; otherwise that many for each.
ResultatCercaDuplicats buscar_duplicats_exactes(
    const QString& root, long long mida_minima = MIDA_MINIMA_DUPLICATS,
    std::atomic<bool>* stop_event = nullptr, const std::atomic<bool>* cancel_event = nullptr,
    const std::function<void(const ProgresDuplicats&)>& progress_cb = {}, int fils = 0);

// The groups of several buckets: two paths or more, sorted by (potential, size, copies)
// largest first, ties in bucket order.
struct CubellDuplicats {
    long long size = 0;
    QString hash;
    std::vector<std::pair<QString, FetsCopia>> copies;
};
std::vector<GrupDuplicatsExactes> construir_grups(std::vector<CubellDuplicats> cubells);

// True as soon as `path` no longer exists; false if it still does after `timeout` seconds.
// Sleeps through the program's clock.
bool esperar_desaparicio_ruta(const QString& path, double timeout = 3.0, double interval = 0.1);

// The facts of a path now, as a copy is judged at send time; no value when it is not an
// existing regular file (a link, a folder, a FIFO or device and a missing path alike).
std::optional<FetsCopia> fets_copia_actuals(const QString& path);

// Sends one file to the recycle bin and checks that it left its place: (true, "") or
// (false, Catalan text). Only the file that was checked (`comprovat`: the same identity, size
// and write time): another one renamed over it since is refused. Never a permanent delete: a
// drive without a recycle bin, or a file the bin would not keep, is refused. Blocking; a
// worker only.
std::pair<bool, QString> enviar_fitxer_a_paperera_windows(const QString& path, const FetsCopia& comprovat);

// What a send of copy `index` of `grup` must face first, judged on the copies as they are
// now against the facts recorded by the search: the copy to send still the same file (size,
// time and identity), and another copy, of another identity, still the same too.
// `ContingutDiferent`: the copy that stays and the one to send no longer hold the same bytes.
enum class MotiuRefus { Cap, NoExisteix, NoLlegible, HaCanviat, SenseAltraCopia, ContingutDiferent };
struct ComprovacioEnviament {
    MotiuRefus motiu = MotiuRefus::Cap;
    QString detall;  // the system's text of NoLlegible
    QString queda;   // with Cap: the first copy, in the group's order, that stays
};
ComprovacioEnviament comprovar_enviament(const GrupDuplicatsExactes& grup, int index);

// The last check before a send, on the worker: `comprovar_enviament`, then the copy that stays
// compared byte for byte with the one to send (size, time and identity cannot tell a content
// changed with its time put back), and their facts judged again after the reading. Blocking.
ComprovacioEnviament comprovar_enviament_amb_contingut(const GrupDuplicatsExactes& grup, int index);

// Keeps, in place, only the paths that are still existing regular files; `copies` and
// `potential` follow.
void recomprovar_grup(GrupDuplicatsExactes& grup);

}  // namespace vardel
