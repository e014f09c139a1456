#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "plataforma/directoris.h"
#include "plataforma/fitxers.h"
#include "plataforma/processos.h"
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

// The temporary files of writes to `nom` still in the folder.
int temporals_de(const CarpetaTemporal& carpeta, const std::wstring& nom) {
    WIN32_FIND_DATAW dades{};
    HANDLE cerca = FindFirstFileW((carpeta / (nom + L".vardel-*")).c_str(), &dades);
    if (cerca == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n;
    while (FindNextFileW(cerca, &dades));
    FindClose(cerca);
    return n;
}

// Whether the folder lists the name (Wine's links do not always show).
bool hi_ha_nom(const std::wstring& ruta) {
    WIN32_FIND_DATAW dades{};
    HANDLE cerca = FindFirstFileW(ruta.c_str(), &dades);
    if (cerca == INVALID_HANDLE_VALUE) return false;
    FindClose(cerca);
    return true;
}

TEST(Fitxers, EscripturaAtomicaNoSegueixCapEnllac) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"canari.txt", "canari"));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"dades.json", "vell"));
    // A link at the name a fixed temporary would have (when this system lets us make one),
    // else a stale file: never used, never touched.
    const bool enllac =
        CreateSymbolicLinkW((carpeta / L"dades.json.tmp").c_str(), (carpeta / L"canari.txt").c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    if (!enllac) {
        ASSERT_TRUE(escriure_fitxer(carpeta / L"dades.json.tmp", "antic"));
    }
    const bool hi_era = hi_ha_nom(carpeta / L"dades.json.tmp");
    EXPECT_EQ(vardel::plataforma::escriure_fitxer_atomic(carpeta.utf8(L"dades.json"), "nou àè"), "");
    EXPECT_EQ(llegir_fitxer(carpeta / L"canari.txt"), "canari");
    EXPECT_EQ(llegir_fitxer(carpeta / L"dades.json"), "nou àè");
    EXPECT_EQ(hi_ha_nom(carpeta / L"dades.json.tmp"), hi_era);
    if (!enllac) {
        EXPECT_EQ(llegir_fitxer(carpeta / L"dades.json.tmp"), "antic");
    }
    EXPECT_EQ(temporals_de(carpeta, L"dades.json"), 0);
    const DWORD atributs = GetFileAttributesW((carpeta / L"dades.json").c_str());
    EXPECT_EQ(atributs & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    // A new file only where nothing is.
    bool existeix_ja = false;
    EXPECT_NE(vardel::plataforma::escriure_fitxer_nou(carpeta.utf8(L"dades.json"), "altre", existeix_ja), "");
    EXPECT_TRUE(existeix_ja);
    EXPECT_EQ(llegir_fitxer(carpeta / L"dades.json"), "nou àè");
    EXPECT_EQ(vardel::plataforma::escriure_fitxer_nou(carpeta.utf8(L"informe.txt"), "informe", existeix_ja),
              "");
    EXPECT_FALSE(existeix_ja);
    EXPECT_EQ(llegir_fitxer(carpeta / L"informe.txt"), "informe");
    EXPECT_EQ(temporals_de(carpeta, L"dades.json") + temporals_de(carpeta, L"informe.txt"), 0);

    // Where the target's folder is missing: the system's text, nothing left behind.
    const std::string error =
        vardel::plataforma::escriure_fitxer_atomic(carpeta.utf8(L"no\\hi\\es.json"), "x");
    EXPECT_FALSE(error.empty());
}

// The owner started the program twice, and both save the same store over and over.
TEST(Fitxers, DosProcessosDesantElMateixMagatzem) {
    const CarpetaTemporal carpeta;
    const std::string ruta = carpeta.utf8(L"historial_analisis.json");
    vardel::plataforma::ResultatProces a, b;
    const auto escriptor = [&](const char* marca, vardel::plataforma::ResultatProces& r) {
        vardel::plataforma::PeticioProces peticio;
        peticio.args = {vardel::proves::fill("escriu_magatzem"), ruta, marca, "120"};
        peticio.limit = std::chrono::milliseconds(240000);
        r = vardel::plataforma::Processos::actual().executar(peticio);
    };
    std::thread primer([&] { escriptor("a", a); });
    std::thread segon([&] { escriptor("b", b); });
    primer.join();
    segon.join();
    EXPECT_EQ(a.codi, 0) << "11: a save failed; 12: a save reported done left a broken file. " << a.errors;
    EXPECT_EQ(b.codi, 0) << b.errors;
    EXPECT_EQ(temporals_de(carpeta, L"historial_analisis.json"), 0);
}

// The owner runs two copies of the program from two files of different names (a second
// download, renamed "Lurvia Vardel.exe"): each is a writer to the other, whatever it is called.
TEST(Fitxers, DuesCopiesDeNomsDiferentsDesantElMateixMagatzem) {
    const CarpetaTemporal carpeta;
    const std::string ruta = carpeta.utf8(L"historial_analisis.json");
    const std::wstring escriptor = vardel::proves::a_utf16(vardel::proves::fill("escriu_magatzem"));
    const std::wstring copies[] = {carpeta / L"Lurvia Vardel.exe", carpeta / L"lurvia_vardel.exe"};
    for (const std::wstring& copia : copies)
        ASSERT_TRUE(CopyFileW(escriptor.c_str(), copia.c_str(), TRUE)) << GetLastError();
    vardel::plataforma::ResultatProces a, b;
    const auto desar = [&](const std::wstring& programa, const char* marca, vardel::plataforma::ResultatProces& r) {
        vardel::plataforma::PeticioProces peticio;
        peticio.args = {vardel::proves::a_utf8(programa), ruta, marca, "150"};
        peticio.limit = std::chrono::milliseconds(240000);
        r = vardel::plataforma::Processos::actual().executar(peticio);
    };
    std::thread primer([&] { desar(copies[0], "a", a); });
    std::thread segon([&] { desar(copies[1], "b", b); });
    primer.join();
    segon.join();
    EXPECT_EQ(a.codi, 0) << "11: a save failed; 12: a save reported done left a broken file. " << a.errors;
    EXPECT_EQ(b.codi, 0) << b.errors;
    EXPECT_EQ(temporals_de(carpeta, L"historial_analisis.json"), 0);
}

// Leftovers of killed writers go when they are provably ours and no one's any more.
TEST(Fitxers, NomesEsTreuenElsTemporalsOrfesNostres) {
    const CarpetaTemporal carpeta;
    using vardel::plataforma::nom_temporal;
    // A pid no process has: Windows pids are multiples of four.
    const std::uint32_t mort = 0xfffffff1u;
    const auto nom = [&](std::uint32_t pid, std::uint64_t testimoni) {
        return vardel::proves::a_utf16(nom_temporal("dades.json", pid, testimoni));
    };
    const std::wstring orfe = nom(mort, 1);
    const std::wstring propi = nom(GetCurrentProcessId(), 2);
    const std::wstring carpeta_orfe = nom(mort, 3);
    const std::wstring altre = vardel::proves::a_utf16(nom_temporal("altre.json", mort, 4));
    const std::wstring malformat = L"dades.json.vardel-4294967281-0123.tmp";
    for (const std::wstring& f : {orfe, propi, altre, malformat})
        ASSERT_TRUE(escriure_fitxer(carpeta / f, "resta"));
    ASSERT_TRUE(CreateDirectoryW((carpeta / carpeta_orfe).c_str(), nullptr));
    EXPECT_EQ(vardel::plataforma::escriure_fitxer_atomic(carpeta.utf8(L"dades.json"), "nou"), "");
    EXPECT_FALSE(existeix(carpeta / orfe));
    EXPECT_FALSE(existeix(carpeta / altre));
    // Under this process's pid but none of its writers': a killed writer's that had the pid.
    EXPECT_FALSE(existeix(carpeta / propi));
    EXPECT_EQ(llegir_fitxer(carpeta / malformat), "resta");
    EXPECT_TRUE(existeix(carpeta / carpeta_orfe));
    EXPECT_FALSE(vardel::plataforma::proces_existeix(mort));
    EXPECT_TRUE(vardel::plataforma::proces_existeix(GetCurrentProcessId()));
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

    // A failure says where the file is.
    ASSERT_TRUE(escriure_fitxer(carpeta / L"altre.lnk", "ocupat"));
    const std::string fallit = moviment.moure(carpeta.utf8(L"Càrrega.lnk"), carpeta.utf8(L"altre.lnk"));
    EXPECT_NE(fallit.find("Continua a " + carpeta.utf8(L"Càrrega.lnk") + "."), std::string::npos) << fallit;
}

// Swaps the file for another between the move's check and the move itself, as another
// program could.
class MovimentAmbCanvi : public MovimentFitxers {
public:
    explicit MovimentAmbCanvi(const CarpetaTemporal& c) : carpeta_(c) {}

protected:
    void abans_de_moure(const std::string& origen, const std::string&) const override {
        MoveFileExW(vardel::proves::a_utf16(origen).c_str(), (carpeta_ / L"apartat.lnk").c_str(), 0);
        escriure_fitxer(vardel::proves::a_utf16(origen), "plantat");
    }

private:
    const CarpetaTemporal& carpeta_;
};

TEST(Fitxers, MoureNomesElFitxerComprovat) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"Foo.lnk", "enllaç"));
    const MovimentAmbCanvi moviment(carpeta);
    const std::string text = moviment.moure(carpeta.utf8(L"Foo.lnk"), carpeta.utf8(L"Startup.lnk"));
    EXPECT_EQ(text, "No s'ha pogut moure el fitxer: el fitxer ha canviat mentre es movia. Continua a " +
                        carpeta.utf8(L"Foo.lnk") + ".");
    EXPECT_FALSE(existeix(carpeta / L"Startup.lnk"));
    EXPECT_EQ(llegir_fitxer(carpeta / L"Foo.lnk"), "plantat");
    EXPECT_EQ(llegir_fitxer(carpeta / L"apartat.lnk"), "enllaç");

    // A folder is no file to move.
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"carpeta.lnk").c_str(), nullptr));
    EXPECT_EQ(MovimentFitxers::actual().moure(carpeta.utf8(L"carpeta.lnk"), carpeta.utf8(L"x.lnk")),
              "No s'ha pogut moure el fitxer: no és un fitxer normal. Continua a " +
                  carpeta.utf8(L"carpeta.lnk") + ".");
    EXPECT_FALSE(existeix(carpeta / L"x.lnk"));
}

// What stands at a name, told without following a reparse point or opening it; and whether a
// small file can be made in a folder, asked by making one, with the system's words when not.
TEST(Fitxers, TipusDelNomIProvaDeCreacio) {
    using vardel::plataforma::TipusNom;
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"fitxer.lock", "x"));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"carpeta.lock").c_str(), nullptr));
    EXPECT_EQ(vardel::plataforma::tipus_nom(carpeta.utf8(L"no_hi_es.lock")), TipusNom::Res);
    EXPECT_EQ(vardel::plataforma::tipus_nom(carpeta.utf8(L"fitxer.lock")), TipusNom::Fitxer);
    EXPECT_EQ(vardel::plataforma::tipus_nom(carpeta.utf8(L"carpeta.lock")), TipusNom::Altre);
    EXPECT_EQ(vardel::plataforma::tipus_nom(carpeta.utf8(L"no_hi_es\\dins.lock")), TipusNom::Res);

    const vardel::plataforma::Fitxers fitxers;
    EXPECT_FALSE(fitxers.provar_creacio(vardel::proves::a_utf8(carpeta.ruta())));
    EXPECT_FALSE(existeix(carpeta / L"prova"));
    const auto error = fitxers.provar_creacio(carpeta.utf8(L"no_hi_es"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, vardel::plataforma::text_error_sistema(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(error->sense_espai);
    WIN32_FIND_DATAW dades{};
    HANDLE cerca = FindFirstFileW((carpeta / L"*.tmp").c_str(), &dades);
    EXPECT_EQ(cerca, INVALID_HANDLE_VALUE) << vardel::proves::a_utf8(dades.cFileName);
    if (cerca != INVALID_HANDLE_VALUE) FindClose(cerca);
}

}  // namespace
