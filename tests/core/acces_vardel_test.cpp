#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/sysmacros.h>
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "comu/fitxers.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "core/acces_vardel.h"
#include "suport/bloqueig_no_fitxer.h"
#include "suport/carpeta_dades_fitxer.h"
#include "suport/disc_ple.h"
#include "suport/falsos.h"
#include "suport/fills.h"
#include "suport/lectura_fallida.h"
#include "suport/torn_ocupat.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

class RellotgeFix : public Rellotge {
public:
    QDateTime ara() const override { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4)); }
    void dormir(std::chrono::milliseconds) const override {}
};

QByteArray pbkdf2(const QByteArray& contrasenya, const QByteArray& salt, int iteracions) {
    QByteArray sortida(32, '\0');
    PKCS5_PBKDF2_HMAC(contrasenya.constData(), static_cast<int>(contrasenya.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                      iteracions, EVP_sha256(), 32, reinterpret_cast<unsigned char*>(sortida.data()));
    return sortida;
}

class Acces : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporal.isValid());
        entorn.variables["LOCALAPPDATA"] = u8(temporal.path());
    }

    QString fitxer() const { return temporal.filePath(u"LurviaVardel/acces_vardel.json"_s); }
    QByteArray llegir() const {
        QFile f(fitxer());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }
    void escriure(const QByteArray& dades) const {
        QDir().mkpath(temporal.filePath(u"LurviaVardel"_s));
        QFile f(fitxer());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dades);
    }
    // A file written by hand as an older or foreign version would.
    void escriure_registre(const QByteArray& salt, const QByteArray& hash,
                           const QByteArray& iteracions) const {
        QByteArray text = "{\n  \"version\": 1,\n  \"algoritme\": \"PBKDF2-HMAC-SHA256\",\n";
        if (!iteracions.isEmpty()) text += "  \"iteracions\": " + iteracions + ",\n";
        text += "  \"salt_hex\": \"" + salt.toHex() + "\",\n  \"hash_hex\": \"" + hash.toHex() +
                "\",\n  \"creat\": \"2025-01-01T00:00:00\"\n}";
        escriure(text);
    }

    QTemporaryDir temporal;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> amb_entorn{entorn};
    RellotgeFix rellotge;
    SubstitucioRellotge amb_rellotge{rellotge};
};

TEST(AccesHash, DonaElsVectorsConegutsDePbkdf2Sha256) {
    const QByteArray salt = "salt";
    EXPECT_EQ(_hash_contrasenya_vardel(u"password"_s, salt, 1).toHex(),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    EXPECT_EQ(_hash_contrasenya_vardel(u"password"_s, salt, 2).toHex(),
              "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    EXPECT_EQ(_hash_contrasenya_vardel(u"password"_s, salt, 4096).toHex(),
              "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    // The password's UTF-8 bytes, not Latin-1 or UTF-16.
    EXPECT_EQ(_hash_contrasenya_vardel(u"pàssword·ç"_s, salt, 3), pbkdf2(u"pàssword·ç"_s.toUtf8(), salt, 3));
}

TEST_F(Acces, LaCarpetaSegueixLocalAppData) {
    EXPECT_EQ(fitxer_acces_vardel(), QDir::cleanPath(fitxer()));
    entorn.variables.erase("LOCALAPPDATA");
    entorn.usuari = u8(temporal.filePath(u"casa"_s));
    EXPECT_EQ(fitxer_acces_vardel(), temporal.filePath(u"casa/LurviaVardel/acces_vardel.json"_s));
}

TEST_F(Acces, EscriuElFitxerByteAByte) {
    EXPECT_FALSE(existeix_contrasenya_vardel());
    const QString contrasenya = u"clau d'accés ñ"_s;
    const ResultatDesament r = guardar_contrasenya_vardel(contrasenya);
    ASSERT_FALSE(r.error.has_value()) << r.error->toStdString();
    EXPECT_FALSE(r.apartat.has_value());
    EXPECT_TRUE(existeix_contrasenya_vardel());
    EXPECT_FALSE(QFile::exists(fitxer() + u".tmp"_s));

    const QByteArray dades = llegir();
    const qsizetype s = dades.indexOf("\"salt_hex\": \"") + 13;
    const qsizetype h = dades.indexOf("\"hash_hex\": \"") + 13;
    const QByteArray salt_hex = dades.mid(s, 32);
    const QByteArray hash_hex = dades.mid(h, 64);
    const QByteArray esperat =
        "{\n"
        "  \"version\": 1,\n"
        "  \"algoritme\": \"PBKDF2-HMAC-SHA256\",\n"
        "  \"iteracions\": 240000,\n"
        "  \"salt_hex\": \"" +
        salt_hex +
        "\",\n"
        "  \"hash_hex\": \"" +
        hash_hex +
        "\",\n"
        "  \"creat\": \"2026-03-07T09:05:04\"\n"
        "}";
    EXPECT_EQ(dades, esperat);
    EXPECT_EQ(salt_hex, salt_hex.toLower());
    EXPECT_EQ(hash_hex, pbkdf2(contrasenya.toUtf8(), QByteArray::fromHex(salt_hex), 240000).toHex());
    EXPECT_TRUE(comprovar_contrasenya_vardel(contrasenya));
    EXPECT_FALSE(comprovar_contrasenya_vardel(u"clau d'acces ñ"_s));
    EXPECT_FALSE(comprovar_contrasenya_vardel(contrasenya + u' '));
}

TEST_F(Acces, DuesDesadesDonenFitxersDiferents) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u" "_s).error);
    const QByteArray primer = llegir();
    ASSERT_TRUE(restablir_contrasenya_vardel());
    ASSERT_FALSE(guardar_contrasenya_vardel(u" "_s).error);
    const QByteArray segon = llegir();
    EXPECT_NE(primer.mid(primer.indexOf("salt_hex"), 50), segon.mid(segon.indexOf("salt_hex"), 50));
    EXPECT_NE(primer.mid(primer.indexOf("hash_hex"), 80), segon.mid(segon.indexOf("hash_hex"), 80));
    // A single blank is a password like any other.
    EXPECT_TRUE(comprovar_contrasenya_vardel(u" "_s));
    EXPECT_FALSE(comprovar_contrasenya_vardel(u""_s));
    EXPECT_FALSE(comprovar_contrasenya_vardel(u"  "_s));
}

TEST_F(Acces, VerificaAmbElNombreDIteracionsDelFitxer) {
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray amb_1000 = pbkdf2("secret", salt, 1000);
    escriure_registre(salt, amb_1000, "1000");
    EXPECT_TRUE(comprovar_contrasenya_vardel(u"secret"_s));
    EXPECT_FALSE(comprovar_contrasenya_vardel(u"Secret"_s));
    // The same verifier read with the default count no longer matches.
    escriure_registre(salt, amb_1000, {});
    EXPECT_FALSE(comprovar_contrasenya_vardel(u"secret"_s));
    escriure_registre(salt, pbkdf2("secret", salt, 240000), {});
    EXPECT_TRUE(comprovar_contrasenya_vardel(u"secret"_s));
    escriure_registre(salt, pbkdf2("secret", salt, 240000), "0");
    EXPECT_TRUE(comprovar_contrasenya_vardel(u"secret"_s));
    escriure_registre(salt, amb_1000, "1000.0");
    EXPECT_TRUE(comprovar_contrasenya_vardel(u"secret"_s));
}

TEST_F(Acces, UnFitxerMalmesNoAcceptaCapContrasenya) {
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray bo = pbkdf2("secret", salt, 1000);
    struct Cas {
        const char* nom;
        QByteArray contingut;
    };
    const QByteArray bo_hex = bo.toHex();
    const std::vector<Cas> casos{
        {"hash of 62 digits",
         "{\"iteracions\": 1000, \"salt_hex\": \"00112233445566778899aabbccddeeff\", \"hash_hex\": \"" +
             bo_hex.left(62) + "\"}"},
        {"hash of 66 digits",
         "{\"iteracions\": 1000, \"salt_hex\": \"00112233445566778899aabbccddeeff\", \"hash_hex\": \"" +
             bo_hex + "0000\"}"},
        {"no hash", "{\"iteracions\": 1000, \"salt_hex\": \"00112233445566778899aabbccddeeff\"}"},
        {"hash not hex",
         "{\"iteracions\": 1000, \"salt_hex\": \"00112233445566778899aabbccddeeff\", \"hash_hex\": \"" +
             bo_hex.left(62) + "zz\"}"},
        {"salt not hex",
         "{\"iteracions\": 1000, \"salt_hex\": \"0011223344556677889g\", \"hash_hex\": \"" + bo_hex + "\"}"},
        {"salt a number", "{\"iteracions\": 1000, \"salt_hex\": 12, \"hash_hex\": \"" + bo_hex + "\"}"},
        {"count a word",
         "{\"iteracions\": \"mil\", \"salt_hex\": \"00112233445566778899aabbccddeeff\", \"hash_hex\": \"" +
             bo_hex + "\"}"},
        {"negative count",
         "{\"iteracions\": -5, \"salt_hex\": \"00112233445566778899aabbccddeeff\", \"hash_hex\": \"" +
             bo_hex + "\"}"},
        // Deeper than anything this program writes, and still within the size limit.
        {"nested 30,000 deep",
         "{\"iteracions\": 1000, \"salt_hex\": \"00112233445566778899aabbccddeeff\", \"hash_hex\": \"" +
             bo_hex + "\", \"nota\": " + QByteArray(30000, '[') + QByteArray(30000, ']') + "}"},
        // Whole and valid up to the NUL: what follows it is part of the file too.
        {"a NUL after the record",
         "{\"iteracions\": 1000, \"salt_hex\": \"00112233445566778899aabbccddeeff\", \"hash_hex\": \"" +
             bo_hex + "\"}" + QByteArray(1, '\0') + "{\"iteracions\": 1}"},
        {"not JSON", "{\"iteracions\": 1000,"},
        {"a list", "[1, 2, 3]"},
        {"empty", ""},
    };
    for (const Cas& c : casos) {
        escriure(c.contingut);
        EXPECT_FALSE(comprovar_contrasenya_vardel(u"secret"_s)) << c.nom;
        EXPECT_EQ(llegir_fitxer_acces_vardel().estat, LecturaAcces::Estat::Malmes) << c.nom;
        EXPECT_TRUE(existeix_contrasenya_vardel()) << c.nom;
    }
}

TEST_F(Acces, UnNombreDIteracionsDesmesuratNoBloquejaElLogin) {
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    escriure_registre(salt, pbkdf2("secret", salt, 1000),
                      QByteArray::number(VARDEL_PBKDF2_ITERACIONS_MAXIMES + 1));
    // Refused before any iteration: the record is damaged, not a slow wrong password.
    EXPECT_FALSE(comprovar_contrasenya_vardel(u"secret"_s));
    EXPECT_EQ(llegir_fitxer_acces_vardel().estat, LecturaAcces::Estat::Malmes);
    escriure_registre(salt, pbkdf2("secret", salt, 1000), "4000000000000000000000");
    EXPECT_FALSE(comprovar_contrasenya_vardel(u"secret"_s));
    escriure_registre(salt, pbkdf2("secret", salt, 1000),
                      QByteArray::number(VARDEL_PBKDF2_ITERACIONS_MAXIMES));
    const LecturaAcces limit = llegir_fitxer_acces_vardel();
    EXPECT_EQ(limit.estat, LecturaAcces::Estat::Valid);
    EXPECT_EQ(limit.registre.iteracions, VARDEL_PBKDF2_ITERACIONS_MAXIMES);
}

// What stands where the access file goes and is not one: never read as valid, never waited
// on; only nothing at all is "no access file".
TEST_F(Acces, NomesUnFitxerNormalILimitatEsLlegeix) {
    QDir().mkpath(temporal.filePath(u"LurviaVardel"_s));
    const QByteArray ruta = QFile::encodeName(fitxer());
    struct Cas {
        const char* nom;
        std::function<void()> preparar;
        LecturaAcces::Estat estat;
        const char16_t* motiu;
    };
    std::vector<Cas> casos{
        {"nothing", [] {}, LecturaAcces::Estat::Absent, u""},
#ifndef _WIN32
        {"a FIFO without writer", [&] { ASSERT_EQ(::mkfifo(ruta.constData(), 0600), 0); },
         LecturaAcces::Estat::Malmes, u"no és un fitxer"},
#endif
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(fitxer())); }, LecturaAcces::Estat::Malmes,
         u"no és un fitxer"},
#ifndef _WIN32
        {"a link to nothing", [&] { ASSERT_EQ(::symlink("no_hi_es.json", ruta.constData()), 0); },
         LecturaAcces::Estat::Malmes, u"no és un fitxer"},
#endif
        {"64 KiB and one byte", [&] { escriure(QByteArray(64 * 1024 + 1, ' ')); },
         LecturaAcces::Estat::Malmes, u"és massa gran per ser un fitxer d'accés"},
    };
#ifndef _WIN32
    // A device node without a driver does not even open.
    const QByteArray node = QFile::encodeName(temporal.filePath(u"sense_controlador"_s));
    if (::mknod(node.constData(), S_IFCHR | 0600, makedev(240, 7)) == 0) {
        casos.push_back({"a link to a device that does not open",
                         [&] { ASSERT_EQ(::symlink(node.constData(), ruta.constData()), 0); },
                         LecturaAcces::Estat::Malmes, u"no és un fitxer"});
    }
#endif
    for (const Cas& c : casos) {
        ::unlink(ruta.constData());
        ::rmdir(ruta.constData());
        c.preparar();
        const LecturaAcces l = llegir_fitxer_acces_vardel();
        EXPECT_EQ(l.estat, c.estat) << c.nom;
        EXPECT_EQ(l.motiu, QString::fromUtf16(c.motiu)) << c.nom;
        EXPECT_FALSE(comprovar_contrasenya_vardel(u"secret"_s)) << c.nom;
    }
#ifdef _WIN32
    GTEST_SKIP()
        << "Windows has no FIFOs, and Wine makes no symbolic links: those two cases run on Linux only";
#endif
}

TEST_F(Acces, UnFitxerMalmesEsConservaAbansDeDesarNeUnDeNou) {
    escriure("{ no és JSON");
    const ResultatDesament r = guardar_contrasenya_vardel(u"nova"_s);
    ASSERT_FALSE(r.error.has_value()) << r.error->toStdString();
    ASSERT_TRUE(r.apartat.has_value());
    QFile apartat(*r.apartat);
    ASSERT_TRUE(apartat.open(QIODevice::ReadOnly));
    EXPECT_EQ(apartat.readAll(), QByteArray("{ no és JSON"));
    EXPECT_TRUE(comprovar_contrasenya_vardel(u"nova"_s));
}

// A file that cannot be read now (held by another program, an I/O error) may be whole: a new
// password is refused and the file stays as it is, never set aside as damaged.
TEST_F(Acces, UnFitxerQueNoEsPotLlegirAraNoEsReemplaca) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u"primera"_s).error);
    const QByteArray abans = llegir();
    proves::LecturaFallida fitxers(u"acces_vardel.json"_s, plataforma::EstatObertura::Ocupat,
                                   "el sistema diu: prova");
    for (const auto estat : {plataforma::EstatObertura::Ocupat, plataforma::EstatObertura::Error}) {
        fitxers.estat = estat;
        const plataforma::Substitucio<plataforma::Fitxers> s(fitxers);
        const ResultatDesament r = guardar_contrasenya_vardel(u"segona"_s);
        ASSERT_TRUE(r.error.has_value());
        EXPECT_TRUE(r.error->startsWith(u"No s'ha pogut llegir el fitxer d'accés actual"_s))
            << r.error->toStdString();
        EXPECT_FALSE(r.apartat.has_value());
    }
    EXPECT_EQ(llegir(), abans);
    EXPECT_EQ(QDir(temporal.filePath(u"LurviaVardel"_s)).entryList(QDir::Files),
              QStringList{u"acces_vardel.json"_s});
    EXPECT_TRUE(comprovar_contrasenya_vardel(u"primera"_s));
}

const QString JA_CREADA = u"Mentrestant s'ha creat una contrasenya en un altre Vardel obert, i aquesta no s'ha "
                          u"desat. Entra amb la contrasenya que s'hi ha creat."_s;

// A first-run save that finds a valid access file (another copy created its password since
// this one's window opened) never rewrites it.
TEST_F(Acces, UnaContrasenyaJaCreadaNoEsReescriu) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u"primera"_s).error);
    const QByteArray abans = llegir();
    const ResultatDesament r = guardar_contrasenya_vardel(u"segona"_s);
    EXPECT_TRUE(r.ja_n_hi_havia);
    EXPECT_EQ(r.error, JA_CREADA);
    EXPECT_EQ(llegir(), abans);
    EXPECT_TRUE(comprovar_contrasenya_vardel(u"primera"_s));
    EXPECT_FALSE(comprovar_contrasenya_vardel(u"segona"_s));
}

// A login whose file cannot be read for a moment is read again; one that still cannot says
// why and judges no password.
TEST_F(Acces, UnaLecturaFallidaEsTornaAProvarIDiuPerQue) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u"bona"_s).error);
    for (const proves::CasLecturaFallida& cas : proves::CASOS_LECTURA_FALLIDA) {
        SCOPED_TRACE(cas.error);
        proves::LecturaFallida fitxers(u"acces_vardel.json"_s, cas.estat, cas.error);
        const plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);

        fitxers.vegades = INTENTS_LECTURA_ACCES - 1;
        EXPECT_TRUE(comprovar_acces_vardel(u"bona"_s).ok);
        fitxers.vegades = 3;
        const ComprovacioAcces dolenta = comprovar_acces_vardel(u"dolenta"_s);
        EXPECT_FALSE(dolenta.ok);
        EXPECT_FALSE(dolenta.illegible);

        fitxers.vegades = INTENTS_LECTURA_ACCES;
        const ComprovacioAcces c = comprovar_acces_vardel(u"bona"_s);
        EXPECT_FALSE(c.ok);
        ASSERT_TRUE(c.illegible);
        EXPECT_EQ(*c.illegible, u"No s'ha pogut llegir el fitxer d'accés ("_s + QString::fromUtf8(cas.motiu) +
                                    u"): "_s + QDir::toNativeSeparators(fitxer_acces_vardel()));
        EXPECT_EQ(fitxers.vegades, 0);
    }
}

// The child: the first-run save of one copy, under VARDEL_FILL_DADES.
TEST(FillAcces, DISABLED_PrimeraEntrada) {
    const QString dades = qEnvironmentVariable("VARDEL_FILL_DADES");
    ASSERT_FALSE(dades.isEmpty());
    proves::EntornFals entorn;
    entorn.variables["LOCALAPPDATA"] = u8(dades);
    const plataforma::Substitucio<plataforma::Entorn> se(entorn);
    const QString contrasenya = u"copia %1"_s.arg(proves::index_fill());
    proves::esperar_senyal();
    const ResultatDesament r = guardar_contrasenya_vardel(contrasenya);
    EXPECT_TRUE(!r.error || (r.ja_n_hi_havia && *r.error == JA_CREADA)) << r.error.value_or(QString()).toStdString();
}

// Two copies whose first-run windows are open save at once: one password is kept, the other
// copy is told and writes nothing.
TEST_F(Acces, DuesPrimeresEntradesAlhoraEnGuardenUna) {
    proves::FillsProva fills(u"FillAcces.DISABLED_PrimeraEntrada"_s, 2, {{u"VARDEL_FILL_DADES"_s, temporal.path()}});
    ASSERT_TRUE(fills.a_punt()) << fills.sortida();
    fills.comencar();
    EXPECT_TRUE(fills.acabar()) << fills.sortida();
    EXPECT_NE(comprovar_contrasenya_vardel(u"copia 0"_s), comprovar_contrasenya_vardel(u"copia 1"_s));
    EXPECT_EQ(QDir(temporal.filePath(u"LurviaVardel"_s)).entryList(QDir::Files), QStringList{u"acces_vardel.json"_s});
}

TEST_F(Acces, SenseFitxerNoHiHaAccesIElRestablimentEsborra) {
    EXPECT_FALSE(comprovar_contrasenya_vardel(u"qualsevol"_s));
    EXPECT_TRUE(restablir_contrasenya_vardel());
    ASSERT_FALSE(guardar_contrasenya_vardel(u"x"_s).error);
    EXPECT_TRUE(restablir_contrasenya_vardel());
    EXPECT_FALSE(existeix_contrasenya_vardel());
    EXPECT_FALSE(comprovar_contrasenya_vardel(u"x"_s));
}

TEST_F(Acces, UnaCarpetaQueNoEsPotCrearEsReporta) {
    // A file where the folder should be.
    QFile obstacle(temporal.filePath(u"LurviaVardel"_s));
    ASSERT_TRUE(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    const ResultatDesament r = guardar_contrasenya_vardel(u"x"_s);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_TRUE(r.error->startsWith(u"No s'ha pogut crear la carpeta"_s)) << r.error->toStdString();
}

// The turn of the access file held elsewhere (another window here: the same for another running
// copy): neither a new password nor a reset changes the file.
TEST_F(Acces, SenseTornNoEsCanviaRes) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u"primera"_s).error);
    const QByteArray abans = llegir();
    proves::TornOcupat ocupat(fitxer_acces_vardel());
    const ResultatDesament d = guardar_contrasenya_vardel(u"segona"_s);
    const bool restablerta = restablir_contrasenya_vardel();
    ocupat.deixar();
    ASSERT_TRUE(d.error);
    EXPECT_TRUE(d.error->startsWith(u"Una altra finestra o un altre Vardel obert està desant "_s))
        << d.error->toStdString();
    EXPECT_FALSE(restablerta);
    EXPECT_EQ(llegir(), abans);
    EXPECT_TRUE(comprovar_contrasenya_vardel(u"primera"_s));
}

// A first-run save, on its worker, waits out a backup or an antivirus scan holding the access
// file for a moment: the damaged file there is set aside and the password kept.
TEST_F(Acces, UnaPrimeraEntradaEsperaUnMomentUnFitxerQueUnAltreProgramaTe) {
    escriure("{ no és JSON");
    proves::LecturaOcupadaUnMoment ocupada(u"acces_vardel.json"_s, INTENTS_LECTURA_MAGATZEM - 1);
    const plataforma::Substitucio<plataforma::Fitxers> sf(ocupada);
    ResultatDesament r;
    std::thread treballador([&] { r = guardar_contrasenya_vardel(u"nova"_s); });
    treballador.join();
    EXPECT_FALSE(r.error) << r.error->toStdString();
    EXPECT_TRUE(r.apartat);
    EXPECT_GE(ocupada.refusades, 2);
    EXPECT_TRUE(comprovar_contrasenya_vardel(u"nova"_s));
}

#ifndef _WIN32
// A FIFO at the access file's lock name, or a link to one, would hold the first-run save and the
// reset for ever: both answer at once with the reason, and the login's check, which takes no
// turn, still works.
TEST_F(Acces, UnBloqueigQueNoEsUnFitxerNoAturaNiLaDesadaNiElRestabliment) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u"primera"_s).error);
    const QByteArray abans = llegir();
    proves::amb_cada_bloqueig_que_no_es_un_fitxer(
        fitxer_torn_magatzem(fitxer_acces_vardel()), temporal.path(), "the access file", "its lock",
        std::chrono::seconds(20), [&] {
            QElapsedTimer rellotge;
            rellotge.start();
            const ResultatDesament d = guardar_contrasenya_vardel(u"segona"_s);
            QString motiu;
            const bool restablerta = restablir_contrasenya_vardel(&motiu);
            EXPECT_LT(rellotge.elapsed(), 1000);
            ASSERT_TRUE(d.error);
            EXPECT_TRUE(d.error->contains(u"(no és un fitxer normal)"_s)) << d.error->toStdString();
            EXPECT_FALSE(restablerta);
            EXPECT_TRUE(motiu.contains(u"(no és un fitxer normal)"_s)) << motiu.toStdString();
            EXPECT_TRUE(comprovar_contrasenya_vardel(u"primera"_s));
        });
    EXPECT_EQ(llegir(), abans);
}
#endif

// A full data disk: a new password cannot be kept, and says why in the system's words; a reset,
// which needs no room, deletes the file while no other copy holds its turn, and waits for one
// that does.
TEST_F(Acces, AmbElDiscPleElRestablimentEsborraIUnaDesadaDiuPerQueNo) {
    for (const char* text : proves::TEXTOS_DISC_PLE) {
        SCOPED_TRACE(text);
        ASSERT_FALSE(guardar_contrasenya_vardel(u"vella"_s).error);
        {
            proves::TornOcupat altra(fitxer_acces_vardel());
            const proves::DiscPle ple(text);
            QString motiu;
            EXPECT_FALSE(restablir_contrasenya_vardel(&motiu));
            EXPECT_TRUE(motiu.startsWith(u"Una altra finestra o un altre Vardel obert està desant "_s))
                << motiu.toStdString();
            EXPECT_TRUE(QFile::exists(fitxer()));
        }
        const proves::DiscPle ple(text);
        ASSERT_TRUE(QFile::remove(fitxer()));
        const ResultatDesament d = guardar_contrasenya_vardel(u"nova"_s);
        ASSERT_TRUE(d.error);
        EXPECT_EQ(
            *d.error,
            u"No s'ha pogut reservar %1 per desar-lo: no es pot crear %2 (%3). No s'ha canviat res."_s.arg(
                QDir::toNativeSeparators(fitxer_acces_vardel()),
                QDir::toNativeSeparators(fitxer_torn_magatzem(fitxer_acces_vardel())),
                proves::motiu_disc_ple(text)));
        escriure(R"({"version": 1})");
        QString motiu;
        EXPECT_TRUE(restablir_contrasenya_vardel(&motiu)) << motiu.toStdString();
        EXPECT_FALSE(existeix_contrasenya_vardel());
        EXPECT_TRUE(QDir(temporal.filePath(u"LurviaVardel"_s)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
}

#ifndef _WIN32
// Another program swaps the data folder for a link to a folder holding an access file of its
// own once the reset holds its turn: the reset deletes in the folder its turn holds, never there.
// (Windows keeps the turn's folder from being renamed.)
class CarpetaCanviadaEnEsborrar : public plataforma::PassosCarpetaDades {
public:
    QString dades, aparcada, fora;
    mutable bool fet = false;
    void abans_de(plataforma::PasCarpeta pas, const std::string&) const override {
        if (pas != plataforma::PasCarpeta::Esborrament || fet) return;
        fet = QFile::rename(dades, aparcada) && QFile::link(fora, dades);
    }
};

TEST_F(Acces, ElRestablimentEsborraALaCarpetaDelTornIEnllaMes) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u"nostra"_s).error);
    CarpetaCanviadaEnEsborrar canvi;
    canvi.dades = temporal.filePath(u"LurviaVardel"_s);
    canvi.aparcada = temporal.filePath(u"aparcada"_s);
    canvi.fora = temporal.filePath(u"fora"_s);
    ASSERT_TRUE(QDir().mkdir(canvi.fora));
    QFile seu(canvi.fora + u"/acces_vardel.json"_s);
    ASSERT_TRUE(seu.open(QIODevice::WriteOnly));
    seu.write("de fora");
    seu.close();
    QString motiu;
    {
        const plataforma::Substitucio<plataforma::PassosCarpetaDades> sp(canvi);
        EXPECT_TRUE(restablir_contrasenya_vardel(&motiu)) << motiu.toStdString();
    }
    ASSERT_TRUE(canvi.fet);
    EXPECT_TRUE(QFileInfo(canvi.fora + u"/acces_vardel.json"_s).isFile()) << "deleted through the link";
    EXPECT_FALSE(QFileInfo::exists(canvi.aparcada + u"/acces_vardel.json"_s));
}
#endif

// A reset that cannot delete says why.
TEST_F(Acces, UnRestablimentQueNoPotEsborrarDiuPerQue) {
    ASSERT_TRUE(QDir().mkpath(fitxer() + u"/nota"_s));
    QString motiu;
    EXPECT_FALSE(restablir_contrasenya_vardel(&motiu));
    EXPECT_TRUE(motiu.startsWith(u"No s'ha pogut esborrar %1 ("_s.arg(QDir::toNativeSeparators(fitxer_acces_vardel()))))
        << motiu.toStdString();
    EXPECT_TRUE(QFileInfo(fitxer() + u"/nota"_s).isDir());
}

// The first password saved where the data folder is a file says why it cannot be kept.
TEST(AccesCarpetaFitxer, LaPrimeraContrasenyaDiuPerQueNoEsPotDesar) {
    const proves::CarpetaDadesFitxer carpeta;
    const ResultatDesament d = guardar_contrasenya_vardel(u"nova"_s);
    ASSERT_TRUE(d.error);
    proves::CarpetaDadesFitxer::comprovar_motiu(*d.error);
    EXPECT_TRUE(carpeta.intacta());
}

}  // namespace
}  // namespace vardel
