/*
 * Checks the path rules that decide whether a place may be treated as lying inside another: the
 * normalised form, the test for links and mounts, and the containment test. Containment compares
 * texts, so both paths have to be normalised first, with links resolved and the system's
 * separator. Cases that need symbolic links or a backslash inside a name run outside Windows,
 * where the test is otherwise skipped after its shared checks.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "plataforma/directoris.h"
#include "space/seguretat_rutes.h"
#include "suport/fixtures.h"

using namespace vardel::space;

namespace {

// A path in the system's form: "/" stays here.
QString barres(QString ruta) {
    // Where the separator is "/", a backslash is an ordinary character and must be left alone.
    if (vardel::plataforma::separador_ruta() == '\\') ruta.replace(u'/', u'\\');
    return ruta;
}

}  // namespace

TEST(SeguretatRutes, LaFormaNormalitzadaSegueixEnllacosINoPlegaMajusculesOnImporten) {
    QTemporaryDir dir;
    // The temporary folder may itself be reached through a link. Normalised paths have links
    // resolved, so the expected texts must start from the resolved root.
    const QString arrel = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(arrel).mkpath(u"Real/sub"_qs));
    // "nou" does not exist: the step back cancels it, and the closing slash goes too, which leaves
    // /Real/sub.
    EXPECT_EQ(_ruta_normalitzada_vardel(arrel + QStringLiteral("/Real/nou/../sub/")), _ruta_normalitzada_vardel(arrel + QStringLiteral("/Real/sub")));
    EXPECT_EQ(_ruta_normalitzada_vardel(QString()), QString());
    // A path with a NUL inside gives an empty result like the empty path; a C call would read just
    // "a" and act on another place.
    EXPECT_EQ(_ruta_normalitzada_vardel(QString(u"a\0b"_qs)), QString());
#ifdef _WIN32
    // Windows names ignore case: "Real" and "real" are one place, in the system's form.
    EXPECT_EQ(_ruta_normalitzada_vardel(arrel + QStringLiteral("/real")), _ruta_normalitzada_vardel(arrel + QStringLiteral("/Real")));
    EXPECT_EQ(_ruta_normalitzada_vardel(arrel + QStringLiteral("/Real/sub")).compare(barres(arrel + QStringLiteral("/Real/sub")), Qt::CaseInsensitive), 0);
    GTEST_SKIP() << "the path through a link: " << vardel::proves::MOTIU_SENSE_ENLLACOS;
#else
    ASSERT_EQ(::symlink((arrel + QStringLiteral("/Real")).toUtf8().constData(), (arrel + QStringLiteral("/enllac")).toUtf8().constData()),
              0);

    // The link is resolved in the middle of a path here, and as its last part two checks below.
    EXPECT_EQ(_ruta_normalitzada_vardel(arrel + QStringLiteral("/enllac/sub")), barres(arrel + QStringLiteral("/Real/sub")));
    EXPECT_EQ(_ruta_normalitzada_vardel(arrel + QStringLiteral("/Real/sub")), barres(arrel + QStringLiteral("/Real/sub")));
    EXPECT_EQ(_ruta_normalitzada_vardel(arrel + QStringLiteral("/enllac")), _ruta_normalitzada_vardel(arrel + QStringLiteral("/Real")));
    // Here "Real" and "real" are two folders, so they are two places.
    EXPECT_NE(_ruta_normalitzada_vardel(arrel + QStringLiteral("/real")), _ruta_normalitzada_vardel(arrel + QStringLiteral("/Real")));
#endif
}

TEST(SeguretatRutes, EnllacosUnionsIRutesIllegiblesSonReparse) {
    QTemporaryDir dir;
    const QString arrel = dir.path();
    QFile fitxer(arrel + QStringLiteral("/f"));
    ASSERT_TRUE(fitxer.open(QIODevice::WriteOnly));
    fitxer.close();
    struct Cas {
        QString ruta;
        bool esperat;
    };
    // What cannot be examined, such as a missing or empty path, is answered as a link, so a caller
    // that skips links skips it too.
    std::vector<Cas> casos = {
        {arrel + QStringLiteral("/f"), false},
        {arrel, false},
        {arrel + QStringLiteral("/no-hi-es"), true},
        {QString(), true},
    };
#ifndef _WIN32
    // One link leads to a real folder and the next to nothing: the link itself is judged, not its
    // target.
    ASSERT_EQ(::symlink("/", (arrel + QStringLiteral("/arrel")).toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("no-hi-es", (arrel + QStringLiteral("/trencat")).toUtf8().constData()), 0);
    casos.push_back({arrel + QStringLiteral("/arrel"), true});
    casos.push_back({arrel + QStringLiteral("/trencat"), true});
    casos.push_back({u"/proc"_qs, true});  // a mount of its own
#endif
    for (const Cas& c : casos)
        EXPECT_EQ(_es_reparse_o_link_vardel(c.ruta), c.esperat) << c.ruta.toStdString();
#ifdef _WIN32
    GTEST_SKIP() << "links and mounts: " << vardel::proves::MOTIU_SENSE_ENLLACOS;
#endif
}

TEST(SeguretatRutes, DinsDUnaArrel) {
    struct Cas {
        const char16_t* ruta;
        const char16_t* arrel;
        bool esperat;
    };
    // The root counts as inside itself. "/temporal" starts with the letters of "/temp" but no
    // separator follows them, so it is outside, while "/" already ends in one and holds "/temp/a".
    // An empty text on either side gives false.
    const Cas casos[] = {
        {u"/temp/a", u"/temp", true},
        {u"/temp", u"/temp", true},
        {u"/temporal", u"/temp", false},
        {u"/temp/a", u"/", true},
        {u"/tem", u"/temp", false},
        {u"", u"/temp", false},
        {u"/temp", u"", false},
    };
    // In the system's form, as normalised paths are.
    for (const Cas& c : casos) {
        const QString ruta = barres(QString::fromUtf16(c.ruta));
        EXPECT_EQ(_ruta_dins_vardel(ruta, barres(QString::fromUtf16(c.arrel))), c.esperat) << ruta.toStdString();
    }
#ifndef _WIN32
    // Here a "\\" is part of a name: "temp\\x" is temp's neighbour.
    EXPECT_FALSE(_ruta_dins_vardel(u"/temp\\x"_qs, u"/temp"_qs));
    EXPECT_FALSE(_ruta_dins_vardel(u"/temp\\"_qs, u"/temp"_qs));
#endif
}

TEST(SeguretatRutes, UnaBarraInvertidaEsUnCaracterDelNom) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a backslash is the separator, never a character of a name";
#else
    QTemporaryDir dir;
    const QString arrel = QDir(dir.path()).canonicalPath() + QStringLiteral("/arrel");
    ASSERT_TRUE(QDir().mkpath(arrel));
    // A file beside the folder, whose name begins with the folder's name and a backslash. Turning
    // that backslash into "/" would place the file inside the folder.
    const QString vei = arrel + QStringLiteral("\\x");
    QFile f(vei);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(_ruta_normalitzada_vardel(vei), vei);
    EXPECT_FALSE(_ruta_dins_vardel(_ruta_normalitzada_vardel(vei), _ruta_normalitzada_vardel(arrel)));
    // The file named "arrel\x" and an entry "x" within arrel must remain two places.
    EXPECT_NE(_ruta_normalitzada_vardel(vei), _ruta_normalitzada_vardel(arrel + QStringLiteral("/x")));
#endif
}
