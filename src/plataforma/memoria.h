#pragma once

#include <cstddef>

namespace vardel::plataforma {

// A hint that [inici, inici + mida), memory of the caller's about to be filled at once, be
// backed by large pages where the system can: writing tens of MB of fresh memory otherwise
// costs a fault per small page. Only the whole large pages inside the range are affected;
// nothing changes where the system has no such hint (Windows gives large pages only to
// programs with the lock-memory right). Best effort; never fails.
void preferir_pagines_grans(void* inici, std::size_t mida) noexcept;

// The size of the large pages that hint may give, or 0 where it gives none. A caller that
// fills only the whole large pages of a block gets no small page at all.
std::size_t mida_pagina_gran() noexcept;

}  // namespace vardel::plataforma
