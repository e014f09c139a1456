// Prints the path an elevated copy of this program would be checked at and started from, then
// the reason when there is none, one per line, as UTF-8.
#include <cstdio>

#include "plataforma/entorn.h"

int wmain(int, wchar_t**) {
    const auto r = vardel::plataforma::Entorn::actual().executable_final();
    std::printf("%s\n%s\n", r.ruta.c_str(), r.motiu.c_str());
    return 0;
}
