#include "space/duplicats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "comu/hash_fitxer.h"
#include "comu/rellotge.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/paperera.h"
#include "plataforma/unitats.h"

namespace vardel {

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

QString absoluta(const QString& ruta) {
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(ruta).absoluteFilePath()));
}

QString forma_comparable(const QString& ruta) {
    return plataforma::rutes_sense_majuscules() ? ruta.toLower() : ruta;
}

bool aixecat(const std::atomic<bool>* f) {
    return f != nullptr && f->load(std::memory_order_relaxed);
}

QString de_u8(const std::string& s) {
    return QString::fromStdString(s);
}

std::optional<FetsCopia> fets_de(const std::string& ruta) {
    const auto info = plataforma::Unitats::actual().info_fitxer(ruta);
    if (!info || info->es_carpeta || info->es_enllac || info->es_enllac_simbolic || info->es_unio)
        return std::nullopt;
    return FetsCopia{static_cast<long long>(info->mida_logica), info->modificacio, info->dispositiu,
                     info->identitat};
}

bool mateix_fitxer(const FetsCopia& a, const FetsCopia& b) {
    return a.mida == b.mida && a.modificacio == b.modificacio && a.dispositiu == b.dispositiu &&
           a.identitat == b.identitat;
}

// One candidate of the second phase, as a hashing thread leaves it.
struct SortidaHash {
    enum class Tipus { Digest, Error, Remot, Interromput };
    Tipus tipus = Tipus::Error;
    QString digest;
    FetsCopia fets;
};

struct TascaHash {
    std::string ruta;
    long long mida = 0;
    // Filled by the first-block pass: the answer when known without a whole read (not local,
    // a failure, or a first block no other file of its size shares), else none.
    std::optional<SortidaHash> previ;
};

// Bytes of the first block compared before any whole read.
constexpr qint64 PRIMER_BLOC = 64 * 1024;

// `feina(i)` for every i below `n`, on up to `fils` threads (this one included).
template <class F>
void en_paral_lel(std::size_t n, int fils, F feina) {
    std::atomic<std::size_t> seguent{0};
    const auto treballar = [&] {
        for (std::size_t i = seguent.fetch_add(1); i < n; i = seguent.fetch_add(1)) feina(i);
    };
    std::vector<std::thread> ajudants;
    for (int k = 1; k < fils && static_cast<std::size_t>(k) < n; ++k) {
        try {
            ajudants.emplace_back(treballar);
        } catch (const std::system_error&) {
            break;
        }
    }
    treballar();
    for (std::thread& t : ajudants) t.join();
}

// The first-block pass: a file whose first block differs from every other of its size can
// form no group, so its whole read is spared; its count and event stay those of a hashed one.
void comparar_primers_blocs(std::vector<TascaHash>& tasques, int fils, const std::function<bool()>& aturat) {
    std::vector<std::optional<std::size_t>> empremtes(tasques.size());
    en_paral_lel(tasques.size(), fils, [&](std::size_t i) {
        if (aturat()) return;
        TascaHash& t = tasques[i];
        const QString ruta = de_u8(t.ruta);
        if (fitxer_pot_requerir_connexio_o_descarga(ruta)) {
            t.previ = SortidaHash{SortidaHash::Tipus::Remot, {}, {}};
            return;
        }
        QFile f(ruta);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            t.previ = SortidaHash{SortidaHash::Tipus::Error, {}, {}};
            return;
        }
        const QByteArray bloc = f.read(PRIMER_BLOC);
        if (bloc.size() != std::min<qint64>(PRIMER_BLOC, t.mida)) {
            t.previ = SortidaHash{SortidaHash::Tipus::Error, {}, {}};
            return;
        }
        empremtes[i] = static_cast<std::size_t>(qHash(QByteArrayView(bloc), 0x5eed));
    });
    std::map<std::pair<long long, std::size_t>, int> comptes;
    for (std::size_t i = 0; i < tasques.size(); ++i) {
        if (empremtes[i]) ++comptes[{tasques[i].mida, *empremtes[i]}];
    }
    for (std::size_t i = 0; i < tasques.size(); ++i) {
        if (!empremtes[i] || comptes[{tasques[i].mida, *empremtes[i]}] > 1) continue;
        // A digest of its own: a bucket of one, never a group.
        tasques[i].previ = SortidaHash{SortidaHash::Tipus::Digest, QStringLiteral("unic:%1").arg(i), {}};
    }
}

// The second phase's hashes, computed ahead by several threads and handed over in order.
class HashosParallels {
public:
    HashosParallels(const std::vector<TascaHash>& tasques, std::function<bool()> aturat)
        : tasques_(tasques),
          aturat_(std::move(aturat)),
          sortides_(tasques.size()),
          llestes_(tasques.size(), 0) {}

    ~HashosParallels() { acabar(); }

    void iniciar(int fils) {
        const int ajudants = std::min<int>(fils, static_cast<int>(tasques_.size()));
        for (int i = 0; i < ajudants; ++i) {
            try {
                fils_.emplace_back([this] { treballar(); });
            } catch (const std::system_error&) {
                break;  // fewer threads; `obtenir` computes what nobody took
            }
        }
    }

    // The result of candidate `i`, waiting for it (and computing others meanwhile).
    const SortidaHash& obtenir(std::size_t i) {
        for (;;) {
            {
                std::unique_lock bloc(mutex_);
                if (llestes_[i] != 0) return sortides_[i];
            }
            const std::size_t j = seguent_.fetch_add(1);
            if (j < tasques_.size()) {
                calcular(j);
                continue;
            }
            std::unique_lock bloc(mutex_);
            cv_.wait(bloc, [&] { return llestes_[i] != 0; });
            return sortides_[i];
        }
    }

    void acabar() {
        abandonar_.store(true);
        for (std::thread& t : fils_) t.join();
        fils_.clear();
    }

private:
    void treballar() {
        for (;;) {
            if (abandonar_.load()) return;
            const std::size_t j = seguent_.fetch_add(1);
            if (j >= tasques_.size()) return;
            calcular(j);
        }
    }

    void calcular(std::size_t j) {
        SortidaHash s;
        try {
            s = hash_de(tasques_[j]);
        } catch (...) {
            s.tipus = SortidaHash::Tipus::Error;
        }
        {
            std::lock_guard bloc(mutex_);
            sortides_[j] = std::move(s);
            llestes_[j] = 1;
        }
        cv_.notify_all();
    }

    SortidaHash hash_de(const TascaHash& t) {
        SortidaHash s;
        if (abandonar_.load() || aturat_()) {
            s.tipus = SortidaHash::Tipus::Interromput;
            return s;
        }
        if (t.previ) return *t.previ;
        const QString ruta = de_u8(t.ruta);
        if (fitxer_pot_requerir_connexio_o_descarga(ruta)) {
            s.tipus = SortidaHash::Tipus::Remot;
            return s;
        }
        const auto abans = fets_de(t.ruta);
        if (!abans || abans->mida != t.mida) {
            s.tipus = SortidaHash::Tipus::Error;
            return s;
        }
        std::optional<QString> digest;
        try {
            digest = sha256_fitxer(
                ruta, [this] { return abandonar_.load(std::memory_order_relaxed) || aturat_(); });
        } catch (const std::exception&) {
            s.tipus = SortidaHash::Tipus::Error;
            return s;
        }
        if (!digest) {
            s.tipus = SortidaHash::Tipus::Interromput;
            return s;
        }
        // A file that changed while it was read has no single content to compare.
        const auto despres = fets_de(t.ruta);
        if (!despres || !mateix_fitxer(*abans, *despres)) {
            s.tipus = SortidaHash::Tipus::Error;
            return s;
        }
        s.tipus = SortidaHash::Tipus::Digest;
        s.digest = *digest;
        s.fets = *abans;
        return s;
    }

    const std::vector<TascaHash>& tasques_;
    std::function<bool()> aturat_;
    std::vector<SortidaHash> sortides_;
    std::vector<char> llestes_;
    std::atomic<std::size_t> seguent_{0};
    std::atomic<bool> abandonar_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::thread> fils_;
};

}  // namespace

bool carpeta_exclosa_duplicats(const QString& path, const QString& root) {
    try {
        if (path.isEmpty()) return false;
        if (!root.isEmpty() && forma_comparable(absoluta(path)) == forma_comparable(absoluta(root)))
            return false;
        QString text = path;
        while (text.endsWith(u'\\') || text.endsWith(u'/')) text.chop(1);
        const qsizetype barra = std::max(text.lastIndexOf(u'\\'), text.lastIndexOf(u'/'));
        const QString nom = (barra < 0 ? text : text.mid(barra + 1)).toLower();
        return DUPLICATS_CARPETES_EXCLOSES.count(nom) != 0;
    } catch (...) {
        return false;
    }
}

bool fitxer_pot_requerir_connexio_o_descarga(const QString& path) {
    try {
        if (!plataforma::Entorn::actual().es_windows()) return false;
        const auto atributs =
            plataforma::Unitats::actual().atributs(QDir::toNativeSeparators(path).toStdString());
        if (!atributs || *atributs == 0xFFFFFFFFu) return false;
        return (*atributs & MASCARA_NO_LOCAL_DUPLICATS) != 0;
    } catch (...) {
        return false;
    }
}

std::vector<GrupDuplicatsExactes> construir_grups(std::vector<CubellDuplicats> cubells) {
    std::vector<GrupDuplicatsExactes> grups;
    for (CubellDuplicats& c : cubells) {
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
        g.potential = g.size * (g.copies - 1);
        grups.push_back(std::move(g));
    }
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
    std::vector<long long> ordre_mides;
    std::unordered_map<long long, std::vector<std::string>> classes;
    std::set<std::pair<std::uint64_t, std::uint64_t>> fitxers_amb_enllacos;
    std::set<std::pair<std::uint64_t, std::uint64_t>> carpetes_vistes;
    plataforma::ControlLlistat control;
    control.admetre = [&carpetes_vistes](std::uint64_t d, std::uint64_t i) {
        return carpetes_vistes.insert({d, i}).second;
    };
    const plataforma::Directoris& dirs = plataforma::Directoris::actual();
    std::vector<std::string> pila{arrel.toStdString()};
    while (!pila.empty()) {
        if (cancel()) return cancel_lat(false);
        if (stop()) {
            r.scan_stopped = true;
            break;
        }
        const std::string carpeta = std::move(pila.back());
        pila.pop_back();
        bool cancel_dins = false;
        bool stop_dins = false;
        const std::uint32_t codi = dirs.llistar(
            carpeta,
            [&](const EntradaCarpeta& e) {
                if (cancel()) {
                    cancel_dins = true;
                    return false;
                }
                if (stop()) {
                    stop_dins = true;
                    return false;
                }
                switch (e.tipus) {
                    case TipusEntrada::EnllacSimbolic:
                        return true;
                    case TipusEntrada::Carpeta: {
                        std::string ruta = plataforma::unir_ruta(carpeta, e.nom);
                        if (carpeta_exclosa_duplicats(de_u8(ruta), arrel))
                            ++r.excluded_dirs;
                        else
                            pila.push_back(std::move(ruta));
                        return true;
                    }
                    case TipusEntrada::Altre:
                        if (!e.llegida) ++r.errors;
                        return true;
                    case TipusEntrada::Fitxer:
                        break;
                }
                // A file met again under another name is the same file: counted once.
                if (e.llegida && e.enllacos > 1 &&
                    !fitxers_amb_enllacos.insert({e.dispositiu, e.identitat}).second)
                    return true;
                ++r.files_seen;
                if (!e.llegida) {
                    ++r.errors;
                    return true;
                }
                const auto mida = static_cast<long long>(e.mida_logica);
                if (mida >= mida_minima) {
                    auto [it, nova] = classes.try_emplace(mida);
                    if (nova) ordre_mides.push_back(mida);
                    it->second.push_back(plataforma::unir_ruta(carpeta, e.nom));
                }
                if (r.files_seen % 500 == 0) enviar(EsdevenimentScan{r.files_seen, r.errors, de_u8(carpeta)});
                return true;
            },
            control);
        if (cancel_dins) return cancel_lat(false);
        if (codi != 0 && codi != plataforma::CODI_JA_RECORREGUDA) ++r.errors;
        if (stop_dins) {
            r.scan_stopped = true;
            break;
        }
    }
    // The stop belonged to the walk: what it found is still verified.
    if (r.scan_stopped && stop_event != nullptr) stop_event->store(false);

    std::vector<TascaHash> tasques;
    for (const long long mida : ordre_mides) {
        const auto& rutes = classes[mida];
        if (rutes.size() < 2) continue;
        for (const std::string& ruta : rutes) tasques.push_back({ruta, mida, std::nullopt});
    }
    classes.clear();
    r.candidates = static_cast<long long>(tasques.size());
    if (cancel()) {
        r.cancelled = true;
        r.partial = true;
        return r;
    }
    enviar(EsdevenimentFaseHash{r.scan_stopped, r.candidates});

    // Phase 2: content, in the walk's order.
    std::vector<CubellDuplicats> cubells;
    std::map<std::pair<long long, QString>, std::size_t> index_cubells;
    if (fils <= 0) {
        const unsigned processadors = std::thread::hardware_concurrency();
        fils = static_cast<int>(std::clamp(processadors == 0 ? 4u : processadors, 1u, 8u));
    }
    comparar_primers_blocs(tasques, fils, [&] { return cancel() || stop(); });
    HashosParallels hashos(tasques, [&] { return cancel() || stop(); });
    hashos.iniciar(fils);
    bool cancel_fase2 = false;
    for (std::size_t i = 0; i < tasques.size(); ++i) {
        if (cancel()) {
            cancel_fase2 = true;
            break;
        }
        if (stop()) {
            r.hash_stopped = true;
            break;
        }
        const SortidaHash& s = hashos.obtenir(i);
        const QString ruta = de_u8(tasques[i].ruta);
        switch (s.tipus) {
            case SortidaHash::Tipus::Remot:
                ++r.remote_skipped;
                ++r.hash_done;
                enviar(EsdevenimentSkipRemote{r.hash_done, r.candidates, ruta, r.remote_skipped});
                continue;
            case SortidaHash::Tipus::Error:
                ++r.errors;
                ++r.hash_done;
                continue;
            case SortidaHash::Tipus::Interromput:
                if (cancel()) {
                    cancel_fase2 = true;
                } else {
                    r.hash_stopped = true;
                }
                break;
            case SortidaHash::Tipus::Digest: {
                const auto clau = std::make_pair(tasques[i].mida, s.digest);
                auto [it, nou] = index_cubells.try_emplace(clau, cubells.size());
                if (nou) cubells.push_back({tasques[i].mida, s.digest, {}});
                auto& copies = cubells[it->second].copies;
                const bool repetit = std::any_of(copies.begin(), copies.end(), [&](const auto& c) {
                    return c.second.dispositiu == s.fets.dispositiu && c.second.identitat == s.fets.identitat;
                });
                if (!repetit) copies.emplace_back(ruta, s.fets);
                ++r.hash_done;
                enviar(EsdevenimentHash{r.hash_done, r.candidates, ruta});
                continue;
            }
        }
        break;
    }
    hashos.acabar();
    r.groups = construir_grups(std::move(cubells));
    if (cancel_fase2) return cancel_lat(true);
    r.partial = r.scan_stopped || r.hash_stopped;
    return r;
}

bool esperar_desaparicio_ruta(const QString& path, double timeout, double interval) {
    const Rellotge& rellotge = Rellotge::actual();
    const auto existeix = [&path] {
        return plataforma::Unitats::actual()
                   .info_fitxer(QDir::toNativeSeparators(path).toStdString())
                   .has_value() ||
               QFileInfo::exists(path);
    };
    const auto durada = [](double s) {
        return std::chrono::milliseconds(std::isfinite(s) && s > 0 ? static_cast<long long>(s * 1000.0) : 0);
    };
    const auto limit = rellotge.monotonic() + durada(timeout);
    while (rellotge.monotonic() < limit) {
        if (!existeix()) return true;
        rellotge.dormir(std::max(durada(interval), std::chrono::milliseconds(1)));
    }
    return !existeix();
}

std::optional<FetsCopia> fets_copia_actuals(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return fets_de(QDir::toNativeSeparators(path).toStdString());
}

void recomprovar_grup(GrupDuplicatsExactes& grup) {
    QStringList paths;
    std::vector<FetsCopia> fets;
    for (qsizetype i = 0; i < grup.paths.size(); ++i) {
        if (!fets_copia_actuals(grup.paths[i])) continue;
        paths << grup.paths[i];
        if (static_cast<std::size_t>(i) < grup.fets.size())
            fets.push_back(grup.fets[static_cast<std::size_t>(i)]);
    }
    grup.paths = paths;
    grup.fets = fets;
    grup.copies = static_cast<long long>(paths.size());
    grup.potential = std::max(0LL, grup.size * (grup.copies - 1));
}

ComprovacioEnviament comprovar_enviament(const GrupDuplicatsExactes& grup, int index) {
    ComprovacioEnviament c;
    if (index < 0 || index >= grup.paths.size()) {
        c.motiu = MotiuRefus::NoExisteix;
        return c;
    }
    const QString& ruta = grup.paths[index];
    const auto ara = fets_copia_actuals(ruta);
    if (!ara) {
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
    if (ara->mida != grup.size || abans == nullptr || !mateix_fitxer(*abans, *ara)) {
        c.motiu = MotiuRefus::HaCanviat;
        return c;
    }
    for (qsizetype i = 0; i < grup.paths.size(); ++i) {
        if (i == index) continue;
        const QString& altra = grup.paths[i];
        if (altra.compare(ruta, Qt::CaseInsensitive) == 0) continue;
        if (static_cast<std::size_t>(i) >= grup.fets.size()) continue;
        const auto fets = fets_copia_actuals(altra);
        if (!fets || fets->mida != grup.size) continue;
        // Another name of the same file is no second copy.
        if (fets->dispositiu == ara->dispositiu && fets->identitat == ara->identitat) continue;
        if (!mateix_fitxer(grup.fets[static_cast<std::size_t>(i)], *fets)) continue;
        c.queda = altra;
        return c;
    }
    c.motiu = MotiuRefus::SenseAltraCopia;
    return c;
}

std::pair<bool, QString> enviar_fitxer_a_paperera_windows(const QString& path) {
    const QString ruta = absoluta(path);
    if (path.isEmpty() || !fets_copia_actuals(ruta))
        return {false, QStringLiteral("El fitxer ja no existeix o no és un fitxer normal.")};
    const std::string nativa = ruta.toStdString();
    const plataforma::Paperera& paperera = plataforma::Paperera::actual();
    const QString sense_paperera = QStringLiteral(
        "Aquesta unitat no guarda els fitxers esborrats a la Paperera (unitat extraïble, de xarxa "
        "o sense Paperera).\n\nVardel no l'enviarà, perquè s'esborraria per sempre.");
    if (!paperera.te_paperera(nativa)) return {false, sense_paperera};
    const plataforma::ResultatPaperera r = paperera.enviar(nativa);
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
    if (!esperar_desaparicio_ruta(ruta, 5.0, 0.1)) {
        return {false, QStringLiteral(
                           "Windows ha acabat l'ordre sense error, però Vardel encara troba el fitxer a la "
                           "seva ubicació original.\n\nNo el consideraré esborrat.")};
    }
    return {true, QString()};
}

}  // namespace vardel
