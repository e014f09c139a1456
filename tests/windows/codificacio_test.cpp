#include <gtest/gtest.h>

#include <string>

#include "plataforma/codificacio.h"

namespace {

using vardel::plataforma::Codificacio;

const Codificacio& codificacio() {
    return Codificacio::actual();
}

TEST(Codificacio, LesPaginesDelSistema) {
    EXPECT_GT(codificacio().pagina_oem(), 0u);
    EXPECT_GT(codificacio().pagina_ansi(), 0u);
    // Both are real pages: ASCII decodes in them as itself.
    EXPECT_EQ(codificacio().decodificar("C:\\ok", codificacio().pagina_oem()),
              std::optional<std::string>("C:\\ok"));
    EXPECT_EQ(codificacio().decodificar("C:\\ok", codificacio().pagina_ansi()),
              std::optional<std::string>("C:\\ok"));
}

TEST(Codificacio, DescodificaEnLaPaginaDemanada) {
    struct Cas {
        std::string dades;
        unsigned pagina;
        std::string esperat;
    };
    const Cas casos[] = {
        {"caf\x82", 850, "café"},
        {"\x82\x8a\x87\xfa", 850, "éèç·"},
        {"\x82", 437, "é"},
        {"\xe9\xe8\xe7\xb7", 1252, "éèç·"},
        {"\x80", 1252, "€"},
        {"\xc3\xa9 \xe2\x82\xac", 65001, "é €"},
        {"\x93\xfa\x96\x7b", 932, "日本"},
        {"", 850, ""},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(codificacio().decodificar(c.dades, c.pagina), std::optional<std::string>(c.esperat))
            << c.pagina << " " << c.esperat;
    }
}

TEST(Codificacio, EsEstrictaAmbElsBytesQueLaPaginaNoDefineix) {
    struct Cas {
        std::string dades;
        unsigned pagina;
    };
    const Cas casos[] = {
        {"ok\xff", 65001},        // never valid in UTF-8
        {"ok\xc3", 65001},        // a sequence cut short
        {"\xed\xa0\x80", 65001},  // an encoded surrogate
        {"ok\x82", 932},          // a lead byte without its trail
        // Single bytes that Unicode's mappings of these pages leave undefined, as Wine's tables
        // do; Windows' own tables may give some of them private-use characters instead.
        {"\xaa", 1253},
        {"\xdb", 874},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(codificacio().decodificar(c.dades, c.pagina), std::nullopt) << c.pagina;
    }
}

TEST(Codificacio, UnaPaginaQueNoExisteixNoDonaText) {
    EXPECT_EQ(codificacio().decodificar("abc", 0), std::nullopt);
    EXPECT_EQ(codificacio().decodificar("abc", 1), std::nullopt);
    EXPECT_EQ(codificacio().decodificar("abc", 12345), std::nullopt);
}

}  // namespace
