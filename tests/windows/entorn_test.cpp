#include <gtest/gtest.h>

#include <windows.h>
// After windows.h:
#include <shlobj.h>

#include <sstream>
#include <string>
#include <vector>

#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "suport_win.h"

namespace {

using namespace vardel::plataforma;
using vardel::proves::a_utf16;
using vardel::proves::a_utf8;
using vardel::proves::CarpetaTemporal;
using vardel::proves::existeix;
using vardel::proves::fill;

const Entorn& entorn() {
    return Entorn::actual();
}

bool acaba_en(const std::string& text, const std::string& final) {
    if (text.size() < final.size()) return false;
    return CompareStringOrdinal(a_utf16(text.substr(text.size() - final.size())).c_str(), -1,
                                a_utf16(final).c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST(Entorn, EsWindowsIAmbPantalla) {
    EXPECT_TRUE(entorn().es_windows());
    EXPECT_TRUE(hi_ha_pantalla());
}

TEST(Entorn, LAdministradorEsElTestimoniElevat) {
    // IsUserAnAdmin answers the same question by another road: true only when elevated.
    EXPECT_EQ(entorn().es_administrador(), IsUserAnAdmin() != FALSE);
}

TEST(Entorn, LesVariablesDistingeixenBuidaDeNoDefinida) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"VARDEL_BUIDA", L""));
    EXPECT_EQ(entorn().variable("VARDEL_BUIDA"), std::optional<std::string>(""));
    SetEnvironmentVariableW(L"VARDEL_BUIDA", nullptr);
    EXPECT_EQ(entorn().variable("VARDEL_BUIDA"), std::nullopt);

    ASSERT_TRUE(SetEnvironmentVariableW(L"VARDEL_TEXT", a_utf16("àèòç · 日本").c_str()));
    EXPECT_EQ(entorn().variable("vardel_text"), std::optional<std::string>("àèòç · 日本"));

    // Longer than any first guess at the buffer.
    const std::string llarg(5000, 'v');
    ASSERT_TRUE(SetEnvironmentVariableW(L"VARDEL_LLARGA", a_utf16(llarg).c_str()));
    EXPECT_EQ(entorn().variable("VARDEL_LLARGA"), std::optional<std::string>(llarg));
    SetEnvironmentVariableW(L"VARDEL_TEXT", nullptr);
    SetEnvironmentVariableW(L"VARDEL_LLARGA", nullptr);

    EXPECT_EQ(entorn().variable(""), std::nullopt);
}

TEST(Entorn, LaCarpetaDelSistemaIlesEinesHiSon) {
    const std::string sistema = entorn().carpeta_sistema();
    EXPECT_TRUE(acaba_en(sistema, "\\system32")) << sistema;
    EXPECT_NE(sistema.back(), '\\');
    EXPECT_TRUE(existeix(a_utf16(ruta_eina_sistema("cmd.exe"))));
    EXPECT_TRUE(existeix(a_utf16(ruta_eina_sistema("explorer.exe"))));
}

TEST(Entorn, LaCarpetaDeLUsuariTambeSenseUserprofile) {
    const std::string usuari = entorn().carpeta_usuari();
    ASSERT_FALSE(usuari.empty());
    const DWORD bits = GetFileAttributesW(a_utf16(usuari).c_str());
    ASSERT_NE(bits, INVALID_FILE_ATTRIBUTES) << usuari;
    EXPECT_NE(bits & FILE_ATTRIBUTE_DIRECTORY, 0u);

    const std::wstring perfil = a_utf16(*entorn().variable("USERPROFILE"));
    SetEnvironmentVariableW(L"USERPROFILE", nullptr);
    const std::string sense = entorn().carpeta_usuari();
    SetEnvironmentVariableW(L"USERPROFILE", perfil.c_str());
    EXPECT_EQ(CompareStringOrdinal(a_utf16(sense).c_str(), -1, a_utf16(usuari).c_str(), -1, TRUE), CSTR_EQUAL)
        << sense << " / " << usuari;
}

TEST(Entorn, LExecutablePropi) {
    const std::string propi = entorn().executable_propi();
    EXPECT_TRUE(acaba_en(propi, "\\vardel_tests_windows.exe")) << propi;
    EXPECT_TRUE(existeix(a_utf16(propi)));
}

TEST(Entorn, EndurirTreuElPathIElDirectoriActualDeLaCercaDeDlls) {
    // The same DLL, once beside the program and once under another name in a folder that is
    // both the current directory and on PATH, where a planted DLL would lie.
    const CarpetaTemporal carpeta;
    const std::wstring propia = a_utf16(vardel::proves::construit("vardel_dll_prova.dll"));
    ASSERT_TRUE(CopyFileW(propia.c_str(), (carpeta / L"vardel_plantada.dll").c_str(), FALSE))
        << GetLastError();
    auto provar = [&](std::vector<std::string> args) {
        PeticioProces peticio;
        peticio.args = {fill("endurit")};
        peticio.args.insert(peticio.args.end(), args.begin(), args.end());
        peticio.entorn_extra = {{"PATH", a_utf8(carpeta.ruta())}};
        wchar_t actual[MAX_PATH + 1] = {};
        GetCurrentDirectoryW(MAX_PATH + 1, actual);
        SetCurrentDirectoryW(carpeta.ruta().c_str());
        const ResultatProces r = Processos::actual().executar(peticio);
        SetCurrentDirectoryW(actual);
        return r.sortida;
    };
    // Without hardening the planted one loads: the check below is not vacuous.
    EXPECT_EQ(provar({"abans", "vardel_plantada.dll"}),
              "vardel_plantada.dll carregada\r\nmodes d'error absents\r\n");
    EXPECT_EQ(provar({"vardel_plantada.dll", "vardel_dll_prova.dll"}),
              "vardel_plantada.dll no carregada\r\nvardel_dll_prova.dll carregada\r\nmodes d'error ok\r\n");
}

// The elevated copy is started with the command line built from these arguments; it must
// read each one back unchanged from its own command line.
TEST(Entorn, ElsArgumentsPropisEsLlegeixenDeLaLiniaDOrdres) {
    const std::vector<std::string> arguments = {
        "simple",         "-platform",     "offscreen",     "amb blanc", "",
        "cometa\"al mig", "barra final\\", "C:\\dir amb\\", "a\\\"b",    "dues\\\\",
        "\\\\srv\\x",     "tab\tulador",   "àèéíòóúç·l",    "  ",
    };
    PeticioProces peticio;
    peticio.args = {fill("imprimeix_args_propis")};
    peticio.args.insert(peticio.args.end(), arguments.begin(), arguments.end());
    peticio.limit = std::chrono::milliseconds(20000);
    const ResultatProces r = Processos::actual().executar(peticio);
    ASSERT_EQ(r.estat, ResultatProces::Estat::Acabat) << r.error_inici;
    std::vector<std::string> llegides;
    std::istringstream entrada(r.sortida);
    for (std::string linia; std::getline(entrada, linia);) {
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        llegides.push_back(linia);
    }
    std::vector<std::string> esperades;
    for (const std::string& a : arguments) esperades.push_back("[" + a + "]");
    EXPECT_EQ(llegides, esperades);
}

}  // namespace
