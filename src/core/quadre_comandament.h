#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "comu/obridors_per_nom.h"

class QWidget;

namespace vardel {

// One entry of the dashboard's navigation table: an alert's module key and the opener it
// reaches, always with the dashboard's parent (the main window) as parent.
struct DestiQuadre {
    QString clau;
    // The opener's name as the opener-by-name table knows it; for `espai`, the main
    // window's own `obrir_analitzador`.
    QString obridor;
    // The opener's flag (the automatic detail of BitLocker, the pending-reboot view).
    bool opcio = false;
};

// The table `mapping`, in its order.
const std::vector<DestiQuadre>& mapping_quadre_vardel();

// What `go(clau)` runs; no value for a key that is not in the table (it does nothing).
std::optional<ObridorModul> obridor_quadre_vardel(const QString& clau);

}  // namespace vardel
