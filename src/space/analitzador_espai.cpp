#include "space/analitzador_espai.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "comu/dades_espai_windows.h"
#include "comu/ruta_bytes.h"
#include "comu/rutes_windows.h"
#include "comu/text.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/fils.h"
#include "plataforma/sistema_info.h"
#include "space/recorregut_paral_lel.h"
#include "space/seguretat_rutes.h"

namespace vardel {

namespace {

using plataforma::Directoris;
using plataforma::EntradaCarpeta;
using plataforma::TipusEntrada;

constexpr long long PULS_CADA = 250;
// Files counted by a walker before it tells the shared count (and maybe posts a pulse).
constexpr long long LOT_COMPTADOR = 64;

struct GranIntern {
    long long logica = 0;
    long long fisica = 0;
    std::string ruta;
};

// The scan walks in parallel, so "met first" means nothing: ties go by path.
template <class Ruta>
bool es_millor(long long logica_a, const Ruta& ruta_a, long long logica_b, const Ruta& ruta_b) {
    return logica_a != logica_b ? logica_a > logica_b : ruta_a < ruta_b;
}

// Largest first, equal sizes by path; as a heap's order, its front is the weakest kept.
struct MillorPrimer {
    template <class Fila>
    bool operator()(const Fila& a, const Fila& b) const {
        return es_millor(a.logica, a.ruta, b.logica, b.ruta);
    }
};

// Offers one file to the min-heap of the `limit` largest. The path is built only when the
// file may be kept: most files of a big tree are not.
template <class Fila, class FerRuta>
void oferir_a_heap(std::vector<Fila>& heap, long long logica, long long fisica, FerRuta&& fer_ruta,
                   size_t limit) {
    if (limit == 0) return;
    if (heap.size() < limit) {
        heap.push_back(Fila{logica, fisica, fer_ruta()});
        std::push_heap(heap.begin(), heap.end(), MillorPrimer());
        return;
    }
    const Fila& pitjor = heap.front();
    if (logica < pitjor.logica) return;
    auto ruta = fer_ruta();
    if (!es_millor(logica, ruta, pitjor.logica, pitjor.ruta)) return;
    std::pop_heap(heap.begin(), heap.end(), MillorPrimer());
    heap.back() = Fila{logica, fisica, std::move(ruta)};
    std::push_heap(heap.begin(), heap.end(), MillorPrimer());
}

struct SenseAllocacioIntern {
    long long logica = 0;
    long long codi = 0;
    std::string ruta;
};

// Each walker's own counters, merged when the scan ends; the `tasca_` ones belong to the
// direct folder being walked.
struct Acumulador {
    long long logical = 0;
    long long physical = 0;
    long long unknown = 0;
    long long unknown_logical = 0;
    long long logical_with_physical = 0;
    std::vector<GranIntern> grans;
    std::vector<SenseAllocacioIntern> sense;
    long long pendents = 0;  // counted files not yet added to the shared count
    long long tasca_mida = 0;
    long long tasca_fitxers = 0;
    long long tasca_errors = 0;
};

enum class Decisio { Recorrer, Ometre, Error };

bool igual_caracter(char a, char b) {
    if (a == b) return true;
    static const bool sense_majuscules = plataforma::rutes_sense_majuscules();
    if (!sense_majuscules) return false;
    const auto baixa = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return baixa(a) == baixa(b);
}

// `ruta` is `base` or lies under it.
bool dins_de(const std::string& ruta, std::string base) {
    while (base.size() > 1 && plataforma::es_separador_ruta(base.back())) base.pop_back();
    if (ruta.size() < base.size()) return false;
    for (size_t i = 0; i < base.size(); ++i) {
        if (!igual_caracter(ruta[i], base[i])) return false;
    }
    if (ruta.size() == base.size()) return true;
    const char seguent = ruta[base.size()];
    const char darrer = base.empty() ? '\0' : base.back();
    return plataforma::es_separador_ruta(seguent) || plataforma::es_separador_ruta(darrer);
}

}  // namespace

CubetesSenseAllocacio cubetes_sense_allocacio(const std::vector<FitxerSenseAllocacio>& fitxers) {
    CubetesSenseAllocacio c;
    for (const FitxerSenseAllocacio& f : fitxers) {
        CubetaSenseAllocacio* cubeta = &c.altres;
        if (f.codi == 32) {
            cubeta = es_fitxer_sistema_bloquejat(f.ruta) ? &c.sistema_en_us : &c.altres_bloquejats;
        } else if (f.codi == 5) {
            cubeta = &c.acces_denegat;
        }
        cubeta->fitxers += 1;
        cubeta->bytes += f.logica;
    }
    return c;
}

QString ruta_absoluta_espai(const QString& ruta) {
    if (es_ruta_absoluta_windows(ruta)) return QDir::toNativeSeparators(ruta);
    return QDir::toNativeSeparators(QFileInfo(ruta).absoluteFilePath());
}

bool es_arrel_unitat(const QString& ruta, const QString& unitat) {
    return mateixa_ruta_windows(ruta_absoluta_espai(ruta), ruta_absoluta_espai(unitat));
}

struct EscaneigEspai::Estat {
    QString unitat;
    const SortidaAnalisiEspai* sortida = nullptr;
    std::mutex mutex_sortida;
    int fils = 1;
    const std::atomic<bool>* stop = nullptr;

    std::atomic<long long> files_scanned{0};
    std::atomic<long long> errors{0};

    std::vector<Acumulador> acumuladors;

    // The walk of one direct folder, shared by the scan thread and the helpers.
    RecorregutParalLel recorregut;
    std::atomic<bool> tasca_fora_volum{false};
    std::string tasca_arrel;
    std::optional<std::uint64_t> dispositiu_arrel;
    // Checked by every listing of a walk on the folder itself: the root's device and mount,
    // and a folder (device, identity) walked once at most.
    plataforma::ControlLlistat control;

    // Files with several hard links count once; a junction or mount leads to a folder
    // walked once at most, and never off the root's volume.
    std::mutex mutex_identitats;
    IdentitatsRepartides fitxers_enllacats;
    ConjuntIdentitats unions_recorregudes;
    // Asked by every listing of every walker.
    IdentitatsRepartides carpetes_recorregudes;
    std::vector<std::string> destins_recorreguts;
    std::optional<plataforma::DestiCarpeta> desti_arrel;
    std::unordered_set<std::string> muntatges;

    bool aturat() const { return stop->load(std::memory_order_relaxed); }

    void posar(MissatgeAnalisiEspai m) {
        std::lock_guard<std::mutex> bloqueig(mutex_sortida);
        if (sortida && *sortida) (*sortida)(std::move(m));
    }

    static bool fora_del_recorregut(std::uint32_t codi) {
        return codi == plataforma::CODI_ALTRE_VOLUM || codi == plataforma::CODI_JA_RECORREGUDA;
    }

    bool primera_visita(std::uint64_t dispositiu, std::uint64_t identitat) {
        return carpetes_recorregudes.afegir(dispositiu, identitat);
    }

    void error(Acumulador& a) {
        errors.fetch_add(1, std::memory_order_relaxed);
        a.tasca_errors += 1;
    }

    // Adds the walker's counted files to the shared count; passing a multiple of 250
    // posts a pulse.
    void buidar_comptador(Acumulador& a, const std::string& carpeta) {
        const long long n = a.pendents;
        if (n == 0) return;
        a.pendents = 0;
        const long long abans = files_scanned.fetch_add(n, std::memory_order_relaxed);
        const long long ara = abans + n;
        if (abans / PULS_CADA != ara / PULS_CADA) {
            posar(PulsAnalisiEspai{qs_ruta(carpeta), ara, errors.load(std::memory_order_relaxed)});
        }
    }

    // Counts one file; false when it is another link of a file already counted.
    bool comptar_fitxer(Acumulador& a, const std::string& carpeta, const EntradaCarpeta& e) {
        if (e.enllacos != 1 && !fitxers_enllacats.afegir(e.dispositiu, e.identitat)) return false;
        const long long mida = static_cast<long long>(e.mida_logica);
        a.pendents += 1;
        a.logical += mida;
        long long fisica = 0;
        if (e.mida_assignada) {
            fisica = static_cast<long long>(*e.mida_assignada);
            a.physical += fisica;
            a.logical_with_physical += mida;
        } else {
            a.unknown += 1;
            a.unknown_logical += mida;
            a.sense.push_back(
                {mida, static_cast<long long>(e.codi_assignacio), plataforma::unir_ruta(carpeta, e.nom)});
        }
        oferir_a_heap(
            a.grans, mida, fisica, [&] { return plataforma::unir_ruta(carpeta, e.nom); }, 50);
        return true;
    }

    // Whether a folder is walked: one that leads elsewhere (junction, mount) only when it
    // stays on the root's volume and reaches a folder not walked through another path.
    Decisio decidir_carpeta(const std::string& ruta, const EntradaCarpeta& e) {
        const bool unio = e.unio || (!muntatges.empty() && muntatges.count(ruta) > 0);
        if (!unio) return Decisio::Recorrer;
        const auto desti = Directoris::actual().desti_carpeta(ruta);
        if (!desti) return Decisio::Error;
        if (!desti_arrel || desti->dispositiu != desti_arrel->dispositiu) return Decisio::Ometre;
        // A place inside what is walked anyway, or one that holds it (a loop back to an
        // ancestor), would count the same files twice.
        if (dins_de(desti->ruta_real, desti_arrel->ruta_real) ||
            dins_de(desti_arrel->ruta_real, desti->ruta_real))
            return Decisio::Ometre;
        std::lock_guard<std::mutex> bloqueig(mutex_identitats);
        for (const std::string& recorregut : destins_recorreguts) {
            if (dins_de(desti->ruta_real, recorregut) || dins_de(recorregut, desti->ruta_real))
                return Decisio::Ometre;
        }
        if (!unions_recorregudes.insert({desti->dispositiu, desti->identitat}).second) return Decisio::Ometre;
        destins_recorreguts.push_back(desti->ruta_real);
        return Decisio::Recorrer;
    }

    std::uint32_t processar_carpeta(Acumulador& a, const std::string& carpeta,
                                    std::vector<std::string>& filles) {
        const auto visitar = [&](const EntradaCarpeta& e) {
            if (aturat()) return false;
            switch (e.tipus) {
                case TipusEntrada::EnllacSimbolic:
                    break;
                case TipusEntrada::Fitxer:
                    if (!e.llegida) {
                        error(a);
                    } else if (comptar_fitxer(a, carpeta, e)) {
                        a.tasca_mida += static_cast<long long>(e.mida_logica);
                        a.tasca_fitxers += 1;
                        if (a.pendents >= LOT_COMPTADOR) buidar_comptador(a, carpeta);
                    }
                    break;
                case TipusEntrada::Carpeta: {
                    std::string filla = plataforma::unir_ruta(carpeta, e.nom);
                    switch (decidir_carpeta(filla, e)) {
                        case Decisio::Recorrer:
                            filles.push_back(std::move(filla));
                            break;
                        case Decisio::Error:
                            error(a);
                            break;
                        case Decisio::Ometre:
                            break;
                    }
                    break;
                }
                case TipusEntrada::Altre:
                    if (!e.llegida) error(a);
                    break;
            }
            return true;
        };
        const std::uint32_t codi = Directoris::actual().llistar(carpeta, visitar, control);
        // A folder on another volume or mount (also one made during the scan), or one already
        // walked by another path, is left out, not an error.
        if (codi != 0 && !fora_del_recorregut(codi)) error(a);
        buidar_comptador(a, carpeta);
        return codi;
    }

    // Lists one folder of the walk into the walker's own counters.
    auto processador(Acumulador& a) {
        return [this, &a](const std::string& carpeta, std::vector<std::string>& filles) {
            std::uint32_t codi = 0;
            try {
                codi = processar_carpeta(a, carpeta, filles);
            } catch (...) {
                error(a);
            }
            if (fora_del_recorregut(codi) && carpeta == tasca_arrel) tasca_fora_volum = true;
        };
    }

    // Walks until every folder of the current direct folder has been listed. The scan thread
    // and the helpers run it, each with its own counters.
    void treballar(Acumulador& a) {
        recorregut.treballar(processador(a), [this] { return aturat(); });
    }

    void bucle_ajudant(size_t index) {
        recorregut.ajudar(processador(acumuladors[index]), [this] { return aturat(); });
    }

    // Walks one direct folder with every walker: its row, or no value when it lies on
    // another volume.
    std::optional<FilaElementDirecte> recorrer(const std::string& ruta) {
        // The helpers wait for the walk: their counters can be reset.
        for (Acumulador& a : acumuladors) a.tasca_mida = a.tasca_fitxers = a.tasca_errors = 0;
        tasca_fora_volum = false;
        tasca_arrel = ruta;
        recorregut.iniciar(ruta);
        treballar(acumuladors[0]);
        // Every walker is idle now: their counters can be read.
        if (tasca_fora_volum) return std::nullopt;
        FilaElementDirecte fila;
        fila.ruta = qs_ruta(ruta);
        fila.tipus = QStringLiteral("Carpeta");
        for (const Acumulador& a : acumuladors) {
            fila.mida += a.tasca_mida;
            fila.fitxers += a.tasca_fitxers;
            fila.errors += a.tasca_errors;
        }
        return fila;
    }

    void tancar_ajudants(std::vector<plataforma::Fil>& ajudants) {
        recorregut.tancar();
        for (plataforma::Fil& t : ajudants) {
            if (t.joinable()) t.join();
        }
    }

    void escanejar(const QString& root_q);
};

EscaneigEspai::EscaneigEspai(QString unitat, int fils) : estat_(std::make_unique<Estat>()) {
    estat_->unitat = std::move(unitat);
    estat_->fils = fils_recorregut(fils);
    estat_->stop = &stop_event;
}

EscaneigEspai::~EscaneigEspai() = default;

void EscaneigEspai::_afegir_gran(std::vector<FitxerGran>& heap, long long mida, long long fisica,
                                 const QString& ruta, size_t limit) {
    oferir_a_heap(
        heap, mida, fisica, [&] { return ruta; }, limit);
}

void EscaneigEspai::_scan_ruta(const QString& root, const SortidaAnalisiEspai& sortida) {
    estat_->sortida = &sortida;
    try {
        estat_->escanejar(root);
    } catch (const std::exception& e) {
        estat_->posar(FatalAnalisiEspai{qs(e.what())});
    } catch (...) {
        estat_->posar(FatalAnalisiEspai{QStringLiteral("Error desconegut")});
    }
    std::lock_guard<std::mutex> bloqueig(estat_->mutex_sortida);
    estat_->sortida = nullptr;
}

void EscaneigEspai::Estat::escanejar(const QString& root_q) {
    const std::string root = u8_ruta(root_q);
    acumuladors.assign(static_cast<size_t>(fils), Acumulador{});

    // 1. The direct entries, all at once.
    std::vector<EntradaCarpeta> directes;
    const std::uint32_t codi = Directoris::actual().llistar(root, [&](const EntradaCarpeta& e) {
        directes.push_back(e);
        return true;
    });
    if (codi != 0) {
        posar(FatalAnalisiEspai{
            QStringLiteral("%1: %2").arg(qs(plataforma::text_error_sistema(codi)), root_q)});
        return;
    }

    // Everything is compared with the root's real place: a root given through a link is
    // the folder it leads to.
    desti_arrel = Directoris::actual().desti_carpeta(root);
    if (desti_arrel) {
        dispositiu_arrel = desti_arrel->dispositiu;
        control.dispositiu = desti_arrel->dispositiu;
        if (desti_arrel->muntatge != 0) control.muntatge = desti_arrel->muntatge;
        primera_visita(desti_arrel->dispositiu, desti_arrel->identitat);
        // A folder that is the root or one of the folders above it (a bind mount, a loop) is
        // never walked from inside. Windows' junctions are judged by their target instead.
        if (plataforma::separador_ruta() == '/') {
            std::string amunt = desti_arrel->ruta_real;
            while (amunt.size() > 1) {
                const std::size_t sep = amunt.find_last_of('/');
                amunt.resize(sep == 0 || sep == std::string::npos ? 1 : sep);
                if (const auto d = Directoris::actual().desti_carpeta(amunt))
                    primera_visita(d->dispositiu, d->identitat);
            }
        }
    }
    control.admetre = [this](std::uint64_t dispositiu, std::uint64_t identitat) {
        return primera_visita(dispositiu, identitat);
    };
    // The mount points known now, read for the real place and walked under the given path.
    muntatges = space::punts_muntatge_sota(root, desti_arrel ? desti_arrel->ruta_real : root);

    std::vector<plataforma::Fil> ajudants;
    struct Tancament {
        Estat& estat;
        std::vector<plataforma::Fil>& ajudants;
        ~Tancament() { estat.tancar_ajudants(ajudants); }
    } tancament{*this, ajudants};
    for (int i = 1; i < fils; ++i)
        ajudants.emplace_back([this, i] { bucle_ajudant(static_cast<size_t>(i)); });

    // 2. Each direct entry, in listing order.
    Acumulador& propi = acumuladors[0];
    std::vector<FilaElementDirecte> files;
    const long long total = static_cast<long long>(directes.size());
    for (long long idx = 1; idx <= total; ++idx) {
        if (aturat()) {
            posar(AturadaAnalisiEspai{files_scanned.load()});
            return;
        }
        const EntradaCarpeta& e = directes[static_cast<size_t>(idx - 1)];
        const std::string ruta = plataforma::unir_ruta(root, e.nom);
        bool missatge = true;
        switch (e.tipus) {
            case TipusEntrada::EnllacSimbolic:
                missatge = false;
                break;
            case TipusEntrada::Fitxer:
                if (!e.llegida) {
                    errors.fetch_add(1);
                    files.push_back({0, qs_ruta(ruta), QStringLiteral("Fitxer"), 0, 1});
                } else if (comptar_fitxer(propi, root, e)) {
                    // Direct files never post a pulse: they move the count without one.
                    files_scanned.fetch_add(propi.pendents);
                    propi.pendents = 0;
                    files.push_back({static_cast<long long>(e.mida_logica), qs_ruta(ruta),
                                     QStringLiteral("Fitxer"), 1, 0});
                }
                break;
            case TipusEntrada::Carpeta:
                switch (decidir_carpeta(ruta, e)) {
                    case Decisio::Recorrer:
                        if (auto fila = recorrer(ruta)) {
                            files.push_back(std::move(*fila));
                        } else {
                            missatge = false;
                        }
                        break;
                    case Decisio::Error:
                        errors.fetch_add(1);
                        files.push_back({0, qs_ruta(ruta), QStringLiteral("Carpeta"), 0, 1});
                        break;
                    case Decisio::Ometre:
                        missatge = false;
                        break;
                }
                break;
            case TipusEntrada::Altre:
                if (!e.llegida) {
                    errors.fetch_add(1);
                    missatge = false;
                }
                break;
        }
        if (missatge) {
            posar(ProgresAnalisiEspai{idx, total, qs_ruta(ruta), files_scanned.load(), errors.load()});
        }
    }
    // 3. A stop during the last walk still ends as stopped.
    if (aturat()) {
        posar(AturadaAnalisiEspai{files_scanned.load()});
        return;
    }
    tancar_ajudants(ajudants);

    // 4. Merge the walkers' counters and lists.
    ResultatAnalisiEspai r;
    std::stable_sort(
        files.begin(), files.end(),
        [](const FilaElementDirecte& a, const FilaElementDirecte& b) { return a.mida > b.mida; });
    r.entries = std::move(files);
    std::vector<GranIntern> grans;
    std::vector<SenseAllocacioIntern> sense;
    for (Acumulador& a : acumuladors) {
        r.logical_total += a.logical;
        r.physical_total += a.physical;
        r.physical_unknown += a.unknown;
        r.physical_unknown_logical += a.unknown_logical;
        r.logical_with_physical += a.logical_with_physical;
        std::move(a.grans.begin(), a.grans.end(), std::back_inserter(grans));
        std::move(a.sense.begin(), a.sense.end(), std::back_inserter(sense));
    }
    std::sort(grans.begin(), grans.end(), MillorPrimer());
    if (grans.size() > 50) grans.resize(50);
    for (GranIntern& g : grans) r.largest.push_back({g.logica, g.fisica, qs_ruta(g.ruta)});
    std::sort(sense.begin(), sense.end(), MillorPrimer());
    r.allocation_unknown_files.reserve(sense.size());
    for (SenseAllocacioIntern& s : sense)
        r.allocation_unknown_files.push_back({s.logica, s.codi, qs_ruta(s.ruta)});
    r.files = files_scanned.load();
    r.errors = errors.load();
    r.root = root_q;

    // 5-7. The volume's own figures at its root; the cluster size always.
    r.is_volume_root = es_arrel_unitat(root_q, unitat);
    if (r.is_volume_root) {
        const auto us = plataforma::SistemaInfo::actual().us_disc(u8(unitat));
        if (us.valor) {
            r.volume_total = static_cast<long long>(us.valor->total);
            r.volume_used = static_cast<long long>(us.valor->usat);
            r.volume_free = static_cast<long long>(us.valor->lliure);
        }
    }
    r.cluster_size = mida_cluster_windows(unitat);

    // 8. The reserve and shadow copies, which Windows tells only an elevated process.
    if (r.is_volume_root && plataforma::Entorn::actual().es_administrador()) {
        posar(EstatAnalisiEspai{QStringLiteral("Consultant reserva de Windows i VSS...")});
        static_cast<DadesEspaiWindows&>(r) = consultar_dades_espai_windows(unitat);
    }
    posar(std::move(r));
}

}  // namespace vardel
