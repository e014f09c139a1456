#include "health/cbs_log.h"

#include <deque>
#include <limits>
#include <string>

#include "comu/rellotge.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"

namespace vardel {

namespace {

constexpr std::int64_t SEGONS_DIA = 86400;
constexpr std::int64_t SENSE_MOMENT = std::numeric_limits<std::int64_t>::min();

bool digits(std::string_view t, std::size_t pos, std::size_t n, int& valor) {
    valor = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        const char c = t[i];
        if (c < '0' || c > '9') return false;
        valor = valor * 10 + (c - '0');
    }
    return true;
}

bool es_espai(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view sense_espais_finals(std::string_view t) {
    while (!t.empty() && es_espai(t.back())) t.remove_suffix(1);
    return t;
}

}  // namespace

QDateTime MomentCbs::data_hora() const {
    const std::int64_t dia = segons >= 0 ? segons / SEGONS_DIA : (segons - SEGONS_DIA + 1) / SEGONS_DIA;
    const int dins = static_cast<int>(segons - dia * SEGONS_DIA);
    return QDateTime(QDate::fromJulianDay(dia), QTime(dins / 3600, (dins / 60) % 60, dins % 60));
}

std::optional<MomentCbs> MomentCbs::de(const QDate& data, const QTime& hora) {
    if (!data.isValid() || !hora.isValid()) return std::nullopt;
    return MomentCbs{data.toJulianDay() * SEGONS_DIA + hora.msecsSinceStartOfDay() / 1000};
}

std::optional<MomentCbs> MomentCbs::de(const QDateTime& moment) {
    if (!moment.isValid()) return std::nullopt;
    const QDateTime local = moment.toTimeZone(Rellotge::actual().zona());
    return de(local.date(), local.time());
}

std::optional<MomentCbs> moment_linia_cbs(std::string_view t) {
    std::size_t p = 0;
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
    if (t.size() - p < 19) return std::nullopt;
    int any = 0, mes = 0, dia = 0, h = 0, m = 0, s = 0;
    if (!digits(t, p, 4, any) || t[p + 4] != '-' || !digits(t, p + 5, 2, mes) || t[p + 7] != '-' ||
        !digits(t, p + 8, 2, dia) || (t[p + 10] != ' ' && t[p + 10] != 'T') || !digits(t, p + 11, 2, h) ||
        t[p + 13] != ':' || !digits(t, p + 14, 2, m) || t[p + 16] != ':' || !digits(t, p + 17, 2, s))
        return std::nullopt;
    if (h > 23 || m > 59 || s > 59 || !QDate::isValid(any, mes, dia)) return std::nullopt;
    return MomentCbs{QDate(any, mes, dia).toJulianDay() * SEGONS_DIA + h * 3600 + m * 60 + s};
}

std::optional<MomentCbs> moment_linia_cbs(QStringView linia) {
    // Only the first characters matter, and they must be ASCII to match.
    char inici[64];
    std::size_t n = 0;
    for (const QChar c : linia) {
        if (n == sizeof inici) break;
        if (c.unicode() > 0x7f) break;
        inici[n++] = static_cast<char>(c.unicode());
    }
    return moment_linia_cbs(std::string_view(inici, n));
}

QString text_moment_cbs(const std::optional<MomentCbs>& moment) {
    if (!moment) return QStringLiteral("—");
    const QDateTime dt = moment->data_hora();
    return dt.date().toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') +
           dt.time().toString(QStringLiteral("HH:mm:ss"));
}

QString ruta_cbs_log_windows() {
    const QString sistema = qs(plataforma::Entorn::actual().carpeta_sistema());
    const qsizetype barra =
        std::max(sistema.lastIndexOf(QLatin1Char('\\')), sistema.lastIndexOf(QLatin1Char('/')));
    if (barra <= 0) return {};
    const QChar sep = sistema.at(barra);
    const QString windows = sistema.left(barra);
    return windows + sep + QStringLiteral("Logs") + sep + QStringLiteral("CBS") + sep +
           QStringLiteral("CBS.log");
}

CuaCbs llegir_cua_cbs(const QString& ruta, std::size_t ultimes, std::size_t maxim,
                      const std::function<bool(std::string_view, const std::optional<MomentCbs>&)>& guardar) {
    CuaCbs cua;
    if (ultimes == 0) return cua;
    plataforma::FitxerLectura fitxer;
    // Windows keeps CBS.log open for writing while it services, SFC runs included.
    switch (fitxer.obrir(u8(ruta), true)) {
        case plataforma::EstatObertura::Obert:
            break;
        case plataforma::EstatObertura::NoExisteix:
            cua.error = QStringLiteral("No s'ha trobat CBS.log");
            return cua;
        case plataforma::EstatObertura::NoRegular:
            cua.error = QStringLiteral("El CBS.log no és un fitxer normal; Vardel no l'ha llegit.");
            return cua;
        case plataforma::EstatObertura::Ocupat:
            cua.error = QStringLiteral(
                "Windows té el CBS.log ocupat ara mateix; torna-ho a provar d'aquí a una "
                "estona.");
            return cua;
        case plataforma::EstatObertura::Error:
            cua.error = QStringLiteral("No s'ha pogut llegir el CBS.log: ") + qs(fitxer.error());
            return cua;
    }

    // The moments of the last `ultimes` lines, to know how far back the tail goes.
    std::vector<std::int64_t> moments(std::min<std::uint64_t>(ultimes, fitxer.mida() / 16 + 1024),
                                      SENSE_MOMENT);
    struct Guardada {
        std::uint64_t index;
        LiniaCbs linia;
    };
    std::deque<Guardada> guardades;
    std::uint64_t index = 0;
    const auto linia = [&](std::string_view cru) {
        if (index == 0 && cru.substr(0, 3) == "\xEF\xBB\xBF") cru.remove_prefix(3);
        cru = sense_espais_finals(cru);
        const std::optional<MomentCbs> moment = moment_linia_cbs(cru);
        const std::size_t pos = static_cast<std::size_t>(index % ultimes);
        if (pos >= moments.size())
            moments.resize(std::min<std::size_t>(ultimes, moments.size() * 2 + 1), SENSE_MOMENT);
        moments[pos] = moment ? moment->segons : SENSE_MOMENT;
        if (guardar(cru, moment)) {
            guardades.push_back(
                {index, {QString::fromUtf8(cru.data(), static_cast<qsizetype>(cru.size())), moment}});
            if (guardades.size() > maxim) guardades.pop_front();
        }
        while (!guardades.empty() && guardades.front().index + ultimes <= index) guardades.pop_front();
        ++index;
    };

    std::string bloc(1 << 20, '\0');
    std::string resta;
    for (;;) {
        const long long n = fitxer.llegir(bloc.data(), bloc.size());
        if (n < 0) {
            cua.error = QStringLiteral("No s'ha pogut llegir el CBS.log: ") + qs(fitxer.error());
            return cua;
        }
        if (n == 0) break;
        std::string_view dades(bloc.data(), static_cast<std::size_t>(n));
        for (;;) {
            const std::size_t salt = dades.find('\n');
            if (salt == std::string_view::npos) {
                resta.append(dades);
                break;
            }
            if (resta.empty()) {
                linia(dades.substr(0, salt));
            } else {
                resta.append(dades.substr(0, salt));
                linia(resta);
                resta.clear();
            }
            dades.remove_prefix(salt + 1);
        }
    }
    if (!resta.empty()) linia(resta);

    cua.linies_fitxer = index;
    const std::uint64_t inici_cua = index > ultimes ? index - ultimes : 0;
    while (!guardades.empty() && guardades.front().index < inici_cua) guardades.pop_front();
    cua.linies.reserve(guardades.size());
    for (Guardada& g : guardades) cua.linies.push_back(std::move(g.linia));
    const std::size_t en_cua = static_cast<std::size_t>(std::min<std::uint64_t>(index, ultimes));
    for (std::size_t i = 0; i < en_cua && i < moments.size(); ++i) {
        if (moments[i] == SENSE_MOMENT) continue;
        if (!cua.mes_antic || moments[i] < cua.mes_antic->segons) cua.mes_antic = MomentCbs{moments[i]};
    }
    return cua;
}

}  // namespace vardel
