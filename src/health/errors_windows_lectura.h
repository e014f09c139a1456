#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "comu/executors.h"

// What the event-log readers of this area share until the common reader kit lands: the
// "only on Windows" text and the reading of a script that answers in one envelope
// {"Events": [...], "Error": text, "ErrorId": FullyQualifiedErrorId}.
namespace vardel {

inline const QString NOMES_WINDOWS_ERRORS = QStringLiteral("Aquesta funció només està disponible a Windows.");

// The end of every event-log script: $vardel_events holds the objects to print and the
// catch of the query has set $vardel_error; one compressed document is printed.
QString final_script_esdeveniments(int profunditat);

struct RespostaEsdeveniments {
    std::vector<nlohmann::json> elements;
    std::optional<QString> error;
    // The events were neither a list nor one record (a text, a number).
    bool forma_inesperada = false;
};

// Runs the script through the shared runner. Get-WinEvent answers an empty period with the
// error NoMatchingEventsFound: only that identifier (never its localised text) means "no
// events"; any other failure caught inside the script is an error, never a clean empty
// result. An answer without the envelope (a bare list or object) is read as the events.
RespostaEsdeveniments llegir_esdeveniments_ps(const QString& script, double timeout,
                                              const EntornFill& entorn);

// The envelope's reading, apart from the runner (tests, and readers with their own runs).
RespostaEsdeveniments interpretar_esdeveniments(const nlohmann::json& valor);

}  // namespace vardel
