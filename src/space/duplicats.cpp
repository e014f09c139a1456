/*
 * Finds files with identical content below a root folder and sends a chosen copy to the recycle
 * bin, provided another copy remains. A search first walks the tree for sizes alone; files that
 * share a size then go through a cheap key made from their end blocks, and the survivors through a
 * whole read. The resulting groups keep, beside each path, the size, time, device and identity the
 * file had when its content was read. Those stored facts link the two halves: the checks made
 * before sending compare them with the disk again, and the sender takes them as proof of which
 * object was checked. Progress, stop and cancel flow through the callbacks and atomic flags given
 * by the caller.
 */
#include "space/duplicats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "comu/hash_fitxer.h"
#include "comu/rellotge.h"
#include "comu/reserva.h"
#include "plataforma/cami_retingut.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/fils.h"
#include "plataforma/fitxers.h"
#include "plataforma/paperera.h"
#include "plataforma/unitats.h"
#include "space/confirmacio_duplicats.h"
#include "space/recorregut_paral_lel.h"
#include "space/seguretat_rutes.h"

namespace vardel {

// Names are kept in lower case because nom_exclos lowers a name before looking it up; an entry
// with a capital would match nothing.
const std::set<QString> DUPLICATS_CARPETES_EXCLOSES = {QStringLiteral("program files"),
                                                       QStringLiteral("program files (x86)"),
                                                       QStringLiteral("system volume information"),
                                                       QStringLiteral("windows"),
                                                       QStringLiteral("crossdevice"),
                                                       QStringLiteral("programdata"),
                                                       QStringLiteral("$recycle.bin")};

namespace {

using plataforma::EntradaCarpeta;
using plataforma::TipusEntrada;

// The cleaning works on the text alone, so "." and ".." go away but links on the path are not
// resolved.
QString absoluta(const QString& ruta) {
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(ruta).absoluteFilePath()));
}

QString forma_comparable(const QString& ruta) {
    return plataforma::rutes_sense_majuscules() ? ruta.toLower() : ruta;
}

// A null flag counts as not raised. Relaxed order is enough because no other data is published
// through the flag.
bool aixecat(const std::atomic<bool>* f) {
    return f != nullptr && f->load(std::memory_order_relaxed);
}

QString de_u8(const std::string& s) {
    return QString::fromStdString(s);
}

// Gives facts for regular files only: folders, links, junctions and special files come back empty,
// just like a path that cannot be looked up. Callers therefore treat an empty result as "not a
// file to work on".
std::optional<FetsCopia> fets_de(const std::string& ruta) {
    const auto info = plataforma::Unitats::actual().info_fitxer(ruta);
    if (!info || info->es_carpeta || info->es_enllac || info->es_enllac_simbolic || info->es_unio ||
        info->es_especial)
        return std::nullopt;
    return FetsCopia{static_cast<long long>(info->mida_logica), info->modificacio, info->dispositiu,
                     info->identitat};
}

// The four fields cover different changes: device and identity reveal another file put under the
// same name, size and time reveal a rewrite in place.
bool mateix_fitxer(const FetsCopia& a, const FetsCopia& b) {
    return a.mida == b.mida && a.modificacio == b.modificacio && a.dispositiu == b.dispositiu &&
           a.identitat == b.identitat;
}

// Bytes of the first and the last block compared before any whole read.
constexpr qint64 PRIMER_BLOC = 64 * 1024;

// One pool for the whole process, built on first use; C++ makes that first construction of a local
// static thread-safe, so several checking threads may arrive together.
Reserva<std::vector<char>>& blocs_primers() {
    static Reserva<std::vector<char>> r;
    return r;
}

// Whether two regular files hold the same bytes, read side by side up to the first
// difference; no value, with the system's text in `error`, when one cannot be read.
std::optional<bool> mateix_contingut(const std::string& a, const std::string& b, std::string& error) {
    plataforma::FitxerLectura fa;
    plataforma::FitxerLectura fb;
    if (fa.obrir(a) != plataforma::EstatObertura::Obert) {
        error = fa.error();
        return std::nullopt;
    }
    if (fb.obrir(b) != plataforma::EstatObertura::Obert) {
        error = fb.error();
        return std::nullopt;
    }
    // Different sizes settle the answer without reading a byte.
    if (fa.mida() != fb.mida()) return false;
    constexpr std::size_t BLOC = 1024 * 1024;
    std::vector<char> ba(BLOC);
    std::vector<char> bb(BLOC);
    for (;;) {
        const long long na = fa.llegir(ba.data(), BLOC);
        if (na < 0) {
            error = fa.error();
            return std::nullopt;
        }
        // The second file read to the same length, whatever its reads return at a time.
        long long nb = 0;
        // If the first file gives 1024 KiB and the second only 600 KiB at once, the loop asks
        // again for the missing 424 KiB, so the comparison below covers equal lengths.
        while (nb < na) {
            const long long n = fb.llegir(bb.data() + nb, static_cast<std::size_t>(na - nb));
            if (n < 0) {
                error = fb.error();
                return std::nullopt;
            }
            // The second file ended before the first one did, so they differ even though their
            // sizes matched at opening.
            if (n == 0) return false;
            nb += n;
        }
        // End of the first file. One more byte is asked of the second, since it may have grown
        // after the sizes were compared; only when both have ended are they equal.
        if (na == 0) {
            char resta = 0;
            const long long n = fb.llegir(&resta, 1);
            if (n < 0) {
                error = fb.error();
                return std::nullopt;
            }
            return n == 0;
        }
        if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0) return false;
    }
}

bool nom_exclos(const QString& nom) {
    return DUPLICATS_CARPETES_EXCLOSES.count(nom.toLower()) != 0;
}

// Where an entry comes in a walk on one thread with a stack of folders (last pushed, first
// listed): per level, the folder's place among its parent's folders counted from the last
// listed, then the entry's place in its own folder's listing. Several walkers find the same
// entries in another order; sorting by this puts them back.
using OrdreCarpeta = std::vector<std::uint32_t>;

struct CarpetaCerca {
    std::string ruta;
    OrdreCarpeta ordre;
};

struct FitxerTrobat {
    OrdreCarpeta ordre;
    std::uint32_t posicio = 0;
    std::string ruta;
    long long mida = 0;
    // A file with other names: only the first in walk order is a candidate.
    bool enllacat = false;
    std::uint64_t dispositiu = 0;
    std::uint64_t identitat = 0;
};

// Vectors compare element by element and a prefix sorts first, so a folder's own files come before
// those of its subfolders. For example, order {0} position 5 precedes {0,1} position 0, which
// precedes {1} position 0.
bool abans(const FitxerTrobat& a, const FitxerTrobat& b) {
    return std::tie(a.ordre, a.posicio) < std::tie(b.ordre, b.posicio);
}

// The first phase: every folder below the root listed by several walkers, sizes only. A
// junction or mount point may lead to a folder reached another way too: those are walked
// after the rest, one at a time in walk order, so that a folder reached twice is always
// listed under the same path, the one that does not pass through them when there is one.
class CercaMides {
public:
    // The outcome handed to the hash phase. The map has no useful order of its own, so ordre_mides
    // records the sizes as first met in walk order, which keeps the candidates in the same order
    // whichever walker found them.
    struct Final {
        bool cancelled = false;
        bool stopped = false;
        long long files_seen = 0;
        long long errors = 0;
        long long excluded_dirs = 0;
        std::vector<long long> ordre_mides;
        std::unordered_map<long long, std::vector<std::string>> classes;
    };

    // The progress function is kept by reference, so the caller's object must outlive the search.
    // The thread count is raised to at least one because the calling thread walks too.
    CercaMides(std::string arrel, long long mida_minima, const std::atomic<bool>* stop,
               const std::atomic<bool>* cancel, const std::function<void(const ProgresDuplicats&)>& progres,
               int fils)
        : arrel_(std::move(arrel)),
          minima_(mida_minima),
          stop_(stop),
          cancel_(cancel),
          progres_(progres),
          fils_(std::max(1, fils)) {}

    // Runs the walk in rounds, the root first and then one deferred folder at a time, joins the
    // helpers and merges what each walker found. It is meant for a single call per object, because
    // counters, claimed identities and the closed queue are not reset.
    Final executar() {
        const auto desti = plataforma::Directoris::actual().desti_carpeta(arrel_);
        muntatges_ = space::punts_muntatge_sota(arrel_, desti ? desti->ruta_real : arrel_);
        // Each folder is claimed by device and identity before it is listed, so one reached by two
        // paths is walked under the first path only.
        control_.admetre = [this](std::uint64_t d, std::uint64_t i) { return carpetes_.afegir(d, i); };
        // Sized before any helper starts: each walker keeps a reference to its own element, and a
        // later resize would leave those references dangling.
        locals_.resize(static_cast<std::size_t>(fils_));
        std::vector<plataforma::Fil> ajudants;
        // If an exception leaves this method, the queue is closed and the helpers joined while the
        // object they use still exists. It is declared after the vector it joins, so it is
        // destroyed before it.
        struct Tancament {
            CercaMides& c;
            std::vector<plataforma::Fil>& ajudants;
            ~Tancament() {
                c.recorregut_.tancar();
                for (plataforma::Fil& t : ajudants) t.join();
            }
        } tancament{*this, ajudants};
        // Starts at 1 because slot 0 belongs to the calling thread, which works in the loop below.
        for (int i = 1; i < fils_; ++i) {
            try {
                ajudants.emplace_back([this, i] {
                    recorregut_.ajudar(processador(locals_[static_cast<std::size_t>(i)]),
                                       [this] { return aturat(); });
                });
            } catch (const std::system_error&) {
                break;  // fewer walkers: the same walk, only slower
            }
        }
        // The tree without what lies through a junction or mount, then each of those in walk
        // order, what they lead to walked once only.
        const auto cmp = [](const CarpetaCerca& a, const CarpetaCerca& b) { return a.ordre < b.ordre; };
        // Ordered by walk position, so taking the first element always gives the earliest deferred
        // folder, including ones discovered in later rounds.
        std::set<CarpetaCerca, decltype(cmp)> diferides(cmp);
        for (CarpetaCerca inici{arrel_, {}};;) {
            recorregut_.iniciar(std::move(inici));
            recorregut_.treballar(processador(locals_[0]), [this] { return aturat(); });
            // The walkers' lists are read here without a lock, which relies on treballar returning
            // only when the round's folders have been processed.
            for (Local& l : locals_) {
                for (CarpetaCerca& c : l.diferides) diferides.insert(std::move(c));
                l.diferides.clear();
            }
            if (diferides.empty() || aturat()) break;
            // Extracting the node gives write access to its value, so the folder can be moved out;
            // elements still inside a set are const and would have to be copied.
            inici = std::move(diferides.extract(diferides.begin()).value());
        }
        // Closing lets the idle helpers leave, and the joins come before any plain field they
        // write is read. Clearing the vector leaves the guard nothing to join a second time.
        recorregut_.tancar();
        for (plataforma::Fil& t : ajudants) t.join();
        ajudants.clear();
        // Rethrown only after the joins, so the caller gets a walker's failure with no thread
        // still running.
        if (fallada_) std::rethrow_exception(fallada_);

        Final f;
        f.cancelled = cancel_vist_.load();
        f.stopped = stop_vist_.load();
        f.files_seen = files_seen_.load();
        f.errors = errors_.load();
        f.excluded_dirs = excluded_dirs_.load();
        std::vector<FitxerTrobat> trobats;
        for (Local& l : locals_) {
            std::move(l.trobats.begin(), l.trobats.end(), std::back_inserter(trobats));
            l.trobats.clear();
        }
        // Restores the order of a single-threaded walk, on which both the choice among linked
        // names and the order of the candidates depend.
        std::sort(trobats.begin(), trobats.end(), abans);
        std::set<std::pair<std::uint64_t, std::uint64_t>> enllacats;
        for (FitxerTrobat& t : trobats) {
            // Several names of one linked file may have been recorded; after the sort the first
            // one inserted is the earliest in walk order, and the rest are dropped.
            if (t.enllacat && !enllacats.insert({t.dispositiu, t.identitat}).second) continue;
            auto [it, nova] = f.classes.try_emplace(t.mida);
            if (nova) f.ordre_mides.push_back(t.mida);
            it->second.push_back(std::move(t.ruta));
        }
        return f;
    }

private:
    // One per walker, so files and deferred folders are gathered without locking. The carpetes
    // list is scratch space, emptied at the start of each listing.
    struct Local {
        std::vector<FitxerTrobat> trobats;
        std::vector<CarpetaCerca> diferides;
        std::vector<std::pair<std::string, bool>> carpetes;  // (path, through a junction or mount)
    };

    // Copies a raised flag into a member, so the walk stays stopped and reports why even if the
    // caller lowers the flag later. Cancel is looked at before stop and wins when both are raised.
    bool aturat() {
        if (cancel_vist_.load(std::memory_order_relaxed) || stop_vist_.load(std::memory_order_relaxed) ||
            fallada_vista_.load(std::memory_order_relaxed))
            return true;
        if (aixecat(cancel_)) {
            cancel_vist_ = true;
            return true;
        }
        if (aixecat(stop_)) {
            stop_vist_ = true;
            return true;
        }
        return false;
    }

    void comptar_fitxer(const std::string& carpeta) {
        // The old value plus one is this thread's own number, so two walkers cannot both report
        // the same multiple of 500.
        const long long n = files_seen_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (n % 500 != 0 || !progres_) return;
        // The callback runs on whichever walker reached the count, but under this lock, so
        // progress calls from the walk do not overlap. If 1000 gets here before 500, the 500 is
        // dropped.
        std::lock_guard<std::mutex> bloqueig(mutex_progres_);
        // Walkers may count past each other: the count shown only grows.
        if (n <= darrer_enviat_) return;
        darrer_enviat_ = n;
        progres_(EsdevenimentScan{n, errors_.load(std::memory_order_relaxed), de_u8(carpeta)});
    }

    // Lists one folder: files of sufficient size go to the walker's own list, subfolders to the
    // shared work or to the deferred list. Subfolders are gathered first and handed over after the
    // listing, because their walk position depends on how many there are.
    void processar(Local& l, const CarpetaCerca& carpeta, std::vector<CarpetaCerca>& filles) {
        l.carpetes.clear();
        std::uint32_t posicio = 0;
        const auto visitar = [&](const EntradaCarpeta& e) {
            // Returning false ends the listing, so a stop takes effect inside a very large folder
            // too.
            if (aturat()) return false;
            // Counted for skipped entries as well, so the number is the entry's true place in the
            // listing.
            const std::uint32_t index = posicio++;
            switch (e.tipus) {
                case TipusEntrada::EnllacSimbolic:
                    return true;
                case TipusEntrada::Carpeta: {
                    // Below the root a folder is never the root itself: its name decides.
                    if (nom_exclos(de_u8(e.nom))) {
                        excluded_dirs_.fetch_add(1, std::memory_order_relaxed);
                        return true;
                    }
                    std::string ruta = plataforma::unir_ruta(carpeta.ruta, e.nom);
                    // Junctions are marked by the listing itself, mount points are recognised by
                    // their path. Such folders may lead to a place that is also reached directly,
                    // so they are set apart.
                    const bool lluny = e.unio || (!muntatges_.empty() && muntatges_.count(ruta) != 0);
                    l.carpetes.emplace_back(std::move(ruta), lluny);
                    return true;
                }
                case TipusEntrada::Altre:
                    if (!e.llegida) errors_.fetch_add(1, std::memory_order_relaxed);
                    return true;
                case TipusEntrada::Fitxer:
                    break;
            }
            // Any link count other than 1, including 0, is handled as possibly having other names.
            // An entry that could not be read is not, as its identity cannot be relied on.
            const bool enllacat = e.llegida && e.enllacos != 1;
            const auto mida = static_cast<long long>(e.mida_logica);
            const bool candidat = e.llegida && mida >= minima_;
            // A file met again under another name is the same file: counted once, and its
            // first name in walk order is the one kept.
            const bool primer_nom = !enllacat || fitxers_enllacats_.afegir(e.dispositiu, e.identitat);
            // A linked name is recorded even when another walker has already met the file, because
            // which name comes first in walk order is known only after the sort in executar.
            if (candidat && (primer_nom || enllacat)) {
                l.trobats.push_back(FitxerTrobat{carpeta.ordre, index,
                                                 plataforma::unir_ruta(carpeta.ruta, e.nom), mida, enllacat,
                                                 e.dispositiu, e.identitat});
            }
            // A further name of a file already counted adds nothing to the files seen or to
            // progress.
            if (!primer_nom) return true;
            if (!e.llegida) {
                files_seen_.fetch_add(1, std::memory_order_relaxed);
                errors_.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
            comptar_fitxer(carpeta.ruta);
            return true;
        };
        const std::uint32_t codi = plataforma::Directoris::actual().llistar(carpeta.ruta, visitar, control_);
        // A folder that was already walked under another path is an expected answer, not an error.
        if (codi != 0 && codi != plataforma::CODI_JA_RECORREGUDA)
            errors_.fetch_add(1, std::memory_order_relaxed);
        // Pushed in listing order, the last listed is walked first.
        const auto n = static_cast<std::uint32_t>(l.carpetes.size());
        // Goes from the last folder to the first; testing before the decrement keeps the unsigned
        // counter from wrapping when n is 0. With A, B and C listed, C gets place 0, B 1 and A 2.
        for (std::uint32_t k = n; k-- > 0;) {
            CarpetaCerca filla{std::move(l.carpetes[k].first), carpeta.ordre};
            filla.ordre.push_back(n - 1 - k);
            // A deferred folder keeps the same order key it would have had otherwise: deferral
            // changes when it is walked, not where its files sort.
            if (l.carpetes[k].second)
                l.diferides.push_back(std::move(filla));
            else
                filles.push_back(std::move(filla));
        }
    }

    // Wraps processar so that no exception escapes a thread, which would end the program. The
    // returned function refers to this object and to l, so both must outlive the walk.
    std::function<void(const CarpetaCerca&, std::vector<CarpetaCerca>&)> processador(Local& l) {
        return [this, &l](const CarpetaCerca& carpeta, std::vector<CarpetaCerca>& filles) {
            try {
                processar(l, carpeta, filles);
            } catch (...) {
                // Out of memory or the like ends the whole search, on the caller's thread.
                std::lock_guard<std::mutex> bloqueig(mutex_progres_);
                // Only the first failure is kept. The flag set next makes aturat true, and the
                // other walkers wind down.
                if (!fallada_) fallada_ = std::current_exception();
                fallada_vista_ = true;
            }
        };
    }

    const std::string arrel_;
    const long long minima_;
    const std::atomic<bool>* stop_;
    const std::atomic<bool>* cancel_;
    const std::function<void(const ProgresDuplicats&)>& progres_;
    const int fils_;

    RecorregutParalLelDe<CarpetaCerca> recorregut_;
    plataforma::ControlLlistat control_;
    // Filled before the helpers start and only read afterwards, so it needs no lock.
    std::unordered_set<std::string> muntatges_;
    // Folders already claimed for listing; the set below does the same for files with several
    // names.
    IdentitatsRepartides carpetes_;
    IdentitatsRepartides fitxers_enllacats_;
    std::vector<Local> locals_;

    std::atomic<long long> files_seen_{0};
    std::atomic<long long> errors_{0};
    std::atomic<long long> excluded_dirs_{0};
    std::atomic<bool> cancel_vist_{false};
    std::atomic<bool> stop_vist_{false};
    std::atomic<bool> fallada_vista_{false};
    // Written under mutex_progres_, as is darrer_enviat_; read without it only after the helpers
    // have been joined.
    std::exception_ptr fallada_;
    std::mutex mutex_progres_;
    long long darrer_enviat_ = 0;
};

}  // namespace

// Decides by the last part of the path alone, except that the search root is never excluded:
// searching "C:/Windows" itself is allowed, while a "Windows" folder below another root is
// skipped. An exception also answers false.
bool carpeta_exclosa_duplicats(const QString& path, const QString& root) {
    try {
        if (path.isEmpty()) return false;
        if (!root.isEmpty() && forma_comparable(absoluta(path)) == forma_comparable(absoluta(root)))
            return false;
        QString text = path;
        while (text.endsWith(u'\\') || text.endsWith(u'/')) text.chop(1);
        // Both separators are accepted, and without either the whole text is the name. A path made
        // only of separators has become empty by now and matches no excluded name.
        const qsizetype barra = std::max(text.lastIndexOf(u'\\'), text.lastIndexOf(u'/'));
        return nom_exclos(barra < 0 ? text : text.mid(barra + 1));
    } catch (...) {
        return false;
    }
}

bool fitxer_pot_requerir_connexio_o_descarga(const QString& path) {
    try {
        if (!plataforma::Entorn::actual().es_windows()) return false;
        const auto atributs =
            plataforma::Unitats::actual().atributs(QDir::toNativeSeparators(path).toStdString());
        // 0xFFFFFFFF is the Windows value for attributes that could not be read. With all its bits
        // set it would match the mask and make an unreadable file look remote.
        if (!atributs || *atributs == 0xFFFFFFFFu) return false;
        return (*atributs & MASCARA_NO_LOCAL_DUPLICATS) != 0;
    } catch (...) {
        return false;
    }
}

// Turns buckets of equal content into groups for display. Each path is sorted together with its
// facts, so paths[i] and fets[i] describe the same file, which comprovar_enviament depends on.
std::vector<GrupDuplicatsExactes> construir_grups(std::vector<CubellDuplicats> cubells) {
    std::vector<GrupDuplicatsExactes> grups;
    for (CubellDuplicats& c : cubells) {
        // A bucket can end with one copy when its other members turned out to be names of the same
        // file.
        if (c.copies.size() < 2) continue;
        std::stable_sort(c.copies.begin(), c.copies.end(),
                         [](const auto& a, const auto& b) { return a.first.toLower() < b.first.toLower(); });
        GrupDuplicatsExactes g;
        g.size = c.size;
        g.hash = c.hash;
        for (auto& [ruta, fets] : c.copies) {
            g.paths << ruta;
            g.fets.push_back(fets);
        }
        g.copies = static_cast<long long>(g.paths.size());
        // One copy has to stay, so 3 copies of 10 MB could free 20 MB.
        g.potential = g.size * (g.copies - 1);
        grups.push_back(std::move(g));
    }
    // Most space to free first, then larger files, then more copies. Full ties keep the order in
    // which the contents were first confirmed.
    std::stable_sort(
        grups.begin(), grups.end(), [](const GrupDuplicatsExactes& a, const GrupDuplicatsExactes& b) {
            return std::tie(a.potential, a.size, a.copies) > std::tie(b.potential, b.size, b.copies);
        });
    return grups;
}

ResultatCercaDuplicats buscar_duplicats_exactes(
    const QString& root, long long mida_minima, std::atomic<bool>* stop_event,
    const std::atomic<bool>* cancel_event, const std::function<void(const ProgresDuplicats&)>& progress_cb,
    int fils) {
    ResultatCercaDuplicats r;
    const auto enviar = [&](const ProgresDuplicats& p) {
        if (progress_cb) progress_cb(p);
    };
    const auto cancel = [&] { return aixecat(cancel_event); };
    const auto stop = [&] { return aixecat(stop_event); };
    // A cancel during the walk leaves no groups, since nothing has been verified yet; one during
    // the hash phase keeps the groups confirmed so far. Both mark the result as partial.
    const auto cancel_lat = [&](bool en_fase_hash) {
        r.cancelled = true;
        r.partial = true;
        if (!en_fase_hash) {
            r.groups.clear();
            r.hash_done = 0;
        } else {
            r.hash_stopped = true;
        }
        return r;
    };

    const QString arrel = absoluta(root);
    enviar(EsdevenimentFaseScan{});

    // Phase 1: sizes only.
    const CercaMides::Final mides = CercaMides(arrel.toStdString(), mida_minima, stop_event, cancel_event,
                                               progress_cb, fils_recorregut(fils))
                                        .executar();
    r.files_seen = mides.files_seen;
    r.errors = mides.errors;
    r.excluded_dirs = mides.excluded_dirs;
    if (mides.cancelled) return cancel_lat(false);
    // The hash phase polls the same stop flag, so it is lowered below; left raised, it would end
    // that phase at its first file.
    r.scan_stopped = mides.stopped;
    // The stop belonged to the walk: what it found is still verified.
    if (r.scan_stopped && stop_event != nullptr) stop_event->store(false);
    const std::vector<long long>& ordre_mides = mides.ordre_mides;
    const auto& classes = mides.classes;
    std::vector<CandidatDuplicat> candidats;
    for (const long long mida : ordre_mides) {
        const auto& rutes = classes.at(mida);
        // A size held by a single file cannot have a duplicate, so most files are never opened.
        if (rutes.size() < 2) continue;
        for (const std::string& ruta : rutes) candidats.push_back({ruta, mida});
    }
    r.candidates = static_cast<long long>(candidats.size());
    if (cancel()) {
        r.cancelled = true;
        r.partial = true;
        return r;
    }
    enviar(EsdevenimentFaseHash{r.scan_stopped, r.candidates});

    // Phase 2: content, in the walk's order. A file whose first block differs from every
    // other of its size can form no group: its whole read is spared, and its count and event
    // stay those of a hashed one.
    std::vector<CubellDuplicats> cubells;
    // Maps size and digest to a position in cubells. A position stays valid when that vector
    // grows, where a pointer would not.
    std::map<std::pair<long long, QString>, std::size_t> index_cubells;
    // Sized in advance so that checks running on different candidates write to different elements
    // without a lock.
    std::vector<FetsCopia> fets(candidats.size());
    bool cancel_fase2 = false;
    ConfirmacioDuplicats conf;
    conf.ordre = OrdreConfirmacio::Candidats;
    conf.fils = fils;
    conf.aturat = [&] { return cancel() || stop(); };
    // Builds the cheap key of one candidate. Attributes are looked at before opening, because
    // reading a file whose content is not local could start a download.
    conf.primera = [&](std::size_t i) -> ComprovacioCandidat {
        const CandidatDuplicat& c = candidats[i];
        const QString ruta = de_u8(c.ruta);
        if (fitxer_pot_requerir_connexio_o_descarga(ruta)) return {EstatComprovacio::Remot, {}};
        QFile f(ruta);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {EstatComprovacio::Error, {}};
        // A buffer kept between files: a fresh one per file is memory the system clears and
        // maps in again each time, which costs more than reading the two blocks.
        const auto prestec = blocs_primers().prendre();
        std::vector<char>& bloc = *prestec;
        bloc.resize(static_cast<std::size_t>(PRIMER_BLOC));
        const auto llegir = [&](qint64 n) -> std::optional<QString> {
            qint64 fet = 0;
            while (fet < n) {
                const qint64 r = f.read(bloc.data() + fet, n - fet);
                // A read that gives nothing before n bytes means a failure or a file shorter than
                // the walk saw; both become an error for this candidate.
                if (r <= 0) return std::nullopt;
                fet += r;
            }
            // The fixed seed makes keys from different files comparable. Unequal keys prove
            // unequal content, while equal keys are only a hint that the whole read must confirm.
            return QString::number(qHash(QByteArrayView(bloc.data(), n), 0x5eed));
        };
        // A 100 KiB file gives a key from its first 64 KiB only. A 200 KiB file also has bytes
        // from 136 KiB to the end read, and its key is the two hashes joined by a colon.
        auto clau = llegir(std::min<qint64>(PRIMER_BLOC, c.mida));
        if (!clau) return {EstatComprovacio::Error, {}};
        // Files of one size often differ only further on (media, images, archives): their
        // last block as well, before anything is read whole.
        if (c.mida > 2 * PRIMER_BLOC) {
            if (!f.seek(c.mida - PRIMER_BLOC)) return {EstatComprovacio::Error, {}};
            const auto darrer = llegir(PRIMER_BLOC);
            if (!darrer) return {EstatComprovacio::Error, {}};
            *clau += u':' + *darrer;
        }
        return {EstatComprovacio::Clau, std::move(*clau)};
    };
    // A file's facts before and after its whole read: one that changed meanwhile has no
    // single content to compare.
    std::vector<FetsCopia> fets_abans(candidats.size());
    ComparacioSubgrup comparacio;
    comparacio.ruta = [&](std::size_t i) { return de_u8(candidats[i].ruta); };
    // An empty answer means the whole read may go ahead; a value is the candidate's final state. A
    // size that no longer matches the walk is an error, since the file was grouped by that size.
    comparacio.abans = [&](std::size_t i) -> std::optional<ComprovacioCandidat> {
        const CandidatDuplicat& c = candidats[i];
        if (fitxer_pot_requerir_connexio_o_descarga(de_u8(c.ruta)))
            return ComprovacioCandidat{EstatComprovacio::Remot, {}};
        const auto f = fets_de(c.ruta);
        if (!f || f->mida != c.mida) return ComprovacioCandidat{EstatComprovacio::Error, {}};
        fets_abans[i] = *f;
        return std::nullopt;
    };
    comparacio.despres = [&](std::size_t i) {
        const auto ara = fets_de(candidats[i].ruta);
        if (!ara || !mateix_fitxer(fets_abans[i], *ara)) return false;
        // Stored only once the file proved unchanged across its read, so the facts that reach a
        // group belong to the content that was compared.
        fets[i] = fets_abans[i];
        return true;
    };
    // The order matters: facts are taken, the content is hashed, and the facts are taken again.
    // The digest counts only if both sets match.
    conf.completa = [&](std::size_t i) -> ComprovacioCandidat {
        if (auto resposta = comparacio.abans(i)) return *resposta;
        const auto digest = sha256_fitxer(comparacio.ruta(i), conf.aturat);
        if (!digest) return {EstatComprovacio::Interromput, {}};
        if (!comparacio.despres(i)) return {EstatComprovacio::Error, {}};
        return {EstatComprovacio::Clau, *digest};
    };
    // Copies of one content have one hash: one file of a subgroup is hashed and the others
    // compared with it.
    conf.comparacio = comparacio;
    // What a candidate's last check left, counted in the walk's order.
    const auto comptar = [&](std::size_t i, const ComprovacioCandidat& s, bool confirmat) {
        const QString ruta = de_u8(candidats[i].ruta);
        switch (s.estat) {
            case EstatComprovacio::Remot:
                ++r.remote_skipped;
                ++r.hash_done;
                enviar(EsdevenimentSkipRemote{r.hash_done, r.candidates, ruta, r.remote_skipped});
                return true;
            case EstatComprovacio::Error:
                ++r.errors;
                ++r.hash_done;
                return true;
            case EstatComprovacio::Interromput:
                // An interrupted read does not count as done. Returning false ends the phase, and
                // cancel is tested first so that it prevails over stop.
                if (cancel())
                    cancel_fase2 = true;
                else
                    r.hash_stopped = true;
                return false;
            case EstatComprovacio::Clau:
            case EstatComprovacio::Unic:
                break;
        }
        // Only a whole check may fill a bucket: the key from the first check covers just the end
        // blocks and is not a digest.
        if (confirmat && s.estat == EstatComprovacio::Clau) {
            const long long mida = candidats[i].mida;
            // The size passed in is the position the new bucket will take, as it is pushed just
            // after. An existing key ignores it and gives the earlier position.
            auto [it, nou] = index_cubells.try_emplace({mida, s.clau}, cubells.size());
            if (nou) cubells.push_back({mida, s.clau, {}});
            auto& copies = cubells[it->second].copies;
            const FetsCopia& f = fets[i];
            // The same device and identity means a second path to one file; removing it would free
            // nothing, so it is not listed as a copy.
            const bool repetit = std::any_of(copies.begin(), copies.end(), [&](const auto& c) {
                return c.second.dispositiu == f.dispositiu && c.second.identitat == f.identitat;
            });
            if (!repetit) copies.emplace_back(ruta, f);
        }
        ++r.hash_done;
        enviar(EsdevenimentHash{r.hash_done, r.candidates, ruta});
        return true;
    };
    conf.en_primera = [&](std::size_t i, const ComprovacioCandidat& s, bool sobreviu) {
        if (cancel()) {
            cancel_fase2 = true;
            return false;
        }
        if (stop()) {
            r.hash_stopped = true;
            return false;
        }
        // Survivors are not counted here because en_completa will count them after the whole
        // check. The others are finished now, so each candidate adds to hash_done once.
        return sobreviu || comptar(i, s, false);
    };
    conf.en_completa = [&](std::size_t i, const ComprovacioCandidat& s) { return comptar(i, s, true); };
    confirmar_duplicats(candidats, conf);
    // Built before the cancel test, so that a cancelled hash phase still returns the groups it had
    // confirmed.
    r.groups = construir_grups(std::move(cubells));
    if (cancel_fase2) return cancel_lat(true);
    r.partial = r.scan_stopped || r.hash_stopped;
    return r;
}

// Polls until the path is gone or the time runs out. The check after the loop means a zero timeout
// still looks once, and a file that vanished during the last sleep is noticed.
bool esperar_desaparicio_ruta(const QString& path, double timeout, double interval) {
    const Rellotge& rellotge = Rellotge::actual();
    // Either lookup finding the path is enough to say it exists, so disappearance is reported only
    // when both agree.
    const auto existeix = [&path] {
        return plataforma::Unitats::actual()
                   .info_fitxer(QDir::toNativeSeparators(path).toStdString())
                   .has_value() ||
               QFileInfo::exists(path);
    };
    // Negative, infinite and NaN values become zero, since converting them to an integer could be
    // undefined; 0.1 seconds becomes 100 ms.
    const auto durada = [](double s) {
        return std::chrono::milliseconds(std::isfinite(s) && s > 0 ? static_cast<long long>(s * 1000.0) : 0);
    };
    const auto limit = rellotge.monotonic() + durada(timeout);
    while (rellotge.monotonic() < limit) {
        if (!existeix()) return true;
        // Sleeps at least 1 ms, so a zero interval does not keep a processor busy.
        rellotge.dormir(std::max(durada(interval), std::chrono::milliseconds(1)));
    }
    return !existeix();
}

std::optional<FetsCopia> fets_copia_actuals(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return fets_de(QDir::toNativeSeparators(path).toStdString());
}

// Drops paths that are no longer regular files and recomputes the totals. The facts from the
// search are kept rather than replaced by fresh ones; otherwise a file changed since then would
// pass as verified.
void recomprovar_grup(GrupDuplicatsExactes& grup) {
    QStringList paths;
    std::vector<FetsCopia> fets;
    for (qsizetype i = 0; i < grup.paths.size(); ++i) {
        if (!fets_copia_actuals(grup.paths[i])) continue;
        paths << grup.paths[i];
        // If there are fewer facts than paths, the missing ones are at the end, so the kept facts
        // still line up with the kept paths.
        if (static_cast<std::size_t>(i) < grup.fets.size())
            fets.push_back(grup.fets[static_cast<std::size_t>(i)]);
    }
    grup.paths = paths;
    grup.fets = fets;
    grup.copies = static_cast<long long>(paths.size());
    // With no path left the product would be minus one size, hence the floor at zero.
    grup.potential = std::max(0LL, grup.size * (grup.copies - 1));
}

// Checks from metadata alone that the chosen file is still the one verified and that another
// verified copy remains. On success queda names that copy and motiu keeps its initial value;
// otherwise motiu holds the reason for refusing.
ComprovacioEnviament comprovar_enviament(const GrupDuplicatsExactes& grup, int index) {
    ComprovacioEnviament c;
    if (index < 0 || index >= grup.paths.size()) {
        c.motiu = MotiuRefus::NoExisteix;
        return c;
    }
    const QString& ruta = grup.paths[index];
    const auto ara = fets_copia_actuals(ruta);
    if (!ara) {
        // Separates a file that is there but whose facts cannot be read from one that is gone or
        // is no longer a regular file.
        const QFileInfo fi(ruta);
        if (fi.isFile() && !fi.isSymLink()) {
            c.motiu = MotiuRefus::NoLlegible;
            c.detall = QStringLiteral("No s'ha pogut llegir la informació del fitxer.");
        } else {
            c.motiu = MotiuRefus::NoExisteix;
        }
        return c;
    }
    const FetsCopia* abans = static_cast<std::size_t>(index) < grup.fets.size()
                                 ? &grup.fets[static_cast<std::size_t>(index)]
                                 : nullptr;
    // A path without stored facts is refused as changed, because nothing shows which content was
    // verified.
    if (ara->mida != grup.size || abans == nullptr || !mateix_fitxer(*abans, *ara)) {
        c.motiu = MotiuRefus::HaCanviat;
        return c;
    }
    for (qsizetype i = 0; i < grup.paths.size(); ++i) {
        if (i == index) continue;
        const QString& altra = grup.paths[i];
        // The same path in other letter case is not accepted as the remaining copy, whatever the
        // platform's own rule on case.
        if (altra.compare(ruta, Qt::CaseInsensitive) == 0) continue;
        if (static_cast<std::size_t>(i) >= grup.fets.size()) continue;
        const auto fets = fets_copia_actuals(altra);
        if (!fets || fets->mida != grup.size) continue;
        // Another name of the same file is no second copy.
        if (fets->dispositiu == ara->dispositiu && fets->identitat == ara->identitat) continue;
        // The other copy must also be as the search left it; a file rewritten at the same size may
        // no longer hold this content.
        if (!mateix_fitxer(grup.fets[static_cast<std::size_t>(i)], *fets)) continue;
        c.queda = altra;
        return c;
    }
    c.motiu = MotiuRefus::SenseAltraCopia;
    return c;
}

// Adds a byte-by-byte read of the chosen file and the copy that would stay. The metadata check
// runs before it, to refuse cheaply and find that copy, and again after it.
ComprovacioEnviament comprovar_enviament_amb_contingut(const GrupDuplicatsExactes& grup, int index) {
    ComprovacioEnviament c = comprovar_enviament(grup, index);
    if (c.motiu != MotiuRefus::Cap) return c;
    std::string error;
    const auto iguals = mateix_contingut(QDir::toNativeSeparators(grup.paths[index]).toStdString(),
                                         QDir::toNativeSeparators(c.queda).toStdString(), error);
    if (!iguals) {
        c.motiu = MotiuRefus::NoLlegible;
        c.detall = QString::fromStdString(error).trimmed();
        if (c.detall.isEmpty()) c.detall = QStringLiteral("No s'ha pogut llegir el fitxer.");
        return c;
    }
    if (!*iguals) {
        c.motiu = MotiuRefus::ContingutDiferent;
        return c;
    }
    // Neither may have changed while they were read.
    const ComprovacioEnviament despres = comprovar_enviament(grup, index);
    if (despres.motiu != MotiuRefus::Cap) return despres;
    // The bytes were compared with the first copy found. If the second check settles on another
    // one, the comparison says nothing about it, so the send is refused.
    if (despres.queda != c.queda) c.motiu = MotiuRefus::HaCanviat;
    return c;
}

// Sends one file, given the facts it had when it was checked, and returns success or a message for
// the user. Each refusal before the send leaves the file in place.
std::pair<bool, QString> enviar_fitxer_a_paperera_windows(const QString& path, const FetsCopia& comprovat) {
    const QString ruta = absoluta(path);
    const auto ara = path.isEmpty() ? std::nullopt : fets_copia_actuals(ruta);
    if (!ara) return {false, QStringLiteral("El fitxer ja no existeix o no és un fitxer normal.")};
    // The shell sends whatever has the name when it runs: a copy renamed over the checked one
    // would go, and the window would say it did.
    if (!mateix_fitxer(comprovat, *ara))
        return {false, QStringLiteral("Aquest fitxer ha canviat des que Vardel va fer la comprovació.\n\nNo "
                                      "s'ha enviat a la Paperera: continua al seu lloc.")};
    const std::string nativa = ruta.toStdString();
    const plataforma::Paperera& paperera = plataforma::Paperera::actual();
    const QString sense_paperera = QStringLiteral(
        "Aquesta unitat no guarda els fitxers esborrats a la Paperera (unitat extraïble, de xarxa "
        "o sense Paperera).\n\nVardel no l'enviarà, perquè s'esborraria per sempre.");
    // Asked beforehand because, on a drive without a recycle bin, sending would mean deleting for
    // good.
    if (!paperera.te_paperera(nativa)) return {false, sense_paperera};
    // Sent by the object checked: its path held from the root down, with no link on the way,
    // until the shell is done.
    const plataforma::ResultatPaperera r = plataforma::ActesFitxers::actual().enviar_a_paperera(
        nativa, plataforma::IdentitatObjecte{comprovat.dispositiu, comprovat.identitat});
    switch (r.estat) {
        case plataforma::EstatPaperera::SensePaperera:
            return {false,
                    QStringLiteral("Windows no pot guardar aquest fitxer a la Paperera (massa gran o unitat "
                                   "sense Paperera).\n\nVardel no l'ha esborrat: continua al seu lloc.")};
        case plataforma::EstatPaperera::Fallat: {
            QString detall = QString::fromStdString(r.error).trimmed();
            if (detall.isEmpty()) detall = QStringLiteral("Windows ha retornat el codi %1.").arg(r.codi);
            return {false,
                    QStringLiteral("Windows no ha pogut enviar el fitxer a la Paperera.\n\n") + detall};
        }
        case plataforma::EstatPaperera::Enviat:
            break;
    }
    // When the result says the file is still there, its removal may only be delayed: the path is
    // polled every 0.1 s for up to 5 s before the send is reported as failed.
    if (r.roman && !esperar_desaparicio_ruta(ruta, 5.0, 0.1)) {
        return {false, QStringLiteral(
                           "Windows ha acabat l'ordre sense error, però Vardel encara troba el fitxer a la "
                           "seva ubicació original.\n\nNo el consideraré esborrat.")};
    }
    return {true, QString()};
}

}  // namespace vardel
