#include <gtest/gtest.h>

#include <string>

#include "plataforma/fitxers.h"
#include "suport_win.h"

namespace {

using vardel::plataforma::EstatObertura;
using vardel::plataforma::FitxerLectura;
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

TEST(Fitxers, EscripturaAtomicaNoSegueixCapEnllac) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"canari.txt", "canari"));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"dades.json", "vell"));
    // A link at the temporary name (when this system lets us make one), else a stale file.
    const bool enllac =
        CreateSymbolicLinkW((carpeta / L"dades.json.tmp").c_str(), (carpeta / L"canari.txt").c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    if (!enllac) {
        ASSERT_TRUE(escriure_fitxer(carpeta / L"dades.json.tmp", "antic"));
    }
    EXPECT_EQ(vardel::plataforma::escriure_fitxer_atomic(carpeta.utf8(L"dades.json"), "nou àè"), "");
    EXPECT_EQ(llegir_fitxer(carpeta / L"canari.txt"), "canari");
    EXPECT_EQ(llegir_fitxer(carpeta / L"dades.json"), "nou àè");
    EXPECT_FALSE(existeix(carpeta / L"dades.json.tmp"));
    const DWORD atributs = GetFileAttributesW((carpeta / L"dades.json").c_str());
    EXPECT_EQ(atributs & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    // Where the target's folder is missing: the system's text, nothing left behind.
    const std::string error =
        vardel::plataforma::escriure_fitxer_atomic(carpeta.utf8(L"no\\hi\\es.json"), "x");
    EXPECT_FALSE(error.empty());
}

TEST(Fitxers, LecturaNomesDUnFitxerNormalIOcupatEsDiu) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"historial.json", "{}"));
    FitxerLectura f;
    ASSERT_EQ(f.obrir(carpeta.utf8(L"historial.json")), EstatObertura::Obert);
    EXPECT_EQ(f.mida(), 2u);
    char bloc[8] = {};
    EXPECT_EQ(f.llegir(bloc, sizeof bloc), 2);
    EXPECT_EQ(f.llegir(bloc, sizeof bloc), 0);
    f = FitxerLectura();

    EXPECT_EQ(f.obrir(carpeta.utf8(L"no_hi_es.json")), EstatObertura::NoExisteix);
    EXPECT_EQ(f.obrir(vardel::proves::a_utf8(carpeta.ruta())), EstatObertura::NoRegular);
    EXPECT_EQ(f.obrir("\\\\.\\NUL"), EstatObertura::NoRegular);

    // Another program holds it and shares it with nobody.
    HANDLE altre = CreateFileW((carpeta / L"historial.json").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(altre, INVALID_HANDLE_VALUE);
    EXPECT_EQ(f.obrir(carpeta.utf8(L"historial.json")), EstatObertura::Ocupat);
    CloseHandle(altre);
    EXPECT_EQ(f.obrir(carpeta.utf8(L"historial.json")), EstatObertura::Obert);

    // A log its writer shares for reading: only a reader that shares writing opens it.
    f = FitxerLectura();
    HANDLE escriptor = CreateFileW((carpeta / L"cbs.log").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(escriptor, INVALID_HANDLE_VALUE);
    EXPECT_EQ(f.obrir(carpeta.utf8(L"cbs.log")), EstatObertura::Ocupat);
    EXPECT_EQ(f.obrir(carpeta.utf8(L"cbs.log"), true), EstatObertura::Obert);
    f = FitxerLectura();
    CloseHandle(escriptor);

    // Moved aside as it is, never over an earlier one.
    f = FitxerLectura();
    bool existeix_ja = false;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"historial.json.bad", "antic"));
    EXPECT_NE(vardel::plataforma::moure_sense_reemplacar(carpeta.utf8(L"historial.json"),
                                                         carpeta.utf8(L"historial.json.bad"), existeix_ja),
              0u);
    EXPECT_TRUE(existeix_ja);
    EXPECT_EQ(vardel::plataforma::moure_sense_reemplacar(carpeta.utf8(L"historial.json"),
                                                         carpeta.utf8(L"historial.json.bad.1"), existeix_ja),
              0u);
    EXPECT_EQ(llegir_fitxer(carpeta / L"historial.json.bad"), "antic");
    EXPECT_EQ(llegir_fitxer(carpeta / L"historial.json.bad.1"), "{}");
}

}  // namespace

namespace {

using vardel::plataforma::MovimentFitxers;

TEST(Fitxers, MoureNoSobreescriuIDeixaElFitxerOnEraSiFalla) {
    const CarpetaTemporal carpeta;
    const MovimentFitxers& moviment = MovimentFitxers::actual();
    CreateDirectoryW((carpeta / L"startup_disabled").c_str(), nullptr);
    ASSERT_TRUE(escriure_fitxer(carpeta / L"Càrrega.lnk", "enllaç"));
    EXPECT_EQ(moviment.moure(carpeta.utf8(L"Càrrega.lnk"), carpeta.utf8(L"startup_disabled\\id.lnk")), "");
    EXPECT_FALSE(existeix(carpeta / L"Càrrega.lnk"));
    EXPECT_EQ(llegir_fitxer(carpeta / L"startup_disabled\\id.lnk"), "enllaç");

    // Something already at the target: refused, both files as they were.
    ASSERT_TRUE(escriure_fitxer(carpeta / L"Càrrega.lnk", "nou"));
    const std::string error =
        moviment.moure(carpeta.utf8(L"startup_disabled\\id.lnk"), carpeta.utf8(L"Càrrega.lnk"));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(llegir_fitxer(carpeta / L"Càrrega.lnk"), "nou");
    EXPECT_EQ(llegir_fitxer(carpeta / L"startup_disabled\\id.lnk"), "enllaç");

    // A file held open without delete sharing cannot be moved, and stays.
    HANDLE obert = CreateFileW((carpeta / L"Càrrega.lnk").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(obert, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(moviment.moure(carpeta.utf8(L"Càrrega.lnk"), carpeta.utf8(L"altre.lnk")).empty());
    CloseHandle(obert);
    EXPECT_TRUE(existeix(carpeta / L"Càrrega.lnk"));
    EXPECT_FALSE(existeix(carpeta / L"altre.lnk"));

    EXPECT_FALSE(moviment.moure(carpeta.utf8(L"no_hi_es.lnk"), carpeta.utf8(L"x.lnk")).empty());
}

}  // namespace
