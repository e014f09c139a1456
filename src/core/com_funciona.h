#pragma once

#include <QString>
#include <array>

namespace vardel {

// One step of the program's path, as the "Com funciona" window shows it.
struct PasComFunciona {
    int numero;
    QString titol;
    QString descripcio;
};

// The eight steps, in order.
const std::array<PasComFunciona, 8>& passos_com_funciona_vardel();

}  // namespace vardel
