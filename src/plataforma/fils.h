#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vardel::plataforma {

// A thread of the program's own, used as std::thread is: joined or let go once, and never
// destroyed (nor assigned over) while joinable, which ends the program. On Windows it is a
// Win32 thread, waited for and let go through its handle and its thread id: MinGW's pthreads
// frees the record of a thread let go after its body returned but before it has left, and
// then gives one record to two threads, so that a join fails with EDEADLK, or a body never
// runs. Any thread.
class Fil {
public:
    Fil() noexcept;
    // Starts `cos` at once. std::system_error (resource_unavailable_try_again) when the system
    // has no thread to give. What escapes `cos` ends the program, as with std::thread.
    explicit Fil(std::function<void()> cos);
    Fil(Fil&& altre) noexcept;
    Fil& operator=(Fil&& altre) noexcept;
    Fil(const Fil&) = delete;
    Fil& operator=(const Fil&) = delete;
    ~Fil();

    bool joinable() const noexcept;
    // Waits until the body has returned. std::system_error: invalid_argument when not
    // joinable, resource_deadlock_would_occur on the thread itself.
    void join();
    void detach();

private:
    struct Nucli;
    // Each system's core is freed where it is defined, so that what both share is written once.
    struct EsborrarNucli {
        void operator()(Nucli* nucli) const noexcept;
    };
    std::unique_ptr<Nucli, EsborrarNucli> nucli_;
};

// Names the calling thread, as debuggers and process viewers show it. Best effort: a system
// that cannot name threads, or refuses the name, leaves it unnamed. On Linux the name is cut
// to 15 bytes (the kernel's limit), never inside a UTF-8 character.
void anomenar_fil_actual(const std::string& nom);

// The processors this process may run on, at least 1: its affinity mask (which a container,
// `taskset`, a Windows job or a chosen affinity narrows), not the machine's count. On Linux
// the mask is the calling thread's, which the threads it starts inherit. Every pool of the
// program is sized by this count. Any thread.
unsigned processadors_disponibles();

}  // namespace vardel::plataforma
