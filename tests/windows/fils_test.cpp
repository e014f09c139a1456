#include <gtest/gtest.h>
#include <windows.h>

#include <bit>
#include <string>
#include <thread>

#include "plataforma/fils.h"

namespace {

using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

TEST(Fils, AnomenaElFilActual) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto llegir = reinterpret_cast<GetThreadDescriptionFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetThreadDescription")));
    if (llegir == nullptr) GTEST_SKIP() << "GetThreadDescription no existeix en aquest sistema";
    std::wstring llegit;
    std::thread fil([&] {
        // Longer than Linux's limit and with a non-ASCII letter: Windows keeps it whole.
        vardel::plataforma::anomenar_fil_actual("VardelRestauracióWindows");
        PWSTR descripcio = nullptr;
        if (SUCCEEDED(llegir(GetCurrentThread(), &descripcio)) && descripcio != nullptr) {
            llegit = descripcio;
            LocalFree(descripcio);
        }
    });
    fil.join();
    EXPECT_EQ(llegit, L"VardelRestauracióWindows");
}

// The process's affinity mask narrowed, as a job or Task Manager's "Set affinity" leaves it,
// and given back after.
TEST(Fils, ProcessadorsDisponiblesSonElsDeLaMascaraDelProces) {
    DWORD_PTR proces = 0;
    DWORD_PTR sistema = 0;
    ASSERT_NE(GetProcessAffinityMask(GetCurrentProcess(), &proces, &sistema), 0);
    const unsigned tots = vardel::plataforma::processadors_disponibles();
    EXPECT_GE(tots, static_cast<unsigned>(std::popcount(proces)));
    for (const unsigned n : {1u, 3u}) {
        if (static_cast<unsigned>(std::popcount(proces)) <= n) continue;
        DWORD_PTR estreta = 0;
        for (DWORD_PTR bit = 1, presos = 0; bit != 0 && presos < n; bit <<= 1) {
            if ((proces & bit) == 0) continue;
            estreta |= bit;
            ++presos;
        }
        ASSERT_NE(SetProcessAffinityMask(GetCurrentProcess(), estreta), 0) << GetLastError();
        const unsigned vistos = vardel::plataforma::processadors_disponibles();
        SetProcessAffinityMask(GetCurrentProcess(), proces);
        EXPECT_EQ(vistos, n);
    }
    EXPECT_EQ(vardel::plataforma::processadors_disponibles(), tots);
}

}  // namespace
