#include "plataforma/fils.h"

#include <windows.h>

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

}  // namespace vardel::plataforma
