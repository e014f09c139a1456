#include "plataforma/fils.h"

#include <pthread.h>

namespace vardel::plataforma {

void anomenar_fil_actual(const std::string& nom) {
#if defined(__linux__)
    constexpr std::size_t MAXIM = 15;
    std::size_t mida = nom.size() < MAXIM ? nom.size() : MAXIM;
    // Back off continuation bytes so the cut falls between characters.
    if (mida < nom.size()) {
        while (mida > 0 && (static_cast<unsigned char>(nom[mida]) & 0xC0) == 0x80) --mida;
    }
    pthread_setname_np(pthread_self(), nom.substr(0, mida).c_str());
#elif defined(__APPLE__)
    pthread_setname_np(nom.c_str());
#else
    (void)nom;
#endif
}

}  // namespace vardel::plataforma
