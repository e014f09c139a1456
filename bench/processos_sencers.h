#pragma once

// Both sides of a comparison timed the same way: each a whole process started here without a
// shell (posix_spawnp), its standard output read through a pipe to the end, its wall time
// from before the start to after its exit, its CPU time and peak memory from wait4.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace vardel::bench {

struct Execucio {
    bool ok = false;     // started, and exited with status 0
    double segons = 0;   // wall time
    double usuari = 0;   // CPU seconds in the program
    double sistema = 0;  // CPU seconds in the kernel for it (page faults, reads)
    long long kib = 0;   // peak resident set (KiB)
    std::string sortida;
};

// A "VmHWM"-style figure of this process, in KiB; 0 when absent. A child started with vfork
// (posix_spawn) is reported with at least this process's peak.
inline long long kib_propis(const char* camp) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char linia[256];
    long long kib = 0;
    const std::string prefix = std::string(camp) + ":";
    while (std::fgets(linia, sizeof linia, f) != nullptr)
        if (std::string(linia).rfind(prefix, 0) == 0) kib = std::atoll(linia + prefix.size());
    std::fclose(f);
    return kib;
}

// The folder of this program, where the bench's own entry points are built beside it.
inline std::string carpeta_propia() {
    char ruta[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", ruta, sizeof ruta - 1);
    if (n <= 0) return ".";
    std::string s(ruta, static_cast<std::size_t>(n));
    return s.substr(0, s.rfind('/'));
}

// This process's environment with LC_ALL=C in place of any LC_ALL: the peers' fastest
// locale, given to both sides.
inline std::vector<std::string> entorn_c() {
    std::vector<std::string> e;
    for (char** v = environ; *v != nullptr; ++v)
        if (std::string(*v).rfind("LC_ALL=", 0) != 0) e.emplace_back(*v);
    e.emplace_back("LC_ALL=C");
    return e;
}

// Runs `args` (args[0] looked up in PATH) with `entorn`, and waits for it.
inline Execucio executar_proces(const std::vector<std::string>& args, const std::vector<std::string>& entorn) {
    Execucio r;
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : entorn) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int tub[2];
    if (::pipe2(tub, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_adddup2(&accions, tub[1], STDOUT_FILENO);
    const auto inici = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &accions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&accions);
    ::close(tub[1]);
    if (error != 0) {
        ::close(tub[0]);
        std::fprintf(stderr, "no s'ha pogut iniciar %s\n", argv[0]);
        return r;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(tub[0], buffer, sizeof buffer);
        if (n > 0) {
            r.sortida.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(tub[0]);
    int estat = 0;
    rusage us{};
    while (::wait4(pid, &estat, 0, &us) < 0 && errno == EINTR) {
    }
    r.segons = std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
    r.usuari = static_cast<double>(us.ru_utime.tv_sec) + static_cast<double>(us.ru_utime.tv_usec) / 1e6;
    r.sistema = static_cast<double>(us.ru_stime.tv_sec) + static_cast<double>(us.ru_stime.tv_usec) / 1e6;
    r.kib = us.ru_maxrss;
    r.ok = WIFEXITED(estat) && WEXITSTATUS(estat) == 0;
    return r;
}

// The figures of several runs of one side.
struct Resum {
    double minim = 0, mediana = 0;  // wall seconds
    double usuari = 0, sistema = 0;  // CPU seconds, medians
    long long kib = 0;                       // the largest peak
};

inline Resum resumir(const std::vector<Execucio>& v) {
    Resum r;
    if (v.empty()) return r;
    std::vector<double> t, u, s;
    for (const auto& e : v) {
        t.push_back(e.segons);
        u.push_back(e.usuari);
        s.push_back(e.sistema);
        r.kib = std::max(r.kib, e.kib);
    }
    std::sort(t.begin(), t.end());
    std::sort(u.begin(), u.end());
    std::sort(s.begin(), s.end());
    r.minim = t.front();
    r.mediana = t[t.size() / 2];
    r.usuari = u[u.size() / 2];
    r.sistema = s[s.size() / 2];
    return r;
}

inline void imprimir(const char* nom, const Resum& r) {
    std::printf("%-30s mínim %7.1f ms · mediana %7.1f ms · CPU usuari %7.1f ms, sistema %7.1f ms · memòria màx. %7lld KiB\n",
                nom, r.minim * 1000, r.mediana * 1000, r.usuari * 1000, r.sistema * 1000, r.kib);
}

inline void imprimir_relacio(const char* nom, const Resum& nostre, const Resum& peer) {
    std::printf("%-30s %.2f× (mínims) · %.2f× (medianes)\n", nom, peer.minim > 0 ? nostre.minim / peer.minim : 0.0,
                peer.mediana > 0 ? nostre.mediana / peer.mediana : 0.0);
}

}  // namespace vardel::bench
