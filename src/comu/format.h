#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace vardel {

// Human formats in the C locale, whatever the process locale is.
QString bytes_humans(double num);
QString numero_humans(double num);
QString temps_humans(double seconds);
QString bytes_humans_signat(std::optional<double> num);
QString numero_humans_signat(std::optional<double> num);

// Where a long measurement of files is, for its live status line.
struct ProgresMesura {
    QString lloc;  // the location measured ("Documents", "TEMP usuari")
    QString ruta;  // the folder being read
    long long fitxers = 0;
    long long bytes = 0;
};
using SortidaProgresMesura = std::function<void(const ProgresMesura&)>;
// The progress of a walk at the file `fitxer`: the folder being read is the file's own.
ProgresMesura progres_al_fitxer(const QString& lloc, const QString& fitxer, long long fitxers, long long bytes);
// How often a walk reports: every this many files, and at each location's start.
inline constexpr long long FITXERS_PER_PROGRES = 500;
// "Mesurant Documents · 12.345 fitxers · 3,2 GB · <folder>": figures as the module's counts.
QString text_progres_mesura(const ProgresMesura& p);
// "1 fitxer", "2.500 fitxers": a count with its noun in the singular or the plural.
QString compte_humans(long long n, const QString& singular, const QString& plural);
// The heading above a list of the `n` largest files: "3 FITXERS MÉS GRANS:", "1 FITXER MÉS GRAN:".
QString capcalera_fitxers_mes_grans(long long n);

// "normal", "moderat" or "important" for a signed byte change (empty counts as 0).
QString classificar_canvi_espai(std::optional<long long> canvi_bytes);
// One-line summary of a change of free bytes (positive: free space grew).
QString resum_canvi_espai(std::optional<long long> canvi_lliure);

// Fixed one-decimal text, ties to even as printf does ("1.2" for 1.25).
QString decimal_1(double valor);
// Shortest text of a number ("35", "2.5").
QString numero_curt(double valor);

}  // namespace vardel
