#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "space/analitzador_espai.h"
#include "comu/dades_espai_windows.h"

// What the space analyser says is worth reviewing after a scan, and the text of its Windows
// diagnosis. Pure functions: any thread. Nothing here acts on the disk.
namespace vardel {

struct RevisioEspai {
    QStringList linies;  // each opens with REVISAR, VIGILAR, BÉ, INFORMATIU or NO TOCAR AUTOMÀTICAMENT
    QStringList peces;   // the summary's pieces, at most four
    QString resum;       // the pieces joined, or "No hi ha cap avís destacat."
    std::optional<QString> recycle_path;
    long long recycle_size = 0;
    std::vector<FitxerGran> fitxers_grans_actuals;  // of the 50 largest, those of 1 GiB or more
};

RevisioEspai calcular_revisio_espai(const ResultatAnalisiEspai& r);

// The analyser's twelve cards for a result, in their order (three rows of four). The
// allocation card's title follows the sign of the difference.
struct TargetaEspai {
    QString titol;
    QString valor;
    QString detall;
};
std::vector<TargetaEspai> targetes_resultat_espai(const ResultatAnalisiEspai& r);
// "Sense AllocationSize: {n} fitxers · {size}.  Sistema en ús: ..." for a result.
QString linia_sense_allocacio(const ResultatAnalisiEspai& r);

// A whole percentage, halves to even (9.5 gives 10, 10.5 gives 10).
long long percentatge_enter(double p);
// The last component of a path, final separators removed ("\" and "/" both count).
QString darrer_component_ruta(const QString& ruta);

// One block of the diagnosis: its title, the command as the user would type it, and what
// running it gave.
struct BlocDiagnosticWindows {
    QString titol;
    QString ordre;
    ResultatConsultaWindows resultat;
};
// Runs vssadmin and then fsutil on the drive root of `unitat` (30 s each at most) and gives
// their blocks. Blocking: run it on a worker. Only a drive letter's root reaches the tools.
std::vector<BlocDiagnosticWindows> executar_diagnostic_windows(const QString& unitat);
// What one run gave, as the diagnosis writes it.
QString sortida_bloc_diagnostic(const ResultatConsultaWindows& r);
QString text_diagnostic_windows(const std::vector<BlocDiagnosticWindows>& blocs);

}  // namespace vardel
