#pragma once

#include <string>
#include <vector>

#include "plataforma/registre.h"

// The applications Windows has registered for uninstalling, as the registry holds them,
// read through the read-only Registre facility. Nothing here runs or changes anything.
namespace vardel::plataforma {

inline constexpr const char* CLAU_DESINSTAL_LACIO = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

struct EntradaDesinstal_lacio {
    std::string origen;  // "HKLM 64", "HKLM 32" or "HKCU"
    std::string clau;    // the entry's subkey name
    std::vector<ValorAmbNom> valors;
};

struct LecturaDesinstal_lacio {
    std::vector<EntradaDesinstal_lacio> entrades;
    std::string error;  // the registry cannot be used at all
};

// The machine's 64-bit view, its 32-bit view and the user's key, in that order. On a 32-bit
// Windows the two machine views are one key: it is read once, as "HKLM 32". An area whose
// key is missing, refused or unreadable is skipped, and so is a subkey that cannot be read.
// Any thread.
LecturaDesinstal_lacio llegir_entrades_desinstal_lacio();

}  // namespace vardel::plataforma
