#pragma once

#include <optional>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

// Code run on fewer processors than the machine has, as a container, `taskset` or a Windows
// job leaves the program.
namespace vardel::proves {

// `f()` on the first `n` processors this process may use, with what it returned; none, without
// running it, when the process may use fewer or the system refuses the narrowing. On Linux a
// thread of its own is narrowed (the threads it starts inherit it) and nothing else changes;
// on Windows the process's mask is narrowed and given back after.
template <class F>
auto amb_processadors(unsigned n, F f) -> std::optional<decltype(f())> {
    std::optional<decltype(f())> resultat;
#ifdef _WIN32
    DWORD_PTR proces = 0;
    DWORD_PTR sistema = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &proces, &sistema) == 0) return resultat;
    DWORD_PTR estreta = 0;
    unsigned presos = 0;
    for (DWORD_PTR bit = 1; bit != 0 && presos < n; bit <<= 1) {
        if ((proces & bit) == 0) continue;
        estreta |= bit;
        ++presos;
    }
    if (presos < n || SetProcessAffinityMask(GetCurrentProcess(), estreta) == 0) return resultat;
    struct Restaurar {
        DWORD_PTR mascara;
        ~Restaurar() { SetProcessAffinityMask(GetCurrentProcess(), mascara); }
    } restaurar{proces};
    resultat = f();
#else
    cpu_set_t actual;
    CPU_ZERO(&actual);
    if (sched_getaffinity(0, sizeof actual, &actual) != 0) return resultat;
    cpu_set_t estret;
    CPU_ZERO(&estret);
    unsigned presos = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && presos < n; ++cpu) {
        if (!CPU_ISSET(cpu, &actual)) continue;
        CPU_SET(cpu, &estret);
        ++presos;
    }
    if (presos < n) return resultat;
    std::thread fil([&] {
        if (sched_setaffinity(0, sizeof estret, &estret) == 0) resultat = f();
    });
    fil.join();
#endif
    return resultat;
}

}  // namespace vardel::proves
