#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <thread>
#include <vector>

#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "suport_win.h"

namespace {

using namespace vardel::plataforma;
using vardel::proves::a_utf16;
using vardel::proves::CarpetaTemporal;
using vardel::proves::existeix;
using vardel::proves::fill;
using Estat = ResultatProces::Estat;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

ResultatProces executar(std::vector<std::string> args, milliseconds limit = milliseconds(20000),
                        std::vector<std::pair<std::string, std::string>> entorn = {}) {
    PeticioProces peticio;
    peticio.args = std::move(args);
    peticio.entorn_extra = std::move(entorn);
    peticio.limit = limit;
    return Processos::actual().executar(peticio);
}

std::vector<std::string> linies(const std::string& text) {
    std::vector<std::string> resultat;
    std::istringstream entrada(text);
    std::string linia;
    while (std::getline(entrada, linia)) {
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        resultat.push_back(linia);
    }
    return resultat;
}

TEST(Processos, CmdEscriuALesDuesSortidesISurtAmbUnCodi) {
    const std::string cmd = ruta_eina_sistema("cmd.exe");
    ASSERT_FALSE(cmd.empty());
    const ResultatProces r = executar({cmd, "/c", "echo a la sortida& echo als errors 1>&2& exit 3"});
    ASSERT_EQ(r.estat, Estat::Acabat) << r.error_inici;
    EXPECT_EQ(r.codi, 3);
    EXPECT_NE(r.sortida.find("a la sortida"), std::string::npos) << r.sortida;
    EXPECT_EQ(r.sortida.find("als errors"), std::string::npos) << r.sortida;
    EXPECT_NE(r.errors.find("als errors"), std::string::npos) << r.errors;
}

TEST(Processos, ElsArgumentsArribenIntactes) {
    const std::vector<std::string> arguments = {
        "simple",        "amb blanc", "",     "cometa\"al mig", "\"entre cometes\"", "barra final\\",
        "C:\\dir amb\\", "dues\\\\",  "\\\"", "tab\tulador",    "àèéíòóúç·l",        "日本語",
        "a\\b\\\\c",     "  ",
    };
    std::vector<std::string> args = {fill("imprimeix_args")};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const ResultatProces r = executar(args);
    ASSERT_EQ(r.estat, Estat::Acabat) << r.error_inici;
    EXPECT_EQ(r.codi, 0);
    std::vector<std::string> esperades;
    for (const std::string& a : arguments) esperades.push_back("[" + a + "]");
    EXPECT_EQ(linies(r.sortida), esperades);
}

TEST(Processos, LEntornExtraArribaIReemplacaElMateixNomSenseMirarMajuscules) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"VARDEL_HERETADA", L"vell"));
    const ResultatProces r =
        executar({fill("imprimeix_entorn")}, milliseconds(20000),
                 {{"vardel_heretada", "nou"}, {"VARDEL_EXTRA", "valor amb blanc i ç"}, {"VARDEL_BUIDA", ""}});
    SetEnvironmentVariableW(L"VARDEL_HERETADA", nullptr);
    ASSERT_EQ(r.estat, Estat::Acabat) << r.error_inici;
    std::vector<std::string> entrades = linies(r.sortida);
    std::vector<std::string> noms;
    for (const std::string& e : entrades) {
        std::string nom = e.substr(0, e.find('=', 1));
        for (char& c : nom) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        noms.push_back(nom);
    }
    // The block is sorted by name without regard to case. Wine appends its own variables
    // (WINE..., then a few system ones) after the block it was given: the check stops there.
    std::size_t final = 1;
    while (final < noms.size() && noms[final - 1] <= noms[final]) ++final;
    if (final < noms.size()) {
        EXPECT_EQ(noms[final].rfind("WINE", 0), 0u) << "out of order: " << entrades[final];
    }
    entrades.resize(final);
    noms.resize(final);
    EXPECT_EQ(std::count(noms.begin(), noms.end(), "VARDEL_HERETADA"), 1);
    const auto conte = [&](const std::string& e) {
        return std::find(entrades.begin(), entrades.end(), e) != entrades.end();
    };
    EXPECT_TRUE(conte("vardel_heretada=nou"));
    EXPECT_TRUE(conte("VARDEL_EXTRA=valor amb blanc i ç"));
    EXPECT_TRUE(conte("VARDEL_BUIDA="));
    EXPECT_NE(std::find(noms.begin(), noms.end(), "PATH"), noms.end()) << "the inherited environment is kept";
}

TEST(Processos, UnaVariableQuePodriaEscriureNAltraEsRebutja) {
    for (const auto& [nom, valor] : std::vector<std::pair<std::string, std::string>>{
             {"A=B", "x"}, {"", "x"}, {"VARDEL", std::string("x\0ALTRA=y", 9)}}) {
        const ResultatProces r = executar({fill("imprimeix_entorn")}, milliseconds(20000), {{nom, valor}});
        EXPECT_EQ(r.estat, Estat::NoIniciat) << nom;
        EXPECT_FALSE(r.error_inici.empty());
    }
}

TEST(Processos, LesDuesSortidesEsLlegeixenAlhora) {
    // 1 MiB on each stream, in alternate blocks: far beyond what a pipe buffers.
    const ResultatProces r = executar({fill("escriu_molt"), "1048576"});
    ASSERT_EQ(r.estat, Estat::Acabat) << r.error_inici;
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, std::string(1048576, 'o'));
    EXPECT_EQ(r.errors, std::string(1048576, 'e'));
}

TEST(Processos, LEntradaEsBuida) {
    // Standard input is NUL: a child that reads it to the end does not wait for anyone.
    const ResultatProces r = executar({fill("llegeix_entrada")}, milliseconds(5000));
    ASSERT_EQ(r.estat, Estat::Acabat);
    EXPECT_EQ(linies(r.sortida), std::vector<std::string>{"0"});
}

TEST(Processos, ElLimitAturaLaLecturaDUnFillQueNoCalla) {
    const auto inici = steady_clock::now();
    const ResultatProces r = executar({fill("escriu_molt"), "1000000000000"}, milliseconds(1000));
    EXPECT_LT(steady_clock::now() - inici, milliseconds(2000));
    EXPECT_EQ(r.estat, Estat::TempsEsgotat);
    EXPECT_TRUE(r.sortida.empty());
    EXPECT_TRUE(r.errors.empty());
}

TEST(Processos, ElLimitAcabaTotLArbreEnUnSegon) {
    const CarpetaTemporal carpeta;
    const auto inici = steady_clock::now();
    const ResultatProces r = executar(
        {fill("arbre"), "pare", vardel::proves::a_utf8(carpeta.ruta()), "30000"}, milliseconds(1500));
    const auto durada = steady_clock::now() - inici;
    EXPECT_EQ(r.estat, Estat::TempsEsgotat);
    EXPECT_TRUE(r.sortida.empty()) << "what it printed is dropped";
    EXPECT_GE(durada, milliseconds(1400));
    EXPECT_LT(durada, milliseconds(2500));

    // The grandchild was running, and is gone at once.
    const std::string pid = vardel::proves::llegir_fitxer(carpeta / L"net.pid");
    ASSERT_FALSE(pid.empty()) << "the grandchild never started";
    HANDLE net = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
    if (net != nullptr) {
        EXPECT_EQ(WaitForSingleObject(net, 1000), WAIT_OBJECT_0);
        CloseHandle(net);
    }
    // Past the moment it would have written, it wrote nothing.
    std::this_thread::sleep_until(inici + milliseconds(3500));
    EXPECT_FALSE(existeix(carpeta / L"net.viu"));
}

TEST(Processos, UnFillAcabatQueDeixaUnNetAmbElsTubsCompteComAcabat) {
    const CarpetaTemporal carpeta;
    const auto inici = steady_clock::now();
    const ResultatProces r =
        executar({fill("arbre"), "pare", vardel::proves::a_utf8(carpeta.ruta()), "0"}, milliseconds(1500));
    EXPECT_LT(steady_clock::now() - inici, milliseconds(2500));
    ASSERT_EQ(r.estat, Estat::Acabat);
    EXPECT_EQ(r.codi, 7);
    EXPECT_EQ(linies(r.sortida), std::vector<std::string>{"pare"});
    // Nothing of the tree outlives the call.
    std::this_thread::sleep_until(inici + milliseconds(3500));
    EXPECT_FALSE(existeix(carpeta / L"net.viu"));
}

TEST(Processos, UnNetSeparatIFinsIAmbPeticioDeSortirDeLaFeinaTambeAcaba) {
    const CarpetaTemporal carpeta;
    const auto inici = steady_clock::now();
    const ResultatProces r = executar(
        {fill("arbre"), "separat", vardel::proves::a_utf8(carpeta.ruta()), "30000"}, milliseconds(1500));
    EXPECT_EQ(r.estat, Estat::TempsEsgotat);
    const std::string pid = vardel::proves::llegir_fitxer(carpeta / L"net.pid");
    ASSERT_FALSE(pid.empty()) << "the grandchild never started";
    HANDLE net = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
    if (net != nullptr) {
        EXPECT_EQ(WaitForSingleObject(net, 1000), WAIT_OBJECT_0);
        CloseHandle(net);
    }
    std::this_thread::sleep_until(inici + milliseconds(3500));
    EXPECT_FALSE(existeix(carpeta / L"net.viu"));
}

TEST(Processos, UnProgramaSenseExtensioRepEXe) {
    std::string sense = fill("imprimeix_args");
    sense.resize(sense.size() - 4);
    const ResultatProces r = executar({sense, "hola"});
    ASSERT_EQ(r.estat, Estat::Acabat) << r.error_inici;
    EXPECT_EQ(linies(r.sortida), std::vector<std::string>{"[hola]"});
    EXPECT_EQ(amb_extensio_executable("C:\\Windows\\System32\\sfc"), "C:\\Windows\\System32\\sfc.exe");
    EXPECT_EQ(amb_extensio_executable("C:\\dir.d\\eina.com"), "C:\\dir.d\\eina.com");
    const std::string sfc = ruta_eina_sistema("sfc");
    ASSERT_FALSE(sfc.empty());
    EXPECT_EQ(sfc.substr(sfc.size() - 8), "\\sfc.exe");
}

TEST(Processos, LaSortidaEsTallaAlLimitIElFillAcabaSol) {
    PeticioProces peticio;
    peticio.args = {fill("escriu_molt"), "3145728"};
    peticio.limit = milliseconds(20000);
    peticio.limit_sortida = 1 << 20;
    const ResultatProces r = Processos::actual().executar(peticio);
    ASSERT_EQ(r.estat, Estat::Acabat) << r.error_inici;
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, std::string(1 << 20, 'o'));
    EXPECT_EQ(r.errors, std::string(1 << 20, 'e'));
    EXPECT_EQ(r.descartats_sortida, 3145728u - (1u << 20));
    EXPECT_EQ(r.descartats_errors, 3145728u - (1u << 20));
}

TEST(Processos, NomesHeretaElsSeusTresHandles) {
    const CarpetaTemporal carpeta;
    const std::wstring nom = L"heretable.txt";
    SECURITY_ATTRIBUTES heretable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = CreateFileW((carpeta / nom).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &heretable,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const std::string valor = std::to_string(reinterpret_cast<std::uintptr_t>(h));
    const ResultatProces r = executar({fill("comprova_maneta"), valor, "heretable.txt"});
    CloseHandle(h);
    ASSERT_EQ(r.estat, Estat::Acabat) << r.error_inici;
    EXPECT_EQ(linies(r.sortida), std::vector<std::string>{"no heretada"});
}

TEST(Processos, DiversosFilsAlhoraRebenCadascunLaSevaSortida) {
    std::vector<std::thread> fils;
    std::vector<int> errors(4, 0);
    for (int f = 0; f < 4; ++f) {
        fils.emplace_back([f, &errors] {
            for (int i = 0; i < 5; ++i) {
                const std::string marca = "fil " + std::to_string(f) + " volta " + std::to_string(i);
                const ResultatProces r = executar({fill("imprimeix_args"), marca});
                if (r.estat != Estat::Acabat ||
                    linies(r.sortida) != std::vector<std::string>{"[" + marca + "]"}) {
                    ++errors[static_cast<std::size_t>(f)];
                }
            }
        });
    }
    for (std::thread& t : fils) t.join();
    EXPECT_EQ(errors, std::vector<int>(4, 0));
}

TEST(Processos, UnProgramaQueNoEsPotIniciarDonaElTextDelSistema) {
    const ResultatProces absent = executar({"C:\\no\\existeix\\programa.exe"});
    EXPECT_EQ(absent.estat, Estat::NoIniciat);
    EXPECT_FALSE(absent.error_inici.empty());
    EXPECT_TRUE(absent.programa_absent);
    EXPECT_NE(absent.error_inici.back(), '\n');

    // A bare name is never searched for in PATH, even for a tool that is there.
    const ResultatProces nom_sol = executar({"cmd.exe", "/c", "exit 0"});
    EXPECT_EQ(nom_sol.estat, Estat::NoIniciat);

    EXPECT_EQ(executar({}).estat, Estat::NoIniciat);
}

}  // namespace
