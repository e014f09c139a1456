#include <gtest/gtest.h>

#include "comu/json.h"
#include "comu/text.h"
#include "core/sondes_estat.h"
#include "suport/powershell_fals.h"
#include "suport_sondes.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

struct EntornSondes : ::testing::Test {
    PowerShellFals ps;
    RellotgeFals rellotge;
    SubstitucioRellotge s3{rellotge};

    void SetUp() override {
        _dash_reiniciar_confirmacio_defender();
        defender(u"core/defender_actiu.json");
    }
    void TearDown() override { _dash_reiniciar_confirmacio_defender(); }
    void defender(QStringView ruta) { ps.respondre_fixture(u8(SCRIPT_DEFENDER), ruta); }
    void defender(plataforma::ResultatProces resposta) {
        ps.respondre(u8(SCRIPT_DEFENDER), std::move(resposta));
    }
};

}  // namespace

TEST(ClassificarDefender, TaulaDeRegles) {
    const struct {
        const char* json;
        const char* estat;
        std::optional<bool> ok;
        const char* detall;
    } casos[] = {
        {"[1,2]", "NO_DATA", std::nullopt, "sense dada"},
        {R"({"Status":null,"WinDefendService":"Stopped"})", "NO_DATA", std::nullopt,
         "servei WinDefend: Stopped"},
        {R"({"Status":null,"WinDefendService":null})", "NO_DATA", std::nullopt, "sense dada"},
        {R"({"Status":{"AntivirusEnabled":false,"RealTimeProtectionEnabled":false,"AMServiceEnabled":false,"AMRunningMode":"Passive Mode"},"WinDefendService":"Stopped"})",
         "PASSIVE", std::nullopt, "mode passiu · WinDefend Stopped"},
        {R"({"Status":{"AntivirusEnabled":true,"RealTimeProtectionEnabled":true,"AMServiceEnabled":true,"AMRunningMode":"PASSIVE"},"WinDefendService":null})",
         "PASSIVE", std::nullopt, "mode passiu"},
        {R"({"Status":{"AntivirusEnabled":false,"RealTimeProtectionEnabled":true,"AMServiceEnabled":true,"AMRunningMode":"Normal"},"WinDefendService":"Stopped"})",
         "SERVICE_STOPPED", false, "servei WinDefend Stopped"},
        {R"({"Status":{"AntivirusEnabled":false,"RealTimeProtectionEnabled":true,"AMServiceEnabled":false,"AMRunningMode":"Normal"},"WinDefendService":"Running"})",
         "SERVICE_STOPPED", false, "servei antimalware no actiu"},
        {R"({"Status":{"AntivirusEnabled":false,"RealTimeProtectionEnabled":false,"AMServiceEnabled":true,"AMRunningMode":"Normal"},"WinDefendService":"Running"})",
         "DISABLED", false, "antivirus desactivat"},
        {R"({"Status":{"AntivirusEnabled":true,"RealTimeProtectionEnabled":false,"AMServiceEnabled":true,"AMRunningMode":"Normal"},"WinDefendService":"Running"})",
         "REALTIME_OFF", false, "protecció en temps real desactivada"},
        {R"({"Status":{"AntivirusEnabled":true,"RealTimeProtectionEnabled":true,"AMServiceEnabled":true,"AMRunningMode":"Normal"},"WinDefendService":"Running"})",
         "ACTIVE", true, "antivirus actiu · temps real actiu · mode Normal"},
        {R"({"Status":{"AntivirusEnabled":true,"RealTimeProtectionEnabled":true,"AMServiceEnabled":true,"AMRunningMode":""},"WinDefendService":null})",
         "ACTIVE", true, "antivirus actiu · temps real actiu"},
        {R"({"Status":{"AntivirusEnabled":true,"RealTimeProtectionEnabled":null,"AMServiceEnabled":true,"AMRunningMode":"Normal"},"WinDefendService":"Running"})",
         "NO_DATA", std::nullopt, "lectura parcial"},
        // A reading already classified has no Status object.
        {R"({"ok":true,"state":"ACTIVE","detail":"antivirus actiu"})", "NO_DATA", std::nullopt, "sense dada"},
        // Texts that only look like booleans are not booleans.
        {R"({"Status":{"AntivirusEnabled":"True","RealTimeProtectionEnabled":"True","AMServiceEnabled":true,"AMRunningMode":"Normal"},"WinDefendService":"Running"})",
         "NO_DATA", std::nullopt, "lectura parcial"},
    };
    for (const auto& c : casos) {
        const auto l = _dash_classificar_defender_windows(*analitzar_json(c.json));
        EXPECT_EQ(l.state, QString::fromUtf8(c.estat)) << c.json;
        EXPECT_EQ(l.ok, c.ok) << c.json;
        EXPECT_EQ(l.detail, QString::fromUtf8(c.detall)) << c.json;
    }
}

TEST(ClassificarDefender, UnAltreAntivirusActiuNoEsDefenderAturat) {
    const std::string aturat =
        R"("Status":{"AntivirusEnabled":false,"RealTimeProtectionEnabled":false,"AMServiceEnabled":false,"AMRunningMode":"Not running"},"WinDefendService":"Stopped")";
    const std::string defender_windows =
        R"({"displayName":"Windows Defender","productState":393472,"pathToSignedProductExe":"windowsdefender://"})";
    const struct {
        std::string productes;
        const char* estat;
        std::optional<bool> ok;
        const char* detall;
    } casos[] = {
        // Kaspersky on (0x41000): it protects the PC.
        {"[" + defender_windows + R"(,{"displayName":"Kaspersky Standard","productState":266240}])",
         "OTHER_ANTIVIRUS", true, "protegit per Kaspersky Standard"},
        // A lone product, not wrapped in a list, and Windows PowerShell's wrapped list.
        {R"({"displayName":"ESET Security","productState":397312})", "OTHER_ANTIVIRUS", true,
         "protegit per ESET Security"},
        {R"({"value":[{"displayName":"ESET Security","productState":397312}],"Count":1})", "OTHER_ANTIVIRUS",
         true, "protegit per ESET Security"},
        // Registered but off (0x40000), snoozed (0x42000) or expired (0x43000): the usual rules.
        {R"([{"displayName":"Kaspersky Standard","productState":262144}])", "SERVICE_STOPPED", false,
         "servei WinDefend Stopped"},
        {R"([{"displayName":"Avast","productState":270336},{"displayName":"AVG","productState":274432}])",
         "SERVICE_STOPPED", false, "servei WinDefend Stopped"},
        // Only Windows' own product, on (owner bits 0x100), even under another name.
        {R"([{"displayName":"Microsoft Defender Antivirus","productState":397568}])", "SERVICE_STOPPED",
         false, "servei WinDefend Stopped"},
        {"[" + defender_windows + "]", "SERVICE_STOPPED", false, "servei WinDefend Stopped"},
        // None registered, or Security Center not there (Server editions).
        {"[]", "SERVICE_STOPPED", false, "servei WinDefend Stopped"},
        {"null", "SERVICE_STOPPED", false, "servei WinDefend Stopped"},
        {R"("266240")", "SERVICE_STOPPED", false, "servei WinDefend Stopped"},
        // A product without a name or a state is not counted.
        {R"([{"displayName":"","productState":266240},{"displayName":"X"}])", "SERVICE_STOPPED", false,
         "servei WinDefend Stopped"},
        // Two products on, each named once.
        {R"([{"displayName":"Kaspersky Standard","productState":266240},{"displayName":"Malwarebytes","productState":"397328"},{"displayName":"Kaspersky Standard","productState":266240}])",
         "OTHER_ANTIVIRUS", true, "protegit per Kaspersky Standard, Malwarebytes"},
    };
    for (const auto& c : casos) {
        const std::string text = "{" + aturat + R"(,"AntivirusProducts":)" + c.productes + "}";
        const auto l = _dash_classificar_defender_windows(*analitzar_json(QByteArray::fromStdString(text)));
        EXPECT_EQ(l.state, QString::fromUtf8(c.estat)) << c.productes;
        EXPECT_EQ(l.ok, c.ok) << c.productes;
        EXPECT_EQ(l.detail, QString::fromUtf8(c.detall)) << c.productes;
    }

    // Defender itself active stays ACTIVE; passive or unreadable Defender with another
    // antivirus on is the other antivirus.
    const std::string kaspersky = R"([{"displayName":"Kaspersky Standard","productState":266240}])";
    const struct {
        std::string defender;
        const char* estat;
    } estats[] = {
        {R"("Status":{"AntivirusEnabled":true,"RealTimeProtectionEnabled":true,"AMServiceEnabled":true,"AMRunningMode":"Normal"},"WinDefendService":"Running")",
         "ACTIVE"},
        {R"("Status":{"AntivirusEnabled":true,"RealTimeProtectionEnabled":true,"AMServiceEnabled":true,"AMRunningMode":"Passive Mode"},"WinDefendService":"Running")",
         "OTHER_ANTIVIRUS"},
        {R"("Status":null,"WinDefendService":null)", "OTHER_ANTIVIRUS"},
    };
    for (const auto& e : estats) {
        const std::string text = "{" + e.defender + R"(,"AntivirusProducts":)" + kaspersky + "}";
        const auto l = _dash_classificar_defender_windows(*analitzar_json(QByteArray::fromStdString(text)));
        EXPECT_EQ(l.state, QString::fromUtf8(e.estat)) << e.defender;
    }
}

TEST_F(EntornSondes, LecturaExecutaPowerShellDelSistemaAmbProlegUtf8) {
    const LecturaDefender l = _dash_llegir_defender_windows();
    EXPECT_EQ(l.state, u"ACTIVE");
    ASSERT_EQ(ps.processos.peticions.size(), 1u);
    const auto& args = ps.processos.peticions[0].args;
    EXPECT_EQ(args.front(), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end() - 1),
              (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command"}));
    EXPECT_EQ(args.back().rfind(std::string(PROLEG_UTF8_POWERSHELL), 0), 0u);
    EXPECT_EQ(ps.processos.peticions[0].limit, std::chrono::milliseconds(12000));
}

TEST_F(EntornSondes, LecturaFalladaEsSenseDada) {
    const std::string actiu = fixture(u"core/defender_actiu.json");
    for (const auto& resposta : {acabat(1, actiu), acabat(0, ""), acabat(0, "no és json"), temps_esgotat(),
                                 no_iniciat("no s'ha pogut")}) {
        defender(resposta);
        const LecturaDefender l = _dash_llegir_defender_windows();
        EXPECT_EQ(l.state, u"NO_DATA");
        EXPECT_EQ(l.detail, u"sense dada");
        EXPECT_FALSE(l.ok.has_value());
    }
}

TEST_F(EntornSondes, FixturesDelScript) {
    const struct {
        const char* fixture;
        const char* estat;
    } casos[] = {{"defender_actiu.json", "ACTIVE"},
                 {"defender_temps_real_off.json", "REALTIME_OFF"},
                 {"defender_passiu.json", "PASSIVE"},
                 {"defender_sense_estat.json", "NO_DATA"},
                 {"defender_altre_antivirus.json", "OTHER_ANTIVIRUS"},
                 {"defender_aturat_sense_centre_seguretat.json", "SERVICE_STOPPED"}};
    for (const auto& c : casos) {
        defender(QStringLiteral("core/") + QString::fromUtf8(c.fixture));
        EXPECT_EQ(_dash_llegir_defender_windows().state, QString::fromUtf8(c.estat)) << c.fixture;
    }
}

TEST_F(EntornSondes, ConfirmacioAmbRellotgeFals) {
    defender(u"core/defender_temps_real_off.json");
    auto r = _dash_defender_confirmat_windows();
    EXPECT_EQ(r.state, u"STARTING");
    EXPECT_FALSE(r.ok.has_value());
    EXPECT_TRUE(r.retry_needed);
    EXPECT_EQ(r.retry_after_ms, 8000);
    EXPECT_EQ(r.first_state, u"REALTIME_OFF");
    EXPECT_EQ(r.detail, u"pendent de confirmar · Vardel ho tornarà a mirar");

    rellotge.avancar(3.5);
    r = _dash_defender_confirmat_windows();
    EXPECT_EQ(r.state, u"STARTING");
    EXPECT_EQ(r.retry_after_ms, 4500);

    rellotge.avancar(4.4);  // 7.9 s after the first
    r = _dash_defender_confirmat_windows();
    EXPECT_EQ(r.state, u"STARTING");
    EXPECT_EQ(r.retry_after_ms, 500);

    rellotge.avancar(0.1);  // 8.0 s
    r = _dash_defender_confirmat_windows();
    EXPECT_EQ(r.state, u"REALTIME_OFF");
    EXPECT_EQ(r.ok, false);
    EXPECT_TRUE(r.retried);
    EXPECT_FALSE(r.retry_needed);
    EXPECT_EQ(r.retry_after_ms, 0);
    EXPECT_FALSE(r.first_state.has_value());

    // A confirmed problem stays confirmed at once while the state does not change...
    rellotge.avancar(60);
    r = _dash_defender_confirmat_windows();
    EXPECT_EQ(r.state, u"REALTIME_OFF");
    EXPECT_FALSE(r.retry_needed);

    // ...and another doubtful state starts a new wait.
    defender(u"core/defender_passiu.json");
    r = _dash_defender_confirmat_windows();
    EXPECT_EQ(r.state, u"STARTING");
    EXPECT_EQ(r.first_state, u"PASSIVE");
    EXPECT_EQ(r.retry_after_ms, 8000);
}

TEST_F(EntornSondes, UnAltreAntivirusSAcceptaSenseEsperarINomenaElProducte) {
    // The script asks Security Center in a block of its own.
    EXPECT_NE(
        SCRIPT_DEFENDER.indexOf(u"try{$r.AntivirusProducts=@(Get-CimInstance -Namespace root/SecurityCenter2 "
                                u"-ClassName AntiVirusProduct"),
        -1);
    defender(u"core/defender_altre_antivirus.json");
    auto r = _dash_defender_confirmat_windows();
    EXPECT_EQ(r.state, u"OTHER_ANTIVIRUS");
    EXPECT_EQ(r.ok, true);
    EXPECT_EQ(r.detail, u"protegit per Kaspersky Standard");
    EXPECT_EQ(r.other_antivirus, u"Kaspersky Standard");
    EXPECT_FALSE(r.retry_needed);
    EXPECT_FALSE(r.retried);

    // Without Security Center's answer the same Defender is a doubtful reading again.
    defender(u"core/defender_aturat_sense_centre_seguretat.json");
    r = _dash_defender_confirmat_windows();
    EXPECT_EQ(r.state, u"STARTING");
    EXPECT_EQ(r.first_state, u"SERVICE_STOPPED");
    // ...and the other antivirus, back, ends the wait at once.
    rellotge.avancar(2);
    defender(u"core/defender_altre_antivirus.json");
    r = _dash_defender_confirmat_windows();
    EXPECT_EQ(r.state, u"OTHER_ANTIVIRUS");
    EXPECT_FALSE(r.retry_needed);
}

// Security Center's failure travels with the reading: a Defender that is off stays a fault, but
// its detail says that whether another product protects the computer could not be told.
TEST_F(EntornSondes, CentreDeSeguretatFallitEsDiuAlDetall) {
    EXPECT_TRUE(SCRIPT_DEFENDER.contains(QStringLiteral("catch{$r.AntivirusError=[string]$_.Exception.Message;")));
    defender(u"core/defender_aturat_sense_centre_seguretat.json");
    LecturaDefender l = _dash_llegir_defender_windows();
    EXPECT_EQ(l.state, u"SERVICE_STOPPED");
    EXPECT_EQ(l.detail, u"servei WinDefend Stopped · Centre de seguretat no llegit");
    // Read, and with only Defender registered, it is no part of the detail.
    json resposta = *analitzar_json(fixture(u"core/defender_aturat_sense_centre_seguretat.json"));
    resposta["AntivirusProducts"] = *analitzar_json(
        R"([{"displayName":"Windows Defender","productState":393472,"pathToSignedProductExe":"windowsdefender://"}])");
    resposta["AntivirusError"] = nullptr;
    defender(acabat(0, resposta.dump()));
    l = _dash_llegir_defender_windows();
    EXPECT_EQ(l.state, u"SERVICE_STOPPED");
    EXPECT_EQ(l.detail, u"servei WinDefend Stopped");
}

TEST_F(EntornSondes, ActiuTallaLaEspera) {
    defender(u"core/defender_sense_estat.json");
    EXPECT_EQ(_dash_defender_confirmat_windows().state, u"STARTING");
    rellotge.avancar(3);
    defender(u"core/defender_actiu.json");
    auto r = _dash_defender_confirmat_windows();
    EXPECT_EQ(r.state, u"ACTIVE");
    EXPECT_EQ(r.ok, true);
    EXPECT_FALSE(r.retried);
    EXPECT_FALSE(r.retry_needed);
    // The mark was cleared: a later doubtful reading starts a whole new wait.
    defender(u"core/defender_sense_estat.json");
    rellotge.avancar(6);
    r = _dash_defender_confirmat_windows();
    EXPECT_EQ(r.state, u"STARTING");
    EXPECT_EQ(r.retry_after_ms, 8000);
}

TEST_F(EntornSondes, RunnerFora_DeWindowsNoExecutaRes) {
    ps.entorn.windows = false;
    const ResultatSonda r = _dash_run({QStringLiteral("w32tm.exe"), QStringLiteral("/query")});
    EXPECT_EQ(r.codi, -1);
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_TRUE(ps.processos.peticions.empty());
    EXPECT_EQ(_dash_llegir_defender_windows().state, u"NO_DATA");
}

TEST_F(EntornSondes, RunnerResolNomsNomesALaCarpetaDelSistema) {
    ps.respondre_eina("w32tm.exe", acabat(3, "sortida\r\n", "error\r\n"));
    ResultatSonda r =
        _dash_run({QStringLiteral("w32tm.exe"), QStringLiteral("/query"), QStringLiteral("/status")}, 10);
    EXPECT_EQ(r.codi, 3);
    EXPECT_EQ(r.text, u"sortida\nerror");
    EXPECT_EQ(ps.processos.peticions.back().args.front(), "C:\\Windows\\System32\\w32tm.exe");
    EXPECT_EQ(ps.processos.peticions.back().limit, std::chrono::milliseconds(10000));

    ps.entorn.sistema.clear();
    ps.processos.peticions.clear();
    r = _dash_run({QStringLiteral("w32tm.exe")});
    EXPECT_EQ(r.codi, -1);
    EXPECT_TRUE(ps.processos.peticions.empty());

    ps.respondre_eina("w32tm.exe", temps_esgotat());
    r = _dash_run({QStringLiteral("C:\\Windows\\System32\\w32tm.exe")}, 10);
    EXPECT_EQ(r.codi, -1);
    EXPECT_FALSE(r.text.isEmpty());
}
