#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "comu/executors.h"
#include "comu/json.h"
#include "comu/lector_windows.h"

// The battery and the power settings, read only: nothing here changes a plan, forces a sleep
// state or touches the battery. The only files written are Windows' battery report, inside a
// private folder of the program's own that is removed after reading. Any thread; no reader
// throws.
namespace vardel {

extern const TaulaCodis BATTERY_CHEMISTRY_TEXT;
extern const TaulaCodis BATTERY_AVAILABILITY_TEXT;
extern const TaulaCodis BATTERY_STATUS_TEXT;

extern const QString SCRIPT_BATERIA_WMI;

struct LecturaBateria {
    bool present = false;
    std::optional<double> percent;
    std::optional<bool> plugged;
    std::optional<long long> secsleft;  // negative: not known or not limited
    QString status;
    std::optional<long long> estimated_charge;
    std::optional<long long> estimated_runtime;  // minutes
    std::optional<long long> design_voltage_mv;
    QString chemistry;
    QString name;
    QString device_id;
    json availability;  // as Windows gives it; null when none
    json battery_status_code;
    // A source answered, with a battery or without one: false when every source failed,
    // and then `present` false says nothing.
    bool answered = false;
};

struct CapacitatBateria {
    std::optional<long long> design_capacity;
    std::optional<long long> full_charge_capacity;
    std::optional<double> capacity_percent;
    std::optional<long long> cycle_count;
};

struct PlaEnergia {
    QString name;
    QString guid;
    std::optional<QString> error;
};

// The largest battery report read (a real one is a few hundred KB).
inline constexpr std::uint64_t LIMIT_INFORME_BATERIA = 32ull * 1024 * 1024;

ParellLectura<LecturaBateria> llegir_bateria_vardel();
ParellLectura<CapacitatBateria> llegir_capacitat_bateria_powercfg();
PlaEnergia llegir_pla_energia_windows();
ParellLectura<QString> llegir_estats_suspensio_windows();
// powercfg.exe with `args`; its output through the console decoder.
ParellLectura<QString> executar_powercfg_text(const QStringList& args, double timeout = 12);

// The capacities of a battery report's XML text; an error for XML that is not well formed.
ParellLectura<CapacitatBateria> capacitat_de_informe_xml(const QByteArray& xml);
// The report's plan name and GUID from `powercfg /getactivescheme`'s text.
std::pair<QString, QString> pla_de_text(const QString& text);

// Namespace, case, "_" and "-" dropped: "{ns}Design_Capacity" → "designcapacity".
QString _tag_local_xml(const QString& tag);

QString text_codi_bateria(const TaulaCodis& mapping, const json& value);
QString formatar_autonomia_vardel(std::optional<long long> secsleft = std::nullopt,
                                  std::optional<long long> runtime_min = std::nullopt,
                                  std::optional<bool> plugged = std::nullopt);
QString text_cicles_bateria_vardel(std::optional<long long> cycles,
                                   std::optional<double> capacity_percent = std::nullopt);
// (label, explanation); no record counts as no battery. A reading that no source answered
// is no proof of a desktop computer and is not called normal.
std::pair<QString, QString> criteri_bateria_vardel(const LecturaBateria* dades);

// What one reading of the window gathers, in the order it reads them.
struct DadesBateriaEnergia {
    LecturaBateria battery;
    std::optional<QString> err_batt;
    CapacitatBateria capacity;
    std::optional<QString> err_capacity;
    QString plan_name;
    QString plan_guid;
    std::optional<QString> err_plan;
    QString sleep;
    std::optional<QString> err_sleep;
};

DadesBateriaEnergia llegir_bateria_energia(const std::function<void(const QString&)>& estat);
// The reading warnings in reading order, each text once (off Windows the three powercfg
// readings fail alike).
QStringList avisos_bateria_energia(const DadesBateriaEnergia& d);

// The window's report text and values.
QString text_carrega_bateria(const LecturaBateria& b);
QString informe_bateria_energia(const DadesBateriaEnergia& d);

}  // namespace vardel
