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
// Parse without throwing; where it stopped goes to `error` (comu/lloc_json.h), never the text.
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

// The program's own files: keys in order, two-space indentation, UTF-8 as is.
std::string json_fitxer(const ordered_json& valor);

}  // namespace vardel
