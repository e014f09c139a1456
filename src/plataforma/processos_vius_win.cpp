#include <windows.h>

#include "plataforma/maneta_win.h"
#include "plataforma/processos_vius.h"

namespace vardel::plataforma {

namespace {

// FILETIME counts 100 ns steps from 1601-01-01 UTC; the Unix epoch is 11644473600 s later.
std::int64_t ms_unix(const FILETIME& t) {
    const std::uint64_t v = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<std::int64_t>(v / 10000u) - 11644473600000ll;
}

}  // namespace

ProcesViu ProcessosVius::consultar(std::uint32_t pid) const {
    ProcesViu p;
    if (pid == 0) return p;
    win::Maneta h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
    if (!h.valida() && ::GetLastError() == ERROR_ACCESS_DENIED)
        h.reiniciar(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!h.valida()) {
        // An unknown pid is gone; one this user may not open still runs.
        p.existeix = ::GetLastError() != ERROR_INVALID_PARAMETER;
        return p;
    }
    // An ended process keeps its pid while someone holds a handle to it, but writes nothing.
    const DWORD espera = ::WaitForSingleObject(h.get(), 0);
    if (espera == WAIT_OBJECT_0) return p;
    DWORD codi = 0;
    if (espera == WAIT_FAILED && ::GetExitCodeProcess(h.get(), &codi) && codi != STILL_ACTIVE) return p;
    p.existeix = true;
    // The system stamps a process's creation once, as it stamps a file's write: a clock set
    // since moves neither.
    FILETIME creacio{}, sortida{}, nucli{}, usuari{};
    if (::GetProcessTimes(h.get(), &creacio, &sortida, &nucli, &usuari)) p.inici_ms = ms_unix(creacio);
    return p;
}

}  // namespace vardel::plataforma
