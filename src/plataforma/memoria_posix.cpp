#include "plataforma/memoria.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vardel::plataforma {

namespace {
constexpr std::uintptr_t GRAN = 2u * 1024u * 1024u;
}

std::size_t mida_pagina_gran() noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return GRAN;
#else
    return 0;
#endif
}

void preferir_pagines_grans(void* inici, std::size_t mida) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto a = reinterpret_cast<std::uintptr_t>(inici);
    const std::uintptr_t primer = (a + GRAN - 1) & ~(GRAN - 1);
    const std::uintptr_t fi = (a + mida) & ~(GRAN - 1);
    if (fi > primer) (void)madvise(reinterpret_cast<void*>(primer), fi - primer, MADV_HUGEPAGE);
#else
    (void)inici;
    (void)mida;
#endif
}

}  // namespace vardel::plataforma
