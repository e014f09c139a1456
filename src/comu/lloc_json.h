#pragma once

#include <QString>
#include <cstddef>
#include <string_view>

namespace vardel {

// Where a parse of `text` stopped, `byte` being the parser's count of bytes read: "JSON no
// vàlid a la línia 3, columna 7." or, when the text ended first, "JSON incomplet: s'acaba a la
// línia 1, columna 58.". Never the bytes themselves: the parser's own message quotes what it
// last read, and a cut answer may stop inside a secret. `analitzar_json` (comu/json.h) gives
// this as its error.
QString lloc_error_json(std::string_view text, std::size_t byte);

}  // namespace vardel
