#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <exdisp.h>
#include <shlguid.h>

#include <thread>

#include "plataforma/elevacio.h"
#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "plataforma/shell.h"
#include "suport_win.h"

namespace {

using namespace vardel::plataforma;
// Not the shell coclass of exdisp.h.
using vardel::plataforma::Shell;
using vardel::proves::a_utf8;
using vardel::proves::CarpetaTemporal;
using vardel::proves::existeix;
using vardel::proves::fill;
using vardel::proves::llegir_fitxer;

// This Windows as elevated, or not, whatever the token of the process running the suite says
// (Wine's is elevated).
class EntornElevat : public Entorn {
public:
    explicit EntornElevat(bool elevat) : elevat_(elevat) {}
    bool es_administrador() const override { return elevat_; }

private:
    bool elevat_;
};

class ShellNoElevat : public ::testing::Test {
protected:
    EntornElevat entorn{false};
    Substitucio<Entorn> substitucio{entorn};
};

// Whether a desktop shell (Explorer's window list) answers, as under a display.
bool escriptori_respon() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellWindows* finestres = nullptr;
    const bool respon = SUCCEEDED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                                   IID_IShellWindows, reinterpret_cast<void**>(&finestres)));
    if (finestres != nullptr) finestres->Release();
    if (SUCCEEDED(com)) CoUninitialize();
    return respon;
}

bool apareix(const std::wstring& fitxer) {
    for (int i = 0; i < 40 && !existeix(fitxer); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return existeix(fitxer);
}

TEST_F(ShellNoElevat, ExecutarPassaElsParametresIDonaElCodi) {
    const CarpetaTemporal carpeta;
    const std::string parametres = linia_ordres_windows({carpeta.utf8(L"marca.txt"), "amb blanc", "ç"});
    const ResultatShell r = Shell::actual().executar("open", fill("escriu_fitxer"), parametres);
    EXPECT_TRUE(r.cridat);
    EXPECT_GT(r.codi, 32) << r.error;
    // The shell does not wait for the program.
    for (int i = 0; i < 200 && !existeix(carpeta / L"marca.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(llegir_fitxer(carpeta / L"marca.txt"), "amb blanc\nç\n");
}

TEST_F(ShellNoElevat, LaCarpetaDeTreballEsLaQueEsDona) {
    // A relative path lands in the working folder the shell gave the program.
    const CarpetaTemporal carpeta;
    const ResultatShell r =
        Shell::actual().executar("open", fill("escriu_fitxer"), "marca.txt aqui", a_utf8(carpeta.ruta()));
    EXPECT_TRUE(r.cridat);
    EXPECT_GT(r.codi, 32) << r.error;
    for (int i = 0; i < 200 && !existeix(carpeta / L"marca.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(llegir_fitxer(carpeta / L"marca.txt"), "aqui\n");
}

TEST_F(ShellNoElevat, UnFitxerQueNoHiEsDonaUnCodiDeFalladaIElSeuText) {
    const ResultatShell r = Shell::actual().executar("open", "C:\\no\\existeix\\programa.exe", "");
    EXPECT_TRUE(r.cridat);
    EXPECT_LE(r.codi, 32);
    EXPECT_FALSE(r.error.empty());

    std::string error;
    EXPECT_FALSE(Shell::actual().obrir_predeterminat("C:\\no\\existeix\\document.txt", error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.back(), '\n');
}

// Elevated, nothing runs through this process's own ShellExecute or CreateProcess: this Wine
// has no desktop shell to reach (its ShellWindows is not registered), so nothing runs at all,
// and each call says why.
TEST(Shell, ElevatNoExecutaResAmbElsDretsDeLaCopia) {
    if (escriptori_respon()) GTEST_SKIP() << "a desktop shell answers here: what it starts runs, as it should";
    EntornElevat entorn(true);
    const Substitucio<Entorn> substitucio(entorn);
    ASSERT_TRUE(copia_elevada());
    const CarpetaTemporal carpeta;
    const ResultatShell obert = Shell::actual().executar(
        "open", fill("escriu_fitxer"), linia_ordres_windows({carpeta.utf8(L"obert.txt"), "x"}));
    EXPECT_FALSE(obert.cridat);
    EXPECT_NE(obert.error.find("Vardel s'executa com a administrador"), std::string::npos) << obert.error;
    const ResultatShell sense_verb = Shell::actual().executar(
        "", fill("escriu_fitxer"), linia_ordres_windows({carpeta.utf8(L"sense_verb.txt"), "x"}));
    EXPECT_FALSE(sense_verb.cridat);
    std::string error;
    EXPECT_FALSE(
        Shell::actual().iniciar_programa(fill("escriu_fitxer"), {carpeta.utf8(L"iniciat.txt"), "x"}, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(Shell::actual().obrir_predeterminat(fill("escriu_fitxer"), error));
    EXPECT_NE(error.find("No s'ha obert res"), std::string::npos) << error;
    // Another verb is not asked of anyone.
    const ResultatShell runas = Shell::actual().executar("runas", fill("escriu_fitxer"), "");
    EXPECT_FALSE(runas.cridat);
    EXPECT_NE(runas.error.find("«runas»"), std::string::npos) << runas.error;
    for (const wchar_t* nom : {L"obert.txt", L"sense_verb.txt", L"iniciat.txt"})
        EXPECT_FALSE(apareix(carpeta / nom)) << a_utf8(nom);
}

// The desktop's shell that takes the call and opens nothing (Wine's answers S_FALSE) has not
// opened it: the caller says why, never nothing.
TEST(Shell, ElEscriptoriQueNoObreResNoHoDonaPerFet) {
    if (!escriptori_respon()) GTEST_SKIP() << "no desktop shell answers here (no display)";
    std::string error;
    EXPECT_FALSE(Shell::actual().executar_com_escriptori("C:\\no\\existeix\\document.vardel", "", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
