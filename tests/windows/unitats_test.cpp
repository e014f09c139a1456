#include <gtest/gtest.h>

#include <ctime>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "plataforma/fitxers.h"
#include "plataforma/unitats.h"
#include "suport_win.h"

namespace {

using namespace vardel::plataforma;
using vardel::proves::a_utf16;
using vardel::proves::a_utf8;
using vardel::proves::CarpetaTemporal;
using vardel::proves::escriure_fitxer;
using vardel::proves::existeix;
using vardel::proves::llegir_fitxer;

const Unitats& unitats() {
    return Unitats::actual();
}

TEST(Unitats, LaUnitatCEsFixaAmbUnClusterPotenciaDeDosIMenysLliureQueTotal) {
    const std::vector<std::string> arrels = unitats().arrels();
    EXPECT_NE(std::find(arrels.begin(), arrels.end(), "C:\\"), arrels.end());
    for (const std::string& a : arrels) EXPECT_EQ(a.back(), '\\') << a;

    EXPECT_EQ(unitats().tipus("C:\\"), TipusUnitat::Fixa);
    EXPECT_EQ(unitats().tipus("C:"), TipusUnitat::Fixa) << "the final backslash is added";
    EXPECT_EQ(unitats().tipus("C:/"), TipusUnitat::Fixa);

    const auto cluster = unitats().mida_cluster("C:\\");
    ASSERT_TRUE(cluster.has_value());
    EXPECT_GE(*cluster, 512u);
    EXPECT_EQ(*cluster & (*cluster - 1), 0u) << *cluster;

    const auto espai = unitats().espai("C:\\");
    ASSERT_TRUE(espai.has_value());
    EXPECT_GT(espai->total, 0u);
    EXPECT_LE(espai->lliure, espai->total);
    EXPECT_EQ(espai->total % *cluster, 0u) << "a whole number of clusters";
}

TEST(Unitats, UnaUnitatQueNoExisteixNoDonaXifres) {
    // Wine maps few letters; pick one it does not.
    const std::vector<std::string> arrels = unitats().arrels();
    std::string absent;
    for (char lletra = 'Q'; lletra <= 'Y' && absent.empty(); ++lletra) {
        const std::string arrel = std::string(1, lletra) + ":\\";
        if (std::find(arrels.begin(), arrels.end(), arrel) == arrels.end()) absent = arrel;
    }
    ASSERT_FALSE(absent.empty());
    EXPECT_EQ(unitats().tipus(absent), TipusUnitat::SenseArrel);
    EXPECT_FALSE(unitats().espai(absent).has_value());
    EXPECT_FALSE(unitats().mida_cluster(absent).has_value());
    EXPECT_EQ(unitats().etiqueta(absent), "");
}

TEST(Unitats, LEtiquetaEsLaDelVolum) {
    // Wine only reads a label when it mounts the drive (and SetVolumeLabelW is not read back),
    // so the run script gives C: its label beforehand and tells it here.
    const wchar_t* valor = _wgetenv(L"VARDEL_ETIQUETA_C");
    if (valor == nullptr) GTEST_SKIP() << "VARDEL_ETIQUETA_C not set: C: has no known label";
    const std::string esperada = a_utf8(valor);
    EXPECT_EQ(unitats().etiqueta("C:\\"), esperada);
    EXPECT_EQ(unitats().etiqueta("C:"), esperada);
    EXPECT_EQ(unitats().etiqueta("c:/"), esperada);
}

TEST(Unitats, LaMidaAssignadaEsDeClustersSencers) {
    const CarpetaTemporal carpeta;
    const auto cluster = unitats().mida_cluster(a_utf8(carpeta.ruta()));
    ASSERT_TRUE(cluster.has_value());
    EXPECT_EQ(cluster, unitats().mida_cluster("C:\\")) << "a path on the volume gives the volume's cluster";

    ASSERT_TRUE(escriure_fitxer(carpeta / L"gran.bin", std::string(100 * 1024, 'x')));
    const LecturaAssignacio gran = unitats().mida_assignada(carpeta.utf8(L"gran.bin"));
    ASSERT_TRUE(gran.bytes.has_value()) << *gran.codi_error;
    EXPECT_EQ(gran.codi_error, 0u);
    EXPECT_GE(*gran.bytes, 100u * 1024u);
    EXPECT_EQ(*gran.bytes % *cluster, 0u) << *gran.bytes;
    EXPECT_LT(*gran.bytes, 100u * 1024u + 64u * *cluster) << "not wildly more than it holds";

    // One byte takes a whole cluster, or none when the data lives in the file record.
    ASSERT_TRUE(escriure_fitxer(carpeta / L"petit.bin", "x"));
    const LecturaAssignacio petit = unitats().mida_assignada(carpeta.utf8(L"petit.bin"));
    ASSERT_TRUE(petit.bytes.has_value());
    EXPECT_EQ(*petit.bytes % *cluster, 0u) << *petit.bytes;
    EXPECT_LE(*petit.bytes, 16u * *cluster);

    // A folder opens too.
    EXPECT_TRUE(unitats().mida_assignada(a_utf8(carpeta.ruta())).bytes.has_value());
}

TEST(Unitats, UnFitxerQueNoHiEsDonaElCodiDeWindows) {
    const CarpetaTemporal carpeta;
    const LecturaAssignacio fitxer = unitats().mida_assignada(carpeta.utf8(L"no_hi_es.txt"));
    EXPECT_FALSE(fitxer.bytes.has_value());
    EXPECT_EQ(fitxer.codi_error, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    const LecturaAssignacio ruta = unitats().mida_assignada(carpeta.utf8(L"no_hi_es\\fitxer.txt"));
    EXPECT_FALSE(ruta.bytes.has_value());
    EXPECT_EQ(ruta.codi_error, static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(unitats().info_fitxer(carpeta.utf8(L"no_hi_es.txt")).has_value());
    EXPECT_FALSE(unitats().atributs(carpeta.utf8(L"no_hi_es.txt")).has_value());
}

TEST(Unitats, UnFitxerObertSenseCompartirEsMesuraIgualment) {
    // Metadata only: a file that someone holds with no sharing at all still gives its size.
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"obert.bin", std::string(10000, 'x')));
    HANDLE exclusiu = CreateFileW((carpeta / L"obert.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(exclusiu, INVALID_HANDLE_VALUE);
    const LecturaAssignacio r = unitats().mida_assignada(carpeta.utf8(L"obert.bin"));
    const auto info = unitats().info_fitxer(carpeta.utf8(L"obert.bin"));
    CloseHandle(exclusiu);
    EXPECT_TRUE(r.bytes.has_value()) << (r.codi_error ? *r.codi_error : 0u);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->mida_logica, 10000u);
}

TEST(Unitats, LaInformacioDUnFitxerIUnaCarpeta) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"dades.bin", std::string(100 * 1024, 'x')));
    const auto info = unitats().info_fitxer(carpeta.utf8(L"dades.bin"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->mida_logica, 100u * 1024u);
    EXPECT_EQ(info->mida_assignada, unitats().mida_assignada(carpeta.utf8(L"dades.bin")).bytes);
    EXPECT_FALSE(info->es_carpeta);
    EXPECT_FALSE(info->es_enllac);
    EXPECT_EQ(info->atributs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), 0u);
    EXPECT_EQ(info->enllacos, 1u);
    EXPECT_NEAR(info->modificacio, static_cast<double>(std::time(nullptr)), 300.0);

    // A second name for the same file: same volume and identity, two links.
    ASSERT_TRUE(CreateHardLinkW((carpeta / L"segon.bin").c_str(), (carpeta / L"dades.bin").c_str(), nullptr));
    const auto primer = unitats().info_fitxer(carpeta.utf8(L"dades.bin"));
    const auto segon = unitats().info_fitxer(carpeta.utf8(L"segon.bin"));
    ASSERT_TRUE(primer && segon);
    EXPECT_EQ(primer->dispositiu, segon->dispositiu);
    EXPECT_EQ(primer->identitat, segon->identitat);
    EXPECT_EQ(segon->enllacos, 2u);
    ASSERT_TRUE(escriure_fitxer(carpeta / L"altre.bin", "y"));
    const auto altre = unitats().info_fitxer(carpeta.utf8(L"altre.bin"));
    ASSERT_TRUE(altre.has_value());
    EXPECT_NE(altre->identitat, primer->identitat);
    EXPECT_EQ(altre->dispositiu, primer->dispositiu);

    const auto dir = unitats().info_fitxer(a_utf8(carpeta.ruta()));
    ASSERT_TRUE(dir.has_value());
    EXPECT_TRUE(dir->es_carpeta);
    EXPECT_NE(dir->atributs & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(dir->mida_logica, 0u);
}

TEST(Unitats, UnEnllacSimbolicEsLEnllacINoElQueAssenyala) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"desti.bin", std::string(5000, 'x')));
    // Wine 8 answers success without making the link, and has no reparse points at all.
    if (!CreateSymbolicLinkW((carpeta / L"enllac.bin").c_str(), (carpeta / L"desti.bin").c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        !existeix(carpeta / L"enllac.bin")) {
        GTEST_SKIP() << "no symbolic links on this system";
    }
    const auto enllac = unitats().info_fitxer(carpeta.utf8(L"enllac.bin"));
    ASSERT_TRUE(enllac.has_value());
    EXPECT_TRUE(enllac->es_enllac);
    EXPECT_NE(enllac->atributs & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_NE(enllac->mida_logica, 5000u);
    const auto desti = unitats().info_fitxer(carpeta.utf8(L"desti.bin"));
    ASSERT_TRUE(desti.has_value());
    EXPECT_NE(enllac->identitat, desti->identitat);
}

TEST(Unitats, ElsAtributsSonElsDelFitxer) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"nomes_lectura.txt", "x"));
    ASSERT_TRUE(SetFileAttributesW((carpeta / L"nomes_lectura.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    const auto bits = unitats().atributs(carpeta.utf8(L"nomes_lectura.txt"));
    ASSERT_TRUE(bits.has_value());
    EXPECT_NE(*bits & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(*bits & FILE_ATTRIBUTE_DIRECTORY, 0u);
    const auto info = unitats().info_fitxer(carpeta.utf8(L"nomes_lectura.txt"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->atributs, *bits);

    const auto dir = unitats().atributs(a_utf8(carpeta.ruta()));
    ASSERT_TRUE(dir.has_value());
    EXPECT_NE(*dir & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(Unitats, LesRutesLlarguesIAmbBarresEndavantFuncionen) {
    const CarpetaTemporal carpeta;
    std::wstring llarga = carpeta.ruta();
    while (llarga.size() < 400) {
        llarga += L"\\carpeta amb un nom força llarg";
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + llarga).c_str(), nullptr)) << GetLastError();
    }
    const std::wstring fitxer = llarga + L"\\fitxer.bin";
    ASSERT_TRUE(escriure_fitxer(L"\\\\?\\" + fitxer, std::string(3000, 'x')));
    ASSERT_GT(fitxer.size(), static_cast<std::size_t>(MAX_PATH));

    std::wstring amb_barres = fitxer;
    std::replace(amb_barres.begin(), amb_barres.end(), L'\\', L'/');
    for (const std::wstring& forma : {fitxer, amb_barres, L"\\\\?\\" + fitxer}) {
        const std::string ruta = a_utf8(forma);
        const auto info = unitats().info_fitxer(ruta);
        ASSERT_TRUE(info.has_value()) << ruta;
        EXPECT_EQ(info->mida_logica, 3000u);
        EXPECT_TRUE(unitats().mida_assignada(ruta).bytes.has_value()) << ruta;
        EXPECT_TRUE(unitats().atributs(ruta).has_value()) << ruta;
        EXPECT_EQ(unitats().mida_cluster(ruta), unitats().mida_cluster("C:\\")) << ruta;
    }

    // Replacing works there too.
    ASSERT_TRUE(escriure_fitxer(L"\\\\?\\" + llarga + L"\\nou.bin", "nou"));
    EXPECT_EQ(reemplacar_fitxer(a_utf8(llarga + L"\\nou.bin"), a_utf8(fitxer)), "");
    EXPECT_EQ(llegir_fitxer(L"\\\\?\\" + fitxer), "nou");
}

TEST(Unitats, UnaRutaRelativaEsRespectaAlDirectoriActual) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"relatiu.bin", std::string(777, 'x')));
    wchar_t actual[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH + 1, actual);
    ASSERT_TRUE(SetCurrentDirectoryW(carpeta.ruta().c_str()));
    const auto info = unitats().info_fitxer("relatiu.bin");
    const auto amunt = unitats().info_fitxer(
        "..\\" + a_utf8(carpeta.ruta().substr(carpeta.ruta().rfind(L'\\') + 1)) + "\\relatiu.bin");
    SetCurrentDirectoryW(actual);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->mida_logica, 777u);
    ASSERT_TRUE(amunt.has_value());
    EXPECT_EQ(amunt->identitat, info->identitat);
}

}  // namespace

TEST(Unitats, LaCreacioIElTipusDEnllac) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"vell.bin", "x"));
    // An old write time, as an extracted archive leaves it: the creation stays new.
    HANDLE h = CreateFileW((carpeta / L"vell.bin").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME antic{};
    antic.dwHighDateTime = 0x01D00000;  // 2014
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &antic));
    CloseHandle(h);
    const auto info = unitats().info_fitxer(carpeta.utf8(L"vell.bin"));
    ASSERT_TRUE(info.has_value());
    EXPECT_LT(info->modificacio, static_cast<double>(std::time(nullptr)) - 86400.0 * 365);
    // Wine keeps no creation time of its own and gives the write time in its place.
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (wine) {
        EXPECT_NEAR(info->canvi, info->modificacio, 1.0);
    } else {
        EXPECT_NEAR(info->canvi, static_cast<double>(std::time(nullptr)), 300.0);
    }
    EXPECT_FALSE(info->es_enllac_simbolic);
    EXPECT_FALSE(info->es_unio);
}
