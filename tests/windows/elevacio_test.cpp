#include <gtest/gtest.h>

#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>
#include <winioctl.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "plataforma/carpetes_usuari.h"
#include "plataforma/elevacio.h"
#include "plataforma/entorn.h"
#include "plataforma/esborrat_segur.h"
#include "plataforma/processos.h"
#include "plataforma/temporals.h"
#include "plataforma/unitats.h"
#include "suport_win.h"

namespace {

using vardel::proves::fer_unio;

using namespace vardel::plataforma;
using vardel::proves::a_utf16;
using vardel::proves::a_utf8;
using vardel::proves::CarpetaTemporal;
using vardel::proves::escriure_fitxer;
using vardel::proves::fill;
using vardel::proves::llegir_fitxer;

bool iguals(const std::string& a, const std::string& b) {
    return CompareStringOrdinal(a_utf16(a).c_str(), -1, a_utf16(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string carpeta_shell(const KNOWNFOLDERID& id) {
    wchar_t* ruta = nullptr;
    std::string text;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &ruta)) && ruta != nullptr)
        text = a_utf8(ruta);
    CoTaskMemFree(ruta);
    return text;
}

std::vector<std::string> linies(const std::string& text) {
    std::vector<std::string> r;
    std::istringstream entrada(text);
    for (std::string linia; std::getline(entrada, linia);) {
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        r.push_back(linia);
    }
    return r;
}

// A variable set for one test, in both the system's copy and the C runtime's, and put back.
class VariableTemporal {
public:
    VariableTemporal(const wchar_t* nom, const std::wstring& valor) : nom_(nom) {
        if (const wchar_t* abans = _wgetenv(nom)) abans_ = abans;
        posar(valor);
    }
    ~VariableTemporal() {
        if (abans_) {
            posar(*abans_);
        } else {
            _wputenv_s(nom_, L"");
            SetEnvironmentVariableW(nom_, nullptr);
        }
    }
    VariableTemporal(const VariableTemporal&) = delete;
    VariableTemporal& operator=(const VariableTemporal&) = delete;

private:
    void posar(const std::wstring& valor) {
        _wputenv_s(nom_, valor.c_str());
        SetEnvironmentVariableW(nom_, valor.c_str());
    }
    const wchar_t* nom_;
    std::optional<std::wstring> abans_;
};

TEST(Elevacio, LaCopiaElevadaRepCadaArgumentSencerSenseLesOpcionsQueCarreguenCodi) {
    const std::vector<std::string> arguments = {"-platformpluginpath",
                                                "C:\\Users\\prova\\plugins",
                                                "simple",
                                                "amb blanc",
                                                "",
                                                "cometa\"al mig",
                                                "--platform",
                                                "windows:fontengine=freetype",
                                                "C:\\dir amb\\",
                                                "a\\\"b",
                                                "-reverse",
                                                "àèéíòóúç·l",
                                                "  "};
    // The relaunch's parameters, read back by a program from its own command line.
    PeticioProces peticio;
    peticio.args = {fill("imprimeix_args_propis")};
    for (const std::string& a : arguments_sense_carrega_qt(arguments)) peticio.args.push_back(a);
    peticio.limit = std::chrono::milliseconds(20000);
    const ResultatProces r = Processos::actual().executar(peticio);
    ASSERT_EQ(r.estat, ResultatProces::Estat::Acabat) << r.error_inici;
    EXPECT_EQ(linies(r.sortida), (std::vector<std::string>{"[simple]", "[amb blanc]", "[]",
                                                           "[cometa\"al mig]", "[C:\\dir amb\\]", "[a\\\"b]",
                                                           "[-reverse]", "[àèéíòóúç·l]", "[  ]"}));
}

TEST(Elevacio, LesVariablesDeQtSurtenDeLEntornIElFillNoLesRep) {
    const VariableTemporal v1(L"QT_PLUGIN_PATH", L"C:\\Users\\prova\\plugins");
    const VariableTemporal v2(L"QT_QPA_PLATFORM_PLUGIN_PATH", L"C:\\Users\\prova\\platforms");
    const VariableTemporal v3(L"QT_QPA_PLATFORM", L"windows:darkmode=1");
    const VariableTemporal altra(L"QT_SCALE_FACTOR", L"2");
    treure_variables_carrega_qt();
    for (const wchar_t* nom : {L"QT_PLUGIN_PATH", L"QT_QPA_PLATFORM_PLUGIN_PATH", L"QT_QPA_PLATFORM"}) {
        EXPECT_EQ(_wgetenv(nom), nullptr);
        EXPECT_EQ(GetEnvironmentVariableW(nom, nullptr, 0), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    }
    EXPECT_EQ(Entorn::actual().variable("QT_SCALE_FACTOR"), std::optional<std::string>("2"));
    PeticioProces peticio;
    peticio.args = {fill("imprimeix_entorn")};
    const ResultatProces r = Processos::actual().executar(peticio);
    ASSERT_EQ(r.estat, ResultatProces::Estat::Acabat) << r.error_inici;
    EXPECT_EQ(r.sortida.find("QT_PLUGIN_PATH="), std::string::npos);
    EXPECT_EQ(r.sortida.find("QT_QPA_PLATFORM"), std::string::npos);
    EXPECT_NE(r.sortida.find("QT_SCALE_FACTOR=2"), std::string::npos);
}

TEST(Elevacio, LesCarpetesDelSistemaNoSonLesQueDiuUnaVariable) {
    wchar_t windows[MAX_PATH + 1] = {};
    ASSERT_GT(GetSystemWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
    const std::string perfil = carpeta_shell(FOLDERID_Profile);
    const std::string programes = carpeta_shell(FOLDERID_ProgramFiles);
    ASSERT_FALSE(perfil.empty());
    ASSERT_FALSE(programes.empty());
    const CarpetaTemporal fals;
    const VariableTemporal v1(L"SystemRoot", fals.ruta());
    const VariableTemporal v2(L"USERPROFILE", fals.ruta());
    const VariableTemporal v3(L"ProgramFiles", fals.ruta());
    const VariableTemporal v4(L"ProgramData", fals.ruta());
    const VariableTemporal v5(L"LOCALAPPDATA", fals.ruta());
    const VariableTemporal v6(L"APPDATA", fals.ruta());
    const VariableTemporal v7(L"PSModulePath", fals.ruta());
    const Entorn& entorn = Entorn::actual();
    EXPECT_TRUE(iguals(entorn.carpeta_coneguda(CarpetaConeguda::Windows), a_utf8(windows)));
    EXPECT_TRUE(iguals(entorn.carpeta_usuari(), perfil)) << entorn.carpeta_usuari();
    EXPECT_TRUE(iguals(entorn.carpeta_coneguda(CarpetaConeguda::Programes), programes));
    for (const auto& [carpeta, id] : {std::pair{CarpetaConeguda::DadesPrograma, FOLDERID_ProgramData},
                                      std::pair{CarpetaConeguda::DadesLocals, FOLDERID_LocalAppData},
                                      std::pair{CarpetaConeguda::DadesItinerants, FOLDERID_RoamingAppData}}) {
        const std::string ruta = entorn.carpeta_coneguda(carpeta);
        EXPECT_TRUE(iguals(ruta, carpeta_shell(id))) << ruta;
        EXPECT_FALSE(iguals(ruta, fals.utf8(L"")));
        EXPECT_NE(ruta.back(), '\\');
    }

    // The module path a PowerShell child is given: the system's two folders, whatever the
    // variables of the user say, and the child gets it as given.
    const std::string moduls = entorn.carpeta_sistema() + "\\WindowsPowerShell\\v1.0\\Modules;" + programes +
                               "\\WindowsPowerShell\\Modules";
    EXPECT_EQ(cami_moduls_powershell(), moduls);
    PeticioProces peticio;
    peticio.args = {fill("imprimeix_entorn")};
    peticio.entorn_extra = {{"PSModulePath", cami_moduls_powershell()}};
    const ResultatProces r = Processos::actual().executar(peticio);
    ASSERT_EQ(r.estat, ResultatProces::Estat::Acabat) << r.error_inici;
    std::vector<std::string> del_fill;
    for (const std::string& linia : linies(r.sortida))
        if (linia.size() > 13 && CompareStringOrdinal(a_utf16(linia.substr(0, 13)).c_str(), -1,
                                                      L"PSModulePath=", -1, TRUE) == CSTR_EQUAL)
            del_fill.push_back(linia.substr(13));
    EXPECT_EQ(del_fill, std::vector<std::string>{moduls});
}

std::string majuscules(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The environment an elevated copy takes, read back for real: its own block, the C runtime's
// copy and a child's, after the user's programs set what a runtime or Qt would load code by.
TEST(Elevacio, LaCopiaElevadaIElSeuFillNomesRebenLesVariablesQueAnomena) {
    const CarpetaTemporal fals;
    PeticioProces peticio;
    peticio.args = {fill("entorn_elevat"), fill("imprimeix_entorn")};
    peticio.limit = std::chrono::milliseconds(30000);
    peticio.entorn_extra = {
        {"COR_ENABLE_PROFILING", "1"},
        {"COR_PROFILER", "{8c1e8d3e-0000-4000-8000-000000000001}"},
        {"COR_PROFILER_PATH", fals.utf8(L"perfilador.dll")},
        {"QT_OPENGL_DLL", fals.utf8(L"gl.dll")},
        {"QT_WIDGETS_RHI", "1"},
        {"QT_WIDGETS_RHI_BACKEND", "opengl"},
        {"VARDEL_UNA_QUE_NINGU_CONEIX", "x"},
        {"SystemRoot", fals.utf8(L"")},
        {"TEMP", fals.utf8(L"")},
        {"TMP", fals.utf8(L"")},
        {"Path", fals.utf8(L"bin") + ";C:\\windows\\system32"},
    };
    const ResultatProces r = Processos::actual().executar(peticio);
    ASSERT_EQ(r.estat, ResultatProces::Estat::Acabat) << r.error_inici;
    ASSERT_EQ(r.codi, 0) << r.sortida;
    std::set<std::string> permesos;
    for (const VariableCopiaElevada& v : variables_copia_elevada()) permesos.insert(majuscules(v.nom));
    std::map<std::string, std::map<std::string, std::string>> vistes;  // w32, crt, fill
    std::string propia, sddl, moure, aleatori, usuari;
    for (const std::string& linia : linies(r.sortida)) {
        const auto espai = linia.find(' ');
        if (espai == std::string::npos) continue;
        const std::string on = linia.substr(0, espai);
        const std::string resta = linia.substr(espai + 1);
        if (on == "propia") propia = resta;
        if (on == "sddl") sddl = resta;
        if (on == "moure") moure = resta;
        if (on == "aleatori") aleatori = resta;
        if (on == "usuari") usuari = resta;
        if (on != "w32" && on != "crt" && on != "fill") continue;
        const auto igual = resta.find('=', 1);
        vistes[on][majuscules(resta.substr(0, igual))] =
            igual == std::string::npos ? "" : resta.substr(igual + 1);
    }
    wchar_t windows[MAX_PATH + 1] = {};
    ASSERT_GT(GetSystemWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
    wchar_t equip[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD mida_equip = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(equip, &mida_equip));
    ASSERT_FALSE(propia.empty()) << r.sortida;
    EXPECT_TRUE(ruta_dins_sense_resoldre(a_utf8(windows) + "\\Temp", propia)) << propia;
    for (const char* on : {"w32", "crt", "fill"}) {
        SCOPED_TRACE(on);
        const auto& v = vistes[on];
        ASSERT_FALSE(v.empty()) << r.sortida;
        for (const auto& [nom, valor] : v) {
            // Wine's own state, kept under Wine alone (Windows has none).
            if (nom.rfind("WINE", 0) == 0) continue;
            EXPECT_TRUE(permesos.count(nom)) << nom << "=" << valor;
        }
        for (const char* nom : {"COR_ENABLE_PROFILING", "COR_PROFILER", "COR_PROFILER_PATH", "QT_OPENGL_DLL",
                                "QT_WIDGETS_RHI", "QT_WIDGETS_RHI_BACKEND", "VARDEL_UNA_QUE_NINGU_CONEIX"})
            EXPECT_EQ(v.count(nom), 0u) << nom;
        ASSERT_TRUE(v.count("SYSTEMROOT"));
        EXPECT_TRUE(iguals(v.at("SYSTEMROOT"), a_utf8(windows))) << v.at("SYSTEMROOT");
        ASSERT_TRUE(v.count("TEMP") && v.count("TMP"));
        EXPECT_EQ(v.at("TEMP"), propia);
        EXPECT_EQ(v.at("TMP"), propia);
        if (v.count("PATH")) {
            EXPECT_EQ(v.at("PATH").find(fals.utf8(L"bin")), std::string::npos) << v.at("PATH");
        }
        // The computer's name as the system tells it, which a Startup entry's account names.
        ASSERT_TRUE(v.count("COMPUTERNAME")) << r.sortida;
        EXPECT_TRUE(iguals(v.at("COMPUTERNAME"), a_utf8(equip))) << v.at("COMPUTERNAME");
    }
    // The narrowed copy still gets random bytes and its account's name from the system: Wine's
    // own calls read its variables, which it must then keep.
    EXPECT_EQ(aleatori, "1 0") << r.sortida;
    wchar_t nom_usuari[257] = {};
    DWORD mida_nom = 257;
    ASSERT_TRUE(GetUserNameW(nom_usuari, &mida_nom));
    EXPECT_EQ(usuari, a_utf8(nom_usuari));
    // Administrators and SYSTEM alone, nothing from above; not renamed while the copy held it;
    // gone with what was in it once the copy ended.
    ASSERT_FALSE(sddl.empty()) << r.sortida;
    if (sddl.find("BA") != std::string::npos || sddl.rfind("D:P", 0) == 0) {
        EXPECT_EQ(sddl, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    } else {
        // Wine keeps no DACL where its prefix's file system has no extended attributes: it
        // shows one made of the Unix owner, so there is nothing of ours to read back.
        std::printf("[ NOTE     ] this system did not keep the folder's DACL: %s\n", sddl.c_str());
    }
    EXPECT_EQ(moure.rfind("0 ", 0), 0u) << moure;
    EXPECT_EQ(GetFileAttributesW(a_utf16(propia).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(a_utf16(propia + "-apartada").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A temporary folder of the copy's own (the user's TEMP when not elevated): read, not renamed
// while held, removed with everything in it.
TEST(Elevacio, LaCarpetaTemporalPropiaNoEsMouIEsBorraSencera) {
    std::string ruta;
    {
        const CarpetaTemporalPropia carpeta("vardel_prova_");
        ASSERT_TRUE(carpeta.valida()) << carpeta.error();
        ruta = carpeta.ruta();
        const std::wstring r16 = a_utf16(ruta);
        ASSERT_TRUE(escriure_fitxer(r16 + L"\\bateria.xml", "<informe/>"));
        const LecturaFitxer f = carpeta.llegir("bateria.xml", 1000);
        EXPECT_EQ(f.estat, EstatObertura::Obert);
        EXPECT_EQ(f.dades, "<informe/>");
        EXPECT_TRUE(carpeta.llegir("bateria.xml", 3).massa_gran);
        EXPECT_EQ(carpeta.llegir("no_hi_es.xml", 1000).estat, EstatObertura::NoExisteix);
        // Held without sharing its deletion: no program can swap it meanwhile.
        EXPECT_FALSE(MoveFileExW(r16.c_str(), (r16 + L"-apartada").c_str(), 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        ASSERT_TRUE(CreateDirectoryW((r16 + L"\\sub").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((r16 + L"\\sub\\buida").c_str(), nullptr));
        ASSERT_TRUE(escriure_fitxer(r16 + L"\\sub\\x.txt", "x"));
        EXPECT_EQ(carpeta.llegir("sub", 1000).estat, EstatObertura::NoRegular);
    }
    EXPECT_EQ(GetFileAttributesW(a_utf16(ruta).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(a_utf16(ruta + "-apartada").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A junction inside it to a folder outside: never entered nor read, what it leads to untouched.
TEST(Elevacio, UnaUnioDinsDeLaCarpetaTemporalPropiaNoSEntra) {
    const CarpetaTemporal fora;
    ASSERT_TRUE(escriure_fitxer(fora / L"canari.txt", "canari"));
    std::string ruta;
    {
        const CarpetaTemporalPropia carpeta("vardel_prova_");
        ASSERT_TRUE(carpeta.valida()) << carpeta.error();
        ruta = carpeta.ruta();
        const bool feta = fer_unio(a_utf16(ruta + "\\unio"), fora.ruta());
        const DWORD codi = GetLastError();
        const auto info = Unitats::actual().info_fitxer(ruta + "\\unio");
        if (!feta || !info || !info->es_unio)
            GTEST_SKIP() << "this system makes no junctions (Wine 8 has no reparse points: error " << codi
                         << ")";
        EXPECT_EQ(carpeta.llegir("unio", 1000).estat, EstatObertura::NoRegular);
    }
    EXPECT_EQ(llegir_fitxer(fora / L"canari.txt"), "canari");
    // The junction stays, and so the folder that holds it.
    EXPECT_NE(GetFileAttributesW(a_utf16(ruta + "\\unio").c_str()), INVALID_FILE_ATTRIBUTES);
    RemoveDirectoryW(a_utf16(ruta + "\\unio").c_str());
    RemoveDirectoryW(a_utf16(ruta).c_str());
}

TEST(Elevacio, LaCarpetaTemporalHaDeSerDinsDelPerfil) {
    const LecturaTempUsuari propia = TempUsuari::actual().ruta();
    ASSERT_TRUE(propia.error.empty()) << propia.error;
    EXPECT_TRUE(ruta_dins_sense_resoldre(Entorn::actual().carpeta_usuari(), propia.ruta)) << propia.ruta;
    // Its short name is the same folder, given in full.
    std::wstring curta(MAX_PATH + 1, L'\0');
    const DWORD n = GetShortPathNameW(a_utf16(propia.ruta).c_str(), curta.data(), MAX_PATH + 1);
    if (n > 0 && n <= MAX_PATH) {
        curta.resize(n);
        const VariableTemporal tmp(L"TMP", curta);
        const LecturaTempUsuari llarga = TempUsuari::actual().ruta();
        EXPECT_TRUE(llarga.error.empty()) << llarga.error;
        EXPECT_TRUE(iguals(llarga.ruta, propia.ruta)) << llarga.ruta;
    }
    wchar_t windows[MAX_PATH + 1] = {};
    ASSERT_GT(GetSystemWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
    const VariableTemporal tmp(L"TMP", windows);
    const VariableTemporal temp(L"TEMP", windows);
    const LecturaTempUsuari fora = TempUsuari::actual().ruta();
    EXPECT_TRUE(fora.ruta.empty()) << fora.ruta;
    EXPECT_NE(fora.error.find("no és dins del teu perfil"), std::string::npos) << fora.error;
}

TEST(Elevacio, UnaUnioAlCamiDesDelPerfilEsRefusa) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"perfil").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"perfil\\AppData").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"administradors").c_str(), nullptr));
    const std::string perfil = carpeta.utf8(L"perfil");
    EXPECT_EQ(motiu_cami_amb_enllac(perfil, carpeta.utf8(L"perfil\\AppData\\Local\\LurviaVardel")),
              std::nullopt);
    const bool feta = fer_unio(carpeta / L"perfil\\AppData\\Local", carpeta / L"administradors");
    const DWORD codi = GetLastError();
    const auto info = Unitats::actual().info_fitxer(carpeta.utf8(L"perfil\\AppData\\Local"));
    if (!feta || !info || !info->es_unio)
        GTEST_SKIP() << "this system makes no junctions (Wine 8 has no reparse points: error " << codi << ")";
    const auto motiu = motiu_cami_amb_enllac(perfil, carpeta.utf8(L"perfil\\AppData\\Local\\LurviaVardel"));
    ASSERT_TRUE(motiu);
    EXPECT_NE(motiu->find(carpeta.utf8(L"perfil\\AppData\\Local") + " és un enllaç"), std::string::npos)
        << *motiu;
    // Case and the other separator make no other path of it.
    EXPECT_TRUE(motiu_cami_amb_enllac(carpeta.utf8(L"PERFIL"), carpeta.utf8(L"perfil/AppData/Local/x")));
    EXPECT_TRUE(ruta_dins_sense_resoldre(carpeta.utf8(L"PERFIL"), carpeta.utf8(L"perfil/AppData")));
}

TEST(Elevacio, UnNomAcabatEnPuntNoEsElMateixFitxerSensePunt) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"informe", "sense punt"));
    if (!escriure_fitxer(L"\\\\?\\" + (carpeta / L"informe."), "amb punt"))
        GTEST_SKIP() << "this system does not keep a name that ends in a dot";
    EXPECT_EQ(llegir_fitxer(L"\\\\?\\" + (carpeta / L"informe.")), "amb punt");
    const auto sense = Unitats::actual().info_fitxer(carpeta.utf8(L"informe"));
    const auto amb = Unitats::actual().info_fitxer(carpeta.utf8(L"informe."));
    ASSERT_TRUE(sense && amb);
    EXPECT_NE(sense->identitat, amb->identitat);
    EXPECT_EQ(amb->mida_logica, 8u);
    EXPECT_EQ(sense->mida_logica, 10u);
}

}  // namespace

namespace {

// This process as an elevated copy sees it: the same system calls, the token said elevated.
class EntornElevat : public Entorn {
public:
    bool es_administrador() const override { return true; }
};

// And as an ordinary copy does (Wine runs every program elevated).
class EntornNoElevat : public Entorn {
public:
    bool es_administrador() const override { return false; }
};

// reg.exe, as any program of the user's may run it, with no rights.
void reg(const std::vector<std::string>& arguments) {
    PeticioProces peticio;
    peticio.args = {ruta_eina_sistema("reg.exe")};
    peticio.args.insert(peticio.args.end(), arguments.begin(), arguments.end());
    const ResultatProces r = Processos::actual().executar(peticio);
    ASSERT_EQ(r.estat, ResultatProces::Estat::Acabat) << r.error_inici;
    ASSERT_EQ(r.codi, 0) << r.sortida << r.errors;
}

constexpr const char* CLAU_CARPETES =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The user's shell folders set elsewhere, and put back as Wine writes them.
class Redireccio {
public:
    Redireccio(const std::vector<std::pair<std::string, std::string>>& valors) : valors_(valors) {
        for (const auto& [nom, valor] : valors_)
            reg({"add", CLAU_CARPETES, "/v", nom, "/t", "REG_EXPAND_SZ", "/d", valor, "/f"});
    }
    ~Redireccio() {
        for (const auto& [nom, valor] : valors_) {
            const std::string per_defecte =
                nom == "Local AppData" ? "%USERPROFILE%\\AppData\\Local"
                : nom == "AppData"     ? "%USERPROFILE%\\AppData\\Roaming"
                : nom == "Personal"
                    ? "%USERPROFILE%\\Documents"
                    : "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp";
            reg({"add", CLAU_CARPETES, "/v", nom, "/t", "REG_EXPAND_SZ", "/d", per_defecte, "/f"});
        }
    }
    Redireccio(const Redireccio&) = delete;
    Redireccio& operator=(const Redireccio&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> valors_;
};

}  // namespace

// One reg add of the user's, with no rights, turns the shell's AppData into folders of
// administrators: an elevated copy writes and deletes in the default places under the profile
// the machine names, and only reads (Documents) where the user says.
TEST(Elevacio, LesCarpetesQueEscriuUnaCopiaElevadaNoSegueixenLaRedireccioDeLUsuari) {
    const CarpetaTemporal documents;
    wchar_t windows[MAX_PATH + 1] = {};
    ASSERT_GT(GetSystemWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
    const std::string sistema = a_utf8(windows) + "\\system32";
    const std::string dades = carpeta_shell(FOLDERID_ProgramData);
    const EntornElevat elevat;
    const std::string perfil = elevat.carpeta_perfil_maquina();
    // Wine's profile list names the account's folder as Windows does.
    ASSERT_FALSE(perfil.empty());
    EXPECT_TRUE(iguals(perfil, carpeta_shell(FOLDERID_Profile))) << perfil;
    EXPECT_TRUE(iguals(elevat.carpeta_usuari(), perfil));
    const std::string local = elevat.carpeta_coneguda(CarpetaConeguda::DadesLocals);
    const std::string itinerant = elevat.carpeta_coneguda(CarpetaConeguda::DadesItinerants);
    EXPECT_TRUE(iguals(local, perfil + "\\AppData\\Local")) << local;
    EXPECT_TRUE(iguals(itinerant, perfil + "\\AppData\\Roaming")) << itinerant;
    EXPECT_FALSE(elevat.carpeta_redirigida(CarpetaConeguda::DadesLocals)) << "nothing redirected yet";

    const Redireccio redireccio({{"Local AppData", sistema},
                                 {"AppData", dades},
                                 {"StartUp", dades + "\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
                                 {"Personal", a_utf8(documents.ruta())}});
    // What the shell now says, for anyone who asks it.
    ASSERT_TRUE(iguals(carpeta_shell(FOLDERID_LocalAppData), sistema))
        << carpeta_shell(FOLDERID_LocalAppData);
    ASSERT_TRUE(iguals(carpeta_shell(FOLDERID_RoamingAppData), dades));
    EXPECT_TRUE(iguals(carpeta_shell(FOLDERID_Startup),
                       dades + "\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"));
    // An ordinary copy follows the user, as Explorer does.
    EXPECT_TRUE(iguals(EntornNoElevat().carpeta_coneguda(CarpetaConeguda::DadesLocals), sistema));
    // The elevated one does not, and names where the user's folders lead.
    EXPECT_TRUE(iguals(elevat.carpeta_coneguda(CarpetaConeguda::DadesLocals), local));
    EXPECT_TRUE(iguals(elevat.carpeta_coneguda(CarpetaConeguda::DadesItinerants), itinerant));
    const auto redirigida = elevat.carpeta_redirigida(CarpetaConeguda::DadesLocals);
    ASSERT_TRUE(redirigida);
    EXPECT_TRUE(iguals(*redirigida, sistema)) << *redirigida;
    const auto itinerant_redirigida = elevat.carpeta_redirigida(CarpetaConeguda::DadesItinerants);
    ASSERT_TRUE(itinerant_redirigida);
    EXPECT_TRUE(iguals(*itinerant_redirigida, dades));
    // The folders it only reads follow the user.
    const LecturaCarpetaUsuari docs = CarpetesUsuari::actual().ruta(CarpetaUsuari::Documents);
    EXPECT_TRUE(iguals(docs.ruta, a_utf8(documents.ruta()))) << docs.ruta << docs.error;
}

// The path an elevated copy is started from, read by the running image's handle: a copy on C:
// names itself by the letter the mount manager gives its volume.
TEST(Elevacio, LaRutaDeLaReoberturaEsLaFinalDUnaUnitatFixa) {
    const CarpetaTemporal carpeta;
    const std::wstring copia = carpeta / L"imprimeix_ruta_final.exe";
    ASSERT_TRUE(CopyFileW(a_utf16(fill("imprimeix_ruta_final")).c_str(), copia.c_str(), TRUE));
    PeticioProces peticio;
    peticio.args = {a_utf8(copia)};
    const ResultatProces r = Processos::actual().executar(peticio);
    ASSERT_EQ(r.estat, ResultatProces::Estat::Acabat) << r.error_inici;
    const std::vector<std::string> sortida = linies(r.sortida);
    ASSERT_EQ(sortida.size(), 2u) << r.sortida;
    EXPECT_TRUE(iguals(sortida[0], a_utf8(copia))) << r.sortida;
    EXPECT_EQ(sortida[1], "");
}
