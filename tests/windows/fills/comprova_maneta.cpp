// comprova_maneta.exe <handle value> <file name>: prints "heretada" when that handle value
// is, in this process, an open handle to a file of that name; "no heretada" otherwise.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const auto valor = static_cast<std::uintptr_t>(std::wcstoull(argv[1], nullptr, 10));
    HANDLE h = reinterpret_cast<HANDLE>(valor);
    wchar_t ruta[4096] = {};
    const DWORD n = GetFinalPathNameByHandleW(h, ruta, 4096, FILE_NAME_NORMALIZED);
    const std::wstring trobada(ruta, n < 4096 ? n : 0);
    const std::wstring nom = argv[2];
    const bool es_ella = trobada.size() >= nom.size() &&
                         _wcsicmp(trobada.c_str() + trobada.size() - nom.size(), nom.c_str()) == 0;
    std::fputs(es_ella ? "heretada\n" : "no heretada\n", stdout);
    return 0;
}
