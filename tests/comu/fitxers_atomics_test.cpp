#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "comu/fitxers.h"

using namespace vardel;

namespace {

QByteArray llegir(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no es pot llegir>");
}

void escriure(const QString& ruta, const QByteArray& dades) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dades);
}

}  // namespace

TEST(FitxerAtomic, MaiNoEscriuATravesDUnEnllac) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("dades.json"));
    const QString canari = dir.filePath(QStringLiteral("canari"));
    escriure(canari, "canari");
    escriure(ruta, "vell");

    // A link planted at the temporary name.
    ASSERT_TRUE(QFile::link(canari, ruta + QStringLiteral(".tmp")));
    EXPECT_FALSE(escriure_fitxer_atomic(ruta, "nou"));
    EXPECT_EQ(llegir(canari), QByteArray("canari"));
    EXPECT_EQ(llegir(ruta), QByteArray("nou"));
    EXPECT_FALSE(QFileInfo(ruta).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(ruta + QStringLiteral(".tmp")));

    // A dangling link there, and a link standing at the target itself: replaced, not followed.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("no_hi_es")), ruta + QStringLiteral(".tmp")));
    QFile::remove(ruta);
    ASSERT_TRUE(QFile::link(canari, ruta));
    EXPECT_FALSE(escriure_fitxer_atomic(ruta, "segon"));
    EXPECT_EQ(llegir(canari), QByteArray("canari"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no_hi_es"))));
    EXPECT_FALSE(QFileInfo(ruta).isSymLink());
    EXPECT_EQ(llegir(ruta), QByteArray("segon"));
}

TEST(FitxerAtomic, UnaFalladaDeixaElFitxerISenseTemporal) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("dades.json"));
    escriure(ruta, "vell");
    // A folder at the temporary name cannot be removed as a file.
    ASSERT_TRUE(QDir().mkpath(ruta + QStringLiteral(".tmp/dins")));
    const auto error = escriure_fitxer_atomic(ruta, "nou");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    EXPECT_EQ(llegir(ruta), QByteArray("vell"));
    EXPECT_TRUE(QFileInfo(ruta + QStringLiteral(".tmp/dins")).isDir());
}

TEST(FitxerMalmes, SApartaTalComEsSenseSobreescriureUnAltre) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("acces.json"));
    escriure(ruta, "primer");
    escriure(ruta + QStringLiteral(".bad"), "antic");
    EXPECT_EQ(apartar_fitxer_malmes(ruta), ruta + QStringLiteral(".bad.1"));
    EXPECT_EQ(llegir(ruta + QStringLiteral(".bad")), QByteArray("antic"));
    EXPECT_EQ(llegir(ruta + QStringLiteral(".bad.1")), QByteArray("primer"));

#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs in its file system: the FIFO case runs on Linux only";
#else
    // A FIFO is moved, not opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(ruta).constData(), 0600), 0);
    EXPECT_EQ(apartar_fitxer_malmes(ruta), ruta + QStringLiteral(".bad.2"));
    EXPECT_FALSE(QFileInfo::exists(ruta));
    EXPECT_FALSE(apartar_fitxer_malmes(ruta));
#endif
}

TEST(FitxerNou, UnSegonInformeDelMateixSegonNoReemplacaElPrimer) {
    QTemporaryDir dir;
    const QString primer =
        escriure_fitxer_nou(dir.path(), QStringLiteral("informe_1"), QStringLiteral(".txt"), "a");
    const QString segon =
        escriure_fitxer_nou(dir.path(), QStringLiteral("informe_1"), QStringLiteral(".txt"), "b");
    EXPECT_EQ(QFileInfo(primer).fileName(), QStringLiteral("informe_1.txt"));
    EXPECT_EQ(QFileInfo(segon).fileName(), QStringLiteral("informe_1_2.txt"));
    EXPECT_EQ(llegir(primer), QByteArray("a"));
    EXPECT_EQ(llegir(segon), QByteArray("b"));
    EXPECT_FALSE(QFileInfo::exists(segon + QStringLiteral(".tmp")));
    EXPECT_THROW(escriure_fitxer_nou(dir.filePath(QStringLiteral("no/hi/es")), QStringLiteral("x"),
                                     QStringLiteral(".txt"), "c"),
                 std::runtime_error);
}
