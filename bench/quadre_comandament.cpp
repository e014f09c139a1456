// The dashboard left open at rest: the process's CPU time over the wall time, which must
// stay under 1 % of one core. Opens it offscreen over a plain parent and lets its ticks,
// polls and workers run. Off Windows only the live probes do real work.
//
//   vardel_bench_quadre_comandament [seconds]   (60 by default)
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "comu/estils.h"
#include "core/obridors.h"

namespace {

double segons_cpu_proces() {
    rusage us{};
    getrusage(RUSAGE_SELF, &us);
    auto segons = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return segons(us.ru_utime) + segons(us.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Arguments meant for the other benchmarks (--benchmark_...) leave the default.
    const int demanat = argc > 1 ? std::atoi(argv[1]) : 0;
    const int durada = demanat > 0 ? demanat : 60;
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(vardel::full_estil_vardel());

    QWidget pare;
    vardel::obrir_quadre_comandament_vardel(&pare);
    // Let the opening and its first readings settle; what is measured is the window at rest.
    QElapsedTimer assentament;
    assentament.start();
    while (assentament.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 50);

    const double cpu_inici = segons_cpu_proces();
    QElapsedTimer paret;
    paret.start();
    QTimer::singleShot(durada * 1000, &app, &QApplication::quit);
    QApplication::exec();
    const double cpu = segons_cpu_proces() - cpu_inici;
    const double segons = static_cast<double>(paret.elapsed()) / 1000.0;
    const double percent = 100.0 * cpu / segons;

    std::printf(
        "quadre de comandament obert %.1f s: CPU del procés %.3f s = %.2f %% d'un nucli (objectiu < 1 %%)\n",
        segons, cpu, percent);
    return percent < 1.0 ? 0 : 1;
}
