#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "plataforma/fitxers.h"
#include "suport/espai_muntatge.h"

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

// A folder's append-only mark: files may be made in it, none removed (root included).
bool nomes_afegir(const QString& carpeta, bool posar) {
    const int fd = ::open(carpeta.toUtf8().constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int marques = 0;
    bool fet = ::ioctl(fd, FS_IOC_GETFLAGS, &marques) == 0;
    if (fet) {
        marques = posar ? (marques | FS_APPEND_FL) : (marques & ~FS_APPEND_FL);
        fet = ::ioctl(fd, FS_IOC_SETFLAGS, &marques) == 0;
    }
    ::close(fd);
    return fet;
}

// Across volumes, an original that cannot be removed and a copy that cannot be taken back
// either: the text says the file is in two places, and names them.
TEST(MovimentFitxers, EntreVolumsSenseDesferDiuQueEsADosLlocs) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString font = tmp.filePath(QStringLiteral("font"));
    const QString altre = tmp.filePath(QStringLiteral("altre"));
    ASSERT_TRUE(QDir().mkpath(font));
    ASSERT_TRUE(QDir().mkpath(altre));
    const QString origen = font + QStringLiteral("/f.lnk");
    escriure(origen, "enllaç");
    const int codi = vardel::proves::en_espai_de_muntatge_privat([&] {
        if (::mount("vardel", altre.toUtf8().constData(), "tmpfs", 0, nullptr) != 0)
            return vardel::proves::SENSE_MUNTATGE;
        const QString carpeta_desti = altre + QStringLiteral("/d");
        if (!QDir().mkpath(carpeta_desti)) return 10;
        if (!nomes_afegir(font, true)) return vardel::proves::SENSE_MUNTATGE;
        const bool marcat = nomes_afegir(carpeta_desti, true);
        const QString desti = carpeta_desti + QStringLiteral("/f.lnk");
        const std::string text = MovimentFitxers::actual().moure(origen.toStdString(), desti.toStdString());
        nomes_afegir(font, false);
        if (!marcat) return vardel::proves::SENSE_MUNTATGE;
        if (text != "El fitxer s'ha copiat, però no s'ha pogut treure l'original ni desfer la còpia: ara és a "
                    "dos llocs, a " +
                        origen.toStdString() + " i a " + desti.toStdString() + ".")
            return 11;
        if (llegir(origen) != QByteArray("enllaç") || llegir(desti) != QByteArray("enllaç")) return 12;
        return 0;
    });
    nomes_afegir(font, false);
    if (codi == vardel::proves::SENSE_MUNTATGE)
        GTEST_SKIP() << "no tmpfs in a private mount namespace, or no append-only folders here";
    EXPECT_EQ(codi, 0);
    EXPECT_EQ(llegir(origen), QByteArray("enllaç"));
}

}  // namespace
