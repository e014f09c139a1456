#include <gtest/gtest.h>

#include "core/lectors_investigacio.h"
#include "health/errors_windows_investigacio.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace Qt::StringLiterals;

TEST(LectorsInvestigacio, LaXarxaEsLaLecturaRealDelsAdaptadors) {
    proves::PowerShellFals ps;
    ps.respondre_fixture("Get-NetAdapter -IncludeHidden", u"netsec/xarxa_adaptadors.json");
    EXPECT_EQ(lectors_investigacio_vardel().xarxa().error, std::optional<QString>(LECTOR_NO_DISPONIBLE));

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
    establir_lectors_altres_arees({});
}
