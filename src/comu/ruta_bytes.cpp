#include "comu/ruta_bytes.h"

#include "plataforma/fitxers.h"

namespace vardel {

namespace {

constexpr char16_t ESCAPADA = 0xDC00;

// Length of the valid UTF-8 sequence at `p` and its code point, or 0.
std::size_t sequencia(const unsigned char* p, std::size_t resta, char32_t& cp) {
    const unsigned char b = p[0];
    std::size_t n = 0;
    char32_t minim = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        cp = b & 0x1F;
        minim = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        cp = b & 0x0F;
        minim = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        cp = b & 0x07;
        minim = 0x10000;
    } else {
        return 0;
    }
    if (resta < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < minim || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void afegir_utf8(std::string& s, char32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

QString qs_ruta(std::string_view bytes) {
    QString r;
    r.reserve(static_cast<qsizetype>(bytes.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const std::size_t n = sequencia(p + i, bytes.size() - i, cp);
        if (n == 0) {
            r += QChar(static_cast<char16_t>(ESCAPADA + p[i]));
            ++i;
            continue;
        }
        if (cp < 0x10000) {
            r += QChar(static_cast<char16_t>(cp));
        } else {
            const char32_t v = cp - 0x10000;
            r += QChar(static_cast<char16_t>(0xD800 + (v >> 10)));
            r += QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
        i += n;
    }
    return r;
}

std::string u8_ruta(const QString& ruta) {
    std::string r;
    r.reserve(static_cast<std::size_t>(ruta.size()));
    const qsizetype n = ruta.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = ruta[i].unicode();
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
            const char16_t baix = ruta[i + 1].unicode();
            if (baix >= 0xDC00 && baix <= 0xDFFF) {
                afegir_utf8(r, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (baix - 0xDC00));
                ++i;
                continue;
            }
        }
        if (c >= ESCAPADA + 0x80 && c <= ESCAPADA + 0xFF) {
            r += static_cast<char>(c - ESCAPADA);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            afegir_utf8(r, 0xFFFD);  // any other lone surrogate has no bytes of its own
        } else {
            afegir_utf8(r, c);
        }
    }
    return r;
}

bool es_carpeta_ruta(const QString& ruta) {
    return plataforma::es_carpeta(u8_ruta(ruta));
}

}  // namespace vardel
