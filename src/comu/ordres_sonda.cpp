#include "comu/ordres_sonda.h"

#include <cmath>

#include "comu/format.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

namespace {

// The probe pair from the core's result: output, then standard error on its own line.
ResultatSonda sonda_de(const ResultatFill& r, double timeout) {
    ResultatSonda resultat;
    switch (r.estat) {
        case ResultatFill::Estat::Acabat:
            break;
        case ResultatFill::Estat::TempsEsgotat: {
            const double segons = std::isfinite(timeout) && timeout > 0 ? std::min(timeout, 1e6) : 0.0;
            resultat.text =
                QStringLiteral("El programa ha superat el límit de %1 segons.").arg(numero_curt(segons));
            return resultat;
        }
        default:
            resultat.text = r.error;
            return resultat;
    }
    QString text = r.sortida.trimmed();
    const QString errors = r.errors.trimmed();
    if (!errors.isEmpty()) text += u'\n' + errors;
    resultat.codi = r.codi;
    resultat.text = text.trimmed();
    return resultat;
}

}  // namespace

ResultatSonda _dash_run(const QStringList& args, double timeout, const EntornFill& entorn) {
    try {
        if (!plataforma::Entorn::actual().es_windows()) return {};
        OrdreFill ordre;
        ordre.args = args;
        ordre.timeout = timeout;
        ordre.entorn = entorn;
        return sonda_de(executar_fill(ordre), timeout);
    } catch (const std::exception& e) {
        return {-1, qs(e.what())};
    }
}

ResultatSonda _dash_powershell(const QString& script, double timeout, const EntornFill& entorn) {
    try {
        if (!plataforma::Entorn::actual().es_windows()) return {};
        return sonda_de(executar_powershell(script, timeout, entorn, false), timeout);
    } catch (const std::exception& e) {
        return {-1, qs(e.what())};
    }
}

}  // namespace vardel
