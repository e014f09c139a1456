// Openers of the modules that are not built yet. Each one is removed from here when its
// module lands; nothing else in the program may hold a placeholder.
#include "comu/missatges.h"
#include "core/obridors.h"
#include "health/obridors.h"
#include "inventory/obridors.h"
#include "netsec/obridors.h"
#include "quick/obridors.h"
#include "space/obridors.h"

namespace vardel {

namespace {
void mostrar_pendent(QWidget* parent) {
    missatge_info(parent, QStringLiteral("Vardel"),
                  QStringLiteral("Aquest mòdul encara no està disponible."));
}
}  // namespace

// quick
void obrir_solucions_rapides_vardel(QWidget* parent) {
    mostrar_pendent(parent);
}

}  // namespace vardel
