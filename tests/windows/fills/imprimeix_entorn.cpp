// Prints its whole environment block, one entry per line, in the order it holds them, as UTF-8.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain() {
    wchar_t* bloc = GetEnvironmentStringsW();
    for (const wchar_t* p = bloc; p != nullptr && *p != L'\0'; p += std::wcslen(p) + 1) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, p, -1, nullptr, 0, nullptr, nullptr);
        std::string text(n > 0 ? n - 1 : 0, '\0');
        if (n > 1) WideCharToMultiByte(CP_UTF8, 0, p, -1, text.data(), n, nullptr, nullptr);
        std::printf("%s\n", text.c_str());
    }
    FreeEnvironmentStringsW(bloc);
    return 0;
}
