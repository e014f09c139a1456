#include <gtest/gtest.h>

#include "space/decisions_duplicats.h"
#include "suport/carpeta_dades_fitxer.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

TEST(DecisionsCarpetaFitxer, UnaCarpetaDeDadesQueEsUnFitxerDiuPerQueEnCatala) {
    const proves::CarpetaDadesFitxer carpeta;
    const CarregaDecisions carrega = carregar_decisions_duplicats_vardel();
    EXPECT_FALSE(carrega.avis.value_or(QString()).contains(u"filesystem error"_s));
    const std::optional<QString> error = guardar_decisions_duplicats_vardel({});
    ASSERT_TRUE(error);
    proves::CarpetaDadesFitxer::comprovar_motiu(*error);
    EXPECT_TRUE(carpeta.intacta());
}

}  // namespace
}  // namespace vardel
