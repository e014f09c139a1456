#pragma once

#include <QString>
#include <optional>

namespace vardel {

// Human formats in the C locale, whatever the process locale is.
QString bytes_humans(double num);
QString numero_humans(double num);
QString temps_humans(double seconds);
QString bytes_humans_signat(std::optional<double> num);
QString numero_humans_signat(std::optional<double> num);

// "normal", "moderat" or "important" for a signed byte change (empty counts as 0).
QString classificar_canvi_espai(std::optional<long long> canvi_bytes);
// One-line summary of a change of free bytes (positive: free space grew).
QString resum_canvi_espai(std::optional<long long> canvi_lliure);

// Fixed one-decimal text, ties to even as printf does ("1.2" for 1.25).
QString decimal_1(double valor);
// Shortest text of a number ("35", "2.5").
QString numero_curt(double valor);

}  // namespace vardel
