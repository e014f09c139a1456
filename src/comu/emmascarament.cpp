#include "comu/emmascarament.h"

#include <QChar>
#include <utility>
#include <vector>

namespace vardel {

namespace {

// No regular expression here: one would stop matching at an ill-formed text (a lone
// surrogate) and leave it unmasked. A hand-written scan has no such case.

constexpr int DIGITS_GRUP = 6;
constexpr int GRUPS_CLAU_RECUPERACIO = 8;
// How many signs may join two groups: enough for a line end and an indentation.
constexpr int MAX_SEPARADOR = 16;
constexpr int LLETRES_GRUP_PRODUCTE = 5;
constexpr int GRUPS_CLAU_PRODUCTE = 5;

enum class Classe {
    Digit,
    Transparent,  // marks and format characters (zero-width space, soft hyphen): as if absent
    Separador,
    Altre,        // letters and other numbers
};

struct Punt {
    Classe classe;
    qsizetype llargada;  // in UTF-16 units
    bool sol = false;    // a lone surrogate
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

// The code point at `i`; an escape of a string literal ("\n", "\u00a0") is one separator.
Punt punt_a(QStringView t, qsizetype i, bool escapes) {
    const QChar c = t[i];
    if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate())
        return {classe_de(QChar::surrogateToUcs4(c, t[i + 1])), 2};
    if (c.isSurrogate()) return {Classe::Separador, 1, true};
    if (escapes && c == u'\\' && i + 1 < t.size()) {
        const QChar d = t[i + 1];
        if (d == u'n' || d == u'r' || d == u't' || d == u'b' || d == u'f' || d == u'v')
            return {Classe::Separador, 2};
        if (d == u'u' && hex_a(t, i + 2, 4)) return {Classe::Separador, 6};
        if (d == u'x' && hex_a(t, i + 2, 2)) return {Classe::Separador, 4};
    }
    return {classe_de(c.unicode()), 1};
}

// A run of digits: [inici, fi) from its first digit to one past its last.
struct Tros {
    qsizetype inici;
    qsizetype fi;
    int digits;
    bool unit;  // joined to the one before by a short run of separators
};

struct AnalisiDigits {
    std::vector<Tros> trossos;
    bool final_unit = false;  // the text's end is joined to the last run
};

AnalisiDigits analitzar_digits(QStringView t) {
    AnalisiDigits a;
    int separadors = 0;
    bool trencat = true;  // nothing before the first run to join it to
    bool dins = false;
    for (qsizetype i = 0; i < t.size();) {
        const Punt p = punt_a(t, i, true);
        switch (p.classe) {
            case Classe::Digit:
                if (dins) {
                    a.trossos.back().fi = i + p.llargada;
                    ++a.trossos.back().digits;
                } else {
                    a.trossos.push_back({i, i + p.llargada, 1, !trencat && separadors <= MAX_SEPARADOR});
                    dins = true;
                }
                break;
            case Classe::Transparent:
                break;
            case Classe::Separador:
                if (dins) {
                    dins = false;
                    trencat = false;
                    separadors = 0;
                }
                ++separadors;
                break;
            case Classe::Altre:
                dins = false;
                trencat = true;
                break;
        }
        i += p.llargada;
    }
    a.final_unit = !a.trossos.empty() && (dins || (!trencat && separadors <= MAX_SEPARADOR));
    return a;
}

// The text with [inici, fi) of each span replaced by `marca` and every lone surrogate by U+FFFD.
QString substituir(QStringView t, const std::vector<std::pair<qsizetype, qsizetype>>& trams, const QString& marca) {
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
        sortida += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        ++i;
    }
    return sortida;
}

QString emmascarar_recuperacio(QStringView t) {
    const std::vector<Tros> v = analitzar_digits(t).trossos;
    std::vector<std::pair<qsizetype, qsizetype>> trams;
    for (std::size_t k = 0; k < v.size();) {
        if (v[k].digits < DIGITS_GRUP) {
            ++k;
            continue;
        }
        std::size_t j = k;
        int grups = v[k].digits / DIGITS_GRUP;
        while (j + 1 < v.size() && v[j + 1].unit && v[j + 1].digits >= DIGITS_GRUP) {
            ++j;
            grups += v[j].digits / DIGITS_GRUP;
        }
        if (grups >= GRUPS_CLAU_RECUPERACIO) trams.emplace_back(v[k].inici, v[j].fi);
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
        std::size_t j = a.trossos.size() - 1;
        while (j > 0 && a.trossos[j].unit && a.trossos[j - 1].digits >= DIGITS_GRUP) --j;
        return tallat.left(a.trossos[j].inici) + CLAU_OCULTA;
    } catch (...) {
        return TEXT_NO_REVISAT;
    }
}

}  // namespace vardel
