// escriu_magatzem.exe <file> <mark> <times>: saves <file> <times> times through the atomic
// writer, as one instance of the program saving a store; after every save it reports done,
// the file must read whole. Exit code 0, 11 when a save failed, 12 when a file read broken.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "plataforma/fitxers.h"
#include "plataforma/utf16_win.h"

namespace {

std::string contingut(char marca, int volta) {
    const std::size_t mida = 20000 + static_cast<std::size_t>(volta * 7919) % 60000;
    return std::string(1, marca) + std::to_string(volta) + ":" + std::string(mida, marca) + ":fi" +
           std::to_string(mida);
}

bool es_sencer(const std::string& text) {
    const std::size_t dos_punts = text.find(':');
    const std::size_t fi = text.rfind(":fi");
    if (text.empty() || dos_punts == std::string::npos || fi == std::string::npos || fi <= dos_punts)
        return false;
    const std::size_t mida = std::stoul("0" + text.substr(fi + 3));
    return fi - dos_punts - 1 == mida && text.find_first_not_of(text[0], dos_punts + 1) == fi;
}

// Shares everything, so that this reader never holds up the other writer's replace.
std::string llegir(const std::wstring& ruta) {
    for (int intent = 0; intent < 100; ++intent) {
        HANDLE h =
            CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            Sleep(5);
            continue;
        }
        std::string dades;
        char bloc[65536];
        DWORD llegits = 0;
        while (ReadFile(h, bloc, sizeof bloc, &llegits, nullptr) && llegits > 0) dades.append(bloc, llegits);
        CloseHandle(h);
        return dades;
    }
    return {};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    const std::wstring ruta = argv[1];
    const char marca = static_cast<char>(argv[2][0]);
    const int voltes = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    const std::string ruta8 = vardel::plataforma::win::a_utf8(ruta);
    for (int v = 0; v < voltes; ++v) {
        const std::string error = vardel::plataforma::escriure_fitxer_atomic(ruta8, contingut(marca, v));
        if (!error.empty()) {
            std::fprintf(stderr, "%c %d: %s\n", marca, v, error.c_str());
            return 11;
        }
        if (!es_sencer(llegir(ruta))) return 12;
    }
    return 0;
}
