#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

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

std::string Entorn::carpeta_sistema() const {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const UINT n = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            std::wstring carpeta(buffer.data(), n);
            while (!carpeta.empty() && (carpeta.back() == L'\\' || carpeta.back() == L'/'))
                carpeta.pop_back();
            return a_utf8(carpeta);
        }
        buffer.assign(n, L'\0');
    }
}

std::string Entorn::carpeta_usuari() const {
    if (auto perfil = variable("USERPROFILE"); perfil && !perfil->empty()) return *perfil;
    wchar_t* ruta = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &ruta);
    // Owned by us even when the call failed.
    const std::unique_ptr<wchar_t, AlliberarTasca> propietari(ruta);
    if (SUCCEEDED(hr) && ruta != nullptr) return a_utf8(ruta);
    return {};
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
