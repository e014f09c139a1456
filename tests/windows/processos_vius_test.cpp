#include <gtest/gtest.h>
#include <windows.h>

#include <iterator>
#include <string>

#include "plataforma/fitxers.h"
#include "plataforma/processos_vius.h"
#include "suport_win.h"

namespace {

using vardel::plataforma::pot_haver_escrit;
using vardel::plataforma::ProcessosVius;
using vardel::plataforma::ProcesViu;

std::int64_t ara_ms() {
    FILETIME t{};
    GetSystemTimeAsFileTime(&t);
    const std::uint64_t v = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<std::int64_t>(v / 10000u) - 11644473600000ll;
}

std::wstring executable_propi() {
    wchar_t ruta[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, ruta, static_cast<DWORD>(std::size(ruta)));
    return ruta;
}

// A process started suspended, so that it does nothing until it is ended.
class Fill {
public:
    explicit Fill(const std::wstring& programa) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring linia = L"\"" + programa + L"\"";
        ok_ = CreateProcessW(programa.c_str(), linia.data(), nullptr, nullptr, FALSE,
                             CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi_) != FALSE;
    }
    ~Fill() {
        acabar();
        if (ok_) {
            CloseHandle(pi_.hThread);
            CloseHandle(pi_.hProcess);
        }
    }
    Fill(const Fill&) = delete;
    Fill& operator=(const Fill&) = delete;
    bool ok() const { return ok_; }
    std::uint32_t pid() const { return pi_.dwProcessId; }
    void acabar() {
        if (!ok_) return;
        TerminateProcess(pi_.hProcess, 1);
        WaitForSingleObject(pi_.hProcess, 10000);
    }

private:
    PROCESS_INFORMATION pi_{};
    bool ok_ = false;
};

// This process, a copy of it and another program both started later, and an ended one, as
// GetProcessTimes tells them: a live process may have written what was written after it
// started, whatever it runs.
TEST(ProcessosVius, ElSistemaDiuQuanVaComencarCadaProces) {
    const ProcessosVius& sistema = ProcessosVius::actual();
    const std::int64_t abans = ara_ms();
    const ProcesViu propi = sistema.consultar(GetCurrentProcessId());
    EXPECT_TRUE(propi.existeix);
    ASSERT_TRUE(propi.inici_ms);
    EXPECT_LE(*propi.inici_ms, abans + 1);
    EXPECT_GT(*propi.inici_ms, abans - 24ll * 3600 * 1000);

    Sleep(50);
    const std::int64_t abans_dels_fills = ara_ms();
    const Fill copia(executable_propi());
    ASSERT_TRUE(copia.ok()) << GetLastError();
    Fill altre(vardel::proves::a_utf16(vardel::proves::fill("imprimeix_args")));
    ASSERT_TRUE(altre.ok()) << GetLastError();
    for (const Fill* f : {&copia, static_cast<const Fill*>(&altre)}) {
        const ProcesViu c = sistema.consultar(f->pid());
        EXPECT_TRUE(c.existeix);
        ASSERT_TRUE(c.inici_ms);
        EXPECT_GE(*c.inici_ms, abans_dels_fills - 1);
        EXPECT_LE(*c.inici_ms, ara_ms() + 1);
        EXPECT_TRUE(pot_haver_escrit(f->pid(), ara_ms()));
        EXPECT_FALSE(pot_haver_escrit(f->pid(), abans_dels_fills - 60000));
    }

    // Ended, its handle still held (so its pid is not given to anyone meanwhile).
    altre.acabar();
    EXPECT_FALSE(sistema.consultar(altre.pid()).existeix);
    EXPECT_FALSE(pot_haver_escrit(altre.pid(), ara_ms()));
    // A pid no process has: Windows pids are multiples of four.
    EXPECT_FALSE(sistema.consultar(0xfffffff1u).existeix);
    EXPECT_FALSE(sistema.consultar(0).existeix);
}

// The wall clock set forward by `avanc`, as the user or a time server sets it.
class RellotgeAvancat : public vardel::plataforma::RellotgeFitxers {
public:
    explicit RellotgeAvancat(std::int64_t avanc) : avanc_(avanc) {}
    std::int64_t ara_ms() const override { return RellotgeFitxers::ara_ms() + avanc_; }

private:
    std::int64_t avanc_;
};

// The temporary files of a store's writes: a live process's are a writer's whatever it runs,
// also once the clock is set forward; a pid given to a process that started after the file was
// written, or to this process (none of whose writers holds them), is no writer.
TEST(ProcessosVius, ElsTemporalsDUnPidReutilitzatEsTreuen) {
    const vardel::proves::CarpetaTemporal carpeta;
    using vardel::plataforma::nom_temporal;
    const Fill copia(executable_propi());
    ASSERT_TRUE(copia.ok());
    const Fill altre(vardel::proves::a_utf16(vardel::proves::fill("imprimeix_args")));
    ASSERT_TRUE(altre.ok());
    const auto nom = [&](std::uint32_t pid, std::uint64_t testimoni) {
        return vardel::proves::a_utf16(nom_temporal("dades.json", pid, testimoni));
    };
    const std::wstring de_la_copia = nom(copia.pid(), 1);
    const std::wstring d_un_altre = nom(altre.pid(), 2);
    const std::wstring d_abans_de_mi = nom(GetCurrentProcessId(), 3);
    const std::wstring propi = nom(GetCurrentProcessId(), 4);
    const std::wstring d_abans_de_l_altre = nom(altre.pid(), 5);
    for (const std::wstring& f : {de_la_copia, d_un_altre, d_abans_de_mi, propi, d_abans_de_l_altre})
        ASSERT_TRUE(vardel::proves::escriure_fitxer(carpeta / f, "resta"));
    // Written an hour ago: before this process and the other one started.
    for (const std::wstring& f : {d_abans_de_mi, d_abans_de_l_altre}) {
        HANDLE h = CreateFileW((carpeta / f).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const std::uint64_t v =
            static_cast<std::uint64_t>(ara_ms() - 3600 * 1000 + 11644473600000ll) * 10000u;
        const FILETIME t{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
        EXPECT_TRUE(SetFileTime(h, &t, &t, &t));
        CloseHandle(h);
    }
    {
        RellotgeAvancat rellotge(11 * 60 * 1000);
        const vardel::plataforma::Substitucio<vardel::plataforma::RellotgeFitxers> s(rellotge);
        EXPECT_EQ(vardel::plataforma::escriure_fitxer_atomic(carpeta.utf8(L"dades.json"), "nou"), "");
    }
    EXPECT_FALSE(vardel::proves::existeix(carpeta / d_abans_de_l_altre));
    EXPECT_FALSE(vardel::proves::existeix(carpeta / d_abans_de_mi));
    EXPECT_FALSE(vardel::proves::existeix(carpeta / propi));
    EXPECT_EQ(vardel::proves::llegir_fitxer(carpeta / de_la_copia), "resta");
    EXPECT_EQ(vardel::proves::llegir_fitxer(carpeta / d_un_altre), "resta");
}

}  // namespace
