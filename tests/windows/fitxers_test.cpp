#include <gtest/gtest.h>

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>

#include <chrono>
#include <string>
#include <thread>

#include "plataforma/directoris.h"
#include "plataforma/fitxers.h"
#include "plataforma/maneta_win.h"
#include "plataforma/processos.h"
#include "plataforma/reanomenar_win.h"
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
int temporals_de(const std::wstring& carpeta, const std::wstring& nom) {
    WIN32_FIND_DATAW dades{};
    HANDLE cerca = FindFirstFileW((carpeta + L"\\" + nom + L".vardel-*").c_str(), &dades);
    if (cerca == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n;
    while (FindNextFileW(cerca, &dades));
    FindClose(cerca);
    return n;
}

int temporals_de(const CarpetaTemporal& carpeta, const std::wstring& nom) {
    return temporals_de(carpeta.ruta(), nom);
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

// What stands at a name, told without following a reparse point or opening it.
TEST(Fitxers, TipusDelNom) {
    using vardel::plataforma::TipusNom;
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"fitxer.lock", "x"));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"carpeta.lock").c_str(), nullptr));
    EXPECT_EQ(vardel::plataforma::tipus_nom(carpeta.utf8(L"no_hi_es.lock")), TipusNom::Res);
    EXPECT_EQ(vardel::plataforma::tipus_nom(carpeta.utf8(L"fitxer.lock")), TipusNom::Fitxer);
    EXPECT_EQ(vardel::plataforma::tipus_nom(carpeta.utf8(L"carpeta.lock")), TipusNom::Altre);
    EXPECT_EQ(vardel::plataforma::tipus_nom(carpeta.utf8(L"no_hi_es\\dins.lock")), TipusNom::Res);
}

// A rename by handle goes into the folder open as the other handle, under the name given, and
// never over a file that is there; with no folder, to a whole path.
TEST(Fitxers, UnReanomenamentRelatiuAUnaCarpetaOberta) {
    using vardel::plataforma::win::Maneta;
    using vardel::plataforma::win::reanomenar_a_carpeta;
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"Startup").c_str(), nullptr));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"Càrrega.lnk", "enllaç"));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"Altre.lnk", "altre"));
    const Maneta startup(CreateFileW((carpeta / L"Startup").c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    ASSERT_TRUE(startup.valida());
    const auto obrir = [&](const wchar_t* nom) {
        return Maneta(CreateFileW((carpeta / nom).c_str(), DELETE | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    };
    Maneta carrega = obrir(L"Càrrega.lnk");
    ASSERT_TRUE(carrega.valida());
    // (Read only once closed: it is open with DELETE access.)
    EXPECT_EQ(reanomenar_a_carpeta(carrega.get(), startup.get(), L"Foo ç.lnk"), 0u);
    EXPECT_TRUE(existeix(carpeta / L"Startup\\Foo ç.lnk"));
    EXPECT_FALSE(existeix(carpeta / L"Càrrega.lnk"));

    Maneta altre = obrir(L"Altre.lnk");
    ASSERT_TRUE(altre.valida());
    const DWORD codi = reanomenar_a_carpeta(altre.get(), startup.get(), L"Foo ç.lnk");
    EXPECT_TRUE(codi == ERROR_ALREADY_EXISTS || codi == ERROR_FILE_EXISTS) << codi;
    EXPECT_TRUE(existeix(carpeta / L"Startup\\Foo ç.lnk"));
    EXPECT_TRUE(existeix(carpeta / L"Altre.lnk"));

    // Back by a whole path, as a move that must be undone.
    EXPECT_EQ(reanomenar_a_carpeta(carrega.get(), nullptr, L"\\\\?\\" + (carpeta / L"Càrrega.lnk")), 0u);
    EXPECT_FALSE(existeix(carpeta / L"Startup\\Foo ç.lnk"));
    carrega.reiniciar();
    altre.reiniciar();
    EXPECT_EQ(llegir_fitxer(carpeta / L"Càrrega.lnk"), "enllaç");
    EXPECT_EQ(llegir_fitxer(carpeta / L"Altre.lnk"), "altre");
}

// The same folder reached through Wine's drive Z:, whose path runs through the link
// dosdevices\c: to the prefix's drive C: as a junction would.
std::string per_la_unitat_z(const std::wstring& ruta) {
    using Fn = char*(CDECL*)(LPCWSTR);
    const auto unix = reinterpret_cast<Fn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix == nullptr) return {};
    char* nom = unix(ruta.c_str());
    if (nom == nullptr) return {};
    std::string z = std::string("Z:") + nom;
    HeapFree(GetProcessHeap(), 0, nom);
    for (char& c : z)
        if (c == '/') c = '\\';
    return z;
}

TEST(Fitxers, UnaCarpetaDirectaNoEsPotNomenarPerUnEnllac) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"Startup").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"dades").c_str(), nullptr));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"dades\\Foo.lnk", "enllaç"));
    const MovimentFitxers& moviment = MovimentFitxers::actual();
    const vardel::plataforma::CarpetesDirectes directes{.origen = true, .desti = true};
    // Named as it is: the move goes through, both folders checked.
    EXPECT_EQ(moviment.moure(carpeta.utf8(L"dades\\Foo.lnk"), carpeta.utf8(L"Startup\\Foo.lnk"), directes),
              "");
    EXPECT_EQ(llegir_fitxer(carpeta / L"Startup\\Foo.lnk"), "enllaç");

    const std::string startup_z = per_la_unitat_z(carpeta / L"Startup");
    if (startup_z.empty()) GTEST_SKIP() << "not Wine: no drive Z: reaching the same folder through a link";
    const std::string dades = carpeta.utf8(L"dades\\Foo.lnk");
    const std::string text = moviment.moure(carpeta.utf8(L"Startup\\Foo.lnk"), startup_z + "\\Bar.lnk",
                                            {.origen = false, .desti = true});
    EXPECT_EQ(text.rfind("La carpeta " + startup_z + " ", 0), 0u) << text;
    EXPECT_NE(text.find("El fitxer no s'ha mogut i continua a " + carpeta.utf8(L"Startup\\Foo.lnk") + "."),
              std::string::npos)
        << text;
    EXPECT_EQ(llegir_fitxer(carpeta / L"Startup\\Foo.lnk"), "enllaç");
    EXPECT_FALSE(existeix(carpeta / L"Startup\\Bar.lnk"));
    // The folder it leaves, the same.
    EXPECT_NE(moviment.moure(startup_z + "\\Foo.lnk", dades, directes).find("El fitxer no s'ha mogut"),
              std::string::npos);
    EXPECT_FALSE(existeix(carpeta / L"dades\\Foo.lnk"));
    // Where neither folder must be direct, the path is followed, as ever.
    EXPECT_EQ(moviment.moure(carpeta.utf8(L"Startup\\Foo.lnk"), startup_z + "\\Bar.lnk"), "");
    EXPECT_EQ(llegir_fitxer(carpeta / L"Startup\\Bar.lnk"), "enllaç");
}

// Another program renames the Startup folder, or the folder above it, and puts a folder of its
// own in its place, once the move has opened the Startup folder and just before the rename.
class MovimentAmbCarpetaCanviada : public MovimentFitxers {
public:
    explicit MovimentAmbCarpetaCanviada(const CarpetaTemporal& c) : carpeta_(c) {}
    mutable BOOL startup_apartada = FALSE;
    mutable BOOL programs_apartada = FALSE;

protected:
    void abans_de_moure(const std::string&, const std::string&) const override {
        startup_apartada = MoveFileExW((carpeta_ / L"Programs\\Startup").c_str(),
                                       (carpeta_ / L"Programs\\Startup aparcada").c_str(), 0);
        programs_apartada =
            MoveFileExW((carpeta_ / L"Programs").c_str(), (carpeta_ / L"Programs aparcada").c_str(), 0);
        CreateDirectoryW((carpeta_ / L"Programs").c_str(), nullptr);
        CreateDirectoryW((carpeta_ / L"Programs\\Startup").c_str(), nullptr);
    }

private:
    const CarpetaTemporal& carpeta_;
};

TEST(Fitxers, UnaCarpetaCanviadaDuranElMovimentNoRepElFitxer) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"Programs").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"Programs\\Startup").c_str(), nullptr));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"apartat.lnk", "enllaç"));
    const MovimentAmbCarpetaCanviada moviment(carpeta);
    const std::string text =
        moviment.moure(carpeta.utf8(L"apartat.lnk"), carpeta.utf8(L"Programs\\Startup\\Foo.lnk"),
                       {.origen = false, .desti = true});
    // Every folder of its path is held from the volume's root: none of them can be renamed away,
    // so the file reaches the one folder its path names.
    EXPECT_FALSE(moviment.startup_apartada);
    EXPECT_FALSE(moviment.programs_apartada);
    EXPECT_EQ(text, "");
    EXPECT_EQ(llegir_fitxer(carpeta / L"Programs\\Startup\\Foo.lnk"), "enllaç");
    EXPECT_FALSE(existeix(carpeta / L"Programs aparcada"));
}

// What is given the administrators' protection as it arrives, set on the handle that moved it.
// Wine keeps no access list of its own, so there only the calls are tried; on Windows the list
// itself is read back.
TEST(Fitxers, ElFitxerQueArribaPrenLaProteccioDeLaCarpeta) {
    const CarpetaTemporal carpeta;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                                     SDDL_REVISION_1, &sd, nullptr));
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"admins").c_str(), &sa));
    LocalFree(sd);
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"Startup").c_str(), nullptr));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"Startup\\Foo.lnk", "de l'usuari"));
    const MovimentFitxers& moviment = MovimentFitxers::actual();
    using vardel::plataforma::ProteccioArribada;
    ASSERT_EQ(moviment.moure(carpeta.utf8(L"Startup\\Foo.lnk"), carpeta.utf8(L"admins\\1.lnk"),
                             {.origen = true, .desti = true, .proteccio = ProteccioArribada::Administradors}),
              "");
    EXPECT_EQ(llegir_fitxer(carpeta / L"admins\\1.lnk"), "de l'usuari");
    PSECURITY_DESCRIPTOR llegit = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW((carpeta / L"admins\\1.lnk").c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    nullptr, nullptr, &llegit),
              static_cast<DWORD>(ERROR_SUCCESS));
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        llegit, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::wstring sddl = text;
    LocalFree(text);
    LocalFree(llegit);
    if (sddl.find(L"D:P") != std::wstring::npos) {
        EXPECT_EQ(sddl, L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)");
    } else {
        std::wprintf(L"[ NOTE     ] this system did not keep the file's list: %ls\n", sddl.c_str());
    }
    // Back with what the folder it returns to gives its files.
    EXPECT_EQ(moviment.moure(carpeta.utf8(L"admins\\1.lnk"), carpeta.utf8(L"Startup\\Foo.lnk"),
                             {.origen = true, .desti = true, .proteccio = ProteccioArribada::Heretada}),
              "");
    EXPECT_EQ(llegir_fitxer(carpeta / L"Startup\\Foo.lnk"), "de l'usuari");
}

}  // namespace

namespace {

using vardel::plataforma::BloqueigCarpeta;
using vardel::plataforma::CarpetaDades;
using vardel::plataforma::ErrorCarpeta;
using vardel::plataforma::PasCarpeta;
using EstatBloqueig = CarpetaDades::EstatBloqueig;

// Another program renames the data folder and puts a folder of its own at its name just before
// one step of a save, once the folder is open (Windows refuses the rename while it is open
// without sharing its deletion; then nothing moves at all).
class CarpetaDadesCanviada : public vardel::plataforma::PassosCarpetaDades {
public:
    CarpetaDadesCanviada(PasCarpeta pas, std::wstring carpeta, std::wstring aparcada)
        : pas_(pas), carpeta_(std::move(carpeta)), aparcada_(std::move(aparcada)) {}
    void abans_de(PasCarpeta pas, const std::string&) const override {
        if (pas != pas_ || provat_) return;
        provat_ = true;
        mogut_ = MoveFileW(carpeta_.c_str(), aparcada_.c_str()) != 0 && CreateDirectoryW(carpeta_.c_str(), nullptr) != 0;
    }
    mutable bool provat_ = false;
    mutable bool mogut_ = false;

private:
    PasCarpeta pas_;
    std::wstring carpeta_, aparcada_;
};

}  // namespace

// A save made by the handle of its folder: created there without following anything, renamed
// over the store by handle, a set-aside likewise, and removed by handle; whatever is done to
// the folder's name meanwhile, every step lands in the folder opened.
TEST(Fitxers, UnDesamentEsFaRelatiuALaCarpetaOberta) {
    const struct {
        const char* nom;
        PasCarpeta pas;
    } casos[] = {
        {"temporary", PasCarpeta::Temporal},   {"write", PasCarpeta::Escriptura},
        {"rename over", PasCarpeta::Reemplacament}, {"set aside", PasCarpeta::Apartament},
        {"leftovers", PasCarpeta::Neteja},     {"lock", PasCarpeta::Bloqueig},
        {"delete", PasCarpeta::Esborrament},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.nom);
        const CarpetaTemporal arrel;
        const std::wstring dades = arrel / L"dades";
        const std::wstring aparcada = arrel / L"aparcada";
        ASSERT_TRUE(CreateDirectoryW(dades.c_str(), nullptr));
        ASSERT_TRUE(escriure_fitxer(dades + L"\\dades.json", "vell"));
        const std::wstring orfe = vardel::proves::a_utf16(vardel::plataforma::nom_temporal("dades.json", 0xfffffff1u, 1));
        ASSERT_TRUE(escriure_fitxer(dades + L"\\" + orfe, "resta"));
        CarpetaDadesCanviada canvi(cas.pas, dades, aparcada);
        const vardel::plataforma::Substitucio<vardel::plataforma::PassosCarpetaDades> sp(canvi);
        CarpetaDades carpeta;
        ASSERT_FALSE(carpeta.obrir(vardel::proves::a_utf8(dades)));
        bool ja_hi_es = false;
        const std::wstring oberta_abans = dades;
        if (cas.pas == PasCarpeta::Bloqueig) {
            BloqueigCarpeta bloqueig;
            ErrorCarpeta error;
            ASSERT_EQ(carpeta.prendre_bloqueig("dades.json.lock", bloqueig, error), EstatBloqueig::Pres) << error.text;
        } else if (cas.pas == PasCarpeta::Apartament) {
            EXPECT_FALSE(carpeta.moure_sense_reemplacar("dades.json", "dades.json.bad", ja_hi_es));
            EXPECT_TRUE(carpeta.moure_sense_reemplacar("no_hi_es.json", "dades.json.bad", ja_hi_es));
            EXPECT_FALSE(ja_hi_es);
        } else if (cas.pas == PasCarpeta::Esborrament) {
            EXPECT_EQ(carpeta.esborrar("dades.json"), std::nullopt);
        } else {
            EXPECT_FALSE(carpeta.escriure("dades.json", "nou", true, ja_hi_es));
            const auto error = carpeta.escriure("dades.json", "altre", false, ja_hi_es);
            ASSERT_TRUE(error);
            EXPECT_TRUE(ja_hi_es);
        }
        EXPECT_TRUE(canvi.provat_);
        // The folder opened: where the original now is.
        const std::wstring oberta = canvi.mogut_ ? aparcada : oberta_abans;
        if (canvi.mogut_) {
            WIN32_FIND_DATAW d{};
            HANDLE cerca = FindFirstFileW((dades + L"\\*").c_str(), &d);
            int n = 0;
            if (cerca != INVALID_HANDLE_VALUE) {
                do
                    if (d.cFileName[0] != L'.') ++n;
                while (FindNextFileW(cerca, &d));
                FindClose(cerca);
            }
            EXPECT_EQ(n, 0) << "something landed in the folder put in its place";
        }
        if (cas.pas == PasCarpeta::Apartament) {
            EXPECT_EQ(llegir_fitxer(oberta + L"\\dades.json.bad"), "vell");
        } else if (cas.pas == PasCarpeta::Esborrament) {
            EXPECT_FALSE(existeix(oberta + L"\\dades.json"));
        } else if (cas.pas != PasCarpeta::Bloqueig) {
            EXPECT_EQ(llegir_fitxer(oberta + L"\\dades.json"), "nou");
            EXPECT_FALSE(existeix(oberta + L"\\" + orfe));
            EXPECT_EQ(temporals_de(oberta, L"dades.json"), 0);
        }
    }
}

// A delete by the folder's handle removes the name itself: a folder stays and is said not to be
// a file, a file another program holds without sharing its deletion stays with the system's
// words, and nothing there is no failure.
TEST(Fitxers, EsborrarDinsLaCarpetaOberta) {
    const CarpetaTemporal arrel;
    ASSERT_TRUE(escriure_fitxer(arrel / L"fitxer.json", "nostre"));
    ASSERT_TRUE(escriure_fitxer(arrel / L"obert.json", "obert"));
    ASSERT_TRUE(CreateDirectoryW((arrel / L"carpeta.json").c_str(), nullptr));
    CarpetaDades carpeta;
    ASSERT_FALSE(carpeta.obrir(vardel::proves::a_utf8(arrel.ruta())));
    EXPECT_EQ(carpeta.esborrar("fitxer.json"), std::nullopt);
    EXPECT_FALSE(existeix(arrel / L"fitxer.json"));
    EXPECT_EQ(carpeta.esborrar("cap.json"), std::nullopt);
    const auto carpeta_error = carpeta.esborrar("carpeta.json");
    ASSERT_TRUE(carpeta_error.has_value());
    EXPECT_TRUE(carpeta_error->no_normal) << carpeta_error->text;
    EXPECT_TRUE(existeix(arrel / L"carpeta.json"));
    const vardel::plataforma::win::Maneta obert(CreateFileW((arrel / L"obert.json").c_str(), GENERIC_READ,
                                                            FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(obert.valida());
    const auto obert_error = carpeta.esborrar("obert.json");
    ASSERT_TRUE(obert_error.has_value());
    EXPECT_EQ(obert_error->codi, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(obert_error->text.empty());
    EXPECT_TRUE(existeix(arrel / L"obert.json"));
}

// The lock is the program's own: made exclusively by the folder's handle and held open without
// sharing its deletion (another copy meets it held), removed by its handle when let go; one no
// holder keeps open is removed and taken; a folder or a link at its name is refused at once;
// an older version's leftovers nobody holds go.
TEST(Fitxers, ElBloqueigDeLaCarpetaEsPropi) {
    const CarpetaTemporal arrel;
    CarpetaDades carpeta;
    CarpetaDades altra;
    ASSERT_FALSE(carpeta.obrir(vardel::proves::a_utf8(arrel.ruta())));
    ASSERT_FALSE(altra.obrir(vardel::proves::a_utf8(arrel.ruta())));
    ErrorCarpeta error;
    const std::string nom = "memoria.json.lock";
    {
        BloqueigCarpeta b;
        ASSERT_EQ(carpeta.prendre_bloqueig(nom, b, error), EstatBloqueig::Pres) << error.text;
        BloqueigCarpeta b2;
        EXPECT_EQ(altra.prendre_bloqueig(nom, b2, error), EstatBloqueig::Ocupat);
        EXPECT_FALSE(DeleteFileW((arrel / L"memoria.json.lock").c_str()));
        // Readable while it is held, by whoever shares all with its holder.
        const vardel::plataforma::win::Maneta lectura(CreateFileW((arrel / L"memoria.json.lock").c_str(), GENERIC_READ,
                                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lectura.valida());
        char text[64] = {};
        DWORD llegits = 0;
        ASSERT_TRUE(ReadFile(lectura.get(), text, sizeof text - 1, &llegits, nullptr));
        EXPECT_EQ(vardel::plataforma::pid_de_bloqueig(std::string(text, llegits)), GetCurrentProcessId());
    }
    EXPECT_FALSE(existeix(arrel / L"memoria.json.lock"));

    const std::string de_mort = "4294967281\nVardel\nhost\n";
    for (const wchar_t* f : {L"memoria.json.lock", L"memoria.json.lock.rmlock", L"memoria.json.lock.rmlock.rmlock"})
        ASSERT_TRUE(escriure_fitxer(arrel / f, de_mort));
    {
        BloqueigCarpeta b;
        EXPECT_EQ(carpeta.prendre_bloqueig(nom, b, error), EstatBloqueig::Tret);
        EXPECT_EQ(carpeta.prendre_bloqueig(nom, b, error), EstatBloqueig::Pres) << error.text;
        EXPECT_FALSE(existeix(arrel / L"memoria.json.lock.rmlock"));
        EXPECT_FALSE(existeix(arrel / L"memoria.json.lock.rmlock.rmlock"));
    }

    ASSERT_TRUE(CreateDirectoryW((arrel / L"memoria.json.lock").c_str(), nullptr));
    BloqueigCarpeta b;
    EXPECT_EQ(carpeta.prendre_bloqueig(nom, b, error), EstatBloqueig::NoEsPotTreure);
    EXPECT_TRUE(error.no_normal);
    EXPECT_TRUE(RemoveDirectoryW((arrel / L"memoria.json.lock").c_str()));
    if (CreateSymbolicLinkW((arrel / L"memoria.json.lock").c_str(), (arrel / L"canari").c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        ASSERT_TRUE(escriure_fitxer(arrel / L"canari", "canari"));
        // (Wine does not always show its links: then there is nothing at the name to refuse.)
        const bool es_veu = GetFileAttributesW((arrel / L"memoria.json.lock").c_str()) != INVALID_FILE_ATTRIBUTES;
        const EstatBloqueig estat = carpeta.prendre_bloqueig(nom, b, error);
        if (es_veu) {
            EXPECT_EQ(estat, EstatBloqueig::NoEsPotTreure);
            EXPECT_TRUE(error.no_normal);
        }
        EXPECT_EQ(llegir_fitxer(arrel / L"canari"), "canari");
    }
}

// A live writer's temporary, held open by it as it writes, stays whatever the clock says; let
// go, it is judged by its pid.
TEST(Fitxers, UnTemporalQueElSeuEscriptorTeObertNoEsTreuMai) {
    const CarpetaTemporal arrel;
    const std::wstring viu = vardel::proves::a_utf16(vardel::plataforma::nom_temporal("dades.json", 0xfffffff1u, 7));
    ASSERT_TRUE(escriure_fitxer(arrel / viu, "a mig escriure"));
    vardel::plataforma::win::Maneta escriptor(CreateFileW((arrel / viu).c_str(), GENERIC_WRITE, 0, nullptr,
                                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(escriptor.valida());
    struct Avancat : vardel::plataforma::RellotgeFitxers {
        std::int64_t ara_ms() const override { return RellotgeFitxers::ara_ms() + 25ll * 3600 * 1000; }
    } rellotge;
    const vardel::plataforma::Substitucio<vardel::plataforma::RellotgeFitxers> sr(rellotge);
    CarpetaDades carpeta;
    ASSERT_FALSE(carpeta.obrir(vardel::proves::a_utf8(arrel.ruta())));
    bool existeix_ja = false;
    EXPECT_FALSE(carpeta.escriure("historial.json", "x", true, existeix_ja));
    EXPECT_TRUE(existeix(arrel / viu));
    escriptor.reiniciar();
    carpeta.netejar_orfes();
    EXPECT_FALSE(existeix(arrel / viu));
}
