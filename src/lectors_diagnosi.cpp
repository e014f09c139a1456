// The quick checks reuse the readings of other areas' modules; the quick area may not
// include them, so the program hands it their readers here.
#ifdef _WIN32
#include <windows.h>
#endif

#include <stdexcept>

#include "core/sondes_estat.h"
#include "core/temperatura_cpu.h"
#include "health/arrencada_windows.h"
#include "health/errors_windows.h"
#include "quick/diagnosi_solucions.h"
#include "space/neteja_temporals.h"

namespace vardel {

void instal_lar_lectors_diagnosi_vardel() {
    LectorsDiagnosi& l = lectors_diagnosi_vardel();
    l.arrencada = [] {
        auto llegides = llegir_arrencada_windows();
        ParellLectura<std::vector<EntradaArrencadaJutjada>> r;
        r.error = std::move(llegides.error);
        r.dades.reserve(llegides.dades.size());
        for (const EntradaArrencada& e : llegides.dades) r.dades.push_back({e.name, classificar_arrencada(e).criteri});
        return r;
    };
    l.defender = [] {
        const LecturaDefender d = _dash_llegir_defender_windows();
        return LecturaDefenderDiagnosi{d.state, d.detail};
    };
    l.neteja = [](int dies) {
        const LecturaPrevisioNetejaTemporals lectura = llegir_previsio_neteja_temporals(dies);
        if (lectura.rows.empty() && !lectura.errors.isEmpty())
            throw std::runtime_error(lectura.errors.join(u'\n').toStdString());
        std::vector<FilaNetejaDiagnosi> files;
        for (const FilaNetejaTemporal& f : lectura.rows)
            files.push_back({f.name, f.authorized, f.is_protected, f.files, f.bytes, f.errors, f.message,
                             f.readable, f.read_errors});
        return files;
    };
    l.errors_windows = [](int dies, int maxim) {
        const auto llegits = llegir_errors_windows(dies, maxim);
        // The older events come counted by group: the count is of events, not of records, and
        // once the groups reach the limit too it is only a lower bound.
        const AbastErrorsWindows abast = abast_errors_windows(llegits.dades, maxim);
        return ParellLectura<RecompteErrorsDiagnosi>{{abast.events, abast.grups_tallats}, llegits.error};
    };
    l.temperatura = [] {
        const LecturaTemperatura t = _dash_temperature_windows();
        return TemperaturaDiagnosi{t.valor, t.text};
    };
    l.pantalla = [] {
#ifdef _WIN32
        return QSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
#else
        return QSize();
#endif
    };
}

}  // namespace vardel
