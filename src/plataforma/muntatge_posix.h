#pragma once

#include <cstdint>

namespace vardel::plataforma {

// The id of the mount an open file or folder is on (statx's STATX_MNT_ID; a bind mount has
// its own), or 0 where the kernel does not tell it. `ruta` and `flags` as for statx.
std::uint64_t id_muntatge(int dir, const char* ruta, int flags);

}  // namespace vardel::plataforma
