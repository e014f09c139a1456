#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <vector>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "plataforma/fitxers.h"
#include "suport/espai_muntatge.h"
#include "suport/falsos.h"
#include "suport/vigilant.h"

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

// A folder of the test's on another file system than `tmp`'s; none when there is no other.
std::unique_ptr<QTemporaryDir> en_un_altre_volum(const QTemporaryDir& tmp) {
    struct stat a {
    }, b{};
    if (::stat(tmp.path().toUtf8().constData(), &a) != 0 || ::stat("/dev/shm", &b) != 0 ||
        a.st_dev == b.st_dev)
        return nullptr;
    return std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/vardel-XXXXXX"));
}

// Across file systems the file is copied and the original removed.
TEST(MovimentFitxers, EntreVolums) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::unique_ptr<QTemporaryDir> altre_volum = en_un_altre_volum(tmp);
    if (!altre_volum) GTEST_SKIP() << "no second file system here";
    const QTemporaryDir& altre = *altre_volum;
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

// Marks a folder append-only once the copy has its final name.
class MovimentMarcantDesti : public MovimentFitxers {
public:
    explicit MovimentMarcantDesti(QString carpeta) : carpeta_(std::move(carpeta)) {}
    mutable bool marcat = false;

protected:
    void en_copiar(EtapaCopia etapa, std::uint64_t) const override {
        if (etapa == EtapaCopia::Anomenada) marcat = nomes_afegir(carpeta_, true);
    }

private:
    QString carpeta_;
};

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
        const MovimentMarcantDesti moviment(carpeta_desti);
        const QString desti = carpeta_desti + QStringLiteral("/f.lnk");
        const std::string text = moviment.moure(origen.toStdString(), desti.toStdString());
        nomes_afegir(font, false);
        nomes_afegir(carpeta_desti, false);
        if (!moviment.marcat) return vardel::proves::SENSE_MUNTATGE;
        if (text !=
            "El fitxer s'ha copiat, però no s'ha pogut treure l'original ni desfer la còpia: ara és a "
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

// Another program swaps the file between the move's check and the move itself.
class MovimentAmbCanvi : public MovimentFitxers {
public:
    enum class Canvi { Enllac, AltreFitxer };
    MovimentAmbCanvi(Canvi canvi, QString apartat, QString fora)
        : canvi_(canvi), apartat_(std::move(apartat)), fora_(std::move(fora)) {}

protected:
    void abans_de_moure(const std::string& origen, const std::string&) const override {
        const QString o = QString::fromStdString(origen);
        QFile::rename(o, apartat_);
        if (canvi_ == Canvi::Enllac) {
            QFile::link(fora_, o);
        } else {
            escriure(o, "plantat");
        }
    }

private:
    Canvi canvi_;
    QString apartat_;
    QString fora_;
};

TEST(MovimentFitxers, NomesMouElFitxerComprovat) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString origen = tmp.filePath(QStringLiteral("apartat.lnk"));
    const QString desti = tmp.filePath(QStringLiteral("Startup/Foo.lnk"));
    const QString fora = tmp.filePath(QStringLiteral("secret.txt"));
    const QString amagat = tmp.filePath(QStringLiteral("amagat.lnk"));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("Startup"))));
    escriure(fora, "secret");
    const std::string fallit =
        "No s'ha pogut moure el fitxer: el fitxer ha canviat mentre es movia. Continua a " +
        origen.toStdString() + ".";
    for (const auto canvi : {MovimentAmbCanvi::Canvi::Enllac, MovimentAmbCanvi::Canvi::AltreFitxer}) {
        QFile::remove(origen);
        QFile::remove(amagat);
        escriure(origen, "enllaç");
        const MovimentAmbCanvi moviment(canvi, amagat, fora);
        EXPECT_EQ(moviment.moure(origen.toStdString(), desti.toStdString()), fallit);
        EXPECT_FALSE(QFileInfo::exists(desti));
        EXPECT_FALSE(QFileInfo(desti).isSymLink());
        EXPECT_EQ(llegir(amagat), QByteArray("enllaç"));
        EXPECT_EQ(llegir(fora), QByteArray("secret"));
    }

    // A link, a folder or a FIFO is never moved at all.
    QFile::remove(origen);
    ASSERT_TRUE(QFile::link(fora, origen));
    const std::string no_normal =
        "No s'ha pogut moure el fitxer: no és un fitxer normal. Continua a " + origen.toStdString() + ".";
    EXPECT_EQ(MovimentFitxers::actual().moure(origen.toStdString(), desti.toStdString()), no_normal);
    QFile::remove(origen);
    ASSERT_EQ(::mkfifo(origen.toUtf8().constData(), 0600), 0);
    EXPECT_EQ(MovimentFitxers::actual().moure(origen.toStdString(), desti.toStdString()), no_normal);
    QFile::remove(origen);
    ASSERT_TRUE(QDir().mkdir(origen));
    EXPECT_EQ(MovimentFitxers::actual().moure(origen.toStdString(), desti.toStdString()), no_normal);
    EXPECT_FALSE(QFileInfo::exists(desti));
}

// The names in `carpeta` (hidden ones too).
QStringList noms(const QString& carpeta) {
    return QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Kills its own process after the first block copied, as a crash or the owner would.
class MovimentMatat : public MovimentFitxers {
protected:
    void en_copiar(EtapaCopia, std::uint64_t) const override { ::kill(::getpid(), SIGKILL); }
};

// Across volumes, onto a small file system: a kill in the middle of the copy leaves nothing
// under the final name and the original whole; a full disk says where the file is.
TEST(MovimentFitxers, EntreVolumsUnaCopiaTalladaNoDeixaCapFitxerAMitges) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString petit = tmp.filePath(QStringLiteral("petit"));
    ASSERT_TRUE(QDir().mkpath(petit));
    const QString origen = tmp.filePath(QStringLiteral("Foo.lnk"));
    QByteArray dades(300 * 1024, 'x');
    for (qsizetype i = 0; i < dades.size(); i += 4096) dades[i] = static_cast<char>('a' + (i / 4096) % 26);
    escriure(origen, dades);
    const QString desti = petit + QStringLiteral("/Foo.lnk");
    const int codi = vardel::proves::en_espai_de_muntatge_privat([&] {
        if (::mount("vardel", petit.toUtf8().constData(), "tmpfs", 0, "size=1m") != 0)
            return vardel::proves::SENSE_MUNTATGE;
        const pid_t fill = ::fork();
        if (fill == 0) {
            const MovimentMatat moviment;
            moviment.moure(origen.toStdString(), desti.toStdString());
            ::_exit(0);
        }
        int estat = 0;
        if (::waitpid(fill, &estat, 0) != fill || !WIFSIGNALED(estat)) return 10;
        if (QFileInfo::exists(desti) || QFileInfo(desti).isSymLink()) return 11;
        if (llegir(origen) != dades) return 12;
        if (noms(petit).size() != 1) return 13;  // the killed copy's temporary file
        // The next move goes through and leaves the dead writer's leftover be: a name of that
        // form in a Startup folder may be anyone's file.
        const QString resta = petit + u'/' + noms(petit).at(0);
        if (!MovimentFitxers::actual().moure(origen.toStdString(), desti.toStdString()).empty()) return 14;
        if (llegir(desti) != dades || QFileInfo::exists(origen)) return 15;
        if (!QFileInfo::exists(resta) || noms(petit).size() != 2) return 16;
        if (!QFile::remove(resta)) return 20;
        if (!MovimentFitxers::actual().moure(desti.toStdString(), origen.toStdString()).empty()) return 17;

        // A file system too small for the file.
        if (::umount(petit.toUtf8().constData()) != 0 ||
            ::mount("vardel", petit.toUtf8().constData(), "tmpfs", 0, "size=64k") != 0)
            return vardel::proves::SENSE_MUNTATGE;
        const std::string text = MovimentFitxers::actual().moure(origen.toStdString(), desti.toStdString());
        if (text != "No s'ha pogut moure el fitxer: " + std::string(std::strerror(ENOSPC)) + ". Continua a " +
                        origen.toStdString() + ".")
            return 18;
        if (!noms(petit).isEmpty() || llegir(origen) != dades) return 19;
        return 0;
    });
    if (codi == vardel::proves::SENSE_MUNTATGE) GTEST_SKIP() << vardel::proves::MOTIU_SENSE_MUNTATGE;
    EXPECT_EQ(codi, 0);
    EXPECT_EQ(llegir(origen), dades);
}

// What stands at a name, told without following a link or opening it: a FIFO never blocks.
TEST(TipusNom, SenseSeguirNiObrirRes) {
    using vardel::plataforma::TipusNom;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto r = [&](const char* nom) { return tmp.filePath(QString::fromUtf8(nom)).toStdString(); };
    escriure(tmp.filePath(QStringLiteral("fitxer")), "x");
    ASSERT_TRUE(QDir().mkdir(tmp.filePath(QStringLiteral("carpeta"))));
    ASSERT_EQ(::mkfifo(r("cua").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(r("cua").c_str(), r("enllac_cua").c_str()), 0);
    ASSERT_EQ(::symlink(r("fitxer").c_str(), r("enllac_fitxer").c_str()), 0);
    ASSERT_EQ(::symlink(r("no_hi_es").c_str(), r("penjat").c_str()), 0);
    const struct {
        const char* nom;
        TipusNom tipus;
    } casos[] = {
        {"no_hi_es", TipusNom::Res},         {"fitxer", TipusNom::Fitxer},      {"fitxer/dins", TipusNom::Res},
        {"carpeta", TipusNom::Altre},        {"cua", TipusNom::Altre},          {"enllac_cua", TipusNom::Altre},
        {"enllac_fitxer", TipusNom::Altre}, {"penjat", TipusNom::Altre},
    };
    const vardel::proves::Vigilant vigilant("tipus_nom", std::chrono::seconds(20));
    for (const auto& c : casos) EXPECT_EQ(vardel::plataforma::tipus_nom(r(c.nom)), c.tipus) << c.nom;
}

// Another program turns a folder of the move into a link, once the move has opened its folders
// and just before the rename.
class MovimentAmbCarpetaCanviada : public MovimentFitxers {
public:
    MovimentAmbCarpetaCanviada(QString carpeta, QString aparcada, QString fora)
        : carpeta_(std::move(carpeta)), aparcada_(std::move(aparcada)), fora_(std::move(fora)) {}

protected:
    void abans_de_moure(const std::string&, const std::string&) const override {
        QFile::rename(carpeta_, aparcada_);
        QFile::link(fora_, carpeta_);
    }

private:
    QString carpeta_;
    QString aparcada_;
    QString fora_;
};

// The folders a move must take as their paths name them, walked from the profile (here the
// test's folder), never through a link, and still theirs when the file has arrived.
TEST(MovimentFitxers, UnaCarpetaDirectaNoPortaElFitxerEnlloMes) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    vardel::proves::EntornFals entorn;
    entorn.usuari = tmp.path().toStdString();
    const vardel::plataforma::Substitucio<vardel::plataforma::Entorn> s(entorn);
    const QString origen = tmp.filePath(QStringLiteral("dades/apartat.lnk"));
    const QString startup = tmp.filePath(QStringLiteral("Menu/Startup"));
    const QString fora = tmp.filePath(QStringLiteral("Administradors"));
    const std::string desti = (startup + QStringLiteral("/Foo.lnk")).toStdString();
    const vardel::plataforma::CarpetesDirectes directa_desti{.origen = false, .desti = true};
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("dades"))));
    ASSERT_TRUE(QDir().mkpath(fora + QStringLiteral("/Startup")));
    const auto enllac = [&](const QString& carpeta) {
        return "La carpeta " + carpeta.toStdString() + " és un enllaç, una unió o un punt de muntatge";
    };
    const std::string on_es = " El fitxer no s'ha mogut i continua a " + origen.toStdString() + ".";
    const auto res_fora = [&] {
        return QDir(fora).entryList(QDir::Files | QDir::Hidden).isEmpty() &&
               QDir(fora + QStringLiteral("/Startup")).entryList(QDir::Files | QDir::Hidden).isEmpty();
    };
    escriure(origen, "enllaç");

    // Startup, or "Menu" above it, a link already: refused, nothing moved.
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("Menu"))));
    ASSERT_TRUE(QFile::link(fora, startup));
    std::string text = MovimentFitxers::actual().moure(origen.toStdString(), desti, directa_desti);
    EXPECT_EQ(text.rfind(enllac(startup), 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(on_es)) << text;
    ASSERT_TRUE(QFile::remove(startup));
    ASSERT_TRUE(QDir().rmdir(tmp.filePath(QStringLiteral("Menu"))));
    ASSERT_TRUE(QFile::link(fora, tmp.filePath(QStringLiteral("Menu"))));
    text = MovimentFitxers::actual().moure(origen.toStdString(), desti, directa_desti);
    EXPECT_EQ(text.rfind(enllac(tmp.filePath(QStringLiteral("Menu"))), 0), 0u) << text;
    EXPECT_TRUE(res_fora());
    EXPECT_EQ(llegir(origen), QByteArray("enllaç"));
    ASSERT_TRUE(QFile::remove(tmp.filePath(QStringLiteral("Menu"))));
    ASSERT_TRUE(QDir().mkpath(startup));

    // Startup turned into a link inside the move: the file came to the folder opened, which the
    // path no longer names, and went back.
    const MovimentAmbCarpetaCanviada canvi(startup, startup + QStringLiteral(" aparcada"),
                                           fora + QStringLiteral("/Startup"));
    text = canvi.moure(origen.toStdString(), desti, directa_desti);
    EXPECT_EQ(text.rfind(enllac(startup), 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(on_es)) << text;
    EXPECT_EQ(llegir(origen), QByteArray("enllaç"));
    EXPECT_TRUE(res_fora());
    EXPECT_TRUE(QDir(startup + QStringLiteral(" aparcada")).isEmpty());
    ASSERT_TRUE(QFile::remove(startup));
    ASSERT_TRUE(QFile::rename(startup + QStringLiteral(" aparcada"), startup));

    // The folder it leaves, when asked for: behind a link, nothing is taken from where it leads.
    escriure(fora + QStringLiteral("/Victima.lnk"), "de l'administrador");
    const QString dades_enllac = tmp.filePath(QStringLiteral("enllac"));
    ASSERT_TRUE(QFile::link(fora, dades_enllac));
    text = MovimentFitxers::actual().moure((dades_enllac + QStringLiteral("/Victima.lnk")).toStdString(),
                                           desti, {.origen = true, .desti = true});
    EXPECT_EQ(text.rfind(enllac(dades_enllac), 0), 0u) << text;
    EXPECT_EQ(llegir(fora + QStringLiteral("/Victima.lnk")), QByteArray("de l'administrador"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(desti)));

    // Nothing in the way: the move goes through.
    EXPECT_EQ(MovimentFitxers::actual().moure(origen.toStdString(), desti, {.origen = true, .desti = true}),
              "");
    EXPECT_EQ(llegir(QString::fromStdString(desti)), QByteArray("enllaç"));
}

// A direct folder is held from the volume's root, not from the profile: a link above the
// profile (made before the move, or as it starts, in place of a folder a check walked from the
// profile never sees) leads the file nowhere, and a move with the same folders as they are goes
// through and gives the file to the folder's owner when asked.
TEST(MovimentFitxers, UnaCarpetaDirectaEsReteDesDeLArrelDelVolum) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString real = tmp.filePath(QStringLiteral("real"));
    const QString enllac = tmp.filePath(QStringLiteral("usuaris"));
    const QString fora = tmp.filePath(QStringLiteral("Administradors"));
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/tobwe/Startup")));
    ASSERT_TRUE(QDir().mkpath(fora + QStringLiteral("/tobwe/Startup")));
    vardel::proves::EntornFals entorn;
    entorn.usuari = (enllac + QStringLiteral("/tobwe")).toStdString();
    const vardel::plataforma::Substitucio<vardel::plataforma::Entorn> s(entorn);
    const QString origen = tmp.filePath(QStringLiteral("apartat.lnk"));
    escriure(origen, "enllaç");
    const std::string desti = (enllac + QStringLiteral("/tobwe/Startup/Foo.lnk")).toStdString();
    const auto res_a = [](const QString& carpeta) {
        return QDir(carpeta + QStringLiteral("/tobwe/Startup"))
            .entryList(QDir::Files | QDir::Hidden)
            .isEmpty();
    };
    // The profile's own folder a link: the path from the profile down has none.
    ASSERT_TRUE(QFile::link(fora, enllac));
    std::string text =
        MovimentFitxers::actual().moure(origen.toStdString(), desti, {.origen = false, .desti = true});
    EXPECT_NE(text.find("La carpeta " + enllac.toStdString() + ", del camí de "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" El fitxer no s'ha mogut i continua a " + origen.toStdString() + "."))
        << text;
    EXPECT_TRUE(res_a(fora));
    EXPECT_EQ(llegir(origen), QByteArray("enllaç"));
    ASSERT_TRUE(QFile::remove(enllac));

    // The real folder at that name, swapped for the link once the move has held it: the file
    // arrives in the folder held, which its path no longer names, and goes back.
    ASSERT_TRUE(QFile::rename(real, enllac));
    const MovimentAmbCarpetaCanviada canvi(enllac, real, fora);
    text = canvi.moure(origen.toStdString(), desti, {.origen = false, .desti = true});
    EXPECT_TRUE(text.ends_with(" El fitxer no s'ha mogut i continua a " + origen.toStdString() + "."))
        << text;
    EXPECT_TRUE(res_a(fora));
    EXPECT_TRUE(res_a(real));
    EXPECT_EQ(llegir(origen), QByteArray("enllaç"));
    ASSERT_TRUE(QFile::remove(enllac));
    ASSERT_TRUE(QFile::rename(real, enllac));

    // Nothing in the way: through, and the file the folder owner's, writable by it alone.
    ASSERT_EQ(::chmod(origen.toStdString().c_str(), 0666), 0);
    EXPECT_EQ(
        MovimentFitxers::actual().moure(origen.toStdString(), desti,
                                        {.origen = false,
                                         .desti = true,
                                         .proteccio = vardel::plataforma::ProteccioArribada::Administradors}),
        "");
    struct stat st {};
    ASSERT_EQ(::lstat(desti.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(res_a(fora));
}

// Across volumes the copy that reached a folder its path no longer names goes, and the
// original stays.
TEST(MovimentFitxers, EntreVolumsUnaCarpetaDirectaCanviadaNoRepLaCopia) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::unique_ptr<QTemporaryDir> altre_volum = en_un_altre_volum(tmp);
    if (!altre_volum) GTEST_SKIP() << "no second file system here";
    const QTemporaryDir& altre = *altre_volum;
    ASSERT_TRUE(altre.isValid());
    vardel::proves::EntornFals entorn;
    entorn.usuari = altre.path().toStdString();
    const vardel::plataforma::Substitucio<vardel::plataforma::Entorn> s(entorn);
    const QString origen = tmp.filePath(QStringLiteral("f.lnk"));
    const QString startup = altre.filePath(QStringLiteral("Startup"));
    const QString fora = altre.filePath(QStringLiteral("Administradors"));
    ASSERT_TRUE(QDir().mkpath(startup));
    ASSERT_TRUE(QDir().mkpath(fora));
    escriure(origen, "enllaç");
    const MovimentAmbCarpetaCanviada canvi(startup, startup + QStringLiteral(" aparcada"), fora);
    const std::string text =
        canvi.moure(origen.toStdString(), (startup + QStringLiteral("/f.lnk")).toStdString(),
                    {.origen = false, .desti = true});
    EXPECT_TRUE(text.ends_with(" El fitxer no s'ha mogut i continua a " + origen.toStdString() + "."))
        << text;
    EXPECT_EQ(llegir(origen), QByteArray("enllaç"));
    EXPECT_TRUE(noms(startup + QStringLiteral(" aparcada")).isEmpty())
        << noms(startup + QStringLiteral(" aparcada")).join(u',').toStdString();
    EXPECT_TRUE(noms(fora).isEmpty());
}

}  // namespace

namespace {

using vardel::plataforma::BloqueigCarpeta;
using vardel::plataforma::CarpetaDades;
using vardel::plataforma::ErrorCarpeta;
using vardel::plataforma::PasCarpeta;
using Estat = CarpetaDades::EstatBloqueig;

QStringList noms_de(const QString& carpeta) {
    QStringList r = QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    r.sort();
    return r;
}

// Another program swaps the data folder for a link to another folder just before one step of a
// save, once the folder is open.
class CarpetaCanviadaAlPas : public vardel::plataforma::PassosCarpetaDades {
public:
    CarpetaCanviadaAlPas(PasCarpeta pas, QString carpeta, QString aparcada, QString fora)
        : pas_(pas), carpeta_(std::move(carpeta)), aparcada_(std::move(aparcada)), fora_(std::move(fora)) {}
    void abans_de(PasCarpeta pas, const std::string&) const override {
        if (pas != pas_ || fet_) return;
        fet_ = QFile::rename(carpeta_, aparcada_) && QFile::link(fora_, carpeta_);
    }
    mutable bool fet_ = false;

private:
    PasCarpeta pas_;
    QString carpeta_, aparcada_, fora_;
};

}  // namespace

// Every step of a save acts in the folder opened, by its handle: a folder swapped for a link at
// any step sends nothing to the link's folder, and the save lands whole where it was opened.
TEST(CarpetaDades, UnaCarpetaCanviadaPerUnEnllacNoDesviaCapPas) {
    const struct {
        const char* nom;
        PasCarpeta pas;
    } casos[] = {
        {"lock", PasCarpeta::Bloqueig},       {"temporary", PasCarpeta::Temporal},
        {"write", PasCarpeta::Escriptura},    {"rename over", PasCarpeta::Reemplacament},
        {"set aside", PasCarpeta::Apartament}, {"leftovers", PasCarpeta::Neteja},
        {"delete", PasCarpeta::Esborrament},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.nom);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        vardel::proves::EntornFals entorn;
        entorn.usuari = tmp.path().toStdString();
        const vardel::plataforma::Substitucio<vardel::plataforma::Entorn> se(entorn);
        const QString dades = tmp.filePath(QStringLiteral("dades"));
        const QString aparcada = tmp.filePath(QStringLiteral("aparcada"));
        const QString fora = tmp.filePath(QStringLiteral("fora"));
        ASSERT_TRUE(QDir().mkdir(dades));
        ASSERT_TRUE(QDir().mkdir(fora));
        escriure(dades + QStringLiteral("/dades.json"), "vell");
        escriure(fora + QStringLiteral("/dades.json"), "de fora");
        // A dead writer's leftover in each: only the opened folder's may go.
        const pid_t mort = ::fork();
        if (mort == 0) ::_exit(0);
        ASSERT_GT(mort, 0);
        ::waitpid(mort, nullptr, 0);
        const QString resta =
            QString::fromStdString(vardel::plataforma::nom_temporal("dades.json", static_cast<std::uint32_t>(mort), 1));
        escriure(dades + u'/' + resta, "resta");
        escriure(fora + u'/' + resta, "resta");
        const QStringList a_fora = noms_de(fora);

        CarpetaCanviadaAlPas canvi(cas.pas, dades, aparcada, fora);
        const vardel::plataforma::Substitucio<vardel::plataforma::PassosCarpetaDades> sp(canvi);
        CarpetaDades carpeta;
        ASSERT_FALSE(carpeta.obrir(dades.toStdString()));
        bool existeix = false;
        if (cas.pas == PasCarpeta::Bloqueig) {
            BloqueigCarpeta bloqueig;
            ErrorCarpeta error;
            EXPECT_EQ(carpeta.prendre_bloqueig("dades.json.lock", bloqueig, error), Estat::Pres);
            EXPECT_TRUE(QFileInfo(aparcada + QStringLiteral("/dades.json.lock")).isFile());
            bloqueig.deixar();
            EXPECT_FALSE(QFileInfo::exists(aparcada + QStringLiteral("/dades.json.lock")));
        } else if (cas.pas == PasCarpeta::Apartament) {
            EXPECT_FALSE(carpeta.moure_sense_reemplacar("dades.json", "dades.json.bad", existeix));
            EXPECT_EQ(llegir(aparcada + QStringLiteral("/dades.json.bad")), "vell");
        } else if (cas.pas == PasCarpeta::Esborrament) {
            EXPECT_EQ(carpeta.esborrar("dades.json"), std::nullopt);
            EXPECT_FALSE(QFileInfo::exists(aparcada + QStringLiteral("/dades.json")));
        } else {
            EXPECT_FALSE(carpeta.escriure("dades.json", "nou", true, existeix));
            EXPECT_EQ(llegir(aparcada + QStringLiteral("/dades.json")), "nou");
            EXPECT_EQ(noms_de(aparcada), QStringList{QStringLiteral("dades.json")});
        }
        EXPECT_TRUE(canvi.fet_);
        EXPECT_EQ(noms_de(fora), a_fora);
        EXPECT_EQ(llegir(fora + QStringLiteral("/dades.json")), "de fora");
    }
}

// Elevated, the data folder itself a link, or a folder on the way a link, is never opened; the
// user's own copy takes its own links as they lead. A file is no folder.
// A delete removes what stands at the name itself: a link goes, never what it leads to; a
// folder stays and is said not to be a file; nothing there is no failure.
TEST(CarpetaDades, EsborrarTreuElNomINoElQueAssenyala) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dades = tmp.filePath(QStringLiteral("dades"));
    const QString fora = tmp.filePath(QStringLiteral("fora.json"));
    ASSERT_TRUE(QDir().mkdir(dades));
    escriure(fora, "de fora");
    escriure(dades + QStringLiteral("/fitxer.json"), "nostre");
    ASSERT_TRUE(QFile::link(fora, dades + QStringLiteral("/enllac.json")));
    ASSERT_TRUE(QDir().mkpath(dades + QStringLiteral("/carpeta.json/nota")));
    CarpetaDades carpeta;
    ASSERT_FALSE(carpeta.obrir(dades.toStdString()));
    EXPECT_EQ(carpeta.esborrar("fitxer.json"), std::nullopt);
    EXPECT_EQ(carpeta.esborrar("enllac.json"), std::nullopt);
    EXPECT_EQ(carpeta.esborrar("cap.json"), std::nullopt);
    const auto error = carpeta.esborrar("carpeta.json");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->no_normal) << error->text;
    EXPECT_EQ(noms_de(dades), QStringList{QStringLiteral("carpeta.json")});
    EXPECT_EQ(llegir(fora), "de fora");
}

TEST(CarpetaDades, ElevadaNoSObreATravesDUnEnllac) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    vardel::proves::EntornFals entorn;
    entorn.usuari = tmp.path().toStdString();
    entorn.administrador = true;
    const vardel::plataforma::Substitucio<vardel::plataforma::Entorn> se(entorn);
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("fora/sub"))));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("fora")), tmp.filePath(QStringLiteral("dades"))));
    for (const char* nom : {"dades", "dades/sub"}) {
        CarpetaDades carpeta;
        const auto error = carpeta.obrir(tmp.filePath(QString::fromUtf8(nom)).toStdString());
        ASSERT_TRUE(error) << nom;
        EXPECT_FALSE(error->motiu.empty()) << nom;
        EXPECT_FALSE(carpeta.oberta());
        entorn.administrador = false;
        EXPECT_FALSE(carpeta.obrir(tmp.filePath(QString::fromUtf8(nom)).toStdString())) << nom;
        entorn.administrador = true;
    }
    escriure(tmp.filePath(QStringLiteral("fitxer")), "x");
    CarpetaDades carpeta;
    const auto error = carpeta.obrir(tmp.filePath(QStringLiteral("fitxer")).toStdString());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->no_carpeta);
    EXPECT_EQ(error->text, std::strerror(ENOTDIR));
}

// The lock is the program's own: made exclusively, held under its flock with the holder's pid
// in it, judged only from a handle that nothing can hold open on the thread (a FIFO or a link
// at its name is refused at once), and with no second name but an older version's leftovers,
// which go when no holder keeps them.
TEST(CarpetaDades, ElBloqueigEsPropiINoEsBloquejaAmbRes) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    vardel::proves::EntornFals entorn;
    entorn.usuari = tmp.path().toStdString();
    const vardel::plataforma::Substitucio<vardel::plataforma::Entorn> se(entorn);
    const QString nom = QStringLiteral("memoria.json.lock");
    const QString bloqueig = tmp.filePath(nom);
    CarpetaDades carpeta;
    CarpetaDades altra;
    ASSERT_FALSE(carpeta.obrir(tmp.path().toStdString()));
    ASSERT_FALSE(altra.obrir(tmp.path().toStdString()));
    ErrorCarpeta error;
    {
        BloqueigCarpeta b;
        ASSERT_EQ(carpeta.prendre_bloqueig(nom.toStdString(), b, error), Estat::Pres);
        EXPECT_EQ(vardel::plataforma::pid_de_bloqueig(llegir(bloqueig).toStdString()), vardel::plataforma::pid_propi());
        BloqueigCarpeta b2;
        EXPECT_EQ(altra.prendre_bloqueig(nom.toStdString(), b2, error), Estat::Ocupat);
        EXPECT_FALSE(b2.pres());
    }
    EXPECT_EQ(noms_de(tmp.path()), QStringList());

    // A dead holder's lock, and an older version's leftovers of a dead one.
    const pid_t mort = ::fork();
    if (mort == 0) ::_exit(0);
    ASSERT_GT(mort, 0);
    ::waitpid(mort, nullptr, 0);
    const QByteArray de_mort = QByteArray::number(mort) + "\nVardel\nhost\n";
    for (const QString& f : {bloqueig, bloqueig + QStringLiteral(".rmlock"), bloqueig + QStringLiteral(".rmlock.rmlock")})
        escriure(f, de_mort);
    {
        BloqueigCarpeta b;
        EXPECT_EQ(carpeta.prendre_bloqueig(nom.toStdString(), b, error), Estat::Tret);
        EXPECT_EQ(carpeta.prendre_bloqueig(nom.toStdString(), b, error), Estat::Pres);
        EXPECT_EQ(noms_de(tmp.path()), QStringList{nom});
    }

    // What would hold a thread that opened it: refused at once and left as it is; at the
    // leftovers' names it is no leftover and stays.
    const QString cua = tmp.filePath(QStringLiteral("cua"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(cua).constData(), 0600), 0);
    const vardel::proves::Vigilant vigilant("the lock with a FIFO at its names", std::chrono::seconds(20));
    for (const auto& posar : std::vector<std::function<bool(const QString&)>>{
             [](const QString& r) { return ::mkfifo(QFile::encodeName(r).constData(), 0600) == 0; },
             [&](const QString& r) { return QFile::link(cua, r); }}) {
        ASSERT_TRUE(posar(bloqueig));
        BloqueigCarpeta b;
        EXPECT_EQ(carpeta.prendre_bloqueig(nom.toStdString(), b, error), Estat::NoEsPotTreure);
        EXPECT_TRUE(error.no_normal);
        ASSERT_TRUE(QFile::remove(bloqueig));
        for (const QString& resta : {bloqueig + QStringLiteral(".rmlock"), bloqueig + QStringLiteral(".rmlock.rmlock")}) {
            ASSERT_TRUE(posar(resta));
            EXPECT_EQ(carpeta.prendre_bloqueig(nom.toStdString(), b, error), Estat::Pres);
            b.deixar();
            EXPECT_TRUE(QFileInfo(resta).isSymLink() || !QFileInfo(resta).isFile());
            ASSERT_TRUE(QFile::remove(resta));
        }
    }
    EXPECT_EQ(noms_de(tmp.path()), QStringList{QStringLiteral("cua")});
}

// A live writer's temporary is its writer's whatever the clock says: with the clock a day and
// an hour forward, the other copy's file, held open by it as it writes, stays.
TEST(CarpetaDades, UnTemporalQueElSeuEscriptorTeObertNoEsTreuMai) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    vardel::proves::EntornFals entorn;
    entorn.usuari = tmp.path().toStdString();
    const vardel::plataforma::Substitucio<vardel::plataforma::Entorn> se(entorn);
    const pid_t copia = ::fork();
    if (copia == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(copia, 0);
    const QString viu = tmp.filePath(
        QString::fromStdString(vardel::plataforma::nom_temporal("dades.json", static_cast<std::uint32_t>(copia), 1)));
    escriure(viu, "a mig escriure");
    const int fd = ::open(QFile::encodeName(viu).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    struct Avancat : vardel::plataforma::RellotgeFitxers {
        std::int64_t ara_ms() const override { return RellotgeFitxers::ara_ms() + 25ll * 3600 * 1000; }
    } rellotge;
    {
        const vardel::plataforma::Substitucio<vardel::plataforma::RellotgeFitxers> sr(rellotge);
        CarpetaDades carpeta;
        ASSERT_FALSE(carpeta.obrir(tmp.path().toStdString()));
        bool existeix = false;
        EXPECT_FALSE(carpeta.escriure("historial.json", "x", true, existeix));
        EXPECT_EQ(llegir(viu), "a mig escriure");
        // Let go while its process still runs and the day is past: no write lasts that long.
        ::close(fd);
        carpeta.netejar_orfes();
        EXPECT_FALSE(QFileInfo::exists(viu));
    }
    ::kill(copia, SIGKILL);
    ::waitpid(copia, nullptr, 0);
}
