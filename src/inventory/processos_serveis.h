#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "comu/executors.h"

// What runs on the computer right now: every process with its CPU share and memory, every
// Windows service with its state, and the origin and consumption labels the window shows.
// Read-only: nothing here ends a process or touches a service. QtCore only; the readers
// block their calling (worker) thread and never throw.
namespace vardel {

// The information facility's name, as the texts of this module give it.
inline const QString NOM_FACILITAT_SISTEMA = QStringLiteral("SistemaInfo");

struct ProcesWindows {
    long long pid = 0;
    QString name;           // "Sense nom" when the facility gives none
    double cpu_raw = 0;     // percent of one logical CPU over the interval (may exceed 100)
    double cpu = 0;         // cpu_raw over the whole machine, 0 to 100
    // False when the process has no CPU figure of its own: its pid belonged to another
    // process at the first sample. Its cpu values are then 0 and shown as "—".
    bool cpu_coneguda = true;
    long long ram = 0;      // resident set / working set, bytes
    QString username;       // "DOMINI\\usuari"; "" when unreadable
    QString exe;            // "" when unreadable
    QString status;         // "" when unreadable
    double create_time = 0; // seconds since the epoch; 0 when unreadable
    int threads = 0;
    long long ppid = 0;
    // The arguments joined by blanks. It may carry secrets: only the process's own detail
    // window shows it, never a table, a status line, a report or an error text.
    QString cmdline;
    QString type;
    bool is_idle = false;
    double idle_percent = 0;  // the idle process's cpu: roughly the free CPU share
    QString criterion;
};

struct ServeiWindows {
    QString name;
    QString display_name;
    QString status;      // "running", "stopped", "paused", pending words...
    QString start_type;  // "automatic", "manual", "disabled"...
    QString binpath;
    QString username;
    long long pid = 0;   // 0 without a process
    QString description;
    QString type;
    QString state_vardel;
};

// The 25 lower-case names of Windows' own processes.
bool es_proces_windows_conegut(const QString& nom_minuscules);

// Two CPU samples over the whole list with one pause between them (`interval` seconds,
// clamped to 0.15-0.8), the second pass one batch per process. A process that ends between
// the passes keeps its defaults; a pid taken by a new process in between (told by its start
// time) gives the new process's figures without a CPU share. The error is only for a
// missing facility or list.
ParellLectura<std::vector<ProcesWindows>> llegir_processos_vardel(double interval = 0.35);

// Pure labels. `info` of a process: pid, name, exe and username are read.
QString tipus_proces_vardel(const ProcesWindows& info);
bool es_system_idle_process(const ProcesWindows& info);
// `cpu_logics` empty: the facility's count (1 when it has none).
double normalitzar_cpu_proces(double cpu_raw, std::optional<int> cpu_logics = std::nullopt);
QString criteri_consum_proces(double cpu_percent, long long ram_bytes, bool es_idle = false);

// The service control manager's list, through the information facility; Windows only.
ParellLectura<std::vector<ServeiWindows>> llegir_serveis_vardel();
QString tipus_servei_vardel(const ServeiWindows& info);
QString estat_servei_vardel(const QString& status);

struct ResumProcessosServeis {
    int processos = 0;
    // Never the idle process, the program's own, nor one without a CPU figure.
    std::optional<ProcesWindows> top_cpu;
    std::optional<ProcesWindows> top_ram;
    int serveis = 0;
    int serveis_running = 0;
};

ResumProcessosServeis resum_processos_serveis(const std::vector<ProcesWindows>* processos,
                                              const std::vector<ServeiWindows>* serveis);

}  // namespace vardel
