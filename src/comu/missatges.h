#pragma once

#include <QString>

class QWidget;

namespace vardel {

// Message boxes with Catalan buttons and plain text, over `parent`, through the dialog seam
// (comu/dialegs.h). GUI thread only.
void missatge_info(QWidget* parent, const QString& titol, const QString& text);
void missatge_avis(QWidget* parent, const QString& titol, const QString& text);
void missatge_error(QWidget* parent, const QString& titol, const QString& text);
// "Sí" / "No"; true only for "Sí". `per_defecte_si` chooses the default button.
bool pregunta_si_no(QWidget* parent, const QString& titol, const QString& text, bool per_defecte_si = false);

}  // namespace vardel
