#include "plataforma/temperatura_disc.h"

namespace vardel::plataforma {

ConsultaTemperaturaDisc TemperaturaDisc::consultar(unsigned, std::chrono::milliseconds) const {
    return {};
}

}  // namespace vardel::plataforma
