#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <vector>

#include "plataforma/entorn.h"
#include "plataforma/maneta_win.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

using win::a_utf16;
using win::a_utf8;

namespace {

struct AlliberarTasca {
    void operator()(wchar_t* p) const { CoTaskMemFree(p); }
};

}  // namespace

bool Entorn::es_windows() const {
    return true;
}

bool Entorn::es_administrador() const {
    HANDLE testimoni = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &testimoni)) return false;
    const win::Maneta propietari(testimoni);
    TOKEN_ELEVATION elevacio{};
    DWORD mida = 0;
    if (!GetTokenInformation(testimoni, TokenElevation, &elevacio, sizeof elevacio, &mida)) return false;
    return elevacio.TokenIsElevated != 0;
}

std::optional<std::string> Entorn::variable(const std::string& nom) const {
    const std::wstring nom_w = a_utf16(nom);
    if (nom_w.empty()) return std::nullopt;
    std::vector<wchar_t> buffer(256);
    // The variable may grow between calls: retry until it fits.
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(nom_w.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < buffer.size()) return a_utf8(std::wstring_view(buffer.data(), n));
        buffer.assign(n, L'\0');
    }
}

namespace {

// A folder's path without its final separators, a drive's root kept whole.
std::string sense_separador_final(std::wstring carpeta) {
    while (carpeta.size() > 3 && (carpeta.back() == L'\\' || carpeta.back() == L'/')) carpeta.pop_back();
    return a_utf8(carpeta);
}

// GetSystemDirectoryW, GetSystemWindowsDirectoryW: the same call shape, retried until it fits.
std::string carpeta_de(UINT(WINAPI* funcio)(LPWSTR, UINT)) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const UINT n = funcio(buffer.data(), static_cast<UINT>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return sense_separador_final(std::wstring(buffer.data(), n));
        buffer.assign(n, L'\0');
    }
}

std::string carpeta_shell(const KNOWNFOLDERID& id) {
    wchar_t* ruta = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &ruta);
    // Owned by us even when the call failed.
    const std::unique_ptr<wchar_t, AlliberarTasca> propietari(ruta);
    if (FAILED(hr) || ruta == nullptr) return {};
    return sense_separador_final(ruta);
}

}  // namespace

std::string Entorn::carpeta_sistema() const {
    return carpeta_de(&GetSystemDirectoryW);
}

std::string Entorn::carpeta_usuari() const {
    // USERPROFILE is the user's to set: an elevated copy would take another folder for theirs.
    if (std::string perfil = carpeta_shell(FOLDERID_Profile); !perfil.empty()) return perfil;
    if (auto perfil = variable("USERPROFILE"); perfil && !perfil->empty()) return *perfil;
    return {};
}

std::string Entorn::carpeta_coneguda(CarpetaConeguda carpeta) const {
    switch (carpeta) {
        case CarpetaConeguda::Windows:
            return carpeta_de(&GetSystemWindowsDirectoryW);
        case CarpetaConeguda::Programes:
            return carpeta_shell(FOLDERID_ProgramFiles);
        case CarpetaConeguda::DadesPrograma:
            return carpeta_shell(FOLDERID_ProgramData);
        case CarpetaConeguda::DadesLocals:
            return carpeta_shell(FOLDERID_LocalAppData);
        case CarpetaConeguda::DadesItinerants:
            return carpeta_shell(FOLDERID_RoamingAppData);
        case CarpetaConeguda::ProgramesX86:
            return carpeta_shell(FOLDERID_ProgramFilesX86);
        case CarpetaConeguda::ProgramesComuns:
            return carpeta_shell(FOLDERID_ProgramFilesCommon);
        case CarpetaConeguda::ProgramesComunsX86:
            return carpeta_shell(FOLDERID_ProgramFilesCommonX86);
    }
    return {};
}

void Entorn::treure_variable(const std::string& nom) {
    const std::wstring nom_w = a_utf16(nom);
    if (nom_w.empty()) return;
    // The C runtime keeps a copy of its own, which is what getenv (and Qt) read.
    _wputenv_s(nom_w.c_str(), L"");
    SetEnvironmentVariableW(nom_w.c_str(), nullptr);
}

void Entorn::substituir_entorn(const std::vector<std::pair<std::string, std::string>>& variables) {
    // The C runtime's own copy first: _wputenv_s also writes the system's block, and the wide
    // copy exists only once something asked for it.
    _wgetenv(L"PATH");
    std::vector<std::wstring> noms;
    if (_wenviron != nullptr) {
        for (wchar_t** e = _wenviron; *e != nullptr; ++e) {
            const std::wstring entrada = *e;
            const auto igual = entrada.find(L'=', 1);
            if (igual != std::wstring::npos) noms.push_back(entrada.substr(0, igual));
        }
    }
    for (const std::wstring& nom : noms) _wputenv_s(nom.c_str(), L"");
    // The system's block, the hidden per-drive folders ("=C:") included: a name begins after
    // its first character, which may be "=".
    noms.clear();
    if (wchar_t* bloc = GetEnvironmentStringsW(); bloc != nullptr) {
        for (const wchar_t* p = bloc; *p != L'\0'; p += wcslen(p) + 1) {
            const std::wstring entrada = p;
            const auto igual = entrada.find(L'=', 1);
            noms.push_back(entrada.substr(0, igual));
        }
        FreeEnvironmentStringsW(bloc);
    }
    for (const std::wstring& nom : noms) SetEnvironmentVariableW(nom.c_str(), nullptr);
    for (const auto& [nom, valor] : variables) {
        const std::wstring nom_w = a_utf16(nom);
        const std::wstring valor_w = a_utf16(valor);
        if (nom_w.empty() || valor_w.empty()) continue;
        _wputenv_s(nom_w.c_str(), valor_w.c_str());
        SetEnvironmentVariableW(nom_w.c_str(), valor_w.c_str());
    }
}

std::vector<std::pair<std::string, std::string>> Entorn::variables_wine() const {
    std::vector<std::pair<std::string, std::string>> r;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return r;
    if (wchar_t* bloc = GetEnvironmentStringsW(); bloc != nullptr) {
        for (const wchar_t* p = bloc; *p != L'\0'; p += wcslen(p) + 1) {
            const std::wstring entrada = p;
            const auto igual = entrada.find(L'=', 1);
            if (igual == std::wstring::npos || _wcsnicmp(entrada.c_str(), L"WINE", 4) != 0) continue;
            r.emplace_back(a_utf8(entrada.substr(0, igual)), a_utf8(entrada.substr(igual + 1)));
        }
        FreeEnvironmentStringsW(bloc);
    }
    return r;
}

std::string Entorn::nom_usuari() const {
    std::vector<wchar_t> buffer(257);
    DWORD mida = static_cast<DWORD>(buffer.size());
    if (!GetUserNameW(buffer.data(), &mida)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        buffer.assign(mida, L'\0');
        if (!GetUserNameW(buffer.data(), &mida)) return {};
    }
    // The size counts the final NUL.
    return a_utf8(std::wstring_view(buffer.data(), mida > 0 ? mida - 1 : 0));
}

std::string Entorn::executable_propi() const {
    // Long paths go up to 32767 characters; GetModuleFileNameW truncates silently otherwise.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return a_utf8(std::wstring_view(buffer.data(), n));
        if (buffer.size() >= 32768) return {};
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

std::vector<std::string> Entorn::arguments_propis() const {
    std::vector<std::string> arguments;
    int n = 0;
    wchar_t** parts = CommandLineToArgvW(GetCommandLineW(), &n);
    if (parts == nullptr) return arguments;
    // The first part is the program's name.
    for (int i = 1; i < n; ++i) arguments.push_back(a_utf8(parts[i]));
    LocalFree(parts);
    return arguments;
}

void desar_arguments_originals(int, const char* const*) {}

}  // namespace vardel::plataforma

namespace vardel::plataforma {

void endurir_proces() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool hi_ha_pantalla() {
    return true;
}

}  // namespace vardel::plataforma
