#include "comu/emmascarament.h"

#include <QChar>
#include <algorithm>
#include <utility>
#include <vector>

namespace vardel {

namespace {

// No regular expression here: one would stop matching at an ill-formed text (a lone
// surrogate) and leave it unmasked. A hand-written scan has no such case.

constexpr int DIGITS_GRUP = 6;
constexpr int GRUPS_CLAU_RECUPERACIO = 8;
// A console narrower than this never wraps a line: a shorter line ended where its text did.
constexpr qsizetype AMPLADA_MINIMA_AJUST = 40;
constexpr int LLETRES_GRUP_PRODUCTE = 5;
constexpr int GRUPS_CLAU_PRODUCTE = 5;

enum class Classe {
    Digit,
    Transparent,  // marks and format characters (zero-width space, soft hyphen): as if absent
    Separador,
    Altre,        // letters and other numbers
};

// What kind of separator: a wrapped line is a line end and blanks, nothing else.
enum class Signe {
    Blanc,
    FiLinia,
    Guio,
    Altre,
};

struct Punt {
    Classe classe;
    qsizetype llargada;  // in UTF-16 units
    bool sol = false;    // a lone surrogate
    Signe signe = Signe::Altre;
};

bool hex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool hex_a(QStringView t, qsizetype i, qsizetype n) {
    if (i + n > t.size()) return false;
    for (qsizetype k = i; k < i + n; ++k) {
        if (!hex(t[k])) return false;
    }
    return true;
}

Classe classe_de(char32_t cp) {
    if (QChar::isDigit(cp)) return Classe::Digit;
    // A NUL is what UTF-16 read as 8-bit text leaves after every character.
    if (cp == 0) return Classe::Transparent;
    switch (QChar::category(cp)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
            return Classe::Transparent;
        default:
            break;
    }
    return QChar::isLetterOrNumber(cp) ? Classe::Altre : Classe::Separador;
}

Signe signe_de(char32_t cp) {
    if (cp == u'\n' || cp == u'\r' || cp == 0x0B || cp == 0x0C || cp == 0x85 || cp == 0x2028 || cp == 0x2029)
        return Signe::FiLinia;
    if (cp == u'\t' || QChar::category(cp) == QChar::Separator_Space) return Signe::Blanc;
    if (QChar::category(cp) == QChar::Punctuation_Dash) return Signe::Guio;
    return Signe::Altre;
}

Punt punt_de(char32_t cp, qsizetype llargada) {
    const Classe c = classe_de(cp);
    return {c, llargada, false, c == Classe::Separador ? signe_de(cp) : Signe::Altre};
}

// The code point at `i`; an escape of a string literal ("\n", "\u00a0") is one separator.
Punt punt_a(QStringView t, qsizetype i, bool escapes) {
    const QChar c = t[i];
    if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate())
        return punt_de(QChar::surrogateToUcs4(c, t[i + 1]), 2);
    if (c.isSurrogate()) return {Classe::Separador, 1, true};
    if (escapes && c == u'\\' && i + 1 < t.size()) {
        const QChar d = t[i + 1];
        if (d == u'n' || d == u'r' || d == u'f' || d == u'v')
            return {Classe::Separador, 2, false, Signe::FiLinia};
        if (d == u't') return {Classe::Separador, 2, false, Signe::Blanc};
        if (d == u'b') return {Classe::Separador, 2};
        if (d == u'u' && hex_a(t, i + 2, 4)) {
            const auto cp = static_cast<char32_t>(t.mid(i + 2, 4).toUInt(nullptr, 16));
            if (cp == 0) return {Classe::Transparent, 6};
            return {Classe::Separador, 6, false, signe_de(cp)};
        }
        if (d == u'x' && hex_a(t, i + 2, 2)) {
            const auto cp = static_cast<char32_t>(t.mid(i + 2, 2).toUInt(nullptr, 16));
            if (cp == 0) return {Classe::Transparent, 4};
            return {Classe::Separador, 4, false, signe_de(cp)};
        }
    }
    return punt_de(c.unicode(), 1);
}

// A run of digits: [inici, fi) from its first digit to one past its last, and how it is
// joined to the run before it.
struct Tros {
    qsizetype inici;
    qsizetype fi;
    int digits;
    bool unit;  // by separators alone, however many: no letter between
    bool salt;  // by a line end and blanks alone after a long line: it may have been wrapped there
    bool guio;  // by a dash, with at most blanks and line ends beside it
};

struct AnalisiDigits {
    std::vector<Tros> trossos;
    bool final_unit = false;  // the text's end is joined to the last run
};

AnalisiDigits analitzar_digits(QStringView t) {
    AnalisiDigits a;
    bool trencat = true;  // nothing before the first run to join it to
    bool dins = false;
    int fins_linia = 0, guions = 0, altres = 0;
    qsizetype columna = 0;  // characters since the last line end
    qsizetype linia = 0;    // the longest line a line end in this gap ended
    for (qsizetype i = 0; i < t.size();) {
        const Punt p = punt_a(t, i, true);
        if (p.classe == Classe::Separador && dins) {
            dins = false;
            trencat = false;
            fins_linia = guions = altres = 0;
            linia = 0;
        }
        if (p.classe == Classe::Separador && p.signe == Signe::FiLinia) {
            linia = std::max(linia, columna);
            columna = 0;
        } else if (p.classe != Classe::Transparent) {
            ++columna;
        }
        switch (p.classe) {
            case Classe::Digit:
                if (dins) {
                    a.trossos.back().fi = i + p.llargada;
                    ++a.trossos.back().digits;
                } else {
                    const bool unit = !trencat;
                    const bool net = altres == 0;
                    a.trossos.push_back({i, i + p.llargada, 1, unit,
                                         unit && net && guions == 0 && fins_linia >= 1 && fins_linia <= 2 &&
                                             linia >= AMPLADA_MINIMA_AJUST,
                                         unit && net && guions >= 1});
                    dins = true;
                }
                break;
            case Classe::Transparent:
                break;
            case Classe::Separador:
                switch (p.signe) {
                    case Signe::FiLinia:
                        ++fins_linia;
                        break;
                    case Signe::Blanc:
                        break;
                    case Signe::Guio:
                        ++guions;
                        break;
                    case Signe::Altre:
                        ++altres;
                        break;
                }
                break;
            case Classe::Altre:
                dins = false;
                trencat = true;
                break;
        }
        i += p.llargada;
    }
    a.final_unit = !a.trossos.empty() && (dins || !trencat);
    return a;
}

// Pieces of a group (or of a run of bare groups) that a wrapped line parted, as one run:
// the first ends part way through a group and the second holds what it lacks.
std::vector<Tros> unir_linies_partides(std::vector<Tros> v) {
    std::vector<Tros> sortida;
    for (Tros& t : v) {
        if (!sortida.empty() && t.salt) {
            Tros& abans = sortida.back();
            const int resta = abans.digits % DIGITS_GRUP;
            if (resta != 0 && resta + t.digits % DIGITS_GRUP == DIGITS_GRUP) {
                abans.fi = t.fi;
                abans.digits += t.digits;
                continue;
            }
        }
        sortida.push_back(t);
    }
    return sortida;
}

// The text with [inici, fi) of each span replaced by `marca`, every lone surrogate by U+FFFD
// and every NUL dropped.
QString substituir(QStringView t, const std::vector<std::pair<qsizetype, qsizetype>>& trams,
                   const QString& marca) {
    QString sortida;
    sortida.reserve(t.size());
    std::size_t k = 0;
    for (qsizetype i = 0; i < t.size();) {
        if (k < trams.size() && i == trams[k].first) {
            sortida += marca;
            i = trams[k].second;
            ++k;
            continue;
        }
        const QChar c = t[i];
        if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
            sortida += c;
            sortida += t[i + 1];
            i += 2;
            continue;
        }
        if (c.unicode() != 0) sortida += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        ++i;
    }
    return sortida;
}

QString emmascarar_recuperacio(QStringView t) {
    const std::vector<Tros> v = unir_linies_partides(analitzar_digits(t).trossos);
    std::vector<std::pair<qsizetype, qsizetype>> trams;
    for (std::size_t k = 0; k < v.size();) {
        if (v[k].digits < DIGITS_GRUP) {
            ++k;
            continue;
        }
        std::size_t j = k;
        int grups = v[k].digits / DIGITS_GRUP;
        int exactes = v[k].digits == DIGITS_GRUP ? 1 : 0;
        while (j + 1 < v.size() && v[j + 1].unit && v[j + 1].digits >= DIGITS_GRUP) {
            ++j;
            grups += v[j].digits / DIGITS_GRUP;
            exactes += v[j].digits == DIGITS_GRUP ? 1 : 0;
        }
        if (grups >= GRUPS_CLAU_RECUPERACIO || exactes >= 2) {
            // A piece of a group a dash joins to either end goes with it.
            std::size_t primer = k, darrer = j;
            if (primer > 0 && v[primer].guio && v[primer - 1].digits < DIGITS_GRUP) --primer;
            if (darrer + 1 < v.size() && v[darrer + 1].guio && v[darrer + 1].digits < DIGITS_GRUP) ++darrer;
            if (!trams.empty() && v[primer].inici <= trams.back().second)
                trams.back().second = v[darrer].fi;
            else
                trams.emplace_back(v[primer].inici, v[darrer].fi);
            k = darrer + 1;
            continue;
        }
        k = j + 1;
    }
    return substituir(t, trams, CLAU_OCULTA);
}

bool ascii_alfanumeric(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Five or more groups of five ASCII letters or digits, each joined to the next by one dash and
// standing apart from any other letter or digit: all groups but the last become bullets, in
// place (a group and its bullets have the same length).
void emmascarar_producte(QString& t) {
    struct Paraula {
        qsizetype inici;
        qsizetype fi;
        bool grup;
        bool unida;  // one dash, and nothing else, from the word before
    };
    std::vector<Paraula> paraules;
    bool dins = false;
    int guions = 0, altres = 0;
    for (qsizetype i = 0; i < t.size();) {
        const Punt p = punt_a(t, i, false);
        const bool lletra = p.classe == Classe::Digit || p.classe == Classe::Altre;
        if (lletra) {
            if (!dins) {
                paraules.push_back({i, i, true, !paraules.empty() && guions == 1 && altres == 0});
                dins = true;
            }
            Paraula& w = paraules.back();
            for (qsizetype k = i; k < i + p.llargada; ++k) w.grup = w.grup && ascii_alfanumeric(t[k]);
            w.fi = i + p.llargada;
        } else if (p.classe != Classe::Transparent) {
            if (dins) {
                dins = false;
                guions = 0;
                altres = 0;
            }
            const bool guio = p.llargada == 1 && t[i].category() == QChar::Punctuation_Dash;
            ++(guio ? guions : altres);
        }
        i += p.llargada;
    }
    for (Paraula& w : paraules) w.grup = w.grup && w.fi - w.inici == LLETRES_GRUP_PRODUCTE;
    for (std::size_t k = 0; k < paraules.size();) {
        if (!paraules[k].grup) {
            ++k;
            continue;
        }
        std::size_t j = k;
        while (j + 1 < paraules.size() && paraules[j + 1].grup && paraules[j + 1].unida) ++j;
        if (j - k + 1 >= GRUPS_CLAU_PRODUCTE) {
            for (std::size_t g = k; g < j; ++g) t.replace(paraules[g].inici, LLETRES_GRUP_PRODUCTE, GRUP_CLAU_OCULT);
        }
        k = j + 1;
    }
}

}  // namespace

QString emmascarar_secrets(QStringView text) {
    try {
        if (text.isEmpty()) return {};
        QString sortida = emmascarar_recuperacio(text);
        emmascarar_producte(sortida);
        return sortida;
    } catch (...) {
        return TEXT_NO_REVISAT;
    }
}

QString emmascarar_secrets_tallat(QStringView text, qsizetype limit) {
    try {
        const QString emmascarat = emmascarar_secrets(text);
        if (limit < 0) limit = 0;
        if (emmascarat.size() <= limit) return emmascarat;
        if (limit > 0) {
            const qsizetype marca = emmascarat.lastIndexOf(CLAU_OCULTA, limit - 1);
            if (marca >= 0 && marca + CLAU_OCULTA.size() > limit) return emmascarat.left(marca) + CLAU_OCULTA;
        }
        QString tallat = emmascarat.left(limit);
        if (!tallat.isEmpty() && tallat.back().isHighSurrogate()) tallat.chop(1);
        const AnalisiDigits a = analitzar_digits(tallat);
        if (!a.final_unit) return tallat;
        const std::vector<Tros> v = unir_linies_partides(a.trossos);
        std::size_t j = v.size() - 1;
        while (j > 0 && v[j].unit && v[j - 1].digits >= DIGITS_GRUP) --j;
        return tallat.left(v[j].inici) + CLAU_OCULTA;
    } catch (...) {
        return TEXT_NO_REVISAT;
    }
}

QString emmascarar_secrets_a_paraula(QStringView text, qsizetype limit) {
    try {
        const QString emmascarat = emmascarar_secrets(text);
        if (emmascarat.size() <= limit) return emmascarat;
        static const QString punts = QStringLiteral("\u2026");
        std::vector<std::pair<qsizetype, qsizetype>> marques;
        for (qsizetype m = emmascarat.indexOf(CLAU_OCULTA); m >= 0;
             m = emmascarat.indexOf(CLAU_OCULTA, m + CLAU_OCULTA.size()))
            marques.emplace_back(m, m + CLAU_OCULTA.size());
        const auto dins_marca = [&marques](qsizetype i) {
            return std::any_of(marques.begin(), marques.end(),
                               [i](const auto& m) { return m.first < i && i < m.second; });
        };
        static const QString separadors = QStringLiteral(",;:\u00b7");
        for (qsizetype i = std::min(limit - punts.size(), emmascarat.size() - 1); i > 0; --i) {
            if (!emmascarat.at(i).isSpace() || dins_marca(i)) continue;
            QString inici = emmascarat.left(i);
            while (!inici.isEmpty() && (inici.back().isSpace() || separadors.contains(inici.back())))
                inici.chop(1);
            if (!inici.isEmpty()) return inici + punts;
            break;
        }
        return emmascarar_secrets_tallat(emmascarat, limit);
    } catch (...) {
        return TEXT_NO_REVISAT;
    }
}

}  // namespace vardel
