#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "space/seguretat_rutes.h"

using namespace vardel::space;

namespace {

QString barres(QString ruta) {
    return ruta.replace(u'/', u'\\');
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
        {u"c:\\temp\\a", u"c:\\temp", true},
        {u"c:\\temp", u"c:\\temp", true},
        {u"c:\\temporal", u"c:\\temp", false},
        {u"c:\\temp\\a", u"c:\\", true},
        {u"c:\\tem", u"c:\\temp", false},
        {u"", u"c:\\temp", false},
        {u"c:\\temp", u"", false},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(_ruta_dins_vardel(QString::fromUtf16(c.ruta), QString::fromUtf16(c.arrel)), c.esperat)
            << QString::fromUtf16(c.ruta).toStdString();
    }
}
