#include "plataforma/fils.h"

#include <windows.h>

#include <bit>
#include <thread>

#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

void anomenar_fil_actual(const std::string& nom) {
    // SetThreadDescription exists from Windows 10 1607; looked up so older systems still start.
    using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto funcio = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        FARPROC adreca = kernel != nullptr ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(adreca));
    }();
    if (funcio == nullptr) return;
    const std::wstring ample = win::a_utf16(nom);
    funcio(GetCurrentThread(), ample.c_str());
}

unsigned processadors_disponibles() {
    DWORD_PTR proces = 0;
    DWORD_PTR sistema = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &proces, &sistema) != 0 && proces != 0 &&
        proces != sistema)
        return static_cast<unsigned>(std::popcount(proces));
    // Not narrowed, or in several processor groups (both masks zero): every processor of every
    // group, which Windows 11 lets one process span.
    const DWORD tots = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (tots > 0) return static_cast<unsigned>(tots);
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

}  // namespace vardel::plataforma
