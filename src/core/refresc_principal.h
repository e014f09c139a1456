#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <vector>

#include "core/targetes_unitat.h"
#include "core/vardel_app.h"
#include "plataforma/sistema_info.h"

// The main window's refresh, computed away from the GUI thread into one plain value: the
// four main cards, the footer, the processes table and the drive cards.
namespace vardel {

struct TextTargetaRefresc {
    QString valor;
    QString detall;
};

struct DadesRefresc {
    // False when the information facility is missing: show the missing-facility box only.
    bool facilitat = true;
    // The step that failed; the steps before it are filled, the later ones are not.
    std::optional<QString> error;

    std::optional<TextTargetaRefresc> cpu;                   // "CPU"
    std::optional<TextTargetaRefresc> ram;                   // "MEMÒRIA RAM"
    std::optional<TextTargetaRefresc> sistema;               // "WINDOWS"
    std::optional<QString> pc;                               // the host name, for "PC: "
    std::optional<std::vector<DadesUnitatVardel>> unitats;   // the drive cards, in card order
    std::optional<TextTargetaRefresc> disc;                  // "DISC C: / SISTEMA"
    std::optional<std::vector<FilaProcesVardel>> processos;  // the 30 largest, largest first
    std::optional<QString> xarxa;                            // for "Xarxa: "
};

inline constexpr std::chrono::milliseconds MOSTRA_CPU_REFRESC{150};
// How long one drive may take to give its usage, type and label: a removable drive can
// hang a call for a minute.
inline constexpr std::chrono::milliseconds LIMIT_UNITAT_REFRESC{4000};
inline constexpr std::size_t FILES_PROCESSOS_REFRESC = 30;

// Reads everything, blocking for the CPU sample: any thread but the GUI thread. Each drive
// is asked on a worker of its own ("VardelUnitat") and waited for `limit_unitat` at most: one
// that does not answer is marked `no_respon` (the system drive card says so) and its worker
// finishes unread; while it is still hung the drive is not asked again.
DadesRefresc llegir_dades_refresc(std::chrono::milliseconds mostra_cpu = MOSTRA_CPU_REFRESC,
                                  std::chrono::milliseconds limit_unitat = LIMIT_UNITAT_REFRESC);

// The processes by resident memory, largest first, equal ones in listing order, cut to `n`;
// no memory counts as 0 and an empty name is "Sense nom".
std::vector<FilaProcesVardel> processos_mes_memoria(const std::vector<plataforma::ProcesInfo>& processos,
                                                    std::size_t n = FILES_PROCESSOS_REFRESC);

// The partitions that get a drive card: on Windows no optical drive and no drive without a
// medium (no file system); each mount point once, in list order.
std::vector<plataforma::Particio> particions_amb_targeta(const std::vector<plataforma::Particio>& particions,
                                                         bool windows);

// "{n} adaptador(s) actiu(s)" and "↓ …  ↑ …", each left out when unknown; "No disponible"
// when there is neither.
QString text_xarxa_refresc(const std::optional<std::vector<plataforma::InterficieXarxa>>& interficies,
                           const std::optional<plataforma::ComptadorsXarxa>& comptadors);

}  // namespace vardel
