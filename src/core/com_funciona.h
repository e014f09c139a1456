#pragma once

#include <QString>
#include <array>
#include <initializer_list>

class QHBoxLayout;
class QWidget;

namespace vardel {

// The header of the control room's own windows: "Lurvia Vardel", the title and one line
// below it at the left, and `botons` at the right, top-aligned, in screen order.
QHBoxLayout* capcalera_producte_vardel(QWidget* pare, const QString& titol, const QString& subtitol,
                                       std::initializer_list<QWidget*> botons);

// One step of the program's path, as the "Com funciona" window shows it.
struct PasComFunciona {
    int numero;
    QString titol;
    QString descripcio;
};

// The eight steps, in order.
const std::array<PasComFunciona, 8>& passos_com_funciona_vardel();

}  // namespace vardel
