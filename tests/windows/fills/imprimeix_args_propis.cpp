// Prints the arguments Entorn::arguments_propis reads from its own command line, one per
// line between brackets, as UTF-8.
#include <cstdio>
#include <string>

#include "plataforma/entorn.h"

int wmain(int, wchar_t**) {
    for (const std::string& a : vardel::plataforma::Entorn::actual().arguments_propis())
        std::printf("[%s]\n", a.c_str());
    return 0;
}
