#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

#include "comu/defender_windows.h"
#include "comu/executors.h"
#include "comu/ordres_sonda.h"

// The status probes' own runners and the Microsoft Defender reading with its
// process-wide confirmation. Everything here runs on worker threads and never throws.
namespace vardel {

struct LecturaDefenderConfirmada : LecturaDefender {
    bool retried = false;       // the second look after the wait
    bool retry_needed = false;  // only in a STARTING answer
    int retry_after_ms = 0;
    std::optional<QString> first_state;  // only in a STARTING answer
};

// The script of one reading: prints {"Status": {...} or null, "WinDefendService": text or
// null, "AntivirusProducts": [{displayName, productState, pathToSignedProductExe}] or null
// (Security Center's antivirus products; null where it cannot be asked, as on Server).
extern const QString SCRIPT_DEFENDER;

// One reading (12 s at most); off Windows NO_DATA "sense dada" at once.
LecturaDefender _dash_llegir_defender_windows();

// The names of the antivirus products other than Microsoft's own that Security Center
// reports on (bits 12-15 of productState are 1); empty when none, or when the list is
// missing or not a list.
QStringList _dash_altres_antivirus_actius(const nlohmann::json& productes);

// Classifies the raw facts the script prints; anything else gives NO_DATA. Defender not
// ACTIVE while another antivirus is on gives OTHER_ANTIVIRUS.
LecturaDefender _dash_classificar_defender_windows(const nlohmann::json& data);

// One reading with the non-blocking 8-second confirmation shared by the whole process:
// a doubtful first answer comes back STARTING with the time to ask again; the same
// doubtful state 8 s or more later is reported as it is, and stays reported at once
// until a reading gives another state.
LecturaDefenderConfirmada _dash_defender_confirmat_windows();

// Forgets the shared mark (a new process's state); for tests.
void _dash_reiniciar_confirmacio_defender();

}  // namespace vardel
