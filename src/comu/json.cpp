#include "comu/json.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include "comu/format.h"
#include "comu/lloc_json.h"
#include "comu/text.h"

namespace vardel {

QString text_de_json(const json& valor) {
    switch (valor.type()) {
        case json::value_t::string:
            return qs(valor.get_ref<const std::string&>());
        case json::value_t::boolean:
            return valor.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
        case json::value_t::number_integer:
            return QString::number(valor.get<long long>());
        case json::value_t::number_unsigned:
            return QString::number(valor.get<unsigned long long>());
        case json::value_t::number_float:
            return numero_curt(valor.get<double>());
        default:
            return {};
    }
}

const json& camp_json(const json& objecte, std::string_view clau) {
    static const json buit;
    if (!objecte.is_object()) return buit;
    const auto it = objecte.find(clau);
    return it == objecte.end() ? buit : *it;
}

QString text_json(const json& objecte, std::string_view clau) {
    return text_de_json(camp_json(objecte, clau));
}

QString text_json_net(const json& objecte, std::string_view clau) {
    return text_json(objecte, clau).trimmed();
}

std::optional<long long> enter_de_json(const json& valor) {
    if (valor.is_number_integer()) return valor.get<long long>();
    if (valor.is_number_unsigned()) {
        const auto v = valor.get<unsigned long long>();
        if (v > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
        return static_cast<long long>(v);
    }
    if (valor.is_number_float()) {
        const double v = valor.get<double>();
        if (!std::isfinite(v) || std::trunc(v) != v || std::fabs(v) > 9.2e18) return std::nullopt;
        return static_cast<long long>(v);
    }
    if (valor.is_string()) {
        bool ok = false;
        const long long v = qs(valor.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
        if (ok) return v;
    }
    return std::nullopt;
}

std::optional<long long> enter_json(const json& objecte, std::string_view clau) {
    return enter_de_json(camp_json(objecte, clau));
}

std::optional<double> real_de_json(const json& valor) {
    if (valor.is_number()) {
        const double v = valor.get<double>();
        if (std::isfinite(v)) return v;
        return std::nullopt;
    }
    if (valor.is_string()) {
        bool ok = false;
        const double v = qs(valor.get_ref<const std::string&>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(v)) return v;
    }
    return std::nullopt;
}

std::optional<double> real_json(const json& objecte, std::string_view clau) {
    return real_de_json(camp_json(objecte, clau));
}

std::optional<bool> bool_de_json(const json& valor) {
    if (valor.is_boolean()) return valor.get<bool>();
    return std::nullopt;
}

std::optional<bool> bool_json(const json& objecte, std::string_view clau) {
    return bool_de_json(camp_json(objecte, clau));
}

std::vector<json> llista_json(const json& valor) {
    if (valor.is_null()) return {};
    if (valor.is_array()) return std::vector<json>(valor.begin(), valor.end());
    return {valor};
}

QString lloc_error_json(std::string_view text, std::size_t byte) {
    // `byte` counts the character the parser stopped at (one past the end when the text ran out).
    const std::size_t posicio = std::min(byte == 0 ? 0 : byte - 1, text.size());
    std::size_t linia = 1, inici_linia = 0;
    for (std::size_t i = 0; i < posicio; ++i) {
        if (text[i] == '\n') {
            ++linia;
            inici_linia = i + 1;
        }
    }
    std::size_t columna = 1;
    for (std::size_t i = inici_linia; i < posicio; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++columna;  // characters, not bytes
    }
    const QString lloc = QStringLiteral("a la línia %1, columna %2.").arg(linia).arg(columna);
    if (byte > text.size()) return QStringLiteral("JSON incomplet: s'acaba ") + lloc;
    return QStringLiteral("JSON no vàlid ") + lloc;
}

bool json_massa_profund(std::string_view text) {
    int profunditat = 0;
    bool en_text = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (en_text) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                en_text = false;
            }
        } else if (c == '"') {
            en_text = true;
        } else if (c == '[' || c == '{') {
            if (++profunditat > PROFUNDITAT_MAXIMA_DADES) return true;
        } else if (c == ']' || c == '}') {
            --profunditat;
        }
    }
    return false;
}

QString text_massa_profund() {
    return QStringLiteral("té més de %1 nivells imbricats").arg(PROFUNDITAT_MAXIMA_DADES);
}

std::optional<QString> resta_despres_del_json(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const void* nul = std::memchr(text.data(), '\0', text.size());
    if (nul == nullptr) return std::nullopt;
    return lloc_error_json(text, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()) + 1);
}

namespace {

template <typename Json>
std::optional<Json> analitzar(std::string_view text, QString* error) {
    // Refused before parsing: a value nested 100,000 deep parses, but its copy or dump
    // overflows the stack.
    if (json_massa_profund(text)) {
        if (error != nullptr) *error = text_massa_profund();
        return std::nullopt;
    }
    try {
        Json valor = Json::parse(text.begin(), text.end());
        // Saved again, a value that ended at a NUL would drop everything after it.
        if (auto resta = resta_despres_del_json(text)) {
            if (error != nullptr) *error = std::move(*resta);
            return std::nullopt;
        }
        return valor;
    } catch (const typename Json::parse_error& e) {
        if (error != nullptr) *error = lloc_error_json(text, e.byte);
    } catch (const std::exception&) {
        // Other parser failures (a number out of range) quote the text too.
        if (error != nullptr) *error = QStringLiteral("JSON no vàlid.");
    }
    return std::nullopt;
}

}  // namespace

std::optional<ordered_json> analitzar_json_ordenat(std::string_view text, QString* error) {
    return analitzar<ordered_json>(text, error);
}

std::optional<json> analitzar_json(std::string_view text, QString* error) {
    return analitzar<json>(text, error);
}

namespace {

bool blanc_json(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Every line of a JSON text, pretty-printed or not, starts (after blanks) with a bracket, a
// brace, a comma, a quote, a number or a literal; PowerShell's warnings and messages never do.
bool linia_de_text(std::string_view linia) {
    std::size_t i = 0;
    while (i < linia.size() && blanc_json(linia[i])) ++i;
    if (i == linia.size()) return false;
    const char c = linia[i];
    if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == '"' || c == '-' ||
        (c >= '0' && c <= '9'))
        return false;
    for (const std::string_view literal :
         {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
        const std::string_view resta = linia.substr(i);
        if (resta.substr(0, literal.size()) != literal) continue;
        const std::size_t k = literal.size();
        const bool lletra =
            k < resta.size() && (std::isalnum(static_cast<unsigned char>(resta[k])) != 0 || resta[k] == '_');
        if (!lletra) return false;
    }
    return true;
}

bool tot_blanc(std::string_view linia) {
    return std::all_of(linia.begin(), linia.end(), blanc_json);
}

}  // namespace

std::optional<json> analitzar_json_entre_text(std::string_view text, QString* error) {
    // [inici, fi): from the start of the first line that is not plain text to the end of the last.
    std::size_t inici = std::string_view::npos, fi = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t salt = text.find('\n', pos);
        if (salt == std::string_view::npos) salt = text.size();
        const std::string_view linia = text.substr(pos, salt - pos);
        if (!tot_blanc(linia) && !linia_de_text(linia)) {
            if (inici == std::string_view::npos) inici = pos;
            fi = salt;
        }
        pos = salt + 1;
    }
    if (inici == std::string_view::npos || (inici == 0 && fi == text.size()))
        return analitzar_json(text, error);
    // A NUL in the text left out would be dropped unseen.
    for (const auto& [des_de, fins] : {std::pair{std::size_t{0}, inici}, std::pair{fi, text.size()}}) {
        const void* nul = std::memchr(text.data() + des_de, '\0', fins - des_de);
        if (nul == nullptr) continue;
        if (error != nullptr)
            *error = lloc_error_json(
                text, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()) + 1);
        return std::nullopt;
    }
    if (inici == 0) return analitzar_json(text.substr(0, fi), error);
    // The text before the document becomes blanks, so that a failure is placed in the whole output.
    std::string document(text.substr(0, fi));
    for (std::size_t i = 0; i < inici; ++i) {
        if (document[i] != '\n') document[i] = ' ';
    }
    return analitzar_json(document, error);
}

std::string json_fitxer(const ordered_json& valor) {
    // Invalid UTF-8 in a value is replaced rather than thrown.
    return valor.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace vardel
