#pragma once

#include <QString>
#include <optional>

namespace vardel {

// The folder "reparacions_integritat" inside the data folder, where the controlled SFC
// repair keeps its reports; created with its parents on every call. Throws
// std::filesystem::filesystem_error when it cannot be created.
QString carpeta_reparacions_integritat();

// What the integrity card takes from one SFC report.
struct LecturaInformeSfc {
    // The criterion of the verification after the repair: the first line beginning
    // "Criteri:" after the first "VERIFICACIÓ DESPRÉS" (anywhere when that heading is
    // missing) and before the first "COMPARACIÓ" after it; empty when there is none.
    QString criteri;
    // The counts on the first lines of the whole report beginning "Encara presents:" and
    // "Nous després:"; no value when the line is missing or holds no number.
    std::optional<long long> pendents;
    std::optional<long long> nous;
};

// Reads a report line by line and stops as soon as it has what it needs, so a report of any
// size costs little time and memory; lines are decoded as UTF-8 (undecodable bytes
// replaced), and a line longer than a few kB is judged on its beginning. Only a regular file
// is read. No value when it cannot be opened or read.
std::optional<LecturaInformeSfc> llegir_informe_sfc(const QString& ruta);

}  // namespace vardel
