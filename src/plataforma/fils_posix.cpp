/*
 * Runs the thread handle on std::thread, names threads through pthreads and counts usable
 * processors. The core exists from a successful start until join or detach drops it, which is what
 * joinability is read from. The processor count prefers the affinity mask on Linux and falls back
 * to the machine's count.
 */
#include "plataforma/fils.h"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sched.h>

#include <cerrno>
#include <memory>
#endif

namespace vardel::plataforma {

struct Fil::Nucli {
    std::thread fil;
};

void Fil::EsborrarNucli::operator()(Nucli* nucli) const noexcept {
    delete nucli;
}

// When the thread cannot start, the exception leaves the constructor and the core already held by
// nucli_ is freed with it.
Fil::Fil(std::function<void()> cos) : nucli_(new Nucli) {
    nucli_->fil = std::thread(std::move(cos));
}

void Fil::join() {
    if (!nucli_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    // If this throws, the core is kept and the object stays joinable.
    nucli_->fil.join();
    nucli_.reset();
}

void Fil::detach() {
    if (!nucli_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    nucli_->fil.detach();
    nucli_.reset();
}

void anomenar_fil_actual(const std::string& nom) {
#if defined(__linux__)
    constexpr std::size_t MAXIM = 15;
    // With 14 ASCII bytes and a two-byte character, mida starts at 15, finds a continuation byte
    // there and backs off to 14.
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

namespace {

unsigned processadors_maquina() {
    const unsigned n = std::thread::hardware_concurrency();
    // Zero means the count is unknown; a pool sized by it would have no threads.
    return n == 0 ? 1 : n;
}

}  // namespace

unsigned processadors_disponibles() {
#if defined(__linux__)
    // A kernel with more processors than the set's size refuses it (EINVAL): grow and ask again.
    for (int processadors = CPU_SETSIZE; processadors <= (1 << 20); processadors *= 2) {
        const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> conjunt(CPU_ALLOC(processadors),
                                                                       [](cpu_set_t* c) { CPU_FREE(c); });
        if (!conjunt) break;
        // Bytes, not processors: the kernel call and CPU_COUNT_S both take the set's size in this
        // unit.
        const std::size_t mida = CPU_ALLOC_SIZE(processadors);
        if (sched_getaffinity(0, mida, conjunt.get()) == 0) {
            const int n = CPU_COUNT_S(mida, conjunt.get());
            return n > 0 ? static_cast<unsigned>(n) : processadors_maquina();
        }
        // Only EINVAL can mean that the set is too small; a larger one would not cure another
        // failure.
        if (errno != EINVAL) break;
    }
#endif
    return processadors_maquina();
}

}  // namespace vardel::plataforma
