/*
 * Checks how a file is put in a category by its path, and how the Recycle Bin's contents are read,
 * sized and summed up. The classification tests first get the system's folders from
 * carpetes_sistema_windows and pass them in, so the verdict follows the machine and not fixed
 * paths. The shell queries run against a scripted PowerShell: a test registers an answer, queries
 * a drive and looks at the returned pair of items and optional error. Sizes come from real files
 * in a temporary directory, and the summary text from rows built by hand.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "space/fitxers_grans.h"
#include "suport/avisos_powershell.h"
#include "suport/falsos.h"
#include "suport/powershell_fals.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

// Either slash separates, a bare name is returned as it is, and a path ending in a separator gives
// an empty name, not the last folder's.
TEST(NomFitxerWindows, DarrerComponent) {
    EXPECT_EQ(space::nom_fitxer_windows(u"C:\\a\\b.txt"_s), u"b.txt"_s);
    EXPECT_EQ(space::nom_fitxer_windows(u"C:/a/b.txt"_s), u"b.txt"_s);
    EXPECT_EQ(space::nom_fitxer_windows(u"b.txt"_s), u"b.txt"_s);
    EXPECT_EQ(space::nom_fitxer_windows(u"C:\\a\\"_s), QString());
    EXPECT_EQ(space::nom_fitxer_windows(QString()), QString());
}

TEST(ClassificarFitxerGran, TaulaDeRegles) {
    const CarpetesSistema c = carpetes_sistema_windows();  // C:'s usual names off Windows
    struct Cas {
        QString ruta, categoria, criteri;
    };
    // Several rows pin which rule wins. pagefile.sys is system even in a folder of E:, but
    // D:\Windows isn't, because the system folders here are C:'s. A Documents folder below AppData
    // stays application data, not personal. The c:/$recycle.bin row shows that case and slash
    // direction don't matter.
    const std::vector<Cas> casos = {
        {u"E:\\Jocs\\pagefile.sys"_s, u"Sistema"_s, u"NO TOCAR AUTOMÀTICAMENT"_s},
        {u"C:\\Windows\\System32\\x.dll"_s, u"Sistema"_s, u"Revisar amb molta precaució"_s},
        {u"c:/$recycle.bin/S-1/x"_s, u"Sistema"_s, u"Revisar amb molta precaució"_s},
        {u"D:\\Windows\\x.iso"_s, u"Altres"_s, u"Cal mirar la ruta abans de decidir"_s},
        {u"C:\\Users\\a\\AppData\\Local\\Google\\Chrome\\x"_s, u"Dades d'aplicacions"_s,
         u"Google Chrome · no esborrar a mà sense saber què és"_s},
        {u"C:\\Users\\a\\AppData\\Local\\Microsoft\\Edge\\x"_s, u"Dades d'aplicacions"_s,
         u"Microsoft Edge · no esborrar a mà sense saber què és"_s},
        {u"C:\\Users\\a\\AppData\\Roaming\\Documents\\x"_s, u"Dades d'aplicacions"_s,
         u"Dades d'una aplicació · no esborrar a mà sense saber què és"_s},
        {u"C:\\ProgramData\\x"_s, u"Dades d'aplicacions"_s,
         u"Dades compartides de programes · revisar abans de tocar"_s},
        {u"C:\\Program Files (x86)\\x.exe"_s, u"Programa"_s, u"Fitxer d'un programa instal·lat"_s},
        {u"D:\\Users\\a\\OneDrive\\x"_s, u"Fitxer personal"_s,
         u"Fitxer creat, descarregat o guardat per l'usuari"_s},
        {u"C:\\Users\\a\\x.bin"_s, u"Altres"_s,
         u"Dins del perfil d'usuari, però no identificat com a fitxer personal"_s},
    };
    for (const Cas& k : casos) {
        const auto [categoria, criteri] = classificar_fitxer_gran(k.ruta, c);
        EXPECT_EQ(categoria, k.categoria) << k.ruta.toStdString();
        EXPECT_EQ(criteri, k.criteri) << k.ruta.toStdString();
    }
}

// The system's own folders, wherever this machine keeps them.
TEST(ClassificarFitxerGran, SistemaSegonsLesCarpetesRealsDeLaMaquina) {
    proves::EntornFals entorn;
    entorn.sistema = "D:\\WinNT\\System32";
    entorn.variables["ProgramFiles"] = "D:\\Programes";
    entorn.variables["ProgramData"] = "D:\\Dades Programes";
    // The fake environment has to be in place before the folders are read: c is filled once, and
    // the checks below rest on it.
    plataforma::Substitucio<plataforma::Entorn> s(entorn);
    const CarpetesSistema c = carpetes_sistema_windows();
    // The parent of System32, in lower case and with a closing backslash: D:\WinNT\System32 gives
    // d:\winnt\.
    EXPECT_EQ(c.windows, u"d:\\winnt\\"_s);
    EXPECT_EQ(classificar_fitxer_gran(u"D:\\WinNT\\explorer.exe"_s, c).first, u"Sistema"_s);
    EXPECT_EQ(classificar_fitxer_gran(u"D:\\System Volume Information\\x"_s, c).first, u"Sistema"_s);
    EXPECT_EQ(classificar_fitxer_gran(u"C:\\Windows\\x"_s, c).first, u"Altres"_s);
    EXPECT_EQ(classificar_fitxer_gran(u"D:\\Programes\\app\\x.exe"_s, c).first, u"Programa"_s);
    EXPECT_EQ(classificar_fitxer_gran(u"D:\\Dades Programes\\x"_s, c).first, u"Dades d'aplicacions"_s);
}

TEST(ConsultarPapereraShell, RespostesIFallades) {
    proves::PowerShellFals ps;
    using proves::acabat;
    struct Cas {
        plataforma::ResultatProces resposta;
        std::size_t elements;
        // An expected error of nullopt leaves the error unchecked; it doesn't claim that there was
        // none.
        std::optional<QString> error;
    };
    // The query is for C:\. Of D:\a, C:\b and c:\c two match, whatever the case of the letter; a
    // lone item on D: is still returned, because none is on C:. On a non-zero exit code the
    // trimmed error output becomes the message, and when that is empty the code is named instead.
    const std::vector<Cas> casos = {
        {acabat(0, ""), 0, std::nullopt},
        {acabat(0, R"({"Name":"a","Path":"D:\\$Recycle.Bin\\a","Size":5,"Modified":"x","IsFolder":false})"),
         1, std::nullopt},
        {acabat(0, R"([{"Path":"D:\\a"},{"Path":"C:\\b"},{"Path":"c:\\c"}])"), 2, std::nullopt},
        {acabat(0, "no és json"), 0, std::nullopt},  // the message is the parser's
        {acabat(3, "", ""), 0, u"PowerShell ha retornat el codi 3."_s},
        {acabat(1, "sortida", " error \n"), 0, u"error"_s},
        {proves::temps_esgotat(), 0, u"La consulta de la Paperera ha superat els 45 segons."_s},
    };
    for (const Cas& c : casos) {
        ps.respondre("Namespace(0xA)", c.resposta);
        const auto [elements, error] = _consultar_paperera_shell(u"C:\\"_s);
        EXPECT_EQ(elements.size(), c.elements);
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
    }
    ps.respondre("Namespace(0xA)", acabat(0, "{"));
    EXPECT_TRUE(_consultar_paperera_shell(u"C:\\"_s).second->startsWith(
        u"No s'ha pogut interpretar la resposta de Windows: "_s));
    // A cut answer: where it stopped, never what it read.
    ps.respondre("Namespace(0xA)", acabat(0, R"([{"Path":"C:\\$Recycle.Bin\\Privat)"));
    // The cut text has 34 characters, so it ends at column 35, and the message holds no part of
    // the path.
    EXPECT_EQ(_consultar_paperera_shell(u"C:\\"_s).second,
              u"No s'ha pogut interpretar la resposta de Windows: JSON incomplet: s'acaba a la línia 1, columna 35."_s);
    // Only the drive's items, or all of them when none is on it.
    const auto [tots, e] =
        _interpretar_paperera_shell(uR"([{"Path":"D:\\a"},{"Path":"E:\\b"}])"_s, u"C:\\"_s);
    EXPECT_EQ(tots.size(), 2u);
}

TEST(ConsultarPapereraShell, UnAvisAlVoltantDeLaRespostaNoEsUnaLecturaFallida) {
    proves::PowerShellFals ps;
    ps.respondre("Namespace(0xA)",
                 proves::acabat(
                     0, R"([{"Name":"a.txt","Path":"C:\\$Recycle.Bin\\S-1-5-21-1\\$RA1.txt","Size":5,)"
                        R"("Modified":"16/12/2026 9:00","IsFolder":false},{"Name":"b","Path":)"
                        R"("C:\\$Recycle.Bin\\S-1-5-21-1\\$RB2","Size":0,"Modified":"","IsFolder":true}])"));
    for (const proves::AvisosPowerShell& a : proves::avisos_powershell()) {
        SCOPED_TRACE(a.nom);
        // Captures the loop's variable by reference, so it must be replaced before any query made
        // after the loop, as is done below.
        ps.transformar_sortida = [&a](const std::string& s) { return a.abans + s + a.despres; };
        const auto [elements, error] = _consultar_paperera_shell(u"C:\\"_s);
        EXPECT_FALSE(error) << error->toStdString();
        EXPECT_EQ(elements.size(), 2u);
    }
    // Two complete answers with a notice between them: neither is chosen, and an error comes back
    // with no items.
    ps.transformar_sortida = [](const std::string& s) { return s + "\r\nWARNING: again\r\n" + s; };
    const auto [elements, error] = _consultar_paperera_shell(u"C:\\"_s);
    EXPECT_TRUE(elements.empty());
    EXPECT_TRUE(error);
}

TEST(ConsultarPapereraShell, ForaDeWindows) {
#ifdef _WIN32
    GTEST_SKIP() << "the answer off Windows";
#endif
    EXPECT_EQ(_consultar_paperera_shell(u"C:\\"_s).second, u"Disponible només a Windows."_s);
}

TEST(MidaLogicaElementPaperera, FitxerCarpetaIFallades) {
    QTemporaryDir d;
    QDir().mkpath(d.path() + u"/c/d"_s);
    for (const auto& [rel, mida] :
         std::vector<std::pair<QString, int>>{{u"f"_s, 10}, {u"c/a"_s, 100}, {u"c/d/b"_s, 1000}}) {
        QFile f(d.path() + u'/' + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // f is closed, and its data flushed, as it goes out of scope at the end of each pass,
        // before any size is read.
        f.write(QByteArray(mida, 'x'));
    }
    EXPECT_EQ(_mida_logica_element_paperera(d.path() + u"/f"_s), std::make_pair(10LL, 0LL));
    // Subfolders are added in: c/a with 100 and c/d/b with 1000 give 1100. The second figure
    // counts failures; an empty or missing path is one failure with size 0.
    EXPECT_EQ(_mida_logica_element_paperera(d.path() + u"/c"_s), std::make_pair(1100LL, 0LL));
    EXPECT_EQ(_mida_logica_element_paperera(QString()), std::make_pair(0LL, 1LL));
    EXPECT_EQ(_mida_logica_element_paperera(d.path() + u"/cap"_s), std::make_pair(0LL, 1LL));
    // A file the shell sizes but that cannot be read shows the shell's size and one failure.
    const FilaPaperera f = fila_paperera({QString(), d.path() + u"/cap"_s, 2097152, QString(), false});
    EXPECT_EQ(f.calc_size, 2097152);
    EXPECT_EQ(f.errors, 1);
    EXPECT_EQ(f.name, u"Sense nom"_s);
    EXPECT_EQ(f.modified, u"—"_s);
}

TEST(ResumPaperera, BuidaIExcedent) {
    EXPECT_EQ(
        resum_paperera({}, 1024),
        u"0 elements · Shell: 0.0 B · Calculat incloent carpetes: 0.0 B · $Recycle.Bin complet: 1.0 KB · "
        "Diferència amb l'escaneig directe: 1.0 KB · errors de lectura: 0"_s);
    // Here the rows exceed the scan, 2048 against 1024, so the wording changes and the excess is
    // given as a positive 1.0 KB. In the empty case above the difference was scan minus rows, 1024
    // - 0.
    FilaPaperera f;
    f.calc_size = 2048;
    EXPECT_TRUE(
        resum_paperera({f}, 1024).contains(u"Els elements visibles superen l'escaneig directe en 1.0 KB"_s));
}

}  // namespace
}  // namespace vardel
