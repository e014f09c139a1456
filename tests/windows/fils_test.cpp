#include <gtest/gtest.h>
#include <windows.h>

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

}  // namespace
