/*
 * Decodes a numbered code page into UTF-8 through iconv; the system has no OEM or ANSI page, so
 * both are 0, which decodificar refuses.
 */
#include <iconv.h>

#include <cerrno>

#include "plataforma/codificacio.h"

namespace vardel::plataforma {

unsigned Codificacio::pagina_oem() const {
    return 0;
}

unsigned Codificacio::pagina_ansi() const {
    return 0;
}

std::optional<std::string> Codificacio::decodificar(std::string_view dades, unsigned pagina) const {
    if (pagina == 0) return std::nullopt;
    // 850 becomes "CP850"; 65001 is the number of UTF-8.
    const std::string nom = pagina == 65001 ? std::string("UTF-8") : "CP" + std::to_string(pagina);
    iconv_t conversor = ::iconv_open("UTF-8", nom.c_str());
    if (conversor == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Four bytes for each input byte and 16 spare: 10 bytes get 56.
    std::string sortida(dades.size() * 4 + 16, '\0');
    char* entrada = const_cast<char*>(dades.data());
    size_t resta_entrada = dades.size();
    char* desti = sortida.data();
    size_t resta_desti = sortida.size();
    const size_t r = ::iconv(conversor, &entrada, &resta_entrada, &desti, &resta_desti);
    ::iconv_close(conversor);
    // An invalid or cut-off sequence gives no value, not a partial text.
    if (r == static_cast<size_t>(-1) || resta_entrada != 0) return std::nullopt;
    sortida.resize(sortida.size() - resta_desti);
    return sortida;
}

}  // namespace vardel::plataforma
