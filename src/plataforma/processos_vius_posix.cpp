#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <utility>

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

std::int64_t ms(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The moment the system started, on the wall clock as it is now: a start counted from boot
// is placed on the same clock as the moments it is compared with. Up to the second, not the
// truncated seconds of /proc/stat's btime.
std::optional<std::int64_t> arrencada_ms() {
    timespec real{};
    timespec des_arrencada{};
    if (::clock_gettime(CLOCK_REALTIME, &real) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &des_arrencada) != 0)
        return std::nullopt;
    return ms(real) - ms(des_arrencada);
}

// The file name of the executable a /proc/<pid>/exe link leads to; a file replaced on disk
// since it started is still named as it was.
std::optional<std::string> nom_imatge(const std::string& enllac) {
    char ruta[4096];
    const ssize_t n = ::readlink(enllac.c_str(), ruta, sizeof ruta);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof ruta) return std::nullopt;
    std::string text(ruta, static_cast<std::size_t>(n));
    const std::string esborrat = " (deleted)";
    if (text.size() > esborrat.size() && text.compare(text.size() - esborrat.size(), esborrat.size(), esborrat) == 0)
        text.resize(text.size() - esborrat.size());
    return text.substr(text.find_last_of('/') + 1);
}

}  // namespace

ProcesViu ProcessosVius::consultar(std::uint32_t pid) const {
    ProcesViu p;
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return p;
    const std::string carpeta = "/proc/" + std::to_string(pid);
    const auto text = llegir_proc(carpeta + "/stat");
    const auto dades = text ? proc::stat_proces(*text) : std::nullopt;
    if (!dades) {
        // Gone, or hidden from this user (/proc mounted with hidepid): only kill(2) tells.
        p.existeix = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
        return p;
    }
    if (dades->estat == 'Z' || dades->estat == 'X') return p;
    p.existeix = true;
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    if (const auto arrencada = arrencada_ms(); arrencada && ticks > 0)
        p.inici_ms = *arrencada + static_cast<std::int64_t>(dades->starttime * 1000 /
                                                            static_cast<unsigned long long>(ticks));

    // This very file however it is reached, or a file of its name in another folder (another
    // copy of the program).
    static const std::optional<std::pair<dev_t, ino_t>> imatge_propia =
        []() -> std::optional<std::pair<dev_t, ino_t>> {
        struct stat st {};
        if (::stat("/proc/self/exe", &st) != 0) return std::nullopt;
        return std::pair(st.st_dev, st.st_ino);
    }();
    static const std::optional<std::string> nom_propi = nom_imatge("/proc/self/exe");
    struct stat seu {};
    if (::stat((carpeta + "/exe").c_str(), &seu) == 0) {
        if (imatge_propia && std::pair(seu.st_dev, seu.st_ino) == *imatge_propia) {
            p.programa_propi = true;
        } else if (const auto nom = nom_imatge(carpeta + "/exe"); nom && nom_propi) {
            p.programa_propi = *nom == *nom_propi;
        } else if (imatge_propia) {
            p.programa_propi = false;
        }
    } else if (errno == ENOENT) {
        // A kernel thread runs no file, and a process that ended meanwhile runs nothing.
        p.programa_propi = false;
    }
    return p;
}

}  // namespace vardel::plataforma
