#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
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

// Whether a small file can be made in a folder, asked by making one: nothing is left either way,
// and a failure gives the system's words.
TEST(ProvarCreacio, DiuElMotiuDelSistemaINoDeixaRes) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const vardel::plataforma::Fitxers fitxers;
    EXPECT_FALSE(fitxers.provar_creacio(tmp.path().toStdString()));
    EXPECT_FALSE(fitxers.provar_creacio(tmp.path().toStdString() + "/"));
    EXPECT_TRUE(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    escriure(tmp.filePath(QStringLiteral("fitxer")), "x");
    const auto error = fitxers.provar_creacio(tmp.filePath(QStringLiteral("fitxer")).toStdString());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, std::strerror(ENOTDIR));
    EXPECT_FALSE(error->sense_espai);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("fitxer")});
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
