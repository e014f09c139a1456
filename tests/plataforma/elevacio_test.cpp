/*
 * Tests what the program does on Windows, above all as administrator: which Qt options and
 * variables it drops, through whose shell it opens things, which paths it refuses because of a
 * link, and what environment it keeps. Fakes of Entorn, Shell and Registre are put in place with
 * Substitucio, and the code under test then runs against them. The fakes record calls in lists,
 * and the checks read those lists to tell which route a call took. Many tests flip fields such as
 * windows or administrador half way and call again, so the order of their steps matters. The link
 * tests make real links in a temporary folder and are built only off Windows.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "plataforma/elevacio.h"
#include "plataforma/registre.h"
#include "suport/falsos.h"

using namespace vardel;
using namespace vardel::plataforma;

namespace {

// Each row goes through two forms of the same rule: one returns a new list, the other edits argc
// and argv in place. Both must leave the same arguments in the same order.
TEST(ElevacioQt, LesOpcionsQueCarreguenCodiSurtenAmbElSeuValorIlaRestaQueda) {
    const struct {
        std::vector<std::string> abans;
        std::vector<std::string> despres;
    } casos[] = {
        {{"-platformpluginpath", "C:\\Users\\prova\\x", "a b"}, {"a b"}},
        {{"--platformpluginpath", "C:\\x", "-platform", "windows:fontengine=freetype"}, {}},
        {{"--platform", "offscreen", "\"entre cometes\"", ""}, {"\"entre cometes\"", ""}},
        // Other options of Qt load nothing and stay, as every argument of the user's.
        {{"-reverse", "-style", "fusion", "C:\\dir amb\\", "a\\\"b"}, {"-reverse", "-style", "fusion", "C:\\dir amb\\", "a\\\"b"}},
        // The option last, without its value; a value that looks like another option is still its value.
        {{"x", "-platformpluginpath"}, {"x"}},
        {{"-platform", "-reverse", "y"}, {"y"}},
        // Not Qt's options: a name that only begins like one, a single dash, a value alone.
        {{"-platforms", "-", "platform", "-PLATFORM"}, {"-platforms", "-", "platform", "-PLATFORM"}},
    };
    for (const auto& c : casos) {
        // The first argument labels a failure, so a row may not have an empty "abans".
        EXPECT_EQ(arguments_sense_carrega_qt(c.abans), c.despres) << c.abans.front();

        proves::EntornFals entorn;
        Substitucio<Entorn> s(entorn);
        // The program's name comes first, as in main. It is not an option, so it has to survive
        // and the rows' arguments start at index 1.
        std::vector<std::string> textos{"lurvia_vardel.exe"};
        textos.insert(textos.end(), c.abans.begin(), c.abans.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of "textos", so nothing may be added to that vector
        // from here on: growing it would leave them dangling.
        for (std::string& t : textos) argv.push_back(t.data());
        // The closing null that main's argv has; argc does not count it.
        argv.push_back(nullptr);
        int argc = static_cast<int>(textos.size());
        treure_arguments_carrega_qt(argc, argv.data());
        std::vector<std::string> queden;
        for (int i = 1; i < argc; ++i) queden.emplace_back(argv[static_cast<std::size_t>(i)]);
        EXPECT_EQ(queden, c.despres) << c.abans.front();
        // The closing null moves down with the arguments. For {"x", "-platformpluginpath"} argc
        // goes from 3 to 2, and argv[2] must then be null.
        EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
        EXPECT_STREQ(argv[0], "lurvia_vardel.exe");
    }
}

TEST(ElevacioQt, NomesAWindowsEsTreuenDeLEntornIDeArgv) {
    proves::EntornFals entorn;
    Substitucio<Entorn> s(entorn);
    entorn.variables = {{"QT_PLUGIN_PATH", "C:\\Users\\prova\\p"},
                        {"QT_QPA_PLATFORM_PLUGIN_PATH", "C:\\Users\\prova\\q"},
                        {"QT_QPA_PLATFORM", "windows:x"},
                        {"QT_SCALE_FACTOR", "2"}};
    treure_variables_carrega_qt();
    // The order is checked as well as the names: "trets" lists the removals as they were made.
    EXPECT_EQ(entorn.trets,
              (std::vector<std::string>{"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_PLATFORM"}));
    // QT_SCALE_FACTOR is the one left: it changes a size and names nothing to load.
    EXPECT_EQ(entorn.variables.size(), 1u);

    // Elsewhere tests and users choose the platform that way.
    entorn.windows = false;
    // The list still holds the removals of the first call, and the next check is about the second
    // call alone.
    entorn.trets.clear();
    treure_variables_carrega_qt();
    EXPECT_TRUE(entorn.trets.empty());
    std::string programa = "vardel";
    std::string opcio = "-platform";
    std::string valor = "offscreen";
    // argv needs writable characters, so its entries point into strings of the test and not at
    // literals.
    char* argv[] = {programa.data(), opcio.data(), valor.data(), nullptr};
    int argc = 3;
    treure_arguments_carrega_qt(argc, argv);
    EXPECT_EQ(argc, 3);
}

// The list is built from the system folder and the known Program Files folder, system first and
// joined by a semicolon.
TEST(ElevacioPowerShell, NomesLesCarpetesDeModulsDelSistema) {
    proves::EntornFals entorn;
    Substitucio<Entorn> s(entorn);
    // What the user can set counts for nothing: the system names both folders.
    entorn.variables = {{"PSModulePath", "C:\\Users\\prova\\Documents\\WindowsPowerShell\\Modules"},
                        {"ProgramFiles", "C:\\Users\\prova\\Programes"},
                        {"SystemRoot", "C:\\Users\\prova"}};
    // Both folders are on D:, so a path built from a fixed C: or from the variables above would
    // not match.
    entorn.sistema = "D:\\WINDOWS\\system32";
    entorn.conegudes[CarpetaConeguda::Programes] = "D:\\Program Files";
    EXPECT_EQ(cami_moduls_powershell(),
              "D:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\Modules;D:\\Program Files\\WindowsPowerShell\\Modules");
    // With no Program Files folder known, its entry is left out together with the semicolon; an
    // empty base would otherwise give a path that starts at "\WindowsPowerShell".
    entorn.conegudes[CarpetaConeguda::Programes] = "";
    EXPECT_EQ(cami_moduls_powershell(), "D:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\Modules");
    entorn.windows = false;
    EXPECT_EQ(cami_moduls_powershell(), "");
}

// One run through three states: not elevated, elevated, and elevated with a desktop shell that
// does not answer. The fake's lists tell the routes apart: "predeterminats" and "crides" are this
// process's own calls, "escriptori" those handed to the desktop, and "inicis" holds program starts
// of both kinds, told apart by com_escriptori.
TEST(ElevacioObrir, ElevatNomesAmbElsDretsDeLUsuari) {
    proves::EntornFals entorn;
    proves::ShellFals shell;
    Substitucio<Entorn> s1(entorn);
    Substitucio<Shell> s2(shell);
    // The name looks like a PDF but ends in .bat, so opening it runs a script: with this process's
    // rights, that would be as administrator.
    const std::string document = "C:\\Users\\prova\\Downloads\\factura.pdf.bat";
    std::string error;

    // Not elevated: the default action of this process, as a double click.
    shell.predeterminat_ok = true;
    EXPECT_TRUE(obrir_com_usuari(document, error));
    EXPECT_EQ(shell.predeterminats, std::vector<std::string>{document});
    EXPECT_TRUE(shell.escriptori.empty());
    // ShellExecute reports success with a value above 32, and this result keeps that convention.
    EXPECT_TRUE(executar_com_usuari("C:\\Windows\\explorer.exe", "/select,\"C:\\a b\"").codi > 32);
    ASSERT_EQ(shell.crides.size(), 1u);
    // The parameters arrive as one string with their quotes untouched; Explorer needs them around
    // a path with a space.
    EXPECT_EQ(shell.crides[0].parametres, "/select,\"C:\\a b\"");
    EXPECT_TRUE(iniciar_com_usuari("C:\\x\\navegador.exe", {"https://a"}, error));
    ASSERT_EQ(shell.inicis.size(), 1u);
    EXPECT_FALSE(shell.inicis[0].com_escriptori);

    // Elevated: the desktop's shell does it, and this process opens nothing itself.
    entorn.administrador = true;
    // These two lists are emptied so that finding them empty at the end proves the elevated calls
    // never used them. "inicis" is not emptied, so its count runs on: 1, 2, 3.
    shell.predeterminats.clear();
    shell.crides.clear();
    EXPECT_TRUE(obrir_com_usuari(document, error));
    const ResultatShell r = executar_com_usuari("C:\\Windows\\explorer.exe", "/select,\"C:\\a b\"");
    // The result has the same shape as a direct call, so a caller need not know which route was
    // taken.
    EXPECT_TRUE(r.cridat);
    EXPECT_GT(r.codi, 32);
    ASSERT_EQ(shell.escriptori.size(), 2u);
    EXPECT_EQ(shell.escriptori[0].fitxer, document);
    // A document goes without parameters; the second entry keeps its own unchanged.
    EXPECT_EQ(shell.escriptori[0].parametres, "");
    EXPECT_EQ(shell.escriptori[1].fitxer, "C:\\Windows\\explorer.exe");
    EXPECT_EQ(shell.escriptori[1].parametres, "/select,\"C:\\a b\"");
    EXPECT_TRUE(iniciar_com_usuari("C:\\x\\navegador.exe", {"https://a"}, error));
    ASSERT_EQ(shell.inicis.size(), 2u);
    EXPECT_TRUE(shell.inicis[1].com_escriptori);

    // Without the desktop's shell nothing is opened, and the user reads why.
    shell.escriptori_ok = false;
    // Emptied first, so the text checked below can only come from the refused call.
    error.clear();
    EXPECT_FALSE(obrir_com_usuari(document, error));
    // The message joins two parts: that the program runs as administrator, and the cause reported
    // by the shell.
    EXPECT_NE(error.find("Vardel s'executa com a administrador"), std::string::npos) << error;
    EXPECT_NE(error.find("Explorer no respon"), std::string::npos) << error;
    const ResultatShell refusat = executar_com_usuari("C:\\Windows\\explorer.exe", "C:\\");
    EXPECT_FALSE(refusat.cridat);
    EXPECT_NE(refusat.error.find("No s'ha obert res"), std::string::npos) << refusat.error;
    EXPECT_FALSE(iniciar_com_usuari("C:\\x\\navegador.exe", {}, error));
    EXPECT_TRUE(shell.predeterminats.empty());
    EXPECT_TRUE(shell.crides.empty());
    // The refused start is recorded too, as one asked of the desktop. There is no fourth entry: a
    // refusal is not followed by a second try with this process's rights.
    EXPECT_EQ(shell.inicis.size(), 3u);
    EXPECT_TRUE(shell.inicis[2].com_escriptori);
}

// The shell's own members, which every window calls, decide it too: no window reaches this
// copy's own ShellExecute or CreateProcess while it is elevated, whichever it calls.
TEST(ElevacioObrir, ElShellMateixNoObreResAmbElsDretsDeLaCopiaElevada) {
    // The same three states as the test before, but called on the Shell object itself instead of
    // the free functions, plus a last step off Windows.
    proves::EntornFals entorn;
    proves::ShellFals shell;
    Substitucio<Entorn> s1(entorn);
    Substitucio<Shell> s2(shell);
    // Taken after the substitution, so this is the fake seen through its base class; the calls
    // made on it end up in the lists of "shell".
    Shell& obridor = Shell::actual();
    std::string error;
    shell.predeterminat_ok = true;
    // Any value above 32 would mean success; getting 42 back shows that the shell's own answer is
    // passed on unchanged.
    shell.codi = 42;

    // Not elevated: this process's own shell, verbs and working folder as asked.
    EXPECT_TRUE(obridor.obrir_predeterminat("ms-settings:startupapps", error));
    EXPECT_EQ(obridor.executar("open", "C:\\Windows\\System32\\control.exe", "/name X").codi, 42);
    EXPECT_EQ(obridor.executar("runas", "C:\\Vardel\\Vardel.exe", "", "C:\\Vardel").codi, 42);
    EXPECT_TRUE(obridor.iniciar_programa("C:\\x\\navegador.exe", {"https://a"}, error));
    EXPECT_EQ(shell.predeterminats, std::vector<std::string>{"ms-settings:startupapps"});
    ASSERT_EQ(shell.crides.size(), 2u);
    // Without elevation "runas" is allowed: it asks Windows for elevation and does not make use of
    // any this process has. The working folder goes along with it.
    EXPECT_EQ(shell.crides[1].verb, "runas");
    EXPECT_EQ(shell.crides[1].carpeta, "C:\\Vardel");
    ASSERT_EQ(shell.inicis.size(), 1u);
    EXPECT_FALSE(shell.inicis[0].com_escriptori);
    EXPECT_TRUE(shell.escriptori.empty());

    // Elevated: every default action through the desktop's shell; another verb not at all.
    entorn.administrador = true;
    shell.predeterminats.clear();
    shell.crides.clear();
    EXPECT_TRUE(obridor.obrir_predeterminat("ms-settings:startupapps", error));
    // An empty verb asks for the default action, so it takes the same way as "open".
    for (const char* verb : {"open", ""}) {
        const ResultatShell r = obridor.executar(verb, "C:\\Windows\\System32\\control.exe", "/name X");
        EXPECT_TRUE(r.cridat) << verb;
        EXPECT_GT(r.codi, 32) << verb;
    }
    EXPECT_TRUE(obridor.iniciar_programa("C:\\x\\navegador.exe", {"https://a"}, error));
    // One entry from the address and two from the loop; the program start went to "inicis"
    // instead.
    ASSERT_EQ(shell.escriptori.size(), 3u);
    EXPECT_EQ(shell.escriptori[0].fitxer, "ms-settings:startupapps");
    EXPECT_EQ(shell.escriptori[1].fitxer, "C:\\Windows\\System32\\control.exe");
    EXPECT_EQ(shell.escriptori[2].parametres, "/name X");
    ASSERT_EQ(shell.inicis.size(), 2u);
    EXPECT_TRUE(shell.inicis[1].com_escriptori);
    const ResultatShell runas = obridor.executar("runas", "C:\\Users\\prova\\Downloads\\x.exe", "");
    // "runas" is refused with an error that names the verb. The count of "escriptori" stays at 3,
    // so it was not quietly turned into a default action either.
    EXPECT_FALSE(runas.cridat);
    EXPECT_NE(runas.error.find("«runas»"), std::string::npos) << runas.error;
    EXPECT_EQ(shell.escriptori.size(), 3u);

    // No desktop's shell: nothing, with the reason.
    shell.escriptori_ok = false;
    error.clear();
    EXPECT_FALSE(obridor.obrir_predeterminat("ms-settings:startupapps", error));
    EXPECT_NE(error.find("Vardel s'executa com a administrador"), std::string::npos) << error;
    EXPECT_FALSE(obridor.executar("open", "C:\\Windows\\System32\\control.exe", "").cridat);
    EXPECT_FALSE(obridor.iniciar_programa("C:\\x\\navegador.exe", {}, error));
    // Both lists were emptied on becoming elevated, so this covers every call since then, the
    // refused ones included.
    EXPECT_TRUE(shell.predeterminats.empty());
    EXPECT_TRUE(shell.crides.empty());
    EXPECT_EQ(shell.inicis.size(), 3u);
    EXPECT_TRUE(shell.inicis[2].com_escriptori);

    // Off Windows nothing is elevated.
    entorn.windows = false;
    // "administrador" is still true and "escriptori_ok" still false here, so this success shows
    // that without Windows neither of them counts.
    EXPECT_TRUE(obridor.obrir_predeterminat("ms-settings:startupapps", error));
    EXPECT_EQ(shell.predeterminats.size(), 1u);
}

#ifndef _WIN32
// Gives each test a real tree with a profile and a folder beside it, "fora", while the fake
// environment claims to be Windows with that profile as the user's. The paths are the host's own,
// with forward slashes, so real links can be made and walked.
class ElevacioCami : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        perfil = QDir(tmp.path()).filePath(QStringLiteral("perfil")).toStdString();
        fora = QDir(tmp.path()).filePath(QStringLiteral("administradors")).toStdString();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(perfil + "/AppData/Local/LurviaVardel")));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(fora + "/Temp")));
        entorn.windows = true;
        entorn.usuari = perfil;
    }
    // Joins as plain text and tidies nothing, so "..", "." and doubled slashes reach the code
    // under test as written.
    std::string sota(const std::string& relativa) const { return perfil + "/" + relativa; }

    QTemporaryDir tmp;
    std::string perfil, fora;
    proves::EntornFals entorn;
    // Declared after "entorn", which it refers to: members are destroyed in reverse order, so the
    // substitution ends before the fake does.
    Substitucio<Entorn> s{entorn};
};

// The function returns nothing for an acceptable path and a reason for a refused one. It takes the
// base and the path, and judges the folders below the base one by one.
TEST_F(ElevacioCami, UnEnllacEntreLaBaseILaCarpetaEsRefusa) {
    EXPECT_EQ(motiu_cami_amb_enllac(perfil, sota("AppData/Local/LurviaVardel")), std::nullopt);
    // What is not there yet ends the walk: it will be made as a plain folder.
    EXPECT_EQ(motiu_cami_amb_enllac(perfil, sota("AppData/Local/Nova/Dins")), std::nullopt);
    // The base itself is not judged, and a path given as the base is inside it.
    EXPECT_EQ(motiu_cami_amb_enllac(perfil, perfil), std::nullopt);

    // The link lies inside the profile but leads to "fora": a write through it would land outside
    // while the path still looks like the user's.
    ASSERT_TRUE(QFile::link(QString::fromStdString(fora), QString::fromStdString(sota("AppData/Enllac"))));
    const auto motiu = motiu_cami_amb_enllac(perfil, sota("AppData/Enllac/Temp"));
    ASSERT_TRUE(motiu);
    // The reason names the link itself, not the path that was asked for: asked about
    // AppData/Enllac/Temp, it says AppData/Enllac.
    EXPECT_NE(motiu->find(sota("AppData/Enllac") + " és un enllaç, una unió o un punt de muntatge"),
              std::string::npos)
        << *motiu;
    // At the folder itself too.
    EXPECT_TRUE(motiu_cami_amb_enllac(perfil, sota("AppData/Enllac")));
    // Above the base it is the base's own business.
    EXPECT_EQ(motiu_cami_amb_enllac(sota("AppData/Enllac"), sota("AppData/Enllac/Temp")), std::nullopt);

    // Compared as written: ".." and a folder outside are refused, never resolved.
    EXPECT_TRUE(motiu_cami_amb_enllac(perfil, sota("AppData/../AppData/Local")));
    // Even a "." that changes nothing is refused, since the parts are compared as written.
    EXPECT_TRUE(motiu_cami_amb_enllac(perfil, sota("AppData/./Local")));
    EXPECT_TRUE(motiu_cami_amb_enllac(perfil, fora + "/Temp"));
    EXPECT_TRUE(motiu_cami_amb_enllac(perfil, "relativa/x"));
    // A doubled or final slash is accepted: it adds no part to the path.
    EXPECT_TRUE(ruta_dins_sense_resoldre(perfil, sota("AppData//Local/")));
    // The comparison must stop at a folder's edge: the name "perfil2" begins with the base's text
    // but is another folder.
    EXPECT_FALSE(ruta_dins_sense_resoldre(perfil, perfil + "2/AppData"));
}

TEST_F(ElevacioCami, NomesLaCopiaElevadaRefusaEscriureDarreraUnEnllac) {
    ASSERT_TRUE(QFile::link(QString::fromStdString(fora), QString::fromStdString(sota("AppData/Local/Enllac"))));
    // Without elevation the link is accepted: a write there has just the rights the user already
    // holds.
    EXPECT_EQ(motiu_carpeta_no_fiable(sota("AppData/Local/Enllac")), std::nullopt);
    entorn.administrador = true;
    EXPECT_TRUE(motiu_carpeta_no_fiable(sota("AppData/Local/Enllac")));
    // The link is refused as a parent too, not just as the last part of the path.
    EXPECT_TRUE(motiu_carpeta_no_fiable(sota("AppData/Local/Enllac/Temp")));
    EXPECT_EQ(motiu_carpeta_no_fiable(sota("AppData/Local/LurviaVardel")), std::nullopt);
    // A folder outside the profile is judged from its root: the link below the temporary folder
    // counts there too.
    const std::string enllac_fora = fora + "/Enllac";
    // This link leads back into the profile. Where it points does not save it: being a link on the
    // way is enough.
    ASSERT_TRUE(QFile::link(QString::fromStdString(perfil), QString::fromStdString(enllac_fora)));
    EXPECT_TRUE(motiu_carpeta_no_fiable(enllac_fora + "/AppData"));
    EXPECT_EQ(motiu_carpeta_no_fiable(fora + "/Temp"), std::nullopt);
    // ProgramData counts as a base like the profile.
    entorn.conegudes[CarpetaConeguda::DadesPrograma] = enllac_fora;
    // With the link itself as the base, just what lies below it is judged, and AppData there is a
    // plain folder.
    EXPECT_EQ(motiu_carpeta_amb_enllac(enllac_fora + "/AppData"), std::nullopt);
}
#endif

}  // namespace

namespace vardel::proves {

// The machine's own variables, as the system's environment key holds them.
class RegistreEntornMaquina : public plataforma::Registre {
public:
    std::vector<plataforma::ValorAmbNom> valors;
    // Any other key that holds values, by its root and path.
    std::map<std::pair<plataforma::ArrelRegistre, std::string>, std::vector<plataforma::ValorAmbNom>> altres;
    mutable std::vector<std::string> claus;
    plataforma::ResultatRegistre<std::vector<plataforma::ValorAmbNom>> valors_clau(
        plataforma::ArrelRegistre arrel, const std::string& ruta, plataforma::VistaRegistre) const override {
        claus.push_back(ruta);
        // These entries are looked up first, so a test could even replace the machine's
        // environment key.
        if (const auto a = altres.find({arrel, ruta}); a != altres.end()) return {a->second, std::nullopt};
        // Any other key gives an error and not an empty list, so the code under test has to cope
        // with keys that are not there.
        if (arrel != plataforma::ArrelRegistre::LocalMachine ||
            ruta != "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment")
            return {std::nullopt, plataforma::ErrorRegistre{2, "no", true}};
        // With "valors" empty this still succeeds, as a key that exists and holds no values.
        return {valors, std::nullopt};
    }
    // Builds a named text value. An expandable one keeps its %NAME% parts as written, as the
    // registry does: expanding them is the reader's work.
    static plataforma::ValorAmbNom text(const char* nom, const char* valor, bool expandible = false) {
        plataforma::ValorAmbNom v;
        v.nom = nom;
        v.valor.tipus = expandible ? plataforma::REG_TIPUS_EXPAND_SZ : plataforma::REG_TIPUS_SZ;
        v.valor.text = valor;
        return v;
    }
};

// A Windows whose user's programs set what they could in HKCU\Environment, and whose machine
// says what Windows itself sets.
struct EntornHostil {
    EntornFals entorn;
    RegistreEntornMaquina registre;
    // Both substitutions come after the fakes they refer to, so they are undone before the fakes
    // go. While the struct lives, code that asks for the current environment or registry gets
    // these.
    Substitucio<Entorn> s1{entorn};
    Substitucio<Registre> s2{registre};

    EntornHostil() {
        entorn.administrador = true;
        // The profile and the account name as the system reports them. The variables below give
        // others, so a test can tell which source was used.
        entorn.usuari = "C:\\Users\\prova";
        entorn.nom_usuari_sistema = "prova";
        // The folders as the system itself names them, the source for ProgramFiles, APPDATA and
        // the like.
        entorn.conegudes = {
            {CarpetaConeguda::Programes, "C:\\Program Files"},
            {CarpetaConeguda::ProgramesX86, "C:\\Program Files (x86)"},
            {CarpetaConeguda::ProgramesComuns, "C:\\Program Files\\Common Files"},
            {CarpetaConeguda::ProgramesComunsX86, "C:\\Program Files (x86)\\Common Files"},
            {CarpetaConeguda::DadesPrograma, "C:\\ProgramData"},
            {CarpetaConeguda::DadesLocals, "C:\\Users\\prova\\AppData\\Local"},
            {CarpetaConeguda::DadesItinerants, "C:\\Users\\prova\\AppData\\Roaming"},
        };
        // Where a name has a proper value elsewhere, the one here differs, so a leak shows:
        // NUMBER_OF_PROCESSORS is 64 here and 8 in the registry, and SystemRoot lies inside the
        // profile.
        entorn.variables = {
            {"COR_ENABLE_PROFILING", "1"},
            {"COR_PROFILER", "{8c1e8d3e-0000-4000-8000-000000000001}"},
            {"COR_PROFILER_PATH", "C:\\Users\\prova\\AppData\\Local\\p.dll"},
            {"COMPlus_EnableDiagnostics", "1"},
            {"QT_OPENGL_DLL", "C:\\Users\\prova\\Downloads\\gl.dll"},
            {"QT_WIDGETS_RHI", "1"},
            {"QT_WIDGETS_RHI_BACKEND", "opengl"},
            {"QT_PLUGIN_PATH", "C:\\Users\\prova\\plugins"},
            {"UNA_VARIABLE_QUE_NINGU_CONEIX", "x"},
            {"__COMPAT_LAYER", "RunAsInvoker"},
            {"Path", "C:\\Users\\prova\\bin;C:\\Windows\\system32"},
            {"PATHEXT", ".DLL;.EXE"},
            {"TEMP", "C:\\Users\\prova\\AppData\\Local\\Temp"},
            {"TMP", "C:\\Users\\prova\\AppData\\Local\\Temp"},
            {"SystemRoot", "C:\\Users\\prova\\Windows"},
            {"windir", "C:\\Users\\prova\\Windows"},
            {"ComSpec", "C:\\Users\\prova\\cmd.exe"},
            {"USERPROFILE", "C:\\Users\\prova\\fals"},
            {"ProgramFiles", "C:\\Users\\prova\\Programes"},
            {"USERNAME", "Administrador"},
            {"NUMBER_OF_PROCESSORS", "64"},
            {"COMPUTERNAME", "PC"},
        };
        // Path tries four kinds of reference: a system name in two spellings, another value of
        // this same key, a name defined nowhere, and a known folder. USERNAME and TEMP are also
        // here with values that the reduced environment must not simply copy.
        registre.valors = {
            RegistreEntornMaquina::text("ComSpec", "%SystemRoot%\\system32\\cmd.exe", true),
            RegistreEntornMaquina::text("NUMBER_OF_PROCESSORS", "8"),
            RegistreEntornMaquina::text("OS", "Windows_NT"),
            RegistreEntornMaquina::text(
                "Path", "%SystemRoot%\\system32;%SYSTEMROOT%;%CUDA_PATH%\\bin;%NO_DEFINIDA%\\x;%ProgramFiles%\\Git\\cmd",
                true),
            RegistreEntornMaquina::text("CUDA_PATH", "C:\\Program Files\\NVIDIA\\CUDA"),
            RegistreEntornMaquina::text("PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"),
            RegistreEntornMaquina::text("PROCESSOR_ARCHITECTURE", "AMD64"),
            RegistreEntornMaquina::text("PROCESSOR_IDENTIFIER", "Intel64 Family 6"),
            RegistreEntornMaquina::text("PSModulePath", "%ProgramFiles%\\WindowsPowerShell\\Modules", true),
            RegistreEntornMaquina::text("TEMP", "%SystemRoot%\\TEMP", true),
            RegistreEntornMaquina::text("USERNAME", "SYSTEM"),
            RegistreEntornMaquina::text("windir", "%SystemRoot%", true),
        };
    }
};

}  // namespace vardel::proves

namespace {

// Elevated, what is left is the names the program needs, each with the system's own value:
// nothing of the user's, whatever they set, and not a variable nobody thought of.
TEST(ElevacioEntorn, LaCopiaElevadaNomesConservaLesVariablesQueAnomenaAmbElsValorsDelSistema) {
    proves::EntornHostil h;
    reduir_entorn_copia_elevada();
    // The whole environment is exchanged in one call, not variable by variable.
    ASSERT_EQ(h.entorn.substitucions.size(), 1u);
    // Path traced: %SystemRoot%\system32 gives C:\Windows\system32, %SYSTEMROOT% matches whatever
    // its case, %CUDA_PATH%\bin is filled in from the same key, and %NO_DEFINIDA%\x stays as
    // written because nothing defines it. USERNAME is "prova", from the account: neither the
    // user's "Administrador" nor the key's "SYSTEM".
    const std::map<std::string, std::string> esperat{
        {"SystemRoot", "C:\\Windows"},
        {"windir", "C:\\Windows"},
        {"SystemDrive", "C:"},
        {"ComSpec", "C:\\Windows\\System32\\cmd.exe"},
        {"DriverData", "C:\\Windows\\System32\\Drivers\\DriverData"},
        {"Path", "C:\\Windows\\system32;C:\\Windows;C:\\Program Files\\NVIDIA\\CUDA\\bin;%NO_DEFINIDA%\\x;"
                 "C:\\Program Files\\Git\\cmd"},
        {"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
        {"PSModulePath",
         "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\Modules;C:\\Program Files\\WindowsPowerShell\\Modules"},
        // Off Windows no folder of the copy's own is made: the machine's own TEMP.
        {"TEMP", "C:\\Windows\\Temp"},
        {"TMP", "C:\\Windows\\Temp"},
        {"USERPROFILE", "C:\\Users\\prova"},
        {"APPDATA", "C:\\Users\\prova\\AppData\\Roaming"},
        {"LOCALAPPDATA", "C:\\Users\\prova\\AppData\\Local"},
        {"ProgramData", "C:\\ProgramData"},
        {"ALLUSERSPROFILE", "C:\\ProgramData"},
        {"ProgramFiles", "C:\\Program Files"},
        {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
        {"ProgramW6432", "C:\\Program Files"},
        {"CommonProgramFiles", "C:\\Program Files\\Common Files"},
        {"CommonProgramFiles(x86)", "C:\\Program Files (x86)\\Common Files"},
        {"CommonProgramW6432", "C:\\Program Files\\Common Files"},
        {"NUMBER_OF_PROCESSORS", "8"},
        {"PROCESSOR_ARCHITECTURE", "AMD64"},
        {"OS", "Windows_NT"},
        {"USERNAME", "prova"},
    };
    // The whole maps are compared, so one variable too many fails just as one missing does; that
    // is how the profiler and Qt names, and the one nobody knows, are shown to be gone. A new
    // variable to keep needs a line in "esperat".
    EXPECT_EQ(h.entorn.variables, esperat);
    // Each name given is one of the list, with its reason.
    for (const auto& [nom, valor] : h.entorn.substitucions[0]) {
        // More than 10 characters is the test's measure of a written reason, so an entry with an
        // empty or token one counts as not listed.
        bool a_la_llista = false;
        for (const VariableCopiaElevada& v : variables_copia_elevada())
            if (nom == v.nom && std::string(v.motiu).size() > 10) a_la_llista = true;
        EXPECT_TRUE(a_la_llista) << nom;
    }
    // Without the machine's key: its names are left out, never taken from the user's.
    proves::EntornHostil sense_clau;
    // This second environment is substituted over "h", which is still alive, so the next call
    // works on "sense_clau".
    sense_clau.registre.valors.clear();
    reduir_entorn_copia_elevada();
    for (const char* nom : {"Path", "PATHEXT", "NUMBER_OF_PROCESSORS", "OS", "PROCESSOR_ARCHITECTURE"})
        EXPECT_EQ(sense_clau.entorn.variables.count(nom), 0u) << nom;
    // SystemRoot does not depend on that key, so it is right even now.
    EXPECT_EQ(sense_clau.entorn.variables.at("SystemRoot"), "C:\\Windows");
}

// What the program itself reads elevated stays: the computer's name and the account's domain
// (a Startup entry names its account "<computer>\\<user>") from the keys Windows keeps them in,
// and the OneDrive folders from the user's own variables, expanded with the system's values.
// Nothing else of those keys comes along.
TEST(ElevacioEntorn, LaCopiaElevadaConservaLEquipElDominiIOneDriveDeLesClausDeWindows) {
    using plataforma::ArrelRegistre;
    using T = proves::RegistreEntornMaquina;
    proves::EntornHostil h;
    // Two false values set by the user; the registry keys below must win over both.
    h.entorn.variables["USERDOMAIN"] = "FALS";
    h.entorn.variables["OneDrive"] = "C:\\Users\\prova\\Downloads\\fals";
    h.registre.altres[{ArrelRegistre::LocalMachine,
                       "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName"}] = {
        T::text("ComputerName", "DESKTOP-7AAMJLF")};
    // Of these three values just USERDOMAIN is wanted. The other two are there to show that a key
    // is not copied whole.
    h.registre.altres[{ArrelRegistre::CurrentUser, "Volatile Environment"}] = {
        T::text("LOGONSERVER", "\\\\DESKTOP-7AAMJLF"), T::text("USERDOMAIN", "DESKTOP-7AAMJLF"),
        T::text("HOMEPATH", "\\Users\\prova")};
    // The user's own key can be written by any of the user's programs, so the OneDrive names are
    // picked from it and the profiler path, Path and TEMP are not.
    h.registre.altres[{ArrelRegistre::CurrentUser, "Environment"}] = {
        T::text("OneDrive", "%USERPROFILE%\\OneDrive", true),
        T::text("OneDriveConsumer", "C:\\Users\\prova\\OneDrive"),
        T::text("OneDriveCommercial", "C:\\Users\\prova\\OneDrive - Empresa"),
        T::text("COR_PROFILER_PATH", "C:\\Users\\prova\\p.dll"),
        T::text("Path", "C:\\Users\\prova\\bin"),
        T::text("TEMP", "%USERPROFILE%\\AppData\\Local\\Temp", true)};
    reduir_entorn_copia_elevada();
    const auto& v = h.entorn.variables;
    // A missing name gives "(cap)", so a failed check prints something readable where at() would
    // throw.
    const auto valor = [&](const char* nom) {
        const auto it = v.find(nom);
        return it == v.end() ? std::string("(cap)") : it->second;
    };
    EXPECT_EQ(valor("COMPUTERNAME"), "DESKTOP-7AAMJLF");
    EXPECT_EQ(valor("USERDOMAIN"), "DESKTOP-7AAMJLF");
    // %USERPROFILE% is expanded with the system's C:\Users\prova; the user's variable would have
    // given C:\Users\prova\fals\OneDrive.
    EXPECT_EQ(valor("OneDrive"), "C:\\Users\\prova\\OneDrive");
    EXPECT_EQ(valor("OneDriveConsumer"), "C:\\Users\\prova\\OneDrive");
    EXPECT_EQ(valor("OneDriveCommercial"), "C:\\Users\\prova\\OneDrive - Empresa");
    for (const char* nom : {"COR_PROFILER_PATH", "LOGONSERVER", "HOMEPATH"}) EXPECT_EQ(v.count(nom), 0u) << nom;
    EXPECT_EQ(valor("TEMP"), "C:\\Windows\\Temp");
    // Windows normally adds the user's Path to the machine's. Here no folder of the profile may
    // appear in it, or programs could be found there first.
    EXPECT_EQ(valor("Path").find("prova"), std::string::npos) << valor("Path");
    // at(0) throws if the environment was never exchanged, which fails the test instead of passing
    // over an empty list.
    for (const auto& [nom, valor] : h.entorn.substitucions.at(0)) {
        bool a_la_llista = false;
        for (const VariableCopiaElevada& l : variables_copia_elevada()) a_la_llista = a_la_llista || nom == l.nom;
        EXPECT_TRUE(a_la_llista) << nom;
    }
}

// Wine's own variables stay where Wine runs the copy, and only there.
TEST(ElevacioEntorn, LesVariablesDeWineNomesQuedenSotaWine) {
    std::map<bool, std::map<std::string, std::string>> despres;
    for (const bool wine : {false, true}) {
        // A fresh environment for each pass, because the reduction changes the variables it works
        // on.
        proves::EntornHostil h;
        h.entorn.wine = wine;
        h.entorn.variables["WINEUSERNAME"] = "root";
        h.entorn.variables["WINEPREFIX"] = "/tmp/prefix";
        reduir_entorn_copia_elevada();
        // Copied out, since "h" is gone at the end of the pass.
        despres[wine] = h.entorn.variables;
    }
    EXPECT_EQ(despres[false].count("WINEUSERNAME") + despres[false].count("WINEPREFIX"), 0u);
    // The expected result is the run without Wine plus the two names, so Wine must neither add
    // anything else nor change another value.
    auto esperat = despres[false];
    esperat["WINEUSERNAME"] = "root";
    esperat["WINEPREFIX"] = "/tmp/prefix";
    EXPECT_EQ(despres[true], esperat);
}

// Not elevated, or off Windows where tests choose the platform by variables, nothing changes.
TEST(ElevacioEntorn, SenseElevacioONoWindowsLEntornQuedaCom_era) {
    // Three of the four combinations; the fourth, Windows and elevated, is the one that reduces
    // the environment.
    for (const auto& [windows, administrador] : {std::pair{true, false}, std::pair{false, true}, std::pair{false, false}}) {
        proves::EntornHostil h;
        h.entorn.windows = windows;
        h.entorn.administrador = administrador;
        const auto abans = h.entorn.variables;
        reduir_entorn_copia_elevada();
        // Not even an exchange for identical values is allowed: the call must leave the
        // environment alone.
        EXPECT_TRUE(h.entorn.substitucions.empty());
        EXPECT_EQ(h.entorn.variables, abans);
    }
}

}  // namespace
