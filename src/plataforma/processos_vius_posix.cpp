#include <signal.h>

#include <cerrno>
#include <limits>
#include <string>

#include "plataforma/fitxers.h"
#include "plataforma/processos_vius.h"
#include "plataforma/sistema_info_proc.h"

namespace vardel::plataforma {

namespace {

std::optional<std::string> llegir_proc(const std::string& ruta) {
    FitxerLectura f;
    if (f.obrir(ruta) != EstatObertura::Obert) return std::nullopt;
    std::string text;
    char bloc[1024];
    for (;;) {
        const long long n = f.llegir(bloc, sizeof bloc);
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(bloc, static_cast<std::size_t>(n));
    }
}

}  // namespace

ProcesViu ProcessosVius::consultar(std::uint32_t pid) const {
    ProcesViu p;
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return p;
    const auto text = llegir_proc("/proc/" + std::to_string(pid) + "/stat");
    const auto dades = text ? proc::stat_proces(*text) : std::nullopt;
    if (!dades) {
        // Gone, or hidden from this user (/proc mounted with hidepid): only kill(2) tells.
        p.existeix = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
        return p;
    }
    p.existeix = dades->estat != 'Z' && dades->estat != 'X';
    return p;
}

}  // namespace vardel::plataforma
