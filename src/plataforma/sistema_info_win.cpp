// The Windows headers must come in this order.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <psapi.h>
#include <tlhelp32.h>
// clang-format on

#include <algorithm>
#include <unordered_map>

#include "plataforma/maneta_win.h"
#include "plataforma/sistema_info.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

std::string estreny(const wchar_t* text, std::size_t mida) {
    return text == nullptr ? std::string() : win::a_utf8(std::wstring_view(text, mida));
}

std::string estreny(const wchar_t* text) {
    return text == nullptr ? std::string() : win::a_utf8(text);
}

std::string text_error(DWORD codi, const char* que) {
    return std::string(que) + ": " + win::text_error(codi);
}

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
    SenseAvisosUnitat() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &anterior_); }
    ~SenseAvisosUnitat() { SetThreadErrorMode(anterior_, nullptr); }
    SenseAvisosUnitat(const SenseAvisosUnitat&) = delete;
    SenseAvisosUnitat& operator=(const SenseAvisosUnitat&) = delete;

private:
    DWORD anterior_ = 0;
};

struct TaulaInterficies {
    MIB_IF_TABLE2* taula = nullptr;
    ~TaulaInterficies() {
        if (taula != nullptr) FreeMibTable(taula);
    }
};

// GetAdaptersAddresses into a growing buffer.
std::vector<unsigned char> adaptadors(ULONG& error) {
    ULONG mida = 16 * 1024;
    std::vector<unsigned char> buffer;
    for (int intent = 0; intent < 4; ++intent) {
        buffer.resize(mida);
        error = GetAdaptersAddresses(
            AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
            reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &mida);
        if (error != ERROR_BUFFER_OVERFLOW) break;
    }
    if (error != NO_ERROR) buffer.clear();
    return buffer;
}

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
    const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (n > 0) return static_cast<int>(n);
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    return si.dwNumberOfProcessors > 0 ? static_cast<int>(si.dwNumberOfProcessors) : 1;
}

std::optional<int> SistemaInfo::processadors_fisics() const {
    DWORD mida = 0;
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &mida);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || mida == 0) return std::nullopt;
    std::vector<unsigned char> buffer(mida);
    auto* info = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!GetLogicalProcessorInformationEx(RelationProcessorCore, info, &mida)) return std::nullopt;
    int nuclis = 0;
    for (DWORD desplacament = 0; desplacament < mida;) {
        const auto* e =
            reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + desplacament);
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
    m.dwLength = sizeof m;
    if (!GlobalMemoryStatusEx(&m) || m.ullTotalPhys == 0) {
        r.error = text_error(GetLastError(), "GlobalMemoryStatusEx");
        return r;
    }
    Memoria mem;
    mem.total = m.ullTotalPhys;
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
    s.total = m.ullTotalPageFile > m.ullTotalPhys ? m.ullTotalPageFile - m.ullTotalPhys : 0;
    const std::uint64_t lliure =
        m.ullAvailPageFile > m.ullAvailPhys ? m.ullAvailPageFile - m.ullAvailPhys : 0;
    s.lliure = std::min(lliure, s.total);
    s.usat = s.total - s.lliure;
    s.percentatge = s.total > 0 ? static_cast<double>(s.usat) / static_cast<double>(s.total) * 100.0 : 0.0;
    r.valor = s;
    return r;
}

LecturaSistema<std::vector<Particio>> SistemaInfo::particions(bool totes) const {
    LecturaSistema<std::vector<Particio>> r;
    wchar_t buffer[512] = {};
    const DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer) - 1), buffer);
    if (n == 0 || n >= std::size(buffer)) {
        r.error = text_error(GetLastError(), "GetLogicalDriveStringsW");
        return r;
    }
    SenseAvisosUnitat sense_avisos;
    std::vector<Particio> llista;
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
    const double base = static_cast<double>(u.usat + u.lliure);
    u.percentatge = base > 0 ? static_cast<double>(u.usat) / base * 100.0 : 0.0;
    r.valor = u;
    return r;
}

LecturaSistema<std::vector<InterficieXarxa>> SistemaInfo::interficies() const {
    LecturaSistema<std::vector<InterficieXarxa>> r;
    ULONG error = 0;
    const std::vector<unsigned char> buffer = adaptadors(error);
    if (error != NO_ERROR) {
        r.error = text_error(error, "GetAdaptersAddresses");
        return r;
    }
    TaulaInterficies taula;
    std::unordered_map<ULONG64, const MIB_IF_ROW2*> files;
    if (GetIfTable2(&taula.taula) == NO_ERROR && taula.taula != nullptr) {
        for (ULONG i = 0; i < taula.taula->NumEntries; ++i) {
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
                i.tipus = fila != nullptr && !fila->InterfaceAndOperStatusFlags.HardwareInterface
                              ? TipusInterficie::Virtual
                              : TipusInterficie::Ethernet;
                break;
            default:
                i.tipus = TipusInterficie::Altre;
                break;
        }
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
        for (ULONG b = 0; b < a->PhysicalAddressLength && b < MAX_ADAPTER_ADDRESS_LENGTH; ++b) {
            if (b > 0) i.mac.push_back('-');
            i.mac.push_back(xifres[a->PhysicalAddress[b] >> 4]);
            i.mac.push_back(xifres[a->PhysicalAddress[b] & 0xF]);
        }
        if (a->TransmitLinkSpeed != 0 && a->TransmitLinkSpeed != static_cast<ULONG64>(-1)) {
            i.velocitat_bps = a->TransmitLinkSpeed;
        }
        if (fila != nullptr) {
            i.comptadors.bytes_rebuts = fila->InOctets;
            i.comptadors.bytes_enviats = fila->OutOctets;
            i.comptadors.paquets_rebuts = fila->InUcastPkts + fila->InNUcastPkts;
            i.comptadors.paquets_enviats = fila->OutUcastPkts + fila->OutNUcastPkts;
        }
        llista.push_back(std::move(i));
    }
    r.valor = std::move(llista);
    return r;
}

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
    const win::Maneta instantania(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!instantania) {
        r.error = text_error(GetLastError(), "CreateToolhelp32Snapshot");
        return r;
    }
    PROCESSENTRY32W e{};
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
                if (creacio.dwHighDateTime != 0 || creacio.dwLowDateTime != 0) p.inici = segons_unix(creacio);
            }
        }
        llista.push_back(std::move(p));
    }
    r.valor = std::move(llista);
    return r;
}

LecturaSistema<double> SistemaInfo::hora_arrencada() const {
    LecturaSistema<double> r;
    FILETIME ara{};
    GetSystemTimeAsFileTime(&ara);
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
        r.valor = std::optional<Bateria>();
        return r;
    }
    Bateria b;
    b.percentatge = std::min<double>(s.BatteryLifePercent, 100.0);
    if (s.ACLineStatus == 0)
        b.endollat = false;
    else if (s.ACLineStatus == 1)
        b.endollat = true;
    if (s.BatteryLifeTime != static_cast<DWORD>(-1) && s.ACLineStatus != 1)
        b.segons_restants = s.BatteryLifeTime;
    r.valor = b;
    return r;
}

LecturaSistema<std::vector<SensorTemperatura>> SistemaInfo::sensors_temperatura() const {
    // Windows has no sensor list of its own for ordinary programs.
    LecturaSistema<std::vector<SensorTemperatura>> r;
    r.valor = std::vector<SensorTemperatura>();
    return r;
}

SistemaOperatiu SistemaInfo::sistema_operatiu() const {
    SistemaOperatiu so;
    so.nom = "Windows";
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const FARPROC proc = ntdll != nullptr ? GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
    if (proc == nullptr) return so;
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(proc))(&v) != 0) return so;
    so.build = std::to_string(v.dwBuildNumber);
    if (v.dwMajorVersion == 10) {
        so.versio = v.dwBuildNumber >= 22000 ? "11" : "10";
    } else if (v.dwMajorVersion == 6 && v.dwMinorVersion == 1) {
        so.versio = "7";
    } else if (v.dwMajorVersion == 6 && v.dwMinorVersion == 2) {
        so.versio = "8";
    } else if (v.dwMajorVersion == 6 && v.dwMinorVersion == 3) {
        so.versio = "8.1";
    } else {
        so.versio = std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion);
    }
    return so;
}

std::string SistemaInfo::nom_ordinador() const {
    wchar_t nom[256] = {};
    DWORD mida = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, nom, &mida)) {
        mida = 256;
        if (!GetComputerNameW(nom, &mida)) return {};
    }
    return estreny(nom, mida);
}

}  // namespace vardel::plataforma
