#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vardel {

// Where a parse of `text` stopped, `byte` being the parser's count of bytes read: "JSON no
// vàlid a la línia 3, columna 7." or, when the text ended first, "JSON incomplet: s'acaba a la
// línia 1, columna 58.". Never the bytes themselves: the parser's own message quotes what it
// last read, and a cut answer may stop inside a secret. `analitzar_json` (comu/json.h) gives
// this as its error.
QString lloc_error_json(std::string_view text, std::size_t byte);

// nlohmann takes a NUL for the end of its input, so a text that parsed may hold more after its
// value: where the first NUL is, as above, or no value when there is none. Any other byte
// after the value but blanks already fails the parse. `analitzar_json` refuses such a text.
std::optional<QString> resta_despres_del_json(std::string_view text);

}  // namespace vardel
