#pragma once

#include <string>

namespace vardel::plataforma {

// Names the calling thread, as debuggers and process viewers show it. Best effort: a system
// that cannot name threads, or refuses the name, leaves it unnamed. On Linux the name is cut
// to 15 bytes (the kernel's limit), never inside a UTF-8 character.
void anomenar_fil_actual(const std::string& nom);

}  // namespace vardel::plataforma
