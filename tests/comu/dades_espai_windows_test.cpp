#include <gtest/gtest.h>

#include "comu/rutes_windows.h"
#include "comu/dades_espai_windows.h"
#include "suport/falsos.h"
#include "suport/powershell_fals.h"

namespace vardel {
namespace {

using proves::acabat;
using proves::fixture;

QString text_fixture(const char* nom) {
    return QString::fromStdString(fixture(QStringLiteral("comu/") + QLatin1StringView(nom)));
}

constexpr long long GiB = 1073741824LL;
constexpr long long MiB = 1048576LL;

TEST(RutaExtesa, FormesDeRuta) {
    const QString cwd = QStringLiteral("D:\\Treball\\actual");
    struct Cas {
        const char16_t* ruta;
        const char16_t* esperat;
    };
    const Cas casos[] = {
        {u"C:\\Windows\\pagefile.sys", u"\\\\?\\C:\\Windows\\pagefile.sys"},
        {u"\\\\?\\C:\\ja\\prefixada", u"\\\\?\\C:\\ja\\prefixada"},
        {u"\\\\?\\UNC\\srv\\c\\x", u"\\\\?\\UNC\\srv\\c\\x"},
        {u"\\\\servidor\\recurs\\carpeta\\f.txt", u"\\\\?\\UNC\\servidor\\recurs\\carpeta\\f.txt"},
        {u"dades\\f.txt", u"\\\\?\\D:\\Treball\\actual\\dades\\f.txt"},
        {u"..\\altre\\.\\f.txt", u"\\\\?\\D:\\Treball\\altre\\f.txt"},
        {u"\\arrel.txt", u"\\\\?\\D:\\arrel.txt"},
        {u"C:/barres//normals/", u"\\\\?\\C:\\barres\\normals"},
        {u"C:\\", u"\\\\?\\C:\\"},
        {u"C:\\..\\..\\f", u"\\\\?\\C:\\f"},
        // Never above the share, and no server or share called "." or "..".
        {u"\\\\srv\\recurs\\..\\..\\f", u"\\\\?\\UNC\\srv\\recurs\\f"},
        {u"\\\\srv\\..\\Windows", u""},
        {u"//srv/./Windows", u""},
        {u"\\\\..\\c$\\x", u""},
        {u"\\\\srv", u""},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(ruta_windows_extesa_des_de(QString::fromUtf16(c.ruta), cwd), QString::fromUtf16(c.esperat))
            << QString::fromUtf16(c.ruta).toStdString();
    }
}

TEST(LiniaFsutil, EnterDespresDelsDosPunts) {
    EXPECT_EQ(
        extreure_enter_bytes_de_linia(QStringLiteral("Total Reserved bytes : 3,307,446,272 (  3.1 GB)")),
        3307446272LL);
    EXPECT_EQ(
        extreure_enter_bytes_de_linia(QStringLiteral("Total de bytes reservados: 3.307.446.272 (3,1 GB)")),
        3307446272LL);
    EXPECT_EQ(extreure_enter_bytes_de_linia(QStringLiteral("Reserved bytes :   0 (  0.0 KB)")), 0);
    EXPECT_EQ(extreure_enter_bytes_de_linia(QStringLiteral("Sense dos punts 123")), std::nullopt);
    EXPECT_EQ(extreure_enter_bytes_de_linia(QStringLiteral("Bytes reservats : (1.5 GB)")), std::nullopt);
    EXPECT_EQ(extreure_enter_bytes_de_linia(QStringLiteral("Bytes : 99999999999999999999999")), std::nullopt);
}

TEST(ReservaFsutil, CapturesEnTresIdiomes) {
    // The "total" line wins over the one printed before it.
    EXPECT_EQ(parsejar_reserva_fsutil(text_fixture("fsutil_diskfree_en.txt")), 3307446272LL);
    EXPECT_EQ(parsejar_reserva_fsutil(text_fixture("fsutil_diskfree_ca.txt")), 1997033472LL);
    EXPECT_EQ(parsejar_reserva_fsutil(text_fixture("fsutil_diskfree_es.txt")), std::nullopt);
}

TEST(ReservaFsutil, Puntuacio) {
    // Unavailable loses to any plain reserved line; quota loses 5; the first of equals wins.
    EXPECT_EQ(parsejar_reserva_fsutil(
                  QStringLiteral("Reserved unavailable total : 900\nVolume reserved bytes : 100\n")),
              100);
    EXPECT_EQ(parsejar_reserva_fsutil(QStringLiteral("Reserved quota : 50\nReserved bytes : 70\n")), 70);
    EXPECT_EQ(parsejar_reserva_fsutil(QStringLiteral("Reserved A : 1\nReserved B : 2\n")), 1);
    EXPECT_EQ(parsejar_reserva_fsutil(QStringLiteral("Bytes reservados no disponible : 5\n")), 5);
    EXPECT_EQ(parsejar_reserva_fsutil(QStringLiteral("Total reserved : 0 (0.0 KB)\n")), 0);
}

TEST(MidaHumana, Casos) {
    struct Cas {
        const char16_t* text;
        std::optional<long long> esperat;
    };
    const Cas casos[] = {
        {u"780 MB (0%)", 780 * MiB},
        {u"1,5 KB", 1536},
        {u"1.5 KB", 1536},
        {u"0 B (0%)", 0},
        {u"2 gb", 2 * GiB},
        {u"3 TB", 3 * 1024 * GiB},
        {u"(15.681 GB)", 16837345542LL},
        {u"UNBOUNDED (100%)", std::nullopt},
        {u"12 bytes", std::nullopt},
        {u"12 GBs", std::nullopt},
        {u"2,21 GB (2%)", static_cast<long long>(2.21 * GiB)},
        // Thousands groups are read whole, with the other mark as the decimal one.
        {u"1.234,5 GB", static_cast<long long>(1234.5 * GiB)},
        {u"1,234.5 GB", static_cast<long long>(1234.5 * GiB)},
        {u"1.234.567 B", 1234567},
        {u"1.2.3 GB", std::nullopt},
        {u"1.234,5,6 GB", std::nullopt},
        // Parts of a GUID never read as sizes, nor the middle of a number.
        {u"\\\\?\\Volume{5d1c2a7e-123b-4f0e}\\", std::nullopt},
        {u"(C:)\\\\?\\Volume{1234567b-19d8-11e1-9176-806e6f6e6963}\\", std::nullopt},
        {u"Volume{1b2c}", std::nullopt},
        {u"v1.5 GB", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(extreure_mida_humana(QString::fromUtf16(c.text)), c.esperat)
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(NormalitzarText, AccentsMajusculesIBlancs) {
    EXPECT_EQ(normalitzar_text_windows(QStringLiteral("  Espacio   MÁXIMO\tde instantáneas ")),
              QStringLiteral("espacio maximo de instantaneas"));
    EXPECT_EQ(normalitzar_text_windows(QString()), QString());
}

TEST(ShadowStorage, CapturesEnTresIdiomes) {
    // English: UNBOUNDED leaves the maximum empty; the wrapped GUID tail is no line of sizes.
    const TripletVss en = parsejar_vss_shadowstorage(text_fixture("vssadmin_shadowstorage_en.txt"));
    EXPECT_EQ(en.vss_used, 16837345542LL);
    EXPECT_EQ(en.vss_allocated, 17343077941LL);
    EXPECT_EQ(en.vss_max, std::nullopt);

    const TripletVss es = parsejar_vss_shadowstorage(text_fixture("vssadmin_shadowstorage_es.txt"));
    EXPECT_EQ(es.vss_used, 817889280LL);
    EXPECT_EQ(es.vss_allocated, 1148903751LL);
    EXPECT_EQ(es.vss_max, 2372969431LL);

    // Two associations: the last ordered triple wins, and the GUID's "123b" is no size.
    const TripletVss ca = parsejar_vss_shadowstorage(text_fixture("vssadmin_shadowstorage_ca.txt"));
    EXPECT_EQ(ca.vss_used, 0);
    EXPECT_EQ(ca.vss_allocated, 0);
    EXPECT_EQ(ca.vss_max, 50036368998LL);
}

TEST(ShadowStorage, UnGuidQueSemblaUnaMidaNoFormaTriplet) {
    // The storage volume's line holds "storage": were "1234567b" a size, it would make an
    // ordered run with the two real sizes and push them one place down.
    const QString text = QStringLiteral(
        "Shadow Copy Storage association\r\n"
        "   For volume: (C:)\\\\?\\Volume{1234567b-19d8-11e1-9176-806e6f6e6963}\\\r\n"
        "   Shadow Copy Storage volume: (C:)\\\\?\\Volume{1234567b-19d8-11e1-9176-806e6f6e69\r\n"
        "63}\\\r\n"
        "   Used Shadow Copy Storage space: 15.681 GB (39%)\r\n"
        "   Allocated Shadow Copy Storage space: 16.152 GB (40%)\r\n"
        "   Maximum Shadow Copy Storage space: UNBOUNDED (100%)\r\n");
    const TripletVss r = parsejar_vss_shadowstorage(text);
    EXPECT_EQ(r.vss_used, 16837345542LL);
    EXPECT_EQ(r.vss_allocated, 17343077941LL);
    EXPECT_EQ(r.vss_max, std::nullopt);
}

TEST(ShadowStorage, SenseTripletOrdenatValenLesParaulesClau) {
    const QString text = QStringLiteral(
        "Used Shadow Copy Storage space: 9 GB (1%)\n"
        "Allocated Shadow Copy Storage space: 5 GB (1%)\n"
        "Maximum Shadow Copy Storage space: 4 GB (1%)\n");
    const TripletVss r = parsejar_vss_shadowstorage(text);
    EXPECT_EQ(r.vss_used, 9 * GiB);
    EXPECT_EQ(r.vss_allocated, 5 * GiB);
    EXPECT_EQ(r.vss_max, 4 * GiB);
    const TripletVss buit = parsejar_vss_shadowstorage(QString());
    EXPECT_FALSE(buit.vss_used || buit.vss_allocated || buit.vss_max);
}

TEST(WinError, TextsISistemaBloquejat) {
    EXPECT_EQ(descripcio_winerror(std::nullopt), QStringLiteral("Sense codi"));
    EXPECT_EQ(descripcio_winerror(0), QStringLiteral("Sense codi"));
    EXPECT_EQ(descripcio_winerror(5), QStringLiteral("Accés denegat"));
    EXPECT_EQ(descripcio_winerror(32), QStringLiteral("Fitxer en ús / bloquejat"));
    EXPECT_EQ(descripcio_winerror(33), QStringLiteral("Part del fitxer bloquejada"));
    EXPECT_EQ(descripcio_winerror(2), QStringLiteral("Error Windows 2"));

    EXPECT_TRUE(es_fitxer_sistema_bloquejat(QStringLiteral("D:\\HIBERFIL.SYS")));
    EXPECT_TRUE(es_fitxer_sistema_bloquejat(QStringLiteral("C:/pagefile.sys")));
    EXPECT_TRUE(es_fitxer_sistema_bloquejat(QStringLiteral("swapfile.sys")));
    EXPECT_FALSE(es_fitxer_sistema_bloquejat(QStringLiteral("C:\\pagefile.sys.bak")));
    EXPECT_FALSE(es_fitxer_sistema_bloquejat(QStringLiteral("C:\\pagefile.sys\\x")));
}

using EntornWindows = proves::PowerShellFals;

TEST(DadesEspaiWindows, LesDuesEinesPerRutaAbsolutaIUnitatValidada) {
    EntornWindows w;
    w.respondre_eina("fsutil.exe", acabat(0, fixture(u"comu/fsutil_diskfree_en.txt")));
    w.respondre_eina("vssadmin.exe", acabat(0, fixture(u"comu/vssadmin_shadowstorage_es.txt")));
    const DadesEspaiWindows d = consultar_dades_espai_windows(QStringLiteral("c:\\Users\\prova\\Documents"));
    ASSERT_EQ(w.processos.peticions.size(), 2u);
    EXPECT_EQ(w.processos.peticions[0].args,
              (std::vector<std::string>{"C:\\Windows\\System32\\fsutil.exe", "volume", "diskfree", "C:\\"}));
    EXPECT_EQ(w.processos.peticions[1].args,
              (std::vector<std::string>{"C:\\Windows\\System32\\vssadmin.exe", "list", "shadowstorage",
                                        "/for=C:\\"}));
    EXPECT_TRUE(d.fsutil_ok);
    EXPECT_TRUE(d.vss_ok);
    EXPECT_EQ(d.reserved_bytes, 3307446272LL);
    EXPECT_EQ(d.vss_used, 817889280LL);
    EXPECT_EQ(d.vss_max, 2372969431LL);
}

TEST(DadesEspaiWindows, FalladesDeixenElsValorsBuits) {
    EntornWindows w;
    w.respondre_eina("fsutil.exe", acabat(0, "Total bytes : 1\r\n"));
    w.respondre_eina("vssadmin.exe", acabat(2, "Error: access denied\r\n"));
    DadesEspaiWindows d = consultar_dades_espai_windows(QStringLiteral("E:\\"));
    EXPECT_TRUE(d.fsutil_ok);
    EXPECT_EQ(d.reserved_bytes, std::nullopt);
    EXPECT_FALSE(d.vss_ok);
    EXPECT_FALSE(d.vss_used || d.vss_allocated || d.vss_max);

    w.respondre_eina("fsutil.exe", proves::temps_esgotat());
    w.respondre_eina("vssadmin.exe", proves::temps_esgotat());
    d = consultar_dades_espai_windows(QStringLiteral("E:\\"));
    EXPECT_FALSE(d.fsutil_ok);
    EXPECT_FALSE(d.vss_ok);

    // A UNC share or anything but a drive letter never reaches a command line.
    w.processos.peticions.clear();
    d = consultar_dades_espai_windows(QStringLiteral("\\\\servidor\\recurs\\x"));
    EXPECT_TRUE(w.processos.peticions.empty());
    EXPECT_FALSE(d.fsutil_ok);

    // Off Windows nothing runs.
    w.entorn.windows = false;
    d = consultar_dades_espai_windows(QStringLiteral("C:\\"));
    EXPECT_TRUE(w.processos.peticions.empty());
}

TEST(ConsultaWindows, FalladesDiferenciades) {
    EntornWindows w;
    w.respondre_eina("vssadmin.exe", proves::temps_esgotat());
    ResultatConsultaWindows r =
        executar_consulta_windows({QStringLiteral("vssadmin.exe"), QStringLiteral("list")});
    EXPECT_EQ(r.codi, -1);
    EXPECT_EQ(r.fallada, ResultatConsultaWindows::Fallada::TempsEsgotat);
    EXPECT_EQ(w.processos.peticions.at(0).limit, std::chrono::milliseconds(30000));

    // A tool that no system folder holds (Windows itself has fsutil.exe, which is "Altra").
    w.respondre_eina("vardel_no_hi_es.exe", proves::no_iniciat("El sistema no troba el fitxer"));
    r = executar_consulta_windows({QStringLiteral("vardel_no_hi_es.exe")});
    EXPECT_EQ(r.codi, -1);
    EXPECT_EQ(r.fallada, ResultatConsultaWindows::Fallada::NoTrobada);

    w.entorn.windows = false;  // no system folder: no tool by bare name
    r = executar_consulta_windows({QStringLiteral("fsutil.exe")});
    EXPECT_EQ(r.fallada, ResultatConsultaWindows::Fallada::NoTrobada);
    EXPECT_EQ(w.processos.peticions.size(), 2u);
}

}  // namespace
}  // namespace vardel
