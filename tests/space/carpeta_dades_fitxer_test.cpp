#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "space/decisions_duplicats.h"
#include "suport/falsos.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

// The data folder is a file: a decision is refused with the reason in Catalan and the system's
// words, never the C++ library's English, and nothing is made.
TEST(DecisionsCarpetaFitxer, UnaCarpetaDeDadesQueEsUnFitxerDiuPerQueEnCatala) {
    QTemporaryDir dades;
    ASSERT_TRUE(dades.isValid());
    {
        QFile f(dades.filePath(u"LurviaVardel"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no és una carpeta");
    }
    proves::EntornFals entorn;
    entorn.windows = false;
    entorn.variables["LOCALAPPDATA"] = dades.path().toStdString();
    const plataforma::Substitucio<plataforma::Entorn> se(entorn);
    const CarregaDecisions carrega = carregar_decisions_duplicats_vardel();
    EXPECT_FALSE(carrega.avis.value_or(QString()).contains(u"filesystem error"_s));
    const std::optional<QString> error = guardar_decisions_duplicats_vardel({});
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(u"una part del camí és un fitxer, no una carpeta; el sistema diu: "_s)) << error->toStdString();
    EXPECT_FALSE(error->contains(u"filesystem error"_s)) << error->toStdString();
    EXPECT_EQ(QDir(dades.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"LurviaVardel"_s});
}

}  // namespace
}  // namespace vardel
