#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// Console code pages and decoding in one of them. Any thread.
class Codificacio : public Facilitat<Codificacio> {
public:
    // GetOEMCP / GetACP; 0 where the system has none.
    virtual unsigned pagina_oem() const;
    virtual unsigned pagina_ansi() const;
    // Strict decoding of the whole data into UTF-8; no value when a byte sequence is not
    // valid in that code page or the page is unknown to the system.
    virtual std::optional<std::string> decodificar(std::string_view dades, unsigned pagina) const;
};

}  // namespace vardel::plataforma
