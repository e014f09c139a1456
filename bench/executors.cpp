// The runner's own cost over starting the same child directly, and the console decoder's
// throughput on code page 850 text.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <random>
#include <string>

#include "comu/executors.h"

extern char** environ;

namespace {

void BM_fork_exec_directe(benchmark::State& state) {
    char programa[] = "/bin/true";
    char* argv[] = {programa, nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawn(&pid, programa, nullptr, nullptr, argv, environ) == 0) {
            int estat = 0;
            waitpid(pid, &estat, 0);
        }
    }
}
BENCHMARK(BM_fork_exec_directe)->Unit(benchmark::kMicrosecond);

void BM_executar_text_readonly(benchmark::State& state) {
    const QStringList args{QStringLiteral("/bin/true")};
    for (auto _ : state) {
        auto r = vardel::_executar_text_readonly(args, 10);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_executar_text_readonly)->Unit(benchmark::kMicrosecond);

std::string text_850(size_t mida) {
    // Catalan-like text: mostly ASCII with accented letters of code page 850.
    const unsigned char accents[] = {0x82, 0x8A, 0xA2, 0x95, 0x87, 0xA0, 0x85, 0x90};
    std::mt19937 gen(7);
    std::string text;
    text.reserve(mida);
    while (text.size() < mida) {
        const auto r = gen() % 100;
        if (r < 8) {
            text.push_back(static_cast<char>(accents[r]));
        } else if (r < 20) {
            text.push_back(' ');
        } else if (r < 22) {
            text += "\r\n";
        } else {
            text.push_back(static_cast<char>('a' + gen() % 26));
        }
    }
    text.resize(mida);
    return text;
}

void BM_descodificar_850(benchmark::State& state) {
    const std::string dades = text_850(10u << 20);
    for (auto _ : state) {
        QString text = vardel::_decode_windows_console_bytes(dades);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(dades.size()));
}
BENCHMARK(BM_descodificar_850)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
