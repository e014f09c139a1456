#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace vardel {

// Plausible CPU temperatures, inclusive; anything else is a sensor's nonsense.
inline constexpr double TEMPERATURA_CPU_MINIMA = 5.0;
inline constexpr double TEMPERATURA_CPU_MAXIMA = 120.0;

// A CPU temperature in °C (one decimal) with its source, or no value with the reason.
struct LecturaTemperatura {
    std::optional<double> valor;
    QString text;
};

// One plausible temperature met in the library's walk.
struct CandidatTemperatura {
    QString nom;  // sensor name, trimmed
    double valor = 0;
    QString maquinari;
};

// One reading of the system's own temperature sensors.
struct SensorTemperaturaSistema {
    QString etiqueta;
    std::optional<double> actual;
};

bool temperatura_plausible(std::optional<double> valor);
double arrodonir_temperatura(double valor);

// The library's choice: the hottest "CPU Package", else the hottest "Core Max", else the
// hottest "Core Average", else the hottest of all (names without regard to case; of
// equal values the first in walk order). No value for an empty list.
std::optional<CandidatTemperatura> triar_temperatura_lhm(const std::vector<CandidatTemperatura>& candidats);

// The fallback's choice among the system's sensors: plausible values only, CPU-like
// labels ("cpu", "core", "package", "tdie", "tctl") preferred, the hottest wins.
// No value when nothing is plausible.
std::optional<LecturaTemperatura> triar_temperatura_sistema(
    const std::vector<SensorTemperaturaSistema>& sensors);

// The wait before the library is opened again after the n-th failed opening in a row
// (n ≥ 1): 5 s doubled each time, at most 5 minutes.
std::chrono::milliseconds espera_reobertura_lhm(int fallades_seguides);

// The reading: the library first, then the system's sensors; never throws. Blocks for
// seconds on the opening call. Any thread but the GUI thread.
LecturaTemperatura _dash_temperature_windows();
// The library alone.
LecturaTemperatura _dash_temperature_lhm_direct();
// Opens the library connection unless it is open; true when it is ready. A failure is
// kept as the next reason; a failed opening is tried again only after its back-off.
bool _lhm_direct_init();
// Removes the downloaded-file marks of the library folder, once per process, and only
// when that folder is protected from non-administrators.
void _lhm_direct_unblock_bundle_once();
// Closes the connection if it is open; waits for a reading in progress. Any thread;
// program exit calls it.
void _lhm_direct_close();

// The folder "libre_hardware_monitor" beside the program, in the system's own separators;
// empty when the program's folder is not known (nothing is then loaded).
QString carpeta_biblioteca_lhm();

// Tests only: back to the state of program start.
void _lhm_direct_reiniciar_estat();

}  // namespace vardel
