#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "quick/cataleg_solucions.h"

// The search of the quick solutions: which problems stay listed and which everyday
// phrases are suggested while the user types. Pure functions of the catalogue.
namespace vardel {

struct SuggerimentSolucio {
    QString frase;  // as stored, trimmed
    QString id;
    bool operator==(const SuggerimentSolucio&) const = default;
};

// Lower-case a-z, 0-9 and single spaces: accents, capitals and punctuation do not count.
std::string _normalitzar_cerca_solucions_vardel(QStringView valor);
std::string _normalitzar_cerca_solucions_vardel(std::string_view valor_utf8);

// Category, title, explanation and phrasings of the problem, normalised.
std::string _text_cerca_issue_vardel(const ProblemaQuotidia& issue);

bool _quick_issue_matches_vardel(const ProblemaQuotidia& issue, QStringView query);

// Up to `limit` (at least 1) phrases, best first; equal scores keep a fixed order.
std::vector<SuggerimentSolucio> _suggeriments_solucions_vardel(QStringView query, int limit = 12);

}  // namespace vardel
