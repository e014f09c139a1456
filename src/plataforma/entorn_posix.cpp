#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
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

std::string Entorn::carpeta_coneguda(CarpetaConeguda) const {
    return {};
}

std::optional<std::string> Entorn::carpeta_redirigida(CarpetaConeguda) const {
    return std::nullopt;
}

std::string Entorn::carpeta_perfil_maquina() const {
    return {};
}

Entorn::RutaExecutable Entorn::executable_final() const {
    return {executable_propi(), {}};
}

void Entorn::treure_variable(const std::string& nom) {
    unsetenv(nom.c_str());
}

void Entorn::substituir_entorn(const std::vector<std::pair<std::string, std::string>>& variables) {
    clearenv();
    for (const auto& [nom, valor] : variables)
        if (!nom.empty() && nom.find('=') == std::string::npos) setenv(nom.c_str(), valor.c_str(), 1);
}

std::vector<std::pair<std::string, std::string>> Entorn::variables_wine() const {
    return {};
}

std::string Entorn::nom_usuari() const {
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
    return {};
}

std::string Entorn::executable_propi() const {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

namespace {

struct ArgumentsDesats {
    std::mutex mutex;
    std::optional<std::vector<std::string>> arguments;
};

ArgumentsDesats& desats() {
    static ArgumentsDesats d;
    return d;
}

}  // namespace

void desar_arguments_originals(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc && argv != nullptr; ++i)
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    ArgumentsDesats& d = desats();
    const std::lock_guard<std::mutex> bloqueig(d.mutex);
    d.arguments = std::move(arguments);
}

std::vector<std::string> Entorn::arguments_propis() const {
    {
        ArgumentsDesats& d = desats();
        const std::lock_guard<std::mutex> bloqueig(d.mutex);
        if (d.arguments) return *d.arguments;
    }
    // NUL-separated, as the process was started.
    std::ifstream fitxer("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(fitxer)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t inici = 0;
    while (inici < text.size()) {
        const std::size_t fi = text.find('\0', inici);
        const std::size_t final = fi == std::string::npos ? text.size() : fi;
        arguments.push_back(text.substr(inici, final - inici));
        inici = final + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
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
