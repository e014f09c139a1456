// The Windows headers must come in this order.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>
// clang-format on

#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "plataforma/maneta_win.h"
#include "plataforma/sistema_info.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

// Takes an explicit length, for text that need not end in a null, such as the names the kernel
// returns. A null pointer gives an empty string here and in the overload below, so optional fields
// can be passed straight in.
std::string estreny(const wchar_t* text, std::size_t mida) {
    return text == nullptr ? std::string() : win::a_utf8(std::wstring_view(text, mida));
}

std::string estreny(const wchar_t* text) {
    return text == nullptr ? std::string() : win::a_utf8(text);
}

// Takes the error code as a value, so the caller reads GetLastError right after the failing call,
// before anything else can overwrite it.
std::string text_error(DWORD codi, const char* que) {
    return std::string(que) + ": " + win::text_error(codi);
}

// A FILETIME holds 100 ns units split over two 32-bit halves. They are joined before dividing by
// 1e7: a low half of 25000000 with a zero high half gives 2.5 s, and each unit of the high half is
// worth about 429.5 s.
double segons(const FILETIME& ft) {
    const ULONGLONG v = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<double>(v) / 1e7;
}

// FILETIME counts from 1601; the Unix epoch is 11644473600 seconds later.
double segons_unix(const FILETIME& ft) {
    return segons(ft) - 11644473600.0;
}

// A drive without medium must not raise the "insert a disk" box.
class SenseAvisosUnitat {
public:
    // The error mode belongs to the calling thread. The previous one is kept in `anterior_` and
    // put back by the destructor, so an object must be destroyed on the thread that built it and
    // must stay alive during the volume calls it covers.
    SenseAvisosUnitat() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &anterior_); }
    ~SenseAvisosUnitat() { SetThreadErrorMode(anterior_, nullptr); }
    // A copy would restore the old mode a second time, possibly while another object still needs
    // the quiet one.
    SenseAvisosUnitat(const SenseAvisosUnitat&) = delete;
    SenseAvisosUnitat& operator=(const SenseAvisosUnitat&) = delete;

private:
    DWORD anterior_ = 0;
};

// Owns the table that GetIfTable2 allocates. Row pointers taken from it are valid only while this
// object lives.
struct TaulaInterficies {
    MIB_IF_TABLE2* taula = nullptr;
    ~TaulaInterficies() {
        if (taula != nullptr) FreeMibTable(taula);
    }
};

// GetAdaptersAddresses into a growing buffer.
std::vector<unsigned char> adaptadors(ULONG& error) {
    // Used both as the size offered and as the size wanted: on overflow the call writes the needed
    // number of bytes here, and the next round resizes to it. The adapter list may grow between
    // two calls, hence several attempts.
    ULONG mida = 16 * 1024;
    std::vector<unsigned char> buffer;
    for (int intent = 0; intent < 4; ++intent) {
        buffer.resize(mida);
        error = GetAdaptersAddresses(
            AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
            reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &mida);
        if (error != ERROR_BUFFER_OVERFLOW) break;
    }
    // After a failure the caller gets an empty buffer together with the code in `error`; four
    // overflows in a row end here with ERROR_BUFFER_OVERFLOW.
    if (error != NO_ERROR) buffer.clear();
    // The adapter records hold absolute pointers into this buffer. Returning the vector keeps its
    // heap block, so they stay valid, whereas a copy of it would still point into the original.
    return buffer;
}

// Gives the numeric form of an IPv4 or IPv6 address, without port or scope id. Another family or a
// failed conversion gives an empty string, which interficies() takes as a sign to skip the
// address.
std::string adreca_text(const SOCKADDR* adreca) {
    wchar_t text[INET6_ADDRSTRLEN] = {};
    if (adreca->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(adreca);
        if (InetNtopW(AF_INET, &in->sin_addr, text, INET6_ADDRSTRLEN) != nullptr) return estreny(text);
    } else if (adreca->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(adreca);
        if (InetNtopW(AF_INET6, &in6->sin6_addr, text, INET6_ADDRSTRLEN) != nullptr) return estreny(text);
    }
    return {};
}

}  // namespace

bool SistemaInfo::disponible() const {
    return true;
}

// The figures are totals since start-up summed over the processors, so a load needs the difference
// between two readings.
LecturaSistema<TempsCpu> SistemaInfo::temps_cpu() const {
    LecturaSistema<TempsCpu> r;
    FILETIME inactiu{}, nucli{}, usuari{};
    if (!GetSystemTimes(&inactiu, &nucli, &usuari)) {
        r.error = text_error(GetLastError(), "GetSystemTimes");
        return r;
    }
    // Kernel time already holds the idle time.
    r.valor = TempsCpu{segons(nucli) + segons(usuari), segons(inactiu)};
    return r;
}

int SistemaInfo::processadors_logics() const {
    // Asks for all processor groups, since a single group holds at most 64 logical processors.
    const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (n > 0) return static_cast<int>(n);
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    // The result is at least 1, so callers can divide by it.
    return si.dwNumberOfProcessors > 0 ? static_cast<int>(si.dwNumberOfProcessors) : 1;
}

std::optional<int> SistemaInfo::processadors_fisics() const {
    DWORD mida = 0;
    // This first call has no buffer and is expected to fail: it only reports the size needed. Any
    // error other than ERROR_INSUFFICIENT_BUFFER means that the size can't be relied on.
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &mida);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || mida == 0) return std::nullopt;
    std::vector<unsigned char> buffer(mida);
    auto* info = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!GetLogicalProcessorInformationEx(RelationProcessorCore, info, &mida)) return std::nullopt;
    int nuclis = 0;
    // The records vary in length, so the walk advances by each record's own Size instead of
    // indexing an array. There is one record per core, however many threads it runs: 8 cores with
    // 16 threads give 8.
    for (DWORD desplacament = 0; desplacament < mida;) {
        const auto* e =
            reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + desplacament);
        // A zero Size would leave the offset where it is and loop forever.
        if (e->Size == 0) break;
        if (e->Relationship == RelationProcessorCore) ++nuclis;
        desplacament += e->Size;
    }
    if (nuclis == 0) return std::nullopt;
    return nuclis;
}

LecturaSistema<Memoria> SistemaInfo::memoria() const {
    LecturaSistema<Memoria> r;
    MEMORYSTATUSEX m{};
    // The structure's size must be filled in before the call, or GlobalMemoryStatusEx fails.
    m.dwLength = sizeof m;
    // A total of zero is treated as a failure too, because the percentage below divides by it.
    if (!GlobalMemoryStatusEx(&m) || m.ullTotalPhys == 0) {
        r.error = text_error(GetLastError(), "GlobalMemoryStatusEx");
        return r;
    }
    Memoria mem;
    mem.total = m.ullTotalPhys;
    // Capped at the total so that the unsigned subtraction below can't wrap. With 16 GiB in total
    // and 4 GiB available, 12 GiB are used, which is 75 %.
    mem.disponible = std::min<std::uint64_t>(m.ullAvailPhys, m.ullTotalPhys);
    mem.usada = mem.total - mem.disponible;
    mem.percentatge = static_cast<double>(mem.usada) / static_cast<double>(mem.total) * 100.0;
    r.valor = mem;
    return r;
}

LecturaSistema<Intercanvi> SistemaInfo::intercanvi() const {
    LecturaSistema<Intercanvi> r;
    MEMORYSTATUSEX m{};
    m.dwLength = sizeof m;
    if (!GlobalMemoryStatusEx(&m)) {
        r.error = text_error(GetLastError(), "GlobalMemoryStatusEx");
        return r;
    }
    // The commit limit is physical memory plus the page files.
    Intercanvi s;
    // Physical memory is taken out of both the limit and the available part to estimate the page
    // files' share. With 16 GiB of RAM, a limit of 20 GiB, 9 GiB of commit left and 6 GiB of RAM
    // free, the total is 4 GiB, 3 are free and 1 is used: 25 %. Each subtraction stops at zero
    // instead of wrapping.
    s.total = m.ullTotalPageFile > m.ullTotalPhys ? m.ullTotalPageFile - m.ullTotalPhys : 0;
    const std::uint64_t lliure =
        m.ullAvailPageFile > m.ullAvailPhys ? m.ullAvailPageFile - m.ullAvailPhys : 0;
    // The two differences come from separate counters and need not agree, so the free part is held
    // to the total before the used part is derived from it.
    s.lliure = std::min(lliure, s.total);
    s.usat = s.total - s.lliure;
    // Without page files the total is zero, and the percentage is reported as 0 instead of
    // dividing by it.
    s.percentatge = s.total > 0 ? static_cast<double>(s.usat) / static_cast<double>(s.total) * 100.0 : 0.0;
    r.valor = s;
    return r;
}

// Lists the drive letters. With `totes` false only fixed, removable and optical drives remain;
// network, RAM and unrecognised ones are left out before their volume is queried.
LecturaSistema<std::vector<Particio>> SistemaInfo::particions(bool totes) const {
    LecturaSistema<std::vector<Particio>> r;
    wchar_t buffer[512] = {};
    // There are at most 26 roots of four characters each, such as "C:\" with its terminator, plus
    // a closing null: 105 characters, well within the buffer.
    const DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer) - 1), buffer);
    if (n == 0 || n >= std::size(buffer)) {
        r.error = text_error(GetLastError(), "GetLogicalDriveStringsW");
        return r;
    }
    // Must be in place before the loop, whose volume queries touch removable and optical drives
    // that may be empty.
    SenseAvisosUnitat sense_avisos;
    std::vector<Particio> llista;
    // The strings lie one after another, each with its own null, and an empty string closes the
    // list. The step is therefore the length plus one.
    for (const wchar_t* arrel = buffer; *arrel != L'\0'; arrel += wcslen(arrel) + 1) {
        const UINT tipus = GetDriveTypeW(arrel);
        if (!totes && (tipus == DRIVE_REMOTE || tipus == DRIVE_RAMDISK || tipus == DRIVE_NO_ROOT_DIR ||
                       tipus == DRIVE_UNKNOWN)) {
            continue;
        }
        Particio p;
        p.punt_muntatge = estreny(arrel);
        p.dispositiu = p.punt_muntatge;
        wchar_t sistema[MAX_PATH + 1] = {};
        DWORD banderes = 0;
        // May fail on a drive with no medium. The drive is still listed, but without a file system
        // and without "ro" or "rw"; its kind is added below either way.
        const bool llegit =
            GetVolumeInformationW(arrel, nullptr, 0, nullptr, nullptr, &banderes, sistema, MAX_PATH + 1);
        if (llegit) {
            p.sistema_fitxers = estreny(sistema);
            p.opcions.emplace_back((banderes & FILE_READ_ONLY_VOLUME) != 0 ? "ro" : "rw");
        }
        switch (tipus) {
            case DRIVE_FIXED:
                p.opcions.emplace_back("fixed");
                break;
            case DRIVE_REMOVABLE:
                p.opcions.emplace_back("removable");
                break;
            case DRIVE_CDROM:
                p.opcions.emplace_back("cdrom");
                break;
            case DRIVE_REMOTE:
                p.opcions.emplace_back("remote");
                break;
            case DRIVE_RAMDISK:
                p.opcions.emplace_back("ramdisk");
                break;
            default:
                break;
        }
        llista.push_back(std::move(p));
    }
    r.valor = std::move(llista);
    return r;
}

// Mixes two notions of free space: `lliure` is what the calling user may still take, quotas
// included, while `usat` is worked out from the free space of the whole volume.
LecturaSistema<UsDisc> SistemaInfo::us_disc(const std::string& ruta) const {
    LecturaSistema<UsDisc> r;
    SenseAvisosUnitat sense_avisos;
    ULARGE_INTEGER per_usuari{}, total{}, lliure_total{};
    const std::wstring w = win::a_utf16(ruta);
    if (!GetDiskFreeSpaceExW(w.c_str(), &per_usuari, &total, &lliure_total)) {
        r.error = text_error(GetLastError(), "GetDiskFreeSpaceExW");
        return r;
    }
    UsDisc u;
    u.total = total.QuadPart;
    u.lliure = per_usuari.QuadPart;
    u.usat = total.QuadPart >= lliure_total.QuadPart ? total.QuadPart - lliure_total.QuadPart : 0;
    // The percentage is relative to used plus available to the user, not to the volume's size.
    // With a total of 100, 30 free and 20 of them available to the user, 70 are used and the
    // result is 70 / 90, about 77.8 %.
    const double base = static_cast<double>(u.usat + u.lliure);
    u.percentatge = base > 0 ? static_cast<double>(u.usat) / base * 100.0 : 0.0;
    r.valor = u;
    return r;
}

// Joins two system lists: GetAdaptersAddresses gives names, addresses and speed, and GetIfTable2
// gives counters and the hardware and filter flags. The adapters decide what is listed; an
// interface found only in the table is left out.
LecturaSistema<std::vector<InterficieXarxa>> SistemaInfo::interficies() const {
    LecturaSistema<std::vector<InterficieXarxa>> r;
    ULONG error = 0;
    const std::vector<unsigned char> buffer = adaptadors(error);
    if (error != NO_ERROR) {
        r.error = text_error(error, "GetAdaptersAddresses");
        return r;
    }
    // Declared before `files`, whose values point into this table, and kept until the function
    // ends.
    TaulaInterficies taula;
    std::unordered_map<ULONG64, const MIB_IF_ROW2*> files;
    // A failure here is not an error of the whole reading. The map stays empty and the adapters
    // are still returned, with their counters at the defaults.
    if (GetIfTable2(&taula.taula) == NO_ERROR && taula.taula != nullptr) {
        for (ULONG i = 0; i < taula.taula->NumEntries; ++i) {
            // The LUID identifies the same interface in both lists, so it serves as the key for
            // the join.
            files[taula.taula->Table[i].InterfaceLuid.Value] = &taula.taula->Table[i];
        }
    }
    std::vector<InterficieXarxa> llista;
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.empty() ? nullptr : buffer.data());
         a != nullptr; a = a->Next) {
        InterficieXarxa i;
        i.nom = estreny(a->FriendlyName);
        i.descripcio = estreny(a->Description);
        i.activa = a->OperStatus == IfOperStatusUp;
        const MIB_IF_ROW2* fila = nullptr;
        if (const auto it = files.find(a->Luid.Value); it != files.end()) fila = it->second;
        switch (a->IfType) {
            case IF_TYPE_SOFTWARE_LOOPBACK:
                i.tipus = TipusInterficie::Bucle;
                break;
            case IF_TYPE_TUNNEL:
                i.tipus = TipusInterficie::Tunel;
                break;
            case IF_TYPE_IEEE80211:
                i.tipus = TipusInterficie::Wifi;
                break;
            case IF_TYPE_ETHERNET_CSMACD:
                // Ethernet is also the type that many software adapters report, so the row's
                // hardware flag tells them apart. Without a row there is no evidence against it,
                // and the adapter stays Ethernet.
                i.tipus = fila != nullptr && !fila->InterfaceAndOperStatusFlags.HardwareInterface
                              ? TipusInterficie::Virtual
                              : TipusInterficie::Ethernet;
                break;
            default:
                i.tipus = TipusInterficie::Altre;
                break;
        }
        // Must come after the switch, since it overrides whatever type was chosen there.
        // comptadors_xarxa() relies on this mark to leave the row out of its sum.
        if (fila != nullptr && fila->InterfaceAndOperStatusFlags.FilterInterface)
            i.tipus = TipusInterficie::Filtre;
        for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
            if (u->Address.lpSockaddr == nullptr) continue;
            const std::string text = adreca_text(u->Address.lpSockaddr);
            if (text.empty()) continue;
            if (u->Address.lpSockaddr->sa_family == AF_INET)
                i.ipv4.push_back(text);
            else
                i.ipv6.push_back(text);
        }
        static const char* xifres = "0123456789ABCDEF";
        // Two hexadecimal digits per byte, high half first, with a dash before every byte but the
        // first: the bytes 10 and 31 give "0A-1F". An adapter without a physical address keeps an
        // empty string.
        for (ULONG b = 0; b < a->PhysicalAddressLength && b < MAX_ADAPTER_ADDRESS_LENGTH; ++b) {
            if (b > 0) i.mac.push_back('-');
            i.mac.push_back(xifres[a->PhysicalAddress[b] >> 4]);
            i.mac.push_back(xifres[a->PhysicalAddress[b] & 0xF]);
        }
        // Zero and the all-ones value do not stand for a real speed, so the field keeps its
        // default in both cases.
        if (a->TransmitLinkSpeed != 0 && a->TransmitLinkSpeed != static_cast<ULONG64>(-1)) {
            i.velocitat_bps = a->TransmitLinkSpeed;
        }
        if (fila != nullptr) {
            i.comptadors.bytes_rebuts = fila->InOctets;
            i.comptadors.bytes_enviats = fila->OutOctets;
            // Packets are counted separately as unicast and non-unicast; the sum of the two covers
            // broadcast and multicast traffic as well.
            i.comptadors.paquets_rebuts = fila->InUcastPkts + fila->InNUcastPkts;
            i.comptadors.paquets_enviats = fila->OutUcastPkts + fila->OutNUcastPkts;
        }
        llista.push_back(std::move(i));
    }
    r.valor = std::move(llista);
    return r;
}

// Sums over what interficies() returns, so a failure there is passed on with its own error text.
// Loopback, tunnel and virtual adapters are included; only rows marked as filters are skipped.
LecturaSistema<ComptadorsXarxa> SistemaInfo::comptadors_xarxa() const {
    LecturaSistema<ComptadorsXarxa> r;
    // The adapters' own rows only: the filter layers above them repeat the same bytes.
    const auto llista = interficies();
    if (!llista.ok()) {
        r.error = llista.error;
        return r;
    }
    ComptadorsXarxa total;
    for (const InterficieXarxa& i : *llista.valor) {
        if (i.tipus != TipusInterficie::Filtre) total += i.comptadors;
    }
    r.valor = total;
    return r;
}

LecturaSistema<std::vector<ProcesInfo>> SistemaInfo::processos() const {
    LecturaSistema<std::vector<ProcesInfo>> r;
    // CreateToolhelp32Snapshot reports failure with INVALID_HANDLE_VALUE and not with null, so the
    // truth test of Maneta must treat that value as empty.
    const win::Maneta instantania(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!instantania) {
        r.error = text_error(GetLastError(), "CreateToolhelp32Snapshot");
        return r;
    }
    PROCESSENTRY32W e{};
    // Process32FirstW fails unless the size is set beforehand.
    e.dwSize = sizeof e;
    std::vector<ProcesInfo> llista;
    llista.reserve(512);
    for (BOOL hi_ha = Process32FirstW(instantania.get(), &e); hi_ha;
         hi_ha = Process32NextW(instantania.get(), &e)) {
        ProcesInfo p;
        p.pid = e.th32ProcessID;
        p.ppid = e.th32ParentProcessID;
        p.nom = estreny(e.szExeFile);
        // What a protected process refuses is simply left unknown.
        const win::Maneta proces(p.pid == 0 ? nullptr
                                            : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.pid));
        if (proces) {
            PROCESS_MEMORY_COUNTERS comptadors{};
            comptadors.cb = sizeof comptadors;
            if (GetProcessMemoryInfo(proces.get(), &comptadors, sizeof comptadors)) {
                p.memoria_resident = comptadors.WorkingSetSize;
            }
            FILETIME creacio{}, sortida{}, nucli{}, usuari{};
            if (GetProcessTimes(proces.get(), &creacio, &sortida, &nucli, &usuari)) {
                p.temps_cpu = segons(nucli) + segons(usuari);
                // A creation time of zero means that there is none. Converting it would give a
                // date in 1601, so `inici` is left unset.
                if (creacio.dwHighDateTime != 0 || creacio.dwLowDateTime != 0) p.inici = segons_unix(creacio);
            }
        }
        llista.push_back(std::move(p));
    }
    r.valor = std::move(llista);
    return r;
}

namespace {

// SystemProcessInformation's entries, as the kernel lays them out (winternl.h hides the
// times in a reserved block).
struct EntradaProcesNt {
    // Distance in bytes from this entry to the next, zero in the last one. The entry's thread
    // records lie in between, so the step can't be computed from sizeof.
    ULONG seguent;
    ULONG fils;
    LARGE_INTEGER privat;
    ULONG errors_pagina_durs;
    ULONG fils_maxim;
    ULONGLONG cicles;
    LARGE_INTEGER creacio;
    LARGE_INTEGER temps_usuari;
    LARGE_INTEGER temps_nucli;
    // The length is in bytes, and the pointer leads into the same buffer that the query filled, so
    // the text must be copied out before that buffer goes.
    UNICODE_STRING nom;
    LONG prioritat;
    HANDLE pid;
    HANDLE ppid;
    ULONG manetes;
    ULONG sessio;
    ULONG_PTR clau;
    SIZE_T virtual_maxim;
    SIZE_T virtual_mida;
    ULONG errors_pagina;
    SIZE_T treball_maxim;
    SIZE_T treball;
};

// What is kept of an entry once it has been read. It owns its strings and so outlives the query's
// buffer.
struct FetsNt {
    std::string nom;
    std::uint32_t ppid = 0;
    std::uint32_t fils = 0;
    std::uint64_t treball = 0;
    double temps_cpu = 0;
    std::optional<double> inici;
};

double segons_100ns(const LARGE_INTEGER& v) {
    return static_cast<double>(v.QuadPart) / 1e7;
}

// Every process in one system call, protected ones and the idle process included, without
// opening any of them.
LecturaSistema<std::map<std::uint32_t, FetsNt>> processos_nt() {
    LecturaSistema<std::map<std::uint32_t, FetsNt>> r;
    using Consulta = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    // ntdll is loaded in every Windows process, so its handle can be looked up without loading or
    // releasing anything.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const FARPROC proc = ntdll != nullptr ? GetProcAddress(ntdll, "NtQuerySystemInformation") : nullptr;
    if (proc == nullptr) {
        r.error = "NtQuerySystemInformation: no disponible";
        return r;
    }
    const auto consulta = reinterpret_cast<Consulta>(reinterpret_cast<void*>(proc));
    constexpr ULONG SYSTEM_PROCESS_INFORMATION_CLASSE = 5;
    constexpr LONG MIDA_INSUFICIENT = static_cast<LONG>(0xC0000004L);
    std::vector<unsigned char> buffer(512 * 1024);
    LONG estat = MIDA_INSUFICIENT;
    // The needed size can change while processes start, so a short buffer is at least doubled, or
    // taken to the reported size plus 64 KiB if that is larger. From 512 KiB, the sixth and last
    // attempt offers at least 16 MiB.
    for (int intent = 0; intent < 6 && estat == MIDA_INSUFICIENT; ++intent) {
        ULONG necessari = 0;
        estat = consulta(SYSTEM_PROCESS_INFORMATION_CLASSE, buffer.data(), static_cast<ULONG>(buffer.size()),
                         &necessari);
        if (estat == MIDA_INSUFICIENT) buffer.resize(std::max<std::size_t>(buffer.size() * 2, necessari + 64 * 1024));
    }
    // An NTSTATUS signals failure by being negative, and GetLastError doesn't apply to it. This
    // also catches a buffer that was still too small after the last attempt. The text shows the
    // code as an unsigned decimal: 0xC0000004 reads 3221225476.
    if (estat < 0) {
        r.error = "NtQuerySystemInformation: estat " + std::to_string(static_cast<unsigned long>(estat));
        return r;
    }
    std::map<std::uint32_t, FetsNt> fets;
    std::size_t posicio = 0;
    for (;;) {
        // Keeps the copy below within the buffer, whatever offset the chain has led to.
        if (posicio + sizeof(EntradaProcesNt) > buffer.size()) break;
        EntradaProcesNt e;
        // Copied instead of read in place, so the walk doesn't depend on the alignment of the
        // bytes or on casting them to another type.
        std::memcpy(&e, buffer.data() + posicio, sizeof e);
        FetsNt f;
        // Process ids are stored here with the width of a handle, although the values fit in 32
        // bits.
        const auto pid = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(e.pid));
        f.ppid = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(e.ppid));
        f.fils = e.fils;
        f.treball = e.treball;
        f.temps_cpu = segons_100ns(e.temps_usuari) + segons_100ns(e.temps_nucli);
        // An entry with no creation time keeps `inici` empty. The subtraction moves the origin
        // from 1601 to 1970, as segons_unix() does for a FILETIME.
        if (e.creacio.QuadPart > 0) f.inici = segons_100ns(e.creacio) - 11644473600.0;
        if (e.nom.Buffer != nullptr && e.nom.Length > 0)
            f.nom = estreny(e.nom.Buffer, e.nom.Length / sizeof(wchar_t));
        else if (pid == 0)
            f.nom = "System Idle Process";
        // The map is ordered, so mostra_processos() returns its list by ascending pid.
        fets[pid] = std::move(f);
        if (e.seguent == 0) break;
        posicio += e.seguent;
    }
    r.valor = std::move(fets);
    return r;
}

// Comes from a clock that doesn't jump when the system time is changed. Its origin is arbitrary:
// only the difference between two values means anything.
double segons_estables() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "DOMINI\usuari" of the process's token; one lookup per account for the whole pass.
std::optional<std::string> usuari_proces(HANDLE proces, std::map<std::string, std::string>& cau) {
    HANDLE testimoni_cru = nullptr;
    if (!OpenProcessToken(proces, TOKEN_QUERY, &testimoni_cru)) return std::nullopt;
    const win::Maneta testimoni(testimoni_cru);
    DWORD mida = 0;
    // This call only asks for the size: it fails for lack of a buffer and leaves the needed bytes
    // in `mida`.
    GetTokenInformation(testimoni.get(), TokenUser, nullptr, 0, &mida);
    if (mida == 0) return std::nullopt;
    std::vector<unsigned char> dades(mida);
    if (!GetTokenInformation(testimoni.get(), TokenUser, dades.data(), mida, &mida)) return std::nullopt;
    // Points into `dades`, which must stay alive and unchanged until the lookup below is done.
    PSID sid = reinterpret_cast<TOKEN_USER*>(dades.data())->User.Sid;
    // The SID is binary and may contain zero bytes, so the key is built with its explicit length.
    const std::string clau(reinterpret_cast<const char*>(sid), GetLengthSid(sid));
    if (const auto it = cau.find(clau); it != cau.end()) return it->second;
    wchar_t nom[256] = {}, domini[256] = {};
    // In characters: the capacity on the way in and, after success, the length without the
    // terminator on the way out.
    DWORD mida_nom = 256, mida_domini = 256;
    SID_NAME_USE us{};
    std::string text;
    if (LookupAccountSidW(nullptr, sid, nom, &mida_nom, domini, &mida_domini, &us)) {
        text = mida_domini > 0 ? estreny(domini, mida_domini) + "\\" + estreny(nom, mida_nom)
                               : estreny(nom, mida_nom);
    }
    // An account that can't be resolved isn't stored in the map, so the next process that runs
    // under it repeats the lookup.
    if (text.empty()) return std::nullopt;
    cau.emplace(std::move(clau), text);
    return text;
}

std::vector<std::string> paraules(const std::wstring& linia) {
    // CommandLineToArgvW answers an empty line with the path of the current executable, which
    // would credit this program's own path to another process.
    if (linia.empty()) return {};
    int n = 0;
    LPWSTR* parts = CommandLineToArgvW(linia.c_str(), &n);
    // If the line can't be split, it is returned whole as a single argument, so its text isn't
    // lost.
    if (parts == nullptr) return {estreny(linia.c_str(), linia.size())};
    // The array and its strings come in one allocation, so a single release at the end of the
    // function covers both.
    const std::unique_ptr<void, win::AlliberarLocal> propietari(parts);
    std::vector<std::string> arguments;
    for (int i = 0; i < n; ++i) arguments.push_back(estreny(parts[i]));
    return arguments;
}

using ConsultaProces = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

ConsultaProces consulta_proces() {
    // Looked up on the first call and kept. The initialisation of a local static is thread-safe,
    // and the result may be null, which both callers check.
    static const auto consulta = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const FARPROC p = ntdll != nullptr ? GetProcAddress(ntdll, "NtQueryInformationProcess") : nullptr;
        return reinterpret_cast<ConsultaProces>(reinterpret_cast<void*>(p));
    }();
    return consulta;
}

// Where ProcessCommandLineInformation is missing (older systems, Wine): the line from the
// process's own parameters block, read through its PEB.
std::optional<std::wstring> linia_del_peb(std::uint32_t pid) {
    // Reading another process's memory takes more rights than the limited handle held by
    // arguments_proces(), so a second one is opened here. Many processes will refuse it, and the
    // result is then nullopt.
    const win::Maneta proces(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    const ConsultaProces consulta = consulta_proces();
    if (!proces || consulta == nullptr) return std::nullopt;
    PROCESS_BASIC_INFORMATION basica{};
    ULONG mida = 0;
    if (consulta(proces.get(), 0, &basica, sizeof basica, &mida) < 0 || basica.PebBaseAddress == nullptr)
        return std::nullopt;
    // The addresses found from here on belong to the other process and must not be dereferenced.
    // Each step copies one block over: the PEB, then its parameters, then the text of the command
    // line.
    PEB peb{};
    SIZE_T llegits = 0;
    if (!ReadProcessMemory(proces.get(), basica.PebBaseAddress, &peb, sizeof peb, &llegits) ||
        peb.ProcessParameters == nullptr)
        return std::nullopt;
    RTL_USER_PROCESS_PARAMETERS parametres{};
    if (!ReadProcessMemory(proces.get(), peb.ProcessParameters, &parametres, sizeof parametres, &llegits))
        return std::nullopt;
    const UNICODE_STRING& ordre = parametres.CommandLine;
    // An empty string says that the process has no command line, while nullopt says that it could
    // not be read. arguments_proces() keeps the two apart as an empty list and no list.
    if (ordre.Buffer == nullptr || ordre.Length == 0) return std::wstring();
    // The length is in bytes; the string is sized in characters and then filled directly by the
    // read.
    std::wstring linia(ordre.Length / sizeof(wchar_t), L'\0');
    if (!ReadProcessMemory(proces.get(), ordre.Buffer, linia.data(), ordre.Length, &llegits)) return std::nullopt;
    linia.resize(llegits / sizeof(wchar_t));
    return linia;
}

// The command line through NtQueryInformationProcess (ProcessCommandLineInformation), which
// needs only the limited query right.
std::optional<std::vector<std::string>> arguments_proces(HANDLE proces, std::uint32_t pid) {
    const ConsultaProces consulta = consulta_proces();
    constexpr ULONG LINIA_ORDRES = 60;
    std::vector<unsigned char> buffer(4096);
    // Without the system function the loop is skipped. Otherwise it repeats only when the reported
    // size exceeds the buffer; any other failure leaves the loop for the PEB route below.
    for (int intent = 0; consulta != nullptr && intent < 4; ++intent) {
        ULONG necessari = 0;
        const LONG estat = consulta(proces, LINIA_ORDRES, buffer.data(), static_cast<ULONG>(buffer.size()), &necessari);
        if (estat >= 0) {
            UNICODE_STRING text;
            // The buffer starts with a UNICODE_STRING whose pointer leads to the text stored
            // behind it, in the same buffer. The text is copied into a wstring by length before
            // the buffer goes.
            std::memcpy(&text, buffer.data(), sizeof text);
            if (text.Buffer == nullptr || text.Length == 0) return std::vector<std::string>();
            return paraules(std::wstring(text.Buffer, text.Length / sizeof(wchar_t)));
        }
        if (necessari <= buffer.size()) break;
        buffer.resize(necessari + 64);
    }
    if (const auto linia = linia_del_peb(pid)) return paraules(*linia);
    return std::nullopt;
}

}  // namespace

LecturaSistema<MostraProcessos> SistemaInfo::mostra_processos() const {
    LecturaSistema<MostraProcessos> r;
    auto fets = processos_nt();
    // Taken right after the query so that it matches the CPU times. With a later sample it gives a
    // load: 0.5 s more CPU over 2 s more of this clock is 25 % of one processor.
    const double moment = segons_estables();
    if (!fets.ok()) {
        r.error = fets.error;
        return r;
    }
    std::vector<ProcesInfo> llista;
    llista.reserve(fets.valor->size());
    // Not const, because the names are moved out of the map, which isn't used afterwards.
    for (auto& [pid, f] : *fets.valor) {
        ProcesInfo p;
        p.pid = pid;
        p.ppid = f.ppid;
        p.nom = std::move(f.nom);
        p.memoria_resident = f.treball;
        p.temps_cpu = f.temps_cpu;
        p.inici = f.inici;
        llista.push_back(std::move(p));
    }
    r.valor = MostraProcessos{std::move(llista), moment};
    return r;
}

// Returns one entry per requested pid, in the order asked and with repeats kept. There is no error
// to return: if the system query fails, each entry holds just its pid, as for a process that has
// ended.
std::vector<DetallProces> SistemaInfo::detall_processos(const std::vector<std::uint32_t>& pids) const {
    const auto fets = processos_nt();
    const double moment = segons_estables();
    // Shared by the whole pass, so processes of the same account cost one name lookup.
    std::map<std::string, std::string> usuaris;
    std::vector<DetallProces> resultat;
    resultat.reserve(pids.size());
    for (const std::uint32_t pid : pids) {
        DetallProces d;
        d.pid = pid;
        const FetsNt* f = nullptr;
        if (fets.ok()) {
            const auto it = fets.valor->find(pid);
            if (it != fets.valor->end()) f = &it->second;
        }
        if (f == nullptr) {  // ended since the first sample
            resultat.push_back(std::move(d));
            continue;
        }
        d.nom = f->nom;
        d.temps_cpu = f->temps_cpu;
        d.moment = moment;
        d.memoria_resident = f->treball;
        d.estat = "running";
        d.inici = f->inici;
        d.fils = f->fils;
        d.ppid = f->ppid;
        // The figures already come from the system query, so a process that can't be opened loses
        // only its path, user and arguments.
        const win::Maneta proces(pid == 0 ? nullptr : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (proces) {
            std::wstring ruta(1024, L'\0');
            DWORD mida = static_cast<DWORD>(ruta.size());
            // `mida` enters as the capacity and comes back as the length. A path that doesn't fit
            // in 1024 characters makes the call fail, and `executable` stays unset.
            if (QueryFullProcessImageNameW(proces.get(), 0, ruta.data(), &mida))
                d.executable = estreny(ruta.data(), mida);
            d.usuari = usuari_proces(proces.get(), usuaris);
            d.arguments = arguments_proces(proces.get(), pid);
        }
        resultat.push_back(std::move(d));
    }
    return resultat;
}

namespace {

std::string text_estat_servei(DWORD estat) {
    switch (estat) {
        case SERVICE_RUNNING: return "running";
        case SERVICE_STOPPED: return "stopped";
        case SERVICE_PAUSED: return "paused";
        case SERVICE_START_PENDING: return "start_pending";
        case SERVICE_STOP_PENDING: return "stop_pending";
        case SERVICE_CONTINUE_PENDING: return "continue_pending";
        case SERVICE_PAUSE_PENDING: return "pause_pending";
        // A state without a name here gives an empty text; text_inici_servei() does the same with
        // start types.
        default: return {};
    }
}

std::string text_inici_servei(DWORD inici) {
    switch (inici) {
        case SERVICE_AUTO_START: return "automatic";
        case SERVICE_DEMAND_START: return "manual";
        case SERVICE_DISABLED: return "disabled";
        case SERVICE_BOOT_START: return "boot";
        case SERVICE_SYSTEM_START: return "system";
        default: return {};
    }
}

// Handles of the service manager are closed with CloseServiceHandle and not with CloseHandle, so
// they need an owner of their own. It can't be copied, since two owners would close the same
// handle twice.
struct ManetaServei {
    SC_HANDLE h = nullptr;
    explicit ManetaServei(SC_HANDLE v) : h(v) {}
    ManetaServei(const ManetaServei&) = delete;
    ManetaServei& operator=(const ManetaServei&) = delete;
    ~ManetaServei() {
        if (h != nullptr) CloseServiceHandle(h);
    }
};

}  // namespace

bool SistemaInfo::te_serveis() const {
    return true;
}

// Works in two passes: the enumeration gives names, states and pids, and then each service is
// opened for its start type, command, account and description.
LecturaSistema<std::vector<ServeiSistema>> SistemaInfo::serveis() const {
    LecturaSistema<std::vector<ServeiSistema>> r;
    // Requests just the rights to connect and enumerate, so that no administrator account is
    // needed.
    const ManetaServei gestor(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
    if (gestor.h == nullptr) {
        r.error = text_error(GetLastError(), "OpenSCManager");
        return r;
    }
    std::vector<ServeiSistema> llista;
    std::vector<unsigned char> buffer(64 * 1024);
    // Position at which the enumeration goes on. It must be zero for the first call and be handed
    // back untouched for the following ones, hence its place outside the loop.
    DWORD represa = 0;
    for (int intent = 0; intent < 64; ++intent) {
        DWORD necessari = 0, quants = 0;
        const BOOL ok = EnumServicesStatusExW(gestor.h, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                              buffer.data(), static_cast<DWORD>(buffer.size()), &necessari,
                                              &quants, &represa, nullptr);
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        // ERROR_MORE_DATA is not a failure: the entries that fitted are in the buffer and are read
        // below before asking for the rest.
        if (!ok && error != ERROR_MORE_DATA) {
            r.error = text_error(error, "EnumServicesStatusEx");
            return r;
        }
        // The names are pointers into `buffer`, which the next round overwrites or resizes, so
        // they are turned into strings of our own first.
        const auto* entrades = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
        for (DWORD i = 0; i < quants; ++i) {
            ServeiSistema s;
            s.nom = estreny(entrades[i].lpServiceName);
            s.nom_visible = estreny(entrades[i].lpDisplayName);
            s.estat = text_estat_servei(entrades[i].ServiceStatusProcess.dwCurrentState);
            s.pid = entrades[i].ServiceStatusProcess.dwProcessId;
            llista.push_back(std::move(s));
        }
        if (ok) break;
        // More entries follow from `represa`; a buffer too small for even one grows.
        if (quants == 0) buffer.resize(std::max<std::size_t>(necessari + 4096, buffer.size() * 2));
    }
    std::vector<ServeiSistema> complets;
    complets.reserve(llista.size());
    // Both queries get a real buffer from the first call: 8 KiB holds any configuration, and
    // a larger need is asked for again.
    std::vector<unsigned char> config(8192), descripcio(8192);
    // Runs a query and, if the buffer is too small, enlarges it to the size reported and tries
    // again, three times at most. The buffers are passed by reference and keep their growth, so
    // later services benefit from it.
    auto consultar = [](std::vector<unsigned char>& buffer, auto&& crida) {
        for (int intent = 0; intent < 3; ++intent) {
            DWORD necessari = 0;
            if (crida(buffer.data(), static_cast<DWORD>(buffer.size()), &necessari)) return true;
            // Stops on any other error, and also when the size reported would not enlarge the
            // buffer, since repeating the call would change nothing.
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || necessari <= buffer.size()) return false;
            buffer.assign(necessari, 0);
        }
        return false;
    };
    for (ServeiSistema& s : llista) {
        const ManetaServei servei(OpenServiceW(gestor.h, win::a_utf16(s.nom).c_str(), SERVICE_QUERY_CONFIG));
        // A service that can't be opened, or whose configuration can't be read, is left out of the
        // result: of 200 enumerated with 3 refusing, 197 are returned.
        if (servei.h == nullptr) continue;
        const bool ok = consultar(config, [&](unsigned char* b, DWORD mida, DWORD* necessari) {
            return QueryServiceConfigW(servei.h, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(b), mida, necessari) != 0;
        });
        if (!ok) continue;
        // Points into `config`, which the next service reuses, so the fields are copied out at
        // once.
        const auto* c = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(config.data());
        s.inici = text_inici_servei(c->dwStartType);
        s.ordre = estreny(c->lpBinaryPathName);
        s.compte = estreny(c->lpServiceStartName);
        // The description is optional: if the query fails the service is still returned, and a
        // null description becomes an empty text.
        if (consultar(descripcio, [&](unsigned char* b, DWORD mida, DWORD* necessari) {
                return QueryServiceConfig2W(servei.h, SERVICE_CONFIG_DESCRIPTION, b, mida, necessari) != 0;
            }))
            s.descripcio = estreny(reinterpret_cast<const SERVICE_DESCRIPTIONW*>(descripcio.data())->lpDescription);
        complets.push_back(std::move(s));
    }
    r.valor = std::move(complets);
    return r;
}

LecturaSistema<double> SistemaInfo::hora_arrencada() const {
    LecturaSistema<double> r;
    FILETIME ara{};
    GetSystemTimeAsFileTime(&ara);
    // Now minus the time since start-up, which GetTickCount64 gives in milliseconds: a count of
    // 90000 puts the start 90 s ago. The two clocks are read separately, so repeated calls can
    // differ slightly, and a change of the system time moves the result.
    r.valor = segons_unix(ara) - static_cast<double>(GetTickCount64()) / 1000.0;
    return r;
}

LecturaSistema<std::optional<Bateria>> SistemaInfo::bateria() const {
    LecturaSistema<std::optional<Bateria>> r;
    SYSTEM_POWER_STATUS s{};
    if (!GetSystemPowerStatus(&s)) {
        r.error = text_error(GetLastError(), "GetSystemPowerStatus");
        return r;
    }
    // 128: no system battery; 255: unknown status (no battery to speak of either).
    if (s.BatteryFlag == 128 || s.BatteryFlag == 255 || s.BatteryLifePercent == 255) {
        // A successful reading that holds no battery, as opposed to `error`, which means that the
        // state could not be read.
        r.valor = std::optional<Bateria>();
        return r;
    }
    Bateria b;
    b.percentatge = std::min<double>(s.BatteryLifePercent, 100.0);
    // Any other line status is unknown and leaves `endollat` at its default.
    if (s.ACLineStatus == 0)
        b.endollat = false;
    else if (s.ACLineStatus == 1)
        b.endollat = true;
    // The remaining time is kept only when Windows has an estimate, with all ones meaning none,
    // and the computer isn't known to be on mains power.
    if (s.BatteryLifeTime != static_cast<DWORD>(-1) && s.ACLineStatus != 1)
        b.segons_restants = s.BatteryLifeTime;
    r.valor = b;
    return r;
}

LecturaSistema<std::vector<SensorTemperatura>> SistemaInfo::sensors_temperatura() const {
    // Windows has no sensor list of its own for ordinary programs.
    LecturaSistema<std::vector<SensorTemperatura>> r;
    // An empty list and not an error, so callers see a valid reading with nothing in it.
    r.valor = std::vector<SensorTemperatura>();
    return r;
}

SistemaOperatiu SistemaInfo::sistema_operatiu() const {
    SistemaOperatiu so;
    so.nom = "Windows";
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    // RtlGetVersion is used because GetVersionEx may report an older Windows to programs whose
    // manifest doesn't declare the newer one. If it is missing or fails, just the name is
    // returned.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const FARPROC proc = ntdll != nullptr ? GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
    if (proc == nullptr) return so;
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(proc))(&v) != 0) return so;
    so.build = std::to_string(v.dwBuildNumber);
    if (v.dwMajorVersion == 10) {
        // Windows 11 still reports major version 10, so the build number decides: 19045 gives "10"
        // and 22631 gives "11".
        so.versio = v.dwBuildNumber >= 22000 ? "11" : "10";
    } else if (v.dwMajorVersion == 6 && v.dwMinorVersion == 1) {
        so.versio = "7";
    } else if (v.dwMajorVersion == 6 && v.dwMinorVersion == 2) {
        so.versio = "8";
    } else if (v.dwMajorVersion == 6 && v.dwMinorVersion == 3) {
        so.versio = "8.1";
    } else {
        // Systems without a case above show their plain numbers, so 6.0 gives "6.0".
        so.versio = std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion);
    }
    return so;
}

std::string SistemaInfo::nom_ordinador() const {
    wchar_t nom[256] = {};
    DWORD mida = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, nom, &mida)) {
        // The failed call may have overwritten `mida` with the size it wanted, so the real
        // capacity is set again before the NetBIOS name is tried.
        mida = 256;
        if (!GetComputerNameW(nom, &mida)) return {};
    }
    // After either call `mida` holds the length without the terminator.
    return estreny(nom, mida);
}

}  // namespace vardel::plataforma
