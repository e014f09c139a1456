#include "plataforma/fils.h"

#include <process.h>
#include <windows.h>

#include <bit>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

struct Fil::Nucli {
    HANDLE maneta = nullptr;
    DWORD id = 0;
};

void Fil::EsborrarNucli::operator()(Nucli* nucli) const noexcept {
    delete nucli;
}

namespace {

unsigned __stdcall executar_fil(void* parametre) {
    const std::unique_ptr<std::function<void()>> cos(static_cast<std::function<void()>*>(parametre));
    try {
        (*cos)();
    } catch (...) {
        std::terminate();
    }
    return 0;
}

}  // namespace

Fil::Fil(std::function<void()> cos) {
    std::unique_ptr<Nucli, EsborrarNucli> nucli(new Nucli);
    auto propi = std::make_unique<std::function<void()>>(std::move(cos));
    unsigned id = 0;
    // _beginthreadex, not CreateThread: the C runtime's data of the thread is freed as it ends.
    const std::uintptr_t maneta = _beginthreadex(nullptr, 0, &executar_fil, propi.get(), 0, &id);
    if (maneta == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    propi.release();
    nucli->maneta = reinterpret_cast<HANDLE>(maneta);
    nucli->id = id;
    nucli_ = std::move(nucli);
}

void Fil::join() {
    if (!nucli_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    // The handle keeps the thread's id from being given to another thread meanwhile.
    if (nucli_->id == GetCurrentThreadId())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    if (WaitForSingleObject(nucli_->maneta, INFINITE) != WAIT_OBJECT_0)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
    CloseHandle(nucli_->maneta);
    nucli_.reset();
}

void Fil::detach() {
    if (!nucli_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    CloseHandle(nucli_->maneta);
    nucli_.reset();
}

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
