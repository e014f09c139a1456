// escriu_molt.exe <bytes>: writes <bytes> bytes to standard output and as many to standard
// error, alternating 4 KB blocks, so that a reader of only one stream would block it.
#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    unsigned long long resta = std::wcstoull(argv[1], nullptr, 10);
    const std::string bloc_sortida(4096, 'o');
    const std::string bloc_errors(4096, 'e');
    HANDLE sortida = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    while (resta > 0) {
        const DWORD n = static_cast<DWORD>(resta < 4096 ? resta : 4096);
        DWORD escrits = 0;
        if (!WriteFile(sortida, bloc_sortida.data(), n, &escrits, nullptr)) return 3;
        if (!WriteFile(errors, bloc_errors.data(), n, &escrits, nullptr)) return 4;
        resta -= n;
    }
    return 0;
}
