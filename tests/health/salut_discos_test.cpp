#include <gtest/gtest.h>

#include <map>

#include "comu/nucli_executor.h"
#include "health/salut_discos.h"
#include "plataforma/temperatura_disc.h"
#include "suport/falsos.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;
using proves::acabat;
using proves::fixture;

// The driver's answer: header (critical, warning) and sensor entries (index, temperature).
std::vector<std::uint8_t> resposta_driver(int critic, int avis,
                                          const std::vector<std::pair<int, int>>& sensors,
                                          int declarats = -1) {
    std::vector<std::uint8_t> d(24 + 16 * sensors.size(), 0);
    const auto posar16 = [&](std::size_t i, int v) {
        d[i] = static_cast<std::uint8_t>(v & 0xFF);
        d[i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    };
    d[0] = 24;  // version
    d[4] = static_cast<std::uint8_t>(d.size());
    posar16(8, critic);
    posar16(10, avis);
    posar16(12, declarats < 0 ? static_cast<int>(sensors.size()) : declarats);
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        posar16(24 + 16 * i, sensors[i].first);
        posar16(24 + 16 * i + 2, sensors[i].second);
        posar16(24 + 16 * i + 4, 80);
    }
    return d;
}

TEST(TemperaturaDirecta, DescodificarBytes) {
    auto r = descodificar_temperatura_disc(resposta_driver(80, 70, {{1, 39}, {0, 44}}));
    ASSERT_TRUE(r.dades);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.dades->temperature, 44);  // index 0 is the main sensor
    EXPECT_EQ(r.dades->warning, 70);
    EXPECT_EQ(r.dades->critical, 80);
    EXPECT_EQ(r.dades->version, 24u);
    EXPECT_EQ(r.dades->size, 56u);
    ASSERT_EQ(r.dades->sensors.size(), 2u);
    EXPECT_EQ(r.dades->sensors[0].index, 1u);
    EXPECT_EQ(r.dades->sensors[0].over_threshold, 80);

    // No index 0: the first. A missing critical (-32768) leaves the warning.
    r = descodificar_temperatura_disc(resposta_driver(-32768, 70, {{2, 51}}));
    EXPECT_EQ(r.dades->temperature, 51);
    EXPECT_EQ(r.dades->critical, std::nullopt);
    EXPECT_EQ(r.dades->warning, 70);
    // Critical below warning: both dropped.
    r = descodificar_temperatura_disc(resposta_driver(65, 70, {{0, 40}}));
    EXPECT_EQ(r.dades->warning, std::nullopt);
    EXPECT_EQ(r.dades->critical, std::nullopt);
    // 0 and 250 are missing temperatures; negative values are read signed.
    EXPECT_EQ(descodificar_temperatura_disc(resposta_driver(0, 0, {{0, 0}})).dades->temperature,
              std::nullopt);
    EXPECT_EQ(descodificar_temperatura_disc(resposta_driver(0, 0, {{0, 250}})).dades->temperature,
              std::nullopt);
    EXPECT_EQ(descodificar_temperatura_disc(resposta_driver(0, 0, {{0, -5}})).dades->temperature, -5);
    // More entries declared than returned: only whole ones are read.
    r = descodificar_temperatura_disc(resposta_driver(0, 0, {{0, 33}}, 4));
    EXPECT_EQ(r.dades->sensors.size(), 1u);
    EXPECT_EQ(r.dades->temperature, 33);
    // No entries: no temperature, thresholds kept.
    r = descodificar_temperatura_disc(resposta_driver(84, 75, {}));
    EXPECT_EQ(r.dades->temperature, std::nullopt);
    EXPECT_EQ(r.dades->warning, 75);

    r = descodificar_temperatura_disc(std::vector<std::uint8_t>(23, 0));
    EXPECT_FALSE(r.dades);
    EXPECT_EQ(r.error, u"Windows ha retornat massa poques dades."_s);
}

TEST(TemperaturaDirecta, Normalitzar) {
    EXPECT_EQ(normalitzar_valor_temperatura_windows(json(41)), 41);
    EXPECT_EQ(normalitzar_valor_temperatura_windows(json(41.0)), 41);
    EXPECT_EQ(normalitzar_valor_temperatura_windows(json("38")), 38);
    EXPECT_EQ(normalitzar_valor_temperatura_windows(json(-100)), -100);
    EXPECT_EQ(normalitzar_valor_temperatura_windows(json(200)), 200);
    for (const json& v : {json(-32768), json(-101), json(201), json("calent"), json(nullptr), json(41.5)}) {
        EXPECT_EQ(normalitzar_valor_temperatura_windows(v), std::nullopt) << v.dump();
    }
}

SalutDisc disc(const char* salut, const char* operatiu, std::optional<double> t = std::nullopt,
               std::optional<int> avis = std::nullopt, std::optional<int> critic = std::nullopt) {
    SalutDisc d;
    d.health_status = QString::fromUtf8(salut);
    d.operational_status = QString::fromUtf8(operatiu);
    d.operational_statuses = d.operational_status.split(u", "_s, Qt::SkipEmptyParts);
    d.temperature = t;
    d.temperature_warning = avis;
    d.temperature_critical = critic;
    return d;
}

TEST(CriteriSalutDisc, TaulaDeCasos) {
    auto amb = [](SalutDisc d, auto canvi) {
        canvi(d);
        return d;
    };
    struct Cas {
        SalutDisc d;
        const char* criteri;
        const char* explicacio;
    };
    const Cas casos[] = {
        {disc("Warning", "OK", 30, 50, 60), "REVISAR", "Windows informa estat de salut «Warning»."},
        {disc("Unhealthy", "OK"), "REVISAR", "Windows informa estat de salut «Unhealthy»."},
        // Each item of the list counts.
        {disc("Healthy", "OK, Predictive Failure"), "REVISAR",
         "Estat operatiu informat per Windows: OK, Predictive Failure."},
        {disc("Healthy", "Degraded"), "REVISAR", "Estat operatiu informat per Windows: Degraded."},
        {disc("Healthy", "OK", 70, 60, 70), "REVISAR",
         "Temperatura 70 °C al nivell crític informat pel disc (70 °C)."},
        {disc("Healthy", "OK", 50, 50), "VIGILAR",
         "Temperatura 50 °C arriba al llindar d'avís del disc (50 °C)."},
        {amb(disc("Healthy", "OK"), [](SalutDisc& d) { d.read_errors_total = 3; }), "VIGILAR",
         "Windows informa 3 errors totals de lectura."},
        {amb(disc("Healthy", "OK"), [](SalutDisc& d) { d.write_errors_total = 1; }), "VIGILAR",
         "Windows informa 1 errors totals d'escriptura."},
        {amb(disc("Healthy", "OK"), [](SalutDisc& d) { d.wear = 90; }), "VIGILAR",
         "Indicador de desgast informat: 90."},
        {amb(disc("Healthy", "OK"), [](SalutDisc& d) { d.wear = 89; }), "BÉ",
         "Windows informa que el disc està saludable."},
        {amb(disc("Healthy", "OK"), [](SalutDisc& d) { d.read_errors_total = 0; }), "BÉ",
         "Windows informa que el disc està saludable."},
        {disc("Healthy", "OK", 50), "BÉ",
         "Windows informa que el disc està saludable. La temperatura es mostra, però no s'usa sola per "
         "generar alarma "
         "perquè no tenim els llindars del dispositiu."},
        {disc("ok", "Online", 40, 70, 80), "BÉ", "Windows informa que el disc està saludable."},
        {disc(" HEALTHY ", ""), "BÉ", "Windows informa que el disc està saludable."},
        // Health that cannot be read is never good.
        {disc("", "OK"), "INFO INCOMPLETA", "Windows no dona prou dades per afirmar que el disc està bé."},
        {disc("Unknown", "OK", 35), "INFO INCOMPLETA",
         "Windows no dona prou dades per afirmar que el disc està bé."},
        {disc("", "Lost Communication"), "REVISAR",
         "Estat operatiu informat per Windows: Lost Communication."},
        {disc("Unknown", "OK", 75, 70), "VIGILAR",
         "Temperatura 75 °C arriba al llindar d'avís del disc (70 °C)."},
    };
    for (const Cas& c : casos) {
        const CriteriSalutDisc r = criteri_salut_disc(c.d);
        EXPECT_EQ(r.criteri, QString::fromUtf8(c.criteri))
            << c.d.health_status.toStdString() << " / " << c.d.operational_status.toStdString();
        EXPECT_EQ(r.explicacio, QString::fromUtf8(c.explicacio));
    }
}

// Answers the direct query per disk number.
class TemperaturaFalsa : public plataforma::TemperaturaDisc {
public:
    std::map<unsigned, plataforma::ConsultaTemperaturaDisc> respostes;
    mutable std::vector<unsigned> preguntats;
    mutable std::chrono::milliseconds limit{0};

    plataforma::ConsultaTemperaturaDisc consultar(unsigned n, std::chrono::milliseconds l) const override {
        preguntats.push_back(n);
        limit = l;
        const auto it = respostes.find(n);
        if (it != respostes.end()) return it->second;
        plataforma::ConsultaTemperaturaDisc r;
        r.estat = plataforma::ConsultaTemperaturaDisc::Estat::NoObert;
        r.codi = 2;
        return r;
    }
};

plataforma::ConsultaTemperaturaDisc respost(std::vector<std::uint8_t> dades) {
    plataforma::ConsultaTemperaturaDisc r;
    r.estat = plataforma::ConsultaTemperaturaDisc::Estat::Respost;
    r.dades = std::move(dades);
    return r;
}

plataforma::ConsultaTemperaturaDisc fallada(plataforma::ConsultaTemperaturaDisc::Estat e,
                                            std::uint32_t codi) {
    plataforma::ConsultaTemperaturaDisc r;
    r.estat = e;
    r.codi = codi;
    return r;
}

class SalutDiscos : public ::testing::Test {
protected:
    proves::EntornFals entorn;
    proves::ProcessosFals processos;
    TemperaturaFalsa temperatura;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
    plataforma::Substitucio<plataforma::TemperaturaDisc> s3{temperatura};
};

TEST_F(SalutDiscos, DuesFontsDeTemperatura) {
    using E = plataforma::ConsultaTemperaturaDisc::Estat;
    temperatura.respostes[1] = respost(resposta_driver(0, 0, {{0, 44}}));
    temperatura.respostes[2] = respost(resposta_driver(0, 0, {{0, 43}}));
    temperatura.respostes[3] = fallada(E::NoSuportat, 1);
    temperatura.respostes[4] = respost(resposta_driver(80, 70, {}));
    temperatura.respostes[5] = respost(resposta_driver(0, 0, {{0, 38}}));
    temperatura.respostes[6] = fallada(E::TempsEsgotat, 0);
    std::vector<SalutDisc> discs(8);
    const double comptadors[] = {41, 41, 41, 41, 0, 35, 0};
    for (std::size_t i = 0; i < 7; ++i) {
        discs[i].device_id = QString::number(i + 1);
        discs[i].temperature = comptadors[i];
    }
    discs[7].temperature = 30;  // no DeviceId
    enriquir_temperatures_directes(discs);

    EXPECT_EQ(discs[0].temperature, 44);
    EXPECT_EQ(discs[0].temperature_reliability, 41);
    EXPECT_EQ(discs[0].temperature_direct, 44);
    EXPECT_EQ(discs[0].temperature_source, u"Consulta directa Windows"_s);
    EXPECT_EQ(discs[0].temperature_note,
              u"NO coincideix amb el comptador Windows (41 °C). Vardel prioritza la consulta directa."_s);
    EXPECT_EQ(discs[1].temperature_note, u"Coincideix amb el comptador Windows (41 °C)."_s);
    // A driver that refuses keeps the counter.
    EXPECT_EQ(discs[2].temperature, 41);
    EXPECT_EQ(discs[2].temperature_source, u"Comptador Windows"_s);
    EXPECT_EQ(discs[2].temperature_note, u"Consulta directa no suportada. WinError 1."_s);
    // Thresholds without a temperature are kept, the counter stays.
    EXPECT_EQ(discs[3].temperature, 41);
    EXPECT_EQ(discs[3].temperature_warning, 70);
    EXPECT_EQ(discs[3].temperature_critical, 80);
    EXPECT_EQ(discs[3].temperature_source, u"Comptador Windows"_s);
    EXPECT_EQ(discs[3].temperature_note, QString());
    // A counter of 0 is none.
    EXPECT_EQ(discs[4].temperature_reliability, std::nullopt);
    EXPECT_EQ(discs[4].temperature, 38);
    EXPECT_EQ(discs[4].temperature_note, u"Temperatura obtinguda per consulta directa."_s);
    EXPECT_EQ(discs[5].temperature_note, u"El disc no ha respost a la consulta directa en 5 segons."_s);
    EXPECT_EQ(discs[6].temperature, std::nullopt);
    EXPECT_EQ(discs[6].temperature_source, u"No disponible"_s);
    EXPECT_EQ(discs[6].temperature_note, u"No s'ha pogut obrir \\\\.\\PhysicalDrive7. WinError 2."_s);
    EXPECT_EQ(discs[7].temperature_note, u"Sense DeviceId per contrastar."_s);
    EXPECT_EQ(discs[7].temperature_source, u"Comptador Windows"_s);
    EXPECT_EQ(temperatura.preguntats.size(), 7u);
    EXPECT_EQ(temperatura.limit, std::chrono::milliseconds(5000));

    EXPECT_EQ(llegir_temperatura_directa_windows(u" x1 "_s).error, u"DeviceId no vàlid."_s);
    EXPECT_EQ(llegir_temperatura_directa_windows(u"-1"_s).error, u"DeviceId no vàlid."_s);
    entorn.windows = false;
    EXPECT_EQ(llegir_temperatura_directa_windows(u"0"_s).error,
              u"Aquesta funció només està disponible a Windows."_s);
}

TEST_F(SalutDiscos, LectorDesDeCapturaEspanyola) {
    processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(0, fixture(u"health/salut_discos_es.json"_s));
    };
    const auto r = llegir_salut_discos_windows();
    ASSERT_FALSE(r.error) << r.error->toStdString();
    ASSERT_EQ(r.dades.size(), 2u);
    const SalutDisc& nvme = r.dades[0];  // sorted by name
    EXPECT_EQ(nvme.friendly_name, u"ADATA SX6000LNP"_s);
    EXPECT_EQ(nvme.device_id, u"0"_s);
    EXPECT_EQ(nvme.serial_number, u"0000_0000_0100_0000_00E0_4C61_7FD3_1ABF."_s);
    EXPECT_EQ(nvme.bus_type, u"NVMe"_s);
    EXPECT_EQ(nvme.size, 256060514304LL);
    EXPECT_EQ(nvme.operational_status, u"OK"_s);
    EXPECT_EQ(nvme.temperature, 42);
    EXPECT_EQ(nvme.read_errors_total, std::nullopt);  // NVMe gives no error counters
    EXPECT_EQ(nvme.wear, 0);
    const SalutDisc& hdd = r.dades[1];
    EXPECT_EQ(hdd.power_on_hours, 13460);
    EXPECT_EQ(hdd.read_errors_total, 0);
    EXPECT_EQ(criteri_salut_disc(hdd).criteri, u"BÉ"_s);

    const auto& args = processos.peticions.at(0).args;
    const QString script = QString::fromStdString(args.back());
    EXPECT_TRUE(script.startsWith(u"[Console]::OutputEncoding"_s));
    EXPECT_TRUE(script.contains(u"Get-StorageReliabilityCounter -ErrorAction Stop"_s));
    EXPECT_EQ(processos.peticions[0].limit, std::chrono::milliseconds(45000));
}

TEST_F(SalutDiscos, LectorMissatgesAccentuatsILlistes) {
    processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(0, fixture(u"health/salut_discos_en.json"_s));
    };
    auto r = llegir_salut_discos_windows();
    ASSERT_FALSE(r.error) << r.error->toStdString();
    ASSERT_EQ(r.dades.size(), 2u);
    const SalutDisc& usb = r.dades[0];
    EXPECT_EQ(usb.reliability_error, u"No se admite la operación solicitada en este dispositivo «é»."_s);
    EXPECT_EQ(usb.operational_status, u"OK"_s);
    EXPECT_EQ(usb.temperature, std::nullopt);
    EXPECT_EQ(criteri_salut_disc(usb).criteri, u"INFO INCOMPLETA"_s);
    const SalutDisc& sas = r.dades[1];
    EXPECT_EQ(sas.operational_status, u"OK, Predictive Failure"_s);
    EXPECT_EQ(sas.operational_statuses, (QStringList{u"OK"_s, u"Predictive Failure"_s}));
    EXPECT_EQ(criteri_salut_disc(sas).criteri, u"REVISAR"_s);

    // A byte that is not UTF-8 does not fail the whole read.
    processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(0, fixture(u"health/salut_discos_cp850.json"_s));
    };
    r = llegir_salut_discos_windows();
    ASSERT_FALSE(r.error) << r.error->toStdString();
    ASSERT_EQ(r.dades.size(), 1u);  // a lone object
    EXPECT_EQ(r.dades[0].reliability_error, u"Acc\uFFFDs denegat."_s);
}

TEST_F(SalutDiscos, LectorErrors) {
    struct Cas {
        plataforma::ResultatProces resposta;
        std::optional<QString> error;
    };
    const Cas casos[] = {
        {acabat(0, R"({"Disks":[],"Error":null})"), std::nullopt},
        {acabat(0, ""), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {acabat(1, "", "Get-PhysicalDisk : Acceso denegado."), u"Get-PhysicalDisk : Acceso denegado."_s},
        {acabat(0, "42"), u"Windows ha retornat un format de discos inesperat."_s},
        {proves::temps_esgotat(), u"Windows ha trigat massa a respondre."_s},
        {acabat(1, fixture(u"health/salut_discos_en.json"_s), "Get-PhysicalDisk : Error."),
         u"Get-PhysicalDisk : Error."_s},
        {acabat(3, "[]"), u"PowerShell ha retornat el codi 3."_s},
        {proves::no_iniciat("Accés denegat."), u"No s'ha pogut iniciar powershell.exe: Accés denegat."_s},
    };
    for (const Cas& c : casos) {
        processos.respondre = [&](const plataforma::PeticioProces&) { return c.resposta; };
        const auto r = llegir_salut_discos_windows();
        EXPECT_TRUE(r.dades.empty());
        EXPECT_EQ(r.error, c.error);
    }
    entorn.windows = false;
    EXPECT_EQ(llegir_salut_discos_windows().error, u"Aquesta funció només està disponible a Windows."_s);
}

// The scripts wrap every list in @() and sort the map by number; a lone text in a list's place,
// or disks out of order, which they never print, are still read as Windows means them.
TEST_F(SalutDiscos, ToleraFormesQueElsScriptsNoImprimeixen) {
    processos.respondre = [](const plataforma::PeticioProces& p) {
        if (p.args.back().find("Get-StorageReliabilityCounter") != std::string::npos)
            return acabat(0, R"({"Disks":[{"FriendlyName":"Generic USB Disk","DeviceId":"3","MediaType":"Unspecified",)"
                             R"("BusType":"USB","Size":31914983424,"HealthStatus":"Healthy","OperationalStatus":"OK"}],)"
                             R"("Error":null})");
        return acabat(0, R"({"Disks":[{"Number":2,"FriendlyName":"Generic Mass-Storage","OperationalStatus":"No Media",)"
                         R"("DriveLetters":[]},{"Number":1,"FriendlyName":"ST1000LM035-1RK172",)"
                         R"("OperationalStatus":["Online"],"DriveLetters":"D:"}],"Error":null})");
    };
    const auto salut = llegir_salut_discos_windows();
    ASSERT_FALSE(salut.error) << salut.error->toStdString();
    ASSERT_EQ(salut.dades.size(), 1u);
    EXPECT_EQ(salut.dades[0].operational_status, u"OK"_s);
    EXPECT_EQ(salut.dades[0].operational_statuses, QStringList{u"OK"_s});
    const auto mapa = llegir_mapa_discos_errors_windows();
    ASSERT_FALSE(mapa.error) << mapa.error->toStdString();
    ASSERT_EQ(mapa.dades.size(), 2u);
    EXPECT_EQ(mapa.dades[0].number, 1);
    EXPECT_EQ(mapa.dades[0].drive_letters, QStringList{u"D:"_s});
    EXPECT_EQ(mapa.dades[1].operational_status, QStringList{u"No Media"_s});
}

TEST_F(SalutDiscos, MapaDeDiscos) {
    processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(0, fixture(u"health/mapa_discos_es.json"_s));
    };
    auto r = llegir_mapa_discos_errors_windows();
    ASSERT_FALSE(r.error) << r.error->toStdString();
    ASSERT_EQ(r.dades.size(), 3u);
    EXPECT_EQ(r.dades[0].number, 0);
    EXPECT_TRUE(r.dades[0].is_boot);
    EXPECT_TRUE(r.dades[0].is_system);
    EXPECT_EQ(r.dades[0].drive_letters, QStringList{u"C:"_s});
    EXPECT_EQ(r.dades[1].number, 1);
    EXPECT_EQ(r.dades[1].drive_letters, QStringList{u"D:"_s});
    EXPECT_EQ(r.dades[1].model, u"ST1000LM035-1RK172"_s);
    EXPECT_EQ(r.dades[2].operational_status, QStringList{u"No Media"_s});
    EXPECT_TRUE(r.dades[2].drive_letters.isEmpty());
    EXPECT_EQ(processos.peticions.at(0).limit, std::chrono::milliseconds(30000));

    // A failure of Get-Disk is reported, never an empty map.
    processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(0, "{\"Disks\":[],\"Error\":\"Acceso denegado.\"}");
    };
    r = llegir_mapa_discos_errors_windows();
    EXPECT_TRUE(r.dades.empty());
    EXPECT_EQ(r.error, u"Acceso denegado."_s);
    processos.respondre = [](const plataforma::PeticioProces&) { return acabat(0, "\"x\""); };
    EXPECT_EQ(llegir_mapa_discos_errors_windows().error,
              u"Windows ha retornat un format de discos inesperat."_s);
}

}  // namespace
}  // namespace vardel
