#include <gtest/gtest.h>

#include "comu/json.h"
#include "comu/text.h"
#include "core/estat_rapid_principal.h"
#include "core/instantanies_quadre.h"
#include "core/quadre_regles.h"
#include "core/sondes_estat.h"
#include "plataforma/registre.h"
#include "suport/dispositius_recordats.h"
#include "suport/formes_clau.h"
#include "suport_sondes.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

namespace {

constexpr long long GIB = 1024LL * 1024 * 1024;

InstantaniaViva viva_bona() {
    InstantaniaViva v;
    v.cpu = 12;
    v.ram = 40;
    v.disk_free = 300 * GIB;
    v.disk_total = 500 * GIB;
    v.net_active = true;
    return v;
}

class RegistreBuit : public plataforma::Registre {
public:
    std::string no_disponible() const override { return {}; }
    plataforma::ResultatRegistre<bool> existeix_clau(plataforma::ArrelRegistre,
                                                     const std::string&) const override {
        return {false, std::nullopt};
    }
    plataforma::ResultatRegistre<plataforma::ValorRegistre> llegir_valor(plataforma::ArrelRegistre,
                                                                         const std::string&,
                                                                         const std::string&) const override {
        return {std::nullopt, plataforma::ErrorRegistre{2, "no hi és", false}};
    }
};

}  // namespace

TEST(BitLockerOff, Textos) {
    const struct {
        const char* text;
        bool off;
    } casos[] = {
        {"Protecció Off · FullyDecrypted · 0%", true},
        {"Protecció On · FullyEncrypted · 100%", false},
        {"Protecci\xC2\xA2 Off · FullyDecrypted · 0%", true},  // accent deformed by a code page
        {"Protecci? OFF · Desxifrat complet · 0%", true},
        {"Protecció OFF · Desxifrat complet · 0%", true},
        {"offline", false},
        {"Protection Suspended", true},
        {"0", true},
        {"Protecció DESCONEGUDA · Xifrant · 40%", false},
        {"", false},
    };
    for (const auto& c : casos) EXPECT_EQ(_dash_bitlocker_off(QString::fromUtf8(c.text)), c.off) << c.text;
    EXPECT_FALSE(_dash_bitlocker_off(std::nullopt));
}

TEST(TextBitLocker, TokensDelScript) {
    EXPECT_EQ(
        _dash_text_bitlocker(*analitzar_json(
            R"({"Source":"cmdlet","ProtectionStatus":"On","VolumeStatus":"FullyEncrypted","EncryptionPercentage":100})")),
        QStringLiteral("Protecció On · FullyEncrypted · 100%"));
    // Enums as numbers, as ConvertTo-Json prints them without the script's casts.
    EXPECT_EQ(_dash_text_bitlocker(
                  *analitzar_json(R"({"ProtectionStatus":0,"VolumeStatus":0,"EncryptionPercentage":null})")),
              QStringLiteral("Protecció Off · FullyDecrypted"));
    EXPECT_EQ(
        _dash_text_bitlocker(*analitzar_json(
            R"({"Source":"cim","ProtectionStatus":1,"ConversionStatus":2,"EncryptionPercentage":42.5})")),
        QStringLiteral("Protecció ON · Xifrant · 42.5%"));
    EXPECT_EQ(_dash_text_bitlocker(
                  *analitzar_json(R"({"Source":"cim","ProtectionStatus":7,"ConversionStatus":9})")),
              QStringLiteral("Protecció DESCONEGUDA · Estat de xifrat desconegut"));
    EXPECT_FALSE(_dash_text_bitlocker(json()).has_value());
    // Whatever the script printed, no recovery password reaches the dashboard.
    EXPECT_EQ(_dash_text_bitlocker(json("Clau 111122-333344-555566-777788-999900-121212-343434-565656")),
              QStringLiteral("Clau [CLAU DE RECUPERACIÓ OCULTA]"));
    EXPECT_EQ(_dash_text_bitlocker(*analitzar_json(
                  R"({"ProtectionStatus":"On","VolumeStatus":"111122\r\n333344\r\n555566\r\n777788\r\n999900\r\n121212\r\n343434\r\n565656"})")),
              QStringLiteral("Protecció On · [CLAU DE RECUPERACIÓ OCULTA]"));
}

TEST(AvaluacioQuadre, ReglesDAvis) {
    const struct {
        const char* nom;
        std::function<void(InstantaniaViva&, VistaLentaQuadre&)> canvi;
        int cpu_alta;
        const char* nivell;
        const char* text;
        const char* modul;
    } casos[] = {
        {"temp 95", [](auto&, auto& s) { s.temperature = 95.4; }, 0, "ATENCIO",
         "Temperatura molt alta: 95 °C", "maquinari"},
        {"temp 104.3", [](auto&, auto& s) { s.temperature = 104.3; }, 0, "ATENCIO",
         "Temperatura molt alta: 104 °C", "maquinari"},
        {"temp 85", [](auto&, auto& s) { s.temperature = 85; }, 0, "VIGILAR", "Temperatura alta: 85 °C",
         "maquinari"},
        {"ram", [](auto& v, auto&) { v.ram = 92; }, 0, "VIGILAR", "Memòria RAM molt carregada: 92%",
         "processos"},
        {"9 de 100", [](auto& v, auto&) { v.disk_free = 9 * GIB, v.disk_total = 100 * GIB; }, 0, "ATENCIO",
         "Queda poc espai a C: 9.0 GB lliures", "espai"},
        {"20 de 100", [](auto& v, auto&) { v.disk_free = 20 * GIB, v.disk_total = 100 * GIB; }, 0, "VIGILAR",
         "Espai de C: per vigilar: 20.0 GB lliures", "espai"},
        {"120 de 1000", [](auto& v, auto&) { v.disk_free = 120 * GIB, v.disk_total = 1000 * GIB; }, 0,
         "VIGILAR", "Espai de C: per vigilar: 120.0 GB lliures", "espai"},
        {"bateria", [](auto& v, auto&) { v.battery = 15; }, 0, "VIGILAR", "Bateria baixa: 15%", "bateria"},
        {"cpu 5", [](auto& v, auto&) { v.cpu = 99; }, 5, "VIGILAR", "CPU alta de manera sostinguda: 99%",
         "processos"},
        {"passiu",
         [](auto&, auto& s) { s.defender = std::nullopt, s.defender_state = QStringLiteral("passive"); }, 0,
         "VIGILAR", "Defender està en mode passiu", "seguretat"},
        {"temps real",
         [](auto&, auto& s) { s.defender = false, s.defender_state = QStringLiteral("REALTIME_OFF"); }, 0,
         "ATENCIO", "Defender té la protecció en temps real desactivada", "seguretat"},
        {"servei",
         [](auto&, auto& s) { s.defender = false, s.defender_state = QStringLiteral("SERVICE_STOPPED"); }, 0,
         "ATENCIO", "El servei principal de Defender no està actiu", "seguretat"},
        {"desactivat",
         [](auto&, auto& s) { s.defender = false, s.defender_state = QStringLiteral("DISABLED"); }, 0,
         "ATENCIO", "Microsoft Defender Antivirus apareix desactivat", "seguretat"},
        {"tallafoc", [](auto&, auto& s) { s.firewall = false, s.firewall_off = true; }, 0, "ATENCIO",
         "Hi ha algun perfil del tallafoc desactivat", "seguretat"},
        {"bitlocker",
         [](auto&, auto& s) { s.bitlocker = QStringLiteral("Protecció Off · FullyDecrypted · 0%"); }, 0,
         "VIGILAR", "BitLocker: protecció desactivada o suspesa", "bitlocker_detall"},
        {"reinici", [](auto&, auto& s) { s.pending_reboot = true; }, 0, "VIGILAR",
         "Windows té un reinici pendent", "reinici"},
        {"hora", [](auto&, auto& s) { s.time_sync = false; }, 0, "VIGILAR",
         "L'hora de Windows no està ben sincronitzada", "hora"},
        {"disc", [](auto&, auto& s) { s.disk_health = QStringLiteral("Warning, Unhealthy"); }, 0, "ATENCIO",
         "Salut física del disc: Warning, Unhealthy", "salut_disc"},
        {"dispositius", [](auto&, auto& s) { s.device_errors = 2; }, 0, "VIGILAR",
         "Dispositius amb codi d'error: 2", "dispositius"},
        {"xarxa", [](auto& v, auto&) { v.net_active = false; }, 0, "VIGILAR",
         "No es veu cap interfície de xarxa activa amb IPv4", "xarxa"},
    };
    for (const auto& c : casos) {
        InstantaniaViva v = viva_bona();
        VistaLentaQuadre s = lenta_bona();
        c.canvi(v, s);
        const AvaluacioQuadre a = avaluar_quadre_vardel(v, s, c.cpu_alta);
        ASSERT_EQ(a.alerts.size(), 1u) << c.nom;
        EXPECT_EQ(a.alerts[0], (AvisQuadre{QString::fromUtf8(c.nivell), QString::fromUtf8(c.text),
                                           QString::fromUtf8(c.modul)}))
            << c.nom;
        EXPECT_EQ(a.level,
                  QString::fromUtf8(c.nivell) == u"ATENCIO" ? NivellQuadre::ATENCIO : NivellQuadre::VIGILAR)
            << c.nom;
    }
}

TEST(AvaluacioQuadre, SenseAvis) {
    const struct {
        const char* nom;
        std::function<void(InstantaniaViva&, VistaLentaQuadre&)> canvi;
        int cpu_alta;
    } casos[] = {
        {"cpu 4", [](auto& v, auto&) { v.cpu = 99; }, 4},
        {"bateria endollada", [](auto& v, auto&) { v.battery = 15, v.plugged = true; }, 0},
        {"starting",
         [](auto&, auto& s) { s.defender = std::nullopt, s.defender_state = QStringLiteral("STARTING"); }, 0},
        {"temp 84.9", [](auto&, auto& s) { s.temperature = 84.9; }, 0},
        {"un altre antivirus",
         [](auto&, auto& s) {
             s.defender = true, s.defender_state = QStringLiteral("OTHER_ANTIVIRUS"),
             s.defender_other_antivirus = QStringLiteral("Kaspersky Standard");
         },
         0},
        {"disc 7 % amb més de 25 GiB",
         [](auto& v, auto&) { v.disk_free = 151 * GIB, v.disk_total = 1000 * GIB; }, 0},
    };
    for (const auto& c : casos) {
        InstantaniaViva v = viva_bona();
        VistaLentaQuadre s = lenta_bona();
        c.canvi(v, s);
        EXPECT_TRUE(avaluar_quadre_vardel(v, s, c.cpu_alta).alerts.empty()) << c.nom;
    }
}

TEST(AvaluacioQuadre, Veredictes) {
    auto a = avaluar_quadre_vardel(viva_bona(), lenta_bona());
    EXPECT_EQ(a.level, NivellQuadre::OK);
    EXPECT_EQ(a.summary, u"PC EN BON ESTAT · Jo ho deixaria així.");

    VistaLentaQuadre s = lenta_bona();
    s.bitlocker.reset();
    EXPECT_EQ(avaluar_quadre_vardel(viva_bona(), s).level, NivellQuadre::OK);

    for (auto buidar : std::vector<std::function<void(VistaLentaQuadre&)>>{
             [](auto& x) { x.time_sync.reset(); }, [](auto& x) { x.defender.reset(); },
             [](auto& x) { x.firewall.reset(); }, [](auto& x) { x.pending_reboot.reset(); },
             [](auto& x) { x.disk_health.reset(); }, [](auto& x) { x.device_errors.reset(); }}) {
        s = lenta_bona();
        buidar(s);
        a = avaluar_quadre_vardel(viva_bona(), s);
        EXPECT_EQ(a.level, NivellQuadre::INCOMPLET);
        EXPECT_EQ(a.summary, u"COMPROVACIÓ INCOMPLETA · Encara no puc dir que tot està bé.");
        EXPECT_TRUE(a.alerts.empty());
    }

    // A network reading that failed is incomplete, not an alert.
    InstantaniaViva v = viva_bona();
    v.net_active = false;
    v.net_error = true;
    a = avaluar_quadre_vardel(v, lenta_bona());
    EXPECT_EQ(a.level, NivellQuadre::INCOMPLET);
    EXPECT_TRUE(a.alerts.empty());

    s = lenta_bona();
    s.pending_reboot = true;
    s.firewall = false;
    a = avaluar_quadre_vardel(viva_bona(), s);
    EXPECT_EQ(a.level, NivellQuadre::ATENCIO);
    EXPECT_EQ(a.summary, u"ATENCIÓ · Hi ha alguna cosa que convé mirar.");
    ASSERT_EQ(a.alerts.size(), 2u);
    EXPECT_EQ(a.alerts[0].module, u"seguretat");
    EXPECT_EQ(a.alerts[1].module, u"reinici");

    s = lenta_bona();
    s.pending_reboot = true;
    s.time_sync = false;
    a = avaluar_quadre_vardel(viva_bona(), s);
    EXPECT_EQ(a.level, NivellQuadre::VIGILAR);
    EXPECT_EQ(a.summary, u"2 cosa/es per revisar · Cap canvi automàtic.");
}

namespace {

struct InstantaniaLentaWindows : ::testing::Test {
    EntornFals entorn;
    ProcessosFals processos;
    RellotgeFals rellotge;
    RegistreBuit registre;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
    SubstitucioRellotge s3{rellotge};
    plataforma::Substitucio<plataforma::Registre> s5{registre};
    std::string script = fixture_core("estat_lent_be.json");
    std::string defender = fixture_core("defender_actiu.json");
    std::vector<plataforma::ResultatProces> w32tm = {acabat(0, fixture_core("w32tm_sincronitzat_en.txt"))};
    std::size_t w32tm_cridat = 0;

    void SetUp() override {
        _dash_reiniciar_confirmacio_defender();
        processos.respondre = [this](const plataforma::PeticioProces& p) {
            if (es_script_lent(p)) return acabat(0, script);
            if (es_script_defender(p)) return acabat(0, defender);
            if (es_w32tm(p)) return w32tm[std::min(w32tm_cridat++, w32tm.size() - 1)];
            return acabat(1, "");
        };
    }
    void TearDown() override { _dash_reiniciar_confirmacio_defender(); }
};

}  // namespace

TEST_F(InstantaniaLentaWindows, TotBe) {
    const InstantaniaLenta s = _dash_slow_status_windows();
    EXPECT_EQ(s.defender, true);
    EXPECT_EQ(s.defender_state, u"ACTIVE");
    EXPECT_EQ(s.firewall, true);
    EXPECT_EQ(s.pending_reboot, false);  // from the registry reader
    EXPECT_EQ(s.bitlocker, QStringLiteral("Protecció On · FullyEncrypted · 100%"));
    EXPECT_EQ(s.disk_health, u"Healthy");
    EXPECT_EQ(s.device_errors, 0);
    EXPECT_EQ(s.time_sync, true);
    EXPECT_EQ(w32tm_cridat, 1u);
    // The slow script reads as UTF-8, with the system's PowerShell and the prologue.
    const auto& primera = processos.peticions.front();
    EXPECT_EQ(primera.args.front(), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_EQ(primera.args.back().rfind(std::string(PROLEG_UTF8_POWERSHELL), 0), 0u);
    EXPECT_EQ(primera.limit, std::chrono::milliseconds(25000));
    const auto w = std::find_if(processos.peticions.begin(), processos.peticions.end(), es_w32tm);
    ASSERT_NE(w, processos.peticions.end());
    EXPECT_EQ(w->args, (std::vector<std::string>{"C:\\Windows\\System32\\w32tm.exe", "/query", "/status"}));
}

// A policy turned the firewall off while the local settings still say on: the dashboard
// judges what Windows enforces, the active store.
TEST_F(InstantaniaLentaWindows, TallafocSegonsElQueWindowsAplica) {
    const std::string local = script;
    const std::string aplicat = fixture_core("estat_lent_tallafoc_politica.json");
    processos.respondre = [&](const plataforma::PeticioProces& p) {
        if (es_script_lent(p))
            return acabat(0, p.args.back().find("Get-NetFirewallProfile -PolicyStore ActiveStore") != std::string::npos
                                 ? aplicat
                                 : local);
        if (es_script_defender(p)) return acabat(0, defender);
        if (es_w32tm(p)) return acabat(0, fixture_core("w32tm_sincronitzat_en.txt"));
        return acabat(1, "");
    };
    const InstantaniaLenta s = _dash_slow_status_windows();
    EXPECT_EQ(s.firewall, false);
    VistaLentaQuadre vista = lenta_bona();
    static_cast<InstantaniaLenta&>(vista) = s;
    const AvaluacioQuadre a = avaluar_quadre_vardel(viva_bona(), vista);
    EXPECT_NE(a.level, NivellQuadre::OK);
    EXPECT_NE(a.summary, u"PC EN BON ESTAT · Jo ho deixaria així.");
}

// A PC in use: 60 devices there now and 14 that Windows remembers but cannot see (Present
// false, code 45). Those are not device errors, in the main window nor on the dashboard; a
// present device with code 28 still is.
TEST_F(InstantaniaLentaWindows, DispositiusRecordatsNoSonErrors) {
    struct Cas {
        const char* nom;
        std::vector<long long> codis;
        long long errors;
        CasellaEstat principal;
        const char* targeta;
        std::vector<AvisQuadre> avisos;
    };
    const Cas casos[] = {
        {"només recordats", {}, 0,
         {QStringLiteral("BÉ"), QStringLiteral("cap codi d'error"), NivellEstat::OK}, "BÉ", {}},
        {"un present amb codi 28", {0, 0, 28}, 1,
         {QStringLiteral("VIGILAR"), QStringLiteral("1 dispositiu(s) amb codi d'error"), NivellEstat::VIGILAR},
         "VIGILAR",
         {{QStringLiteral("VIGILAR"), QStringLiteral("Dispositius amb codi d'error: 1"),
           QStringLiteral("dispositius")}}},
    };
    for (const Cas& c : casos) {
        script = proves::sortida_estat_lent(proves::pc_amb_dispositius_recordats(60, 14, c.codis));
        VistaLentaQuadre vista;
        static_cast<InstantaniaLenta&>(vista) = _dash_slow_status_windows();
        EXPECT_EQ(vista.device_errors, c.errors) << c.nom;

        EstatRapidPrincipal e;
        _main_aplicar_instantania_lenta(vista, e);
        EXPECT_EQ(e.devices, c.principal) << c.nom;

        const EstatTargeta maquinari = targeta_maquinari(vista);
        EXPECT_EQ(maquinari.valor, QString::fromUtf8(c.targeta)) << c.nom;
        EXPECT_TRUE(maquinari.detall.contains(QStringLiteral("Dispositius amb codi d'error: %1").arg(c.errors)))
            << c.nom;
        const AvaluacioQuadre a = avaluar_quadre_vardel(viva_bona(), vista);
        EXPECT_EQ(a.alerts, c.avisos) << c.nom;
        if (c.avisos.empty()) {
            EXPECT_EQ(a.summary, u"PC EN BON ESTAT · Jo ho deixaria així.") << c.nom;
        }
    }
    // The script asks Windows for each device's presence beside its code.
    const auto lent = std::find_if(processos.peticions.begin(), processos.peticions.end(), es_script_lent);
    ASSERT_NE(lent, processos.peticions.end());
    EXPECT_NE(lent->args.back().find("Present=$_.Present;ConfigManagerErrorCode=$_.ConfigManagerErrorCode"),
              std::string::npos);
}

// Rows that are not devices, or no rows at all, are no reading: never "no device errors".
TEST(ErrorsDispositius, LlistaBuidaONoLlegidaNoEsZero) {
    EXPECT_FALSE(_dash_errors_dispositius(json()).has_value());
    EXPECT_FALSE(_dash_errors_dispositius(json::array()).has_value());
    EXPECT_FALSE(_dash_errors_dispositius(json(3)).has_value());
    // Without a presence (Windows before 10 has none) a code still counts.
    EXPECT_EQ(_dash_errors_dispositius(*analitzar_json(
                  R"([{"Present":null,"ConfigManagerErrorCode":28},{"Present":true,"ConfigManagerErrorCode":null}])")),
              1);
    // A lone row, as a list of one.
    EXPECT_EQ(_dash_errors_dispositius(*analitzar_json(R"({"Present":false,"ConfigManagerErrorCode":45})")), 0);
}

// A profile whose enforced switch reads neither True nor False (NotConfigured, or nothing)
// has not been confirmed on: the dashboard does not call the firewall good beside a
// security overview that counts it off.
TEST_F(InstantaniaLentaWindows, TallafocNoConfiguratNoEsActiu) {
    struct Cas {
        const char* nom;
        const char* perfils;
        std::optional<bool> firewall;
        QString avis;  // the dashboard's alert, if any
    };
    const QString no_confirmat = u"Hi ha algun perfil del tallafoc que Windows no confirma actiu"_s;
    const Cas casos[] = {
        {"tots True", R"([{"Name":"Domain","Enabled":"True"},{"Name":"Private","Enabled":"True"},{"Name":"Public","Enabled":"True"}])", true, {}},
        {"un NotConfigured", R"([{"Name":"Domain","Enabled":"NotConfigured"},{"Name":"Private","Enabled":"True"},{"Name":"Public","Enabled":"True"}])", false, no_confirmat},
        {"un buit", R"([{"Name":"Domain","Enabled":"True"},{"Name":"Private","Enabled":""},{"Name":"Public","Enabled":"True"}])", false, no_confirmat},
        {"un False", R"([{"Name":"Domain","Enabled":"True"},{"Name":"Private","Enabled":"True"},{"Name":"Public","Enabled":"False"}])", false, u"Hi ha algun perfil del tallafoc desactivat"_s},
        {"un False i un NotConfigured", R"([{"Name":"Domain","Enabled":"NotConfigured"},{"Name":"Private","Enabled":"True"},{"Name":"Public","Enabled":"False"}])", false, u"Hi ha algun perfil del tallafoc desactivat"_s},
        {"cap perfil", "null", std::nullopt, {}},
    };
    const json be = *analitzar_json(fixture_core("estat_lent_be.json"));
    for (const Cas& c : casos) {
        json resposta = be;
        resposta["Firewall"] = *analitzar_json(c.perfils);
        script = resposta.dump();
        VistaLentaQuadre vista;
        static_cast<InstantaniaLenta&>(vista) = _dash_slow_status_windows();
        EXPECT_EQ(vista.firewall, c.firewall) << c.nom;
        const AvaluacioQuadre a = avaluar_quadre_vardel(viva_bona(), vista);
        EXPECT_EQ(a.level == NivellQuadre::OK, c.firewall == true) << c.nom;
        QStringList avisos;
        for (const AvisQuadre& av : a.alerts) avisos << av.text;
        EXPECT_EQ(avisos, c.avis.isEmpty() ? QStringList() : QStringList{c.avis}) << c.nom;
        EstatRapidPrincipal e;
        _main_aplicar_instantania_lenta(vista, e);
        EXPECT_EQ(e.security.value == u"BÉ", c.firewall == true) << c.nom;
    }
    // The profiles come from what Windows enforces, each switch as its text.
    const auto lent = std::find_if(processos.peticions.begin(), processos.peticions.end(), es_script_lent);
    ASSERT_NE(lent, processos.peticions.end());
    EXPECT_NE(lent->args.back().find("Get-NetFirewallProfile -PolicyStore ActiveStore"), std::string::npos);
    EXPECT_NE(lent->args.back().find("Enabled=[string]$_.Enabled"), std::string::npos);
}

TEST_F(InstantaniaLentaWindows, ProblemesIHoraDolentaDuesVegades) {
    script = fixture_core("estat_lent_problemes.json");
    w32tm = {acabat(0, fixture_core("w32tm_no_sincronitzat_de_cp850.txt"))};
    const InstantaniaLenta s = _dash_slow_status_windows();
    EXPECT_EQ(s.firewall, false);
    EXPECT_EQ(s.bitlocker, QStringLiteral("Protecció OFF · Desxifrat complet · 0%"));
    EXPECT_EQ(s.disk_health, u"Warning, Unhealthy");
    EXPECT_EQ(s.device_errors, 3);
    // The script said pending; the registry reader, which found nothing, wins.
    EXPECT_EQ(s.pending_reboot, false);
    EXPECT_EQ(s.time_sync, false);
    EXPECT_EQ(w32tm_cridat, 2u);
    EXPECT_EQ(rellotge.dormit, std::chrono::milliseconds(1500));
}

TEST_F(InstantaniaLentaWindows, SegonaConsultaFalladaMantéElVeredicte) {
    w32tm = {acabat(0, "Leap Indicator: 0(no warning)\nStratum: 0 (unspecified)\n"), no_iniciat("no")};
    EXPECT_EQ(_dash_slow_status_windows().time_sync, false);
    w32tm = {acabat(0, "Stratum: 0 (unspecified)"), acabat(0, fixture_core("w32tm_sincronitzat_en.txt"))};
    w32tm_cridat = 0;
    EXPECT_EQ(_dash_slow_status_windows().time_sync, true);
    w32tm = {acabat(1, "error")};
    w32tm_cridat = 0;
    EXPECT_FALSE(_dash_slow_status_windows().time_sync.has_value());
}

// A status in a language without the English and Spanish words, or a text that is no status
// report, must not read as a synchronised clock on the dashboard nor in the main window.
TEST_F(InstantaniaLentaWindows, HoraEnAltresIdiomesISenseInforme) {
    struct Cas {
        const char* nom;
        std::string text;
        std::optional<bool> time_sync;
        NivellQuadre nivell;
        const char* targeta;
        const char* linia;
    };
    const Cas casos[] = {
        {"alemany, rellotge lliure",
         "Sprungindikator: 3(nicht synchronisiert)\r\nStratum: 0 (nicht angegeben)\r\nPr\x84zision: -23 "
         "(119.209ns "
         "pro Tick)\r\nQuelle: Free-running System Clock\r\nAbrufintervall: 10 (1024s)\r\n",
         false, NivellQuadre::VIGILAR, "VIGILAR", "Hora sincronitzada: No"},
        {"francès, rellotge lliure",
         "Indicateur de saut : 3(non synchronis\x82)\r\nStrate : 0 (non sp\x82"
         "cifi\x82)\r\n"
         "Source : Free-running System Clock\r\n",
         false, NivellQuadre::VIGILAR, "VIGILAR", "Hora sincronitzada: No"},
        {"català, salt 3",
         "Indicador de salt: 3(no sincronitzat)\r\nEstrat: 2 (refer\x8Ancia secund\x85ria)\r\n"
         "Font: time.windows.com,0x9\r\n",
         false, NivellQuadre::VIGILAR, "VIGILAR", "Hora sincronitzada: No"},
        {"cap informe d'estat", "The command completed successfully.\r\n", std::nullopt,
         NivellQuadre::INCOMPLET, "INCOMPLET", "Hora sincronitzada: sense dada"},
    };
    for (const Cas& c : casos) {
        w32tm = {acabat(0, c.text)};
        w32tm_cridat = 0;
        VistaLentaQuadre vista;
        static_cast<InstantaniaLenta&>(vista) = _dash_slow_status_windows();
        EXPECT_EQ(vista.time_sync, c.time_sync) << c.nom;
        const AvaluacioQuadre a = avaluar_quadre_vardel(viva_bona(), vista);
        EXPECT_EQ(a.level, c.nivell) << c.nom;
        EXPECT_NE(a.summary, u"PC EN BON ESTAT · Jo ho deixaria així.") << c.nom;
        EXPECT_TRUE(targeta_windows(vista).detall.contains(QString::fromUtf8(c.linia))) << c.nom;
        EstatRapidPrincipal e;
        _main_aplicar_instantania_lenta(vista, e);
        EXPECT_EQ(e.time.value, QString::fromUtf8(c.targeta)) << c.nom;
    }
}

TEST_F(InstantaniaLentaWindows, ScriptQueNoEsJsonBuidaElsSisValors) {
    script = "Get-MpComputerStatus : error\n{";
    defender = fixture_core("defender_temps_real_off.json");
    const InstantaniaLenta s = _dash_slow_status_windows();
    EXPECT_FALSE(s.firewall.has_value());
    EXPECT_FALSE(s.bitlocker.has_value());
    EXPECT_FALSE(s.disk_health.has_value());
    EXPECT_FALSE(s.device_errors.has_value());
    EXPECT_EQ(s.pending_reboot, false);
    EXPECT_FALSE(s.defender.has_value());
    EXPECT_EQ(s.defender_state, u"STARTING");
    EXPECT_TRUE(s.defender_retry_needed);
    EXPECT_EQ(s.defender_retry_after_ms, 8000);
}

TEST_F(InstantaniaLentaWindows, CmdletsFallatsSonBuitsINoBons) {
    script = fixture_core("estat_lent_buit.json");
    VistaLentaQuadre vista;
    static_cast<InstantaniaLenta&>(vista) = _dash_slow_status_windows();
    EXPECT_FALSE(vista.firewall || vista.bitlocker || vista.disk_health || vista.device_errors);
    EXPECT_EQ(vista.defender, true);  // the confirmation's own reading
    const AvaluacioQuadre a = avaluar_quadre_vardel(viva_bona(), vista);
    EXPECT_EQ(a.level, NivellQuadre::INCOMPLET);
    EXPECT_TRUE(a.alerts.empty());
}

// The BitLocker value the dashboard shows holds no digit of a password, in any shape Windows
// prints one, nor of two fields that each hold one group.
TEST_F(InstantaniaLentaWindows, BitLockerSenseClauDeRecuperacio) {
    for (const FormaClau& f : formes_clau(false)) {
        script = R"({"Defender":true,"BitLocker":{"Source":"cmdlet","ProtectionStatus":)" +
                 json(u8(f.text)).dump() +
                 R"(,"VolumeStatus":"FullyEncrypted","EncryptionPercentage":null}})";
        const InstantaniaLenta s = _dash_slow_status_windows();
        ASSERT_TRUE(s.bitlocker) << u8(f.nom);
        EXPECT_TRUE(sense_digits_de_clau(*s.bitlocker)) << u8(f.nom) << ":\n" << u8(*s.bitlocker);
    }
    script = R"({"BitLocker":{"Source":"cmdlet","ProtectionStatus":"111122","VolumeStatus":"333344"}})";
    EXPECT_EQ(_dash_slow_status_windows().bitlocker,
              QStringLiteral("Protecció [CLAU DE RECUPERACIÓ OCULTA]"));
}

TEST(InstantaniaLenta, ForaDeWindowsValorsInicials) {
    EntornFals entorn;
    entorn.windows = false;
    ProcessosFals processos;
    plataforma::Substitucio<plataforma::Entorn> s1(entorn);
    plataforma::Substitucio<plataforma::Processos> s2(processos);
    const InstantaniaLenta s = _dash_slow_status_windows();
    EXPECT_FALSE(s.defender.has_value());
    EXPECT_EQ(s.defender_state, u"NO_DATA");
    EXPECT_FALSE(s.time_sync.has_value());
    EXPECT_TRUE(processos.peticions.empty());
}

TEST(InstantaniaViva, TaxesDeXarxa) {
    SistemaInfoFals info;
    RellotgeFals rellotge;
    plataforma::Substitucio<plataforma::SistemaInfo> s1(info);
    SubstitucioRellotge s2(rellotge);
    info.xarxa = plataforma::ComptadorsXarxa{1600, 500, 0, 0};
    info.ifs = std::vector{interficie("eth0", true, plataforma::TipusInterficie::Ethernet, {"192.168.1.5"})};
    const double ara = static_cast<double>(rellotge.ara().toMSecsSinceEpoch()) / 1000.0;
    InstantaniaViva v = _dash_live_snapshot(std::make_pair(1000ULL, 500ULL), ara - 0.1);
    EXPECT_DOUBLE_EQ(v.net_down, 3000.0);
    EXPECT_DOUBLE_EQ(v.net_up, 0.0);
    EXPECT_TRUE(v.net_active);
    EXPECT_DOUBLE_EQ(v.net_time, ara);
    ASSERT_TRUE(v.net_counter.has_value());
    EXPECT_EQ(v.net_counter->first, 1600u);
    EXPECT_DOUBLE_EQ(*v.disk_percent, 40.0);

    // Space that is neither used nor free (reserved blocks) does not count as used.
    info.disc = plataforma::UsDisc{1000, 240, 760, 24.0};
    EXPECT_DOUBLE_EQ(*_dash_live_snapshot(std::nullopt, 0).disk_percent, 24.0);
    info.disc = plataforma::UsDisc{1000, 100, 300, 25.0};
    EXPECT_DOUBLE_EQ(*_dash_live_snapshot(std::nullopt, 0).disk_percent, 25.0);

    // Counters that went back give 0, never a negative rate.
    v = _dash_live_snapshot(std::make_pair(5000ULL, 900ULL), ara - 1);
    EXPECT_DOUBLE_EQ(v.net_down, 0.0);
    EXPECT_DOUBLE_EQ(v.net_up, 0.0);
}

TEST(InstantaniaViva, InterficiesQueNoCompten) {
    SistemaInfoFals info;
    plataforma::Substitucio<plataforma::SistemaInfo> s1(info);
    using T = plataforma::TipusInterficie;
    info.ifs = std::vector{interficie("lo", true, T::Bucle, {"127.0.0.1"}),
                           interficie("Loopback Pseudo-Interface 1", true, T::Ethernet, {"127.0.0.1"}),
                           interficie("Teredo", true, T::Tunel, {"10.0.0.2"}),
                           interficie("WFP filter", true, T::Filtre, {"192.168.1.9"}),
                           interficie("Ethernet", true, T::Ethernet, {"169.254.10.3"}),
                           interficie("Wi-Fi", false, T::Wifi, {"192.168.1.7"})};
    InstantaniaViva v = _dash_live_snapshot();
    EXPECT_FALSE(v.net_active);
    EXPECT_FALSE(v.net_error);
    EXPECT_EQ(avaluar_quadre_vardel(v, lenta_bona()).alerts.back().module, u"xarxa");

    info.ifs.reset();
    v = _dash_live_snapshot();
    EXPECT_TRUE(v.net_error);
    info.hi_es = false;
    v = _dash_live_snapshot();
    EXPECT_FALSE(v.ram.has_value());
    EXPECT_FALSE(v.net_active);
    EXPECT_TRUE(v.net_error);
    EXPECT_EQ(avaluar_quadre_vardel(v, lenta_bona()).level, NivellQuadre::INCOMPLET);
}

TEST(InstantaniaViva, CpuDesDeLaInstantaniaAnterior) {
    SistemaInfoFals info;
    plataforma::Substitucio<plataforma::SistemaInfo> s(info);
    info.cpu = {100, 50};
    _dash_live_snapshot();
    info.cpu = {200, 75};
    EXPECT_EQ(_dash_live_snapshot().cpu, 75.0);
    EXPECT_EQ(_dash_live_snapshot().cpu, 0.0);  // no time passed: idle, not a spike
}
