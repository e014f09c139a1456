#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plataforma/monitor_maquinari.h"

namespace vardel::plataforma {

// The hand-off with the shim assembly (VardelMonitorShim.dll), run in-process through the
// .NET runtime host. The host can pass the shim one string and get one int back
// (`static int Ordre(string)`), so the value travels through a buffer that the C++ side
// owns:
//
//   argument  "<ordre> <adreça> <capacitat>[ <ruta>]"
//             ordre: obrir | actualitzar | llegir | tancar; adreça: the buffer's address in
//             lower-case hex; capacitat: its size in UTF-16 units; ruta (obrir only): the
//             library's full path, the rest of the line.
//   return    0 done, 1 failed; anything else is not our shim.
//   buffer    UTF-16, ended by a NUL within the capacity. On failure the reason. On a
//             done `llegir`: empty when no sensor gives a plausible temperature, else
//             "<valor>\t<sensor>\t<maquinari>", the value in invariant-culture digits.
//
// The shim is ours and runs in this process, so the address is trusted as any pointer.

inline constexpr std::size_t CAPACITAT_RESPOSTA_PONT = 1024;

struct RespostaPont {
    bool ok = false;
    std::string text;  // UTF-8: the payload when ok, else the reason
};

// The argument of one command, for a buffer of `capacitat` UTF-16 units at `buffer`.
std::u16string ordre_pont(std::string_view ordre, const void* buffer, std::size_t capacitat,
                          std::string_view ruta = {});

// The shim's answer: its return code and what it left in the buffer.
RespostaPont llegir_resposta_pont(std::uint32_t codi, const char16_t* buffer, std::size_t capacitat);

// A done `llegir` as the walk's result: no sensor, or the one the shim chose.
LecturaSensorsMonitor sensors_de_resposta(const RespostaPont& resposta);

std::u16string utf8_a_utf16(std::string_view text);
std::string utf16_a_utf8(std::u16string_view text);

// Runs one command in the shim at `shim` (full path) and returns its answer. The runtime
// is started on the first call and kept for the life of the process. Never throws; off
// Windows, or without the .NET Framework 4 runtime, a failure with its reason. Callers
// serialise their calls (the CPU temperature's lock).
RespostaPont executar_pont_clr(const std::string& shim, std::string_view ordre, std::string_view ruta = {});

}  // namespace vardel::plataforma
