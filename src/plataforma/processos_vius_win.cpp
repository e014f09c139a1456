#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "plataforma/maneta_win.h"
#include "plataforma/processos_vius.h"

namespace vardel::plataforma {

namespace {

using win::Maneta;

// FILETIME counts 100 ns steps from 1601-01-01 UTC; the Unix epoch is 11644473600 s later.
std::int64_t ms_unix(const FILETIME& t) {
    const std::uint64_t v = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<std::int64_t>(v / 10000u) - 11644473600000ll;
}

bool mateix_text(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring darrer_component(const std::wstring& ruta) {
    const std::size_t barra = ruta.find_last_of(L"\\/");
    return barra == std::wstring::npos ? ruta : ruta.substr(barra + 1);
}

struct Identitat {
    DWORD volum = 0;
    DWORD alt = 0;
    DWORD baix = 0;
    bool operator==(const Identitat&) const = default;
};

// The file a path names, whatever form the path takes (short names, another case, a link).
std::optional<Identitat> identitat(const std::wstring& ruta) {
    const Maneta h(::CreateFileW(ruta.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valida() || !::GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
    return Identitat{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

struct ImatgePropia {
    std::wstring ruta;
    std::optional<Identitat> id;
};

const ImatgePropia& imatge_propia() {
    static const ImatgePropia propia = [] {
        ImatgePropia p;
        // Long paths go up to 32767 characters; GetModuleFileNameW truncates silently.
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (n == 0) return p;
            if (n < buffer.size()) {
                p.ruta.assign(buffer.data(), n);
                break;
            }
            if (buffer.size() >= 32768) return p;
            buffer.assign(buffer.size() * 2, L'\0');
        }
        p.id = identitat(p.ruta);
        return p;
    }();
    return propia;
}

std::optional<std::wstring> ruta_imatge(HANDLE proces) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD mida = static_cast<DWORD>(buffer.size());
        if (::QueryFullProcessImageNameW(proces, 0, buffer.data(), &mida) && mida > 0)
            return std::wstring(buffer.data(), mida);
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= 32768) return std::nullopt;
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

// This very file however its path is written, or a file of its name in another folder (another
// copy of the program, unzipped elsewhere).
std::optional<bool> es_propia(const std::wstring& ruta) {
    const ImatgePropia& propia = imatge_propia();
    if (propia.ruta.empty()) return std::nullopt;
    if (mateix_text(darrer_component(ruta), darrer_component(propia.ruta))) return true;
    const auto id = identitat(ruta);
    if (!id || !propia.id) return std::nullopt;
    return *id == *propia.id;
}

// The executable's name in the system's list of processes, which asks no right of the process:
// another name is not this program; the same one tells nothing. `existeix` is cleared when the
// list no longer has the pid.
std::optional<bool> propia_per_nom(std::uint32_t pid, bool& existeix) {
    const Maneta llista(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!llista.valida()) return std::nullopt;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL hi = ::Process32FirstW(llista.get(), &e); hi; hi = ::Process32NextW(llista.get(), &e)) {
        if (e.th32ProcessID != pid) continue;
        const std::wstring propi = darrer_component(imatge_propia().ruta);
        if (propi.empty()) return std::nullopt;
        if (mateix_text(darrer_component(e.szExeFile), propi)) return std::nullopt;
        return false;
    }
    existeix = false;
    return std::nullopt;
}

}  // namespace

ProcesViu ProcessosVius::consultar(std::uint32_t pid) const {
    ProcesViu p;
    if (pid == 0) return p;
    Maneta h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
    if (!h.valida() && ::GetLastError() == ERROR_ACCESS_DENIED)
        h.reiniciar(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!h.valida()) {
        // An unknown pid is gone; one this user may not open still runs.
        if (::GetLastError() == ERROR_INVALID_PARAMETER) return p;
        p.existeix = true;
        const auto propia = propia_per_nom(pid, p.existeix);
        if (p.existeix) p.programa_propi = propia;
        return p;
    }
    // An ended process keeps its pid while someone holds a handle to it, but writes nothing.
    const DWORD espera = ::WaitForSingleObject(h.get(), 0);
    if (espera == WAIT_OBJECT_0) return p;
    DWORD codi = 0;
    if (espera == WAIT_FAILED && ::GetExitCodeProcess(h.get(), &codi) && codi != STILL_ACTIVE) return p;
    p.existeix = true;
    FILETIME creacio{}, sortida{}, nucli{}, usuari{};
    if (::GetProcessTimes(h.get(), &creacio, &sortida, &nucli, &usuari)) p.inici_ms = ms_unix(creacio);
    if (const auto ruta = ruta_imatge(h.get())) {
        p.programa_propi = es_propia(*ruta);
    } else {
        bool existeix = true;
        p.programa_propi = propia_per_nom(pid, existeix);
    }
    return p;
}

}  // namespace vardel::plataforma
