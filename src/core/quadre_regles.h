#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/instantanies_quadre.h"
#include "core/temperatura_cpu.h"

// What the dashboard shows, computed from its live and slow views; the window only paints
// these results. Pure functions.
namespace vardel {

// A card's value text, detail text and level ("OK", "VIGILAR", "ATENCIO", "INFO").
struct EstatTargeta {
    QString valor;
    QString detall;
    QString nivell;

    bool operator==(const EstatTargeta&) const = default;
};

// A gauge's value and detail.
struct EstatIndicador {
    std::optional<double> valor;
    QString detall;

    bool operator==(const EstatIndicador&) const = default;
};

// The temperature gauge with its button.
struct EstatIndicadorTemperatura {
    EstatIndicador indicador;
    bool boto_visible = true;
    bool boto_actiu = true;
    QString text_boto;

    bool operator==(const EstatIndicadorTemperatura&) const = default;
};

// The temperature worker's result, merged into the slow view.
struct LecturaTemperaturaQuadre {
    std::optional<double> temperature;
    QString temperature_source;
    QString temperature_error;
};

LecturaTemperaturaQuadre lectura_temperatura_quadre(const LecturaTemperatura& lectura);
// When the reading itself raised: its text as the error, no source.
LecturaTemperaturaQuadre lectura_temperatura_quadre_fallada(const QString& error);

void fusionar_temperatura(VistaLentaQuadre& slow, const LecturaTemperaturaQuadre& lectura);
// A new slow snapshot replaces every slow fact and keeps the temperature.
void fusionar_lent(VistaLentaQuadre& slow, const InstantaniaLenta& lenta);

// A reason longer than 68 characters keeps its first 65 and "...".
QString retallar_motiu_quadre(const QString& motiu);

// Consecutive high-CPU observations: 85 % or more advances, anything else resets.
int comptar_cpu_alta(int anterior, std::optional<double> cpu);

EstatIndicador indicador_cpu(const InstantaniaViva& live);
EstatIndicadorTemperatura indicador_temperatura(const VistaLentaQuadre& slow, bool temp_busy,
                                                bool temp_attempted);
EstatIndicador indicador_memoria(const InstantaniaViva& live);
EstatIndicador indicador_disc(const InstantaniaViva& live);
EstatIndicador indicador_bateria(const InstantaniaViva& live);

EstatTargeta targeta_xarxa(const InstantaniaViva& live);
EstatTargeta targeta_seguretat(const VistaLentaQuadre& slow);
EstatTargeta targeta_windows(const VistaLentaQuadre& slow);
EstatTargeta targeta_maquinari(const VistaLentaQuadre& slow);

// The colour of a card's value for its level; unknown levels are blue.
QString color_targeta_quadre(const QString& nivell);
// The level the verdict band and its headline are painted in ("OK", "INFO" for INCOMPLET,
// "VIGILAR", "ATENCIO"), for the named styles "Veredicte.TFrame" and "VeredicteTitol.TLabel".
QString nivell_veredicte_quadre(NivellQuadre nivell);

}  // namespace vardel
