#include "core/lectors_investigacio.h"

#include "health/errors_windows_investigacio.h"
#include "netsec/xarxa.h"

namespace vardel {

void instal_lar_lectors_investigacio_vardel() {
    establir_lectors_altres_arees([](LectorsInvestigacio& l) {
        l.xarxa = [] {
            const auto r = llegir_xarxa_windows();
            ParellLectura<std::vector<AdaptadorInvestigat>> sortida;
            sortida.error = r.error;
            for (const AdaptadorXarxa& a : r.dades)
                sortida.dades.push_back({a.name, a.description, a.status, a.link_speed, a.ipv4});
            return sortida;
        };
    });
}

}  // namespace vardel
