#pragma once

// What the benches share beside the tree they make: the process's own memory figures and
// the peer tools started through the shell, with their wall time.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace vardel::bench {

// A "VmRSS"/"VmHWM"-style figure of /proc/self/status, in KiB; 0 when absent.
inline long long kib_estat(const char* camp) {
    std::ifstream f("/proc/self/status");
    std::string linia;
    const std::string prefix = std::string(camp) + ":";
    while (std::getline(f, linia)) {
        if (linia.rfind(prefix, 0) == 0) return std::atoll(linia.c_str() + prefix.size());
    }
    return 0;
}

// Runs a shell command line (the bench's own, with paths quoted by `cometes`) and gives its
// standard output; `segons`, when given, gets its wall time.
inline std::string executar(const std::string& ordre, double* segons = nullptr) {
    const auto inici = std::chrono::steady_clock::now();
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(ordre.c_str(), "r"), pclose);
    std::string sortida;
    if (p) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p.get())) > 0) sortida.append(buffer, n);
    }
    p.reset();
    if (segons) *segons = std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
    return sortida;
}

// `s` as one single-quoted shell word.
inline std::string cometes(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

}  // namespace vardel::bench
