#include "core/quadre_temporitzadors.h"

#include <algorithm>

namespace vardel {

bool TemporitzadorsQuadre::iniciar_lent(bool forcat, Instant ara) {
    if (lent_ocupat_) return false;
    if (!forcat && ultim_lent_ && ara - *ultim_lent_ < QUADRE_ESPAI_LENT) return false;
    lent_ocupat_ = true;
    return true;
}

void TemporitzadorsQuadre::lent_rebut(Instant ara) {
    lent_ocupat_ = false;
    ultim_lent_ = ara;
}

bool TemporitzadorsQuadre::iniciar_temperatura(bool forcat, Instant ara) {
    if (temperatura_ocupada_) return false;
    if (!forcat && temperatura_intentada_ && ultima_temperatura_ &&
        ara - *ultima_temperatura_ < QUADRE_ESPAI_TEMPERATURA)
        return false;
    temperatura_ocupada_ = true;
    temperatura_intentada_ = true;
    return true;
}

void TemporitzadorsQuadre::temperatura_rebuda(Instant ara) {
    temperatura_ocupada_ = false;
    ultima_temperatura_ = ara;
}

std::chrono::milliseconds retard_reintent_defender(long long retry_after_ms) {
    const long long demanat = retry_after_ms == 0 ? 8000 : retry_after_ms;
    return std::chrono::milliseconds(std::max<long long>(500, demanat));
}

}  // namespace vardel
