#pragma once

// Shared by the Windows-layer tests: the child programs, a scratch folder, small file helpers.

#include <windows.h>
#include <winioctl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// A junction made as Windows makes one: a mount-point reparse point set on an empty folder.
inline bool fer_unio(const std::wstring& unio, const std::wstring& desti) {
    if (!CreateDirectoryW(unio.c_str(), nullptr)) return false;
    HANDLE h = CreateFileW(unio.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::wstring substituta = L"\\??\\" + desti;
    const USHORT bytes_sub = static_cast<USHORT>(substituta.size() * sizeof(wchar_t));
    const USHORT bytes_imp = static_cast<USHORT>(desti.size() * sizeof(wchar_t));
    // Tag, sizes, then both names, each ended by a NUL.
    std::vector<BYTE> dades(8 + 8 + bytes_sub + 2 + bytes_imp + 2, 0);
    auto posar16 = [&](std::size_t on, USHORT valor) { std::memcpy(dades.data() + on, &valor, 2); };
    const DWORD etiqueta = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(dades.data(), &etiqueta, 4);
    posar16(4, static_cast<USHORT>(dades.size() - 8));
    posar16(8, 0);
    posar16(10, bytes_sub);
    posar16(12, static_cast<USHORT>(bytes_sub + 2));
    posar16(14, bytes_imp);
    std::memcpy(dades.data() + 16, substituta.data(), bytes_sub);
    std::memcpy(dades.data() + 16 + bytes_sub + 2, desti.data(), bytes_imp);
    DWORD tornats = 0;
    const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, dades.data(),
                                    static_cast<DWORD>(dades.size()), nullptr, 0, &tornats, nullptr);
    CloseHandle(h);
    return ok != FALSE;
}

}  // namespace vardel::proves
