#pragma once

#include <QString>

#include "comu/executors.h"

// The health readers whose texts depend on how PowerShell ended (time-out, exit code,
// standard error) run it through this and word each outcome themselves.
namespace vardel {

struct ResultatPowerShellCru {
    enum class Estat { Acabat, TempsEsgotat, NoIniciat };
    Estat estat = Estat::NoIniciat;
    int codi = -1;
    QString sortida;  // UTF-8 with undecodable bytes replaced, line ends as "\n", trimmed
    QString errors;   // the same for standard error
    QString error_inici;
};

// powershell.exe (by absolute path) -NoProfile -NonInteractive -ExecutionPolicy Bypass
// -Command, the UTF-8 prologue before `script`. Values from outside go in `entorn`.
// Blocking; any thread. Throws only what the platform layer throws.
ResultatPowerShellCru executar_powershell_cru(const QString& script, double timeout_segons,
                                              const EntornFill& entorn = {});

}  // namespace vardel
