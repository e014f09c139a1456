#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "plataforma/entorn.h"

namespace vardel::plataforma {

bool Entorn::es_windows() const {
    return false;
}

bool Entorn::es_administrador() const {
    return false;
}

std::optional<std::string> Entorn::variable(const std::string& nom) const {
    const char* valor = std::getenv(nom.c_str());
    if (valor == nullptr) return std::nullopt;
    return std::string(valor);
}

std::string Entorn::carpeta_sistema() const {
    return {};
}

std::string Entorn::carpeta_usuari() const {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return {};
}

std::string Entorn::executable_propi() const {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace vardel::plataforma

namespace vardel::plataforma {

void endurir_proces() {}

bool hi_ha_pantalla() {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa != nullptr && *qpa != '\0') return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace vardel::plataforma
