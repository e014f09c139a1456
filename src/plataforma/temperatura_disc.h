#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// What the drive's driver answered to the storage temperature query.
struct ConsultaTemperaturaDisc {
    enum class Estat {
        Respost,       // `dades` holds the bytes the driver returned
        NoObert,       // the drive could not be opened; `codi` is the system's error
        NoSuportat,    // the driver refused the query; `codi` is the system's error
        TempsEsgotat,  // no answer within the time limit
        NoDisponible,  // not on Windows
    };
    Estat estat = Estat::NoDisponible;
    std::uint32_t codi = 0;
    std::vector<std::uint8_t> dades;
};

// The 12-byte STORAGE_PROPERTY_QUERY for StorageDeviceTemperatureProperty (52),
// PropertyStandardQuery, little-endian.
std::vector<std::uint8_t> peticio_temperatura_disc();
// "\\.\PhysicalDrive<numero>".
std::string ruta_disc_fisic(unsigned numero);

// The direct temperature query of one physical drive. Any thread.
class TemperaturaDisc : public Facilitat<TemperaturaDisc> {
public:
    // Opens the drive with no access right (the query needs none, so it works without
    // elevation) and sends IOCTL_STORAGE_QUERY_PROPERTY with a 4096-byte answer buffer.
    // A drive that does not answer within `limit` is left to its own helper thread, which
    // ends by itself when the driver returns.
    virtual ConsultaTemperaturaDisc consultar(unsigned numero, std::chrono::milliseconds limit) const;
};

}  // namespace vardel::plataforma
