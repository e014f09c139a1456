#include "comu/emmascarament.h"

#include <QChar>
#include <QStringList>
#include <algorithm>
#include <optional>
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
    Altre,  // letters and other numbers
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

// A character written as an escape of `llargada` units counts as the character itself.
Punt punt_escapat(char32_t cp, qsizetype llargada) {
    if (cp == 0) return {Classe::Transparent, llargada};
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {Classe::Separador, llargada};
    return punt_de(cp, llargada);
}

bool digit_ascii(QChar c) {
    return c >= u'0' && c <= u'9';
}

// PowerShell's CLIXML escape of a character ("_x000D_") and an XML character reference
// ("&#45;", "&#x2D;"), at `i`: the character they stand for. One the text's end cut short is a
// separator, so that the digits before it stay joined to the end. Nothing when there is none.
std::optional<Punt> punt_xml(QStringView t, qsizetype i) {
    const qsizetype n = t.size();
    if (t[i] == u'_' && i + 1 < n && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        if (hex_a(t, i + 2, 4) && i + 6 < n && t[i + 6] == u'_')
            return punt_escapat(static_cast<char32_t>(t.mid(i + 2, 4).toUInt(nullptr, 16)), 7);
        qsizetype k = i + 2;
        while (k < n && k < i + 6 && hex(t[k])) ++k;
        if (k == n) return Punt{Classe::Separador, n - i};
        return std::nullopt;
    }
    if (t[i] == u'&' && i + 1 < n && t[i + 1] == u'#') {
        qsizetype k = i + 2;
        const bool hexa = k < n && (t[k] == u'x' || t[k] == u'X');
        if (hexa) ++k;
        const qsizetype inici = k;
        while (k < n && k - inici < 8 && (hexa ? hex(t[k]) : digit_ascii(t[k]))) ++k;
        if (k == n) return Punt{Classe::Separador, n - i};
        if (k > inici && t[k] == u';') {
            const auto cp = static_cast<char32_t>(t.mid(inici, k - inici).toUInt(nullptr, hexa ? 16 : 10));
            return punt_escapat(cp, k + 1 - i);
        }
    }
    return std::nullopt;
}

// The code point at `i`; an escape of a string literal ("\n", "\u00a0") is one separator, and
// an escape of XML or CLIXML the character it stands for.
Punt punt_a(QStringView t, qsizetype i, bool escapes) {
    const QChar c = t[i];
    if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate())
        return punt_de(QChar::surrogateToUcs4(c, t[i + 1]), 2);
    if (c.isSurrogate()) return {Classe::Separador, 1, true};
    if (escapes && (c == u'_' || c == u'&')) {
        if (const std::optional<Punt> p = punt_xml(t, i)) return *p;
    }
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

bool grups_sencers(const Tros& t) {
    return t.digits >= DIGITS_GRUP && t.digits % DIGITS_GRUP == 0 &&
           t.digits <= DIGITS_GRUP * GRUPS_CLAU_RECUPERACIO;
}

enum class Final { No, Net, Guio };

// What follows a text's last digit: nothing but blanks (`Net`), a dash and blanks (`Guio`), an
// ellipsis allowed last; anything else is `No`.
Final final_obert(QStringView resta) {
    bool guio = false, punts = false;
    for (qsizetype i = 0; i < resta.size();) {
        const Punt p = punt_a(resta, i, true);
        const QChar c = resta[i];
        i += p.llargada;
        if (p.classe == Classe::Transparent) continue;
        if (p.classe != Classe::Separador) return Final::No;
        if (p.signe == Signe::Blanc || p.signe == Signe::FiLinia) continue;
        if (c == u'.' || c == QChar(0x2026)) {
            punts = true;
            continue;
        }
        if (p.signe != Signe::Guio || guio || punts) return Final::No;
        guio = true;
    }
    return guio ? Final::Guio : Final::Net;
}

// Whole groups that start a run of digits, as a password starts after its label.
bool inici_de_clau(const Tros& t) {
    return grups_sencers(t) && !t.unit;
}

// A text that ends part way through a password, as a cut leaves it: whole groups that start a
// run, followed by the dash, or by a dash and the start of the next group. The span to mask, if
// any. Digits joined before the groups make a number of their own ("…081537.000000-060").
std::optional<std::pair<qsizetype, qsizetype>> cua_partida(QStringView t, const std::vector<Tros>& v) {
    if (v.empty()) return std::nullopt;
    const Tros& darrer = v.back();
    const Final f = final_obert(t.mid(darrer.fi));
    if (f == Final::Guio && inici_de_clau(darrer)) return std::pair(darrer.inici, darrer.fi);
    if (f == Final::Net && darrer.guio && darrer.digits < DIGITS_GRUP && v.size() >= 2 &&
        inici_de_clau(v[v.size() - 2]))
        return std::pair(v[v.size() - 2].inici, darrer.fi);
    return std::nullopt;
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
    if (const std::optional<std::pair<qsizetype, qsizetype>> cua = cua_partida(t, v)) {
        if (!trams.empty() && cua->first <= trams.back().second)
            trams.back().second = std::max(trams.back().second, cua->second);
        else
            trams.push_back(*cua);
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
            for (std::size_t g = k; g < j; ++g)
                t.replace(paraules[g].inici, LLETRES_GRUP_PRODUCTE, GRUP_CLAU_OCULT);
        }
        k = j + 1;
    }
}

// What a text needs, as a scan far cheaper than the masking finds it: most texts (a cell of a
// table of processes, a path, a date) need nothing and are returned as they are.
struct Necessitat {
    bool recuperacio = false;  // digits enough, close enough, for a group of a password
    bool producte = false;     // words enough for a full product key
    bool netejar = false;      // a NUL to drop, a surrogate to check
    bool alguna() const { return recuperacio || producte || netejar; }
};

bool lletra_ascii(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool transparent_no_ascii(QChar c) {
    switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
            return true;
        default:
            return false;
    }
}

// Whatever the masking replaces holds a group: six digits in a row, or, once a line end may have
// wrapped one, six digits that no letter parts; or four words of five letters or digits, each
// followed by a dash. A date, a time, a path, a size or an identifier has none of them.
Necessitat necessitat(QStringView t) {
    Necessitat n;
    int seguits = 0;  // digits in a row (marks and format characters between them count as absent)
    int digits = 0;   // since the last letter: the masking never joins digits across one
    int max_seguits = 0, max_digits = 0;
    bool fi_linia = false;
    qsizetype escapat = 0;  // an escape read up to here counted as the character it stands for
    int paraula = 0;        // ASCII letters and digits in a row, as product keys are written
    int grups_producte = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar q = t[i];
        const char16_t c = q.unicode();
        if (c == 0 || q.isSurrogate()) {
            // A NUL is as if absent; a surrogate may be a letter or a digit of another plane.
            n.netejar = true;
            if (c != 0) n.recuperacio = n.producte = true;
            continue;
        }
        const bool ascii = c < 0x80;
        const bool transparent = !ascii && transparent_no_ascii(q);
        if (ascii && (lletra_ascii(c) || (c >= u'0' && c <= u'9'))) {
            ++paraula;
        } else if (!transparent) {
            if (paraula == LLETRES_GRUP_PRODUCTE && q.category() == QChar::Punctuation_Dash) ++grups_producte;
            paraula = 0;
        }
        if (i < escapat) continue;
        // Plain ASCII, save what may start an escape: its class at a glance.
        if (ascii && c != u'\\' && c != u'_' && c != u'&') {
            if (c >= u'0' && c <= u'9') {
                max_seguits = std::max(max_seguits, ++seguits);
                max_digits = std::max(max_digits, ++digits);
                continue;
            }
            seguits = 0;
            if (lletra_ascii(c)) digits = 0;
            if (c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C) fi_linia = true;
            continue;
        }
        const Punt p = punt_a(t, i, true);
        escapat = i + p.llargada;
        switch (p.classe) {
            case Classe::Digit:
                max_seguits = std::max(max_seguits, ++seguits);
                max_digits = std::max(max_digits, ++digits);
                break;
            case Classe::Transparent:
                break;
            case Classe::Altre:
                seguits = digits = 0;
                break;
            case Classe::Separador:
                seguits = 0;
                if (p.signe == Signe::FiLinia) fi_linia = true;
                break;
        }
    }
    n.recuperacio = n.recuperacio || max_seguits >= DIGITS_GRUP || (fi_linia && max_digits >= DIGITS_GRUP);
    n.producte = n.producte || grups_producte >= GRUPS_CLAU_PRODUCTE - 1;
    return n;
}

QString emmascarar(QStringView text, const Necessitat& n) {
    QString sortida = n.recuperacio || n.netejar ? emmascarar_recuperacio(text) : text.toString();
    if (n.producte) emmascarar_producte(sortida);
    return sortida;
}

// A masked text that lost its end: the digits it ends in, and the groups joined to them, may be
// the start of a password.
QString tancar_tall(QString tallat) {
    if (!tallat.isEmpty() && tallat.back().isHighSurrogate()) tallat.chop(1);
    const AnalisiDigits a = analitzar_digits(tallat);
    if (!a.final_unit) return tallat;
    const std::vector<Tros> v = unir_linies_partides(a.trossos);
    std::size_t j = v.size() - 1;
    while (j > 0 && v[j].unit && v[j - 1].digits >= DIGITS_GRUP) --j;
    return tallat.left(v[j].inici) + CLAU_OCULTA;
}

// ---- PowerShell's CLIXML error stream ----

const QString CAPCALERA_CLIXML = QStringLiteral("#< CLIXML");
const QString SENSE_MISSATGE_CLIXML =
    QStringLiteral("PowerShell ha retornat un error sense cap missatge llegible.");

void afegir_punt_de_codi(QString& sortida, char32_t cp) {
    if (cp == 0) return;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = QChar::ReplacementCharacter;
    sortida += QString::fromUcs4(&cp, 1);
}

// XML's entities and character references, then PowerShell's "_xHHHH_" escapes (which XML
// carried as text). An escape the text's end cut short is dropped.
QString descodificar_clixml(QStringView t) {
    static const std::pair<QStringView, QChar> entitats[] = {
        {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
    QString xml;
    xml.reserve(t.size());
    for (qsizetype i = 0; i < t.size();) {
        if (t[i] != u'&') {
            xml += t[i++];
            continue;
        }
        bool fet = false;
        for (const auto& [nom, c] : entitats) {
            if (t.mid(i).startsWith(nom)) {
                xml += c;
                i += nom.size();
                fet = true;
                break;
            }
        }
        if (fet) continue;
        const qsizetype punt_coma = t.indexOf(u';', i);
        if (t.mid(i).startsWith(u"&#") && punt_coma > i + 2 && punt_coma - i <= 11) {
            QStringView num = t.mid(i + 2, punt_coma - i - 2);
            const bool hexa = num.startsWith(u'x') || num.startsWith(u'X');
            bool ok = false;
            const uint cp = (hexa ? num.mid(1) : num).toUInt(&ok, hexa ? 16 : 10);
            if (ok) {
                afegir_punt_de_codi(xml, cp);
                i = punt_coma + 1;
                continue;
            }
        }
        if (punt_coma < 0 && t.size() - i <= 10) break;
        xml += t[i++];
    }
    QString sortida;
    sortida.reserve(xml.size());
    for (qsizetype i = 0; i < xml.size();) {
        if (xml[i] == u'_' && i + 1 < xml.size() && (xml[i + 1] == u'x' || xml[i + 1] == u'X')) {
            if (hex_a(xml, i + 2, 4) && i + 6 < xml.size() && xml[i + 6] == u'_') {
                afegir_punt_de_codi(sortida, xml.mid(i + 2, 4).toUInt(nullptr, 16));
                i += 7;
                continue;
            }
            qsizetype k = i + 2;
            while (k < xml.size() && k < i + 6 && hex(xml[k])) ++k;
            if (k == xml.size()) break;
        }
        sortida += xml[i++];
    }
    return sortida;
}

// The text with PowerShell's serialised error stream ("#< CLIXML", then one or more <Objs>
// blocks, a progress record's and the error's, each <S S="Error"> one line of the error view)
// replaced by the lines it holds; a stream the text's end cut keeps what it has, and one left
// with no line says so in words. What stands outside the blocks, save their headers, follows.
QString missatge_clixml(QStringView t, qsizetype capcalera) {
    static const QString obre = QStringLiteral("<S S=\"Error\">");
    static const QString tanca = QStringLiteral("</S>");
    static const QString fi_objs = QStringLiteral("</Objs>");
    QString missatge;
    QStringList fora;
    qsizetype objs = t.indexOf(u"<Objs", capcalera);
    while (objs >= 0) {
        const qsizetype fi_trobat = t.indexOf(fi_objs, objs);
        const qsizetype fi = fi_trobat < 0 ? t.size() : fi_trobat;
        for (qsizetype k = t.indexOf(obre, objs, Qt::CaseInsensitive); k >= 0 && k < fi;
             k = t.indexOf(obre, k, Qt::CaseInsensitive)) {
            k += obre.size();
            qsizetype final = t.indexOf(tanca, k);
            if (final < 0 || final > fi) final = fi;
            QStringView tros = t.mid(k, final - k);
            // A tag the cut left half written.
            if (final == t.size()) {
                const qsizetype mig = tros.lastIndexOf(u'<');
                if (mig >= 0) tros = tros.left(mig);
            }
            missatge += descodificar_clixml(tros);
            k = final;
        }
        if (fi_trobat < 0) break;
        const qsizetype despres = fi_trobat + fi_objs.size();
        objs = t.indexOf(u"<Objs", despres);
        QString entre = t.mid(despres, (objs < 0 ? t.size() : objs) - despres).toString();
        entre.remove(CAPCALERA_CLIXML);
        entre = entre.trimmed();
        // The start of a next block that the text's end cut.
        if (objs < 0 && entre.startsWith(u'<') && QStringView(u"<Objs").startsWith(entre)) entre.clear();
        if (!entre.isEmpty()) fora << entre;
    }
    const QString text_missatge = QStringView(missatge).trimmed().toString();
    QString sortida =
        t.left(capcalera).toString() + (text_missatge.isEmpty() ? SENSE_MISSATGE_CLIXML : text_missatge);
    for (const QString& f : fora) sortida += QStringLiteral("\n") + f;
    return sortida;
}

}  // namespace

QString emmascarar_secrets(QStringView text) {
    try {
        if (text.isEmpty()) return {};
        return emmascarar(text, necessitat(text));
    } catch (...) {
        return TEXT_NO_REVISAT;
    }
}

QString descodificar_flux_clixml(const QString& text) {
    const qsizetype clixml = text.indexOf(CAPCALERA_CLIXML);
    return clixml >= 0 ? missatge_clixml(text, clixml) : text;
}

QString emmascarar_per_mostrar(const QString& text) {
    try {
        const qsizetype clixml = text.indexOf(CAPCALERA_CLIXML);
        if (clixml >= 0) return emmascarar_secrets(missatge_clixml(text, clixml));
        const Necessitat n = necessitat(text);
        if (!n.alguna()) return text;
        return emmascarar(text, n);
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
        return tancar_tall(emmascarat.left(limit));
    } catch (...) {
        return TEXT_NO_REVISAT;
    }
}

QString emmascarar_secrets_tallat_abans(QStringView text) {
    try {
        return tancar_tall(emmascarar_secrets(text));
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
