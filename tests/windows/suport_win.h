#pragma once

// Shared by the Windows-layer tests: the child programs, a scratch folder, small file helpers.

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "plataforma/utf16_win.h"

namespace vardel::proves {

using plataforma::win::a_utf16;
using plataforma::win::a_utf8;

// The absolute path of a file built beside the tests (the child programs, the test DLL).
inline std::string construit(const std::string& nom) {
    const wchar_t* carpeta = _wgetenv(L"VARDEL_FILLS_DIR");
    std::string base = carpeta != nullptr && *carpeta != L'\0' ? a_utf8(carpeta) : ".";
    if (base.back() != '\\') base.push_back('\\');
    return base + nom;
}

// One of the child programs of tests/windows/fills.
inline std::string fill(const std::string& nom) {
    return construit(nom + ".exe");
}

inline bool existeix(const std::wstring& ruta) {
    return GetFileAttributesW(ruta.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool escriure_fitxer(const std::wstring& ruta, const std::string& dades) {
    HANDLE h =
        CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD escrits = 0;
    const bool ok = WriteFile(h, dades.data(), static_cast<DWORD>(dades.size()), &escrits, nullptr) &&
                    escrits == dades.size() && FlushFileBuffers(h);
    CloseHandle(h);
    return ok;
}

inline std::string llegir_fitxer(const std::wstring& ruta) {
    HANDLE h = CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string dades;
    char buffer[4096];
    DWORD llegits = 0;
    while (ReadFile(h, buffer, sizeof buffer, &llegits, nullptr) && llegits > 0)
        dades.append(buffer, llegits);
    CloseHandle(h);
    return dades;
}

// Removes a folder tree through the extended form, so long paths go too.
inline void esborrar_arbre(const std::wstring& carpeta) {
    const std::wstring base = carpeta.rfind(L"\\\\?\\", 0) == 0 ? carpeta : L"\\\\?\\" + carpeta;
    WIN32_FIND_DATAW dades;
    HANDLE cerca = FindFirstFileW((base + L"\\*").c_str(), &dades);
    if (cerca != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring nom = dades.cFileName;
            if (nom == L"." || nom == L"..") continue;
            const std::wstring ruta = base + L"\\" + nom;
            SetFileAttributesW(ruta.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((dades.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                (dades.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                esborrar_arbre(ruta);
            } else if ((dades.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveDirectoryW(ruta.c_str());
            } else {
                DeleteFileW(ruta.c_str());
            }
        } while (FindNextFileW(cerca, &dades));
        FindClose(cerca);
    }
    RemoveDirectoryW(base.c_str());
}

// A fresh folder under the temporary folder, removed with everything in it.
class CarpetaTemporal {
public:
    CarpetaTemporal() {
        static std::atomic<int> comptador{0};
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        ruta_ = std::wstring(temp) + L"vardel-prova-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(comptador.fetch_add(1));
        CreateDirectoryW(ruta_.c_str(), nullptr);
    }
    ~CarpetaTemporal() { esborrar_arbre(ruta_); }
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

    const std::wstring& ruta() const { return ruta_; }
    std::wstring operator/(const std::wstring& nom) const { return ruta_ + L"\\" + nom; }
    std::string utf8(const std::wstring& nom) const { return a_utf8(*this / nom); }

private:
    std::wstring ruta_;
};

}  // namespace vardel::proves
