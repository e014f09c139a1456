// Reading the battery report's capacities: a report of ordinary shape, and one whose capacity
// elements sit 250 deep around a wide tree without numbers, at growing widths. The reading must
// grow in step with the report's size (the complexity line says how), never with its size times
// the nesting.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "inventory/bateria_energia.h"

namespace {

QByteArray informe_ample(int elements) {
    QByteArray xml = "<BatteryReport><Batteries><Battery>";
    for (int i = 0; i < 250; ++i) xml += "<DesignCapacity>";
    for (int i = 0; i < elements; ++i) xml += "<x>a</x>";
    for (int i = 0; i < 250; ++i) xml += "</DesignCapacity>";
    xml += "<FullChargeCapacity>40000</FullChargeCapacity><CycleCount>312</CycleCount>";
    xml += "</Battery></Batteries></BatteryReport>";
    return xml;
}

void BM_informe_habitual(benchmark::State& estat) {
    QByteArray xml = "<BatteryReport><Batteries>";
    for (int b = 0; b < 2; ++b)
        xml += "<Battery><Id>Bateria</Id><DesignCapacity>57000</DesignCapacity>"
               "<FullChargeCapacity>48123</FullChargeCapacity><CycleCount>312</CycleCount></Battery>";
    xml += "</Batteries><RuntimeEstimates>";
    for (int i = 0; i < 2000; ++i) xml += "<Estimate><Duration>PT2H</Duration><Capacity>40000</Capacity></Estimate>";
    xml += "</RuntimeEstimates></BatteryReport>";
    for (auto _ : estat) benchmark::DoNotOptimize(vardel::capacitat_de_informe_xml(xml));
    estat.SetBytesProcessed(static_cast<int64_t>(estat.iterations()) * xml.size());
}
BENCHMARK(BM_informe_habitual)->Unit(benchmark::kMillisecond);

void BM_capacitats_niades_en_un_arbre_ample(benchmark::State& estat) {
    const QByteArray xml = informe_ample(static_cast<int>(estat.range(0)));
    for (auto _ : estat) benchmark::DoNotOptimize(vardel::capacitat_de_informe_xml(xml));
    estat.SetComplexityN(estat.range(0));
    estat.SetBytesProcessed(static_cast<int64_t>(estat.iterations()) * xml.size());
}
BENCHMARK(BM_capacitats_niades_en_un_arbre_ample)
    ->RangeMultiplier(4)
    ->Range(25000, 400000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
