#pragma once

// Internal to the Win32 forms: a rename into a folder given by its handle, and where a handle
// is open.

#include <windows.h>

#include <string>

namespace vardel::plataforma::win {

// `fitxer` (open with DELETE access) renamed to `nom` inside the folder open as `carpeta`. The name is taken relative to that handle, so the file
// lands in the folder opened whatever its path leads to by then: NtSetInformationFile with
// FileRenameInformation and its RootDirectory, which SetFileInformationByHandle's FileRenameInfo
// passes on (called directly, since Wine's does not). A null `carpeta` takes `nom` as a whole
// path. `reemplacar`: over what is there (a link there is itself replaced). 0, or the system's
// code.
DWORD reanomenar_a_carpeta(HANDLE fitxer, HANDLE carpeta, const std::wstring& nom, bool reemplacar = false);

// The final path of what `h` is open on (GetFinalPathNameByHandleW: normalized names, drive
// letters); empty, with the last error set, when it cannot be told.
std::wstring ruta_final(HANDLE h);

// A path without the extended prefix ("\\?\UNC\" back to "\\").
std::wstring sense_prefix(const std::wstring& ruta);

}  // namespace vardel::plataforma::win
