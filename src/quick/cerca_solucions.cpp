/*
 * Turns queries and issue texts into one plain searchable form, then uses it to filter issues and
 * rank suggested phrases. Both sides of a comparison pass through the same normalisation, which
 * leaves only a-z, 0-9 and single inner spaces, so the helpers can treat a space as the sole word
 * boundary. Filtering searches an issue's whole text and wants complete words, while suggesting
 * scores titles and aliases one at a time and accepts word beginnings. No state is kept between
 * calls.
 */
#include "quick/cerca_solucions.h"

#include <QList>

#include <algorithm>
#include <unordered_set>

#include "comu/text.h"

namespace vardel {

namespace {

bool es_lletra_cerca(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

// The returned views point into the caller's text, which must outlive them. Repeated spaces give
// no empty words.
std::vector<std::string_view> paraules(std::string_view text) {
    std::vector<std::string_view> sortida;
    std::size_t inici = 0;
    while (inici < text.size()) {
        std::size_t fi = text.find(' ', inici);
        if (fi == std::string_view::npos) fi = text.size();
        if (fi > inici) sortida.push_back(text.substr(inici, fi - inici));
        inici = fi + 1;
    }
    return sortida;
}

// Searching continues after a hit inside a longer word: for "port" in "airport port", the hit at 3
// is rejected and the one at 8 accepted.
bool es_paraula_sencera(std::string_view text, std::string_view paraula) {
    for (std::size_t pos = text.find(paraula); pos != std::string_view::npos;
         pos = text.find(paraula, pos + 1)) {
        const bool inici = pos == 0 || text[pos - 1] == ' ';
        const std::size_t fi = pos + paraula.size();
        if (inici && (fi == text.size() || text[fi] == ' ')) return true;
    }
    return false;
}

bool es_inici_de_paraula(std::string_view text, std::string_view prefix) {
    for (std::size_t pos = text.find(prefix); pos != std::string_view::npos;
         pos = text.find(prefix, pos + 1)) {
        if (pos == 0 || text[pos - 1] == ' ') return true;
    }
    return false;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two-byte "à" counts as
// one.
std::size_t caracters_utf8(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string_view retallar(std::string_view text) {
    constexpr std::string_view blancs = " \t\r\n\f\v";
    const auto inici = text.find_first_not_of(blancs);
    if (inici == std::string_view::npos) return {};
    return text.substr(inici, text.find_last_not_of(blancs) - inici + 1);
}

}  // namespace

std::string _normalitzar_cerca_solucions_vardel(QStringView valor) {
    // NFKD splits "à" into "a" and its mark; dropping the marks leaves the base letter.
    const QString descompost = valor.trimmed().toString().toLower().normalized(
        QString::NormalizationForm_KD);
    std::string sortida;
    sortida.reserve(static_cast<std::size_t>(descompost.size()));
    bool espai_pendent = false;
    for (const char32_t c : descompost.toUcs4()) {
        const auto categoria = QChar::category(c);
        // Skipped before the separator branch, since a mark treated as a separator would turn
        // "adéu" into "ade u".
        if (categoria == QChar::Mark_NonSpacing || categoria == QChar::Mark_SpacingCombining ||
            categoria == QChar::Mark_Enclosing)
            continue;
        if (es_lletra_cerca(c)) {
            // The space is written only once another kept character arrives, so none leads, trails
            // or doubles: " Wi-Fi! " becomes "wi fi".
            if (espai_pendent && !sortida.empty()) sortida.push_back(' ');
            espai_pendent = false;
            sortida.push_back(static_cast<char>(c));
        } else {
            espai_pendent = true;
        }
    }
    return sortida;
}

std::string _normalitzar_cerca_solucions_vardel(std::string_view valor_utf8) {
    return _normalitzar_cerca_solucions_vardel(QStringView{qs(valor_utf8)});
}

std::string _text_cerca_issue_vardel(const ProblemaQuotidia& issue) {
    std::string text;
    for (const std::string_view part : {issue.categoria, issue.titol, issue.explicacio}) {
        // The space after each part keeps its last word from fusing with the next part's first.
        text.append(part);
        text.push_back(' ');
    }
    for (const std::string_view frase : alies_solucio_vardel(issue.id)) {
        text.append(frase);
        text.push_back(' ');
    }
    return _normalitzar_cerca_solucions_vardel(std::string_view{text});
}

bool _quick_issue_matches_vardel(const ProblemaQuotidia& issue, QStringView query) {
    const std::string consulta = _normalitzar_cerca_solucions_vardel(query);
    // A query of nothing but punctuation also ends up empty here and matches every issue.
    if (consulta.empty()) return true;
    const std::string text = _text_cerca_issue_vardel(issue);
    if (text.find(consulta) != std::string::npos) return true;
    // Stays false when every word was too short to check, so such a query matches only through the
    // substring test above.
    bool alguna = false;
    for (const std::string_view paraula : paraules(consulta)) {
        if (paraula.size() < 2) continue;
        if (!es_paraula_sencera(text, paraula)) return false;
        alguna = true;
    }
    return alguna;
}

std::vector<SuggerimentSolucio> _suggeriments_solucions_vardel(QStringView query, int limit) {
    const std::string consulta = _normalitzar_cerca_solucions_vardel(query);
    if (consulta.empty()) return {};
    const std::vector<std::string_view> paraules_consulta = paraules(consulta);

    struct Candidat {
        long puntuacio;  // thousandths, so that equal scores compare equal
        std::size_t llargada;
        QString minuscules;
        // Both views refer to the catalogue's text, not to the local norm, because they are read
        // again after sorting.
        std::string_view frase;
        std::string_view id;
    };
    std::vector<Candidat> candidats;
    std::unordered_set<std::string> vistes;

    const auto valorar = [&](std::string_view frase_bruta, std::string_view id) {
        const std::string_view frase = retallar(frase_bruta);
        std::string norm = _normalitzar_cerca_solucions_vardel(frase);
        // Phrases that normalise alike are offered once, under the id that came first.
        if (norm.empty() || !vistes.insert(norm).second) return;
        const auto lf = static_cast<long>(norm.size());
        const auto lq = static_cast<long>(consulta.size());
        // Lower is better, in bands: exact, prefix, substring, then all words as prefixes in any
        // order. For "wifi", "wifi lent" scores 10000 + 9 - 4 = 10005 and "el wifi" 20003. The
        // bands stay apart while phrases are shorter than 10000 bytes.
        long puntuacio = -1;
        if (norm == consulta) {
            puntuacio = 0;
        } else if (norm.starts_with(consulta)) {
            puntuacio = 10000 + (lf - lq);
        } else if (const auto pos = norm.find(consulta); pos != std::string::npos) {
            puntuacio = 20000 + static_cast<long>(pos);
        } else if (std::ranges::all_of(paraules_consulta, [&](std::string_view p) {
                       return es_inici_de_paraula(norm, p);
                   })) {
            puntuacio = 30000 + lf;
        }
        if (puntuacio < 0) return;
        candidats.push_back({puntuacio, caracters_utf8(frase), qs(frase).toLower(), frase, id});
    };

    for (const auto& problema : SOLUCIONS_RAPIDES_VARDEL) {
        valorar(problema.titol, problema.id);
        for (const std::string_view alies : alies_solucio_vardel(problema.id))
            valorar(alies, problema.id);
    }

    std::ranges::stable_sort(candidats, [](const Candidat& a, const Candidat& b) {
        if (a.puntuacio != b.puntuacio) return a.puntuacio < b.puntuacio;
        if (a.llargada != b.llargada) return a.llargada < b.llargada;
        return a.minuscules < b.minuscules;  // ordinal, the same on every machine
    });

    // Raising limit to 1 before the cast keeps a negative value from becoming a huge size; zero or
    // less therefore yields at most one suggestion.
    const auto quants = std::min(candidats.size(), static_cast<std::size_t>(std::max(limit, 1)));
    std::vector<SuggerimentSolucio> sortida;
    sortida.reserve(quants);
    for (std::size_t i = 0; i < quants; ++i)
        sortida.push_back({qs(candidats[i].frase), qs(candidats[i].id)});
    return sortida;
}

}  // namespace vardel
