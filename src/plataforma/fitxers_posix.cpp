#include <cerrno>
#include <cstdio>
#include <cstring>

#include "plataforma/fitxers.h"

namespace vardel::plataforma {

std::string reemplacar_fitxer(const std::string& origen, const std::string& desti) {
    if (std::rename(origen.c_str(), desti.c_str()) != 0) return std::strerror(errno);
    return {};
}

}  // namespace vardel::plataforma
