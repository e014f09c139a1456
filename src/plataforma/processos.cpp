#include "plataforma/processos.h"

namespace vardel::plataforma {

// The rules of CommandLineToArgvW and the Microsoft C runtime: backslashes are literal
// unless they precede a quote, so a run of them before a quote (or before the closing
// quote we add) is doubled.
std::string citar_argument_windows(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string resultat = "\"";
    std::size_t barres = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++barres;
        } else if (c == '"') {
            resultat.append(barres * 2 + 1, '\\');
            resultat.push_back('"');
            barres = 0;
        } else {
            resultat.append(barres, '\\');
            resultat.push_back(c);
            barres = 0;
        }
    }
    resultat.append(barres * 2, '\\');
    resultat.push_back('"');
    return resultat;
}

std::string linia_ordres_windows(const std::vector<std::string>& args) {
    std::string linia;
    for (const std::string& arg : args) {
        if (!linia.empty()) linia.push_back(' ');
        linia += citar_argument_windows(arg);
    }
    return linia;
}

}  // namespace vardel::plataforma
