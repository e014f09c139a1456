#include <gtest/gtest.h>

#include "quick/memoria_solucions.h"
#include "suport/carpeta_dades_fitxer.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

TEST(MemoriaSolucionsCarpetaFitxer, UnaCarpetaDeDadesQueEsUnFitxerDiuPerQueEnCatala) {
    const proves::CarpetaDadesFitxer carpeta;
    QString avis;
    EXPECT_FALSE(_marcar_solucio_funcionada_vardel(u"wu"_s, u"Windows Update"_s, &avis));
    proves::CarpetaDadesFitxer::comprovar_motiu(avis);
    QString avis_linia;
    (void)_text_memoria_solucio_vardel(u"wu"_s, &avis_linia);
    EXPECT_FALSE(avis_linia.contains(u"filesystem error"_s)) << avis_linia.toStdString();
    EXPECT_TRUE(carpeta.intacta());
}

}  // namespace
}  // namespace vardel
