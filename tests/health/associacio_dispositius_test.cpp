#include <gtest/gtest.h>

#include <QDateTime>
#include <nlohmann/json.hpp>

#include "health/associacio_dispositius.h"
#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "suport/falsos.h"

namespace vardel {
namespace {

using proves::acabat;
using proves::EntornFals;
using proves::fixture;
using proves::ProcessosFals;
using proves::temps_esgotat;

EsdevenimentDeviceAssociation event(std::vector<ItemEventData> data, const QString& message = {}) {
    EsdevenimentDeviceAssociation e;
    e.id = 3502;
    e.time = QStringLiteral("2026-10-01 10:00:00");
    e.data = std::move(data);
    e.message = message;
    return e;
}

DispositiuPnp pnp(const QString& name, const QString& instance) {
    DispositiuPnp d;
    d.name = name;
    d.instance_id = instance;
    d.status = QStringLiteral("OK");
    d.present = true;
    return d;
}

TEST(AssociacioIdentificadors, CandidatsIPrincipal) {
    const auto e = event({{QStringLiteral("AepId"), QStringLiteral("\"SWD\\MMDEVAPI\\{0.0.0}.{ABC}\"")},
                          {QStringLiteral("Other"), QStringLiteral("swd\\mmdevapi\\{0.0.0}.{abc}")},
                          {QStringLiteral("ParentId"), QStringLiteral("ab")},
                          {QStringLiteral("ContainerId"), QString(701, u'x')},
                          {QString(), QStringLiteral("USB\\VID_1&PID_2\\3")}},
                         QStringLiteral("Vist a HID\\VID_9,altre; i noUSB\\X"));
    const auto c = extreure_identificadors_deviceassociation(e);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].value, QStringLiteral("SWD\\MMDEVAPI\\{0.0.0}.{ABC}"));
    EXPECT_EQ(c[0].source, QStringLiteral("AepId"));
    EXPECT_EQ(c[1].source, QStringLiteral("EventData"));
    EXPECT_EQ(c[2].value, QStringLiteral("HID\\VID_9"));
    EXPECT_EQ(c[2].source, QStringLiteral("Missatge"));
    EXPECT_EQ(identificador_principal_deviceassociation(e), QStringLiteral("SWD\\MMDEVAPI\\{0.0.0}.{ABC}"));

    struct Cas {
        std::vector<ItemEventData> data;
        std::optional<QString> principal;
    };
    const Cas casos[] = {
        {{}, std::nullopt},
        {{{QStringLiteral("Device"), QStringLiteral("abc")},
          {QStringLiteral("DeviceInstanceId"), QStringLiteral("X\\1")}},
         QStringLiteral("X\\1")},
        {{{QStringLiteral("Parent"), QStringLiteral("pare")},
          {QStringLiteral("DeviceId"), QStringLiteral("dev")}},
         QStringLiteral("dev")},
        {{{QStringLiteral("Container"), QStringLiteral("cont")},
          {QStringLiteral("Parent"), QStringLiteral("P\\Q")}},
         QStringLiteral("P\\Q")},
        {{{QStringLiteral("Container"), QStringLiteral("cont")}}, QStringLiteral("cont")},
    };
    for (const Cas& k : casos)
        EXPECT_EQ(identificador_principal_deviceassociation(event(k.data)), k.principal);
    EXPECT_EQ(_netejar_identificador_dispositiu(QStringLiteral("  \"'ab'\" ..;")), QStringLiteral("ab'\" "));
    EXPECT_EQ(_netejar_identificador_dispositiu(QStringLiteral(" \"'ab'\";,.")), QStringLiteral("ab'\""));
    EXPECT_EQ(nom_fitxer_windows(QStringLiteral("C:\\Windows\\System32\\svchost.exe")),
              QStringLiteral("svchost.exe"));
    EXPECT_EQ(nom_fitxer_windows(QStringLiteral("svchost.exe")), QStringLiteral("svchost.exe"));
}

TEST(AssociacioIdentificadors, ResolucioPnp) {
    const std::vector<DispositiuPnp> d = {pnp(QStringLiteral("A"), QStringLiteral("USB\\VID_1\\AAAA1111")),
                                          pnp(QStringLiteral("B"), QStringLiteral("USB\\VID_1\\AAAA2222")),
                                          pnp(QStringLiteral("C"), QStringLiteral("HID\\ZZZ\\1234567"))};
    auto r = resoldre_identificador_pnp(QStringLiteral("usb\\vid_1\\aaaa1111"), d);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, QStringLiteral("A"));
    EXPECT_EQ(r->_resolved_by, QStringLiteral("InstanceId"));
    EXPECT_FALSE(resoldre_identificador_pnp(QStringLiteral("USB\\VID_1"), d));  // two devices contain it
    r = resoldre_identificador_pnp(QStringLiteral("ZZZ\\1234"), d);             // 8 characters
    ASSERT_TRUE(r);
    EXPECT_EQ(r->_resolved_by, QStringLiteral("InstanceId parcial"));
    EXPECT_FALSE(resoldre_identificador_pnp(QStringLiteral("ZZ\\1234"), d));  // 7: never partial
    EXPECT_FALSE(resoldre_identificador_pnp(QStringLiteral(" \"\" "), d));
}

TEST(AssociacioPnputil, BlocsIContext) {
    const QString text = QString::fromStdString(fixture(QStringLiteral("health/pnputil_propietats_en.txt")));
    const auto blocs = _blocs_pnputil(text);
    ASSERT_EQ(blocs.size(), 4u);  // the banner and three devices; indented sections stay in their block
    EXPECT_TRUE(blocs[2].contains(QStringLiteral("AssociationEndpoint")));
    const std::vector<DispositiuPnp> d = {
        pnp(QStringLiteral("ADATA SX6000LNP"),
            QStringLiteral("SCSI\\DISK&VEN_NVME&PROD_ADATA_SX6000LNP\\5&1E52E1C9&0&000000")),
        pnp(QStringLiteral("Auriculars WH-1000XM4"),
            QStringLiteral("BTHENUM\\DEV_001B66123456\\7&2A1B3C4D&0&BLUETOOTHDEVICE_001B66123456"))};
    auto r = buscar_aep_pnputil(QStringLiteral(" BLUETOOTH#Bluetooth3c:f0:11:aa:bb:cc-00:1b:66:12:34:56 "),
                                text, d);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, QStringLiteral("Auriculars WH-1000XM4"));
    EXPECT_EQ(r->_resolved_by, QStringLiteral("PnPUtil + PnP"));
    EXPECT_TRUE(r->context.startsWith(QStringLiteral("Instance ID:                BTHENUM")));
    EXPECT_FALSE(r->context.contains(QStringLiteral("\n\n")));
    // A block naming two devices: found, without a device.
    r = buscar_aep_pnputil(QStringLiteral("Bluetooth#Bluetooth3c:f0:11:aa:bb:cc-99:99:99:99:99:99"), text, d);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->found);
    EXPECT_TRUE(r->name.isEmpty());
    EXPECT_EQ(r->_resolved_by, QStringLiteral("PnPUtil (propietat trobada)"));
    EXPECT_FALSE(buscar_aep_pnputil(QStringLiteral("res-de-res"), text, d));
    EXPECT_FALSE(buscar_aep_pnputil(QStringLiteral("x"), QString(), d));
}

struct Lector {
    EntornFals entorn;
    ProcessosFals processos;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
};

bool es_pnputil(const plataforma::PeticioProces& p) {
    return !p.args.empty() && QString::fromStdString(p.args[0]).endsWith(QStringLiteral("pnputil.exe"));
}

TEST(AssociacioLector, InvestigacioSencerDesDeFixtures) {
    Lector l;
    l.processos.respondre = [](const plataforma::PeticioProces& p) {
        if (es_pnputil(p)) return acabat(0, fixture(QStringLiteral("health/pnputil_propietats_en.txt")));
        const QString script = QString::fromStdString(p.args.back());
        if (script.contains(QStringLiteral("Get-PnpDevice")))
            return acabat(0, fixture(QStringLiteral("health/pnp_dispositius.json")));
        return acabat(0, fixture(QStringLiteral("health/deviceassociation_es.json")));
    };
    const auto events = llegir_deviceassociation_windows(0, 1);
    ASSERT_FALSE(events.error);
    ASSERT_EQ(events.dades.size(), 4u);
    EXPECT_EQ(events.dades[3].data.size(), 1u);  // a lone Data object is a list of one
    EXPECT_EQ(proces_client_deviceassociation(events.dades[0]), QStringLiteral("svchost.exe"));
    const auto pnps = llegir_pnp_windows();
    ASSERT_FALSE(pnps.error);
    ASSERT_EQ(pnps.dades.size(), 4u);
    EXPECT_EQ(pnps.dades[2].present, true);
    EXPECT_EQ(pnps.dades[3].present, false);
    QStringList aeps;
    for (const auto& e : events.dades) aeps << aepid_event_deviceassociation(e);
    const auto resolts = resoldre_aep_pnputil_windows(aeps, pnps.dades);
    ASSERT_FALSE(resolts.error);
    EXPECT_EQ(resolts.dades.size(), 1);  // the two spellings of one id: one lookup
    const auto grups = agrupar_deviceassociation(events.dades, pnps.dades, resolts.dades);
    ASSERT_EQ(grups.size(), 3u);
    EXPECT_EQ(grups[0].count, 2);
    EXPECT_EQ(grups[0].name, QStringLiteral("Auriculars WH-1000XM4"));
    EXPECT_EQ(grups[0].resolved_by, QStringLiteral("PnPUtil + PnP"));
    EXPECT_EQ(grups[0].client_processes,
              QStringList({QStringLiteral("StartMenuExperienceHost.exe"), QStringLiteral("svchost.exe")}));
    EXPECT_EQ(grups[0].ids, (std::vector<int>{3502, 3508}));
    EXPECT_EQ(grups[0].last_time, QStringLiteral("2026-10-01 14:22:05"));
    EXPECT_FALSE(grups[0].pnputil_context.isEmpty());
    EXPECT_EQ(grups[1].identifier, QStringLiteral("(sense identificador)"));
    EXPECT_EQ(grups[2].name, QStringLiteral("Receptor USB Logitech"));
    EXPECT_EQ(grups[2].resolved_by, QStringLiteral("InstanceId"));
    EXPECT_EQ(grups[2].status, QStringLiteral("Error"));
    EXPECT_EQ(resum_investigacio_deviceassociation(grups, 4),
              QStringLiteral(
                  "Candidat principal: Auriculars WH-1000XM4 · 2 de 4 errors (50%) · resolt per PnPUtil + "
                  "PnP · procés: StartMenuExperienceHost.exe, svchost.exe. És el primer dispositiu que convé "
                  "revisar."));
    // pnputil ran once; the values went in the environment.
    int pnputils = 0;
    for (const auto& p : l.processos.peticions) pnputils += es_pnputil(p) ? 1 : 0;
    EXPECT_EQ(pnputils, 1);
    EXPECT_EQ(l.processos.peticions[0].entorn_extra,
              (std::vector<std::pair<std::string, std::string>>{
                  {"VARDEL_DIES", "1"},
                  {"VARDEL_MAXIM", "100"},
                  {"PSModulePath", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\Modules"}}));
}

TEST(AssociacioLector, PnputilEnDiversesCodificacionsIFallades) {
    for (const char* nom : {"health/pnputil_propietats_utf16.txt", "health/pnputil_propietats_cp850.txt"}) {
        Lector l;
        l.processos.respondre = [nom](const plataforma::PeticioProces&) {
            return acabat(0, fixture(QString::fromLatin1(nom)));
        };
        const auto r = llegir_pnputil_propietats_windows(1);
        ASSERT_FALSE(r.error) << nom;
        EXPECT_TRUE(r.dades.contains(QStringLiteral("Unidad de disco"))) << nom;
        EXPECT_EQ(l.processos.peticions[0].limit, std::chrono::seconds(5));
        EXPECT_EQ(_blocs_pnputil(r.dades).size(), 4) << nom;
    }
    struct Cas {
        plataforma::ResultatProces resultat;
        const char* error;
    };
    const Cas casos[] = {
        {temps_esgotat(), "Temps esgotat (25 s) llegint propietats amb PnPUtil."},
        {acabat(1, "Usage: pnputil /add-driver", ""), "Usage: pnputil /add-driver"},
        {acabat(2, "", "Invalid argument"), "Invalid argument"},
        {acabat(3, "", ""), "PnPUtil ha retornat el codi 3."},
        {proves::no_iniciat("Accés denegat."), "No s'ha pogut iniciar pnputil.exe: Accés denegat."},
    };
    for (const Cas& c : casos) {
        Lector l;
        l.processos.respondre = [&c](const plataforma::PeticioProces&) { return c.resultat; };
        const auto r = resoldre_aep_pnputil_windows({QStringLiteral("aep")}, {});
        EXPECT_EQ(r.error, QString::fromUtf8(c.error));
        EXPECT_TRUE(r.dades.isEmpty());
    }
    Lector l;
    const auto r = resoldre_aep_pnputil_windows({QStringLiteral(" "), QString()}, {});
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(l.processos.peticions.empty());  // no id: no run
}

TEST(AssociacioLector, PeriodeSenseEsdevenimentsIFallades) {
    Lector l;
    l.processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(0, fixture(QStringLiteral("health/errors_cap_esdeveniment_es.json")));
    };
    const auto r = llegir_deviceassociation_windows();
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.dades.empty());
    EXPECT_EQ(resum_investigacio_deviceassociation(agrupar_deviceassociation(r.dades, {}, {}), 0),
              QStringLiteral("No s'ha pogut identificar cap patró."));
    l.processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(0, fixture(QStringLiteral("health/errors_acces_denegat_es.json")));
    };
    EXPECT_EQ(llegir_deviceassociation_windows().error,
              QStringLiteral("Intento de realizar una operación no autorizada."));
    EXPECT_EQ(llegir_pnp_windows().error, QStringLiteral("Intento de realizar una operación no autorizada."));

    // Each reader's own rules and texts.
    struct Cas {
        plataforma::ResultatProces resultat;
        const char* events;
        const char* pnp;
    };
    const Cas casos[] = {
        {temps_esgotat(), "Windows ha trigat massa a llegir DeviceAssociation.",
         "Temps esgotat (20 s) llegint la llista PnP."},
        {acabat(1, R"({"Events":[],"Error":null,"ErrorId":null})", "Get-WinEvent : Error."),
         "Get-WinEvent : Error.", "Get-WinEvent : Error."},
        {acabat(0, R"({"Events":"x"})"), "Windows ha retornat un format de DeviceAssociation inesperat.",
         "Windows ha retornat un format de la llista PnP inesperat."},
    };
    for (const Cas& c : casos) {
        l.processos.respondre = [&c](const plataforma::PeticioProces&) { return c.resultat; };
        EXPECT_EQ(llegir_deviceassociation_windows().error, QString::fromUtf8(c.events));
        EXPECT_EQ(llegir_pnp_windows().error, QString::fromUtf8(c.pnp));
    }
    l.processos.respondre = [](const plataforma::PeticioProces&) { return acabat(0, "{no json"); };
    ASSERT_TRUE(llegir_deviceassociation_windows().error);
    EXPECT_TRUE(llegir_deviceassociation_windows().error->startsWith(
        QStringLiteral("No s'ha pogut interpretar DeviceAssociation: ")));
    EXPECT_TRUE(llegir_pnp_windows().error->startsWith(QStringLiteral("No s'ha pogut interpretar la llista PnP: ")));
    l.entorn.windows = false;
    EXPECT_EQ(llegir_pnputil_propietats_windows().error,
              QStringLiteral("Aquesta funció només està disponible a Windows."));
}

TEST(AssociacioConclusio, Llindars) {
    auto grups_amb = [](int principal, int total) {
        GrupDeviceAssociation g;
        g.identifier = QStringLiteral("id-1");
        g.count = principal;
        g.client_processes = {QStringLiteral("svchost.exe")};
        GrupDeviceAssociation resta;
        resta.count = total - principal;
        return std::vector<GrupDeviceAssociation>{g, resta};
    };
    EXPECT_EQ(
        resum_investigacio_deviceassociation(grups_amb(7, 10), 10),
        QStringLiteral("Candidat principal encara sense nom PnP · 7 de 10 errors (70%) · AEP: id-1 · procés: "
                       "svchost.exe. Vardel ja ha aïllat l'endpoint que genera la majoria d'errors."));
    EXPECT_EQ(resum_investigacio_deviceassociation(grups_amb(5, 10), 10),
              QStringLiteral(
                  "Hi ha un candidat destacat amb 5 de 10 errors (50%), però no explica tot el problema."));
    EXPECT_EQ(resum_investigacio_deviceassociation(grups_amb(3, 10), 10),
              QStringLiteral(
                  "Els 10 errors estan repartits entre diversos identificadors; no hi ha un únic culpable "
                  "clar."));
    // Same collapsed message, any case: one group without identifier.
    const auto grups = agrupar_deviceassociation(
        {event({}, QStringLiteral("Error  de\r\nprova")), event({}, QStringLiteral("error de PROVA"))}, {},
        {});
    ASSERT_EQ(grups.size(), 1u);
    EXPECT_EQ(grups[0].count, 2);
}

}  // namespace
}  // namespace vardel

namespace vardel {
namespace {

TEST(AssociacioInvestigacio, PassosINotaDelPeu) {
    Lector l;
    bool pnp_falla = false;
    l.processos.respondre = [&pnp_falla](const plataforma::PeticioProces& p) {
        if (es_pnputil(p)) return acabat(0, fixture(QStringLiteral("health/pnputil_propietats_en.txt")));
        const QString script = QString::fromStdString(p.args.back());
        if (script.contains(QStringLiteral("Get-PnpDevice")))
            return pnp_falla ? acabat(0, fixture(QStringLiteral("health/errors_acces_denegat_es.json")))
                             : acabat(0, fixture(QStringLiteral("health/pnp_dispositius.json")));
        return acabat(0, fixture(QStringLiteral("health/deviceassociation_es.json")));
    };
    QStringList passos;
    auto r = investigar_deviceassociation(7, [&](const QString& t) { passos << t; });
    ASSERT_FALSE(r.error);
    EXPECT_EQ(passos, QStringList({QStringLiteral("1/3 · Llegint els errors DeviceAssociation 3502/3508..."),
                                   QStringLiteral("2/3 · Llegint la llista PnP de Windows..."),
                                   QStringLiteral("3/3 · Buscant 2 AEP ID dins PnPUtil /properties...")}));
    EXPECT_EQ(r.dades.grups.size(), 3u);
    EXPECT_EQ(
        nota_peu_deviceassociation(r.dades),
        QStringLiteral("PnPUtil: 1/2 AEP trobats · 1 amb dispositiu PnP identificat. · PnP: correcte."));

    pnp_falla = true;
    r = investigar_deviceassociation(7);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(
        nota_peu_deviceassociation(r.dades),
        QStringLiteral(
            "PnPUtil: 1/2 AEP trobats · 0 amb dispositiu PnP identificat. · PnP: no disponible (Intento "
            "de realizar una operación no autorizada.)."));
    EXPECT_EQ(r.dades.grups[2].name, QString());  // no PnP list: the USB receiver stays unnamed

    l.processos.respondre = [](const plataforma::PeticioProces& p) {
        if (es_pnputil(p)) return proves::temps_esgotat();
        return acabat(0, fixture(QStringLiteral("health/deviceassociation_es.json")));
    };
    r = investigar_deviceassociation(7);
    EXPECT_EQ(
        nota_peu_deviceassociation(r.dades),
        QStringLiteral(
            "PnPUtil /properties: no disponible (Temps esgotat (25 s) llegint propietats amb PnPUtil.). · "
            "PnP: correcte."));

    // Without any AepId: every count 0 and no pnputil run.
    l.processos.peticions.clear();
    l.processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(
            0,
            R"({"Events":[{"TimeCreated":"2026-10-01 10:00:00","Id":3502,"Provider":"Microsoft-Windows-DeviceAssociation","Message":"x","Data":[]}]})");
    };
    r = investigar_deviceassociation(7);
    EXPECT_EQ(
        nota_peu_deviceassociation(r.dades),
        QStringLiteral("PnPUtil: 0/0 AEP trobats · 0 amb dispositiu PnP identificat. · PnP: correcte."));
    for (const auto& p : l.processos.peticions) EXPECT_FALSE(es_pnputil(p));

    l.processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(0, fixture(QStringLiteral("health/errors_acces_denegat_es.json")));
    };
    r = investigar_deviceassociation(7);
    EXPECT_EQ(r.error, QStringLiteral("Intento de realizar una operación no autorizada."));
}

// A device that fails every two minutes logs more than the 5000 newest the investigation reads
// in a week: the status says where they stop, so that the shares read as of what was read.
TEST(AssociacioInvestigacio, UnaLecturaAlLimitDiuOnSAtura) {
    Lector l;
    const QDateTime ara(QDate(2026, 12, 16), QTime(22, 0));
    std::vector<QDateTime> hores;
    for (int i = 0; i < 7 * 24 * 30; ++i) hores.push_back(ara.addSecs(-i * 120 - 7));
    // Windows answers the script as written: its period, its provider, newest first, -First $maxim.
    l.processos.respondre = [&](const plataforma::PeticioProces& p) {
        if (es_pnputil(p)) return acabat(0, fixture(QStringLiteral("health/pnputil_propietats_en.txt")));
        const std::string& script = p.args.back();
        if (script.find("Get-PnpDevice") != std::string::npos)
            return acabat(0, fixture(QStringLiteral("health/pnp_dispositius.json")));
        for (const char* tros : {"@{LogName='System';Id=@(3502,3508);StartTime=$inici}",
                                 "Where-Object{$_.ProviderName -like '*DeviceAssociation*'}|"
                                 "Sort-Object TimeCreated -Descending|Select-Object -First $maxim|"})
            EXPECT_NE(script.find(tros), std::string::npos) << tros;
        int dies = 0, maxim = 0;
        for (const auto& [k, v] : p.entorn_extra) {
            if (k == "VARDEL_DIES") dies = std::stoi(v);
            if (k == "VARDEL_MAXIM") maxim = std::stoi(v);
        }
        nlohmann::json events = nlohmann::json::array();
        for (const QDateTime& h : hores) {
            if (h < ara.addDays(-dies) || events.size() >= static_cast<size_t>(maxim)) continue;
            events.push_back(
                {{"TimeCreated", h.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()},
                 {"Id", 3502},
                 {"Provider", "Microsoft-Windows-DeviceAssociation"},
                 {"Message", "Error en la asociación del dispositivo."},
                 {"Data", nlohmann::json::array(
                              {{{"Name", "AepId"},
                                {"Value", "Bluetooth#Bluetooth3c:f0:11:aa:bb:cc-00:1b:66:12:34:56"}}})}});
        }
        return acabat(0, nlohmann::json{{"Events", events}, {"Error", nullptr}, {"ErrorId", nullptr}}.dump());
    };
    auto r = investigar_deviceassociation(7);
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.dades.events.size(), 5000u);
    EXPECT_EQ(estat_investigacio_deviceassociation(r.dades),
              QStringLiteral(
                  "5000 errors 3502/3508 llegits · 1 identificadors/grups · les 5000 més recents, des del ") +
                  hores[4999].toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // A shorter period holds fewer than the limit: nothing is said.
    r = investigar_deviceassociation(3);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.dades.events.size(), 3u * 24 * 30);
    EXPECT_EQ(estat_investigacio_deviceassociation(r.dades),
              QStringLiteral("2160 errors 3502/3508 llegits · 1 identificadors/grups"));
}

}  // namespace
}  // namespace vardel
