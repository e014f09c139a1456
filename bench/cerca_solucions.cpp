// One keystroke of the quick-solutions search: the filter of the 39 problems and the ranking
// of up to 12 suggestions over every title and alias, for each prefix of 50 everyday phrases
// (Catalan and Spanish, as typed: capitals, accents or none, apostrophes). The counters give
// the median, the 90th percentile and the slowest keystroke, in milliseconds.
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <vector>

#include "quick/cerca_solucions.h"

namespace {

using namespace Qt::StringLiterals;

const QString FRASES[] = {
    u"no se sent res"_s, u"L'ordinador va lent"_s, u"no tinc internet"_s, u"la impressora no imprimeix"_s,
    u"el wifi es desconnecta"_s, u"no funciona el bluetooth"_s, u"la pantalla es veu negra"_s,
    u"el disc està ple"_s, u"no em queda espai"_s, u"la bateria dura poc"_s, u"el ventilador fa soroll"_s,
    u"l’ordinador s’escalfa"_s, u"s'apaga sol"_s, u"Windows Update no va"_s, u"em demana reiniciar"_s,
    u"la càmera no funciona"_s, u"el micròfon no em sent"_s, u"l'hora esta malament"_s,
    u"no puc esborrar un fitxer"_s, u"Què puc esborrar?"_s, u"esborrar cookies"_s, u"tinc un virus"_s,
    u"s'obren anuncis sols"_s, u"el ratolí no va"_s, u"el teclat no escriu"_s, u"no detecta el USB"_s,
    u"el segon monitor no surt"_s, u"no em reconeix el pendrive"_s, u"triga molt a arrencar"_s,
    u"massa programes a l'inici"_s, u"pantallazo azul"_s, u"el ordenador va lento"_s, u"no tengo sonido"_s,
    u"no hay internet"_s, u"la impresora no imprime"_s, u"se apaga solo"_s, u"disco lleno"_s,
    u"borrar archivos temporales"_s, u"desinstalar programas"_s, u"la batería no carga"_s,
    u"el portátil se calienta"_s, u"no funciona la camara"_s, u"errores de windows"_s,
    u"actualizaciones pendientes"_s, u"no se conecta al wifi"_s, u"el navegador va lento"_s,
    u"limpiar cookies"_s, u"carpetas que ocupan mucho"_s, u"el disco duro hace ruido"_s,
    u"l'hora no és correcta"_s,
};

std::vector<QString> prefixos() {
    std::vector<QString> sortida;
    for (const QString& f : FRASES)
        for (qsizetype n = 1; n <= f.size(); ++n) sortida.push_back(f.left(n));
    return sortida;
}

// What the window does on a keystroke: which problems stay listed, and the suggestions.
std::size_t tecla(const QString& text) {
    std::size_t llistats = 0;
    for (const auto& p : vardel::SOLUCIONS_RAPIDES_VARDEL) llistats += vardel::_quick_issue_matches_vardel(p, text);
    return llistats + vardel::_suggeriments_solucions_vardel(text).size();
}

void BM_tecla_cerca_solucions(benchmark::State& state) {
    const std::vector<QString> textos = prefixos();
    std::vector<double> ms;
    ms.reserve(textos.size() * 4);
    for (auto _ : state) {
        for (const QString& t : textos) {
            const auto inici = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(tecla(t));
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inici).count());
        }
    }
    std::ranges::sort(ms);
    const auto percentil = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
    state.counters["prefixos"] = static_cast<double>(textos.size());
    state.counters["mediana_ms"] = percentil(0.5);
    state.counters["p90_ms"] = percentil(0.9);
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_tecla_cerca_solucions)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
