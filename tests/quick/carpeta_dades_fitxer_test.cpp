#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "quick/memoria_solucions.h"
#include "suport/falsos.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

// The data folder is a file: a confirmation is refused with the reason in Catalan and the
// system's words, never the C++ library's English, and nothing is made.
TEST(MemoriaSolucionsCarpetaFitxer, UnaCarpetaDeDadesQueEsUnFitxerDiuPerQueEnCatala) {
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
    QString avis;
    EXPECT_FALSE(_marcar_solucio_funcionada_vardel(u"wu"_s, u"Windows Update"_s, &avis));
    EXPECT_TRUE(avis.contains(u"una part del camí és un fitxer, no una carpeta; el sistema diu: "_s)) << avis.toStdString();
    EXPECT_FALSE(avis.contains(u"filesystem error"_s)) << avis.toStdString();
    QString avis_linia;
    (void)_text_memoria_solucio_vardel(u"wu"_s, &avis_linia);
    EXPECT_FALSE(avis_linia.contains(u"filesystem error"_s)) << avis_linia.toStdString();
    EXPECT_EQ(QDir(dades.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"LurviaVardel"_s});
}

}  // namespace
}  // namespace vardel
