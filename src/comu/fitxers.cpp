#include "comu/fitxers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "comu/format.h"
#include "comu/rellotge.h"
#include "comu/ruta_bytes.h"
#include "comu/text.h"
#include "plataforma/directoris.h"
#include "plataforma/elevacio.h"
#include "plataforma/fitxers.h"

namespace vardel {

std::optional<QString> motiu_carpeta_no_fiable(const QString& carpeta) {
    const auto motiu = plataforma::motiu_carpeta_no_fiable(u8_ruta(QDir::toNativeSeparators(carpeta)));
    return motiu ? std::optional<QString>(qs(*motiu)) : std::nullopt;
}

std::optional<QString> escriure_fitxer_atomic(const QString& ruta, const QByteArray& contingut) {
    if (auto motiu = motiu_carpeta_no_fiable(QFileInfo(ruta).absolutePath())) return motiu;
    const std::string error = plataforma::escriure_fitxer_atomic(
        u8(ruta), std::string(contingut.constData(), static_cast<std::size_t>(contingut.size())));
    if (!error.empty()) return qs(error);
    return std::nullopt;
}

QString escriure_fitxer_nou(const QString& carpeta, const QString& base, const QString& extensio,
                            const QByteArray& contingut) {
    if (const auto motiu = motiu_carpeta_no_fiable(carpeta)) throw std::runtime_error(u8(*motiu));
    const QDir dir(carpeta);
    for (int i = 1; i < 1000; ++i) {
        const QString nom = base + (i == 1 ? QString() : QStringLiteral("_%1").arg(i)) + extensio;
        const QString ruta = QDir::toNativeSeparators(dir.filePath(nom));
        if (QFileInfo::exists(ruta)) continue;
        bool existeix = false;
        const std::string error = plataforma::escriure_fitxer_nou(
            u8_ruta(ruta), std::string(contingut.constData(), static_cast<std::size_t>(contingut.size())),
            existeix);
        if (error.empty()) return ruta;
        if (!existeix) throw std::runtime_error(error);
    }
    throw std::runtime_error("No s'ha trobat cap nom lliure per a l'informe.");
}

std::optional<QString> apartar_fitxer_malmes(const QString& ruta) {
    if (motiu_carpeta_no_fiable(QFileInfo(ruta).absolutePath())) return std::nullopt;
    // Renamed without following anything: a link, a FIFO or a device node at the name is moved
    // aside as it is, and an earlier .bad is never overwritten.
    for (int n = 0; n < 1000; ++n) {
        const QString desti =
            n == 0 ? ruta + QStringLiteral(".bad") : ruta + QStringLiteral(".bad.%1").arg(n);
        bool existeix = false;
        if (plataforma::moure_sense_reemplacar(u8(ruta), u8(desti), existeix) == 0) return desti;
        if (!existeix) return std::nullopt;
    }
    return std::nullopt;
}

// ---- The program's stores --------------------------------------------------------------

plataforma::LecturaFitxer llegir_magatzem(const QString& ruta, std::uint64_t limit, int intents) {
    plataforma::LecturaFitxer lectura;
    for (int intent = 1;; ++intent) {
        lectura = plataforma::Fitxers::actual().llegir_regular(u8_ruta(ruta), limit);
        if (lectura.estat != plataforma::EstatObertura::Ocupat || intent >= intents) return lectura;
        Rellotge::actual().dormir(PAUSA_LECTURA_MAGATZEM);
    }
}

plataforma::LecturaFitxer llegir_magatzem_per_canviar(const QString& ruta, std::uint64_t limit) {
    return llegir_magatzem(ruta, limit, INTENTS_LECTURA_MAGATZEM);
}

std::optional<QString> motiu_magatzem_massa_gran(const QString& ruta, std::uint64_t mida, std::uint64_t limit) {
    if (mida <= limit) return std::nullopt;
    return QStringLiteral(
               "%1 passaria de %2, el màxim que Vardel en llegeix, i deixaria de poder-se llegir: no s'ha "
               "desat, i el fitxer s'ha deixat tal com era.")
        .arg(QDir::toNativeSeparators(ruta), bytes_humans(static_cast<double>(limit)));
}

std::optional<QString> escriure_magatzem(const QString& ruta, const QByteArray& contingut, std::uint64_t limit) {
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

QLockFile::LockError BloqueigTornMagatzem::prendre(QLockFile& fitxer) const {
    return fitxer.tryLock(0) ? QLockFile::NoError : fitxer.error();
}

// One store's turn in this process: the threads take turns on `fil`; the one that holds it
// holds the lock file for them all, once however deep it takes the turn again.
struct TornMagatzem::Torn {
    std::recursive_timed_mutex fil;
    int profunditat = 0;
    std::unique_ptr<QLockFile> fitxer;
};

namespace {

TornMagatzem::Torn& torn_de(const QString& fitxer) {
    static std::mutex guarda;
    static std::map<QString, std::unique_ptr<TornMagatzem::Torn>> torns;
    QString clau = QDir::cleanPath(QFileInfo(fitxer).absoluteFilePath());
#ifdef Q_OS_WIN
    clau = clau.toCaseFolded();
#endif
    const std::lock_guard<std::mutex> g(guarda);
    std::unique_ptr<TornMagatzem::Torn>& t = torns[clau];
    if (!t) t = std::make_unique<TornMagatzem::Torn>();
    return *t;
}

// Whether the lock file may be no running holder's: on Windows any (its holder keeps it open
// without sharing deletion, so only an unheld one can be removed); elsewhere one whose holder
// Qt cannot name (killed before it wrote its pid) or names a pid no process has. A live
// holder's own file stays, also while it lets go of it.
bool abandonat(const QLockFile& fitxer) {
#ifdef Q_OS_WIN
    Q_UNUSED(fitxer);
    return true;
#else
    qint64 pid = 0;
    if (!fitxer.getLockInfo(&pid, nullptr, nullptr)) return true;
    return pid <= 0 || pid > 0xffffffffLL || !plataforma::proces_existeix(static_cast<std::uint32_t>(pid));
#endif
}

// How long the same failure to remove a lock nobody holds is seen before it is the answer: a
// removal under way in another copy (Windows' pending delete) refuses for an instant too.
constexpr std::chrono::milliseconds PERSISTENCIA_ERROR_BLOQUEIG{200};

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

}  // namespace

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
        QDir().mkpath(carpeta);
        const std::string nom_fitxer = u8_ruta(fitxer);
        const auto no_es_pot_treure = [&](const QString& motiu) {
            return QStringLiteral(
                       "No s'ha pogut reservar %1 per desar-lo: %2 no és de cap Vardel obert i no es pot treure "
                       "(%3). No s'ha canviat res.")
                .arg(QDir::toNativeSeparators(ruta), QDir::toNativeSeparators(fitxer), motiu);
        };
        t.fitxer = std::make_unique<QLockFile>(fitxer);
        // Never taken from a holder for its age: a holder that still runs keeps its turn, and
        // one that was killed is told by its pid (Qt) or by the file left unheld.
        t.fitxer->setStaleLockTime(0);
        std::chrono::milliseconds pausa{1};
        // Since when the removal has failed, if it has.
        std::chrono::steady_clock::time_point primer_error{};
        bool falla = false;
        bool sense_fitxer = false;
        for (;;) {
            // Qt reads a lock it cannot take to judge its holder, and that read waits for ever on a
            // FIFO (or a link to one): the name is looked at first, never followed nor opened.
            if (plataforma::tipus_nom(nom_fitxer) == plataforma::TipusNom::Altre) {
                refus_ = no_es_pot_treure(QStringLiteral("no és un fitxer normal"));
                break;
            }
            const QLockFile::LockError error_bloqueig = BloqueigTornMagatzem::actual().prendre(*t.fitxer);
            if (error_bloqueig == QLockFile::NoError) break;
            if (error_bloqueig != QLockFile::LockFailedError) {
                // Qt does not say what the system answered: a file made as the lock is tells it.
                std::optional<plataforma::ErrorCreacio> creacio;
                if (error_bloqueig != QLockFile::PermissionError)
                    creacio = plataforma::Fitxers::actual().provar_creacio(u8_ruta(carpeta));
                if (us == UsTornMagatzem::Esborrar && creacio && creacio->sense_espai &&
                    plataforma::tipus_nom(nom_fitxer) == plataforma::TipusNom::Res) {
                    sense_fitxer = true;
                    break;
                }
                refus_ = QStringLiteral(
                             "No s'ha pogut reservar %1 per desar-lo: no es pot crear %2 (%3). No "
                             "s'ha canviat res.")
                             .arg(QDir::toNativeSeparators(ruta), QDir::toNativeSeparators(fitxer),
                                  error_bloqueig == QLockFile::PermissionError
                                      ? QStringLiteral("no hi ha permís per escriure a la carpeta")
                                  : creacio ? qs(creacio->text).trimmed()
                                            : QStringLiteral("el sistema no ho ha permès"));
                break;
            }
            const auto ara = std::chrono::steady_clock::now();
            if (ara >= limit) {
                refus_ = text_torn_ocupat(ruta, espera);
                break;
            }
            // A lock that no holder keeps (one killed before Qt could judge it by its pid, or one
            // Qt could not remove) is removed; one that cannot be is no reason to wait.
            bool ocupat = !abandonat(*t.fitxer);
            const std::string error =
                ocupat ? std::string() : plataforma::Fitxers::actual().treure_bloqueig(nom_fitxer, ocupat);
            if (error.empty()) {
                falla = false;
                if (!ocupat) continue;
            } else if (!falla) {
                falla = true;
                primer_error = ara;
            } else if (ara - primer_error >= PERSISTENCIA_ERROR_BLOQUEIG) {
                refus_ = no_es_pot_treure(qs(error));
                break;
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pausa, limit - ara));
            pausa = std::min(pausa * 2, std::chrono::milliseconds(20));
        }
        // Without its file the turn is this process's alone: no other copy holds it while none stands.
        if (refus_ || sense_fitxer) t.fitxer.reset();
        if (refus_) {
            t.fil.unlock();
            return;
        }
    }
    ++t.profunditat;
    torn_ = &t;
}

TornMagatzem::~TornMagatzem() {
    if (torn_ == nullptr) return;
    if (--torn_->profunditat == 0) torn_->fitxer.reset();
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
