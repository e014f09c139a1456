#pragma once

#include <cstdint>
#include <optional>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// What can be told now of the process that has a pid: enough to judge whether it may be the
// writer that left a file or a record under that pid, or another process the system gave the
// pid to once that writer was killed.
struct ProcesViu {
    // A process has the pid and has not ended (a zombie, or an ended process whose handle
    // someone still holds, has ended).
    bool existeix = false;
    // When it started, in milliseconds since 1970-01-01 UTC. None when it cannot be read.
    std::optional<std::int64_t> inici_ms;
    // Whether it runs this program: an executable of this one's file name, from whatever
    // folder (an old unzipped copy of the program and a new one are both this program), or
    // this very file. None when that cannot be told.
    std::optional<bool> programa_propi;
};

// Any thread.
//
// What is read of a process that cannot be opened for lack of rights:
// - Windows: it is opened with PROCESS_QUERY_LIMITED_INFORMATION, which every process of the
//   user grants, for GetProcessTimes and QueryFullProcessImageNameW. When even that is
//   refused (another account's process, a protected one), the system's list of processes,
//   which needs no rights, still names its executable: another name than this program's is
//   not this program; the same name leaves its start time unknown.
// - Elsewhere: the start time is read from /proc/<pid>/stat, which anyone may read; the
//   executable (/proc/<pid>/exe) only with the right to trace the process, so another
//   account's process is judged by its start time alone.
class ProcessosVius : public Facilitat<ProcessosVius> {
public:
    virtual ProcesViu consultar(std::uint32_t pid) const;
};

// Whether the process that has `pid` now may be the one that wrote, at `escrit_ms`
// (milliseconds since 1970-01-01 UTC), something it named after its pid. Not when no process
// has the pid, when it runs another program, or when it started after that moment: a writer
// starts before it writes. A moment stored in whole seconds is up to a second early, and the
// system measures a start and a file's time with clocks of its own: a start within
// `MARGE_INICI_MS` after `escrit_ms` may still be the writer. What cannot be read decides
// nothing: a process whose start and executable are both unknown may be the writer.
bool pot_haver_escrit(std::uint32_t pid, std::int64_t escrit_ms);
// The same of what was read of that process.
bool pot_haver_escrit(const ProcesViu& proces, std::int64_t escrit_ms);
inline constexpr std::int64_t MARGE_INICI_MS = 2000;

}  // namespace vardel::plataforma
