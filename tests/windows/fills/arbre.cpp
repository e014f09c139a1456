// A small process tree for the time-limit tests.
//   arbre.exe pare <folder> <ms>  prints "pare", starts "arbre.exe net <folder>" holding
//                                 the same standard handles, sleeps <ms>, exits with 7.
//   arbre.exe separat <folder> <ms>  the same, but the grandchild is started detached, in a
//                                 new process group, and asks to break away from the job.
//   arbre.exe net <folder>        writes its process id to <folder>\net.pid, sleeps 2.5 s,
//                                 then writes <folder>\net.viu (it should never get there).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void escriure(const std::wstring& ruta, const std::string& text) {
    const std::wstring temporal = ruta + L".tmp";
    HANDLE h = CreateFileW(temporal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD escrits = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &escrits, nullptr);
    CloseHandle(h);
    MoveFileExW(temporal.c_str(), ruta.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring mode = argv[1];
    const std::wstring carpeta = argv[2];
    if (mode == L"net") {
        escriure(carpeta + L"\\net.pid", std::to_string(GetCurrentProcessId()));
        Sleep(2500);
        escriure(carpeta + L"\\net.viu", "viu");
        return 0;
    }
    const bool separat = mode == L"separat";
    if ((mode != L"pare" && !separat) || argc < 4) return 2;
    std::fputs("pare\n", stdout);
    std::fflush(stdout);
    wchar_t propi[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, propi, MAX_PATH * 4);
    std::wstring linia = L"arbre.exe net \"" + carpeta + L"\"";
    STARTUPINFOW inici{};
    inici.cb = sizeof inici;
    inici.dwFlags = STARTF_USESTDHANDLES;
    inici.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    inici.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    inici.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const DWORD fora = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    bool creat = separat && CreateProcessW(propi, linia.data(), nullptr, nullptr, TRUE,
                                           fora | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &inici, &info);
    if (!creat) {
        creat = CreateProcessW(propi, linia.data(), nullptr, nullptr, TRUE, separat ? fora : 0, nullptr,
                               nullptr, &inici, &info);
    }
    if (!creat) return 3;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // Only return once the grandchild is known to be running.
    const std::wstring pid = carpeta + L"\\net.pid";
    for (int i = 0; i < 500 && GetFileAttributesW(pid.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);
    Sleep(static_cast<DWORD>(_wtoi(argv[3])));
    return 7;
}
