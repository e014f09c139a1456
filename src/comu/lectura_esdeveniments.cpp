#include "comu/lectura_esdeveniments.h"

#include <algorithm>

#include "comu/emmascarament.h"
#include "comu/json.h"
#include "comu/text.h"

namespace vardel {

QString final_script_esdeveniments(int profunditat) {
    return QStringLiteral(
               "$vardel_sortida=[ordered]@{Events=@($vardel_events);Error=$vardel_error;ErrorId=$vardel_"
               "error_id};"
               "$vardel_sortida|ConvertTo-Json -Depth %1 -Compress")
        .arg(profunditat);
}

QString consulta_script_esdeveniments(const QString& consulta) {
    return QStringLiteral("if($null -eq $vardel_error){try{$vardel_events+=@(") + consulta +
           QStringLiteral(
               ")}catch{if(-not ([string]$_.FullyQualifiedErrorId).StartsWith('NoMatchingEventsFound')){"
               "$vardel_error=[string]$_.Exception.Message;$vardel_error_id=[string]$_.FullyQualifiedErrorId}}};");
}

QString consultes_sistema_per_ids(std::initializer_list<QStringView> ids, const QString& resta) {
    QString script;
    for (const QStringView llista : ids)
        script += consulta_script_esdeveniments(
            QStringLiteral("Get-WinEvent -FilterHashtable @{LogName='System';Id=@(%1);StartTime=$inici} ").arg(llista) +
            resta);
    return script;
}

QString final_consultes_esdeveniments(int profunditat) {
    return QStringLiteral("if($null -ne $vardel_error){$vardel_events=@()};") + final_script_esdeveniments(profunditat);
}

QString text_tall_llista(const TallLlista& tall) {
    return QStringLiteral("les %1 més recents, des del %2").arg(tall.limit).arg(tall.des_de);
}

const QString TEXT_SENSE_SOBRE_ESDEVENIMENTS =
    QStringLiteral("PowerShell ha acabat sense donar la resposta de la consulta: no s'ha llegit cap esdeveniment.");

RespostaEsdeveniments interpretar_esdeveniments(const nlohmann::json& valor, SenseSobre sense_sobre) {
    RespostaEsdeveniments r;
    const bool sobre =
        valor.is_object() && (valor.contains("Events") || valor.contains("Error") || valor.contains("ErrorId"));
    if (!sobre) {
        if (sense_sobre == SenseSobre::Exigit) {
            r.sense_sobre = true;
            r.error = TEXT_SENSE_SOBRE_ESDEVENIMENTS;
            return r;
        }
        // No output reached here as an empty list; a null is an answer that held nothing.
        if (!valor.is_array() && !valor.is_object()) {
            r.forma_inesperada = true;
            return r;
        }
        r.elements = llista_json(valor);
        return r;
    }
    const QString id = text_json(valor, "ErrorId").trimmed();
    const QString error = text_json(valor, "Error").trimmed();
    if (id.startsWith(QStringLiteral("NoMatchingEventsFound"), Qt::CaseInsensitive)) return r;
    if (!id.isEmpty() || !error.isEmpty()) {
        r.error = error.isEmpty() ? id : error;
        return r;
    }
    if (sense_sobre == SenseSobre::Exigit && !valor.contains("Events")) {
        r.sense_sobre = true;
        r.error = TEXT_SENSE_SOBRE_ESDEVENIMENTS;
        return r;
    }
    const nlohmann::json& events = camp_json(valor, "Events");
    if (!events.is_null() && !events.is_array() && !events.is_object()) {
        r.forma_inesperada = true;
        return r;
    }
    r.elements = llista_json(events);
    // Events that are all texts are records ConvertTo-Json wrote past its depth: none was read.
    if (!r.elements.empty() &&
        std::all_of(r.elements.begin(), r.elements.end(), [](const nlohmann::json& e) { return e.is_string(); })) {
        r.elements.clear();
        r.forma_inesperada = true;
    }
    return r;
}

namespace {

// An event's message quotes whatever a program logged, a recovery password too: no text of
// an event reader leaves it unmasked.
void emmascarar_textos(nlohmann::json& valor) {
    if (valor.is_string()) {
        valor = u8(emmascarar_secrets(qs(valor.get_ref<const std::string&>())));
    } else if (valor.is_array() || valor.is_object()) {
        for (nlohmann::json& v : valor) emmascarar_textos(v);
    }
}

}  // namespace

RespostaEsdeveniments llegir_esdeveniments_ps(const QString& script, double timeout,
                                              const EntornFill& entorn) {
    return llegir_esdeveniments_ps(script, timeout, entorn, regles_ps_compartides(timeout),
                                   SenseSobre::Exigit);
}

RespostaEsdeveniments llegir_esdeveniments_ps(const QString& script, double timeout, const EntornFill& entorn,
                                              const ReglesPowerShellJson& regles, SenseSobre sense_sobre) {
    const RespostaPowerShell resposta = executar_powershell_json(script, timeout, regles, entorn);
    if (resposta.error) return {{}, emmascarar_secrets(*resposta.error)};
    RespostaEsdeveniments r = interpretar_esdeveniments(resposta.valor.value_or(nullptr), sense_sobre);
    if (r.error) r.error = emmascarar_secrets(*r.error);
    for (nlohmann::json& e : r.elements) emmascarar_textos(e);
    return r;
}

}  // namespace vardel
