#include "health/cbs_log.h"

#include <QStringDecoder>
#include <algorithm>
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

// The blanks a line's moment may follow; both line readers skip exactly these.
bool es_blanc_inicial(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

// Splits bytes into lines at LF, CRLF or a bare CR, each line cut at `LLARGADA_LINIA_CBS`
// (the rest up to its end is skipped), so one line without an end cannot take the memory.
// Leading blanks past a few hundred are dropped too: they never hold the moment.
class TalladorLinies {
public:
    explicit TalladorLinies(std::function<void(std::string_view)> linia) : linia_(std::move(linia)) {}

    void afegir(std::string_view d) {
        std::size_t p = 0;
        std::size_t nl = d.find('\n');
        while (p < d.size()) {
            if (cr_pendent_) {
                cr_pendent_ = false;
                if (d[p] == '\n') {
                    ++p;
                    continue;
                }
            }
            if (nl != std::string_view::npos && nl < p) nl = d.find('\n', p);
            const std::size_t fi = nl == std::string_view::npos ? d.size() : nl;
            const std::size_t cr = d.substr(p, fi - p).find('\r');
            if (cr == std::string_view::npos) {
                if (nl == std::string_view::npos) {
                    guardar(d.substr(p));
                    return;
                }
                tancar(d.substr(p, nl - p));
                p = nl + 1;
                continue;
            }
            tancar(d.substr(p, cr));
            p += cr + 1;
            if (p == d.size()) {
                cr_pendent_ = true;
            } else if (d[p] == '\n') {
                ++p;
            }
        }
    }

    void acabar() {
        if (!resta_.empty() || !buida_) tancar({});
    }

private:
    static constexpr std::size_t BLANCS_INICIALS = 256;

    static std::size_t blancs_davant(std::string_view t, std::size_t fins) {
        std::size_t i = 0;
        while (i < t.size() && i < fins && es_blanc_inicial(static_cast<unsigned char>(t[i]))) ++i;
        return i;
    }

    void guardar(std::string_view t) {
        buida_ = false;
        if (en_blancs_) {
            const std::size_t i = blancs_davant(t, t.size());
            const std::size_t caben = BLANCS_INICIALS - std::min(BLANCS_INICIALS, blancs_);
            resta_.append(t.substr(0, std::min(i, caben)));
            blancs_ += i;
            if (i == t.size()) return;
            en_blancs_ = false;
            t.remove_prefix(i);
        }
        if (resta_.size() < LLARGADA_LINIA_CBS) resta_.append(t.substr(0, LLARGADA_LINIA_CBS - resta_.size()));
    }

    void tancar(std::string_view t) {
        if (resta_.empty() && buida_ && t.size() <= LLARGADA_LINIA_CBS &&
            blancs_davant(t, BLANCS_INICIALS) < BLANCS_INICIALS) {
            linia_(t);
        } else {
            guardar(t);
            linia_(resta_);
        }
        resta_.clear();
        blancs_ = 0;
        en_blancs_ = true;
        buida_ = true;
    }

    std::function<void(std::string_view)> linia_;
    std::string resta_;
    std::size_t blancs_ = 0;  // leading blanks of the current line met so far
    bool en_blancs_ = true;   // still in them
    bool buida_ = true;       // nothing of the current line met yet
    bool cr_pendent_ = false;
};

enum class Utf16 { No, Le, Be };

// UTF-16 by its byte-order mark, or by NULs on every other byte of the first bytes (a log
// saved in UTF-16 without one).
Utf16 es_utf16(std::string_view d) {
    if (d.size() >= 2) {
        const auto a = static_cast<unsigned char>(d[0]);
        const auto b = static_cast<unsigned char>(d[1]);
        if (a == 0xFF && b == 0xFE) return Utf16::Le;
        if (a == 0xFE && b == 0xFF) return Utf16::Be;
    }
    const std::size_t n = std::min<std::size_t>(d.size(), 512) & ~std::size_t{1};
    if (n < 8) return Utf16::No;
    std::size_t zeros_parells = 0, zeros_senars = 0;
    for (std::size_t i = 0; i < n; i += 2) {
        zeros_parells += d[i] == '\0';
        zeros_senars += d[i + 1] == '\0';
    }
    const std::size_t unitats = n / 2;
    if (zeros_senars * 10 >= unitats * 9 && zeros_parells * 10 < unitats) return Utf16::Le;
    if (zeros_parells * 10 >= unitats * 9 && zeros_senars * 10 < unitats) return Utf16::Be;
    return Utf16::No;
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
    while (p < t.size() && es_blanc_inicial(static_cast<unsigned char>(t[p]))) ++p;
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
    // Only the first characters after the blanks matter, and they must be ASCII to match.
    qsizetype p = 0;
    while (p < linia.size() && es_blanc_inicial(linia[p].unicode())) ++p;
    char inici[32];
    std::size_t n = 0;
    for (const QChar c : linia.mid(p)) {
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

    TalladorLinies tallador(linia);
    std::optional<QStringDecoder> utf16;
    std::string bloc(1 << 20, '\0');
    bool primer = true;
    for (;;) {
        const long long n = fitxer.llegir(bloc.data(), bloc.size());
        if (n < 0) {
            cua.error = QStringLiteral("No s'ha pogut llegir el CBS.log: ") + qs(fitxer.error());
            return cua;
        }
        if (n == 0) break;
        const std::string_view dades(bloc.data(), static_cast<std::size_t>(n));
        if (primer) {
            primer = false;
            const Utf16 u = es_utf16(dades);
            if (u != Utf16::No)
                utf16.emplace(u == Utf16::Le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        }
        if (!utf16) {
            tallador.afegir(dades);
            continue;
        }
        const QString text = (*utf16)(QByteArrayView(dades.data(), static_cast<qsizetype>(dades.size())));
        const QByteArray utf8 = text.toUtf8();
        tallador.afegir(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    }
    tallador.acabar();

    cua.linies_fitxer = index;
    const std::uint64_t inici_cua = index > ultimes ? index - ultimes : 0;
    while (!guardades.empty() && guardades.front().index < inici_cua) guardades.pop_front();
    cua.linies.reserve(guardades.size());
    for (Guardada& g : guardades) cua.linies.push_back(std::move(g.linia));
    const std::size_t en_cua = static_cast<std::size_t>(std::min<std::uint64_t>(index, ultimes));
    for (std::size_t i = 0; i < en_cua && i < moments.size(); ++i) {
        if (moments[i] == SENSE_MOMENT) continue;
        if (!cua.mes_antic || moments[i] < cua.mes_antic->segons) cua.mes_antic = MomentCbs{moments[i]};
        if (!cua.mes_nou || moments[i] > cua.mes_nou->segons) cua.mes_nou = MomentCbs{moments[i]};
    }
    return cua;
}

}  // namespace vardel
