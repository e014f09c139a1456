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

    // The file itself, not its path: a copy started through another path or link is this
    // program too.
    static const std::optional<std::pair<dev_t, ino_t>> imatge_propia =
        []() -> std::optional<std::pair<dev_t, ino_t>> {
        struct stat st {};
        if (::stat("/proc/self/exe", &st) != 0) return std::nullopt;
        return std::pair(st.st_dev, st.st_ino);
    }();
    struct stat seu {};
    if (::stat((carpeta + "/exe").c_str(), &seu) == 0) {
        if (imatge_propia) p.programa_propi = std::pair(seu.st_dev, seu.st_ino) == *imatge_propia;
    } else if (errno == ENOENT) {
        // A kernel thread runs no file, and a process that ended meanwhile runs nothing.
        p.programa_propi = false;
    }
    return p;
}

}  // namespace vardel::plataforma
