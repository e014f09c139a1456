#include "plataforma/carpetes_usuari.h"

#include <sstream>

namespace vardel::plataforma {

namespace {

std::string sense_barra_final(std::string ruta) {
    while (ruta.size() > 1 && ruta.back() == '/') ruta.pop_back();
    return ruta;
}

// The quoted value that starts at `text[0]`, unescaped; no value when it is not closed.
std::optional<std::string> entre_cometes(const std::string& text) {
    if (text.empty() || text[0] != '"') return std::nullopt;
    std::string valor;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // Only blanks or a comment may follow.
            for (size_t k = i + 1; k < text.size(); ++k) {
                if (text[k] == '#') break;
                if (text[k] != ' ' && text[k] != '\t' && text[k] != '\r') return std::nullopt;
            }
            return valor;
        }
        if (c == '\\') {
            if (i + 1 >= text.size()) return std::nullopt;
            const char seguent = text[++i];
            if (seguent != '"' && seguent != '\\' && seguent != '$' && seguent != '`') return std::nullopt;
            valor.push_back(seguent);
            continue;
        }
        // A "$" other than the leading $HOME, or a command substitution, is not this file's form.
        if (c == '$' || c == '`' || c == '\0') return std::nullopt;
        valor.push_back(c);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> valor_user_dirs(const std::string& text, const std::string& clau,
                                           const std::string& home) {
    std::optional<std::string> trobat;
    std::istringstream linies(text);
    std::string linia;
    while (std::getline(linies, linia)) {
        size_t inici = linia.find_first_not_of(" \t");
        if (inici == std::string::npos || linia[inici] == '#') continue;
        if (linia.compare(inici, clau.size(), clau) != 0) continue;
        size_t pos = inici + clau.size();
        if (pos >= linia.size() || linia[pos] != '=') continue;
        std::string valor = linia.substr(pos + 1);
        std::optional<std::string> ruta;
        if (valor.rfind("\"$HOME", 0) == 0) {
            const auto resta = entre_cometes("\"" + valor.substr(6));
            if (resta && (resta->empty() || (*resta)[0] == '/')) ruta = sense_barra_final(home) + *resta;
        } else if (const auto absoluta = entre_cometes(valor);
                   absoluta && !absoluta->empty() && (*absoluta)[0] == '/') {
            ruta = *absoluta;
        }
        // The last line of a key counts, as with the shell that reads the file.
        trobat = ruta;
    }
    if (trobat && sense_barra_final(*trobat) == sense_barra_final(home)) return std::nullopt;
    if (trobat) return sense_barra_final(*trobat);
    return std::nullopt;
}

}  // namespace vardel::plataforma
