#pragma once

#include <chrono>
#include <optional>

namespace vardel {

inline constexpr std::chrono::milliseconds QUADRE_PERIODE_TICK{2000};
inline constexpr std::chrono::milliseconds QUADRE_PERIODE_CUA{200};
inline constexpr std::chrono::seconds QUADRE_ESPAI_LENT{60};
inline constexpr std::chrono::seconds QUADRE_ESPAI_TEMPERATURA{5};

// When the dashboard may start its two workers: at most one of each kind at a time, the
// slow probe at least 60 s after its last result and the temperature at least 5 s after
// its last one, unless forced. Times come from the caller (the injectable clock). GUI
// thread only.
class TemporitzadorsQuadre {
public:
    using Instant = std::chrono::steady_clock::time_point;

    // True when a slow probe should start now; it is then counted as running.
    bool iniciar_lent(bool forcat, Instant ara);
    void lent_rebut(Instant ara);
    // "Actualitzar estat": forget the last slow result, so the spacing no longer holds.
    void oblidar_lent() { ultim_lent_.reset(); }

    // True when a temperature reading should start now; it is then counted as running.
    bool iniciar_temperatura(bool forcat, Instant ara);
    void temperatura_rebuda(Instant ara);

    bool lent_ocupat() const { return lent_ocupat_; }
    bool temperatura_ocupada() const { return temperatura_ocupada_; }
    bool temperatura_intentada() const { return temperatura_intentada_; }

private:
    bool lent_ocupat_ = false;
    std::optional<Instant> ultim_lent_;
    bool temperatura_ocupada_ = false;
    bool temperatura_intentada_ = false;
    std::optional<Instant> ultima_temperatura_;
};

// The wait before the forced slow probe that a Defender confirmation asks for: its
// delay (8000 ms when it gives 0), never under 500 ms.
std::chrono::milliseconds retard_reintent_defender(long long retry_after_ms);

}  // namespace vardel
