#pragma once

#include <optional>
#include <string>

// Hibernation and fast start-up as the registry and the system drive tell them, read only.
// Any thread; never throws.
namespace vardel::plataforma {

struct EstatHibernacio {
    // "HibernateEnabled", else "HibernateEnabledDefault" (non-zero is on), else on when the
    // hibernation file exists; none when nothing tells.
    std::optional<bool> hibernacio;
    // "HiberbootEnabled" as configured; none when missing.
    std::optional<bool> inici_rapid;
    // Whether hiberfil.sys stands in the root of the system drive; none off Windows.
    std::optional<bool> fitxer_hibernacio;
};

inline constexpr const char* CLAU_POWER = "SYSTEM\\CurrentControlSet\\Control\\Power";
inline constexpr const char* CLAU_POWER_SESSIO = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power";

// The system drive ("C:") from a SystemRoot value: its drive part, "C:" when the value is
// missing or has none.
std::string unitat_de_system_root(const std::optional<std::string>& system_root);

// Through Entorn (SystemRoot), Unitats (the file's attributes) and Registre (64-bit view).
// Off Windows every field is none. When the registry cannot be used at all only the file
// is told.
EstatHibernacio llegir_estat_hibernacio();

}  // namespace vardel::plataforma
