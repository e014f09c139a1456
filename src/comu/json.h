#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace vardel {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Lenient reads of what PowerShell prints. None of them throws.

// A value as display text: a string as is, a number in its shortest form, a boolean as
// "True"/"False" (PowerShell's spelling), null or missing as "".
QString text_de_json(const json& valor);
// The text of a key of an object; "" when the value is not an object or lacks the key.
QString text_json(const json& objecte, std::string_view clau);
// The same without the blanks around it.
QString text_json_net(const json& objecte, std::string_view clau);
// An integer (also from a whole real or a numeric text), or no value.
std::optional<long long> enter_de_json(const json& valor);
std::optional<long long> enter_json(const json& objecte, std::string_view clau);
std::optional<double> real_de_json(const json& valor);
std::optional<double> real_json(const json& objecte, std::string_view clau);
// Exactly a boolean, or no value.
std::optional<bool> bool_de_json(const json& valor);
std::optional<bool> bool_json(const json& objecte, std::string_view clau);
// The value of a key, or null.
const json& camp_json(const json& objecte, std::string_view clau);
// A list as a vector; a lone object (or any other non-null value) as a list of one;
// null as an empty list.
std::vector<json> llista_json(const json& valor);
// Files and outputs nested deeper than this are refused before anything is built: far deeper
// than anything the program writes or Windows prints, and shallow enough for nlohmann's
// recursive copy and dump. XML readers use the same bound.
inline constexpr int PROFUNDITAT_MAXIMA_DADES = 256;
// True when JSON text opens more than PROFUNDITAT_MAXIMA_DADES arrays and objects inside one
// another (strings skipped). One pass, no allocation.
bool json_massa_profund(std::string_view text);
// What a too deeply nested text is called, kept apart from the parser's messages.
QString text_massa_profund();

// Parse without throwing, within PROFUNDITAT_MAXIMA_DADES; where it stopped (comu/lloc_json.h),
// never the text, or text_massa_profund goes to `error` when given.
std::optional<json> analitzar_json(std::string_view text, QString* error = nullptr);
inline std::optional<json> analitzar_json(const char* text, QString* error = nullptr) {
    return analitzar_json(std::string_view(text), error);
}
inline std::optional<json> analitzar_json(const std::string& text, QString* error = nullptr) {
    return analitzar_json(std::string_view(text), error);
}
inline std::optional<json> analitzar_json(const QByteArray& text, QString* error = nullptr) {
    return analitzar_json(std::string_view(text.constData(), static_cast<size_t>(text.size())), error);
}

// The one JSON document a program printed with whole lines of plain text before or after it
// (PowerShell's "WARNING: …", "ADVERTENCIA: …" lines): a line is plain text when no line of a
// JSON text can start as it does, and only such lines at either end are left out. What is
// left must parse as exactly one document, as `analitzar_json` parses it (a line of text
// inside or between two documents stays a failure, its place counted in the whole output);
// a NUL anywhere is refused.
std::optional<json> analitzar_json_entre_text(std::string_view text, QString* error = nullptr);
inline std::optional<json> analitzar_json_entre_text(const QByteArray& text, QString* error = nullptr) {
    return analitzar_json_entre_text(std::string_view(text.constData(), static_cast<size_t>(text.size())),
                                     error);
}

// The same, keeping the keys in their order.
std::optional<ordered_json> analitzar_json_ordenat(std::string_view text, QString* error = nullptr);

// The program's own files: keys in order, two-space indentation, UTF-8 as is.
std::string json_fitxer(const ordered_json& valor);

}  // namespace vardel
