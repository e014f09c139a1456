#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "health/arrencada_windows.h"
#include "suport/falsos.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

// The data folder is a file: the startup backup's save is refused with the reason in Catalan
// and the system's words, never the C++ library's English, and nothing is made.
TEST(ArrencadaCarpetaFitxer, UnaCarpetaDeDadesQueEsUnFitxerDiuPerQueEnCatala) {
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
    const CarregaBackupArrencada carrega = reconciliar_backup_arrencada();
    EXPECT_FALSE(carrega.illegible.value_or(QString()).contains(u"filesystem error"_s));
    try {
        guardar_backup_arrencada({});
        ADD_FAILURE() << "saved in a folder that is a file";
    } catch (const std::runtime_error& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(u"una part del camí és un fitxer, no una carpeta; el sistema diu: "_s)) << e.what();
        EXPECT_FALSE(text.contains(u"filesystem error"_s)) << e.what();
    }
    EXPECT_EQ(QDir(dades.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"LurviaVardel"_s});
}

}  // namespace
}  // namespace vardel
