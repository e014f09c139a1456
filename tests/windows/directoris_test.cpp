#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "plataforma/directoris.h"
#include "plataforma/unitats.h"
#include "suport_win.h"

using vardel::plataforma::Directoris;
using vardel::plataforma::EntradaCarpeta;
using vardel::plataforma::TipusEntrada;
using vardel::proves::CarpetaTemporal;

namespace {

std::map<std::string, EntradaCarpeta> llistar(const std::string& carpeta, std::uint32_t* codi = nullptr) {
    std::map<std::string, EntradaCarpeta> entrades;
    const std::uint32_t c = Directoris::actual().llistar(carpeta, [&](const EntradaCarpeta& e) {
        entrades[e.nom] = e;
        return true;
    });
    if (codi != nullptr) *codi = c;
    return entrades;
}

}  // namespace

TEST(Directoris, FitxersCarpetesIMidaAssignada) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(vardel::proves::escriure_fitxer(carpeta / L"petit.txt", std::string(10, 'x')));
    ASSERT_TRUE(vardel::proves::escriure_fitxer(carpeta / L"àccent.bin", std::string(70000, 'y')));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"sub").c_str(), nullptr));

    std::uint32_t codi = 1;
    const auto e = llistar(vardel::proves::a_utf8(carpeta.ruta()), &codi);
    EXPECT_EQ(codi, 0u);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e.at("sub").tipus, TipusEntrada::Carpeta);
    EXPECT_FALSE(e.at("sub").unio);
    const EntradaCarpeta& gran = e.at(
        "\xC3\xA0"
        "ccent.bin");
    EXPECT_EQ(gran.tipus, TipusEntrada::Fitxer);
    EXPECT_EQ(gran.mida_logica, 70000u);
    ASSERT_TRUE(gran.mida_assignada.has_value());
    EXPECT_GE(*gran.mida_assignada, 70000u);
    // The listing gives no link count; the identity tells names apart instead.
    EXPECT_NE(e.at("petit.txt").identitat, gran.identitat);
    ASSERT_TRUE(gran.atributs.has_value());
    EXPECT_EQ(*gran.atributs & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // With a final separator and forward slashes too.
    EXPECT_EQ(llistar(vardel::proves::a_utf8(carpeta.ruta()) + "/").size(), 3u);
}

TEST(Directoris, EnllacDurTeIdentitat) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(vardel::proves::escriure_fitxer(carpeta / L"a.txt", "dades"));
    if (!CreateHardLinkW((carpeta / L"b.txt").c_str(), (carpeta / L"a.txt").c_str(), nullptr)) {
        GTEST_SKIP() << "no hard links on this system";
    }
    const auto e = llistar(vardel::proves::a_utf8(carpeta.ruta()));
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NE(e.at("a.txt").enllacos, 1u);
    EXPECT_EQ(e.at("a.txt").identitat, e.at("b.txt").identitat);
    EXPECT_EQ(e.at("a.txt").dispositiu, e.at("b.txt").dispositiu);
    const auto info = vardel::plataforma::Unitats::actual().info_fitxer(carpeta.utf8(L"a.txt"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(e.at("a.txt").identitat, info->identitat);
    EXPECT_EQ(e.at("a.txt").dispositiu, info->dispositiu);
}

TEST(Directoris, CarpetaQueNoHiEsIDesti) {
    const CarpetaTemporal carpeta;
    std::uint32_t codi = 0;
    EXPECT_TRUE(llistar(carpeta.utf8(L"no_hi_es"), &codi).empty());
    EXPECT_EQ(codi, static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(vardel::plataforma::text_error_sistema(codi).empty());

    ASSERT_TRUE(CreateDirectoryW((carpeta / L"real").c_str(), nullptr));
    const auto desti = Directoris::actual().desti_carpeta(carpeta.utf8(L"real"));
    ASSERT_TRUE(desti.has_value());
    EXPECT_NE(desti->ruta_real.find("real"), std::string::npos);
    EXPECT_EQ(desti->ruta_real.rfind("\\\\?\\", 0), std::string::npos);
    const auto arrel = Directoris::actual().desti_carpeta(vardel::proves::a_utf8(carpeta.ruta()));
    ASSERT_TRUE(arrel.has_value());
    EXPECT_EQ(arrel->dispositiu, desti->dispositiu);
    EXPECT_NE(arrel->identitat, desti->identitat);
    EXPECT_FALSE(Directoris::actual().desti_carpeta(carpeta.utf8(L"no_hi_es")).has_value());
}

TEST(Directoris, LaCarpetaMateixaDecideixPerVolumIIdentitat) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"real").c_str(), nullptr));
    ASSERT_TRUE(vardel::proves::escriure_fitxer(carpeta / L"real\\f.txt", "x"));
    const auto desti = Directoris::actual().desti_carpeta(carpeta.utf8(L"real"));
    ASSERT_TRUE(desti.has_value());
    int vistes = 0;
    const auto comptar = [&](const vardel::plataforma::EntradaCarpeta&) {
        ++vistes;
        return true;
    };
    vardel::plataforma::ControlLlistat control;
    control.dispositiu = desti->dispositiu;
    std::uint64_t vist_volum = 0, vista_identitat = 0;
    control.admetre = [&](std::uint64_t volum, std::uint64_t identitat) {
        vist_volum = volum;
        vista_identitat = identitat;
        return true;
    };
    EXPECT_EQ(Directoris::actual().llistar(carpeta.utf8(L"real"), comptar, control), 0u);
    EXPECT_EQ(vistes, 1);
    EXPECT_EQ(vist_volum, desti->dispositiu);
    EXPECT_EQ(vista_identitat, desti->identitat);

    control.admetre = [](std::uint64_t, std::uint64_t) { return false; };
    EXPECT_EQ(Directoris::actual().llistar(carpeta.utf8(L"real"), comptar, control),
              vardel::plataforma::CODI_JA_RECORREGUDA);
    control.admetre = nullptr;
    control.dispositiu = desti->dispositiu + 1;
    EXPECT_EQ(Directoris::actual().llistar(carpeta.utf8(L"real"), comptar, control),
              vardel::plataforma::CODI_ALTRE_VOLUM);
    EXPECT_EQ(vistes, 1);
}

TEST(Directoris, NomesNomsDonaElQuePortaLaLlista) {
    const CarpetaTemporal carpeta;
    ASSERT_TRUE(vardel::proves::escriure_fitxer(carpeta / L"factura.pdf", std::string(1234, 'x')));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"Factures").c_str(), nullptr));
    std::map<std::string, EntradaCarpeta> e;
    const std::uint32_t codi = Directoris::actual().llistar_noms(vardel::proves::a_utf8(carpeta.ruta()),
                                                                 [&](const EntradaCarpeta& x) {
                                                                     e[x.nom] = x;
                                                                     return true;
                                                                 });
    EXPECT_EQ(codi, 0u);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e.at("Factures").tipus, TipusEntrada::Carpeta);
    const EntradaCarpeta& f = e.at("factura.pdf");
    EXPECT_EQ(f.tipus, TipusEntrada::Fitxer);
    EXPECT_EQ(f.mida_logica, 1234u);
    EXPECT_GE(f.mida_assignada.value_or(0), 1234u);  // from the listing: no open per file
    ASSERT_TRUE(f.modificacio.has_value());
    EXPECT_NEAR(*f.modificacio, static_cast<double>(std::time(nullptr)), 300.0);
    // The full listing carries the time too.
    EXPECT_TRUE(llistar(vardel::proves::a_utf8(carpeta.ruta())).at("factura.pdf").modificacio.has_value());
}

TEST(Directoris, RutaResoltaFinsOnExisteix) {
    using vardel::plataforma::ruta_resolta;
    const CarpetaTemporal carpeta;
    CreateDirectoryW((carpeta / L"Dins").c_str(), nullptr);
    const std::string real = ruta_resolta(carpeta.utf8(L"Dins"));
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real.rfind("\\\\?\\", 0), std::string::npos);
    EXPECT_EQ(real.substr(real.size() - 5), "\\Dins");
    // The letter case on disk, whatever the caller wrote.
    EXPECT_EQ(ruta_resolta(carpeta.utf8(L"dins")), real);
    // What does not exist yet is appended as written; "." and ".." go.
    EXPECT_EQ(ruta_resolta(carpeta.utf8(L"Dins\\encara\\no")), real + "\\encara\\no");
    EXPECT_EQ(ruta_resolta(carpeta.utf8(L"Dins\\encara\\..\\no")), real + "\\no");
    EXPECT_EQ(ruta_resolta(carpeta.utf8(L"Dins/x")), real + "\\x");
    EXPECT_EQ(ruta_resolta(""), "");
}

// A walk of a few thousand files reads every size from the folders' listings: no file is
// opened on its own, and the totals are those of reading each file by itself.
TEST(Directoris, UnRecorregutNoObreCapFitxer) {
    const CarpetaTemporal carpeta;
    constexpr int CARPETES = 30;
    constexpr int PER_CARPETA = 100;
    std::vector<std::wstring> fitxers;
    for (int c = 0; c < CARPETES; ++c) {
        const std::wstring sub = carpeta / (L"c" + std::to_wstring(c));
        ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
        for (int i = 0; i < PER_CARPETA; ++i) {
            const std::wstring ruta = sub + L"\\f" + std::to_wstring(i) + L".dat";
            HANDLE h = CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            // Empty, under a cluster, and over several.
            const std::string dades(static_cast<std::size_t>((c * PER_CARPETA + i) % 7) * 3000, 'v');
            DWORD escrits = 0;
            ASSERT_TRUE(dades.empty() ||
                        WriteFile(h, dades.data(), static_cast<DWORD>(dades.size()), &escrits, nullptr));
            CloseHandle(h);
            fitxers.push_back(ruta);
        }
    }
    // A second name of one file is that file again.
    const bool enllac =
        CreateHardLinkW((carpeta / L"c1\\segon_nom.dat").c_str(), fitxers[3].c_str(), nullptr);

    const auto abans = vardel::plataforma::obertures_llistat();
    std::set<std::pair<std::uint64_t, std::uint64_t>> vistos;
    std::uint64_t comptats = 0, logica = 0, assignada = 0, carpetes_llistades = 0;
    std::vector<std::string> pila{vardel::proves::a_utf8(carpeta.ruta())};
    while (!pila.empty()) {
        const std::string ara = pila.back();
        pila.pop_back();
        ++carpetes_llistades;
        ASSERT_EQ(Directoris::actual().llistar(
                      ara,
                      [&](const EntradaCarpeta& e) {
                          if (e.tipus == TipusEntrada::Carpeta) {
                              pila.push_back(vardel::plataforma::unir_ruta(ara, e.nom));
                          } else if (e.tipus == TipusEntrada::Fitxer && e.llegida &&
                                     (e.enllacos == 1 || vistos.insert({e.dispositiu, e.identitat}).second)) {
                              ++comptats;
                              logica += e.mida_logica;
                              assignada += e.mida_assignada.value_or(~0ull >> 1);
                          }
                          return true;
                      }),
                  0u);
    }
    const auto despres = vardel::plataforma::obertures_llistat();
    EXPECT_EQ(despres.fitxers - abans.fitxers, 0u);
    EXPECT_EQ(despres.carpetes - abans.carpetes, carpetes_llistades);
    EXPECT_EQ(carpetes_llistades, static_cast<std::uint64_t>(CARPETES + 1));

    std::uint64_t logica_una = 0, assignada_una = 0;
    for (const std::wstring& ruta : fitxers) {
        const std::string r = vardel::proves::a_utf8(ruta);
        const auto info = vardel::plataforma::Unitats::actual().info_fitxer(r);
        ASSERT_TRUE(info.has_value());
        logica_una += info->mida_logica;
        const auto a = vardel::plataforma::Unitats::actual().mida_assignada(r);
        ASSERT_TRUE(a.bytes.has_value());
        assignada_una += *a.bytes;
    }
    EXPECT_EQ(comptats, fitxers.size());
    EXPECT_EQ(logica, logica_una);
    EXPECT_EQ(assignada, assignada_una);
    EXPECT_GT(assignada, 0u);
    if (enllac) {
        EXPECT_EQ(vistos.size(), fitxers.size());
    }
}
