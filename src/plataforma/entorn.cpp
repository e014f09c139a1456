#include "plataforma/entorn.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vardel::plataforma {

std::string amb_extensio_executable(const std::string& programa) {
    if (programa.empty()) return programa;
    const auto barra = programa.find_last_of("\\/");
    const std::string_view nom =
        std::string_view(programa).substr(barra == std::string::npos ? 0 : barra + 1);
    if (nom.empty() || nom.find('.') != std::string_view::npos) return programa;
    return programa + ".exe";
}

namespace {

// A plain file name, or a fixed relative path below the system folder ("wbem\\x.exe"):
// every component named, none "." or "..", no drive, stream or root.
bool nom_eina_acceptable(const std::string& eina) {
    if (eina.empty() || eina.find(':') != std::string::npos) return false;
    std::size_t inici = 0;
    for (;;) {
        const std::size_t fi = eina.find_first_of("\\/", inici);
        const std::string_view part =
            std::string_view(eina).substr(inici, fi == std::string::npos ? std::string::npos : fi - inici);
        if (part.empty() || part == "." || part == "..") return false;
        if (fi == std::string::npos) return true;
        inici = fi + 1;
    }
}

}  // namespace

std::string ruta_eina_sistema(const std::string& nom_eina) {
    std::string sistema = Entorn::actual().carpeta_sistema();
    if (sistema.empty() || !nom_eina_acceptable(nom_eina)) return {};
    const std::string eina = amb_extensio_executable(nom_eina);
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
