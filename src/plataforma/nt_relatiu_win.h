#pragma once

// Internal to the Win32 forms: a name opened relative to a folder's handle (NtCreateFile),
// which the held paths (CamiRetingut) and the program's own folders (CarpetaDades) share.

#include <windows.h>

#include <string>

#include "plataforma/maneta_win.h"

namespace vardel::plataforma::win {

namespace nt {

// NtCreateFile as the kernel takes it: a name relative to a folder's handle.
struct NomNt {
    USHORT mida;
    USHORT mida_maxima;
    PWSTR text;
};
struct AtributsObjecte {
    ULONG mida;
    HANDLE arrel;
    NomNt* nom;
    ULONG atributs;
    PVOID seguretat;
    PVOID qualitat;
};
struct EstatIo {
    LONG estat;
    ULONG_PTR informacio;
};

constexpr ULONG OBERT_SI_HI_ES = 1;                               // FILE_OPEN
constexpr ULONG CREAT_NOU = 2;                                    // FILE_CREATE
constexpr ULONG ES_CARPETA_OPCIO = 0x1;                           // FILE_DIRECTORY_FILE
constexpr ULONG ES_SINCRON = 0x20;                                // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG NO_CARPETA = 0x40;                                // FILE_NON_DIRECTORY_FILE
constexpr ULONG SENSE_SEGUIR = 0x200000;                          // FILE_OPEN_REPARSE_POINT
constexpr ULONG SENSE_MAJUSCULES = 0x40;                          // OBJ_CASE_INSENSITIVE
constexpr LONG NOM_PRES = static_cast<LONG>(0xC0000035);          // STATUS_OBJECT_NAME_COLLISION
constexpr LONG COMPARTICIO = static_cast<LONG>(0xC0000043);       // STATUS_SHARING_VIOLATION
constexpr LONG ESBORRAT_PENDENT = static_cast<LONG>(0xC0000056);  // STATUS_DELETE_PENDING
constexpr LONG ES_CARPETA = static_cast<LONG>(0xC00000BA);        // STATUS_FILE_IS_A_DIRECTORY
constexpr LONG NO_HI_ES = static_cast<LONG>(0xC0000034);          // STATUS_OBJECT_NAME_NOT_FOUND
constexpr LONG CAMI_NO_HI_ES = static_cast<LONG>(0xC000003A);     // STATUS_OBJECT_PATH_NOT_FOUND

}  // namespace nt

struct ObertRelatiu {
    Maneta h;
    LONG estat = 0;
    DWORD error = 0;
};

// `nom` in the folder open as `carpeta`, by that handle, never following a link or junction at
// the name, and a folder only when `carpetes` (`opcions`: more of NtCreateFile's, such as
// FILE_DIRECTORY_FILE to make a folder).
ObertRelatiu obrir_relatiu(HANDLE carpeta, const std::wstring& nom, ACCESS_MASK acces, ULONG compartir,
                           ULONG disposicio, bool carpetes = false, ULONG opcions = 0);

}  // namespace vardel::plataforma::win
