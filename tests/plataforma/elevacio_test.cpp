#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "plataforma/elevacio.h"
#include "suport/falsos.h"

using namespace vardel;
using namespace vardel::plataforma;

namespace {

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
        EXPECT_EQ(arguments_sense_carrega_qt(c.abans), c.despres) << c.abans.front();

        proves::EntornFals entorn;
        Substitucio<Entorn> s(entorn);
        std::vector<std::string> textos{"lurvia_vardel.exe"};
        textos.insert(textos.end(), c.abans.begin(), c.abans.end());
        std::vector<char*> argv;
        for (std::string& t : textos) argv.push_back(t.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(textos.size());
        treure_arguments_carrega_qt(argc, argv.data());
        std::vector<std::string> queden;
        for (int i = 1; i < argc; ++i) queden.emplace_back(argv[static_cast<std::size_t>(i)]);
        EXPECT_EQ(queden, c.despres) << c.abans.front();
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
    EXPECT_EQ(entorn.trets,
              (std::vector<std::string>{"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_PLATFORM"}));
    EXPECT_EQ(entorn.variables.size(), 1u);

    // Elsewhere tests and users choose the platform that way.
    entorn.windows = false;
    entorn.trets.clear();
    treure_variables_carrega_qt();
    EXPECT_TRUE(entorn.trets.empty());
    std::string programa = "vardel";
    std::string opcio = "-platform";
    std::string valor = "offscreen";
    char* argv[] = {programa.data(), opcio.data(), valor.data(), nullptr};
    int argc = 3;
    treure_arguments_carrega_qt(argc, argv);
    EXPECT_EQ(argc, 3);
}

TEST(ElevacioPowerShell, NomesLesCarpetesDeModulsDelSistema) {
    proves::EntornFals entorn;
    Substitucio<Entorn> s(entorn);
    // What the user can set counts for nothing: the system names both folders.
    entorn.variables = {{"PSModulePath", "C:\\Users\\prova\\Documents\\WindowsPowerShell\\Modules"},
                        {"ProgramFiles", "C:\\Users\\prova\\Programes"},
                        {"SystemRoot", "C:\\Users\\prova"}};
    entorn.sistema = "D:\\WINDOWS\\system32";
    entorn.conegudes[CarpetaConeguda::Programes] = "D:\\Program Files";
    EXPECT_EQ(cami_moduls_powershell(),
              "D:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\Modules;D:\\Program Files\\WindowsPowerShell\\Modules");
    entorn.conegudes[CarpetaConeguda::Programes] = "";
    EXPECT_EQ(cami_moduls_powershell(), "D:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\Modules");
    entorn.windows = false;
    EXPECT_EQ(cami_moduls_powershell(), "");
}

TEST(ElevacioObrir, ElevatNomesAmbElsDretsDeLUsuari) {
    proves::EntornFals entorn;
    proves::ShellFals shell;
    Substitucio<Entorn> s1(entorn);
    Substitucio<Shell> s2(shell);
    const std::string document = "C:\\Users\\prova\\Downloads\\factura.pdf.bat";
    std::string error;

    // Not elevated: the default action of this process, as a double click.
    shell.predeterminat_ok = true;
    EXPECT_TRUE(obrir_com_usuari(document, error));
    EXPECT_EQ(shell.predeterminats, std::vector<std::string>{document});
    EXPECT_TRUE(shell.escriptori.empty());
    EXPECT_TRUE(executar_com_usuari("C:\\Windows\\explorer.exe", "/select,\"C:\\a b\"").codi > 32);
    ASSERT_EQ(shell.crides.size(), 1u);
    EXPECT_EQ(shell.crides[0].parametres, "/select,\"C:\\a b\"");
    EXPECT_TRUE(iniciar_com_usuari("C:\\x\\navegador.exe", {"https://a"}, error));
    ASSERT_EQ(shell.inicis.size(), 1u);
    EXPECT_FALSE(shell.inicis[0].com_escriptori);

    // Elevated: the desktop's shell does it, and this process opens nothing itself.
    entorn.administrador = true;
    shell.predeterminats.clear();
    shell.crides.clear();
    EXPECT_TRUE(obrir_com_usuari(document, error));
    const ResultatShell r = executar_com_usuari("C:\\Windows\\explorer.exe", "/select,\"C:\\a b\"");
    EXPECT_TRUE(r.cridat);
    EXPECT_GT(r.codi, 32);
    ASSERT_EQ(shell.escriptori.size(), 2u);
    EXPECT_EQ(shell.escriptori[0].fitxer, document);
    EXPECT_EQ(shell.escriptori[0].parametres, "");
    EXPECT_EQ(shell.escriptori[1].fitxer, "C:\\Windows\\explorer.exe");
    EXPECT_EQ(shell.escriptori[1].parametres, "/select,\"C:\\a b\"");
    EXPECT_TRUE(iniciar_com_usuari("C:\\x\\navegador.exe", {"https://a"}, error));
    ASSERT_EQ(shell.inicis.size(), 2u);
    EXPECT_TRUE(shell.inicis[1].com_escriptori);

    // Without the desktop's shell nothing is opened, and the user reads why.
    shell.escriptori_ok = false;
    error.clear();
    EXPECT_FALSE(obrir_com_usuari(document, error));
    EXPECT_NE(error.find("Vardel s'executa com a administrador"), std::string::npos) << error;
    EXPECT_NE(error.find("Explorer no respon"), std::string::npos) << error;
    const ResultatShell refusat = executar_com_usuari("C:\\Windows\\explorer.exe", "C:\\");
    EXPECT_FALSE(refusat.cridat);
    EXPECT_NE(refusat.error.find("No s'ha obert res"), std::string::npos) << refusat.error;
    EXPECT_FALSE(iniciar_com_usuari("C:\\x\\navegador.exe", {}, error));
    EXPECT_TRUE(shell.predeterminats.empty());
    EXPECT_TRUE(shell.crides.empty());
    EXPECT_EQ(shell.inicis.size(), 3u);
    EXPECT_TRUE(shell.inicis[2].com_escriptori);
}

// The shell's own members, which every window calls, decide it too: no window reaches this
// copy's own ShellExecute or CreateProcess while it is elevated, whichever it calls.
TEST(ElevacioObrir, ElShellMateixNoObreResAmbElsDretsDeLaCopiaElevada) {
    proves::EntornFals entorn;
    proves::ShellFals shell;
    Substitucio<Entorn> s1(entorn);
    Substitucio<Shell> s2(shell);
    Shell& obridor = Shell::actual();
    std::string error;
    shell.predeterminat_ok = true;
    shell.codi = 42;

    // Not elevated: this process's own shell, verbs and working folder as asked.
    EXPECT_TRUE(obridor.obrir_predeterminat("ms-settings:startupapps", error));
    EXPECT_EQ(obridor.executar("open", "C:\\Windows\\System32\\control.exe", "/name X").codi, 42);
    EXPECT_EQ(obridor.executar("runas", "C:\\Vardel\\Vardel.exe", "", "C:\\Vardel").codi, 42);
    EXPECT_TRUE(obridor.iniciar_programa("C:\\x\\navegador.exe", {"https://a"}, error));
    EXPECT_EQ(shell.predeterminats, std::vector<std::string>{"ms-settings:startupapps"});
    ASSERT_EQ(shell.crides.size(), 2u);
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
    for (const char* verb : {"open", ""}) {
        const ResultatShell r = obridor.executar(verb, "C:\\Windows\\System32\\control.exe", "/name X");
        EXPECT_TRUE(r.cridat) << verb;
        EXPECT_GT(r.codi, 32) << verb;
    }
    EXPECT_TRUE(obridor.iniciar_programa("C:\\x\\navegador.exe", {"https://a"}, error));
    ASSERT_EQ(shell.escriptori.size(), 3u);
    EXPECT_EQ(shell.escriptori[0].fitxer, "ms-settings:startupapps");
    EXPECT_EQ(shell.escriptori[1].fitxer, "C:\\Windows\\System32\\control.exe");
    EXPECT_EQ(shell.escriptori[2].parametres, "/name X");
    ASSERT_EQ(shell.inicis.size(), 2u);
    EXPECT_TRUE(shell.inicis[1].com_escriptori);
    const ResultatShell runas = obridor.executar("runas", "C:\\Users\\prova\\Downloads\\x.exe", "");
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
    EXPECT_TRUE(shell.predeterminats.empty());
    EXPECT_TRUE(shell.crides.empty());
    EXPECT_EQ(shell.inicis.size(), 3u);
    EXPECT_TRUE(shell.inicis[2].com_escriptori);

    // Off Windows nothing is elevated.
    entorn.windows = false;
    EXPECT_TRUE(obridor.obrir_predeterminat("ms-settings:startupapps", error));
    EXPECT_EQ(shell.predeterminats.size(), 1u);
}

#ifndef _WIN32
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
    std::string sota(const std::string& relativa) const { return perfil + "/" + relativa; }

    QTemporaryDir tmp;
    std::string perfil, fora;
    proves::EntornFals entorn;
    Substitucio<Entorn> s{entorn};
};

TEST_F(ElevacioCami, UnEnllacEntreLaBaseILaCarpetaEsRefusa) {
    EXPECT_EQ(motiu_cami_amb_enllac(perfil, sota("AppData/Local/LurviaVardel")), std::nullopt);
    // What is not there yet ends the walk: it will be made as a plain folder.
    EXPECT_EQ(motiu_cami_amb_enllac(perfil, sota("AppData/Local/Nova/Dins")), std::nullopt);
    // The base itself is not judged, and a path given as the base is inside it.
    EXPECT_EQ(motiu_cami_amb_enllac(perfil, perfil), std::nullopt);

    ASSERT_TRUE(QFile::link(QString::fromStdString(fora), QString::fromStdString(sota("AppData/Enllac"))));
    const auto motiu = motiu_cami_amb_enllac(perfil, sota("AppData/Enllac/Temp"));
    ASSERT_TRUE(motiu);
    EXPECT_NE(motiu->find(sota("AppData/Enllac") + " és un enllaç, una unió o un punt de muntatge"),
              std::string::npos)
        << *motiu;
    // At the folder itself too.
    EXPECT_TRUE(motiu_cami_amb_enllac(perfil, sota("AppData/Enllac")));
    // Above the base it is the base's own business.
    EXPECT_EQ(motiu_cami_amb_enllac(sota("AppData/Enllac"), sota("AppData/Enllac/Temp")), std::nullopt);

    // Compared as written: ".." and a folder outside are refused, never resolved.
    EXPECT_TRUE(motiu_cami_amb_enllac(perfil, sota("AppData/../AppData/Local")));
    EXPECT_TRUE(motiu_cami_amb_enllac(perfil, sota("AppData/./Local")));
    EXPECT_TRUE(motiu_cami_amb_enllac(perfil, fora + "/Temp"));
    EXPECT_TRUE(motiu_cami_amb_enllac(perfil, "relativa/x"));
    EXPECT_TRUE(ruta_dins_sense_resoldre(perfil, sota("AppData//Local/")));
    EXPECT_FALSE(ruta_dins_sense_resoldre(perfil, perfil + "2/AppData"));
}

TEST_F(ElevacioCami, NomesLaCopiaElevadaRefusaEscriureDarreraUnEnllac) {
    ASSERT_TRUE(QFile::link(QString::fromStdString(fora), QString::fromStdString(sota("AppData/Local/Enllac"))));
    EXPECT_EQ(motiu_carpeta_no_fiable(sota("AppData/Local/Enllac")), std::nullopt);
    entorn.administrador = true;
    EXPECT_TRUE(motiu_carpeta_no_fiable(sota("AppData/Local/Enllac")));
    EXPECT_TRUE(motiu_carpeta_no_fiable(sota("AppData/Local/Enllac/Temp")));
    EXPECT_EQ(motiu_carpeta_no_fiable(sota("AppData/Local/LurviaVardel")), std::nullopt);
    // A folder outside the profile is judged from its root: the link below the temporary folder
    // counts there too.
    const std::string enllac_fora = fora + "/Enllac";
    ASSERT_TRUE(QFile::link(QString::fromStdString(perfil), QString::fromStdString(enllac_fora)));
    EXPECT_TRUE(motiu_carpeta_no_fiable(enllac_fora + "/AppData"));
    EXPECT_EQ(motiu_carpeta_no_fiable(fora + "/Temp"), std::nullopt);
    // ProgramData counts as a base like the profile.
    entorn.conegudes[CarpetaConeguda::DadesPrograma] = enllac_fora;
    EXPECT_EQ(motiu_carpeta_amb_enllac(enllac_fora + "/AppData"), std::nullopt);
}
#endif

}  // namespace
