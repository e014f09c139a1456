#include <gtest/gtest.h>

#include <stdexcept>

#include "health/arrencada_windows.h"
#include "suport/carpeta_dades_fitxer.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

TEST(ArrencadaCarpetaFitxer, UnaCarpetaDeDadesQueEsUnFitxerDiuPerQueEnCatala) {
    const proves::CarpetaDadesFitxer carpeta;
    const CarregaBackupArrencada carrega = reconciliar_backup_arrencada();
    EXPECT_FALSE(carrega.illegible.value_or(QString()).contains(u"filesystem error"_s));
    try {
        guardar_backup_arrencada({});
        ADD_FAILURE() << "saved in a folder that is a file";
    } catch (const std::runtime_error& e) {
        proves::CarpetaDadesFitxer::comprovar_motiu(QString::fromUtf8(e.what()));
    }
    EXPECT_TRUE(carpeta.intacta());
}

// The folder the disabled Startup entries are set aside in says the same reason.
TEST(ArrencadaCarpetaFitxer, LaCarpetaDeLesEntradesApartadesDiuPerQue) {
    const proves::CarpetaDadesFitxer carpeta;
    try {
        carpeta_arrencada_desactivada();
        ADD_FAILURE() << "a folder made inside a file";
    } catch (const std::runtime_error& e) {
        proves::CarpetaDadesFitxer::comprovar_motiu(QString::fromUtf8(e.what()));
    }
    EXPECT_TRUE(carpeta.intacta());
}

}  // namespace
}  // namespace vardel
