// Openers by name: the dashboard's alerts and the quick-solutions catalogue name the
// window to open, so the table lives here, above every area.
#include <QHash>

#include "comu/obridors_per_nom.h"
#include "core/obridors.h"
#include "health/obridors.h"
#include "inventory/obridors.h"
#include "netsec/obridors.h"
#include "quick/obridors.h"
#include "space/obridors.h"

namespace vardel {

// Gives the opener registered under `nom`, or no value when there is none. Nothing is opened here:
// the caller gets a copy of the callable and runs it with the parent widget. The match is exact
// and case-sensitive: "obrir_dns_hosts" yields &obrir_dns_hosts, while "Obrir_dns_hosts" and an
// empty name yield no value.
std::optional<ObridorModul> obridor_per_nom(const QString& nom) {
    // Built on the first call and kept for the life of the program; C++ makes that first build
    // safe between threads, and the const table is only read afterwards. The keys are plain text,
    // so the compiler catches a renamed function but not a key that no longer matches what callers
    // store: change both together. If a key were listed twice, the later entry would win. The two
    // lambda entries make an ordinary call with the widget alone, which lets overloads or default
    // arguments apply where a bare function address could not.
    static const QHash<QString, ObridorModul> taula{
        {QStringLiteral("obrir_sala_moduls_vardel"), &obrir_sala_moduls_vardel},
        {QStringLiteral("obrir_quadre_comandament_vardel"), &obrir_quadre_comandament_vardel},
        {QStringLiteral("obrir_com_funciona_vardel"), &obrir_com_funciona_vardel},
        {QStringLiteral("obrir_temporals_vardel"), &obrir_temporals_vardel},
        {QStringLiteral("obrir_carpetes_personals"), &obrir_carpetes_personals},
        {QStringLiteral("obrir_fitxers_avancats"), &obrir_fitxers_avancats},
        {QStringLiteral("veure_arrencada_windows"), &veure_arrencada_windows},
        {QStringLiteral("veure_salut_discos"), &veure_salut_discos},
        {QStringLiteral("veure_errors_windows"), &veure_errors_windows},
        {QStringLiteral("obrir_restauracio_windows"), &obrir_restauracio_windows},
        {QStringLiteral("obrir_actualitzacions_windows"),
         [](QWidget* p) { obrir_actualitzacions_windows(p); }},
        {QStringLiteral("obrir_arrencades_apagades"), &obrir_arrencades_apagades},
        {QStringLiteral("obrir_integritat_windows"), &obrir_integritat_windows},
        {QStringLiteral("obrir_cbs_sfc_windows"), &obrir_cbs_sfc_windows},
        {QStringLiteral("obrir_processos_serveis"), &obrir_processos_serveis},
        {QStringLiteral("obrir_dispositius_usb"), &obrir_dispositius_usb},
        {QStringLiteral("obrir_bateria_energia"), &obrir_bateria_energia},
        {QStringLiteral("obrir_programes_instal_lats"), &obrir_programes_instal_lats},
        {QStringLiteral("obrir_maquinari_windows"), &obrir_maquinari_windows},
        {QStringLiteral("obrir_tasques_programades_windows"), &obrir_tasques_programades_windows},
        {QStringLiteral("obrir_controladors_windows"), &obrir_controladors_windows},
        {QStringLiteral("obrir_impressores_windows"), &obrir_impressores_windows},
        {QStringLiteral("obrir_memoria_virtual"), &obrir_memoria_virtual},
        {QStringLiteral("obrir_xarxa_windows"), &obrir_xarxa_windows},
        {QStringLiteral("obrir_seguretat_windows"), &obrir_seguretat_windows},
        {QStringLiteral("obrir_bitlocker_windows"), [](QWidget* p) { obrir_bitlocker_windows(p); }},
        {QStringLiteral("obrir_hora_sincronitzacio"), &obrir_hora_sincronitzacio},
        {QStringLiteral("obrir_amenaces_defender_windows"), &obrir_amenaces_defender_windows},
        {QStringLiteral("obrir_usuaris_windows"), &obrir_usuaris_windows},
        {QStringLiteral("obrir_connexions_ports"), &obrir_connexions_ports},
        {QStringLiteral("obrir_comparticions_windows"), &obrir_comparticions_windows},
        {QStringLiteral("obrir_activacio_windows"), &obrir_activacio_windows},
        {QStringLiteral("obrir_tpm_secureboot"), &obrir_tpm_secureboot},
        {QStringLiteral("obrir_regles_tallafoc"), &obrir_regles_tallafoc},
        {QStringLiteral("obrir_dns_hosts"), &obrir_dns_hosts},
        {QStringLiteral("obrir_exclusions_defender"), &obrir_exclusions_defender},
        {QStringLiteral("obrir_acces_remot_windows"), &obrir_acces_remot_windows},
        {QStringLiteral("obrir_solucions_rapides_vardel"), &obrir_solucions_rapides_vardel},
        {QStringLiteral("obrir_arrencada_windows_rapida_vardel"), &obrir_arrencada_windows_rapida_vardel},
        {QStringLiteral("obrir_salut_discos_rapida_vardel"), &obrir_salut_discos_rapida_vardel},
        {QStringLiteral("obrir_errors_windows_rapida_vardel"), &obrir_errors_windows_rapida_vardel},
        {QStringLiteral("obrir_analitzador_rapida_vardel"), &obrir_analitzador_rapida_vardel},
        {QStringLiteral("obrir_cookies_navegadors_vardel"), &obrir_cookies_navegadors_vardel},
        {QStringLiteral("obrir_que_puc_esborrar_vardel"), &obrir_que_puc_esborrar_vardel},
    };
    // An iterator keeps "not there" apart from a stored value; value() would answer an unknown
    // name with a default-made opener, which the caller could not tell from a real one.
    const auto it = taula.constFind(nom);
    // An unknown name is an ordinary answer, not an error: nothing is logged or thrown, and the
    // caller has to test the optional before calling it.
    if (it == taula.constEnd()) return std::nullopt;
    // A QHash iterator dereferences to the value, not to a key and value pair as in the standard
    // maps.
    return *it;
}

}  // namespace vardel
