#include <gtest/gtest.h>

#include <string>

#include "plataforma/fitxers.h"
#include "suport_win.h"

namespace {

using vardel::plataforma::reemplacar_fitxer;
using vardel::proves::CarpetaTemporal;
using vardel::proves::escriure_fitxer;
using vardel::proves::existeix;
using vardel::proves::llegir_fitxer;

TEST(Fitxers, ReemplacarPosaElNouAlLlocDelVell) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"dades.json", "vell"));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"dades.json.tmp", "nou"));
    EXPECT_EQ(reemplacar_fitxer(carpeta.utf8(L"dades.json.tmp"), carpeta.utf8(L"dades.json")), "");
    EXPECT_EQ(llegir_fitxer(carpeta / L"dades.json"), "nou");
    EXPECT_FALSE(existeix(carpeta / L"dades.json.tmp"));

    // To a name that does not exist yet, and with non-ASCII letters.
    ASSERT_TRUE(escriure_fitxer(carpeta / L"còpia.tmp", "ç"));
    EXPECT_EQ(reemplacar_fitxer(carpeta.utf8(L"còpia.tmp"), carpeta.utf8(L"còpia àè.json")), "");
    EXPECT_EQ(llegir_fitxer(carpeta / L"còpia àè.json"), "ç");

    const std::string error = reemplacar_fitxer(carpeta.utf8(L"no_hi_es.tmp"), carpeta.utf8(L"dades.json"));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.back(), '\n');
    EXPECT_EQ(llegir_fitxer(carpeta / L"dades.json"), "nou") << "a failed replace leaves the file as it was";
}

}  // namespace
