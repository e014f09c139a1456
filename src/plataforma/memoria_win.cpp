#include "plataforma/memoria.h"

namespace vardel::plataforma {

// Large pages need SeLockMemoryPrivilege and memory of their own (VirtualAlloc with
// MEM_LARGE_PAGES), which a user's program does not have.
void preferir_pagines_grans(void*, std::size_t) noexcept {}

std::size_t mida_pagina_gran() noexcept {
    return 0;
}

}  // namespace vardel::plataforma
