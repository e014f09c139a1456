#include <gtest/gtest.h>

#include "health/errors_windows_investigacio.h"
#include "suport/powershell_fals.h"
#include "suport/sistema_info_fals.h"

using namespace vardel;
using namespace Qt::StringLiterals;

// The investigation reads the services through the inventory's reader the program hands it.
TEST(LectorsInvestigacio, ServeisDelLectorDInventari) {
    proves::ProcessosServeisFals fals;
    fals.serveis_llista = proves::serveis_de_fixture(u"inventory/serveis_scm.json");
    lectors_externs_investigacio() = {};
    instal_lar_lectors_investigacio_vardel();
    const auto r = lectors_investigacio_vardel().serveis();
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.dades.size(), 6u);
    EXPECT_EQ(r.dades[0].name, u"BITS"_s);
    EXPECT_EQ(r.dades[0].display_name, u"Background Intelligent Transfer Service"_s);
    EXPECT_EQ(r.dades[0].status, u"running"_s);
    EXPECT_EQ(r.dades[0].start_type, u"manual"_s);
    EXPECT_EQ(r.dades[0].pid, 1588);

    fals.error_serveis = "OpenSCManager: Access is denied.";
    EXPECT_EQ(lectors_investigacio_vardel().serveis().error.value_or(QString()), u"OpenSCManager: Access is denied."_s);

    EntradaInvestigacio e;
    e.area = u"Serveis"_s;
    fals.error_serveis.clear();
    const QString informe = construir_informe_investigacio(e, lectors_investigacio_vardel());
    EXPECT_FALSE(informe.contains(u"Lectura de serveis incompleta"_s)) << informe.toStdString();
    lectors_externs_investigacio() = {};
}

TEST(LectorsInvestigacio, LaXarxaEsLaLecturaRealDelsAdaptadors) {
    proves::PowerShellFals ps;
    ps.respondre_fixture("Get-NetAdapter -IncludeHidden", u"netsec/xarxa_adaptadors.json");
    lectors_externs_investigacio() = {};
    instal_lar_lectors_investigacio_vardel();
    const auto r = lectors_investigacio_vardel().xarxa();
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.dades.size(), 4u);
    EXPECT_EQ(r.dades[1].name, u"Wi-Fi"_s);
    EXPECT_EQ(r.dades[1].description, u"Qualcomm Atheros AR956x Wireless Network Adapter"_s);
    EXPECT_EQ(r.dades[1].status, u"Up"_s);
    EXPECT_EQ(r.dades[1].link_speed, u"150 Mbps"_s);
    EXPECT_EQ(r.dades[1].ipv4, u"192.168.1.130"_s);

    const EntradaInvestigacio e{u"Xarxa"_s, u"Netwtw10"_s, {}, 7};
    const QString informe = construir_informe_investigacio(e, lectors_investigacio_vardel());
    EXPECT_FALSE(informe.contains(u"Lectura de xarxa incompleta"_s)) << informe.toStdString();
    EXPECT_TRUE(informe.contains(u"- Wi-Fi · Qualcomm Atheros AR956x Wireless Network Adapter · 150 Mbps"_s))
        << informe.toStdString();

    // A failed reading stays a failure in the report.
    ps.respondre("Get-NetAdapter -IncludeHidden", proves::temps_esgotat());
    EXPECT_TRUE(construir_informe_investigacio(e, lectors_investigacio_vardel())
                    .contains(u"Lectura de xarxa incompleta: Windows ha trigat massa a llegir la configuració de xarxa."_s));
    lectors_externs_investigacio() = {};
}
