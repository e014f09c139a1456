#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/json.h"

// The physical disks' health as Windows reports it, both temperature sources and the
// judgement of each disk. Nothing here changes a disk. QtCore only; every function may run
// on any thread (the readers block for seconds: never on the GUI thread).
namespace vardel {

struct SalutDisc {
    QString friendly_name;
    QString device_id;
    QString serial_number;
    QString media_type;
    QString bus_type;
    long long size = 0;  // bytes; 0 when Windows gives none
    QString health_status;
    QString operational_status;        // the items joined with ", "
    QStringList operational_statuses;  // each item, as Windows gave it
    // The counter's value as Windows gives it; after enrichment the chosen one in °C.
    std::optional<double> temperature;
    std::optional<long long> power_on_hours;
    std::optional<long long> read_errors_total;
    std::optional<long long> write_errors_total;
    std::optional<long long> wear;
    QString reliability_error;  // empty when the counters were read

    // Enrichment.
    std::optional<int> temperature_reliability;
    std::optional<int> temperature_direct;
    std::optional<int> temperature_warning;
    std::optional<int> temperature_critical;
    QString temperature_source;
    QString temperature_note;
};

// One disk of the disk map.
struct DiscFisicWindows {
    long long number = 0;
    QString friendly_name;
    QString model;
    QString serial_number;
    QString bus_type;
    QString health_status;
    QStringList operational_status;
    long long size = 0;
    bool is_boot = false;
    bool is_system = false;
    QStringList drive_letters;
    QString pnp_device_id;
    // The query that failed for this disk's letters or model; empty when it was read.
    QString letters_error;
    QString model_error;
};

struct SensorTemperaturaDisc {
    unsigned index = 0;
    int temperature = 0;
    int over_threshold = 0;
    int under_threshold = 0;
};

// One direct query's answer.
struct LecturaTemperaturaDisc {
    std::optional<int> temperature;
    std::optional<int> warning;
    std::optional<int> critical;
    std::vector<SensorTemperaturaDisc> sensors;
    std::uint32_t version = 0;
    std::uint32_t size = 0;
};

inline const QString FONT_CONSULTA_DIRECTA = QStringLiteral("Consulta directa Windows");
inline const QString FONT_COMPTADOR = QStringLiteral("Comptador Windows");
inline const QString FONT_NO_DISPONIBLE = QStringLiteral("No disponible");
inline const QString CRITERI_INFO_INCOMPLETA = QStringLiteral("INFO INCOMPLETA");
inline const QString SALUT_DESCONEGUDA = QStringLiteral("Desconegut");

// A value PowerShell may print as one value or a list, as text ("a, b").
QString _normalitzar_llista_ps(const json& valor);

SalutDisc salut_disc_de_json(const json& objecte);
DiscFisicWindows disc_fisic_de_json(const json& objecte);

// Get-PhysicalDisk with its reliability counters; sorted by (name, serial) ignoring case.
// Never throws.
ParellLectura<std::vector<SalutDisc>> llegir_salut_discos_windows();
// Get-Disk with drive letters and the matching Win32_DiskDrive; sorted by number.
ParellLectura<std::vector<DiscFisicWindows>> llegir_mapa_discos_errors_windows();

// The driver's answer, from its bytes (little-endian temperature data descriptor).
ParellLectura<std::optional<LecturaTemperaturaDisc>> descodificar_temperatura_disc(
    const std::vector<std::uint8_t>& dades);
// Asks the drive's driver; a drive that does not answer within its own limit is given up.
ParellLectura<std::optional<LecturaTemperaturaDisc>> llegir_temperatura_directa_windows(
    const QString& device_id);

// Whole °C, or none for what is not an integer, -32768 and anything outside -100..200.
std::optional<int> normalitzar_valor_temperatura_windows(const json& valor);
std::optional<int> normalitzar_valor_temperatura_windows(std::optional<double> valor);

// Adds both temperature sources to each disk, querying each drive once.
std::vector<SalutDisc>& enriquir_temperatures_directes(std::vector<SalutDisc>& discs);
// The reading the disk-health window judges: Get-PhysicalDisk, then each drive's own temperature.
ParellLectura<std::vector<SalutDisc>> llegir_salut_discos_amb_temperatures();

struct CriteriSalutDisc {
    QString criteri;  // BÉ, VIGILAR, REVISAR or INFO INCOMPLETA
    QString explicacio;
};
CriteriSalutDisc criteri_salut_disc(const SalutDisc& disc);

}  // namespace vardel
