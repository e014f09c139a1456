/*
 * Gathers CPU, memory, disk, network, process, battery and temperature data on Linux from /proc,
 * /sys and a few POSIX calls. The usual path is to read a whole small file as text, hand it to a
 * parser in the proc namespace, and store the outcome as valor, or a message in error when the
 * read or parse fails. Facts that may be missing for one item, such as a link speed, are left
 * unset without failing the whole reading. Calls share only a cached clock-tick rate, so they can
 * be made in any order, and rates over time are left to the caller.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <set>
#include <unordered_map>

#include "plataforma/sistema_info.h"
#include "plataforma/sistema_info_proc.h"

namespace vardel::plataforma {

namespace {

// One read of a small /proc or /sys file (relative to an open folder, or AT_FDCWD); /proc
// files report no size, so read until EOF.
std::optional<std::string> llegir_a(int carpeta, const char* nom) {
    // An absolute nom makes openat ignore carpeta, which is why llegir can pass AT_FDCWD with full
    // paths while detall_processos passes bare names such as "stat".
    const int fd = ::openat(carpeta, nom, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal that interrupts the read is no failure, so the loop tries again. Other
            // errors drop the text gathered so far, and callers never see half a file.
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // Appending by count keeps NUL bytes inside the text. The cmdline readers depend on this,
        // because they split the arguments at those bytes.
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// An empty file gives an empty string and an unreadable one gives nullopt, so callers can tell the
// two apart. On failure errno still describes the cause for error_sistema.
std::optional<std::string> llegir(const std::string& ruta) {
    return llegir_a(AT_FDCWD, ruta.c_str());
}

// Values in /sys normally end in a newline, which would break comparisons such as t == "Battery".
// Only the tail is trimmed; spaces at the front or inside the text stay.
std::string sense_salt(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Accepts a file only when its whole trimmed text is one decimal number: "1000\n" gives 1000, "-1"
// gives -1, and "12 kB" gives nullopt because parsing stops before the end. Empty text and values
// too large for long long make stoll throw, which also ends as nullopt.
std::optional<long long> enter_fitxer(const std::string& ruta) {
    const auto text = llegir(ruta);
    if (!text) return std::nullopt;
    try {
        std::size_t pos = 0;
        const std::string net = sense_salt(*text);
        const long long v = std::stoll(net, &pos);
        if (pos != net.size()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

// Reads errno, so it has to be called straight after the failing call, before another system call
// can overwrite the cause.
std::string error_sistema(const std::string& que) {
    return que + ": " + std::strerror(errno);
}

// Process and CPU times in /proc are counted in these ticks, and dividing by this rate turns them
// into seconds. The rate is fetched once, on first use, and falls back to 100 if sysconf gives
// nothing usable.
double ticks_per_segon() {
    static const double ticks = [] {
        const long t = ::sysconf(_SC_CLK_TCK);
        return t > 0 ? static_cast<double>(t) : 100.0;
    }();
    return ticks;
}

// A folder that can't be opened gives an empty list, the same as an empty folder, so callers treat
// missing hardware folders as "nothing found". readdir promises no order; sorting keeps results
// stable between calls, and it decides which battery bateria meets first. The order is by bytes,
// so "cpu10" comes before "cpu2".
std::vector<std::string> entrades(const std::string& carpeta) {
    std::vector<std::string> noms;
    DIR* d = ::opendir(carpeta.c_str());
    if (d == nullptr) return noms;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        noms.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(noms.begin(), noms.end());
    return noms;
}

// The checks run from most to least specific. The loopback flag wins first, then the wireless
// folders, and only then the numeric type, because Wi-Fi cards commonly report the Ethernet type 1
// and would otherwise be classed as wired. A type that can be read but isn't listed gives Altre,
// while an unreadable one gives Desconegut.
TipusInterficie tipus_sys(const std::string& nom, unsigned flags) {
    if ((flags & IFF_LOOPBACK) != 0) return TipusInterficie::Bucle;
    const std::string base = "/sys/class/net/" + nom;
    const auto tipus = enter_fitxer(base + "/type");
    struct stat st {};
    if (::stat((base + "/wireless").c_str(), &st) == 0 || ::stat((base + "/phy80211").c_str(), &st) == 0) {
        return TipusInterficie::Wifi;
    }
    if (tipus) {
        switch (*tipus) {
            case 772:  // ARPHRD_LOOPBACK
                return TipusInterficie::Bucle;
            case 768:    // ARPHRD_TUNNEL
            case 769:    // ARPHRD_TUNNEL6
            case 776:    // ARPHRD_SIT
            case 778:    // ARPHRD_IPGRE
            case 823:    // ARPHRD_IP6GRE
            case 65534:  // ARPHRD_NONE (tun, wireguard)
                return TipusInterficie::Tunel;
            case 1: {  // ARPHRD_ETHER, virtual when it has no device behind it
                // The device entry links to the hardware behind the interface. Bridges and veth
                // pairs report type 1 without having one, so they end as Virtual.
                const std::string enllac = base + "/device";
                if (::stat(enllac.c_str(), &st) != 0) return TipusInterficie::Virtual;
                return TipusInterficie::Ethernet;
            }
            default:
                return TipusInterficie::Altre;
        }
    }
    return TipusInterficie::Desconegut;
}

}  // namespace

bool SistemaInfo::disponible() const {
    // Most readings here depend on /proc, so the presence of /proc/stat serves as the test for a
    // mounted, usable procfs.
    struct stat st {};
    return ::stat("/proc/stat", &st) == 0;
}

// Keeps two failures apart: an unreadable file reports the system's reason through errno, while
// text the parser rejects reports an unexpected format. memoria and intercanvi follow the same
// pattern.
LecturaSistema<TempsCpu> SistemaInfo::temps_cpu() const {
    LecturaSistema<TempsCpu> r;
    const auto text = llegir("/proc/stat");
    if (!text) {
        r.error = error_sistema("/proc/stat");
        return r;
    }
    r.valor = proc::temps_cpu_stat(*text, ticks_per_segon());
    if (!r.valor) r.error = "/proc/stat: format inesperat";
    return r;
}

// Counts processors that are online now, so the result can change while the program runs. It is at
// least 1, which lets callers divide by it.
int SistemaInfo::processadors_logics() const {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// Counts distinct package and core pairs, since hardware threads of one core share both numbers.
// Four logical CPUs reading 0/0, 0/1, 0/0 and 0/1 leave two entries in the set, so the result is
// 2. The package number is needed because core numbers can repeat in a second socket. With no
// readable topology the result is nullopt instead of zero.
std::optional<int> SistemaInfo::processadors_fisics() const {
    std::set<std::string> nuclis;
    for (const std::string& cpu : entrades("/sys/devices/system/cpu")) {
        // The same folder holds entries such as cpufreq and cpuidle, so a digit must follow "cpu".
        // The length test comes first so that cpu[3] exists.
        if (cpu.size() < 4 || cpu.rfind("cpu", 0) != 0 || !std::isdigit(static_cast<unsigned char>(cpu[3])))
            continue;
        const std::string base = "/sys/devices/system/cpu/" + cpu + "/topology/";
        const auto paquet = llegir(base + "physical_package_id");
        const auto nucli = llegir(base + "core_id");
        if (paquet && nucli) nuclis.insert(sense_salt(*paquet) + "/" + sense_salt(*nucli));
    }
    if (nuclis.empty()) return std::nullopt;
    return static_cast<int>(nuclis.size());
}

LecturaSistema<Memoria> SistemaInfo::memoria() const {
    LecturaSistema<Memoria> r;
    const auto text = llegir("/proc/meminfo");
    if (!text) {
        r.error = error_sistema("/proc/meminfo");
        return r;
    }
    r.valor = proc::memoria_meminfo(*text);
    if (!r.valor) r.error = "/proc/meminfo: format inesperat";
    return r;
}

// Reads /proc/meminfo again instead of sharing the text with memoria, so the two results may come
// from slightly different moments.
LecturaSistema<Intercanvi> SistemaInfo::intercanvi() const {
    LecturaSistema<Intercanvi> r;
    const auto text = llegir("/proc/meminfo");
    if (!text) {
        r.error = error_sistema("/proc/meminfo");
        return r;
    }
    r.valor = proc::intercanvi_meminfo(*text);
    if (!r.valor) r.error = "/proc/meminfo: format inesperat";
    return r;
}

LecturaSistema<std::vector<Particio>> SistemaInfo::particions(bool totes) const {
    LecturaSistema<std::vector<Particio>> r;
    auto text = llegir("/proc/self/mounts");
    // The mount table of this process is preferred because it shows the mounts visible from its
    // own namespace. /etc/mtab is used only when that table can't be read.
    if (!text) text = llegir("/etc/mtab");
    if (!text) {
        r.error = error_sistema("/proc/self/mounts");
        return r;
    }
    std::vector<std::string> amb_dispositiu;
    if (!totes) {
        // Without totes, only file systems backed by a device are listed, and the kernel's own
        // list says which types those are. If that list can't be read, zfs is the only type left
        // that passes the filter.
        if (const auto fs = llegir("/proc/filesystems")) amb_dispositiu = proc::sistemes_amb_dispositiu(*fs);
        // ZFS is registered with the kernel as needing no block device, so the list from
        // /proc/filesystems would leave its real storage out.
        amb_dispositiu.emplace_back("zfs");
    }
    std::vector<Particio> llista;
    for (const proc::LiniaMuntatge& m : proc::muntatges(*text)) {
        if (!totes) {
            if (m.dispositiu.empty() || m.dispositiu == "none") continue;
            if (std::find(amb_dispositiu.begin(), amb_dispositiu.end(), m.tipus) == amb_dispositiu.end())
                continue;
        }
        Particio p;
        p.punt_muntatge = m.punt;
        p.dispositiu = m.dispositiu;
        p.sistema_fitxers = m.tipus;
        p.opcions = m.opcions;
        // Adds a marker that isn't a mount option, so callers can recognise optical discs by
        // looking through opcions.
        if (m.tipus == "iso9660" || m.tipus == "udf") p.opcions.emplace_back("cdrom");
        llista.push_back(std::move(p));
    }
    r.valor = std::move(llista);
    return r;
}

LecturaSistema<UsDisc> SistemaInfo::us_disc(const std::string& ruta) const {
    LecturaSistema<UsDisc> r;
    struct statvfs st {};
    if (::statvfs(ruta.c_str(), &st) != 0) {
        r.error = error_sistema(ruta);
        return r;
    }
    // The block counts in statvfs are in units of f_frsize. f_bsize is only the preferred I/O size
    // and stands in when the first is zero.
    const auto fragment = static_cast<std::uint64_t>(st.f_frsize != 0 ? st.f_frsize : st.f_bsize);
    UsDisc u;
    u.total = static_cast<std::uint64_t>(st.f_blocks) * fragment;
    // f_bavail is the space ordinary users can fill, while f_bfree also includes blocks reserved
    // for root. lliure uses the first and usat is derived from the second, so usat and lliure may
    // add up to less than total.
    u.lliure = static_cast<std::uint64_t>(st.f_bavail) * fragment;
    const std::uint64_t lliure_total = static_cast<std::uint64_t>(st.f_bfree) * fragment;
    u.usat = u.total >= lliure_total ? u.total - lliure_total : 0;
    // The percentage is taken over what ordinary users can reach, not over total. With 100 blocks,
    // 20 free and 15 available, usat is 80 and the result is 80 / 95, about 84.2%, so the disk
    // shows 100% once ordinary users have no room left. An empty pseudo file system has a base of
    // 0 and gives 0%.
    const double base = static_cast<double>(u.usat + u.lliure);
    u.percentatge = base > 0 ? static_cast<double>(u.usat) / base * 100.0 : 0.0;
    r.valor = u;
    return r;
}

LecturaSistema<ComptadorsXarxa> SistemaInfo::comptadors_xarxa() const {
    LecturaSistema<ComptadorsXarxa> r;
    const auto text = llegir("/proc/net/dev");
    if (!text) {
        r.error = error_sistema("/proc/net/dev");
        return r;
    }
    ComptadorsXarxa total;
    // Adds up every interface the parser returns, loopback included, so local traffic counts in
    // the totals too.
    for (const proc::LiniaXarxa& l : proc::comptadors_net_dev(*text)) total += l.comptadors;
    r.valor = total;
    return r;
}

// Works in two passes. The first folds the getifaddrs list, which has one entry per address, into
// one record per interface; the second adds type, MAC, speed and counters by name. Interfaces keep
// the order in which they first appear.
LecturaSistema<std::vector<InterficieXarxa>> SistemaInfo::interficies() const {
    LecturaSistema<std::vector<InterficieXarxa>> r;
    ifaddrs* llista = nullptr;
    if (::getifaddrs(&llista) != 0) {
        r.error = error_sistema("getifaddrs");
        return r;
    }
    std::vector<InterficieXarxa> resultat;
    // Holds positions in resultat instead of pointers, because push_back may move the records to
    // new memory.
    std::map<std::string, std::size_t> index;
    std::map<std::string, unsigned> banderes;
    for (const ifaddrs* a = llista; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr) continue;
        const std::string nom = a->ifa_name;
        auto it = index.find(nom);
        if (it == index.end()) {
            it = index.emplace(nom, resultat.size()).first;
            InterficieXarxa nova;
            nova.nom = nom;
            resultat.push_back(std::move(nova));
        }
        banderes[nom] |= a->ifa_flags;
        InterficieXarxa& i = resultat[it->second];
        // Interfaces without an address still appear in the list with a null ifa_addr. The record
        // and flags are stored before this check, so such interfaces are reported too, just
        // without addresses.
        if (a->ifa_addr == nullptr) continue;
        // Sized for the longest IPv6 text, which also leaves enough room for IPv4.
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) i.ipv4.emplace_back(text);
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (::inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof text) != nullptr)
                i.ipv6.emplace_back(text);
        }
    }
    ::freeifaddrs(llista);

    std::map<std::string, ComptadorsXarxa> comptadors;
    // The counters are an extra here: if the file can't be read, the interfaces are still returned
    // with their counters untouched.
    if (const auto dev = llegir("/proc/net/dev")) {
        for (const proc::LiniaXarxa& l : proc::comptadors_net_dev(*dev))
            comptadors[l.interficie] = l.comptadors;
    }
    for (InterficieXarxa& i : resultat) {
        const unsigned f = banderes[i.nom];
        // IFF_UP only says that the interface was enabled; IFF_RUNNING adds that it is
        // operational. An enabled network card with no cable plugged in is therefore normally not
        // active.
        i.activa = (f & IFF_UP) != 0 && (f & IFF_RUNNING) != 0;
        i.tipus = tipus_sys(i.nom, f);
        const std::string base = "/sys/class/net/" + i.nom;
        if (const auto mac = llegir(base + "/address")) i.mac = sense_salt(*mac);
        // The kernel gives the speed in megabits per second, so 1000 becomes 1,000,000,000 bits
        // per second. A link that is down may report -1 or fail the read; the test for a positive
        // value keeps -1 from turning into a huge unsigned number.
        if (const auto mbps = enter_fitxer(base + "/speed"); mbps && *mbps > 0) {
            i.velocitat_bps = static_cast<std::uint64_t>(*mbps) * 1000000ULL;
        }
        if (const auto c = comptadors.find(i.nom); c != comptadors.end()) i.comptadors = c->second;
    }
    r.valor = std::move(resultat);
    return r;
}

// Lists the processes whose stat file can be read and parsed, leaving zombies out. The pass isn't
// atomic: processes may start or end while the folder is being walked, so a process that
// disappears is skipped and doesn't fail the call.
LecturaSistema<std::vector<ProcesInfo>> SistemaInfo::processos() const {
    LecturaSistema<std::vector<ProcesInfo>> r;
    DIR* d = ::opendir("/proc");
    if (d == nullptr) {
        r.error = error_sistema("/proc");
        return r;
    }
    const double ticks = ticks_per_segon();
    const long pagina = ::sysconf(_SC_PAGESIZE);
    // Start times in stat count ticks since boot, so the boot time is read once per pass to turn
    // them into calendar time. Zero marks it as unknown and leaves inici unset below.
    const double arrencada = [] {
        const auto stat = llegir("/proc/stat");
        return stat ? proc::arrencada_stat(*stat).value_or(0.0) : 0.0;
    }();
    std::vector<ProcesInfo> llista;
    llista.reserve(512);
    std::string ruta;
    while (const dirent* e = ::readdir(d)) {
        const char* nom = e->d_name;
        // Only process folders in /proc have names that start with a digit; entries such as
        // "meminfo" and "self" are passed over.
        if (nom[0] < '0' || nom[0] > '9') continue;
        ruta.assign("/proc/").append(nom).append("/stat");
        const auto text = llegir(ruta);
        if (!text) continue;  // ended while listed, or not ours to read
        const auto stat = proc::stat_proces(*text);
        if (!stat || stat->estat == 'Z') continue;
        ProcesInfo p;
        p.pid = stat->pid;
        p.ppid = stat->ppid;
        p.nom = stat->comm;
        // comm is cut at 15 bytes; the command line's first word gives the whole name.
        if (p.nom.size() >= 15) {
            ruta.assign("/proc/").append(nom).append("/cmdline");
            if (const auto cmd = llegir(ruta); cmd && !cmd->empty()) {
                std::string primer = cmd->substr(0, cmd->find('\0'));
                const auto barra = primer.rfind('/');
                if (barra != std::string::npos) primer = primer.substr(barra + 1);
                // The longer name is taken only if it begins with comm, since a program may
                // rewrite its command line or be a script run by an interpreter. For example, comm
                // "systemd-journal" and the path "/usr/lib/systemd/systemd-journald" give
                // "systemd-journald".
                if (primer.rfind(p.nom, 0) == 0) p.nom = primer;
            }
        }
        if (pagina > 0) p.memoria_resident = stat->rss_pagines * static_cast<std::uint64_t>(pagina);
        // Adds user and kernel time: 150 and 50 ticks at 100 ticks per second give 2.0 seconds
        // since the process started.
        p.temps_cpu = static_cast<double>(stat->utime + stat->stime) / ticks;
        // With a boot time of 1000000 and a starttime of 2500 ticks at 100 per second, inici is
        // 1000025.
        if (arrencada > 0) p.inici = arrencada + static_cast<double>(stat->starttime) / ticks;
        llista.push_back(std::move(p));
    }
    ::closedir(d);
    r.valor = std::move(llista);
    return r;
}

namespace {

// The words ps and task managers use for the kernel's one-letter states.
std::string text_estat(char estat) {
    switch (estat) {
        case 'R': return "running";
        case 'S': return "sleeping";
        case 'D': return "disk-sleep";
        case 'T': return "stopped";
        case 't': return "tracing-stop";
        case 'Z': return "zombie";
        case 'X':
        case 'x': return "dead";
        case 'I': return "idle";
        case 'K': return "wake-kill";
        case 'W': return "waking";
        case 'P': return "parked";
        // A letter not listed above is passed on as it is, so new kernel states stay visible.
        default: return std::string(1, estat);
    }
}

// This clock never jumps when the system time is changed, so it suits measuring the gap between
// two samples. Its zero point is arbitrary, and its values can't be compared with inici, which is
// calendar time.
double segons_estables() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Pairs the list from processos with a moment on the steady clock, so a caller can divide the CPU
// time gained between two samples by the time between them. A failed listing passes its error on
// unchanged.
LecturaSistema<MostraProcessos> SistemaInfo::mostra_processos() const {
    LecturaSistema<MostraProcessos> r;
    const double abans = segons_estables();
    auto llista = processos();
    if (!llista.ok()) {
        r.error = llista.error;
        return r;
    }
    // Each process was read at its own moment within the pass: the middle is closest to all.
    r.valor = MostraProcessos{std::move(*llista.valor), (abans + segons_estables()) / 2};
    return r;
}

// Returns one entry per requested pid, in the order given, duplicates included. A process that has
// gone yields an entry with only its pid, and a detail that can't be read stays unset. Unlike
// processos, zombies are kept and show up in estat.
std::vector<DetallProces> SistemaInfo::detall_processos(const std::vector<std::uint32_t>& pids) const {
    const double ticks = ticks_per_segon();
    const long pagina = ::sysconf(_SC_PAGESIZE);
    const double arrencada = [] {
        const auto stat = llegir("/proc/stat");
        return stat ? proc::arrencada_stat(*stat).value_or(0.0) : 0.0;
    }();
    // One name lookup per account for the whole pass.
    std::unordered_map<uid_t, std::optional<std::string>> usuaris;
    auto nom_usuari = [&usuaris](uid_t uid) -> std::optional<std::string> {
        const auto it = usuaris.find(uid);
        if (it != usuaris.end()) return it->second;
        std::optional<std::string> nom;
        passwd pw{};
        passwd* trobat = nullptr;
        std::vector<char> buffer(4096);
        // pw_name points into buffer, so the name is copied into nom before the buffer goes away.
        // An unknown account, or a record too large for the buffer, falls back to the number as
        // text, and that answer is cached as well.
        if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &trobat) == 0 && trobat != nullptr)
            nom = trobat->pw_name;
        else
            nom = std::to_string(uid);
        usuaris.emplace(uid, nom);
        return nom;
    };
    std::vector<DetallProces> resultat;
    resultat.reserve(pids.size());
    std::string ruta;
    for (const std::uint32_t pid : pids) {
        DetallProces d;
        d.pid = pid;
        ruta.assign("/proc/").append(std::to_string(pid));
        // The open folder ties the reads that follow to this one process. If it ends and its pid
        // is reused, reads through the old descriptor fail instead of mixing in details of the new
        // process.
        const int carpeta = ::open(ruta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (carpeta < 0) {
            resultat.push_back(std::move(d));
            continue;
        }
        if (const auto text = llegir_a(carpeta, "stat")) {
            // Taken right after the read and before parsing, to stay as close as possible to when
            // the CPU time was valid. It uses the same clock as mostra_processos, so the two can
            // be compared.
            d.moment = segons_estables();
            if (const auto st = proc::stat_proces(*text)) {
                d.nom = st->comm;
                d.temps_cpu = static_cast<double>(st->utime + st->stime) / ticks;
                if (pagina > 0) d.memoria_resident = st->rss_pagines * static_cast<std::uint64_t>(pagina);
                d.estat = text_estat(st->estat);
                if (arrencada > 0) d.inici = arrencada + static_cast<double>(st->starttime) / ticks;
                d.fils = static_cast<std::uint32_t>(st->fils);
                d.ppid = st->ppid;
            }
        }
        struct stat info {};
        // The owner of the /proc folder stands for the user the process runs as, which avoids
        // parsing another file.
        if (::fstat(carpeta, &info) == 0) d.usuari = nom_usuari(info.st_uid);
        char enllac[4096];
        const ssize_t n = ::readlinkat(carpeta, "exe", enllac, sizeof enllac);
        // readlinkat adds no terminator, so the length comes from n. A result that fills the
        // buffer may have been cut short and is dropped. The link of another user's process often
        // can't be read, and executable then stays unset.
        if (n > 0 && static_cast<std::size_t>(n) < sizeof enllac) d.executable = std::string(enllac, static_cast<std::size_t>(n));
        if (const auto cmd = llegir_a(carpeta, "cmdline")) {
            std::vector<std::string> arguments;
            std::size_t inici = 0;
            // Arguments are separated by NUL bytes. For "ls", NUL, "-l", NUL, the cuts fall at 0
            // to 2 and 3 to 5; inici then reaches 6, the size, and the loop ends without an extra
            // empty item. Empty arguments in the middle are kept. Kernel threads have an empty
            // cmdline and get an empty list, not an unset one.
            while (inici < cmd->size()) {
                std::size_t fi = cmd->find('\0', inici);
                if (fi == std::string::npos) fi = cmd->size();
                arguments.emplace_back(cmd->substr(inici, fi - inici));
                inici = fi + 1;
            }
            d.arguments = std::move(arguments);
        }
        ::close(carpeta);
        // comm is cut at 15 bytes; the command line's first word gives the whole name.
        if (d.nom && d.nom->size() >= 15 && d.arguments && !d.arguments->empty()) {
            std::string primer = d.arguments->front();
            const auto barra = primer.rfind('/');
            if (barra != std::string::npos) primer = primer.substr(barra + 1);
            if (primer.rfind(*d.nom, 0) == 0) d.nom = primer;
        }
        resultat.push_back(std::move(d));
    }
    return resultat;
}

// Agrees with serveis, which gives an error and no list on this platform; callers can ask here
// first.
bool SistemaInfo::te_serveis() const {
    return false;
}

LecturaSistema<std::vector<ServeiSistema>> SistemaInfo::serveis() const {
    LecturaSistema<std::vector<ServeiSistema>> r;
    r.error = "Aquest sistema no té serveis de Windows.";
    return r;
}

// Gives the boot moment in seconds since the Unix epoch, on the same scale as inici in the process
// lists.
LecturaSistema<double> SistemaInfo::hora_arrencada() const {
    LecturaSistema<double> r;
    const auto text = llegir("/proc/stat");
    if (!text) {
        r.error = error_sistema("/proc/stat");
        return r;
    }
    r.valor = proc::arrencada_stat(*text);
    if (!r.valor) r.error = "/proc/stat: sense btime";
    return r;
}

// Reports the first usable battery in name order and combines it with the state of the power
// adapters. Having no battery is a normal answer: valor receives an empty optional and error is
// left alone.
LecturaSistema<std::optional<Bateria>> SistemaInfo::bateria() const {
    LecturaSistema<std::optional<Bateria>> r;
    const std::string base = "/sys/class/power_supply/";
    // Stays unset until an adapter's online file is read, so "no adapter known" differs from
    // "adapter unplugged". With several adapters, one that is online is enough to make it true.
    std::optional<bool> xarxa_electrica;
    std::optional<Bateria> trobada;
    for (const std::string& nom : entrades(base)) {
        const auto tipus = llegir(base + nom + "/type");
        if (!tipus) continue;
        const std::string t = sense_salt(*tipus);
        if (t == "Mains" || t == "USB") {
            if (const auto online = enter_fitxer(base + nom + "/online")) {
                xarxa_electrica = xarxa_electrica.value_or(false) || *online != 0;
            }
        } else if (t == "Battery" && !trobada) {
            // An empty battery bay can keep its entry with present at 0. Moving on to the next
            // supply lets a second battery be used in its place.
            if (const auto present = enter_fitxer(base + nom + "/present"); present && *present == 0)
                continue;
            Bateria b;
            if (const auto cap = enter_fitxer(base + nom + "/capacity")) {
                b.percentatge = static_cast<double>(*cap);
            } else {
                // Some batteries give no ready percentage, so it is worked out from the energy
                // values: 30000000 now and 40000000 when full give 75. A full value of zero or
                // less would make the division meaningless, so that battery is skipped.
                const auto ara = enter_fitxer(base + nom + "/energy_now");
                const auto ple = enter_fitxer(base + nom + "/energy_full");
                if (!ara || !ple || *ple <= 0) continue;
                b.percentatge = static_cast<double>(*ara) / static_cast<double>(*ple) * 100.0;
            }
            // Keeps odd readings inside the scale; a capacity of 103 becomes 100.
            b.percentatge = std::clamp(b.percentatge, 0.0, 100.0);
            if (const auto estat = llegir(base + nom + "/status")) {
                const std::string s = sense_salt(*estat);
                // Other states, such as "Not charging", don't show clearly whether power is
                // connected, so endollat keeps its initial value for them.
                if (s == "Discharging")
                    b.endollat = false;
                else if (s == "Charging" || s == "Full")
                    b.endollat = true;
            }
            trobada = b;
        }
    }
    // Runs after the loop because adapters may come after the battery in name order. The adapter's
    // own reading replaces what was inferred from the battery status.
    if (trobada && xarxa_electrica) trobada->endollat = xarxa_electrica;
    r.valor = trobada;
    return r;
}

// Takes hwmon sensors first and turns to the thermal zones only when hwmon gave none, so the two
// sources never mix in one list. Finding no sensors returns an empty list, not an error.
LecturaSistema<std::vector<SensorTemperatura>> SistemaInfo::sensors_temperatura() const {
    LecturaSistema<std::vector<SensorTemperatura>> r;
    std::vector<SensorTemperatura> sensors;
    const std::string hwmon = "/sys/class/hwmon/";
    for (const std::string& h : entrades(hwmon)) {
        const std::string base = hwmon + h + "/";
        const auto nom = llegir(base + "name");
        const std::string grup = nom ? sense_salt(*nom) : h;
        for (const std::string& fitxer : entrades(base)) {
            // The shortest valid name is "temp1_input", with 11 characters. The length test also
            // keeps the substr position below from wrapping around on short names.
            if (fitxer.rfind("temp", 0) != 0 || fitxer.size() < 11 ||
                fitxer.substr(fitxer.size() - 6) != "_input")
                continue;
            const std::string prefix = fitxer.substr(0, fitxer.size() - 6);
            const auto milers = enter_fitxer(base + fitxer);
            // A sensor may be listed and still fail to read, for instance while its device is
            // asleep; only that sensor is left out.
            if (!milers) continue;
            SensorTemperatura s;
            s.grup = grup;
            if (const auto etiqueta = llegir(base + prefix + "_label")) s.etiqueta = sense_salt(*etiqueta);
            // The kernel reports thousandths of a degree Celsius, so 45500 becomes 45.5. The
            // limits below use the same unit.
            s.actual = static_cast<double>(*milers) / 1000.0;
            if (const auto m = enter_fitxer(base + prefix + "_max"))
                s.maxim = static_cast<double>(*m) / 1000.0;
            if (const auto c = enter_fitxer(base + prefix + "_crit"))
                s.critic = static_cast<double>(*c) / 1000.0;
            sensors.push_back(std::move(s));
        }
    }
    if (sensors.empty()) {
        const std::string zones = "/sys/class/thermal/";
        for (const std::string& z : entrades(zones)) {
            if (z.rfind("thermal_zone", 0) != 0) continue;
            const auto milers = enter_fitxer(zones + z + "/temp");
            if (!milers) continue;
            SensorTemperatura s;
            const auto tipus = llegir(zones + z + "/type");
            // A zone without a readable type goes by its folder name, so grup still tells the
            // zones apart.
            s.grup = tipus ? sense_salt(*tipus) : z;
            s.actual = static_cast<double>(*milers) / 1000.0;
            sensors.push_back(std::move(s));
        }
    }
    r.valor = std::move(sensors);
    return r;
}

// If uname fails, the fields keep their defaults; this method has no error to report.
SistemaOperatiu SistemaInfo::sistema_operatiu() const {
    SistemaOperatiu so;
    utsname u{};
    if (::uname(&u) == 0) {
        so.nom = u.sysname;
        so.versio = u.release;
        so.build = u.version;
    }
    return so;
}

std::string SistemaInfo::nom_ordinador() const {
    char nom[256] = {};
    // Passing one byte less than the zero-filled buffer keeps the last byte as a terminator even
    // when a long name is cut. Failure gives an empty string.
    if (::gethostname(nom, sizeof nom - 1) != 0) return {};
    return nom;
}

}  // namespace vardel::plataforma
