// The Windows errors investigation reads records of other areas' modules; health may not
// include them, so the program hands it their readers here.
#include "health/errors_windows_investigacio.h"
#include "inventory/processos_serveis.h"

namespace vardel {

void instal_lar_lectors_investigacio_vardel() {
    LectorsInvestigacio& l = lectors_externs_investigacio();
    l.serveis = [] {
        auto llegits = llegir_serveis_vardel();
        ParellLectura<std::vector<ServeiInvestigat>> r;
        r.error = std::move(llegits.error);
        r.dades.reserve(llegits.dades.size());
        for (const ServeiWindows& s : llegits.dades)
            r.dades.push_back(ServeiInvestigat{s.name, s.display_name, s.status, s.start_type, s.pid});
        return r;
    };
}

}  // namespace vardel
