#include <gtest/gtest.h>

#include "comu/rellotge.h"
#include "comu/rutes_windows.h"
#include "comu/valors.h"
#include "suport/falsos.h"

using namespace vardel;
using nlohmann::json;

TEST(BoolCat, NomesBooleansExactes) {
    EXPECT_EQ(_bool_cat(json(true)), QStringLiteral("SÍ"));
    EXPECT_EQ(_bool_cat(json(false)), QStringLiteral("NO"));
    for (const json& v : {json(1), json(0), json("True"), json()})
        EXPECT_EQ(_bool_cat(v), QStringLiteral("—")) << v.dump();
    EXPECT_EQ(_bool_cat(std::optional<bool>()), QStringLiteral("—"));
}

TEST(AccioTallafoc, TextosExactes) {
    EXPECT_EQ(_format_firewall_action(json("  Block ")), QStringLiteral("Bloquejar"));
    EXPECT_EQ(_format_firewall_action(json("Allow")), QStringLiteral("Permetre"));
    EXPECT_EQ(_format_firewall_action(json("NotConfigured")), QStringLiteral("Per defecte de Windows"));
    EXPECT_EQ(_format_firewall_action(json("allow")), QStringLiteral("allow"));
    EXPECT_EQ(_format_firewall_action(json("")), QStringLiteral("—"));
    EXPECT_EQ(_format_firewall_action(json()), QStringLiteral("—"));
}

TEST(DataIso, FormesDeRoundTrip) {
    const auto set = _parse_iso_datetime(QStringLiteral("2024-03-05T10:20:30.1234567+02:00"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->data, QDate(2024, 3, 5));
    EXPECT_EQ(set->hora, QTime(10, 20, 30));
    EXPECT_EQ(set->microsegons, 123456);
    EXPECT_EQ(set->desplacament, 7200);
    EXPECT_EQ(set->a_qdatetime().toUTC(), QDateTime(QDate(2024, 3, 5), QTime(8, 20, 30, 123), Qt::UTC));

    const auto z = _parse_iso_datetime(QStringLiteral("2024-03-05T10:20:30Z"));
    ASSERT_TRUE(z);
    EXPECT_EQ(z->desplacament, 0);

    const auto sense_zona = _parse_iso_datetime(QStringLiteral(" 2024-03-05 10:20:30 "));
    ASSERT_TRUE(sense_zona);
    EXPECT_FALSE(sense_zona->desplacament);

    EXPECT_TRUE(_parse_iso_datetime(QStringLiteral("2024-03-05")));
    EXPECT_TRUE(_parse_iso_datetime(QStringLiteral("2024-03-05T10:20")));
    EXPECT_EQ(_parse_iso_datetime(QStringLiteral("2024-03-05T10:20:30-05:30"))->desplacament,
              -(5 * 3600 + 30 * 60));
    for (const char* dolent : {"05/03/2024 10:20:30", "", "   ", "2024-13-01", "2024-02-30T00:00:00",
                               "2024-03-05T25:00:00", "ahir"}) {
        EXPECT_FALSE(_parse_iso_datetime(QString::fromUtf8(dolent))) << dolent;
    }
    EXPECT_FALSE(_parse_iso_datetime(json(20240305)));
}

namespace {
class RellotgeFix : public Rellotge {
public:
    QDateTime moment;
    QDateTime ara() const override { return moment; }
};
}  // namespace

TEST(DiesDesDe, DiesSencersINegatiusAZero) {
    RellotgeFix rellotge;
    rellotge.moment = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    SubstitucioRellotge s(rellotge);
    EXPECT_EQ(_dies_des_de(_parse_iso_datetime(QStringLiteral("2026-12-13T11:00:00Z"))), 2);
    EXPECT_EQ(_dies_des_de(_parse_iso_datetime(QStringLiteral("2026-12-13T14:00:00+02:00"))), 2);
    EXPECT_EQ(_dies_des_de(_parse_iso_datetime(QStringLiteral("2026-12-16T12:00:00Z"))), 0);
    EXPECT_EQ(_dies_des_de(std::nullopt), std::nullopt);
}

TEST(RutesWindows, ArrelDeLaUnitat) {
    const struct {
        const char* ruta;
        const char* arrel;
    } casos[] = {
        {"C:\\Users\\x\\file.txt", "C:\\"},
        {"D:", "D:\\"},
        {"e:/dades/a", "E:\\"},
        {"\\\\servidor\\recurs\\carpeta\\f.txt", "\\\\servidor\\recurs\\"},
        {"\\\\?\\C:\\llarg\\cami", "C:\\"},
        {"\\\\?\\UNC\\srv\\share\\x", "\\\\srv\\share\\"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(arrel_unitat(QString::fromUtf8(c.ruta)), QString::fromUtf8(c.arrel)) << c.ruta;
#ifndef _WIN32
    EXPECT_EQ(arrel_unitat(QStringLiteral("/home/x")), QStringLiteral("/home/x"));
    EXPECT_TRUE(arrel_unitat(QStringLiteral("relativa")).startsWith(u'/'));
#endif
    EXPECT_TRUE(es_ruta_absoluta_windows(QStringLiteral("C:\\x")));
    EXPECT_FALSE(es_ruta_absoluta_windows(QStringLiteral("C:x")));
    EXPECT_FALSE(es_ruta_absoluta_windows(QStringLiteral("\\\\servidor")));
    EXPECT_TRUE(mateixa_ruta_windows(QStringLiteral("c:\\Users\\"), QStringLiteral("C:/users")));
    EXPECT_FALSE(mateixa_ruta_windows(QStringLiteral("C:\\a"), QStringLiteral("C:\\b")));
}

namespace vardel {
namespace {

// Only a plain name or a fixed path below the system folder becomes a tool's path.
TEST(EinaSistema, NomesNomsINomesSotaLaCarpetaDelSistema) {
    proves::EntornFals entorn;
    entorn.windows = true;
    entorn.sistema = "C:\\Windows\\System32";
    plataforma::Substitucio<plataforma::Entorn> amb_entorn{entorn};
    const struct {
        const char* eina;
        const char* ruta;
    } casos[] = {
        {"w32tm.exe", "C:\\Windows\\System32\\w32tm.exe"},
        {"sfc", "C:\\Windows\\System32\\sfc.exe"},
        {"wbem\\WMIC.exe", "C:\\Windows\\System32\\wbem\\WMIC.exe"},
        {"powershell.exe", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {"explorer.exe", "C:\\Windows\\explorer.exe"},
        {"", ""},
        {"..\\explorer.exe", ""},
        {"wbem\\..\\..\\x.exe", ""},
        {"..", ""},
        {".\\cmd.exe", ""},
        {"\\cmd.exe", ""},
        {"wbem\\", ""},
        {"wbem\\\\x.exe", ""},
        {"D:\\eines\\x.exe", ""},
        {"cmd.exe:flux", ""},
        {"../cmd.exe", ""},
    };
    for (const auto& c : casos) EXPECT_EQ(plataforma::ruta_eina_sistema(c.eina), c.ruta) << c.eina;
}

}  // namespace
}  // namespace vardel
