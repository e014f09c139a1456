#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <mutex>
#include <thread>

#include "comu/rellotge.h"
#include "core/temperatura_cpu.h"
#include "plataforma/monitor_maquinari.h"
#include "plataforma/sistema_info.h"
#include "suport/falsos.h"

namespace vardel {
namespace {

using plataforma::EstatOberturaMonitor;
using plataforma::SensorMaquinari;

struct CasTria {
    const char* nom;
    std::vector<SensorMaquinari> sensors;
    std::optional<double> valor;
    QString text;
};

SensorMaquinari temp(const char* nom, std::optional<double> valor, const char* maquinari = "Intel Core i7") {
    return {maquinari, nom, "Temperature", valor};
}

class MonitorFals : public plataforma::MonitorMaquinari {
public:
    EstatOberturaMonitor estat_obrir = EstatOberturaMonitor::oberta;
    std::string error_obrir;
    std::vector<SensorMaquinari> valors;
    std::optional<std::string> error_sensors;
    std::atomic<int> obertures{0}, actualitzacions{0}, tancaments{0}, marques{0};

    bool pont_disponible() const override { return true; }
    void treure_marques_descarrega(const std::string&) override { ++marques; }
    std::string carpeta_oberta;
    plataforma::ResultatOberturaMonitor obrir(const std::string& carpeta) override {
        carpeta_oberta = carpeta;
        ++obertures;
        return {estat_obrir, error_obrir};
    }
    void actualitzar() override { ++actualitzacions; }
    plataforma::LecturaSensorsMonitor sensors() override { return {valors, error_sensors}; }
    void tancar() override { ++tancaments; }
};

class InfoFals : public plataforma::SistemaInfo {
public:
    std::vector<plataforma::SensorTemperatura> sensors;
    bool disponible() const override { return true; }
    plataforma::LecturaSistema<std::vector<plataforma::SensorTemperatura>> sensors_temperatura()
        const override {
        return {sensors, {}};
    }
};

class RellotgeFals : public Rellotge {
public:
    std::chrono::steady_clock::time_point ara_monotonic{std::chrono::hours(1000)};
    std::chrono::steady_clock::time_point monotonic() const override { return ara_monotonic; }
    // The warm-up pauses pass at once, and are counted.
    void dormir(std::chrono::milliseconds durada) const override { dormit += durada; }
    mutable std::chrono::milliseconds dormit{0};
};

// Each test starts as the program does: no connection, no error, marks not removed.
class TemperaturaCpu : public ::testing::Test {
protected:
    void SetUp() override { _lhm_direct_reiniciar_estat(); }
    void TearDown() override { _lhm_direct_reiniciar_estat(); }

    proves::EntornFals entorn;
    MonitorFals monitor;
    proves::ProteccioFals proteccio;
    RellotgeFals rellotge;
    InfoFals info;
    plataforma::Substitucio<plataforma::Entorn> s_entorn{entorn};
    plataforma::Substitucio<plataforma::SistemaInfo> s_info{info};
    plataforma::Substitucio<plataforma::MonitorMaquinari> s_monitor{monitor};
    plataforma::Substitucio<plataforma::ProteccioCarpetes> s_proteccio{proteccio};
    SubstitucioRellotge s_rellotge{rellotge};
};

// The sensor sets go through the whole reading: one opening, then one reading per set.
TEST_F(TemperaturaCpu, TriaDelSensorPerPreferenciaIRang) {
    const std::vector<CasTria> casos{
        {"package guanya a un core max mes calent",
         {temp("CPU Package", 61.0), temp("Core Max", 74.0), temp("Core Average", 55.0)},
         61.0,
         QStringLiteral("LHM directe · CPU Package")},
        {"sense package, core max",
         {temp("Core Max", 74.0), temp("Core Average", 80.0)},
         74.0,
         QStringLiteral("LHM directe · Core Max")},
        {"core average sol",
         {temp("Core #1", 90.0), temp("Core Average", 52.5)},
         52.5,
         QStringLiteral("LHM directe · Core Average")},
        {"placa base, el mes calent",
         {temp("Temp #1", 38.0, "Nuvoton"), temp("Temp #2", 45.0, "Nuvoton")},
         45.0,
         QStringLiteral("LHM directe · Temp #2")},
        {"package sense valor",
         {temp("CPU Package", std::nullopt), temp("Core Max", 70.0)},
         70.0,
         QStringLiteral("LHM directe · Core Max")},
        {"fora de rang ignorat",
         {temp("CPU Package", 127.0), temp("CPU Package", 0.0), temp("Core Max", 66.0)},
         66.0,
         QStringLiteral("LHM directe · Core Max")},
        {"els extrems compten", {temp("A", 5.0), temp("B", 4.99)}, 5.0, QStringLiteral("LHM directe · A")},
        {"120 compta", {temp("A", 120.0), temp("B", 120.01)}, 120.0, QStringLiteral("LHM directe · A")},
        {"noms sense majuscules",
         {temp("cpu package", 60.0), temp("CPU Package", 62.0)},
         62.0,
         QStringLiteral("LHM directe · CPU Package")},
        {"empat: el primer",
         {temp(" CPU Package ", 60.0, "A"), temp("cpu package", 60.0, "B")},
         60.0,
         QStringLiteral("LHM directe · CPU Package")},
        {"un decimal", {temp("CPU Package", 61.26)}, 61.3, QStringLiteral("LHM directe · CPU Package")},
        {"altres tipus no compten",
         {{"CPU", "CPU Package", "Load", 80.0}, temp("Core Max", 50.0)},
         50.0,
         QStringLiteral("LHM directe · Core Max")},
        {"cap", {}, std::nullopt, QStringLiteral("LHM directe: cap temperatura amb valor")},
        {"cap plausible",
         {temp("CPU Package", 130.0), temp("Core Max", std::nullopt)},
         std::nullopt,
         QStringLiteral("LHM directe: cap temperatura amb valor")},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.nom);
        monitor.valors = cas.sensors;
        const auto lectura = _dash_temperature_lhm_direct();
        EXPECT_EQ(lectura.valor, cas.valor);
        EXPECT_EQ(lectura.text, cas.text);
    }
    // The folder beside the program, opened once with its warm-up of five passes; each
    // reading is one pass more.
    EXPECT_EQ(QString::fromStdString(monitor.carpeta_oberta),
              QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                       QStringLiteral("/libre_hardware_monitor")));
    EXPECT_EQ(monitor.obertures, 1);
    EXPECT_EQ(monitor.actualitzacions, 5 + static_cast<int>(casos.size()));
    EXPECT_EQ(rellotge.dormit, std::chrono::milliseconds(4 * 350));  // the pauses between passes
}

TEST_F(TemperaturaCpu, FallbackDelSistemaPrefereixEtiquetesDeCpu) {
    const std::vector<SensorTemperaturaSistema> sensors{
        {QStringLiteral("acpitz"), 50.0},
        {QStringLiteral("Package id 0"), 48.0},
        {QStringLiteral("nvme Composite"), 130.0},
    };
    const auto triat = triar_temperatura_sistema(sensors);
    ASSERT_TRUE(triat);
    EXPECT_EQ(triat->valor, 48.0);
    EXPECT_EQ(triat->text, QStringLiteral("sensor del sistema · Package id 0"));

    const auto sense_cpu = triar_temperatura_sistema({{QStringLiteral("acpitz"), 41.04}, {QString(), 44.96}});
    ASSERT_TRUE(sense_cpu);
    EXPECT_EQ(sense_cpu->valor, 45.0);
    EXPECT_EQ(sense_cpu->text, QStringLiteral("sensor del sistema"));

    EXPECT_FALSE(
        triar_temperatura_sistema({{QStringLiteral("Tctl"), 3.0}, {QStringLiteral("cpu"), std::nullopt}}));
}

TEST_F(TemperaturaCpu, MotiusDeFallada) {
    entorn.windows = false;
    EXPECT_EQ(_dash_temperature_lhm_direct().text,
              QStringLiteral("LHM directe no disponible · només disponible a Windows"));
    EXPECT_EQ(monitor.obertures, 0);

    entorn.windows = true;
    monitor.estat_obrir = EstatOberturaMonitor::sense_fitxer;
    for (int i = 0; i < 2; ++i) {
        // A missing file is looked for again at every reading.
        const auto lectura = _dash_temperature_windows();
        EXPECT_FALSE(lectura.valor);
        EXPECT_EQ(lectura.text,
                  QStringLiteral("LHM directe no disponible · no trobo LibreHardwareMonitorLib.dll"));
    }
    EXPECT_EQ(monitor.obertures, 2);

    // The system's sensors answer when the library cannot.
    info.sensors = {{"nct6775", "SYSTIN", 50.0, {}, {}}, {"coretemp", "Package id 0", 48.04, {}, {}}};
    const auto sistema = _dash_temperature_windows();
    EXPECT_EQ(sistema.valor, 48.0);
    EXPECT_EQ(sistema.text, QStringLiteral("sensor del sistema · Package id 0"));
    info.sensors = {{"acpitz", "", 121.0, {}, {}}};
    EXPECT_EQ(_dash_temperature_windows().text,
              QStringLiteral("LHM directe no disponible · no trobo LibreHardwareMonitorLib.dll"));

    monitor.estat_obrir = EstatOberturaMonitor::sense_pont;
    EXPECT_EQ(_dash_temperature_windows().text,
              QStringLiteral("LHM directe no disponible · no trobo VardelMonitorShim.dll"));

    monitor.estat_obrir = EstatOberturaMonitor::carpeta_insegura;
    EXPECT_EQ(_dash_temperature_windows().text,
              QStringLiteral("LHM directe no disponible · carpeta de la biblioteca no protegida"));

    monitor.estat_obrir = EstatOberturaMonitor::error;
    monitor.error_obrir = std::string(300, 'x');
    const auto llarg = _dash_temperature_lhm_direct();
    EXPECT_EQ(llarg.text, QStringLiteral("LHM directe no disponible · ") + QString(180, u'x'));
}

TEST_F(TemperaturaCpu, ErrorDelRecorregutIReobertura) {
    monitor.error_sensors = std::string(200, 'e');
    EXPECT_EQ(_dash_temperature_lhm_direct().text, QStringLiteral("LHM directe: ") + QString(120, u'e'));
    monitor.error_sensors.reset();
    monitor.valors = {temp("CPU Package", 57.0)};
    EXPECT_EQ(_dash_temperature_windows().valor, 57.0);

    _lhm_direct_close();
    EXPECT_EQ(monitor.tancaments, 1);
    _lhm_direct_close();  // closing twice closes once
    EXPECT_EQ(monitor.tancaments, 1);
    EXPECT_EQ(_dash_temperature_windows().valor, 57.0);
    EXPECT_EQ(monitor.obertures, 2);
}

TEST_F(TemperaturaCpu, ReoberturaEsperaDespresDUnaFallada) {
    EXPECT_EQ(espera_reobertura_lhm(1), std::chrono::seconds(5));
    EXPECT_EQ(espera_reobertura_lhm(2), std::chrono::seconds(10));
    EXPECT_EQ(espera_reobertura_lhm(4), std::chrono::seconds(40));
    EXPECT_EQ(espera_reobertura_lhm(7), std::chrono::seconds(300));
    EXPECT_EQ(espera_reobertura_lhm(60), std::chrono::seconds(300));

    monitor.estat_obrir = EstatOberturaMonitor::error;
    monitor.error_obrir = "CLR no carregat";
    EXPECT_EQ(_dash_temperature_lhm_direct().text,
              QStringLiteral("LHM directe no disponible · CLR no carregat"));
    rellotge.ara_monotonic += std::chrono::seconds(4);
    // Within the wait: the same reason, no new opening.
    EXPECT_EQ(_dash_temperature_lhm_direct().text,
              QStringLiteral("LHM directe no disponible · CLR no carregat"));
    EXPECT_EQ(monitor.obertures, 1);
    rellotge.ara_monotonic += std::chrono::seconds(1);
    _dash_temperature_lhm_direct();
    EXPECT_EQ(monitor.obertures, 2);
    rellotge.ara_monotonic += std::chrono::seconds(9);
    _dash_temperature_lhm_direct();
    EXPECT_EQ(monitor.obertures, 2);  // second failure: 10 s
    rellotge.ara_monotonic += std::chrono::seconds(1);
    monitor.estat_obrir = EstatOberturaMonitor::oberta;
    monitor.valors = {temp("Core Max", 70.0)};
    EXPECT_EQ(_dash_temperature_lhm_direct().valor, 70.0);
    EXPECT_EQ(monitor.obertures, 3);
}

TEST_F(TemperaturaCpu, MarquesDeDescarregaNomesEnCarpetaProtegida) {
    proteccio.protegida = false;
    monitor.estat_obrir = EstatOberturaMonitor::sense_fitxer;
    _dash_temperature_windows();
    _dash_temperature_windows();
    EXPECT_EQ(monitor.marques, 0);

    _lhm_direct_reiniciar_estat();
    proteccio.protegida = true;
    _dash_temperature_windows();
    _dash_temperature_windows();
    EXPECT_EQ(monitor.marques, 1);  // once per process
}

// Closing waits for a reading that holds the lock, and never runs beside it.
TEST_F(TemperaturaCpu, TancarEsperaLaLecturaEnCurs) {
    class MonitorLent : public MonitorFals {
    public:
        std::atomic<bool> dins{false}, solapat{false};
        void actualitzar() override {
            dins = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            dins = false;
        }
        void tancar() override {
            if (dins) solapat = true;
            MonitorFals::tancar();
        }
    } lent;
    lent.valors = {temp("CPU Package", 50.0)};
    plataforma::Substitucio<plataforma::MonitorMaquinari> s_lent{lent};
    std::thread lector([] { _dash_temperature_lhm_direct(); });
    while (lent.obertures == 0) std::this_thread::yield();
    for (int i = 0; i < 20; ++i) {
        _lhm_direct_close();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    lector.join();
    EXPECT_FALSE(lent.solapat);
    EXPECT_GE(lent.tancaments, 1);
}

}  // namespace
}  // namespace vardel
