#include "plataforma/processos_vius.h"

namespace vardel::plataforma {

bool pot_haver_escrit(std::uint32_t pid, std::int64_t escrit_ms) {
    if (pid == 0) return false;
    return pot_haver_escrit(ProcessosVius::actual().consultar(pid), escrit_ms);
}

bool pot_haver_escrit(const ProcesViu& p, std::int64_t escrit_ms) {
    if (!p.existeix) return false;
    return !p.inici_ms || *p.inici_ms - MARGE_INICI_MS <= escrit_ms;
}

}  // namespace vardel::plataforma
