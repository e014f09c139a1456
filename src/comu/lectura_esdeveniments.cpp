#include "comu/lectura_esdeveniments.h"

#include "comu/json.h"

namespace vardel {

QString final_script_esdeveniments(int profunditat) {
    return QStringLiteral(
               "$vardel_sortida=[ordered]@{Events=@($vardel_events);Error=$vardel_error;ErrorId=$vardel_"
               "error_id};"
               "$vardel_sortida|ConvertTo-Json -Depth %1 -Compress")
        .arg(profunditat);
}

RespostaEsdeveniments interpretar_esdeveniments(const nlohmann::json& valor) {
    RespostaEsdeveniments r;
    const nlohmann::json* valor_events = &valor;
    if (valor.is_object() &&
        (valor.contains("Events") || valor.contains("Error") || valor.contains("ErrorId"))) {
        const QString id = text_json(valor, "ErrorId").trimmed();
        const QString error = text_json(valor, "Error").trimmed();
        if (id.startsWith(QStringLiteral("NoMatchingEventsFound"), Qt::CaseInsensitive)) return r;
        if (!id.isEmpty() || !error.isEmpty()) {
            r.error = error.isEmpty() ? id : error;
            return r;
        }
        valor_events = &camp_json(valor, "Events");
    }
    if (!valor_events->is_null() && !valor_events->is_array() && !valor_events->is_object()) {
        r.forma_inesperada = true;
        return r;
    }
    r.elements = llista_json(*valor_events);
    return r;
}

RespostaEsdeveniments llegir_esdeveniments_ps(const QString& script, double timeout,
                                              const EntornFill& entorn) {
    return llegir_esdeveniments_ps(script, timeout, entorn, regles_ps_compartides(timeout));
}

RespostaEsdeveniments llegir_esdeveniments_ps(const QString& script, double timeout, const EntornFill& entorn,
                                              const ReglesPowerShellJson& regles) {
    const RespostaPowerShell resposta = executar_powershell_json(script, timeout, regles, entorn);
    if (resposta.error) return {{}, resposta.error};
    if (!resposta.valor) return {};
    return interpretar_esdeveniments(*resposta.valor);
}

}  // namespace vardel
