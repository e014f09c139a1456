#include "quick/cataleg_solucions.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <set>
#include <string>

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

TEST(CatalegSolucions, TeLesMidesIElsIdentificadorsUnics) {
    ASSERT_EQ(SOLUCIONS_RAPIDES_VARDEL.size(), 39u);
    std::set<std::string_view> ids;
    for (const auto& p : SOLUCIONS_RAPIDES_VARDEL) {
        EXPECT_TRUE(ids.insert(p.id).second) << p.id;
        EXPECT_TRUE(std::ranges::all_of(p.id, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
            << p.id;
        EXPECT_LE(p.settings.size(), 2u);
        for (const auto& b : p.settings)
            EXPECT_TRUE(b.adreca.starts_with("ms-settings:") || b.adreca == "windowsdefender:")
                << b.adreca;
    }
    EXPECT_EQ(categories_solucions_vardel(),
              (QStringList{u"SO I IMATGE"_s, u"CONNEXIONS I DISPOSITIUS"_s, u"WINDOWS I SISTEMA"_s,
                           u"RENDIMENT I ARRENCADA"_s, u"SEGURETAT I ESTABILITAT"_s, u"PROGRAMES"_s,
                           u"NETEJA I ESPAI"_s, u"FITXERS I CARPETES"_s, u"NAVEGADOR"_s, u"CÒPIES I NÚVOL"_s,
                           u"ÚS DIARI"_s}));
    // A category is one run: the window groups problems under it in catalogue order.
    int canvis = 0;
    for (std::size_t i = 1; i < SOLUCIONS_RAPIDES_VARDEL.size(); ++i)
        canvis += SOLUCIONS_RAPIDES_VARDEL[i].categoria != SOLUCIONS_RAPIDES_VARDEL[i - 1].categoria;
    EXPECT_EQ(canvis, 10);
}

TEST(CatalegSolucions, ElsAliesApuntenAProblemesDelCataleg) {
    EXPECT_EQ(ALIASES_SOLUCIONS_RAPIDES_VARDEL.size(), 37u);
    std::size_t frases = 0;
    std::set<std::string_view> ids;
    for (const auto& a : ALIASES_SOLUCIONS_RAPIDES_VARDEL) {
        EXPECT_NE(_quick_issue_vardel(a.id), nullptr) << a.id;
        EXPECT_TRUE(ids.insert(a.id).second) << a.id;
        EXPECT_FALSE(a.frases.empty()) << a.id;
        frases += a.frases.size();
    }
    EXPECT_EQ(frases, 312u);
    EXPECT_TRUE(alies_solucio_vardel("reinici_pendent").empty());
    EXPECT_TRUE(alies_solucio_vardel("notificacions").empty());
    ASSERT_EQ(alies_solucio_vardel("cookies").size(), 11u);
    EXPECT_EQ(alies_solucio_vardel("cookies")[1], "cokis");
}

TEST(CatalegSolucions, CadaDeepEsDelRegistreICadaNomDelRegistreEsFa) {
    EXPECT_EQ(REGISTRE_OBRIDORS_VARDEL.size(), 20u);
    std::set<std::string_view> usats;
    int sense_deep = 0;
    for (const auto& p : SOLUCIONS_RAPIDES_VARDEL) {
        if (p.deep.empty()) {
            ++sense_deep;
            continue;
        }
        EXPECT_NE(std::ranges::find(REGISTRE_OBRIDORS_VARDEL, p.deep), REGISTRE_OBRIDORS_VARDEL.end())
            << p.deep;
        usats.insert(p.deep);
    }
    EXPECT_EQ(sense_deep, 8);
    EXPECT_EQ(usats.size(), REGISTRE_OBRIDORS_VARDEL.size());
    // Names outside the registry never reach the program's table.
    EXPECT_FALSE(obridor_registrat_vardel("obrir_sala_moduls_vardel").has_value());
    EXPECT_FALSE(obridor_registrat_vardel("").has_value());
    EXPECT_TRUE(obridor_registrat_vardel("obrir_impressores_windows").has_value());
    EXPECT_TRUE(obridor_registrat_vardel("obrir_temporals_vardel").has_value());
    // Every registered name is a window of the program.
    for (const std::string_view nom : REGISTRE_OBRIDORS_VARDEL) EXPECT_TRUE(obridor_registrat_vardel(nom).has_value()) << nom;
}

TEST(CatalegSolucions, BuscaPerIdentificador) {
    const ProblemaQuotidia* p = _quick_issue_vardel("reinici_pendent");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->titol, "Windows em demana reiniciar");
    EXPECT_EQ(_quick_issue_vardel("no_hi_es"), nullptr);
    EXPECT_EQ(_quick_issue_vardel(""), nullptr);

    EXPECT_EQ(etiqueta_deep_vardel(*_quick_issue_vardel("audio")), u"ANAR A LA SOLUCIÓ"_s);
    EXPECT_EQ(etiqueta_deep_vardel(*_quick_issue_vardel("cookies")), u"OBRIR COOKIES"_s);
    ASSERT_EQ(_quick_issue_vardel("segon_monitor")->settings.size(), 2u);
    EXPECT_EQ(_quick_issue_vardel("segon_monitor")->settings[0].etiqueta, "Pantalla");
    EXPECT_EQ(_quick_issue_vardel("pantalla")->settings[0].etiqueta, "Pantalla");
    const auto amb_emmagatzematge = std::ranges::count_if(SOLUCIONS_RAPIDES_VARDEL, [](const auto& q) {
        return std::ranges::any_of(q.settings, [](const auto& b) { return b.adreca == "ms-settings:storagesense"; });
    });
    EXPECT_EQ(amb_emmagatzematge, 5);
}

}  // namespace
}  // namespace vardel
