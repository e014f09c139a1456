#pragma once

#include <cstdint>
#include <optional>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// What can be told now of the process that has a pid: enough to judge whether it may be the
// writer that left a file or a record under that pid, or another process the system gave the
// pid to once that writer was killed. Never what it runs: a copy of the program under another
// file name (a second download, renamed) is as much a writer as this one.
struct ProcesViu {
    // A process has the pid and has not ended (a zombie, or an ended process whose handle
    // someone still holds, has ended).
    bool existeix = false;
    // When it started, in milliseconds since 1970-01-01 UTC, as the system stamped it at that
    // moment on the clock files are stamped on: a clock set since moves neither. None when it
    // cannot be read, and off Windows, where the system counts a start from boot only: placed
    // on the wall clock as it is now, it would move with every setting of the clock since, and
    // a live writer's file written before the clock went forward would look older than it.
    std::optional<std::int64_t> inici_ms;
};

// Any thread.
//
// Windows opens the process with PROCESS_QUERY_LIMITED_INFORMATION, which every process of the
// user grants, for GetProcessTimes; one that even that is refused for (another account's
// process, a protected one) still runs, its start unknown. Elsewhere /proc/<pid>/stat, which
// anyone may read, tells whether it runs (kill(2) when /proc hides it).
class ProcessosVius : public Facilitat<ProcessosVius> {
public:
    virtual ProcesViu consultar(std::uint32_t pid) const;
};

// Whether the process that has `pid` now may be the one that wrote, at `escrit_ms`
// (milliseconds since 1970-01-01 UTC), something it named after its pid. Not when no process
// has the pid, or when it started after that moment: a writer starts before it writes. A
// moment stored in whole seconds is up to a second early, and the system measures a start and
// a file's time with clocks of its own: a start within `MARGE_INICI_MS` after `escrit_ms` may
// still be the writer. What cannot be read decides nothing: a live process whose start is
// unknown may be the writer.
bool pot_haver_escrit(std::uint32_t pid, std::int64_t escrit_ms);
// The same of what was read of that process.
bool pot_haver_escrit(const ProcesViu& proces, std::int64_t escrit_ms);
inline constexpr std::int64_t MARGE_INICI_MS = 2000;

}  // namespace vardel::plataforma
