#include "plataforma/temperatura_disc.h"

namespace vardel::plataforma {

std::vector<std::uint8_t> peticio_temperatura_disc() {
    std::vector<std::uint8_t> p(12, 0);
    p[0] = 52;  // StorageDeviceTemperatureProperty; QueryType 0 and the parameter byte stay 0
    return p;
}

std::string ruta_disc_fisic(unsigned numero) {
    return "\\\\.\\PhysicalDrive" + std::to_string(numero);
}

}  // namespace vardel::plataforma
