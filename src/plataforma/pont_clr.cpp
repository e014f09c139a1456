/*
 * Writes the text command the shim receives and turns what it leaves in the buffer into a result,
 * converting between UTF-8 and UTF-16 on the way. A reply is first bounded and sorted by return
 * code, and only then split into a sensor reading. Nothing is kept between calls, and the buffer
 * stays the caller's: its address travels as plain digits, so it must outlive the command that
 * carries it.
 */
#include "plataforma/pont_clr.h"

#include <charconv>
#include <cstdio>

namespace vardel::plataforma {

namespace {

constexpr char32_t SUBSTITUT = 0xFFFD;

// Expects a code point up to 0x10FFFF that is no surrogate, which utf16_a_utf8 ensures. For
// example, 0x20AC takes the three-byte branch and gives E2 82 AC.
void afegir_utf8(std::string& sortida, char32_t c) {
    if (c < 0x80) {
        sortida += static_cast<char>(c);
    } else if (c < 0x800) {
        sortida += static_cast<char>(0xC0 | (c >> 6));
        sortida += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        sortida += static_cast<char>(0xE0 | (c >> 12));
        sortida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        sortida += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        sortida += static_cast<char>(0xF0 | (c >> 18));
        sortida += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        sortida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        sortida += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::u16string utf8_a_utf16(std::string_view text) {
    std::u16string sortida;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length; 0 marks a stray continuation byte or a lead
        // of F8 and above.
        int llargada = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t c = llargada == 1 ? b : llargada == 2 ? (b & 0x1F) : llargada == 3 ? (b & 0x0F) : (b & 0x07);
        // Checked before the loop, so a sequence cut off by the end of the text is never read past
        // it.
        bool valid = llargada != 0 && i + llargada <= text.size();
        for (int k = 1; valid && k < llargada; ++k) {
            const auto seguent = static_cast<unsigned char>(text[i + k]);
            if ((seguent & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (seguent & 0x3F);
        }
        if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            sortida += static_cast<char16_t>(SUBSTITUT);
            // Skips one byte, not the claimed length, so a good character after a broken lead
            // survives: E2 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        i += llargada;
        if (c >= 0x10000) {
            // 0x1F600 leaves 0xF600, which splits into D83D and DE00.
            c -= 0x10000;
            sortida += static_cast<char16_t>(0xD800 + (c >> 10));
            sortida += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            sortida += static_cast<char16_t>(c);
        }
    }
    return sortida;
}

std::string utf16_a_utf8(std::u16string_view text) {
    std::string sortida;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Half a pair on its own has no UTF-8 form.
            c = SUBSTITUT;
        }
        afegir_utf8(sortida, c);
    }
    return sortida;
}

std::u16string ordre_pont(std::string_view ordre, const void* buffer, std::size_t capacitat,
                          std::string_view ruta) {
    // Room for the longest case: 16 hex digits, 20 decimal ones, two spaces and the NUL.
    char xifres[64];
    std::snprintf(xifres, sizeof xifres, " %llx %zu",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(buffer)), capacitat);
    std::string text(ordre);
    text += xifres;
    if (!ruta.empty()) {
        // The path goes last and unquoted, so its own spaces need no escaping.
        text += ' ';
        text += ruta;
    }
    return utf8_a_utf16(text);
}

RespostaPont llegir_resposta_pont(std::uint32_t codi, const char16_t* buffer, std::size_t capacitat) {
    // A capacity of zero also counts as an answer without an end, since the length then equals it.
    std::size_t llargada = 0;
    while (buffer != nullptr && llargada < capacitat && buffer[llargada] != u'\0') ++llargada;
    // No NUL within the buffer: the shim overran its bounds or is not ours; trust nothing.
    if (buffer == nullptr || llargada == capacitat) return {false, "resposta del pont sense final"};
    std::string text = utf16_a_utf8(std::u16string_view(buffer, llargada));
    if (codi == 0) return {true, std::move(text)};
    if (codi == 1) return {false, text.empty() ? std::string("error del pont sense motiu") : std::move(text)};
    // With an unknown code the buffer's text is dropped and only the code is reported.
    return {false, "resposta desconeguda del pont (codi " + std::to_string(codi) + ")"};
}

LecturaSensorsMonitor sensors_de_resposta(const RespostaPont& resposta) {
    if (!resposta.ok) return {{}, resposta.text};
    if (resposta.text.empty()) return {};
    const auto tab1 = resposta.text.find('\t');
    const auto tab2 = tab1 == std::string::npos ? std::string::npos : resposta.text.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) return {{}, "resposta del pont mal formada"};
    double valor = 0;
    const char* inici = resposta.text.data();
    const auto [fi, ec] = std::from_chars(inici, inici + tab1, valor);
    // The number must fill the whole field: "45,5" stops at the comma and is refused, as is an
    // empty field.
    if (ec != std::errc{} || fi != inici + tab1) return {{}, "resposta del pont mal formada"};
    SensorMaquinari sensor;
    sensor.nom = resposta.text.substr(tab1 + 1, tab2 - tab1 - 1);
    // Further tabs stay in this last field.
    sensor.maquinari = resposta.text.substr(tab2 + 1);
    sensor.tipus = "Temperature";
    sensor.valor = valor;
    return {{sensor}, std::nullopt};
}

}  // namespace vardel::plataforma
