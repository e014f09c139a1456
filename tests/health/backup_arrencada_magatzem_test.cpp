#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "comu/text.h"
#include "health/arrencada_windows.h"
#include "plataforma/entorn.h"
#include "suport/falsos.h"

// The startup backup file read whole: nothing after its list but blanks.
namespace vardel {
namespace {

class MagatzemBackupArrencada : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        entorn.variables = {{"LOCALAPPDATA", u8(tmp.filePath(QStringLiteral("AppData/Local")))}};
        ASSERT_TRUE(QDir().mkpath(QFileInfo(backup()).absolutePath()));
    }
    QString backup() const {
        return tmp.filePath(QStringLiteral("AppData/Local/LurviaVardel/arrencada_desactivada.json"));
    }
    void escriure(const QByteArray& dades) const {
        QFile f(backup());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dades);
    }

    QTemporaryDir tmp;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> s{entorn};
};

TEST_F(MagatzemBackupArrencada, UnNulDespresDeLaLlistaLaFaIllegible) {
    const QByteArray registre = R"({"id": "a", "active": true, "name": "Foo", "kind": "file"})";
    // Taken as the end of the text, the NUL would hide the second record from the next save.
    escriure("[" + registre + "]" + QByteArray(1, '\0') + "[" + registre + "]");
    EXPECT_TRUE(carregar_backup_arrencada_detall().malmes);
    EXPECT_TRUE(carregar_backup_arrencada().empty());

    // Blanks after the list are only blanks.
    escriure("[" + registre + "]\r\n \t\n");
    const CarregaBackupArrencada c = carregar_backup_arrencada_detall();
    EXPECT_FALSE(c.malmes);
    EXPECT_EQ(c.registres.size(), 1u);
}

}  // namespace
}  // namespace vardel
