// Filling the program's table: 10,000 rows of eight columns, colours included, and with every
// text through the mask of a module window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStyleFactory>
#include <cstdlib>

#include "comu/colors_criteri.h"
#include "comu/emmascarament.h"
#include "comu/estils.h"
#include "comu/taula_vardel.h"

namespace {

using vardel::Alineacio;
using vardel::ColumnaTaula;
using vardel::FilaTaula;

// The columns and the values that files() writes are matched by position, eight of each, so a
// column added or moved here must be changed there too. The 80,000 cells reported by
// BM_EmmascararCelles rest on the same eight.
std::vector<ColumnaTaula> columnes() {
    return {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, Alineacio::Centre},
            {QStringLiteral("nom"), QStringLiteral("Nom"), 260},
            {QStringLiteral("estat"), QStringLiteral("Estat"), 100, Alineacio::Centre},
            {QStringLiteral("mida"), QStringLiteral("Mida"), 90, Alineacio::Centre},
            {QStringLiteral("data"), QStringLiteral("Data"), 160, Alineacio::Centre},
            {QStringLiteral("origen"), QStringLiteral("Origen"), 200},
            {QStringLiteral("ruta"), QStringLiteral("Ruta"), 420},
            {QStringLiteral("detall"), QStringLiteral("Detall"), 400}};
}

// Builds rows from the index alone, so every run measures the same data. The cycles have different
// lengths (8, 5, 60, 17, 40), which varies the combinations of texts from row to row.
std::vector<FilaTaula> files(int n) {
    static const QString criteris[] = {QStringLiteral("BÉ"),          QStringLiteral("VIGILAR"),
                                       QStringLiteral("REVISAR DNS"), QStringLiteral("INFO INCOMPLETA"),
                                       QStringLiteral("OPCIONAL"),    QStringLiteral("Bé amb avís"),
                                       QStringLiteral("ERROR"),       QStringLiteral("")};
    std::vector<FilaTaula> v;
    v.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        FilaTaula f;
        // Widened before multiplying, so the product is computed in 64 bits. Row 1 gives 7919
        // bytes, shown as "7 KB" because the division drops the remainder.
        const qint64 bytes = static_cast<qint64>(i) * 7919;
        f.valors = {
            criteris[i % 8],
            QStringLiteral("Element %1").arg(i),
            i % 5 == 0 ? QStringLiteral("Degraded") : QStringLiteral("OK"),
            QStringLiteral("%1 KB").arg(bytes / 1024),
            QStringLiteral("2026-12-15 08:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')),
            QStringLiteral("Microsoft-Windows-Origen-%1").arg(i % 17),
            QStringLiteral("C:\\Users\\quelt\\Documents\\carpeta %1\\fitxer_%2.txt").arg(i % 40).arg(i),
            QStringLiteral("Un text de detall prou llarg per ser realista, número %1.").arg(i)};
        // Raw values go by column position too: three null ones hold the places of the first three
        // columns so that the exact byte count lands on "mida", the fourth. The later columns get
        // none.
        f.crus = {QVariant(), QVariant(), QVariant(), QVariant(bytes)};
        v.push_back(std::move(f));
    }
    return v;
}

void BM_Inserir10000Files(benchmark::State& state) {
    vardel::TaulaVardel taula(columnes());
    taula.resize(1400, 800);
    taula.show();
    // Built once and kept, since each pass gives its rows away and needs a fresh copy.
    const std::vector<FilaTaula> model = files(10000);
    int pintades = 0;
    for (auto _ : state) {
        // Copying the model, emptying the table and draining the events this leaves pending all
        // happen with the clock stopped, so the timed part starts from an empty, settled table.
        state.PauseTiming();
        std::vector<FilaTaula> copia = model;
        taula.buidar();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        taula.afegir_files(std::move(copia));
        // The view lays itself out on the next pass of the event loop: that is part of filling.
        QCoreApplication::processEvents();
        pintades += taula.nombre_files();
    }
    benchmark::DoNotOptimize(pintades);
    // Row 1 holds "VIGILAR", so it must carry a colour tag. Without this check, a run that had
    // stopped colouring would pass for a faster one.
    if (!taula.etiqueta_color(1).startsWith(QStringLiteral("vardel_"))) state.SkipWithError("sense colors");
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Inserir10000Files)->Unit(benchmark::kMillisecond);

// Appending to a table that already holds rows takes the insertion path, not the reset.
void BM_Afegir10000FilesATaulaPlena(benchmark::State& state) {
    vardel::TaulaVardel taula(columnes());
    taula.resize(1400, 800);
    taula.show();
    const std::vector<FilaTaula> model = files(10000);
    for (auto _ : state) {
        state.PauseTiming();
        taula.buidar();
        // One row is enough to make the table non-empty before the timed call, which therefore
        // ends with 10,001 rows. The events are drained after it so that its own layout isn't
        // timed.
        taula.afegir_files(files(1));
        std::vector<FilaTaula> copia = model;
        QCoreApplication::processEvents();
        state.ResumeTiming();
        taula.afegir_files(std::move(copia));
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Afegir10000FilesATaulaPlena)->Unit(benchmark::kMillisecond);

// A module window's table: each display text through the mask first.
void BM_Inserir10000FilesEmmascarades(benchmark::State& state) {
    vardel::TaulaVardel taula(columnes());
    // Set before any row goes in. The rest matches BM_Inserir10000Files, so the difference between
    // the two times is the cost of masking.
    taula.emmascarar_textos();
    taula.resize(1400, 800);
    taula.show();
    const std::vector<FilaTaula> model = files(10000);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<FilaTaula> copia = model;
        taula.buidar();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        taula.afegir_files(std::move(copia));
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Inserir10000FilesEmmascarades)->Unit(benchmark::kMillisecond);

// The mask alone over 80,000 cells: the table's (which the check before the masking lets
// through untouched), then cells with runs of six digits, which it must scan whole.
void BM_EmmascararCelles(benchmark::State& state) {
    std::vector<FilaTaula> model = files(10000);
    // Argument 0 keeps the table's own texts; 1 puts two six-digit runs before each of them. This
    // is done ahead of the loop, so building the longer strings isn't timed.
    if (state.range(0) != 0) {
        for (FilaTaula& f : model) {
            for (QString& v : f.valors) v = QStringLiteral("Event 845512 · RecordId 123456 · ") + v;
        }
    }
    for (auto _ : state) {
        // Summing the sizes gives every masked result a use, which keeps the calls from being
        // optimised away.
        qsizetype n = 0;
        for (const FilaTaula& f : model) {
            for (const QString& v : f.valors) n += vardel::emmascarar_per_mostrar(v).size();
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 80000);
}
BENCHMARK(BM_EmmascararCelles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RegleColor(benchmark::State& state) {
    // Ids and values are parallel lists: the first value belongs to "criteri", the third to
    // "estat". Both are built outside the loop, leaving only the rule itself to be timed.
    const QStringList ids = {QStringLiteral("criteri"), QStringLiteral("nom"), QStringLiteral("estat")};
    const QStringList valors = {QStringLiteral("Bé amb avís"), QStringLiteral("x"), QStringLiteral("OK")};
    for (auto _ : state) benchmark::DoNotOptimize(vardel::_vardel_color_tag_for_values(ids, valors));
}
BENCHMARK(BM_RegleColor);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept, so the tables can also be measured on a real screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(vardel::full_estil_vardel());
    // Qt has already removed the options it recognises from argv, and the benchmark library reads
    // what remains. The benchmarks create widgets, so they have to run while app is alive.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
