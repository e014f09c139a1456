// The main window's refresh data, the dashboard's live snapshot and the whole process list,
// measured on this machine with at least 300 processes alive (sleeping children are added
// to reach that number). The refresh is measured without its 0.15 s CPU sample: the goal
// is what it costs beyond that sample.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "core/instantanies_quadre.h"
#include "core/refresc_principal.h"
#include "plataforma/sistema_info.h"

namespace {

void BM_llista_processos(benchmark::State& state) {
    std::size_t n = 0;
    for (auto _ : state) {
        const auto llista = vardel::plataforma::SistemaInfo::actual().processos();
        n = llista.valor ? llista.valor->size() : 0;
        benchmark::DoNotOptimize(n);
    }
    state.counters["processos"] = static_cast<double>(n);
}
BENCHMARK(BM_llista_processos)->Unit(benchmark::kMillisecond);

void BM_dades_refresc_sense_mostra(benchmark::State& state) {
    for (auto _ : state) {
        auto d = vardel::llegir_dades_refresc(std::chrono::milliseconds(0));
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_dades_refresc_sense_mostra)->Unit(benchmark::kMillisecond);

void BM_instantania_viva(benchmark::State& state) {
    std::optional<std::pair<unsigned long long, unsigned long long>> anterior;
    std::optional<double> temps;
    for (auto _ : state) {
        const auto v = vardel::_dash_live_snapshot(anterior, temps);
        anterior = v.net_counter;
        temps = v.net_time;
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_instantania_viva)->Unit(benchmark::kMicrosecond);

std::size_t processos_vius() {
    const auto llista = vardel::plataforma::SistemaInfo::actual().processos();
    return llista.valor ? llista.valor->size() : 0;
}

// Other programs come and go while this runs, so top up until the count holds.
std::vector<pid_t> fills_adormits(std::size_t objectiu) {
    std::vector<pid_t> fills;
    for (int ronda = 0; ronda < 5; ++ronda) {
        std::size_t n = processos_vius();
        if (n >= objectiu) break;
        for (; n < objectiu + 5; ++n) {
            const pid_t pid = ::fork();
            if (pid < 0) return fills;
            if (pid == 0) {
                ::pause();
                ::_exit(0);
            }
            fills.push_back(pid);
        }
    }
    return fills;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<pid_t> fills = fills_adormits(300);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (pid_t pid : fills) ::kill(pid, SIGKILL);
    for (pid_t pid : fills) ::waitpid(pid, nullptr, 0);
    return 0;
}
