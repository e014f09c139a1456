#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// A reading of the information facility: a value, or the reason there is none (UTF-8).
template <class T>
struct LecturaSistema {
    std::optional<T> valor;
    std::string error;

    bool ok() const { return valor.has_value(); }
};

// Cumulative CPU time of the whole system, in seconds, all processors together.
struct TempsCpu {
    double total = 0;    // every state counted
    double inactiu = 0;  // idle (and waiting for I/O on Linux)
};

struct Memoria {
    std::uint64_t total = 0;
    std::uint64_t disponible = 0;  // what can be given to programs without swapping
    std::uint64_t usada = 0;       // total - disponible
    double percentatge = 0;        // usada / total x 100
};

struct Intercanvi {
    std::uint64_t total = 0;
    std::uint64_t usat = 0;
    std::uint64_t lliure = 0;
    double percentatge = 0;
};

struct Particio {
    std::string punt_muntatge;         // "C:\\" on Windows, "/" elsewhere
    std::string dispositiu;            // same as the mount point on Windows
    std::string sistema_fitxers;       // "NTFS", "ext4"; empty for a drive without medium
    std::vector<std::string> opcions;  // "rw", "ro", "fixed", "removable", "cdrom"
};

struct UsDisc {
    std::uint64_t total = 0;
    std::uint64_t usat = 0;
    std::uint64_t lliure = 0;  // free for this user
    double percentatge = 0;    // usat / (usat + lliure) x 100
};

struct ComptadorsXarxa {
    std::uint64_t bytes_rebuts = 0;
    std::uint64_t bytes_enviats = 0;
    std::uint64_t paquets_rebuts = 0;
    std::uint64_t paquets_enviats = 0;
};

// Adds one interface's counters to a running total.
ComptadorsXarxa& operator+=(ComptadorsXarxa& total, const ComptadorsXarxa& part);

enum class TipusInterficie { Desconegut, Ethernet, Wifi, Bucle, Tunel, Filtre, Virtual, Altre };

struct InterficieXarxa {
    std::string nom;
    std::string descripcio;  // the adapter's description on Windows; empty elsewhere
    bool activa = false;     // administratively up with a link
    TipusInterficie tipus = TipusInterficie::Desconegut;
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6;
    std::string mac;                             // "AA-BB-..." style text, or empty
    std::optional<std::uint64_t> velocitat_bps;  // link speed, when known
    ComptadorsXarxa comptadors;                  // this interface's own counters
};

// Loopback, tunnel and filter interfaces never count as a network connection.
bool interficie_compta_com_a_xarxa(const InterficieXarxa& interficie);
// A usable IPv4 address: not empty, not loopback (127.x) and not link-local (169.254.x).
bool ipv4_util(const std::string& adreca);

struct ProcesInfo {
    std::uint32_t pid = 0;
    std::uint32_t ppid = 0;
    std::string nom;                                // may be empty
    std::optional<std::uint64_t> memoria_resident;  // working set / RSS in bytes
    std::optional<double> temps_cpu;                // user + system seconds since it started
    std::optional<double> inici;                    // start time, seconds since the Unix epoch
};

// The first sample of a per-process CPU reading.
struct MostraProcessos {
    std::vector<ProcesInfo> processos;
    double moment = 0;  // when it was taken (steady clock, seconds), as DetallProces::moment
};

// One process's facts read together, in one batch. Each is empty when it could not be read
// (the process ended meanwhile, access denied).
struct DetallProces {
    std::uint32_t pid = 0;
    std::optional<std::string> nom;
    std::optional<double> temps_cpu;  // user + system seconds since it started
    // When temps_cpu was read (steady clock, seconds), to measure a load between two samples.
    double moment = 0;
    std::optional<std::uint64_t> memoria_resident;
    std::optional<std::string> usuari;      // "DOMINI\\usuari" on Windows, the user name elsewhere
    std::optional<std::string> executable;  // full path
    std::optional<std::string> estat;       // "running", "sleeping", "stopped", "zombie", ...
    std::optional<double> inici;            // start time, seconds since the Unix epoch
    std::optional<std::uint32_t> fils;
    std::optional<std::uint32_t> ppid;
    std::optional<std::vector<std::string>> arguments;  // the command line, one word each
};

// One Windows service as the service control manager gives it.
struct ServeiSistema {
    std::string nom;          // key name
    std::string nom_visible;  // display name
    std::string estat;        // "running", "stopped", "paused", "start_pending", ...
    std::string inici;        // "automatic", "manual", "disabled", "boot", "system"
    std::string ordre;        // the executable's command line
    std::string compte;       // the account it runs as
    std::string descripcio;
    std::uint32_t pid = 0;    // 0 when it has no process
};

struct Bateria {
    double percentatge = 0;
    std::optional<bool> endollat;                 // mains power connected
    std::optional<std::int64_t> segons_restants;  // none when unknown or charging
};

struct SensorTemperatura {
    std::string grup;      // the chip or zone ("coretemp", "acpitz")
    std::string etiqueta;  // "Package id 0", "Core 1"; may be empty
    double actual = 0;     // °C
    std::optional<double> maxim;
    std::optional<double> critic;
};

struct SistemaOperatiu {
    std::string nom;     // "Windows", "Linux"
    std::string versio;  // release: "11", "10"; the kernel release elsewhere
    std::string build;   // "22631" on Windows; the kernel version text elsewhere
};

// The process and system information facility. Every member may be called from any
// thread and never throws: a failure comes back as the error of its reading. A process
// that ends or refuses access while being listed is left out, or given with what could
// be read (its name and pid, no memory or time).
class SistemaInfo : public Facilitat<SistemaInfo> {
public:
    // False when this build or machine cannot give the facts at all.
    virtual bool disponible() const;

    virtual LecturaSistema<TempsCpu> temps_cpu() const;
    virtual int processadors_logics() const;
    virtual std::optional<int> processadors_fisics() const;
    virtual LecturaSistema<Memoria> memoria() const;
    virtual LecturaSistema<Intercanvi> intercanvi() const;
    // Without `totes`: the local fixed, removable and optical drives (no network drives,
    // no RAM disks, no pseudo file systems elsewhere).
    virtual LecturaSistema<std::vector<Particio>> particions(bool totes = false) const;
    virtual LecturaSistema<UsDisc> us_disc(const std::string& ruta) const;
    // System-wide totals, all interfaces.
    virtual LecturaSistema<ComptadorsXarxa> comptadors_xarxa() const;
    virtual LecturaSistema<std::vector<InterficieXarxa>> interficies() const;
    virtual LecturaSistema<std::vector<ProcesInfo>> processos() const;
    // The first sample of a per-process CPU reading: every running process with its CPU
    // time, without waiting (on Windows the idle and protected processes too).
    virtual LecturaSistema<MostraProcessos> mostra_processos() const;
    // The second pass: the facts of each pid, each process in one batch, in the order
    // given. A process that ended comes back with its pid and nothing else.
    virtual std::vector<DetallProces> detall_processos(const std::vector<std::uint32_t>& pids) const;
    // The Windows service list; false where there is none (every other system).
    virtual bool te_serveis() const;
    // A service whose facts cannot be read is left out.
    virtual LecturaSistema<std::vector<ServeiSistema>> serveis() const;
    // Seconds since the Unix epoch.
    virtual LecturaSistema<double> hora_arrencada() const;
    // A value without battery when none is reported.
    virtual LecturaSistema<std::optional<Bateria>> bateria() const;
    virtual LecturaSistema<std::vector<SensorTemperatura>> sensors_temperatura() const;
    virtual SistemaOperatiu sistema_operatiu() const;
    virtual std::string nom_ordinador() const;
};

// System-wide CPU load in percent over a blocking interval (sleeps for it).
LecturaSistema<double> carrega_cpu(std::chrono::milliseconds interval);

// Load between two samples; no value when no time passed.
std::optional<double> carrega_entre(const TempsCpu& abans, const TempsCpu& despres);

// Per-process CPU load over a blocking interval, pid to percent of one processor (a
// busy process on two processors gives 200).
LecturaSistema<std::map<std::uint32_t, double>> carrega_cpu_processos(std::chrono::milliseconds interval);

// Non-blocking load "since the previous call", like a task manager's sampler. Each
// object keeps its own previous sample; the first call gives no value. One thread at
// a time per object.
class MostrejadorCpu {
public:
    std::optional<double> mostrejar();

private:
    std::optional<TempsCpu> anterior_;
};

}  // namespace vardel::plataforma
