// The CBS.log analyses on a synthetic log of 300,000 lines shaped like a real one (servicing
// lines, undated continuation lines, and 20 SFC runs of [SR] lines, some of them with
// failures), beside `grep -c` over the same file for scale: the [SR] analysis of the tail and
// the full analysis of the 20 runs' spans from one read. The counter `kept` is the lines held
// in memory; `rss_growth_mib` the resident memory the run added over the process's peak.
#include <benchmark/benchmark.h>

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "eines_bench.h"
#include "health/cbs_complet.h"
#include "health/cbs_sr.h"

namespace {

constexpr int LINIES = 300000;
constexpr int PASSADES = 20;

std::string moment(long long s) {
    // 2026-11-01 00:00:00 plus s seconds; days roll over within November and December.
    const long long dia = s / 86400;
    const int h = static_cast<int>((s / 3600) % 24), m = static_cast<int>((s / 60) % 60),
              se = static_cast<int>(s % 60);
    const int mes = dia < 30 ? 11 : 12;
    const int d = static_cast<int>(dia < 30 ? dia + 1 : dia - 29);
    char b[32];
    std::snprintf(b, sizeof b, "2026-%02d-%02d %02d:%02d:%02d", mes, d, h, m, se);
    return b;
}

const std::string& fitxer() {
    static const std::string ruta = [] {
        const std::string r = "/tmp/vardel_bench_CBS.log";
        std::ofstream f(r, std::ios::binary);
        f << "\xEF\xBB\xBF";
        long long s = 0;
        int escrites = 0;
        int passada = 0;
        const auto linia = [&](const char* font, const std::string& text) {
            f << moment(s) << ", Info                  " << font << "    " << text << "\r\n";
            ++escrites;
        };
        while (escrites < LINIES) {
            // Servicing between runs.
            const int fi_bloc = escrites + LINIES / PASSADES - 200;
            for (int i = 0; escrites < fi_bloc && escrites < LINIES; ++i) {
                if (i % 10 == 0) ++s;
                switch (i % 6) {
                    case 0:
                        linia("CBS",
                              "Lock: New lock added: CCbsPublicSessionClassFactory, level: 30, total lock:4");
                        break;
                    case 1:
                        linia("CBS",
                              "Loaded Servicing Stack v10.0.19041.2664 with Core: C:\\Windows\\winsxs\\"
                              "amd64_microsoft-windows-servicingstack_31bf3856ad364e35\\cbscore.dll");
                        break;
                    case 2:
                        linia("CSI",
                              "0000008d Warning: Overlap: Directory \\??\\C:\\Windows\\System32\\drivers\\"
                              "en-US\\ is owned twice or has its security set twice");
                        f << "   Original owner: Microsoft-Windows-Foundation-Default-Security.Resources, "
                             "version "
                             "10.0.19041.1, arch amd64, nonSxS, pkt {l:8 b:31bf3856ad364e35}\r\n";
                        ++escrites;
                        break;
                    case 3:
                        linia("CBS",
                              "Failed to internally open package. [HRESULT = 0x800f0805 - "
                              "CBS_E_INVALID_PACKAGE]");
                        break;
                    case 4:
                        linia("CBS", "Count of times corruption detected: 0");
                        break;
                    default:
                        linia("CSI", "00000005 CSI Store 1730087727008 initialized");
                        break;
                }
            }
            if (passada < PASSADES) {
                s += 900;
                linia("CBS", "TiWorker: Client requests SFP repair object.");
                for (int c = 0; c < 40 && escrites < LINIES; ++c) {
                    linia("CSI", "00000006 [SR] Verifying 100 (0x00000064) components");
                    linia("CSI", "00000007 [SR] Beginning Verify and Repair transaction");
                    if (passada % 4 == 1 && c == 7) {
                        linia("CSI", "00000008 Hashes for file member [l:10]'wuaueng.dll' do not match.");
                        linia("CSI",
                              "00000009 [SR] Cannot repair member file [l:10]'wuaueng.dll' of "
                              "Microsoft-Windows-WindowsUpdateClient-Core, version 10.0.19041.3636, arch "
                              "amd64");
                    }
                    linia("CSI", "00000008 [SR] Verify complete");
                    ++s;
                }
                linia("CSI", "00000213 [SR] Repairing 0 components");
                linia("CSI", "00000215 [SR] Repair complete");
                s += 900;
                ++passada;
            }
        }
        return r;
    }();
    return ruta;
}

using vardel::bench::kib_estat;

void BM_grep_c(benchmark::State& state) {
    const std::string ordre = "grep -c '\\[SR\\]' " + fitxer();
    long long n = 0;
    for (auto _ : state) {
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(ordre.c_str(), "r"), pclose);
        char b[64] = {};
        if (p && std::fgets(b, sizeof b, p.get())) n = std::atoll(b);
    }
    state.counters["sr_lines"] = static_cast<double>(n);
}
BENCHMARK(BM_grep_c)->Unit(benchmark::kMillisecond);

void BM_analisi_sr(benchmark::State& state) {
    const QString ruta = QString::fromStdString(fitxer());
    const long long abans = kib_estat("VmHWM");
    int grups = 0;
    long long kept = 0;
    for (auto _ : state) {
        const vardel::LecturaCbsSr r = vardel::llegir_cbs_sfc_fitxer(ruta);
        grups = r.analysis.group_count;
        kept = 0;
        for (const auto& g : r.analysis.groups) kept += g.total_lines;
        benchmark::DoNotOptimize(r);
    }
    state.counters["groups"] = grups;
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["rss_growth_mib"] = static_cast<double>(kib_estat("VmHWM") - abans) / 1024.0;
}
BENCHMARK(BM_analisi_sr)->Unit(benchmark::kMillisecond);

void BM_complet_20_franges(benchmark::State& state) {
    const QString ruta = QString::fromStdString(fitxer());
    const vardel::LecturaCbsSr sr = vardel::llegir_cbs_sfc_fitxer(ruta);
    std::vector<vardel::FranjaSfc> franges;
    // Every run of the log, also the older ones the [SR] analysis no longer keeps.
    const vardel::CuaCbs cua = vardel::llegir_cua_cbs(
        ruta, 300000, 300000, [](std::string_view l, const std::optional<vardel::MomentCbs>&) {
            return l.find("[SR]") != std::string_view::npos;
        });
    for (const auto& g : vardel::_agrupar_sessions_cbs_sr(cua.linies, 10, 1000)) {
        vardel::FranjaSfc f;
        for (const auto& l : g) {
            if (!l.moment) continue;
            if (!f.start || *l.moment < *f.start) f.start = l.moment;
            if (!f.end || *f.end < *l.moment) f.end = l.moment;
        }
        franges.push_back(f);
    }
    const long long abans = kib_estat("VmHWM");
    std::size_t analitzades = 0;
    long long kept = 0;
    for (auto _ : state) {
        const vardel::LecturaCbsComplet r = vardel::llegir_cbs_complet_franjes_fitxer(ruta, franges);
        analitzades = r.windows.size();
        kept = 0;
        for (const auto& w : r.windows) kept += w.lines.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["spans"] = static_cast<double>(analitzades);
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["rss_growth_mib"] = static_cast<double>(kib_estat("VmHWM") - abans) / 1024.0;
}
BENCHMARK(BM_complet_20_franges)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
