/*
 * Turns raw values into the Catalan text the tables show, with a dash where there is nothing to
 * show, and reads ISO timestamps. A timestamp goes from _parse_iso_datetime into a DataHoraIso,
 * then through hora_local_vardel, on which both text_hora_local and _dies_des_de build. Zone and
 * current time come from Rellotge::actual(), so replacing that clock changes the results of all
 * three.
 */
#include "comu/valors.h"

#include <QRegularExpression>
#include <cmath>

#include "comu/json.h"
#include "comu/rellotge.h"

namespace vardel {

QString si_no(bool valor) {
    return valor ? QStringLiteral("SÍ") : QStringLiteral("NO");
}

QString o_guio(const QString& text) {
    return text.trimmed().isEmpty() ? QStringLiteral("—") : text;
}

QString _bool_cat(const nlohmann::json& value) {
    if (value.is_boolean()) return si_no(value.get<bool>());
    return QStringLiteral("—");
}

QString _bool_cat(std::optional<bool> value) {
    if (!value) return QStringLiteral("—");
    return si_no(*value);
}

QString _format_firewall_action(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty()) return QStringLiteral("—");
    // Matching is exact and case-sensitive: "allow" falls through and comes back as it is, only
    // trimmed.
    if (text == u"NotConfigured") return QStringLiteral("Per defecte de Windows");
    if (text == u"Allow") return QStringLiteral("Permetre");
    if (text == u"Block") return QStringLiteral("Bloquejar");
    return text;
}

QString _format_firewall_action(const nlohmann::json& value) {
    return _format_firewall_action(text_de_json(value));
}

QDateTime DataHoraIso::a_qdatetime() const {
    // QTime stops at milliseconds: 123456 microseconds add 123 ms and the other 456 are dropped.
    // At most 999 ms are added to a whole second, so the time cannot wrap past midnight.
    const QTime amb_ms = hora.addMSecs(microsegons / 1000);
    if (desplacament) return QDateTime(data, amb_ms, Qt::OffsetFromUTC, *desplacament);
    return QDateTime(data, amb_ms, Qt::LocalTime);
}

std::optional<DataHoraIso> _parse_iso_datetime(const QString& value) {
    QString text = value.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // The pattern below knows only numeric offsets, so a capital Z becomes a zero one.
    text.replace(u'Z', QStringLiteral("+00:00"));
    static const QRegularExpression forma(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,7}))?)?)?(?:([+-])(\d{2}):?(\d{2}))?$)"));
    const QRegularExpressionMatch m = forma.match(text);
    if (!m.hasMatch()) return std::nullopt;
    // An offset needs a time before it.
    if (m.capturedLength(4) == 0 && m.capturedLength(8) > 0) return std::nullopt;
    DataHoraIso r;
    r.data = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!r.data.isValid()) return std::nullopt;
    // Parts left out count as zero: "2024-05-01" is read as midnight, and "2024-05-01T10:30" as
    // 10:30:00.
    const int h = m.capturedLength(4) ? m.captured(4).toInt() : 0;
    const int mi = m.capturedLength(5) ? m.captured(5).toInt() : 0;
    const int s = m.capturedLength(6) ? m.captured(6).toInt() : 0;
    if (!QTime::isValid(h, mi, s, 0)) return std::nullopt;
    r.hora = QTime(h, mi, s);
    // Padded or cut to six digits: "5" gives 500000, and the seventh digit of "1234567" is cut,
    // giving 123456.
    if (m.capturedLength(7) > 0) r.microsegons = m.captured(7).leftJustified(6, u'0').left(6).toInt();
    if (m.capturedLength(8) > 0) {
        const int oh = m.captured(9).toInt();
        const int om = m.captured(10).toInt();
        if (oh > 23 || om > 59) return std::nullopt;
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds, and "-05:30" gives -19800.
        const int segons = oh * 3600 + om * 60;
        r.desplacament = m.captured(8) == u"-" ? -segons : segons;
    }
    return r;
}

std::optional<DataHoraIso> _parse_iso_datetime(const nlohmann::json& value) {
    // Tested before the conversion to text, so a number or null is never parsed as a date.
    if (!value.is_string()) return std::nullopt;
    return _parse_iso_datetime(text_de_json(value));
}

QDateTime hora_local_vardel(const DataHoraIso& dt) {
    const QTimeZone zona = Rellotge::actual().zona();
    const QTime amb_ms = dt.hora.addMSecs(dt.microsegons / 1000);
    if (dt.desplacament) {
        return QDateTime(dt.data, amb_ms, Qt::OffsetFromUTC, *dt.desplacament).toTimeZone(zona);
    }
    return QDateTime(dt.data, amb_ms, zona);
}

QString text_hora_local(const std::optional<DataHoraIso>& dt) {
    if (!dt) return QStringLiteral("—");
    const QDateTime local = hora_local_vardel(*dt);
    return local.isValid() ? local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("—");
}

std::optional<long long> _dies_des_de(const std::optional<DataHoraIso>& dt) {
    if (!dt) return std::nullopt;
    const QDateTime moment = hora_local_vardel(*dt);
    if (!moment.isValid()) return std::nullopt;
    const QDateTime ara = Rellotge::actual().ara();
    // `moment` has lost its microseconds below the millisecond, which makes the span slightly too
    // long; they are taken off here. For 123456 microseconds that is 456 / 1e6 = 0.000456 s.
    const double segons =
        static_cast<double>(moment.msecsTo(ara)) / 1000.0 - static_cast<double>(dt->microsegons % 1000) / 1e6;
    // A moment in the future counts as 0 days.
    if (segons <= 0) return 0;
    // Counts full spans of 86400 seconds, not calendar dates: 172799 seconds is still 1 day, even
    // if two midnights have passed.
    return static_cast<long long>(std::floor(segons / 86400.0));
}

}  // namespace vardel
