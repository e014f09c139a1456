// The process reader's second pass (every attribute of every process, one batch each)
// against `ps -eo pid,user,rss,pcpu,nlwp,ppid,lstart,args` over the same processes, with
// about 2,000 of them started here. Goal: the second pass at most 1.0x ps's time. The
// reader's pause between its two samples is printed apart, not counted.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "eines_bench.h"
#include "inventory/processos_serveis.h"
#include "plataforma/sistema_info.h"

extern char** environ;

namespace {

using namespace vardel;

constexpr int PROCESSOS = 2000;

std::vector<pid_t> fills;
std::vector<double> temps_segona, temps_ps;

void iniciar_fills() {
    char programa[] = "/bin/sleep";
    char durada[] = "3600";
    char* args[] = {programa, durada, nullptr};
    for (int i = 0; i < PROCESSOS; ++i) {
        pid_t pid = 0;
        if (posix_spawn(&pid, programa, nullptr, nullptr, args, environ) != 0) break;
        fills.push_back(pid);
    }
}

void acabar_fills() {
    for (const pid_t p : fills) ::kill(p, SIGKILL);
    for (const pid_t p : fills) ::waitpid(p, nullptr, 0);
    fills.clear();
}

std::vector<std::uint32_t> pids_del_sistema() {
    std::vector<std::uint32_t> pids;
    const auto mostra = plataforma::SistemaInfo::actual().mostra_processos();
    if (mostra.ok())
        for (const auto& p : mostra.valor->processos) pids.push_back(p.pid);
    return pids;
}

void BM_SegonaPassada(benchmark::State& state) {
    const auto pids = pids_del_sistema();
    std::size_t amb_usuari = 0;
    for (auto _ : state) {
        const auto inici = std::chrono::steady_clock::now();
        const auto detalls = plataforma::SistemaInfo::actual().detall_processos(pids);
        temps_segona.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count());
        amb_usuari = static_cast<std::size_t>(
            std::count_if(detalls.begin(), detalls.end(), [](const auto& d) { return d.usuari.has_value(); }));
        benchmark::DoNotOptimize(detalls.data());
    }
    state.counters["processos"] = static_cast<double>(pids.size());
    state.counters["amb_usuari"] = static_cast<double>(amb_usuari);
}

void BM_Ps(benchmark::State& state) {
    std::size_t linies = 0;
    for (auto _ : state) {
        double segons = 0;
        const std::string sortida =
            bench::executar("ps -eo pid,user,rss,pcpu,nlwp,ppid,lstart,args", &segons);
        temps_ps.push_back(segons);
        linies = static_cast<std::size_t>(std::count(sortida.begin(), sortida.end(), '\n'));
        state.SetIterationTime(segons);
    }
    state.counters["linies"] = static_cast<double>(linies);
}

// The whole reading as the window does it, with the pause apart.
void BM_LecturaSencera(benchmark::State& state) {
    std::size_t n = 0;
    for (auto _ : state) {
        const auto r = llegir_processos_vardel(0.15);
        n = r.dades.size();
        benchmark::DoNotOptimize(r.dades.data());
    }
    state.counters["processos"] = static_cast<double>(n);
    state.counters["pausa_s"] = 0.15;
}

BENCHMARK(BM_SegonaPassada)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Ps)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_LecturaSencera)->Unit(benchmark::kMillisecond)->Iterations(5);

double mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    iniciar_fills();
    std::printf("Processos iniciats pel bench: %zu\n", fills.size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    acabar_fills();
    const double segona = mediana(temps_segona), ps = mediana(temps_ps);
    std::printf("Segona passada (mediana): %.2f ms · ps: %.2f ms · relació %.2fx (objectiu <= 1.0x)\n",
                segona * 1000, ps * 1000, ps > 0 ? segona / ps : 0.0);
    std::printf("Pausa entre mostres (a part): 350 ms per defecte\n");
    std::printf("Memòria: VmRSS %lld KiB · VmHWM %lld KiB\n", bench::kib_estat("VmRSS"), bench::kib_estat("VmHWM"));
    return 0;
}
