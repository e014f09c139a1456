#pragma once

#include <QString>
#include <QStringList>

#include "space/decisions_duplicats.h"
#include "space/fitxers_avancats.h"

// The plain-text report of one advanced analysis, for the user to keep; the program never
// reads it back.
namespace vardel {

// The report's lines for a result and the stored decisions, dated `data` (local
// "yyyy-MM-dd HH:mm:ss"). A stopped analysis says so at its top.
QStringList linies_informe_fitxers_avancats(const ResultatFitxersAvancats& data,
                                            const DecisionsDuplicats& decisions, const QString& moment);

// Writes "fitxers_avancats_<yyyyMMdd_HHmmss>.txt" in the folder "fitxers_avancats" of the
// data folder (`carpeta` when given) with the decisions stored now, through a `.tmp` and one
// move that never replaces anything: a second report in the same second gets "_2", "_3"...
// Returns the report's path; throws std::runtime_error with the failure's text, also when the
// stored decisions cannot be read now (a file another program holds is asked again for a
// moment: for a worker).
QString guardar_informe_fitxers_avancats(const ResultatFitxersAvancats& data, const QString& carpeta = {});

}  // namespace vardel
