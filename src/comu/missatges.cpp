#include "comu/missatges.h"

#include "comu/dialegs.h"

namespace vardel {

void missatge_info(QWidget* parent, const QString& titol, const QString& text) {
    mostrar_dialeg({TipusDialeg::Info, parent, titol, text});
}

void missatge_avis(QWidget* parent, const QString& titol, const QString& text) {
    mostrar_dialeg({TipusDialeg::Avis, parent, titol, text});
}

void missatge_error(QWidget* parent, const QString& titol, const QString& text) {
    mostrar_dialeg({TipusDialeg::Error, parent, titol, text});
}

bool pregunta_si_no(QWidget* parent, const QString& titol, const QString& text, bool per_defecte_si) {
    return mostrar_dialeg({TipusDialeg::Pregunta, parent, titol, text, per_defecte_si});
}

}  // namespace vardel
