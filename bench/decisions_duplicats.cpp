// The duplicate decisions store at 30,000 decisions (about 10 MB): the load the advanced files
// window makes on its GUI thread as it opens, and one decision, read, merged and saved in the
// store's turn, as its worker makes it. Each iteration reads and writes the real file.
//
//   [VARDEL_BENCH_DECISIONS=200000] vardel_bench_decisions_duplicats [--benchmark_filter=...]
//
// Last figures (RelWithDebInfo, 30,000 decisions in 10.0 MB, the machine shared with other
// builds at a load of 30 to 45 on 8 processors), wall time per iteration:
//   before (an ordered document read and built, each key looked up one by one)
//     load 7.13 s, one decision 11.6 s (one iteration each)
//   after (the load built straight from the parser, the text written straight from the map)
//     load 0.148 s, one decision 0.278 s (means of 3 runs of --benchmark_min_time=3)
// At 200,000 decisions (66.4 MB), at a load of 18 to 20 on 16 processors, the two builds one
// after the other:
//   before (the library's parser, each field copied to a string of its own to be written)
//     load 0.70 s, one decision 1.31 s
//   after (the layout the program writes read straight)
//     load 0.29 s, one decision 0.97 s
// and then, at a load of 14 to 16, with the ASCII fields written in one block from their UTF-16
// and the text handed to the write without a copy: load 0.41 s, one decision 0.77 s.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "space/decisions_duplicats.h"

namespace {

// 30,000 unless VARDEL_BENCH_DECISIONS says how many.
const int DECISIONS = [] {
    const int n = std::atoi(
        std::getenv("VARDEL_BENCH_DECISIONS") != nullptr ? std::getenv("VARDEL_BENCH_DECISIONS") : "");
    return n > 0 ? n : 30000;
}();

QString hash_de(int i) {
    return QStringLiteral("%1").arg(static_cast<qulonglong>(i) * 0x9e3779b97f4a7c15ull, 16, 16, QLatin1Char('0'))
        .repeated(4);
}

QString ruta_de(int i) {
    return QStringLiteral("C:\\Users\\propietari\\Documents\\Fotos\\%1\\Vacances a la platja\\IMG_%2.jpg")
        .arg(2000 + i % 25)
        .arg(i, 5, 10, QLatin1Char('0'));
}

// One store of DECISIONS decisions in a folder of its own, made once for the whole run.
const QString& magatzem() {
    static QTemporaryDir carpeta;
    static const QString ruta = [] {
        const QString r = carpeta.filePath(QStringLiteral("decisions_duplicats.json"));
        vardel::DecisionsDuplicats d;
        for (int i = 0; i < DECISIONS; ++i)
            vardel::posar_decisio_duplicat_vardel(d, hash_de(i), ruta_de(i),
                                                  i % 3 == 0 ? vardel::DECISIO_CONSERVAR : vardel::DECISIO_SOBRANT);
        if (const auto error = vardel::guardar_decisions_duplicats_vardel(d, r)) {
            std::fprintf(stderr, "no s'ha pogut preparar el magatzem: %s\n", qPrintable(*error));
            std::exit(1);
        }
        std::fprintf(stderr, "%d decisions, %.1f MB\n", DECISIONS, static_cast<double>(QFileInfo(r).size()) / 1e6);
        return r;
    }();
    return ruta;
}

void BM_carregar_decisions(benchmark::State& estat) {
    const QString& ruta = magatzem();
    for (auto _ : estat) {
        vardel::MagatzemDecisionsDuplicats m(ruta);
        const auto avis = m.carregar();
        if (avis || m.decisions().size() != static_cast<std::size_t>(DECISIONS))
            estat.SkipWithError("la càrrega no ha llegit el magatzem");
        benchmark::DoNotOptimize(m.decisions());
    }
}
BENCHMARK(BM_carregar_decisions)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_una_decisio(benchmark::State& estat) {
    const QString& ruta = magatzem();
    bool conservar = false;
    for (auto _ : estat) {
        // Each iteration changes the decision, so that every save writes something new.
        conservar = !conservar;
        const auto canvi = vardel::MagatzemDecisionsDuplicats::desar(
            ruta, hash_de(7), ruta_de(7), conservar ? vardel::DECISIO_CONSERVAR : vardel::DECISIO_SOBRANT);
        if (canvi.error) estat.SkipWithError("la decisió no s'ha desat");
        benchmark::DoNotOptimize(canvi.decisions);
    }
}
BENCHMARK(BM_una_decisio)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
