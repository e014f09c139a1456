#include "core/temperatura_cpu.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

#include "comu/rellotge.h"
#include "comu/text.h"
#include "core/inici_vardel.h"
#include "plataforma/entorn.h"
#include "plataforma/monitor_maquinari.h"
#include "plataforma/proteccio.h"
#include "plataforma/sistema_info.h"

namespace vardel {

namespace {

using plataforma::EstatOberturaMonitor;
using plataforma::MonitorMaquinari;

// The library connection, shared by every reader in the process. Everything but the
// `preparat` flag is touched only under the lock; the lock is recursive because the
// opening calls the unblocking under it. Never destroyed: exit does not run static
// destructors under live threads.
struct EstatLhm {
    std::recursive_mutex bloqueig;  // _LHM_DIRECT_LOCK
    std::atomic<bool> preparat{false};
    bool obert = false;  // a Computer is open
    QString error;
    bool marques_fetes = false;
    int fallades_seguides = 0;
    std::chrono::steady_clock::time_point proxima_obertura{};
};

EstatLhm& estat() {
    static auto* e = new EstatLhm;
    return *e;
}

QString text_excepcio(const std::exception& e) {
    const QString text = qs(e.what());
    return text.isEmpty() ? QStringLiteral("error inesperat") : text;
}

// The system's own temperature sensors; empty where the system exposes none.
std::vector<SensorTemperaturaSistema> sensors_sistema() {
    auto& info = plataforma::SistemaInfo::actual();
    if (!info.disponible()) return {};
    const auto lectura = info.sensors_temperatura();
    std::vector<SensorTemperaturaSistema> sensors;
    if (!lectura.valor) return sensors;
    for (const auto& s : *lectura.valor) sensors.push_back({qs(s.etiqueta), s.actual});
    return sensors;
}

}  // namespace

bool temperatura_plausible(std::optional<double> valor) {
    return valor.has_value() && std::isfinite(*valor) && *valor >= TEMPERATURA_CPU_MINIMA &&
           *valor <= TEMPERATURA_CPU_MAXIMA;
}

double arrodonir_temperatura(double valor) {
    return std::nearbyint(valor * 10.0) / 10.0;
}

std::optional<CandidatTemperatura> triar_temperatura_lhm(const std::vector<CandidatTemperatura>& candidats) {
    auto mes_calent = [&](auto condicio) -> std::optional<CandidatTemperatura> {
        std::optional<CandidatTemperatura> millor;
        for (const auto& c : candidats) {
            if (!condicio(c)) continue;
            if (!millor || c.valor > millor->valor) millor = c;
        }
        return millor;
    };
    for (const auto* preferit : {u"CPU Package", u"Core Max", u"Core Average"}) {
        const QString nom = QString::fromUtf16(preferit);
        if (auto c = mes_calent(
                [&](const CandidatTemperatura& x) { return x.nom.compare(nom, Qt::CaseInsensitive) == 0; }))
            return c;
    }
    return mes_calent([](const CandidatTemperatura&) { return true; });
}

std::optional<LecturaTemperatura> triar_temperatura_sistema(
    const std::vector<SensorTemperaturaSistema>& sensors) {
    static const QStringList paraules_cpu{QStringLiteral("cpu"), QStringLiteral("core"),
                                          QStringLiteral("package"), QStringLiteral("tdie"),
                                          QStringLiteral("tctl")};
    std::vector<const SensorTemperaturaSistema*> plausibles;
    std::vector<const SensorTemperaturaSistema*> de_cpu;
    for (const auto& s : sensors) {
        if (!temperatura_plausible(s.actual)) continue;
        plausibles.push_back(&s);
        const QString etiqueta = s.etiqueta.toLower();
        for (const auto& paraula : paraules_cpu) {
            if (etiqueta.contains(paraula)) {
                de_cpu.push_back(&s);
                break;
            }
        }
    }
    const auto& triables = de_cpu.empty() ? plausibles : de_cpu;
    const SensorTemperaturaSistema* millor = nullptr;
    for (const auto* s : triables)
        if (millor == nullptr || *s->actual > *millor->actual) millor = s;
    if (millor == nullptr) return std::nullopt;
    QString text = QStringLiteral("sensor del sistema");
    const QString etiqueta = millor->etiqueta.trimmed();
    if (!etiqueta.isEmpty()) text += QStringLiteral(" · ") + etiqueta;
    return LecturaTemperatura{arrodonir_temperatura(*millor->actual), text};
}

std::chrono::milliseconds espera_reobertura_lhm(int fallades_seguides) {
    constexpr std::chrono::milliseconds base{5000};
    constexpr std::chrono::milliseconds maxim{300000};
    std::chrono::milliseconds espera = base;
    for (int i = 1; i < fallades_seguides && espera < maxim; ++i) espera *= 2;
    return std::min(espera, maxim);
}

QString carpeta_biblioteca_lhm() {
    // Beside the program only: with no known program folder there is none, never the
    // current folder, where anyone may have dropped a DLL.
    if (plataforma::Entorn::actual().executable_propi().empty() &&
        QCoreApplication::applicationDirPath().isEmpty())
        return {};
    return QDir::toNativeSeparators(ruta_recurs_vardel({QStringLiteral("libre_hardware_monitor")}));
}

void _lhm_direct_unblock_bundle_once() {
    auto& e = estat();
    std::lock_guard bloqueig(e.bloqueig);
    if (e.marques_fetes) return;
    e.marques_fetes = true;
    try {
        if (!plataforma::Entorn::actual().es_windows()) return;
        const std::string carpeta = u8(carpeta_biblioteca_lhm());
        if (carpeta.empty()) return;
        auto& monitor = MonitorMaquinari::actual();
        // Clearing the mark makes the runtime trust the files: only where nobody but an
        // administrator could have put them there.
        if (plataforma::ProteccioCarpetes::actual().carpeta_protegida(carpeta))
            monitor.treure_marques_descarrega(carpeta);
    } catch (...) {
    }
}

bool _lhm_direct_init() {
    auto& e = estat();
    if (e.preparat.load(std::memory_order_acquire)) return true;
    if (!plataforma::Entorn::actual().es_windows()) {
        std::lock_guard bloqueig(e.bloqueig);
        e.error = QStringLiteral("només disponible a Windows");
        return false;
    }
    std::lock_guard bloqueig(e.bloqueig);
    if (e.preparat.load(std::memory_order_acquire)) return true;
    // An opening costs seconds under the lock that exit waits on: after a failure, wait.
    if (e.fallades_seguides > 0 && Rellotge::actual().monotonic() < e.proxima_obertura) return false;
    auto fallada = [&](const QString& text) {
        e.error = text.left(180);
        ++e.fallades_seguides;
        e.proxima_obertura = Rellotge::actual().monotonic() + espera_reobertura_lhm(e.fallades_seguides);
        return false;
    };
    try {
        _lhm_direct_unblock_bundle_once();
        auto& monitor = MonitorMaquinari::actual();
        const QString carpeta = carpeta_biblioteca_lhm();
        const auto resultat =
            carpeta.isEmpty() ? plataforma::ResultatOberturaMonitor{EstatOberturaMonitor::sense_fitxer, {}}
                              : monitor.obrir(u8(carpeta));
        switch (resultat.estat) {
            case EstatOberturaMonitor::sense_fitxer:
                // A plain file test: nothing costly to spare, so no back-off.
                e.error = QStringLiteral("no trobo LibreHardwareMonitorLib.dll");
                return false;
            case EstatOberturaMonitor::sense_pont:
                e.error = QStringLiteral("no trobo VardelMonitorShim.dll");
                return false;
            case EstatOberturaMonitor::carpeta_insegura:
                // Short enough to be read whole under the dashboard's gauge.
                e.error = QStringLiteral("carpeta de la biblioteca no protegida");
                return false;
            case EstatOberturaMonitor::error:
                return fallada(resultat.error.empty() ? QStringLiteral("error en obrir la biblioteca")
                                                      : qs(resultat.error));
            case EstatOberturaMonitor::oberta:
                break;
        }
        e.obert = true;
        for (int passada = 0; passada < 5; ++passada) {
            monitor.actualitzar();
            if (passada < 4) Rellotge::actual().dormir(std::chrono::milliseconds(350));
        }
        e.error.clear();
        e.fallades_seguides = 0;
        e.preparat.store(true, std::memory_order_release);
        return true;
    } catch (const std::exception& ex) {
        if (e.obert) {
            e.obert = false;
            MonitorMaquinari::actual().tancar();
        }
        return fallada(text_excepcio(ex));
    } catch (...) {
        if (e.obert) {
            e.obert = false;
            MonitorMaquinari::actual().tancar();
        }
        return fallada(QStringLiteral("error inesperat"));
    }
}

LecturaTemperatura _dash_temperature_lhm_direct() {
    auto& e = estat();
    if (!_lhm_direct_init()) {
        QString text = QStringLiteral("LHM directe no disponible");
        std::lock_guard bloqueig(e.bloqueig);
        if (!e.error.isEmpty()) text += QStringLiteral(" · ") + e.error;
        return {std::nullopt, text};
    }
    std::lock_guard bloqueig(e.bloqueig);
    if (!e.obert) return {std::nullopt, QStringLiteral("LHM directe no inicialitzat")};
    try {
        auto& monitor = MonitorMaquinari::actual();
        monitor.actualitzar();
        const auto lectura = monitor.sensors();
        if (lectura.error)
            return {std::nullopt, QStringLiteral("LHM directe: ") + qs(*lectura.error).left(120)};
        std::vector<CandidatTemperatura> candidats;
        for (const auto& s : lectura.sensors) {
            if (s.tipus != "Temperature" || !temperatura_plausible(s.valor)) continue;
            candidats.push_back({qs(s.nom).trimmed(), *s.valor, qs(s.maquinari)});
        }
        const auto triat = triar_temperatura_lhm(candidats);
        if (!triat) return {std::nullopt, QStringLiteral("LHM directe: cap temperatura amb valor")};
        return {arrodonir_temperatura(triat->valor), QStringLiteral("LHM directe · ") + triat->nom};
    } catch (const std::exception& ex) {
        return {std::nullopt, QStringLiteral("LHM directe: ") + text_excepcio(ex).left(120)};
    } catch (...) {
        return {std::nullopt, QStringLiteral("LHM directe: error inesperat")};
    }
}

LecturaTemperatura _dash_temperature_windows() {
    LecturaTemperatura directa;
    try {
        directa = _dash_temperature_lhm_direct();
    } catch (...) {
        directa = {std::nullopt, QStringLiteral("LHM directe: error inesperat")};
    }
    if (directa.valor) return {arrodonir_temperatura(*directa.valor), directa.text};
    try {
        if (auto sistema = triar_temperatura_sistema(sensors_sistema())) return *sistema;
    } catch (...) {
    }
    if (directa.text.isEmpty()) return {std::nullopt, QStringLiteral("temperatura no disponible")};
    return {std::nullopt, directa.text};
}

void _lhm_direct_close() {
    auto& e = estat();
    std::lock_guard bloqueig(e.bloqueig);
    const bool obert = e.obert;
    e.obert = false;
    e.preparat.store(false, std::memory_order_release);
    if (!obert) return;
    try {
        MonitorMaquinari::actual().tancar();
    } catch (...) {
    }
}

void _lhm_direct_reiniciar_estat() {
    auto& e = estat();
    std::lock_guard bloqueig(e.bloqueig);
    e.preparat.store(false);
    e.obert = false;
    e.error.clear();
    e.marques_fetes = false;
    e.fallades_seguides = 0;
    e.proxima_obertura = {};
}

}  // namespace vardel
