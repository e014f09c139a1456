#pragma once

#include <string>

namespace vardel::plataforma {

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
