#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "plataforma/fitxers.h"

namespace {

using vardel::plataforma::MovimentFitxers;

void escriure(const QString& ruta, const QByteArray& dades) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dades);
}

QByteArray llegir(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(MovimentFitxers, MouSenseSobreescriure) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString a = tmp.filePath(QStringLiteral("Càrrega.lnk"));
    const QString b = tmp.filePath(QStringLiteral("moguda.lnk"));
    escriure(a, "enllaç");
    EXPECT_EQ(MovimentFitxers::actual().moure(a.toStdString(), b.toStdString()), "");
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(llegir(b), QByteArray("enllaç"));

    escriure(a, "nou");
    EXPECT_FALSE(MovimentFitxers::actual().moure(b.toStdString(), a.toStdString()).empty());
    EXPECT_EQ(llegir(a), QByteArray("nou"));
    EXPECT_EQ(llegir(b), QByteArray("enllaç"));
    EXPECT_FALSE(MovimentFitxers::actual()
                     .moure(tmp.filePath(QStringLiteral("cap")).toStdString(),
                            tmp.filePath(QStringLiteral("x")).toStdString())
                     .empty());
}

// Across file systems the file is copied and the original removed.
TEST(MovimentFitxers, EntreVolums) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    struct stat a {
    }, b{};
    if (::stat(tmp.path().toUtf8().constData(), &a) != 0 || ::stat("/dev/shm", &b) != 0 ||
        a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second file system here";
    }
    QTemporaryDir altre(QStringLiteral("/dev/shm/vardel-XXXXXX"));
    ASSERT_TRUE(altre.isValid());
    const QString origen = tmp.filePath(QStringLiteral("f.bat"));
    const QString desti = altre.filePath(QStringLiteral("f.bat"));
    escriure(origen, "echo");
    EXPECT_EQ(MovimentFitxers::actual().moure(origen.toStdString(), desti.toStdString()), "");
    EXPECT_FALSE(QFile::exists(origen));
    EXPECT_EQ(llegir(desti), QByteArray("echo"));
    // Back, onto an existing file: refused, nothing lost.
    escriure(origen, "altre");
    EXPECT_FALSE(MovimentFitxers::actual().moure(desti.toStdString(), origen.toStdString()).empty());
    EXPECT_EQ(llegir(origen), QByteArray("altre"));
    EXPECT_EQ(llegir(desti), QByteArray("echo"));
}

}  // namespace
