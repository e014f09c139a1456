/*
 * Joins a folder and a name with one separator; an empty folder gives the name alone, and a final
 * "/" counts on every system.
 */
#include "plataforma/directoris.h"

namespace vardel::plataforma {

std::string unir_ruta(const std::string& carpeta, const std::string& nom) {
    if (carpeta.empty()) return nom;
    const char sep = separador_ruta();
    const char darrer = carpeta.back();
    if (darrer == sep || darrer == '/') return carpeta + nom;
    std::string ruta;
    ruta.reserve(carpeta.size() + 1 + nom.size());
    ruta += carpeta;
    ruta += sep;
    ruta += nom;
    return ruta;
}

}  // namespace vardel::plataforma
