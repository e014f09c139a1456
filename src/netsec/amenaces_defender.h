#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/json.h"
#include "comu/valors.h"

// The detections of Microsoft Defender's local history, each joined with what Defender
// knows of its threat, read only: never scans, quarantines, restores or removes anything.
// No state: any thread; the reader never throws.
namespace vardel {

extern const QString SCRIPT_AMENACES_DEFENDER;

struct DeteccioAmenaca {
    QString id;
    QString name;
    std::optional<bool> active;
    std::optional<bool> action_success;
    std::optional<long long> severity;
    std::optional<long long> category;
    std::optional<long long> status_id;
    std::optional<DataHoraIso> initial;
    std::optional<DataHoraIso> last;
    QStringList resources;
    QString criterion;
};

struct LecturaAmenacesDefender : LecturaAmbErrors {
    bool historial_llegit = false;  // the detection history answered, even with none
    std::vector<DeteccioAmenaca> detections;  // newest first, undated ones last
};

LecturaAmenacesDefender llegir_amenaces_defender_windows();
// What the script printed (also used by the tests).
LecturaAmenacesDefender _amenaces_de_json(const json& valor);

QString _criteri_amenaca_vardel(const DeteccioAmenaca& item);

}  // namespace vardel
