#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include <exception>

#include "comu/executors.h"
#include "comu/lector_windows.h"
#include "comu/nucli_executor.h"
#include "plataforma/entorn.h"

// What the event-log readers share: the reading of a script that answers in
// one envelope {"Events": [...], "Error": text, "ErrorId": FullyQualifiedErrorId}.
namespace vardel {

// The end of every event-log script: $vardel_events holds the objects to print and the
// catch of the query has set $vardel_error; one compressed document is printed.
QString final_script_esdeveniments(int profunditat);

// A list of events that reached its limit: only its newest `limit`, back to `des_de` (the
// oldest one's date as the window shows it), were read of the period.
struct TallLlista {
    int limit = 0;
    QString des_de;
    bool operator==(const TallLlista&) const = default;
};

// "les 300 més recents, des del 2026-10-02 14:03": said where the count of such a list stands.
QString text_tall_llista(const TallLlista& tall);

// The cut of a list of events that reached its `limit`: back to the oldest `time` ("yyyy-MM-dd
// HH:mm:ss") of the events `llegit` keeps, "—" when none has one.
template <class Esdeveniment, class Filtre>
TallLlista tall_fins_al_mes_antic(int limit, const std::vector<Esdeveniment>& events, Filtre llegit) {
    QString darrer;
    for (const Esdeveniment& e : events) {
        if (llegit(e) && !e.time.isEmpty() && (darrer.isEmpty() || e.time < darrer)) darrer = e.time;
    }
    return TallLlista{limit, darrer.isEmpty() ? QStringLiteral("—") : darrer.left(16)};
}

// One query of a script that asks several, each with its own limit: it runs while none has
// failed and adds its events (the objects `consulta` gives) to $vardel_events. Get-WinEvent's
// NoMatchingEventsFound is no failure; any other sets $vardel_error, and
// `final_consultes_esdeveniments` then drops what the earlier queries gave.
QString consulta_script_esdeveniments(const QString& consulta);
// One such query per list of ids of the System log since $inici, each "Get-WinEvent
// -FilterHashtable @{…} " followed by `resta` (its limit, -ErrorAction Stop and its objects).
QString consultes_sistema_per_ids(std::initializer_list<QStringView> ids, const QString& resta);
QString final_consultes_esdeveniments(int profunditat);

// What an answer without the envelope means to a reader.
enum class SenseSobre : std::uint8_t {
    // The reader's own rule: no output is no events and a bare list or record is the
    // events; any other bare value (null, a text, a number) is an unexpected shape.
    LlistaNua,
    // The envelope is the evidence that the query ran: without it nothing was read, and
    // the answer is an error (`sense_sobre`).
    Exigit,
};

// Said when an envelope was required and the answer had none.
extern const QString TEXT_SENSE_SOBRE_ESDEVENIMENTS;

struct RespostaEsdeveniments {
    std::vector<nlohmann::json> elements;
    std::optional<QString> error;
    // The events were neither a list nor one record (a text, a number).
    bool forma_inesperada = false;
    // The envelope was required and missing (`error` holds TEXT_SENSE_SOBRE_ESDEVENIMENTS).
    bool sense_sobre = false;
};

// Runs the script through the shared runner, or by `regles` (comu/nucli_executor.h) for a
// reader with rules of its own. Get-WinEvent answers an empty period with the
// error NoMatchingEventsFound: only that identifier (never its localised text) means "no
// events"; any other failure caught inside the script is an error, never a clean empty
// result. An answer without the envelope is read by `sense_sobre`: every script that ends
// with `final_script_esdeveniments` prints it, so without it nothing was read.
RespostaEsdeveniments llegir_esdeveniments_ps(const QString& script, double timeout,
                                              const EntornFill& entorn);
RespostaEsdeveniments llegir_esdeveniments_ps(const QString& script, double timeout, const EntornFill& entorn,
                                              const ReglesPowerShellJson& regles,
                                              SenseSobre sense_sobre = SenseSobre::Exigit);

// The events of a period (`dies`) up to `maxim`, each object converted by `convertir`, the
// script read by `regles` and its envelope required; events that are neither a list nor one
// record give `text_inesperat`. Off Windows the kit's text. Never throws.
template <class T, class F>
ParellLectura<std::vector<T>> llegir_esdeveniments_periode(const QString& script,
                                                           const ReglesPowerShellJson& regles, double timeout,
                                                           int dies, int maxim, const QString& text_inesperat,
                                                           F convertir) {
    ParellLectura<std::vector<T>> r;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.error = NOMES_WINDOWS;
            return r;
        }
        const RespostaEsdeveniments resposta =
            llegir_esdeveniments_ps(script, timeout,
                                    {{QStringLiteral("VARDEL_DIES"), QString::number(dies)},
                                     {QStringLiteral("VARDEL_MAXIM"), QString::number(maxim)}},
                                    regles, SenseSobre::Exigit);
        if (resposta.error) {
            r.error = resposta.error;
            return r;
        }
        if (resposta.forma_inesperada) {
            r.error = text_inesperat;
            return r;
        }
        for (const auto& e : resposta.elements) {
            if (e.is_object()) r.dades.push_back(convertir(e));
        }
    } catch (const std::exception& e) {
        r.dades.clear();
        r.error = QString::fromUtf8(e.what());
    }
    return r;
}

// The envelope's reading, apart from the runner (tests, and readers with their own runs). A
// JSON null stands for an answer that gave no value.
RespostaEsdeveniments interpretar_esdeveniments(const nlohmann::json& valor,
                                                SenseSobre sense_sobre = SenseSobre::LlistaNua);

}  // namespace vardel
