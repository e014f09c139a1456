#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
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
