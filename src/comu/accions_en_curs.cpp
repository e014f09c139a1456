#include "comu/accions_en_curs.h"

#include <mutex>

#include "comu/missatges.h"

namespace vardel {

namespace {

std::mutex& mutex_accions() {
    static std::mutex m;
    return m;
}
// Guarded by mutex_accions().
QStringList& accions() {
    static QStringList a;
    return a;
}

}  // namespace

AccioEnCurs::AccioEnCurs(QString descripcio) : descripcio_(std::move(descripcio)) {
    std::lock_guard<std::mutex> bloqueig(mutex_accions());
    accions().append(descripcio_);
}

AccioEnCurs::~AccioEnCurs() {
    std::lock_guard<std::mutex> bloqueig(mutex_accions());
    accions().removeOne(descripcio_);
}

QStringList accions_en_curs() {
    std::lock_guard<std::mutex> bloqueig(mutex_accions());
    return accions();
}

bool confirmar_sortida_amb_accions(QWidget* pare) {
    const QStringList vives = accions_en_curs();
    if (vives.isEmpty()) return true;
    return pregunta_si_no(
        pare, QStringLiteral("Vardel - Acció en marxa"),
        QStringLiteral("Encara treballa a Windows: %1.\n\nSi surts ara, Vardel l'aturarà a mig camí i no "
                       "en desarà l'informe. Si esperes que acabi, Vardel en desarà l'informe.\n\n"
                       "Vols sortir igualment?")
            .arg(vives.join(QStringLiteral(", "))));
}

}  // namespace vardel
