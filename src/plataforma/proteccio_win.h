#pragma once

// Internal to the Win32 forms: the walk below a folder that the protection check and the
// removal of the download marks share.

#include <windows.h>

#include <string>

#include "plataforma/maneta_win.h"

namespace vardel::plataforma::win {

// Calls `visita(ruta, es_carpeta, es_enllac)` on every file and folder below `carpeta`, never
// entering a link, junction or mount point; false when a listing fails or a visit says so.
template <class F>
bool recorrer_carpeta(const std::wstring& carpeta, F&& visita, int profunditat = 0) {
    if (profunditat > 16) return false;
    WIN32_FIND_DATAW dades{};
    const std::wstring patro = carpeta + L"\\*";
    const CercaFitxers cerca(
        FindFirstFileExW(patro.c_str(), FindExInfoBasic, &dades, FindExSearchNameMatch, nullptr, 0));
    if (!cerca.valida()) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do {
        const std::wstring nom = dades.cFileName;
        if (nom == L"." || nom == L"..") continue;
        const std::wstring ruta = carpeta + L"\\" + nom;
        const bool es_carpeta = (dades.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool es_enllac = (dades.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (!visita(ruta, es_carpeta, es_enllac)) ok = false;
        if (es_carpeta && !es_enllac && !recorrer_carpeta(ruta, visita, profunditat + 1)) ok = false;
    } while (FindNextFileW(cerca.get(), &dades));
    return ok;
}

// A file just moved into the folder open as `carpeta` (READ_CONTROL), given by its handle
// `fitxer` (READ_CONTROL | WRITE_DAC | WRITE_OWNER) to administrators as owner, with the entries
// that folder gives its files: their own protected list, or, `heretada`, inherited from it as a
// file made there would get them. 0, or the system's code.
DWORD protegir_arribada(HANDLE fitxer, HANDLE carpeta, bool heretada);

// The folder that holds `ruta`, a drive's root kept whole ("C:\x" gives "C:\"); empty for a
// root or a bare name.
std::wstring pare_de(const std::wstring& ruta);

}  // namespace vardel::plataforma::win
