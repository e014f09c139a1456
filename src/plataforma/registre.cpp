#include "plataforma/registre.h"

namespace vardel::plataforma {

namespace {

void afegir_utf8(std::string& desti, char32_t c) {
    if (c < 0x80) {
        desti.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        desti.push_back(static_cast<char>(0xC0 | (c >> 6)));
        desti.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        desti.push_back(static_cast<char>(0xE0 | (c >> 12)));
        desti.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        desti.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        desti.push_back(static_cast<char>(0xF0 | (c >> 18)));
        desti.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        desti.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        desti.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16LE units to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8_de_utf16(const std::u16string& unitats, std::size_t inici, std::size_t fi) {
    std::string text;
    text.reserve(fi - inici);
    for (std::size_t i = inici; i < fi; ++i) {
        const char16_t u = unitats[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < fi && unitats[i + 1] >= 0xDC00 &&
            unitats[i + 1] <= 0xDFFF) {
            afegir_utf8(text,
                        0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unitats[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            afegir_utf8(text, 0xFFFD);
        } else {
            afegir_utf8(text, u);
        }
    }
    return text;
}

std::u16string unitats_utf16(const std::vector<std::uint8_t>& dades) {
    std::u16string unitats(dades.size() / 2, u'\0');
    for (std::size_t i = 0; i < unitats.size(); ++i) {
        unitats[i] = static_cast<char16_t>(dades[2 * i] | (dades[2 * i + 1] << 8));
    }
    return unitats;
}

}  // namespace

ValorRegistre interpretar_valor_registre(std::uint32_t tipus, std::vector<std::uint8_t> dades) {
    ValorRegistre v;
    v.tipus = tipus;
    v.dades = std::move(dades);
    const auto& d = v.dades;
    switch (tipus) {
        case REG_TIPUS_SZ:
        case REG_TIPUS_EXPAND_SZ: {
            const std::u16string u = unitats_utf16(d);
            std::size_t fi = u.find(u'\0');
            if (fi == std::u16string::npos) fi = u.size();
            v.text = utf8_de_utf16(u, 0, fi);
            break;
        }
        case REG_TIPUS_MULTI_SZ: {
            const std::u16string u = unitats_utf16(d);
            std::size_t fi = u.size();
            // The list ends with an empty string (two NULs); writers sometimes drop one or both.
            if (fi >= 2 && u[fi - 1] == u'\0' && u[fi - 2] == u'\0') {
                fi -= 2;
            } else if (fi >= 1 && u[fi - 1] == u'\0') {
                fi -= 1;
            }
            if (fi == 0) break;
            std::size_t inici = 0;
            for (;;) {
                std::size_t nul = u.find(u'\0', inici);
                if (nul == std::u16string::npos || nul > fi) nul = fi;
                v.textos.push_back(utf8_de_utf16(u, inici, nul));
                if (nul >= fi) break;
                inici = nul + 1;
            }
            break;
        }
        case REG_TIPUS_DWORD:
            if (d.size() >= 4)
                v.numero = std::uint64_t(d[0]) | std::uint64_t(d[1]) << 8 | std::uint64_t(d[2]) << 16 |
                           std::uint64_t(d[3]) << 24;
            break;
        case REG_TIPUS_DWORD_BIG_ENDIAN:
            if (d.size() >= 4)
                v.numero = std::uint64_t(d[3]) | std::uint64_t(d[2]) << 8 | std::uint64_t(d[1]) << 16 |
                           std::uint64_t(d[0]) << 24;
            break;
        case REG_TIPUS_QWORD:
            if (d.size() >= 8) {
                std::uint64_t n = 0;
                for (int i = 7; i >= 0; --i) n = (n << 8) | d[static_cast<std::size_t>(i)];
                v.numero = n;
            }
            break;
        default:
            break;
    }
    return v;
}

}  // namespace vardel::plataforma
