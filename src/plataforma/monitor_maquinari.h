#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// One sensor of the hardware-monitor library, as the walk meets it.
struct SensorMaquinari {
    std::string maquinari;  // Name of the hardware item (or sub-item) that carries it
    std::string nom;        // Sensor name as the library gives it ("CPU Package")
    std::string tipus;      // SensorType as text ("Temperature", "Load", ...)
    std::optional<double> valor;
};

enum class EstatOberturaMonitor {
    oberta,
    sense_fitxer,      // the library file is not a regular file
    carpeta_insegura,  // the folder, a file in it or the shim can be written by non-administrators
    sense_pont,        // the shim assembly is missing beside the executable
    error,             // runtime, reference or library failure (see `error`)
};

struct ResultatOberturaMonitor {
    EstatOberturaMonitor estat = EstatOberturaMonitor::error;
    std::string error;
};

// The walk's result: the sensors met before a failure, and the failure's text.
struct LecturaSensorsMonitor {
    std::vector<SensorMaquinari> sensors;
    std::optional<std::string> error;
};

// The shim assembly of our own that the runtime host calls; it ships beside the executable.
inline constexpr const char* NOM_PONT_MONITOR = "VardelMonitorShim.dll";

// The in-process bridge to Libre Hardware Monitor's .NET library
// ("LibreHardwareMonitorLib.dll" in the folder given to `obrir`).
//
// Bare bridge, no policy: the caller (the CPU temperature reading) holds the one lock
// that serialises every call, decides the warm-up and chooses among the sensors. None
// of these members throws. A failure of one hardware item's Update() is skipped.
//
// The library is outside code run in-process, often elevated: `obrir` loads it, and the
// shim, only when they and their folders can be changed by administrators alone
// (plataforma/proteccio.h), and never adds a folder to PATH. On Windows each member is one command of the shim
// (plataforma/pont_clr.h); the shim chooses the sensor, so `sensors` gives the chosen one.
class MonitorMaquinari : public Facilitat<MonitorMaquinari> {
public:
    // Whether this build carries the .NET bridge at all.
    virtual bool pont_disponible() const;
    // Deletes the "Zone.Identifier" stream of every file below `carpeta`; every failure
    // is ignored. Call only when ProteccioCarpetes::carpeta_protegida holds.
    virtual void treure_marques_descarrega(const std::string& carpeta);
    // Creates the library's Computer with the CPU and motherboard enabled and opens it.
    virtual ResultatOberturaMonitor obrir(const std::string& carpeta);
    // One Update() on every hardware item and then on each of its sub-items.
    virtual void actualitzar();
    // The sensors in walk order: each item's own sensors, then those of its sub-items.
    virtual LecturaSensorsMonitor sensors();
    // Close() on the open Computer, if any.
    virtual void tancar();
};

}  // namespace vardel::plataforma
