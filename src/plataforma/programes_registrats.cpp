#include "plataforma/programes_registrats.h"

namespace vardel::plataforma {

LecturaDesinstal_lacio llegir_entrades_desinstal_lacio() {
    LecturaDesinstal_lacio lectura;
    const Registre& registre = Registre::actual();
    lectura.error = registre.no_disponible();
    if (!lectura.error.empty()) return lectura;

    struct Area {
        const char* nom;
        ArrelRegistre arrel;
        VistaRegistre vista;
    };
    std::vector<Area> arees;
    if (registre.vistes_separades()) arees.push_back({"HKLM 64", ArrelRegistre::LocalMachine, VistaRegistre::Bits64});
    arees.push_back({"HKLM 32", ArrelRegistre::LocalMachine, VistaRegistre::Bits32});
    arees.push_back({"HKCU", ArrelRegistre::CurrentUser, VistaRegistre::Propia});

    const std::string arrel_clau = CLAU_DESINSTAL_LACIO;
    for (const Area& a : arees) {
        const auto noms = registre.subclaus_vista(a.arrel, arrel_clau, a.vista);
        if (!noms.valor) continue;
        for (const std::string& nom : *noms.valor) {
            auto valors = registre.valors_clau(a.arrel, arrel_clau + '\\' + nom, a.vista);
            if (!valors.valor) continue;
            lectura.entrades.push_back({a.nom, nom, std::move(*valors.valor)});
        }
    }
    return lectura;
}

}  // namespace vardel::plataforma
