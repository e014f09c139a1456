#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <bit>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "plataforma/fils.h"

namespace {

using vardel::plataforma::Fil;

// Holds a marked thread on its way out, before the threads library's own exit hook runs (the
// loader calls the hooks in the order of their sections: this one's before winpthreads'), so
// that what happens while a thread is still leaving happens every time.
std::atomic<DWORD> marca_sortida{TLS_OUT_OF_INDEXES};
std::atomic<HANDLE> a_la_sortida{nullptr};
std::atomic<HANDLE> deixa_sortir{nullptr};

void WINAPI en_sortir_un_fil(PVOID, DWORD motiu, PVOID) {
    const DWORD marca = marca_sortida.load();
    if (motiu != DLL_THREAD_DETACH || marca == TLS_OUT_OF_INDEXES || TlsGetValue(marca) == nullptr) return;
    SetEvent(a_la_sortida.load());
    WaitForSingleObject(deixa_sortir.load(), 30000);
}

}  // namespace

extern "C" __attribute__((section(".CRT$XLE"), used))
const PIMAGE_TLS_CALLBACK vardel_prova_en_sortir_un_fil = en_sortir_un_fil;

namespace {

// Waits at most 10 s for `condicio`, polling.
template <class C>
bool esperar(const C& condicio) {
    for (int i = 0; i < 10000 && !condicio(); ++i) Sleep(1);
    return condicio();
}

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

// The hand-off's pattern: a worker let go just after it starts, whose body may have returned
// by then, and another started meanwhile, an engine, that starts and joins helpers. With
// std::thread on winpthreads the first one's record is freed while it is still leaving, the
// engine is given that record, and the first one's exit marks the engine's record ended; let
// go, the engine's record is freed under it and its next helper gets it: that join fails with
// EDEADLK ("Resource deadlock avoided").
TEST(Fils, DeixarAnarUnFilQueJaSortiaNoEspatllaElsQueVenen) {
    struct Estat {
        HANDLE comenca = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<bool> arrencat{false};
        std::atomic<bool> acabat{false};
        std::atomic<int> unions{0};
        std::vector<std::string> errors;
        ~Estat() { CloseHandle(comenca); }
    };
    const auto estat = std::make_shared<Estat>();
    const DWORD marca = TlsAlloc();
    ASSERT_NE(marca, TLS_OUT_OF_INDEXES);
    a_la_sortida = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    deixa_sortir = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    marca_sortida = marca;

    std::atomic<DWORD> id_curt{0};
    Fil curt([&id_curt, marca] {
        TlsSetValue(marca, reinterpret_cast<void*>(1));
        id_curt = GetCurrentThreadId();
    });
    // No assertion returns while a thread is joinable: that would end the whole suite.
    EXPECT_EQ(WaitForSingleObject(a_la_sortida.load(), 10000), WAIT_OBJECT_0);
    const HANDLE sortida = OpenThread(SYNCHRONIZE, FALSE, id_curt.load());
    curt.detach();

    Fil motor([estat] {
        estat->arrencat = true;
        WaitForSingleObject(estat->comenca, 10000);
        for (int k = 0; k < 3; ++k) {
            Fil ajudant([] {});
            try {
                ajudant.join();
                ++estat->unions;
            } catch (const std::system_error& e) {
                estat->errors.push_back(e.what());
                ajudant.detach();
            }
        }
        estat->acabat = true;
    });
    SetEvent(deixa_sortir.load());
    EXPECT_EQ(WaitForSingleObject(sortida, 10000), WAIT_OBJECT_0);
    CloseHandle(sortida);
    marca_sortida = TLS_OUT_OF_INDEXES;
    EXPECT_TRUE(esperar([&] { return estat->arrencat.load(); }));
    motor.detach();
    SetEvent(estat->comenca);
    EXPECT_TRUE(esperar([&] { return estat->acabat.load(); }));
    if (estat->acabat.load()) {
        EXPECT_EQ(estat->unions.load(), 3);
        EXPECT_EQ(estat->errors, std::vector<std::string>{});
    }
    TlsFree(marca);
    CloseHandle(a_la_sortida.exchange(nullptr));
    CloseHandle(deixa_sortir.exchange(nullptr));
}

}  // namespace
