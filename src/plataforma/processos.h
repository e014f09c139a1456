#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

struct PeticioProces {
    // Program (absolute path) and its arguments, one element each; no shell, no quoting
    // added by the caller. On Windows they are quoted by the Microsoft C runtime rules.
    std::vector<std::string> args;
    // Added to (or replacing) the inherited environment of the child.
    std::vector<std::pair<std::string, std::string>> entorn_extra;
    std::chrono::milliseconds limit{10000};
    // Bytes kept of each stream; the rest is read and dropped, so a runaway child cannot
    // grow our memory. Far above any real reader's output.
    std::size_t limit_sortida = LIMIT_SORTIDA_PER_DEFECTE;

    static constexpr std::size_t LIMIT_SORTIDA_PER_DEFECTE = std::size_t{64} << 20;
};

struct ResultatProces {
    enum class Estat { Acabat, TempsEsgotat, NoIniciat };
    Estat estat = Estat::NoIniciat;
    int codi = -1;            // exit code when Acabat
    std::string sortida;      // raw bytes of standard output
    std::string errors;       // raw bytes of standard error
    std::string error_inici;  // the system's text when NoIniciat (UTF-8)
    bool programa_absent = false;  // NoIniciat because the program's file is not there
    // Bytes read past `limit_sortida` and dropped, per stream.
    std::uint64_t descartats_sortida = 0;
    std::uint64_t descartats_errors = 0;
};

// Child processes. Blocking and re-entrant: several threads may run children at once.
// No console window; both streams captured up to `limit_sortida` each.
// The call ends when the child ends or the limit expires, and then nothing of the child's
// tree outlives it: on Windows a job object holds every descendant; elsewhere a small
// supervisor process, made the reaper of the tree's orphans, ends the whole tree, also the
// descendants that left the process group or the session.
// - A child that ended (on its own, also just as the limit expired) is Acabat: both pipes
//   are drained after the end, so its whole output and real code are kept.
// - A child still running at the limit is TempsEsgotat and what it printed is dropped.
// On Windows a program path without an extension gets ".exe" (CreateProcessW assumes none).
class Processos : public Facilitat<Processos> {
public:
    virtual ResultatProces executar(const PeticioProces& peticio);
};

// Microsoft C runtime quoting of one argument and of a whole command line.
std::string citar_argument_windows(const std::string& arg);
std::string linia_ordres_windows(const std::vector<std::string>& args);

}  // namespace vardel::plataforma
