#include <gtest/gtest.h>

#include <ctime>
#include <map>

#include "plataforma/directoris.h"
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
    EXPECT_EQ(e.at("petit.txt").enllacos, 1u);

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
    EXPECT_EQ(e.at("a.txt").enllacos, 2u);
    EXPECT_EQ(e.at("a.txt").identitat, e.at("b.txt").identitat);
    EXPECT_EQ(e.at("a.txt").dispositiu, e.at("b.txt").dispositiu);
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
    EXPECT_FALSE(f.mida_assignada.has_value());  // no open per file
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
