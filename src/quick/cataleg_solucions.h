#pragma once

#include <QString>
#include <optional>
#include <span>
#include <string_view>

#include "comu/obridors_per_nom.h"

// The everyday problems the quick solutions start from, their everyday phrasings and the
// module windows they lead to. Program data, UTF-8, read-only: any thread may read it.
namespace vardel {

struct BotoConfiguracio {
    std::string_view etiqueta;
    std::string_view adreca;  // "ms-settings:…" or "windowsdefender:"
};

struct ProblemaQuotidia {
    std::string_view id;
    std::string_view categoria;
    std::string_view titol;
    std::string_view explicacio;
    std::span<const BotoConfiguracio> settings;
    std::string_view deep;        // a name of REGISTRE_OBRIDORS_VARDEL, empty for none
    std::string_view deep_label;  // empty: the default caption
};

struct AliesSolucio {
    std::string_view id;
    std::span<const std::string_view> frases;
};

extern const std::span<const ProblemaQuotidia> SOLUCIONS_RAPIDES_VARDEL;
extern const std::span<const AliesSolucio> ALIASES_SOLUCIONS_RAPIDES_VARDEL;
// The names of the module windows a problem may lead to.
extern const std::span<const std::string_view> REGISTRE_OBRIDORS_VARDEL;

inline constexpr std::string_view kEtiquetaDeepPerDefecte = "ANAR A LA SOLUCIÓ";

// The problem with this identifier; none for an unknown or empty one.
const ProblemaQuotidia* _quick_issue_vardel(std::string_view issue_id);

// The phrasings of a problem, in order; empty when it has none.
std::span<const std::string_view> alies_solucio_vardel(std::string_view issue_id);

// The caption of the problem's deep button.
QString etiqueta_deep_vardel(const ProblemaQuotidia& problema);

// The categories in the order they first occur in the catalogue.
QStringList categories_solucions_vardel();

// The opener of a registered name, resolved through the program's name-to-opener table;
// none for a name outside the registry or whose window is not in the program.
std::optional<ObridorModul> obridor_registrat_vardel(std::string_view nom);

}  // namespace vardel
