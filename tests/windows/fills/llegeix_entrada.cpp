// Reads standard input to its end and prints how many bytes it got.
#include <windows.h>

#include <cstdio>

int wmain() {
    HANDLE entrada = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD llegits = 0;
    unsigned long long total = 0;
    while (ReadFile(entrada, buffer, sizeof buffer, &llegits, nullptr) && llegits > 0) total += llegits;
    std::printf("%llu\n", total);
    return 0;
}
