#pragma once

#include <QString>

namespace vardel {

class FinestraModul;

// Each card's detail (and its value too when `valors` is true) wraps at `amplada` pixels,
// and the card grows by the lines the wrap adds.
void limitar_textos_targetes(FinestraModul& f, int amplada, bool valors);

// For a module whose body is a report text instead of a table: hides the table and puts a
// read-only, word-wrapped text with a vertical scroll bar in its panel; the cards' texts as
// `limitar_textos_targetes` says.
void posar_informe_modul(FinestraModul& f, int amplada, bool valors);
// Replaces the report's text.
void omplir_informe_modul(FinestraModul& f, const QString& text);

}  // namespace vardel
