#include "plataforma/entorn.h"

#include <algorithm>
#include <cctype>

namespace vardel::plataforma {

std::string ruta_eina_sistema(const std::string& eina) {
    std::string sistema = Entorn::actual().carpeta_sistema();
    if (sistema.empty() || eina.empty()) return {};
    while (!sistema.empty() && (sistema.back() == '\\' || sistema.back() == '/')) sistema.pop_back();
    std::string minuscules = eina;
    std::transform(minuscules.begin(), minuscules.end(), minuscules.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (minuscules == "powershell.exe") return sistema + "\\WindowsPowerShell\\v1.0\\powershell.exe";
    if (minuscules == "explorer.exe") {
        // Explorer lives in the Windows folder itself, the system folder's parent.
        const auto barra = sistema.find_last_of('\\');
        if (barra == std::string::npos) return {};
        return sistema.substr(0, barra) + "\\explorer.exe";
    }
    return sistema + "\\" + eina;
}

}  // namespace vardel::plataforma
