// The hardware-monitor library is a Windows .NET component: elsewhere the bridge is
// absent and the CPU temperature comes from the system's own sensors.
#include <sys/stat.h>

#include "plataforma/monitor_maquinari.h"

namespace vardel::plataforma {

bool MonitorMaquinari::pont_disponible() const {
    return false;
}

void MonitorMaquinari::treure_marques_descarrega(const std::string&) {}

ResultatOberturaMonitor MonitorMaquinari::obrir(const std::string& carpeta) {
    struct stat st {};
    const std::string fitxer = carpeta + "/LibreHardwareMonitorLib.dll";
    if (::stat(fitxer.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {EstatOberturaMonitor::sense_fitxer, {}};
    return {EstatOberturaMonitor::error, "el pont amb .NET no existeix en aquest sistema"};
}

void MonitorMaquinari::actualitzar() {}

LecturaSensorsMonitor MonitorMaquinari::sensors() {
    return {};
}

void MonitorMaquinari::tancar() {}

}  // namespace vardel::plataforma
