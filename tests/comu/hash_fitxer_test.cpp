#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <stdexcept>

#include "comu/hash_fitxer.h"
#include "suport/falsos.h"

using namespace vardel;

namespace {

QString escriure(const QTemporaryDir& dir, const QString& nom, const QByteArray& dades) {
    const QString ruta = dir.filePath(nom);
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(dades);
    return ruta;
}

// A 600 KiB base; x1 and x2, the same bytes but one 400 KiB + 7 in; y, another 100 KiB in.
struct SortidesAUnByte {
    QString base, x1, y, x2;
};
SortidesAUnByte escriure_sortides(const QTemporaryDir& dir) {
    QByteArray base(600 * 1024, 'b');
    for (int i = 0; i < base.size(); i += 991) base[i] = static_cast<char>(i % 253);
    QByteArray x = base;
    x[400 * 1024 + 7] = 'X';
    QByteArray y = base;
    y[100 * 1024] = 'Y';
    return {escriure(dir, QStringLiteral("base"), base), escriure(dir, QStringLiteral("x1"), x),
            escriure(dir, QStringLiteral("y"), y), escriure(dir, QStringLiteral("x2"), x)};
}

}  // namespace

// Known digests (FIPS 180-2 examples), whole and in blocks that split the data unevenly.
TEST(Sha256Fitxer, DigestsConegutsEnQualsevolMidaDeBloc) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Cas {
        QByteArray dades;
        const char* digest;
    };
    const Cas casos[] = {
        {QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    int n = 0;
    for (const Cas& c : casos) {
        const QString ruta = escriure(dir, QStringLiteral("f%1").arg(n++), c.dades);
        for (std::size_t bloc : {MIDA_BLOC_SHA256, std::size_t{7}, std::size_t{4096}}) {
            EXPECT_EQ(sha256_fitxer(ruta, nullptr, nullptr, bloc), QString::fromLatin1(c.digest))
                << c.dades.size() << " bytes, bloc " << bloc;
        }
    }
}

TEST(Sha256Fitxer, UnaBanderaAixecadaNoDonaCapValorNiTanSolsPerUnFitxerBuit) {
    QTemporaryDir dir;
    const QString buit = escriure(dir, QStringLiteral("buit"), QByteArray());
    const QString ple = escriure(dir, QStringLiteral("ple"), QByteArray(100, 'x'));
    std::atomic<bool> aturar{true};
    std::atomic<bool> cancel{false};
    std::atomic<bool> baixada{false};
    EXPECT_EQ(sha256_fitxer(buit, &aturar, &cancel), std::nullopt);
    EXPECT_EQ(sha256_fitxer(ple, &baixada, &aturar), std::nullopt);
    EXPECT_TRUE(sha256_fitxer(ple, &baixada, &cancel).has_value());

    // A question asked before each block: the third block of 100 bytes in blocks of 40 stops it.
    int preguntes = 0;
    EXPECT_EQ(sha256_fitxer(
                  ple, [&preguntes] { return ++preguntes == 3; }, 40),
              std::nullopt);
    EXPECT_EQ(preguntes, 3);
    preguntes = 0;
    EXPECT_TRUE(sha256_fitxer(
                    ple, [&preguntes] { return ++preguntes > 4; }, 40)
                    .has_value());
    EXPECT_EQ(preguntes, 4);  // three blocks and the read that meets the end
}

TEST(Sha256Fitxer, UnFitxerQueNoEsPotLlegirLlencaElTextDelSistema) {
    QTemporaryDir dir;
    try {
        (void)sha256_fitxer(dir.filePath(QStringLiteral("no_hi_es.dll")));
        FAIL() << "havia de llançar";
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).trimmed().isEmpty());
    }
    EXPECT_THROW((void)sha256_fitxer(dir.path()), std::runtime_error);
}

// The first file hashed, every other compared with it block by block, across more than one
// block (the comparing blocks are 256 KiB).
TEST(Sha256IComparar, CadaFitxerIgualDiferentOIlegibleIElResumDelPrimer) {
    QTemporaryDir dir;
    QByteArray base(600 * 1024, 'b');
    for (int i = 0; i < base.size(); i += 997) base[i] = static_cast<char>(i % 251);
    QByteArray al_mig = base;
    al_mig[400 * 1024] = 'X';
    const QString primer = escriure(dir, QStringLiteral("primer"), base);
    const std::vector<QString> rutes{
        primer,
        escriure(dir, QStringLiteral("igual"), base),
        escriure(dir, QStringLiteral("al_mig"), al_mig),
        escriure(dir, QStringLiteral("curt"), base.left(base.size() - 1)),
        escriure(dir, QStringLiteral("llarg"), base + 'z'),
        dir.filePath(QStringLiteral("no_hi_es")),
        escriure(dir, QStringLiteral("igual2"), base),
    };
    const ResultatComparacio r = sha256_i_comparar(rutes, {});
    EXPECT_EQ(r.sha256, sha256_fitxer(primer));
    const EstatComparacio esperats[] = {EstatComparacio::Igual,    EstatComparacio::Igual,
                                        EstatComparacio::Diferent, EstatComparacio::Diferent,
                                        EstatComparacio::Diferent, EstatComparacio::Error,
                                        EstatComparacio::Igual};
    ASSERT_EQ(r.fitxers.size(), rutes.size());
    for (std::size_t i = 0; i < rutes.size(); ++i) {
        EXPECT_EQ(r.fitxers[i].estat, esperats[i]) << rutes[i].toStdString();
    }
    EXPECT_FALSE(r.fitxers[5].error.empty());
    EXPECT_FALSE(sha256_i_comparar(rutes, {}, false).sha256.has_value());

    // Empty files are equal; one byte more is not.
    const QString buit = escriure(dir, QStringLiteral("buit"), QByteArray());
    const QString buit2 = escriure(dir, QStringLiteral("buit2"), QByteArray());
    const QString u = escriure(dir, QStringLiteral("u"), QByteArray("u"));
    const ResultatComparacio b = sha256_i_comparar({buit, buit2, u}, {});
    EXPECT_EQ(b.sha256, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(b.fitxers[1].estat, EstatComparacio::Igual);
    EXPECT_EQ(b.fitxers[2].estat, EstatComparacio::Diferent);
}

TEST(Sha256IComparar, UnPrimerIlegibleOUnaAturadaNoDonenCapResum) {
    QTemporaryDir dir;
    const QString a = escriure(dir, QStringLiteral("a"), QByteArray(300 * 1024, 'a'));
    const QString b = escriure(dir, QStringLiteral("b"), QByteArray(300 * 1024, 'a'));
    const ResultatComparacio sense = sha256_i_comparar({dir.filePath(QStringLiteral("no_hi_es")), a, b}, {});
    EXPECT_FALSE(sense.sha256.has_value());
    EXPECT_EQ(sense.fitxers[0].estat, EstatComparacio::Error);
    EXPECT_EQ(sense.fitxers[1].estat, EstatComparacio::SenseComparar);
    EXPECT_EQ(sense.fitxers[2].estat, EstatComparacio::SenseComparar);

    // Stopped before the second block.
    int preguntes = 0;
    const ResultatComparacio aturat = sha256_i_comparar({a, b}, [&preguntes] { return ++preguntes == 2; });
    EXPECT_FALSE(aturat.sha256.has_value());
    EXPECT_EQ(aturat.fitxers[0].estat, EstatComparacio::Interromput);
    EXPECT_EQ(aturat.fitxers[1].estat, EstatComparacio::Interromput);
}

// The first is read no further once every other has left it; those that left at one byte
// share the first's state there, and compared from it they get their own whole hash.
TEST(Sha256IComparar, ElsQueSurtenAUnByteEsComparenDesDAllaAmbElSeuResum) {
    QTemporaryDir dir;
    const SortidesAUnByte v = escriure_sortides(dir);
    const ResultatComparacio r = sha256_i_comparar({v.base, v.x1, v.y, v.x2}, {});
    EXPECT_EQ(r.fitxers[0].estat, EstatComparacio::Unic);
    EXPECT_FALSE(r.sha256.has_value());
    EXPECT_EQ(r.fitxers[1].des_de, 400 * 1024 + 7);
    EXPECT_EQ(r.fitxers[2].des_de, 100 * 1024);
    ASSERT_TRUE(r.fitxers[1].prefix);
    EXPECT_EQ(r.fitxers[1].prefix, r.fitxers[3].prefix);

    const ResultatComparacio d = sha256_i_comparar({v.x1, v.x2}, {}, true, r.fitxers[1].prefix);
    EXPECT_EQ(d.fitxers[0].estat, EstatComparacio::Igual);
    EXPECT_EQ(d.fitxers[1].estat, EstatComparacio::Igual);
    EXPECT_EQ(d.sha256, sha256_fitxer(v.x1));
}

// Behind the reading, with memory lent: a file longer than it is hashed whole all the same, the
// memory serves files of another size next, and only files that left together get a state.
TEST(Sha256IComparar, AmbMemoriaElResumVaDarrereLaLecturaIEsElMateix) {
    QTemporaryDir dir;
    QByteArray gran(static_cast<qsizetype>(MIDA_RETARD_SHA256) + 300 * 1024 + 3, 'g');
    for (qsizetype i = 0; i < gran.size(); i += 4093) gran[i] = static_cast<char>(i % 239);
    const QString g1 = escriure(dir, QStringLiteral("g1"), gran);
    const QString g2 = escriure(dir, QStringLiteral("g2"), gran);
    MemoriaComparacio memoria;
    const ResultatComparacio r = sha256_i_comparar({g1, g2}, {}, true, {}, &memoria);
    EXPECT_EQ(r.fitxers[1].estat, EstatComparacio::Igual);
    EXPECT_EQ(r.sha256, sha256_fitxer(g1));

    const SortidesAUnByte v = escriure_sortides(dir);
    const ResultatComparacio d = sha256_i_comparar({v.base, v.x1, v.y, v.x2}, {}, true, {}, &memoria);
    EXPECT_EQ(d.fitxers[0].estat, EstatComparacio::Unic);
    EXPECT_FALSE(d.sha256.has_value());
    ASSERT_TRUE(d.fitxers[1].prefix);
    EXPECT_EQ(d.fitxers[1].prefix, d.fitxers[3].prefix);
    EXPECT_FALSE(d.fitxers[2].prefix);  // alone where it left: a copy of none
    const ResultatComparacio e = sha256_i_comparar({v.x1, v.x2}, {}, true, d.fitxers[1].prefix, &memoria);
    EXPECT_EQ(e.fitxers[1].estat, EstatComparacio::Igual);
    EXPECT_EQ(e.sha256, sha256_fitxer(v.x1));
    const ResultatComparacio f = sha256_i_comparar({g2, g1}, {}, true, {}, &memoria);
    EXPECT_EQ(f.sha256, r.sha256);
}
