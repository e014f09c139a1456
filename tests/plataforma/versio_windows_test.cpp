#include <gtest/gtest.h>

#include "plataforma/registre.h"
#include "plataforma/versio_windows.h"

using namespace vardel::plataforma;

namespace {

ValorAmbNom text(const std::string& nom, const std::string& valor, std::uint32_t tipus = REG_TIPUS_SZ) {
    ValorAmbNom v;
    v.nom = nom;
    v.valor.tipus = tipus;
    v.valor.text = valor;
    return v;
}

class RegistreFals : public Registre {
public:
    std::optional<std::vector<ValorAmbNom>> valors;
    std::string no_disponible() const override { return {}; }
    ResultatRegistre<std::vector<ValorAmbNom>> valors_clau(ArrelRegistre arrel, const std::string& ruta,
                                                          VistaRegistre) const override {
        if (!valors || arrel != ArrelRegistre::LocalMachine || ruta != CLAU_VERSIO_WINDOWS)
            return {std::nullopt, ErrorRegistre{5, "Access is denied.", true}};
        return {valors, std::nullopt};
    }
};

}  // namespace

TEST(VersioWindows, NomPerBuild) {
    struct Cas {
        const char* nom;
        const char* build;
        const char* resultat;
    };
    const Cas casos[] = {
        {"Windows 10 Pro", "22000", "Windows 11 Pro"},
        {"windows 10 Home Single Language", "26100", "Windows 11 Home Single Language"},
        {"Windows 10 Pro", "21999", "Windows 10 Pro"},
        {"Windows 10 Pro", "22631.4460", "Windows 10 Pro"},
        {"Windows 10 Pro", "", "Windows 10 Pro"},
        {"  Windows Server 2022 Datacenter ", "22000", "Windows Server 2022 Datacenter"},
        {"", "22631", "Windows"},
        {"Windows 1", "22631", "Windows 1"},
    };
    for (const Cas& c : casos) EXPECT_EQ(nom_windows_per_build(c.nom, c.build), c.resultat) << c.nom << " " << c.build;
}

TEST(VersioWindows, ValorsLlegitsIValorsQueFalten) {
    RegistreFals registre;
    Substitucio<Registre> s(registre);
    // A key that cannot be opened: every default, and no registry name.
    VersioWindows v = llegir_versio_windows();
    EXPECT_EQ(v.product_name, "Windows");
    EXPECT_EQ(v.registry_product_name, "");

    registre.valors = std::vector<ValorAmbNom>{text("ProductName", ""), text("CurrentBuildNumber", " 19045 "),
                                               text("EditionID", "Core"),
                                               text("DisplayVersion", "22H2", REG_TIPUS_BINARY)};
    v = llegir_versio_windows();
    EXPECT_EQ(v.product_name, "Windows");
    EXPECT_EQ(v.registry_product_name, "Windows");
    EXPECT_EQ(v.build, "19045");
    EXPECT_EQ(v.edition, "Core");
    EXPECT_EQ(v.display_version, "");
}
