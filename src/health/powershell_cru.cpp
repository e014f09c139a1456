#include "health/powershell_cru.h"

#include "comu/nucli_executor.h"

namespace vardel {

ResultatPowerShellCru executar_powershell_cru(const QString& script, double timeout_segons,
                                              const EntornFill& entorn) {
    const ResultatFill f = executar_powershell(script, timeout_segons, entorn);
    ResultatPowerShellCru r;
    switch (f.estat) {
        case ResultatFill::Estat::TempsEsgotat:
            r.estat = ResultatPowerShellCru::Estat::TempsEsgotat;
            return r;
        case ResultatFill::Estat::NoTrobat:
        case ResultatFill::Estat::NoIniciat:
        case ResultatFill::Estat::SortidaTallada:
            r.estat = ResultatPowerShellCru::Estat::NoIniciat;
            r.error_inici = f.error.trimmed().isEmpty() ? QStringLiteral("No s'ha pogut iniciar PowerShell.")
                                                        : f.error.trimmed();
            return r;
        case ResultatFill::Estat::Acabat:
            break;
    }
    r.estat = ResultatPowerShellCru::Estat::Acabat;
    r.codi = f.codi;
    r.sortida = f.sortida.trimmed();
    r.errors = f.errors.trimmed();
    return r;
}

}  // namespace vardel
