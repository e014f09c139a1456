// The hosts file parser on a block list of 250,000 lines of the kind ad blockers install
// (Microsoft's header, sections of comments, one to three names per line, blanks and tabs,
// CR LF), beside awk counting the names of the same file. Both give the counter `names`;
// they must agree.
#include <benchmark/benchmark.h>

#include <QString>
#include <cstdlib>
#include <fstream>
#include <string>

#include "eines_bench.h"
#include "netsec/hosts.h"

namespace {

constexpr int LINIES = 250000;

const std::string& fitxer() {
    static const std::string ruta = [] {
        const std::string r = "/tmp/vardel_bench_hosts";
        std::ofstream f(r, std::ios::binary);
        f << "# Copyright (c) 1993-2009 Microsoft Corp.\r\n#\r\n"
             "# This is a sample HOSTS file used by Microsoft TCP/IP for Windows.\r\n#\r\n"
             "#      102.54.94.97     rhino.acme.com          # source server\r\n\r\n"
             "# localhost name resolution is handled within DNS itself.\r\n"
             "\t127.0.0.1       localhost\r\n#\t::1             localhost\r\n\r\n";
        int escrites = 10;
        for (int i = 0; escrites < LINIES; ++i, ++escrites) {
            if (i % 997 == 0) {
                f << "# [seccio " << i / 997 << "] llista de bloqueig\r\n";
            } else if (i % 1499 == 0) {
                f << "\r\n";
            } else if (i % 13 == 0) {
                f << "0.0.0.0\tads" << i << ".tracker-exemple.net\twww.ads" << i << ".tracker-exemple.net\r\n";
            } else if (i % 29 == 0) {
                f << "127.0.0.1   cdn" << i << ".exemple.com  img" << i << ".exemple.com static" << i
                  << ".exemple.com\r\n";
            } else if (i % 101 == 0) {
                f << "::1 ipv6-" << i << ".telemetria.exemple.org\r\n";
            } else {
                f << "0.0.0.0 telemetry" << i << ".analytics-exemple" << i % 37 << ".com\r\n";
            }
        }
        return r;
    }();
    return ruta;
}

long long noms(const std::vector<vardel::EntradaHosts>& entrades) {
    long long n = 0;
    for (const auto& e : entrades) n += e.names.count(QStringLiteral(", ")) + 1;
    return n;
}

void BM_awk_noms(benchmark::State& state) {
    const std::string ordre = "awk '!/^[[:space:]]*#/ && NF>=2 {n+=NF-1} END{print n}' " +
                              vardel::bench::cometes(fitxer());
    long long n = 0;
    for (auto _ : state) n = std::atoll(vardel::bench::executar(ordre).c_str());
    state.counters["names"] = static_cast<double>(n);
}
BENCHMARK(BM_awk_noms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_parse_hosts(benchmark::State& state) {
    const QString ruta = QString::fromStdString(fitxer());
    // A first reading outside the timing: this process's heap, not the kernel's first
    // page faults, is what is measured.
    std::pair<std::vector<vardel::EntradaHosts>, QStringList> darrer = vardel::_parse_hosts_vardel(ruta);
    for (auto _ : state) {
        // The previous result is gone before the next reading, as when a window reads again.
        state.PauseTiming();
        darrer = {};
        state.ResumeTiming();
        darrer = vardel::_parse_hosts_vardel(ruta);
        benchmark::DoNotOptimize(darrer.first.data());
    }
    state.counters["names"] = static_cast<double>(darrer.second.isEmpty() ? noms(darrer.first) : -1);
}
BENCHMARK(BM_parse_hosts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
