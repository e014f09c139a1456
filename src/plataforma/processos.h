#pragma once

#include <chrono>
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
};

struct ResultatProces {
    enum class Estat { Acabat, TempsEsgotat, NoIniciat };
    Estat estat = Estat::NoIniciat;
    int codi = -1;            // exit code when Acabat
    std::string sortida;      // raw bytes of standard output
    std::string errors;       // raw bytes of standard error
    std::string error_inici;  // the system's text when NoIniciat (UTF-8)
};

// Child processes. Blocking and re-entrant: several threads may run children at once.
// No console window; both streams captured; a time-out ends the child's whole process
// tree (a job object on Windows, its process group elsewhere) and drops what it printed.
class Processos : public Facilitat<Processos> {
public:
    virtual ResultatProces executar(const PeticioProces& peticio);
};

// Microsoft C runtime quoting of one argument and of a whole command line.
std::string citar_argument_windows(const std::string& arg);
std::string linia_ordres_windows(const std::vector<std::string>& args);

}  // namespace vardel::plataforma
