#include "plataforma/proteccio.h"

namespace vardel::plataforma {

// Nothing is loaded from a folder on this judgement here, so nothing is trusted.
bool ProteccioCarpetes::carpeta_protegida(const std::string&) const {
    return false;
}

bool ProteccioCarpetes::fitxer_protegit(const std::string&) const {
    return false;
}

bool ProteccioCarpetes::carpeta_administradors(const std::string&) const {
    return false;
}

std::string ProteccioCarpetes::crear_carpeta_administradors(const std::string&) const {
    return "Aquesta funció només està disponible a Windows.";
}

}  // namespace vardel::plataforma
