#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "plataforma/cami_retingut.h"
#include "plataforma/paperera.h"
#include "suport/falsos.h"

namespace {

using vardel::plataforma::ActesFitxers;
using vardel::plataforma::CamiRetingut;
using vardel::plataforma::ErrorCami;
using vardel::plataforma::EstatPaperera;
using vardel::plataforma::IdentitatObjecte;

std::string s(const QString& q) {
    return QFile::encodeName(q).toStdString();
}

void escriure(const QString& ruta, const QByteArray& dades) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
    f.write(dades);
}

IdentitatObjecte identitat_de(const QString& ruta) {
    struct stat st {};
    if (::lstat(s(ruta).c_str(), &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The user's home trash inside the test's folder.
class PapereraDeLaProva {
public:
    explicit PapereraDeLaProva(const QString& dades) : sub_(entorn_) {
        entorn_.windows = false;
        entorn_.variables["XDG_DATA_HOME"] = s(dades);
        entorn_.usuari = s(dades);
        fitxers_ = dades + QStringLiteral("/Trash/files");
    }
    int elements() const {
        return static_cast<int>(QDir(fitxers_).entryList(QDir::Files | QDir::System).size());
    }

private:
    vardel::proves::EntornFals entorn_;
    vardel::plataforma::Substitucio<vardel::plataforma::Entorn> sub_;
    QString fitxers_;
};

// A folder of the path turned into a link to the administrators' folder: at the named moment
// of the act (or before it starts, as a check the caller made a moment earlier would miss).
enum class Moment { AbansDeRetenir, AbansDeComprovar, AbansDeLActe };

class ActesAmbCanvi : public ActesFitxers {
public:
    Moment moment = Moment::AbansDeRetenir;
    std::function<void()> canvi;

protected:
    void abans_de_retenir(const std::string&) const override { fer(Moment::AbansDeRetenir); }
    void abans_de_comprovar(const std::string&) const override { fer(Moment::AbansDeComprovar); }
    void abans_de_l_acte(const std::string&) const override { fer(Moment::AbansDeLActe); }

private:
    void fer(Moment ara) const {
        if (ara == moment && canvi) canvi();
    }
};

TEST(CamiRetingut, RefusaUnEnllacACadaNivellDelCami) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("a/b/c")));
    const QString f = tmp.filePath(QStringLiteral("a/b/c/f.bin"));
    escriure(f, "f");
    {
        CamiRetingut cami;
        ASSERT_EQ(cami.obrir(s(f)), std::nullopt);
        ErrorCami error;
        EXPECT_EQ(cami.identitat(error), identitat_de(f)) << error.text;
        EXPECT_EQ(cami.nom(), "f.bin");
        EXPECT_EQ(cami.carpeta(), s(tmp.filePath(QStringLiteral("a/b/c"))));
    }
    for (const QString& nivell : {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c")}) {
        SCOPED_TRACE(nivell.toStdString());
        const QString carpeta = tmp.filePath(nivell);
        const QString real = carpeta + QStringLiteral(".real");
        ASSERT_TRUE(QFile::rename(carpeta, real));
        ASSERT_TRUE(QFile::link(real, carpeta));
        CamiRetingut cami;
        const auto error = cami.obrir(s(f));
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->enllac);
        EXPECT_NE(error->text.find("La carpeta " + s(carpeta) + ", del camí de "), std::string::npos)
            << error->text;
        EXPECT_FALSE(cami.retingut());
        ASSERT_TRUE(QFile::remove(carpeta));
        ASSERT_TRUE(QFile::rename(real, carpeta));
    }
    // The last name itself a link: held, but no regular file of its own.
    const QString enllac = tmp.filePath(QStringLiteral("a/b/c/enllac.bin"));
    ASSERT_TRUE(QFile::link(f, enllac));
    CamiRetingut cami;
    ASSERT_EQ(cami.obrir(s(enllac)), std::nullopt);
    ErrorCami error;
    EXPECT_FALSE(cami.identitat(error).has_value());
    EXPECT_TRUE(error.canviat);
    // "." and ".." and a relative path name no place to hold.
    for (const char* dolenta : {"a/b", "/tmp/../etc/passwd", "/tmp/./x"})
        EXPECT_TRUE(cami.obrir(dolenta)) << dolenta;
}

// The owner's program plants `pack/vendor.dll` and swaps `pack` for a link to a folder only
// administrators change, holding a `vendor.dll` of its own: at no moment does that one go.
TEST(ActesFitxers, LaPaperaEnviaLObjecteComprovatEncaraQueUnaCarpetaEsCanviiPerUnEnllac) {
    for (const Moment moment : {Moment::AbansDeRetenir, Moment::AbansDeComprovar, Moment::AbansDeLActe}) {
        SCOPED_TRACE(static_cast<int>(moment));
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        PapereraDeLaProva paperera(tmp.filePath(QStringLiteral("dades")));
        const QString pack = tmp.filePath(QStringLiteral("Downloads/pack"));
        const QString admin = tmp.filePath(QStringLiteral("ProgramFiles/Vendor"));
        ASSERT_TRUE(QDir().mkpath(pack));
        ASSERT_TRUE(QDir().mkpath(admin));
        const QString nostre = pack + QStringLiteral("/vendor.dll");
        const QString seu = admin + QStringLiteral("/vendor.dll");
        escriure(nostre, "igual");
        escriure(seu, "igual");
        const IdentitatObjecte comprovada = identitat_de(nostre);
        const IdentitatObjecte de_l_administrador = identitat_de(seu);
        ActesAmbCanvi actes;
        actes.moment = moment;
        const QString aparcada = pack + QStringLiteral(".aparcada");
        actes.canvi = [&] {
            ASSERT_TRUE(QFile::rename(pack, aparcada));
            ASSERT_TRUE(QFile::link(admin, pack));
        };
        vardel::plataforma::Substitucio<ActesFitxers> sa(actes);
        const auto r = ActesFitxers::actual().enviar_a_paperera(s(nostre), comprovada);
        EXPECT_EQ(identitat_de(seu), de_l_administrador) << "the administrators' file was sent";
        if (moment == Moment::AbansDeRetenir) {
            // The link is met as the path is held: refused, with its reason, nothing sent.
            EXPECT_EQ(r.estat, EstatPaperera::Fallat);
            EXPECT_NE(r.error.find("és un enllaç"), std::string::npos) << r.error;
            EXPECT_EQ(paperera.elements(), 0);
            EXPECT_TRUE(QFile::exists(aparcada + QStringLiteral("/vendor.dll")));
        } else {
            // Held already: the act is made in the folder held, on the file checked.
            EXPECT_EQ(r.estat, EstatPaperera::Enviat) << r.error;
            EXPECT_EQ(paperera.elements(), 1);
            EXPECT_FALSE(QFile::exists(aparcada + QStringLiteral("/vendor.dll")));
        }
    }
}

// The same swap for a delete for good: at no moment does the administrators' file go, and once
// the path is held what goes is the file checked, in the folder held.
TEST(ActesFitxers, LEsborratEsborraLObjecteComprovatEncaraQueUnaCarpetaEsCanviiPerUnEnllac) {
    for (const Moment moment : {Moment::AbansDeRetenir, Moment::AbansDeComprovar, Moment::AbansDeLActe}) {
        SCOPED_TRACE(static_cast<int>(moment));
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString startup = tmp.filePath(QStringLiteral("Start Menu/Programs/StartUp"));
        const QString admin = tmp.filePath(QStringLiteral("ProgramFiles/Vendor"));
        ASSERT_TRUE(QDir().mkpath(startup));
        ASSERT_TRUE(QDir().mkpath(admin));
        const QString nostre = startup + QStringLiteral("/Foo.lnk.vardel-7-ab.tmp");
        const QString seu = admin + QStringLiteral("/Foo.lnk.vardel-7-ab.tmp");
        escriure(nostre, "igual");
        escriure(seu, "igual");
        const IdentitatObjecte comprovada = identitat_de(nostre);
        const IdentitatObjecte de_l_administrador = identitat_de(seu);
        ActesAmbCanvi actes;
        actes.moment = moment;
        const QString programs = tmp.filePath(QStringLiteral("Start Menu/Programs"));
        const QString aparcada = programs + QStringLiteral(".aparcada");
        actes.canvi = [&] {
            ASSERT_TRUE(QFile::rename(programs, aparcada));
            ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("ProgramFiles")), programs));
            ASSERT_TRUE(QFile::rename(admin, tmp.filePath(QStringLiteral("ProgramFiles/StartUp"))));
        };
        vardel::plataforma::Substitucio<ActesFitxers> sa(actes);
        const auto error = ActesFitxers::actual().esborrar_fitxer(s(nostre), comprovada);
        EXPECT_EQ(identitat_de(tmp.filePath(QStringLiteral("ProgramFiles/StartUp/Foo.lnk.vardel-7-ab.tmp"))),
                  de_l_administrador)
            << "the administrators' file was deleted";
        if (moment == Moment::AbansDeRetenir) {
            ASSERT_TRUE(error.has_value());
            EXPECT_TRUE(error->enllac);
            EXPECT_NE(error->text.find("és un enllaç"), std::string::npos) << error->text;
            EXPECT_TRUE(QFile::exists(aparcada + QStringLiteral("/StartUp/Foo.lnk.vardel-7-ab.tmp")));
        } else {
            EXPECT_EQ(error, std::nullopt) << error->text;
            EXPECT_FALSE(QFile::exists(aparcada + QStringLiteral("/StartUp/Foo.lnk.vardel-7-ab.tmp")));
        }
    }
}

// What is at the name is not the file checked (another renamed over it, a link, nothing): it
// stays, and the reason says so.
TEST(ActesFitxers, LEsborratNoEsborraUnAltreObjecte) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString f = tmp.filePath(QStringLiteral("f.tmp"));
    const QString altre = tmp.filePath(QStringLiteral("altre.tmp"));
    struct Cas {
        const char* que;
        Moment moment;
        std::function<void()> canvi;
        bool no_hi_es;
    };
    const Cas casos[] = {
        {"another file renamed over it before the check", Moment::AbansDeComprovar,
         [&] { ASSERT_EQ(::rename(s(altre).c_str(), s(f).c_str()), 0); }, false},
        {"another file renamed over it before the act", Moment::AbansDeLActe,
         [&] { ASSERT_EQ(::rename(s(altre).c_str(), s(f).c_str()), 0); }, false},
        {"a link to another file in its place", Moment::AbansDeLActe,
         [&] {
             ASSERT_TRUE(QFile::remove(f));
             ASSERT_TRUE(QFile::link(altre, f));
         },
         false},
        {"gone", Moment::AbansDeComprovar, [&] { ASSERT_TRUE(QFile::remove(f)); }, true},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.que);
        QFile::remove(f);
        QFile::remove(altre);
        escriure(f, "f");
        escriure(altre, "altre");
        const IdentitatObjecte comprovada = identitat_de(f);
        const IdentitatObjecte de_l_altre = identitat_de(altre);
        ActesAmbCanvi actes;
        actes.moment = c.moment;
        actes.canvi = c.canvi;
        vardel::plataforma::Substitucio<ActesFitxers> sa(actes);
        const auto error = ActesFitxers::actual().esborrar_fitxer(s(f), comprovada);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->no_hi_es, c.no_hi_es) << error->text;
        if (!c.no_hi_es) {
            EXPECT_TRUE(error->canviat) << error->text;
        }
        // The other file stays, wherever it was put.
        EXPECT_TRUE(identitat_de(altre) == de_l_altre || identitat_de(f) == de_l_altre);
    }
    // Nothing in the way: it goes.
    QFile::remove(f);
    escriure(f, "f");
    EXPECT_EQ(ActesFitxers::actual().esborrar_fitxer(s(f), identitat_de(f)), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(f));
}

// Another file renamed over the checked one's name after the check: it goes back, and the
// send fails.
TEST(ActesFitxers, UnFitxerPosatAlNomDespresDeLaComprovacioNoEsQuedaALaPaperera) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    PapereraDeLaProva paperera(tmp.filePath(QStringLiteral("dades")));
    const QString f = tmp.filePath(QStringLiteral("f.bin"));
    const QString altre = tmp.filePath(QStringLiteral("altre.bin"));
    escriure(f, "f");
    escriure(altre, "altre");
    const IdentitatObjecte comprovada = identitat_de(f);
    const IdentitatObjecte de_l_altre = identitat_de(altre);
    ActesAmbCanvi actes;
    actes.moment = Moment::AbansDeLActe;
    actes.canvi = [&] { ASSERT_EQ(::rename(s(altre).c_str(), s(f).c_str()), 0); };
    vardel::plataforma::Substitucio<ActesFitxers> sa(actes);
    const auto r = ActesFitxers::actual().enviar_a_paperera(s(f), comprovada);
    EXPECT_EQ(r.estat, EstatPaperera::Fallat);
    EXPECT_EQ(identitat_de(f), de_l_altre);
    EXPECT_EQ(paperera.elements(), 0);
}

// A bin that parses the path again, as the shell does, once the file is let go of: by then
// another program has renamed the checked file aside in its folder and put another at its name,
// and that one is what goes. Never reported as the checked file sent.
class PapereraQueTornaALlegirElCami : public vardel::plataforma::Paperera {
public:
    QString carpeta, paperera;
    bool te_paperera(const std::string&) const override { return true; }
    vardel::plataforma::ResultatPaperera enviar(const CamiRetingut& cami, const IdentitatObjecte&) const override {
        cami.deixar_objecte();
        const QString f = carpeta + QStringLiteral("/f.bin");
        if (!QFile::rename(f, carpeta + QStringLiteral("/apartat.bin")) ||
            !QFile::rename(carpeta + QStringLiteral("/altre.bin"), f) ||
            !QFile::rename(f, paperera + QStringLiteral("/f.bin")))
            return {EstatPaperera::Fallat, 0, "the swap could not be made"};
        return {EstatPaperera::Enviat, 0, {}};
    }
};

TEST(ActesFitxers, UnAltreFitxerEnviatEnLlocDelComprovatNoEsDiuEnviat) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    PapereraQueTornaALlegirElCami paperera;
    paperera.carpeta = tmp.filePath(QStringLiteral("carpeta"));
    paperera.paperera = tmp.filePath(QStringLiteral("paperera"));
    ASSERT_TRUE(QDir().mkpath(paperera.carpeta));
    ASSERT_TRUE(QDir().mkpath(paperera.paperera));
    const QString f = paperera.carpeta + QStringLiteral("/f.bin");
    escriure(f, "comprovat");
    escriure(paperera.carpeta + QStringLiteral("/altre.bin"), "altre");
    const IdentitatObjecte comprovada = identitat_de(f);
    const vardel::plataforma::Substitucio<vardel::plataforma::Paperera> sp(paperera);
    const auto r = ActesFitxers::actual().enviar_a_paperera(s(f), comprovada);
    EXPECT_EQ(r.estat, EstatPaperera::Fallat) << r.error;
    EXPECT_NE(r.error.find("amb el nom apartat.bin"), std::string::npos) << r.error;
    EXPECT_EQ(identitat_de(paperera.carpeta + QStringLiteral("/apartat.bin")), comprovada);
}

// The same swap as a race: a program toggles `pack` between its folder and a link to the
// administrators' folder while the send is tried again and again.
TEST(ActesFitxers, UnaCarreraDeMilersDIntentsNoEnviaResDeFora) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    PapereraDeLaProva paperera(tmp.filePath(QStringLiteral("dades")));
    const QString pack = tmp.filePath(QStringLiteral("pack"));
    const QString real = tmp.filePath(QStringLiteral("pack.real"));
    const QString admin = tmp.filePath(QStringLiteral("admin"));
    ASSERT_TRUE(QDir().mkpath(pack));
    ASSERT_TRUE(QDir().mkpath(admin));
    escriure(admin + QStringLiteral("/vendor.dll"), "igual");
    const IdentitatObjecte de_l_administrador = identitat_de(admin + QStringLiteral("/vendor.dll"));
    const int carpeta = ::open(s(pack).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(carpeta, 0);
    std::atomic<bool> parar{false};
    std::atomic<long> canvis{0};
    std::thread atacant([&] {
        const std::string p = s(pack), r = s(real), a = s(admin);
        while (!parar.load()) {
            if (::rename(p.c_str(), r.c_str()) != 0) continue;
            if (::symlink(a.c_str(), p.c_str()) == 0) {
                ::unlink(p.c_str());
                canvis.fetch_add(1);
            }
            ::rename(r.c_str(), p.c_str());
        }
    });
    constexpr int INTENTS = 3000;
    int enviats = 0;
    int refusats = 0;
    for (int i = 0; i < INTENTS; ++i) {
        // A fresh copy in the folder itself, whatever its name leads to now.
        const int fd = ::openat(carpeta, "vendor.dll", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        ::close(fd);
        const IdentitatObjecte comprovada{static_cast<std::uint64_t>(st.st_dev),
                                          static_cast<std::uint64_t>(st.st_ino)};
        const auto r =
            ActesFitxers::actual().enviar_a_paperera(s(pack + QStringLiteral("/vendor.dll")), comprovada);
        (r.estat == EstatPaperera::Enviat ? enviats : refusats) += 1;
        ASSERT_EQ(identitat_de(admin + QStringLiteral("/vendor.dll")), de_l_administrador)
            << "try " << i << ": the administrators' file was sent";
    }
    parar = true;
    atacant.join();
    ::close(carpeta);
    std::printf("[ info ] %d intents: %d enviats, %d refusats, %ld canvis de la carpeta\n", INTENTS, enviats,
                refusats, canvis.load());
    EXPECT_EQ(paperera.elements(), enviats);
    EXPECT_GT(canvis.load(), 0);
}

// A rename aside in its own folder: `pack` swapped for a link to the administrators' folder at
// each moment, or another file renamed over the checked one's name just before the act. Only
// the object checked ever takes the new name; the administrators' file keeps its own.
TEST(ActesFitxers, UnReanomenamentNomesMouLObjecteComprovat) {
    enum class Canvi { Enllac, AltreAlNom };
    const struct {
        const char* nom;
        Canvi canvi;
        Moment moment;
        bool fet;
    } casos[] = {
        {"link before holding", Canvi::Enllac, Moment::AbansDeRetenir, false},
        {"link before the check", Canvi::Enllac, Moment::AbansDeComprovar, true},
        {"link before the act", Canvi::Enllac, Moment::AbansDeLActe, true},
        {"another file at the name", Canvi::AltreAlNom, Moment::AbansDeLActe, false},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.nom);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString pack = tmp.filePath(QStringLiteral("pack"));
        const QString admin = tmp.filePath(QStringLiteral("admin"));
        ASSERT_TRUE(QDir().mkpath(pack));
        ASSERT_TRUE(QDir().mkpath(admin));
        const QString nostre = pack + QStringLiteral("/copia.lnk");
        const QString seu = admin + QStringLiteral("/copia.lnk");
        const QString altre = pack + QStringLiteral("/altre.lnk");
        escriure(nostre, "nostre");
        escriure(seu, "seu");
        escriure(altre, "altre");
        const IdentitatObjecte comprovada = identitat_de(nostre);
        const QString aparcada = pack + QStringLiteral(".aparcada");
        ActesAmbCanvi actes;
        actes.moment = cas.moment;
        actes.canvi = [&] {
            if (cas.canvi == Canvi::Enllac) {
                ASSERT_TRUE(QFile::rename(pack, aparcada));
                ASSERT_TRUE(QFile::link(admin, pack));
            } else {
                ASSERT_EQ(::rename(s(altre).c_str(), s(nostre).c_str()), 0);
            }
        };
        const vardel::plataforma::Substitucio<ActesFitxers> sa(actes);
        bool existeix = true;
        const auto error =
            ActesFitxers::actual().reanomenar(s(nostre), "copia.duplicat.lnk", comprovada, existeix);
        EXPECT_FALSE(existeix);
        EXPECT_TRUE(QFileInfo(seu).isFile());
        EXPECT_FALSE(QFileInfo::exists(admin + QStringLiteral("/copia.duplicat.lnk")));
        const QString on_era = cas.canvi == Canvi::Enllac ? aparcada : pack;
        if (cas.fet) {
            EXPECT_EQ(error, std::nullopt) << error->text;
            EXPECT_EQ(identitat_de(on_era + QStringLiteral("/copia.duplicat.lnk")), comprovada);
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_TRUE(cas.canvi == Canvi::Enllac ? error->enllac : error->canviat) << error->text;
            EXPECT_FALSE(QFileInfo::exists(on_era + QStringLiteral("/copia.duplicat.lnk")));
        }
    }
}

// A name taken is never replaced, and is said so.
TEST(ActesFitxers, UnReanomenamentNoReemplacaRes) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString f = tmp.filePath(QStringLiteral("f.lnk"));
    const QString pres = tmp.filePath(QStringLiteral("f.duplicat.lnk"));
    escriure(f, "f");
    escriure(pres, "pres");
    bool existeix = false;
    const auto error = ActesFitxers::actual().reanomenar(s(f), "f.duplicat.lnk", identitat_de(f), existeix);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(existeix);
    QFile llegit(pres);
    ASSERT_TRUE(llegit.open(QIODevice::ReadOnly));
    EXPECT_EQ(llegit.readAll(), "pres");
    EXPECT_TRUE(QFileInfo(f).isFile());
    for (const char* dolent : {"", "..", "sub/nom"}) {
        EXPECT_TRUE(ActesFitxers::actual().reanomenar(s(f), dolent, identitat_de(f), existeix).has_value())
            << dolent;
    }
    EXPECT_TRUE(QFileInfo(f).isFile());
}

TEST(ActesFitxers, LesCarpetesEsFanSenseSeguirCapEnllac) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString admin = tmp.filePath(QStringLiteral("admin"));
    ASSERT_TRUE(QDir().mkpath(admin));
    const QString local = tmp.filePath(QStringLiteral("perfil/AppData/Local"));
    ASSERT_TRUE(QDir().mkpath(local));
    // Made where missing, each level.
    EXPECT_EQ(
        ActesFitxers::actual().crear_carpetes(s(local + QStringLiteral("/LurviaVardel/fitxers_avancats"))),
        std::nullopt);
    EXPECT_TRUE(QFileInfo(local + QStringLiteral("/LurviaVardel/fitxers_avancats")).isDir());
    EXPECT_EQ(
        ActesFitxers::actual().crear_carpetes(s(local + QStringLiteral("/LurviaVardel/fitxers_avancats"))),
        std::nullopt)
        << "all there already";
    // The data folder turned into a link to the administrators' folder: nothing made there.
    ASSERT_TRUE(QDir(local + QStringLiteral("/LurviaVardel")).removeRecursively());
    ASSERT_TRUE(QFile::link(admin, local + QStringLiteral("/LurviaVardel")));
    const auto error = ActesFitxers::actual().crear_carpetes(
        s(local + QStringLiteral("/LurviaVardel/reparacions_integritat")));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->enllac);
    EXPECT_TRUE(QDir(admin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // A file on the way is said so.
    escriure(tmp.filePath(QStringLiteral("fitxer")), "x");
    const auto fitxer = ActesFitxers::actual().crear_carpetes(s(tmp.filePath(QStringLiteral("fitxer/sota"))));
    ASSERT_TRUE(fitxer.has_value());
    EXPECT_FALSE(fitxer->enllac);
    EXPECT_NE(fitxer->text.find("una part del camí és un fitxer"), std::string::npos) << fitxer->text;
}

}  // namespace
