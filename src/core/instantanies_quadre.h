#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "plataforma/substitucio.h"

// The slow and live snapshots of the computer and the dashboard's evaluation of them.
// A value that was not read stays empty and never counts as good.
namespace vardel {

// The slow facts (seconds to read). Empty optionals are "not read".
struct InstantaniaLenta {
    std::optional<bool> defender;
    QString defender_state = QStringLiteral("NO_DATA");
    QString defender_detail = QStringLiteral("sense dada");
    bool defender_retried = false;
    bool defender_retry_needed = false;
    int defender_retry_after_ms = 0;
    QString defender_other_antivirus;  // OTHER_ANTIVIRUS: the product that protects the PC
    std::optional<bool> firewall;
    // Some profile Windows says is off ("False"); with `firewall` false and this not set, the
    // profiles not on are only not confirmed on (NotConfigured, nothing).
    bool firewall_off = false;
    std::optional<bool> pending_reboot;
    QStringList pending_reboot_signals;
    QStringList pending_reboot_read_errors;
    std::optional<QString> bitlocker;
    std::optional<QString> disk_health;
    std::optional<long long> device_errors;
    std::optional<bool> time_sync;
};

// The dashboard's slow view: the slow snapshot with the temperature merged in.
struct VistaLentaQuadre : InstantaniaLenta {
    std::optional<double> temperature;
    QString temperature_source;
    QString temperature_error;
};

// The cheap facts.
struct InstantaniaViva {
    std::optional<double> cpu;
    std::optional<double> ram;
    std::optional<double> disk_percent;
    std::optional<long long> disk_free;
    std::optional<long long> disk_total;
    std::optional<double> battery;
    std::optional<bool> plugged;
    double net_down = 0.0;
    double net_up = 0.0;
    bool net_active = false;
    bool net_error = false;  // the interfaces could not be read: net_active is unknown
    std::optional<std::pair<unsigned long long, unsigned long long>> net_counter;  // (received, sent)
    double net_time = 0.0;  // seconds, the time base of the rates
};

enum class NivellQuadre { OK, VIGILAR, ATENCIO, INCOMPLET };
QString text_nivell_quadre(NivellQuadre nivell);  // "OK", "VIGILAR", "ATENCIO", "INCOMPLET"

struct AvisQuadre {
    QString level;  // "ATENCIO" or "VIGILAR"
    QString text;
    QString module;  // a key of the dashboard's navigation table

    bool operator==(const AvisQuadre&) const = default;
};

struct AvaluacioQuadre {
    NivellQuadre level = NivellQuadre::INCOMPLET;
    QString summary;
    std::vector<AvisQuadre> alerts;
};

// The slow snapshot's script: Defender, firewall, pending reboot, BitLocker (as plain
// tokens, composed into text here), disk health and device errors, as one JSON object.
extern const QString SCRIPT_ESTAT_LENT;

// Takes the slow snapshot (up to about a minute of children). Worker threads only; off
// Windows the starting values at once.
InstantaniaLenta _dash_slow_status_windows();

// Copies the six script values from the script's JSON object into `slow`; a value that
// is not an object changes nothing.
void _dash_aplicar_json_lent(const nlohmann::json& valor, InstantaniaLenta& slow);
// The firewall from the script's profiles: on when every profile is confirmed on, off when
// one is not; no value without profiles.
std::optional<bool> _dash_tallafoc_actiu(const nlohmann::json& perfils);
// Whether one of the script's profiles says it is off ("False").
bool _dash_tallafoc_desactivat(const nlohmann::json& perfils);
// The present devices with a problem code among the script's devices; no value without any.
std::optional<long long> _dash_errors_dispositius(const nlohmann::json& dispositius);

// The one-line BitLocker state from the script's tokens: "Protecció On · FullyEncrypted ·
// 100%", or from the fallback's codes "Protecció OFF · Desxifrat complet · 0%".
std::optional<QString> _dash_text_bitlocker(const nlohmann::json& valor);

// The live snapshot. Non-blocking: the CPU figure is the load since the previous live
// snapshot of the process (none on the first). Any thread.
InstantaniaViva _dash_live_snapshot(
    std::optional<std::pair<unsigned long long, unsigned long long>> previous_net = std::nullopt,
    std::optional<double> previous_time = std::nullopt);

// True when a BitLocker text says protection is off, disabled or suspended, also when
// its accents arrived deformed.
bool _dash_bitlocker_off(const std::optional<QString>& value);

// The dashboard's overall verdict and its alerts, in rule order.
AvaluacioQuadre avaluar_quadre_vardel(const InstantaniaViva& live, const VistaLentaQuadre& slow,
                                      int cpu_high_count = 0);

}  // namespace vardel
