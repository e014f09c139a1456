// endurit.exe [abans] <dll>...: hardens itself (unless "abans"), then tries to load each DLL by
// bare name and prints "<dll> carregada" or "<dll> no carregada"; last, whether both
// critical-error flags are set: "modes d'error ok" or "modes d'error absents".
#include <windows.h>

#include <cstdio>
#include <string>

#include "plataforma/entorn.h"

int wmain(int argc, wchar_t** argv) {
    int primer = 1;
    if (argc > 1 && std::wstring(argv[1]) == L"abans") {
        primer = 2;
    } else {
        vardel::plataforma::endurir_proces();
    }
    for (int i = primer; i < argc; ++i) {
        HMODULE modul = LoadLibraryW(argv[i]);
        std::printf("%ls %s\n", argv[i], modul != nullptr ? "carregada" : "no carregada");
        if (modul != nullptr) FreeLibrary(modul);
    }
    const UINT modes = GetErrorMode();
    const UINT volguts = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    std::printf("%s\n", (modes & volguts) == volguts ? "modes d'error ok" : "modes d'error absents");
    return 0;
}
