#include "comu/fitxers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "comu/format.h"
#include "comu/rellotge.h"
#include "comu/ruta_bytes.h"
#include "comu/text.h"
#include "plataforma/cami_retingut.h"
#include "plataforma/directoris.h"
#include "plataforma/elevacio.h"
#include "plataforma/fitxers.h"

namespace vardel {

std::optional<QString> motiu_carpeta_no_fiable(const QString& carpeta) {
    const auto motiu = plataforma::motiu_carpeta_no_fiable(u8_ruta(QDir::toNativeSeparators(carpeta)));
    return motiu ? std::optional<QString>(qs(*motiu)) : std::nullopt;
}

namespace {

const plataforma::CarpetaDades* carpeta_del_torn_propi(const QString& ruta);

// The folder a file of the program is written in, opened (plataforma::CarpetaDades): the one
// of the turn this thread holds of that file's store, else opened for this write alone.
class CarpetaDeFitxer {
public:
    explicit CarpetaDeFitxer(const QString& ruta);
    const plataforma::CarpetaDades* carpeta() const { return carpeta_; }
    const std::string& nom() const { return nom_; }
    const std::optional<QString>& error() const { return error_; }

private:
    plataforma::CarpetaDades propia_;
    const plataforma::CarpetaDades* carpeta_ = nullptr;
    std::string nom_;
    std::optional<QString> error_;
};

}  // namespace

std::optional<QString> escriure_fitxer_atomic(const QString& ruta, const QByteArray& contingut) {
    const CarpetaDeFitxer carpeta(ruta);
    if (carpeta.error()) return carpeta.error();
    bool existeix = false;
    if (const auto error = carpeta.carpeta()->escriure(
            carpeta.nom(),
            std::string_view(contingut.constData(), static_cast<std::size_t>(contingut.size())), true,
            existeix))
        return text_error_carpeta(*error);
    return std::nullopt;
}

QString escriure_fitxer_nou(const QString& carpeta, const QString& base, const QString& extensio,
                            const QByteArray& contingut) {
    // Opened once for every name tried.
    const CarpetaDeFitxer oberta(QDir(carpeta).filePath(base + extensio));
    if (oberta.error()) throw std::runtime_error(u8(*oberta.error()));
    const QDir dir(carpeta);
    for (int i = 1; i < 1000; ++i) {
        const QString nom = base + (i == 1 ? QString() : QStringLiteral("_%1").arg(i)) + extensio;
        bool existeix = false;
        const auto error = oberta.carpeta()->escriure(
            u8_ruta(nom), std::string_view(contingut.constData(), static_cast<std::size_t>(contingut.size())),
            false, existeix);
        if (!error) return QDir::toNativeSeparators(dir.filePath(nom));
        if (!existeix) throw std::runtime_error(u8(text_error_carpeta(*error)));
    }
    throw std::runtime_error("No s'ha trobat cap nom lliure per a l'informe.");
}

std::optional<QString> apartar_fitxer_malmes(const QString& ruta) {
    const CarpetaDeFitxer carpeta(ruta);
    if (carpeta.error()) return std::nullopt;
    // Renamed without following anything: a link, a FIFO or a device node at the name is moved
    // aside as it is, and an earlier .bad is never overwritten.
    for (int n = 0; n < 1000; ++n) {
        const std::string sufix = n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        bool existeix = false;
        if (!carpeta.carpeta()->moure_sense_reemplacar(carpeta.nom(), carpeta.nom() + sufix, existeix))
            return ruta + qs(sufix);
        if (!existeix) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> esborrar_fitxer_propi(const QString& ruta) {
    const CarpetaDeFitxer carpeta(ruta);
    if (carpeta.error()) return carpeta.error();
    if (const auto error = carpeta.carpeta()->esborrar(carpeta.nom())) return text_error_carpeta(*error);
    return std::nullopt;
}

namespace {

QString clau_carpeta(const QString& carpeta) {
    QString clau = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(carpeta).absoluteFilePath()));
#ifdef Q_OS_WIN
    clau = clau.toCaseFolded();
#endif
    return clau;
}

// A store's folder this process has used: what it was, and a handle that follows it wherever
// it is moved (plataforma::CarpetaDades::testimoni).
struct CarpetaConeguda {
    plataforma::IdentitatCarpeta identitat;
    plataforma::CarpetaDades testimoni;
};

std::mutex& mutex_conegudes() {
    static std::mutex m;
    return m;
}
std::map<QString, CarpetaConeguda>& conegudes() {
    static std::map<QString, CarpetaConeguda> c;
    return c;
}

// Whether a folder used by a turn, at `clau` or below it, still exists somewhere.
bool hi_ha_carpeta_coneguda(const QString& clau) {
    const std::lock_guard g(mutex_conegudes());
    for (const auto& [ruta, c] : conegudes()) {
        if ((ruta == clau || ruta.startsWith(clau + u'/')) && !c.testimoni.esborrada()) return true;
    }
    return false;
}

QString text_carpeta_dades_moguda(const QString& carpeta, const QString& on_es, bool una_altra);

// A folder a turn used, at `clau` or above it, that its path no longer leads to while it still
// exists somewhere: what a turn would say of it. A folder made inside it now would make an
// empty one in its place, or put one into the older copy that stands there.
std::optional<QString> carpeta_coneguda_desplacada(const QString& clau) {
    const std::lock_guard g(mutex_conegudes());
    for (const auto& [ruta, c] : conegudes()) {
        if ((clau != ruta && !clau.startsWith(ruta + u'/')) || c.testimoni.esborrada() ||
            c.testimoni.segueix_a_la_ruta())
            continue;
        const std::string cami = c.testimoni.ruta();
        return text_carpeta_dades_moguda(qs(cami), qs(c.testimoni.on_es()),
                                         plataforma::tipus_nom(cami) != plataforma::TipusNom::Res);
    }
    return std::nullopt;
}

}  // namespace

namespace {

// Each missing folder made inside the one above it, held with no link followed.
std::optional<plataforma::ErrorCami> crear_sense_enllacos(const QString& carpeta) {
    const QString nativa = QDir::toNativeSeparators(QFileInfo(carpeta).absoluteFilePath());
    return plataforma::ActesFitxers::actual().crear_carpetes(nativa.toStdString());
}

// The data folder's own folders made as its stores open it: an ordinary copy follows the
// owner's links (a data folder moved elsewhere and linked back); an elevated one makes nothing
// through a link. A link refused says so; any other failure is left to whoever opens it next.
std::optional<plataforma::ErrorCami> crear_a_les_dades(const QString& carpeta) {
    if (plataforma::copia_elevada()) return crear_sense_enllacos(carpeta);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(carpeta.toStdU16String()), error);
    return std::nullopt;
}

}  // namespace

void crear_carpeta_dades(const QString& carpeta) {
    // A folder a turn used, now moved or gone, is said by the turn, not replaced by a new one.
    const QString clau = clau_carpeta(carpeta);
    if (hi_ha_carpeta_coneguda(clau) || carpeta_coneguda_desplacada(clau)) return;
    (void)crear_a_les_dades(carpeta);
}

std::optional<QString> crear_carpeta_sense_enllacos(const QString& carpeta) {
    const auto error = crear_sense_enllacos(carpeta);
    if (!error) return std::nullopt;
    if (error->enllac) return qs(error->text).trimmed();
    // A full disk, a read-only one or no right: the program's words first, the system's after.
    const plataforma::ErrorCarpeta sistema = plataforma::error_carpeta_del_sistema(error->codi);
    const QString motiu =
        error->codi != 0 && (sistema.sense_espai || sistema.nomes_lectura || sistema.sense_permis)
            ? text_error_carpeta(sistema)
            : qs(error->text).trimmed();
    return QStringLiteral("No s'ha pogut crear la carpeta %1 (%2).")
        .arg(QDir::toNativeSeparators(QFileInfo(carpeta).absoluteFilePath()), motiu);
}

std::optional<QString> preparar_carpeta_dades(const QString& carpeta) {
    if (auto desplacada = carpeta_coneguda_desplacada(clau_carpeta(carpeta))) return desplacada;
    if (!hi_ha_carpeta_coneguda(clau_carpeta(carpeta))) {
        // A link on the way is refused with its own reason; any other failure is said below.
        if (const auto error = crear_a_les_dades(carpeta); error && error->enllac)
            return qs(error->text).trimmed();
    }
    if (plataforma::es_carpeta(u8_ruta(QDir::toNativeSeparators(carpeta)))) return std::nullopt;
    plataforma::CarpetaDades oberta;
    if (const auto error = oberta.obrir(u8_ruta(QDir::toNativeSeparators(carpeta)))) {
        QString motiu = text_error_carpeta(*error);
        while (motiu.endsWith(u'.')) motiu.chop(1);
        return QStringLiteral("No s'ha pogut crear la carpeta %1: %2.")
            .arg(QDir::toNativeSeparators(carpeta), motiu);
    }
    return std::nullopt;
}

QString text_error_carpeta(const plataforma::ErrorCarpeta& error) {
    if (!error.motiu.empty()) return qs(error.motiu);
    const QString sistema = qs(error.text).trimmed();
    const auto amb_sistema = [&](const QString& que) {
        return sistema.isEmpty() ? que : que + QStringLiteral("; el sistema diu: ") + sistema;
    };
    if (error.nomes_lectura) return amb_sistema(QStringLiteral("la unitat és només de lectura"));
    if (error.sense_permis) return amb_sistema(QStringLiteral("no hi ha permís per escriure a la carpeta"));
    if (error.no_carpeta) return amb_sistema(QStringLiteral("una part del camí és un fitxer, no una carpeta"));
    if (error.sense_espai) return amb_sistema(QStringLiteral("no hi ha prou espai al disc"));
    return sistema.isEmpty() ? QStringLiteral("el sistema no ho ha permès") : sistema;
}

// ---- The program's stores --------------------------------------------------------------

plataforma::LecturaFitxer llegir_magatzem(const QString& ruta, std::uint64_t limit, int intents) {
    plataforma::LecturaFitxer lectura;
    // In its turn, from the very folder the turn's writes go to.
    const plataforma::CarpetaDades* del_torn = carpeta_del_torn_propi(ruta);
    const std::string nom = u8_ruta(QFileInfo(ruta).fileName());
    for (int intent = 1;; ++intent) {
        lectura = del_torn != nullptr ? plataforma::Fitxers::actual().llegir_a_carpeta(*del_torn, nom, limit)
                                      : plataforma::Fitxers::actual().llegir_regular(u8_ruta(ruta), limit);
        if (lectura.estat != plataforma::EstatObertura::Ocupat || intent >= intents) return lectura;
        Rellotge::actual().dormir(PAUSA_LECTURA_MAGATZEM);
    }
}

plataforma::LecturaFitxer llegir_magatzem_per_canviar(const QString& ruta, std::uint64_t limit) {
    return llegir_magatzem(ruta, limit, INTENTS_LECTURA_MAGATZEM);
}

std::optional<QString> motiu_magatzem_massa_gran(const QString& ruta, std::uint64_t mida,
                                                 std::uint64_t limit) {
    if (mida <= limit) return std::nullopt;
    return QStringLiteral(
               "%1 passaria de %2, el màxim que Vardel en llegeix, i deixaria de poder-se llegir: no s'ha "
               "desat, i el fitxer s'ha deixat tal com era.")
        .arg(QDir::toNativeSeparators(ruta), bytes_humans(static_cast<double>(limit)));
}

std::optional<QString> escriure_magatzem(const QString& ruta, const QByteArray& contingut,
                                         std::uint64_t limit) {
    if (auto motiu = motiu_magatzem_massa_gran(ruta, static_cast<std::uint64_t>(contingut.size()), limit))
        return motiu;
    return escriure_fitxer_atomic(ruta, contingut);
}

std::optional<QString> motiu_magatzem_illegible(const plataforma::LecturaFitxer& lectura) {
    const QString sistema = qs(lectura.error).trimmed();
    if (lectura.estat == plataforma::EstatObertura::Ocupat) {
        const QString ocupat = QStringLiteral("un altre programa té obert el fitxer");
        return sistema.isEmpty() ? ocupat : ocupat + QStringLiteral("; el sistema diu: ") + sistema;
    }
    if (lectura.estat == plataforma::EstatObertura::Error) {
        return QStringLiteral("el sistema diu: %1")
            .arg(sistema.isEmpty() ? QStringLiteral("error desconegut") : sistema);
    }
    return std::nullopt;
}

std::chrono::milliseconds EsperaTornMagatzem::espera() const {
    return ESPERA_TORN_MAGATZEM;
}

QString fitxer_torn_magatzem(const QString& ruta) {
    return ruta + QStringLiteral(".lock");
}

plataforma::CarpetaDades::EstatBloqueig BloqueigTornMagatzem::prendre(const plataforma::CarpetaDades& carpeta,
                                                                      const std::string& nom,
                                                                      plataforma::BloqueigCarpeta& bloqueig,
                                                                      plataforma::ErrorCarpeta& error) const {
    return carpeta.prendre_bloqueig(nom, bloqueig, error);
}

// One store's turn in this process: the threads take turns on `fil`; the one that holds it
// holds the store's folder and its lock file for them all, once however deep it takes the
// turn again.
struct TornMagatzem::Torn {
    std::recursive_timed_mutex fil;
    int profunditat = 0;
    std::atomic<std::thread::id> propietari{};
    plataforma::CarpetaDades carpeta;
    plataforma::BloqueigCarpeta bloqueig;
};

namespace {

QString clau_torn(const QString& fitxer) {
    QString clau = QDir::cleanPath(QFileInfo(fitxer).absoluteFilePath());
#ifdef Q_OS_WIN
    clau = clau.toCaseFolded();
#endif
    return clau;
}

std::mutex& guarda_torns() {
    static std::mutex guarda;
    return guarda;
}

std::map<QString, std::unique_ptr<TornMagatzem::Torn>>& torns() {
    static std::map<QString, std::unique_ptr<TornMagatzem::Torn>> t;
    return t;
}

TornMagatzem::Torn& torn_de(const QString& fitxer) {
    const QString clau = clau_torn(fitxer);
    const std::lock_guard<std::mutex> g(guarda_torns());
    std::unique_ptr<TornMagatzem::Torn>& t = torns()[clau];
    if (!t) t = std::make_unique<TornMagatzem::Torn>();
    return *t;
}

// The folder of the store at `ruta` that this thread holds in its turn, if it holds it.
const plataforma::CarpetaDades* carpeta_del_torn_propi(const QString& ruta) {
    const QString clau = clau_torn(fitxer_torn_magatzem(ruta));
    const std::lock_guard<std::mutex> g(guarda_torns());
    const auto it = torns().find(clau);
    if (it == torns().end()) return nullptr;
    const TornMagatzem::Torn& t = *it->second;
    // Only its holder sets it, so it is this thread's exactly while this thread holds the turn.
    if (t.propietari.load() != std::this_thread::get_id() || !t.carpeta.oberta()) return nullptr;
    return &t.carpeta;
}

// How long the same failure to remove a lock nobody holds is seen before it is the answer: a
// removal under way in another copy (Windows' pending delete) refuses for an instant too.
constexpr std::chrono::milliseconds PERSISTENCIA_ERROR_BLOQUEIG{200};
// How long a lock found held may name no running copy before it is no Vardel's: a copy that
// makes its lock on Windows holds it an instant before its pid is in it. Then nothing is gained
// by waiting out the turn's whole wait.
constexpr std::chrono::milliseconds PERSISTENCIA_SENSE_TITULAR{1000};

QString text_torn_ocupat(const QString& ruta, std::chrono::milliseconds espera) {
    if (espera.count() <= 0)
        return QStringLiteral(
                   "Una altra finestra o un altre Vardel obert està desant %1 ara mateix. No s'ha canviat "
                   "res: torna-ho a provar d'aquí a un moment.")
            .arg(QDir::toNativeSeparators(ruta));
    const long long segons = std::max<long long>(1, (espera.count() + 999) / 1000);
    return QStringLiteral(
               "Una altra finestra o un altre Vardel obert està desant %1 i no l'ha deixat lliure en %2. No "
               "s'ha canviat res: torna-ho a provar d'aquí a un moment.")
        .arg(QDir::toNativeSeparators(ruta),
             segons == 1 ? QStringLiteral("1 segon") : QStringLiteral("%1 segons").arg(segons));
}

QString text_carpeta_dades_moguda(const QString& carpeta, const QString& on_es, bool una_altra) {
    const QString on = on_es.isEmpty() ? QStringLiteral("no se sap on és ara")
                                       : QStringLiteral("ara és a %1").arg(QDir::toNativeSeparators(on_es));
    const QString c = QDir::toNativeSeparators(carpeta);
    if (una_altra)
        return QStringLiteral(
                   "La carpeta de dades %1 ja no és la que Vardel feia servir: la que hi havia, amb tot el "
                   "que s'hi "
                   "ha desat fins ara, %2, i la que ara hi ha a %1 és una altra (potser una còpia antiga). "
                   "No s'ha "
                   "desat res. Per tornar-ho a deixar com era, tanca Vardel, aparta la carpeta que ara hi ha "
                   "a %1 i "
                   "torna a posar-hi la que Vardel feia servir; si vols fer servir la d'ara, només cal "
                   "tancar Vardel "
                   "i tornar-lo a obrir.")
            .arg(c, on);
    return QStringLiteral(
               "La carpeta de dades %1 ja no hi és: s'ha mogut mentre Vardel era obert i, amb tot el que "
               "s'hi ha "
               "desat, %2. No s'ha desat res, ni s'ha fet cap carpeta nova buida al seu lloc: torna-la a "
               "posar a "
               "%1 i torna-ho a provar.")
        .arg(c, on);
}

}  // namespace

CarpetaDeFitxer::CarpetaDeFitxer(const QString& ruta) {
    const QFileInfo info(ruta);
    nom_ = u8_ruta(info.fileName());
    if (auto motiu = motiu_carpeta_no_fiable(info.absolutePath())) {
        error_ = std::move(motiu);
        return;
    }
    carpeta_ = carpeta_del_torn_propi(ruta);
    if (carpeta_ != nullptr) return;
    if (const auto error = propia_.obrir(u8_ruta(QDir::toNativeSeparators(info.absolutePath())))) {
        error_ = text_error_carpeta(*error);
        return;
    }
    carpeta_ = &propia_;
}

TornMagatzem::TornMagatzem(const QString& ruta, std::optional<std::chrono::milliseconds> donada,
                           UsTornMagatzem us) {
    // A store's turn is real time whatever clock a test puts in: the steady clock, not Rellotge.
    const std::chrono::milliseconds espera =
        donada ? std::max(*donada, std::chrono::milliseconds(0)) : EsperaTornMagatzem::actual().espera();
    const auto limit = std::chrono::steady_clock::now() + espera;
    const QString fitxer = fitxer_torn_magatzem(ruta);
    Torn& t = torn_de(fitxer);
    if (!t.fil.try_lock_until(limit)) {
        refus_ = text_torn_ocupat(ruta, espera);
        return;
    }
    if (t.profunditat == 0) {
        // Its lock file is a write too, and the change after it.
        const QString carpeta = QFileInfo(fitxer).absolutePath();
        if (auto motiu = motiu_carpeta_no_fiable(carpeta)) {
            t.fil.unlock();
            refus_ = QStringLiteral("%1 No s'ha canviat res.").arg(*motiu);
            return;
        }
        const auto no_es_pot_treure = [&](const QString& motiu) {
            return QStringLiteral(
                       "No s'ha pogut reservar %1 per desar-lo: %2 no és de cap Vardel obert i no es pot "
                       "treure "
                       "(%3). No s'ha canviat res.")
                .arg(QDir::toNativeSeparators(ruta), QDir::toNativeSeparators(fitxer), motiu);
        };
        // The folder is opened once for the whole turn: its lock, and every read and write of
        // the store until the turn ends, act in it by its handle.
        const QString clau = clau_carpeta(carpeta);
        std::optional<plataforma::IdentitatCarpeta> coneguda;
        {
            const std::lock_guard g(mutex_conegudes());
            if (const auto it = conegudes().find(clau); it != conegudes().end()) {
                // Removed for good: no folder holds its data any more, and a new one may be made.
                if (it->second.testimoni.esborrada()) {
                    conegudes().erase(it);
                } else {
                    coneguda = it->second.identitat;
                }
            }
        }
        if (!refus_ && !coneguda) crear_carpeta_dades(carpeta);
        const auto error =
            refus_ ? std::nullopt : t.carpeta.obrir(u8_ruta(QDir::toNativeSeparators(carpeta)));
        if (refus_) {
            // Said above.
        } else if (coneguda &&
                   (error ? error->motiu.empty() && plataforma::tipus_nom(u8_ruta(QDir::toNativeSeparators(
                                                        carpeta))) == plataforma::TipusNom::Res
                          : t.carpeta.identitat() != coneguda)) {
            // Missing at its path, or another folder there: the one with the data is elsewhere.
            const std::lock_guard g(mutex_conegudes());
            const auto it = conegudes().find(clau);
            const std::string on_es = it != conegudes().end() ? it->second.testimoni.on_es() : std::string();
            refus_ = text_carpeta_dades_moguda(carpeta, qs(on_es), !error);
        } else if (error) {
            refus_ = error->motiu.empty()
                         ? QStringLiteral(
                               "No s'ha pogut reservar %1 per desar-lo: no es pot obrir la carpeta %2 (%3). No "
                               "s'ha canviat res.")
                               .arg(QDir::toNativeSeparators(ruta), QDir::toNativeSeparators(carpeta),
                                    text_error_carpeta(*error))
                         : QStringLiteral("%1 No s'ha canviat res.").arg(qs(error->motiu));
        } else if (!coneguda) {
            const std::lock_guard g(mutex_conegudes());
            if (const auto id = t.carpeta.identitat())
                conegudes().emplace(clau, CarpetaConeguda{*id, t.carpeta.testimoni()});
        }
        const std::string nom_bloqueig = u8_ruta(QFileInfo(fitxer).fileName());
        std::chrono::milliseconds pausa{1};
        // Since when the removal has failed, if it has.
        std::chrono::steady_clock::time_point primer_error{};
        bool falla = false;
        bool sense_fitxer = false;
        // What the last look found: removals in a row of a lock no one held, and whether the
        // lock last found held names a running copy.
        int trets = 0;
        bool titular_viu = true;
        // Since when the lock found held has named no running copy, if it has.
        bool sense_titular = false;
        std::chrono::steady_clock::time_point sense_titular_des_de{};
        // A pause before asking again, longer each time up to 20 ms, never past the wait.
        const auto esperar_un_moment = [&](std::chrono::steady_clock::time_point ara) {
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pausa, limit - ara));
            pausa = std::min(pausa * 2, std::chrono::milliseconds(20));
        };
        while (!refus_) {
            plataforma::ErrorCarpeta error;
            using Estat = plataforma::CarpetaDades::EstatBloqueig;
            const Estat estat =
                BloqueigTornMagatzem::actual().prendre(t.carpeta, nom_bloqueig, t.bloqueig, error);
            if (estat == Estat::Pres) break;
            if (estat == Estat::Tret) {
                falla = false;
                // Made again each time it goes, by no copy that holds it: said once the wait is over.
                if (++trets < 3) continue;
                const auto ara = std::chrono::steady_clock::now();
                if (ara >= limit) {
                    refus_ = QStringLiteral(
                                 "No s'ha pogut reservar %1 per desar-lo: un altre programa torna a posar %2 "
                                 "cada cop "
                                 "que Vardel el treu, i no el té cap Vardel obert. No s'ha canviat res: "
                                 "tanca aquest "
                                 "programa i torna-ho a provar.")
                                 .arg(QDir::toNativeSeparators(ruta), QDir::toNativeSeparators(fitxer));
                    break;
                }
                esperar_un_moment(ara);
                continue;
            }
            trets = 0;
            if (estat == Estat::Ocupat) titular_viu = error.titular_viu;
            if (estat == Estat::NoEsPotCrear) {
                if (us == UsTornMagatzem::Esborrar && error.sense_espai &&
                    t.carpeta.tipus(nom_bloqueig) == plataforma::TipusNom::Res) {
                    sense_fitxer = true;
                    break;
                }
                refus_ = QStringLiteral(
                             "No s'ha pogut reservar %1 per desar-lo: no es pot crear %2 (%3). No s'ha "
                             "canviat res.")
                             .arg(QDir::toNativeSeparators(ruta), QDir::toNativeSeparators(fitxer),
                                  text_error_carpeta(error));
                break;
            }
            const auto ara = std::chrono::steady_clock::now();
            if (estat == Estat::NoEsPotTreure) {
                // Nothing but a regular file is ever a holder's: no wait makes it one.
                if (error.no_normal) {
                    refus_ = no_es_pot_treure(QStringLiteral("no és un fitxer normal"));
                    break;
                }
                if (!falla) {
                    falla = true;
                    primer_error = ara;
                } else if (ara - primer_error >= PERSISTENCIA_ERROR_BLOQUEIG) {
                    refus_ = no_es_pot_treure(text_error_carpeta(error));
                    break;
                }
            } else {
                falla = false;
            }
            if (estat != Estat::Ocupat || error.titular_viu) {
                sense_titular = false;
            } else if (!sense_titular) {
                sense_titular = true;
                sense_titular_des_de = ara;
            }
            if (ara >= limit || (sense_titular && ara - sense_titular_des_de >= PERSISTENCIA_SENSE_TITULAR)) {
                refus_ = titular_viu
                             ? text_torn_ocupat(ruta, espera)
                             : QStringLiteral(
                                   "No s'ha pogut reservar %1 per desar-lo: %2 el té obert un altre "
                                   "programa, i no és "
                                   "de cap Vardel obert (no hi diu cap Vardel que funcioni ara). No s'ha "
                                   "canviat res: "
                                   "tanca aquest programa, o treu el fitxer, i torna-ho a provar.")
                                   .arg(QDir::toNativeSeparators(ruta), QDir::toNativeSeparators(fitxer));
                break;
            }
            esperar_un_moment(ara);
        }
        // Without its file the turn is this process's alone: no other copy holds it while none stands.
        if (refus_ || sense_fitxer) t.bloqueig.deixar();
        if (refus_) {
            t.carpeta = plataforma::CarpetaDades();
            t.fil.unlock();
            return;
        }
        t.carpeta.vincular(&t.bloqueig);
        t.propietari.store(std::this_thread::get_id());
    }
    ++t.profunditat;
    torn_ = &t;
}

TornMagatzem::~TornMagatzem() {
    if (torn_ == nullptr) return;
    if (--torn_->profunditat == 0) {
        torn_->propietari.store(std::thread::id());
        torn_->bloqueig.deixar();
        torn_->carpeta = plataforma::CarpetaDades();
    }
    torn_->fil.unlock();
}

namespace {

std::mutex& mutex_desaments() {
    static std::mutex m;
    return m;
}
std::condition_variable& fi_desaments() {
    static std::condition_variable cv;
    return cv;
}
int desaments = 0;

}  // namespace

DesamentMagatzem::DesamentMagatzem() {
    const std::lock_guard g(mutex_desaments());
    ++desaments;
}

DesamentMagatzem::~DesamentMagatzem() {
    {
        const std::lock_guard g(mutex_desaments());
        --desaments;
    }
    fi_desaments().notify_all();
}

int desaments_magatzem_en_curs() {
    const std::lock_guard g(mutex_desaments());
    return desaments;
}

bool esperar_desaments_magatzem(std::chrono::milliseconds limit) {
    std::unique_lock bloc(mutex_desaments());
    return fi_desaments().wait_for(bloc, limit, [] { return desaments == 0; });
}

}  // namespace vardel
