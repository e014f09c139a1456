#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "plataforma/directoris.h"
#include "space/seguretat_rutes.h"

using namespace vardel::space;

namespace {

// A path in the system's form: "/" stays here.
QString barres(QString ruta) {
    if (vardel::plataforma::separador_ruta() == '\\') ruta.replace(u'/', u'\\');
    return ruta;
}

}  // namespace

TEST(SeguretatRutes, LaFormaNormalitzadaSegueixEnllacosINoPlegaMajusculesOnImporten) {
    QTemporaryDir dir;
    const QString arrel = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(arrel).mkpath(u"Real/sub"_qs));
    ASSERT_EQ(::symlink((arrel + QStringLiteral("/Real")).toUtf8().constData(), (arrel + QStringLiteral("/enllac")).toUtf8().constData()),
              0);

    EXPECT_EQ(_ruta_normalitzada_vardel(arrel + QStringLiteral("/enllac/sub")), barres(arrel + QStringLiteral("/Real/sub")));
    EXPECT_EQ(_ruta_normalitzada_vardel(arrel + QStringLiteral("/Real/nou/../sub/")), barres(arrel + QStringLiteral("/Real/sub")));
    EXPECT_EQ(_ruta_normalitzada_vardel(arrel + QStringLiteral("/enllac")), _ruta_normalitzada_vardel(arrel + QStringLiteral("/Real")));
    // Here "Real" and "real" are two folders, so they are two places.
    EXPECT_NE(_ruta_normalitzada_vardel(arrel + QStringLiteral("/real")), _ruta_normalitzada_vardel(arrel + QStringLiteral("/Real")));
    EXPECT_EQ(_ruta_normalitzada_vardel(QString()), QString());
    EXPECT_EQ(_ruta_normalitzada_vardel(QString(u"a\0b"_qs)), QString());
}

TEST(SeguretatRutes, EnllacosUnionsIRutesIllegiblesSonReparse) {
    QTemporaryDir dir;
    const QString arrel = dir.path();
    QFile fitxer(arrel + QStringLiteral("/f"));
    ASSERT_TRUE(fitxer.open(QIODevice::WriteOnly));
    fitxer.close();
    ASSERT_EQ(::symlink("/", (arrel + QStringLiteral("/arrel")).toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("no-hi-es", (arrel + QStringLiteral("/trencat")).toUtf8().constData()), 0);
    struct Cas {
        QString ruta;
        bool esperat;
    };
    const Cas casos[] = {
        {arrel + QStringLiteral("/f"), false},       {arrel, false},
        {arrel + QStringLiteral("/arrel"), true},    {arrel + QStringLiteral("/trencat"), true},
        {arrel + QStringLiteral("/no-hi-es"), true}, {QString(), true},
        {u"/proc"_qs, true},  // a mount of its own
    };
    for (const Cas& c : casos)
        EXPECT_EQ(_es_reparse_o_link_vardel(c.ruta), c.esperat) << c.ruta.toStdString();
}

TEST(SeguretatRutes, DinsDUnaArrel) {
    struct Cas {
        const char16_t* ruta;
        const char16_t* arrel;
        bool esperat;
    };
    const Cas casos[] = {
        {u"/temp/a", u"/temp", true},
        {u"/temp", u"/temp", true},
        {u"/temporal", u"/temp", false},
        {u"/temp/a", u"/", true},
        {u"/tem", u"/temp", false},
        {u"", u"/temp", false},
        {u"/temp", u"", false},
        // Here a "\\" is part of a name: "temp\\x" is temp's neighbour.
        {u"/temp\\x", u"/temp", false},
        {u"/temp\\", u"/temp", false},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(_ruta_dins_vardel(QString::fromUtf16(c.ruta), QString::fromUtf16(c.arrel)), c.esperat)
            << QString::fromUtf16(c.ruta).toStdString();
    }
}

TEST(SeguretatRutes, UnaBarraInvertidaEsUnCaracterDelNom) {
    QTemporaryDir dir;
    const QString arrel = QDir(dir.path()).canonicalPath() + QStringLiteral("/arrel");
    ASSERT_TRUE(QDir().mkpath(arrel));
    const QString vei = arrel + QStringLiteral("\\x");
    QFile f(vei);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(_ruta_normalitzada_vardel(vei), vei);
    EXPECT_FALSE(_ruta_dins_vardel(_ruta_normalitzada_vardel(vei), _ruta_normalitzada_vardel(arrel)));
    EXPECT_NE(_ruta_normalitzada_vardel(vei), _ruta_normalitzada_vardel(arrel + QStringLiteral("/x")));
}
