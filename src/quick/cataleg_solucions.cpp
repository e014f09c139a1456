/*
 * Looks up the fixed catalogue of problems by identifier and turns its texts and opener names into
 * what the interface uses. Results that are pointers or spans refer to the static tables, so
 * callers neither copy nor free them. The tables are short and each search is linear; on a
 * repeated identifier the first row wins.
 */
#include "quick/cataleg_solucions.h"

#include <QStringList>
#include <algorithm>

#include "comu/text.h"

namespace vardel {

namespace {

constexpr std::string_view kRegistre[] = {
    "obrir_maquinari_windows",
    "obrir_xarxa_windows",
    "obrir_dispositius_usb",
    "obrir_impressores_windows",
    "obrir_hora_sincronitzacio",
    "obrir_actualitzacions_windows",
    "obrir_analitzador_rapida_vardel",
    "obrir_bateria_energia",
    "obrir_errors_windows_rapida_vardel",
    "obrir_processos_serveis",
    "obrir_arrencada_windows_rapida_vardel",
    "obrir_seguretat_windows",
    "obrir_arrencades_apagades",
    "obrir_salut_discos_rapida_vardel",
    "obrir_programes_instal_lats",
    "obrir_temporals_vardel",
    "obrir_cookies_navegadors_vardel",
    "obrir_que_puc_esborrar_vardel",
    "obrir_fitxers_avancats",
    "obrir_carpetes_personals",
};

}  // namespace

// Built on the array above, so a name added there is registered with no further step.
const std::span<const std::string_view> REGISTRE_OBRIDORS_VARDEL{kRegistre};

const ProblemaQuotidia* _quick_issue_vardel(std::string_view issue_id) {
    if (issue_id.empty()) return nullptr;
    const auto it = std::ranges::find(SOLUCIONS_RAPIDES_VARDEL, issue_id, &ProblemaQuotidia::id);
    return it == SOLUCIONS_RAPIDES_VARDEL.end() ? nullptr : &*it;
}

std::span<const std::string_view> alies_solucio_vardel(std::string_view issue_id) {
    const auto it = std::ranges::find(ALIASES_SOLUCIONS_RAPIDES_VARDEL, issue_id, &AliesSolucio::id);
    if (it == ALIASES_SOLUCIONS_RAPIDES_VARDEL.end()) return {};
    return it->frases;
}

QString etiqueta_deep_vardel(const ProblemaQuotidia& problema) {
    return qs(problema.deep_label.empty() ? kEtiquetaDeepPerDefecte : problema.deep_label);
}

QStringList categories_solucions_vardel() {
    QStringList categories;
    // The list keeps the first occurrence of each category, so the order of the catalogue rows
    // decides the order shown.
    for (const auto& p : SOLUCIONS_RAPIDES_VARDEL) {
        const QString c = qs(p.categoria);
        if (!categories.contains(c)) categories.append(c);
    }
    return categories;
}

std::optional<ObridorModul> obridor_registrat_vardel(std::string_view nom) {
    // The registry is checked first, so a name the general table knows but this list lacks is
    // still refused.
    if (std::ranges::find(REGISTRE_OBRIDORS_VARDEL, nom) == REGISTRE_OBRIDORS_VARDEL.end())
        return std::nullopt;
    return obridor_per_nom(qs(nom));
}

}  // namespace vardel
