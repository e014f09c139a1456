#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vardel {

// "SÍ" for exactly true, "NO" for exactly false, "—" for anything else.
QString _bool_cat(const nlohmann::json& value);
QString _bool_cat(std::optional<bool> value);
// "SÍ" / "NO".
QString si_no(bool valor);
// "—" for an empty or blank text, else the text.
QString o_guio(const QString& text);

// Windows firewall action to Catalan; other texts unchanged, empty gives "—".
QString _format_firewall_action(const nlohmann::json& value);
QString _format_firewall_action(const QString& value);

// An ISO 8601 date and time as PowerShell's round-trip form prints it, to the microsecond.
struct DataHoraIso {
    QDate data;
    QTime hora;                       // to the second
    int microsegons = 0;              // 0..999999
    std::optional<int> desplacament;  // seconds east of UTC; none for a value without zone

    // Aware values carry their offset; a value without zone is taken as local time.
    QDateTime a_qdatetime() const;
    bool operator==(const DataHoraIso&) const = default;
};

std::optional<DataHoraIso> _parse_iso_datetime(const QString& value);
std::optional<DataHoraIso> _parse_iso_datetime(const nlohmann::json& value);

// The moment in the local zone (Rellotge::zona()): a value with offset is converted, one
// without is taken as local already. Invalid for an impossible local time.
QDateTime hora_local_vardel(const DataHoraIso& dt);

// The moment as the tables show it: local "yyyy-MM-dd HH:mm:ss"; "—" for no value or an
// impossible local time.
QString text_hora_local(const std::optional<DataHoraIso>& dt);

// Whole days from `dt` until now (Rellotge), never below 0; no value for no value.
std::optional<long long> _dies_des_de(const std::optional<DataHoraIso>& dt);

}  // namespace vardel
