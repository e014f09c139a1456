/*
 * Turns raw numbers into the short texts shown to the user: byte sizes, grouped counts, durations,
 * measuring progress and a verdict on a change of disk space. The functions keep no changing state
 * and build on one another: the size texts end in `decimal_1`, the counts in `numero_humans`, and
 * the signed variants add a sign to the text of a magnitude. Digits come from `std::to_chars` or
 * `QString::number`, so the system's locale changes neither the decimal point nor the grouping
 * dots.
 */
#include "comu/format.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace vardel {

QString decimal_1(double valor) {
    // The largest finite double has 309 digits before the point, so with sign, point and one
    // decimal it fits in 512.
    std::array<char, 512> buffer{};
    const auto r =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), valor, std::chars_format::fixed, 1);
    if (r.ec != std::errc()) return QStringLiteral("0.0");
    return QString::fromLatin1(buffer.data(), r.ptr - buffer.data());
}

QString numero_curt(double valor) {
    std::array<char, 64> buffer{};
    // With no format or precision given, `to_chars` writes the shortest text that reads back as
    // the same double: 0.1 gives "0.1".
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), valor);
    if (r.ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buffer.data(), r.ptr - buffer.data());
}

QString bytes_humans(double num) {
    // NaN and negatives count as zero, so a caller with a signed amount must pass its magnitude
    // and add the sign itself.
    double valor = (std::isnan(num) || num < 0) ? 0.0 : num;
    static const char* const unitats[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    for (const char* unitat : unitats) {
        // 1536 is not below 1024, so it is divided once and gives "1.5 KB".
        if (valor < 1024.0) return decimal_1(valor) + u' ' + QLatin1StringView(unitat);
        valor /= 1024.0;
    }
    return decimal_1(valor) + QStringLiteral(" EB");
}

QString numero_humans(double num) {
    if (std::isnan(num)) return QStringLiteral("0");
    const double tallat = std::trunc(num);
    QString digits;
    // The bound lies below 2^63 (about 9.22e18), which keeps the cast to `long long` defined;
    // larger magnitudes are written straight from the double.
    if (std::fabs(tallat) < 9.0e18) {
        const long long enter = static_cast<long long>(tallat);
        digits = QString::number(enter < 0 ? -static_cast<unsigned long long>(enter)
                                           : static_cast<unsigned long long>(enter));
    } else {
        std::array<char, 512> buffer{};
        const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(tallat),
                                     std::chars_format::fixed, 0);
        digits = QString::fromLatin1(buffer.data(), r.ptr - buffer.data());
    }
    QString resultat;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A dot goes in wherever the digits left are a multiple of three: with 1234567 (n = 7)
        // that is before i = 1 and i = 4, giving "1.234.567".
        if (i > 0 && (n - i) % 3 == 0) resultat += u'.';
        resultat += digits[i];
    }
    // -0.5 is truncated to negative zero, which is not below 0, so it reads "0" without a sign.
    if (tallat < 0) resultat.prepend(u'-');
    return resultat;
}

ProgresMesura progres_al_fitxer(const QString& lloc, const QString& fitxer, long long fitxers, long long bytes) {
    const qsizetype barra = std::max(fitxer.lastIndexOf(u'/'), fitxer.lastIndexOf(u'\\'));
    // Only a separator past the first character cuts the path: "/a/b" gives "/a", while "/a" or a
    // bare name stays whole instead of becoming empty.
    return {lloc, barra > 0 ? fitxer.left(barra) : fitxer, fitxers, bytes};
}

QString text_progres_mesura(const ProgresMesura& p) {
    // The three texts go in one `arg` call, so a "%2" inside a place's name is not taken for a
    // placeholder; the path is appended afterwards for the same reason.
    QString t = QStringLiteral("Mesurant %1 · %2 · %3")
                    .arg(p.lloc, compte_humans(p.fitxers, QStringLiteral("fitxer"), QStringLiteral("fitxers")),
                         bytes_humans(static_cast<double>(p.bytes)));
    if (!p.ruta.isEmpty()) t += QStringLiteral(" · ") + p.ruta;
    return t;
}

QString compte_humans(long long n, const QString& singular, const QString& plural) {
    // Only exactly 1 takes the singular; 0 takes the plural.
    return numero_humans(static_cast<double>(n)) + u' ' + (n == 1 ? singular : plural);
}

QString capcalera_fitxers_mes_grans(long long n) {
    if (n <= 0) return QStringLiteral("FITXERS MÉS GRANS:");
    if (n == 1) return QStringLiteral("1 FITXER MÉS GRAN:");
    return QStringLiteral("%1 FITXERS MÉS GRANS:").arg(numero_humans(static_cast<double>(n)));
}

QString temps_humans(double seconds) {
    const long long total = (std::isnan(seconds) || seconds < 0) ? 0 : static_cast<long long>(seconds);
    const long long dies = total / 86400;
    const long long hores = (total % 86400) / 3600;
    const long long minuts = (total % 3600) / 60;
    QStringList parts;
    if (dies != 0) parts << QStringLiteral("%1 d").arg(dies);
    if (hores != 0) parts << QStringLiteral("%1 h").arg(hores);
    // Minutes are written even when zero, so the text is never empty: 59 seconds gives "0 min",
    // and 86460 gives "1 d 1 min".
    parts << QStringLiteral("%1 min").arg(minuts);
    return parts.join(u' ');
}

QString bytes_humans_signat(std::optional<double> num) {
    // Truncating before the sign is chosen keeps a fraction such as 0.4 from showing as "+0.4 B";
    // an absent value and NaN also end in the unsigned zero.
    const double valor = std::trunc(num.value_or(0.0));
    if (valor > 0) return u'+' + bytes_humans(valor);
    if (valor < 0) return u'-' + bytes_humans(-valor);
    return QStringLiteral("0.0 B");
}

QString numero_humans_signat(std::optional<double> num) {
    const double valor = std::trunc(num.value_or(0.0));
    if (valor > 0) return u'+' + numero_humans(valor);
    if (valor < 0) return u'-' + numero_humans(-valor);
    return QStringLiteral("0");
}

QString classificar_canvi_espai(std::optional<long long> canvi_bytes) {
    const long long v = canvi_bytes.value_or(0);
    // Negating as unsigned keeps the lowest `long long` from overflowing.
    const unsigned long long absolut =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // Both limits are exclusive: exactly 104857600 (100 × 1024 × 1024) is already "moderat", and
    // exactly 1073741824 is "important".
    if (absolut < 104857600ULL) return QStringLiteral("normal");
    if (absolut < 1073741824ULL) return QStringLiteral("moderat");
    return QStringLiteral("important");
}

QString resum_canvi_espai(std::optional<long long> canvi_lliure) {
    const long long v = canvi_lliure.value_or(0);
    // The class is compared by its text below, so these words must match those returned by
    // `classificar_canvi_espai`.
    const QString classe = classificar_canvi_espai(v);
    const double absolut = v < 0 ? -static_cast<double>(v) : static_cast<double>(v);
    const QString mida = bytes_humans(absolut);
    if (classe == u"normal") {
        if (v > 0) return QStringLiteral("ACTIVITAT NORMAL DEL SISTEMA · %1 més d'espai lliure.").arg(mida);
        if (v < 0) return QStringLiteral("ACTIVITAT NORMAL DEL SISTEMA · %1 menys d'espai lliure.").arg(mida);
        return QStringLiteral("ACTIVITAT NORMAL DEL SISTEMA · Sense canvi d'espai.");
    }
    if (classe == u"moderat") {
        if (v > 0) return QStringLiteral("CANVI MODERAT · %1 més d'espai lliure.").arg(mida);
        // Zero is always "normal", so here and in the last return `v` can only be negative.
        return QStringLiteral("CANVI MODERAT · %1 menys d'espai lliure.").arg(mida);
    }
    if (v > 0) return QStringLiteral("CANVI IMPORTANT · %1 d'espai recuperat.").arg(mida);
    return QStringLiteral("CANVI IMPORTANT · %1 més d'espai ocupat.").arg(mida);
}

}  // namespace vardel
