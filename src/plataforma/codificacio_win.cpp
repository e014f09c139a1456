#include <windows.h>

#include <climits>

#include "plataforma/codificacio.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

unsigned Codificacio::pagina_oem() const {
    return GetOEMCP();
}

unsigned Codificacio::pagina_ansi() const {
    return GetACP();
}

std::optional<std::string> Codificacio::decodificar(std::string_view dades, unsigned pagina) const {
    // 0-3 are aliases (CP_ACP, CP_OEMCP, CP_MACCP, CP_THREAD_ACP), not pages of their own.
    if (pagina <= CP_THREAD_ACP || !IsValidCodePage(pagina)) return std::nullopt;
    if (dades.empty()) return std::string();
    if (dades.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    // Strict: any byte the page leaves undefined fails the whole call. Pages that cannot be
    // checked this way (UTF-7, the ISO-2022 ones) refuse the flag, and give no value.
    const int mida = static_cast<int>(dades.size());
    const int n = MultiByteToWideChar(pagina, MB_ERR_INVALID_CHARS, dades.data(), mida, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(pagina, MB_ERR_INVALID_CHARS, dades.data(), mida, text.data(), n) != n)
        return std::nullopt;
    return win::a_utf8(text);
}

}  // namespace vardel::plataforma
