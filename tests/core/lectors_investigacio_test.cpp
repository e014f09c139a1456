#include <gtest/gtest.h>

#include "health/errors_windows_investigacio.h"
#include "suport/sistema_info_fals.h"

using namespace vardel;
using namespace Qt::Literals::StringLiterals;

// The investigation reads the services through the inventory's reader once the program has
// handed it over; before that it says the check is incomplete.
TEST(LectorsInvestigacio, ServeisDelLectorDInventari) {
    proves::ProcessosServeisFals fals;
    fals.serveis_llista = proves::serveis_de_fixture(u"inventory/serveis_scm.json");
    lectors_externs_investigacio() = {};
    EXPECT_EQ(lectors_investigacio_vardel().serveis().error.value_or(QString()), LECTOR_NO_DISPONIBLE);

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
