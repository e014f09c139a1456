#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/json.h"

// What Microsoft Defender is told not to scan, read only: never adds or removes an
// exclusion. No state: any thread; the reader never throws.
namespace vardel {

extern const QString SCRIPT_EXCLUSIONS_DEFENDER;

struct ExclusioDefender {
    QString criterion = QStringLiteral("VIGILAR");
    QString type;  // "Ruta", "Procés", "Extensió", "IP"
    QString value;
};

struct LecturaExclusionsDefender : LecturaAmbErrors {
    std::vector<ExclusioDefender> items;
    std::optional<bool> realtime_disabled;
    QString cfa;
    QString pua;
    // Windows hid the lists behind its "N/A: Must be an administrator" placeholder.
    bool cal_administrador = false;
};

LecturaExclusionsDefender llegir_exclusions_defender();
// What the script printed (also used by the tests).
LecturaExclusionsDefender _exclusions_de_json(const json& valor);

}  // namespace vardel
