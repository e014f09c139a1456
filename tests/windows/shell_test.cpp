#include <gtest/gtest.h>

#include <thread>

#include "plataforma/processos.h"
#include "plataforma/shell.h"
#include "suport_win.h"

namespace {

using namespace vardel::plataforma;
using vardel::proves::a_utf8;
using vardel::proves::CarpetaTemporal;
using vardel::proves::existeix;
using vardel::proves::fill;
using vardel::proves::llegir_fitxer;

TEST(Shell, ExecutarPassaElsParametresIDonaElCodi) {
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

TEST(Shell, LaCarpetaDeTreballEsLaQueEsDona) {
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

TEST(Shell, UnFitxerQueNoHiEsDonaUnCodiDeFalladaIElSeuText) {
    const ResultatShell r = Shell::actual().executar("open", "C:\\no\\existeix\\programa.exe", "");
    EXPECT_TRUE(r.cridat);
    EXPECT_LE(r.codi, 32);
    EXPECT_FALSE(r.error.empty());

    std::string error;
    EXPECT_FALSE(Shell::actual().obrir_predeterminat("C:\\no\\existeix\\document.txt", error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.back(), '\n');
}

}  // namespace
