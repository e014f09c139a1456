#pragma once

#include <string>

namespace vardel::plataforma {

// Moves `origen` over `desti` in one step, replacing it (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH on Windows, rename(2) elsewhere).
// Returns the system's text on failure, empty on success.
std::string reemplacar_fitxer(const std::string& origen, const std::string& desti);

}  // namespace vardel::plataforma
