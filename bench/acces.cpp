// One owner password check at the stored iteration count, as the login does it.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include "core/acces_vardel.h"

namespace {

void BM_comprovacio_contrasenya(benchmark::State& estat) {
    const QByteArray salt(16, '\x5a');
    const QString contrasenya = QStringLiteral("contrasenya d'exemple àèò");
    for (auto _ : estat) {
        benchmark::DoNotOptimize(
            vardel::_hash_contrasenya_vardel(contrasenya, salt, vardel::VARDEL_PBKDF2_ITERATIONS));
    }
}
BENCHMARK(BM_comprovacio_contrasenya)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
