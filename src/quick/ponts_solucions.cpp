// The quick solutions open every deeper window with the main window as parent alone: these
// bridges reach the viewers that live elsewhere in that form.
#include <QMetaObject>
#include <QWidget>
#include <stdexcept>

#include "health/obridors.h"
#include "quick/obridors.h"

namespace vardel {

void obrir_arrencada_windows_rapida_vardel(QWidget* parent) {
    veure_arrencada_windows(parent);
}

void obrir_salut_discos_rapida_vardel(QWidget* parent) {
    veure_salut_discos(parent);
}

void obrir_errors_windows_rapida_vardel(QWidget* parent) {
    veure_errors_windows(parent);
}

void obrir_analitzador_rapida_vardel(QWidget* parent) {
    // The main window's own operation, found by name: this area may not include the control
    // room, and any other window has no analyser to offer.
    if (parent == nullptr || parent->metaObject()->indexOfMethod("obrir_analitzador()") < 0 ||
        !QMetaObject::invokeMethod(parent, "obrir_analitzador", Qt::DirectConnection))
        throw std::runtime_error("No s'ha trobat l'analitzador d'espai de Vardel.");
}

}  // namespace vardel
