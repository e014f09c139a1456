#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "comu/reinici_pendent.h"
#include "health/actualitzacions.h"

class QWidget;

// The updates window's parts that its tests and its pending-reboot view reach. GUI thread,
// except the reader.
namespace vardel {

// One reading of the updates window: the history and the pending-reboot record.
struct LecturaActualitzacions {
    bool llegida = false;  // false only in the empty record shown before the first reading
    std::vector<EntradaHistorialActualitzacio> items;
    EstatReiniciPendent reboot;
    QStringList errors;
    bool error_historial = false;  // the history could not be read: its counts are unknown
    bool error_reinici = false;    // nor could any pending-reboot signal
};

// Worker thread: both readers, with a status message before each.
LecturaActualitzacions llegir_actualitzacions_vardel(const std::function<void(const QString&)>& estat);

using RegistreReiniciActual = std::function<EstatReiniciPendent()>;

// The pending-reboot view over `pare` (the updates window), built from the record
// `registre` gives now; "Investigar fitxer" asks it again when pressed.
QWidget* veure_reinici_pendent(QWidget* pare, RegistreReiniciActual registre);
// "Investigar fitxer" over `vista`: the chooser when there are several operations and no
// position, else the investigation of the one at `index` (the first for any bad position).
// Null when nothing opened.
QWidget* investigar_operacio(QWidget* vista, const RegistreReiniciActual& registre,
                             std::optional<long long> index = std::nullopt);
// The investigation window of one path, with its own worker.
QWidget* obrir_investigacio_fitxer(QWidget* pare, const QString& ruta);

}  // namespace vardel
