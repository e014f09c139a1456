// The start-up's own cost up to its first window: the application, its look, the hidden main
// window with every widget, and the presentation screen with its picture, on the offscreen
// platform. The 120 ms wait before the first window is the program's choice and comes on top.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <cstdlib>

#include "comu/estils.h"
#include "comu/text.h"
#include "core/finestres_imatge.h"
#include "core/vardel_app.h"
#include "plataforma/entorn.h"

namespace {

// The pictures lie beside the program's own executable, one folder up from the benchmarks.
class EntornBanc : public vardel::plataforma::Entorn {
public:
    std::string executable_propi() const override {
        return vardel::u8(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lurvia_vardel")));
    }
};

void BM_finestra_principal_amagada(benchmark::State& estat) {
    for (auto _ : estat) {
        vardel::VardelApp app(false);
        benchmark::DoNotOptimize(&app);
    }
}
BENCHMARK(BM_finestra_principal_amagada)->Unit(benchmark::kMillisecond);

void BM_fins_a_la_presentacio(benchmark::State& estat) {
    EntornBanc entorn;
    vardel::plataforma::Substitucio<vardel::plataforma::Entorn> amb_entorn(entorn);
    for (auto _ : estat) {
        vardel::VardelApp app(false);
        app.mostrar_presentacio_inicial();
        QApplication::processEvents();
        benchmark::DoNotOptimize(app._presentacio_win.data());
    }
}
BENCHMARK(BM_fins_a_la_presentacio)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    vardel::aplicar_aspecte_vardel(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
