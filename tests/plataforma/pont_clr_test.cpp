#include "plataforma/pont_clr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace vardel::plataforma;

namespace {

// Answers a command as the shim does: reads the buffer's address and size from the
// argument and writes the reply there.
void respondre_com_el_pont(const std::u16string& argument, std::u16string_view resposta) {
    const std::string text = utf16_a_utf8(argument);
    const auto espai1 = text.find(' ');
    const auto espai2 = text.find(' ', espai1 + 1);
    const auto adreca = std::strtoull(text.substr(espai1 + 1, espai2 - espai1 - 1).c_str(), nullptr, 16);
    const auto capacitat = std::strtoull(text.c_str() + espai2 + 1, nullptr, 10);
    auto* buffer = reinterpret_cast<char16_t*>(static_cast<std::uintptr_t>(adreca));
    std::size_t i = 0;
    for (; i < resposta.size() && i + 1 < capacitat; ++i) buffer[i] = resposta[i];
    buffer[i] = u'\0';
}

}  // namespace

TEST(PontClr, OrdreIRespostaPerLaMemoriaDelQueCrida) {
    std::vector<char16_t> buffer(CAPACITAT_RESPOSTA_PONT, u'x');
    const auto argument =
        ordre_pont("obrir", buffer.data(), buffer.size(), "C:\\Program Files\\Vardel\\lhm dir\\Lib.dll");
    const std::string text = utf16_a_utf8(argument);
    EXPECT_EQ(text.substr(0, 6), "obrir ");
    EXPECT_EQ(text.substr(text.size() - 45), " 1024 C:\\Program Files\\Vardel\\lhm dir\\Lib.dll");
    EXPECT_EQ(utf16_a_utf8(ordre_pont("llegir", nullptr, 8)), "llegir 0 8");

    respondre_com_el_pont(ordre_pont("llegir", buffer.data(), buffer.size()),
                          u"61.25\tCPU Package\tIntel Core i7");
    const auto resposta = llegir_resposta_pont(0, buffer.data(), buffer.size());
    ASSERT_TRUE(resposta.ok);
    const auto lectura = sensors_de_resposta(resposta);
    ASSERT_FALSE(lectura.error);
    ASSERT_EQ(lectura.sensors.size(), 1u);
    EXPECT_EQ(lectura.sensors[0].valor, 61.25);
    EXPECT_EQ(lectura.sensors[0].nom, "CPU Package");
    EXPECT_EQ(lectura.sensors[0].maquinari, "Intel Core i7");
    EXPECT_EQ(lectura.sensors[0].tipus, "Temperature");

    // A reason in Catalan survives the trip through UTF-16.
    respondre_com_el_pont(ordre_pont("obrir", buffer.data(), buffer.size()), u"la biblioteca no té Computer");
    const auto fallada = llegir_resposta_pont(1, buffer.data(), buffer.size());
    EXPECT_FALSE(fallada.ok);
    EXPECT_EQ(fallada.text, "la biblioteca no té Computer");
}

TEST(PontClr, RespostesEstranyesNoEsCreuen) {
    struct Cas {
        const char* nom;
        std::uint32_t codi;
        std::u16string buffer;  // without its own NUL: the case adds one unless it fills the buffer
        bool amb_final;
        bool ok;
        std::string text;
    };
    const std::vector<Cas> casos{
        {"cap sensor", 0, u"", true, true, ""},
        {"fallada sense motiu", 1, u"", true, false, "error del pont sense motiu"},
        {"codi desconegut", 7, u"ok", true, false, "resposta desconeguda del pont (codi 7)"},
        {"sense final", 0, u"abcd", false, false, "resposta del pont sense final"},
        {"parells i sols", 1, u"\xd83d\xde00 \xd800", true, false, "\xF0\x9F\x98\x80 \xEF\xBF\xBD"},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.nom);
        std::u16string buffer = cas.buffer;
        if (cas.amb_final) buffer += u'\0';
        const auto resposta = llegir_resposta_pont(cas.codi, buffer.data(), buffer.size());
        EXPECT_EQ(resposta.ok, cas.ok);
        EXPECT_EQ(resposta.text, cas.text);
    }
    EXPECT_TRUE(sensors_de_resposta({true, ""}).sensors.empty());
    EXPECT_FALSE(sensors_de_resposta({true, ""}).error);
    EXPECT_EQ(sensors_de_resposta({false, "biblioteca no oberta"}).error, "biblioteca no oberta");
    for (const char* mal : {"61.0", "61,5\tA\tB", "calent\tA\tB", "\tA\tB"})
        EXPECT_EQ(sensors_de_resposta({true, mal}).error, "resposta del pont mal formada") << mal;
    EXPECT_EQ(utf8_a_utf16("a\xFF"
                           "b"),
              u"a\xFFFD"
              u"b");
}

TEST(PontClr, SenseRuntimeDiuPerQue) {
    const auto resposta =
        executar_pont_clr("C:\\Vardel\\VardelMonitorShim.dll", "obrir", "C:\\Vardel\\x.dll");
    EXPECT_FALSE(resposta.ok);
#ifdef _WIN32
    // Nothing but an opening starts the runtime.
    EXPECT_EQ(executar_pont_clr("C:\\Vardel\\VardelMonitorShim.dll", "tancar").text, "biblioteca no oberta");
    // Under Wine mscoree is turned off, as on a Windows without .NET Framework 4.
    EXPECT_EQ(resposta.text, "no es pot carregar mscoree.dll: cal el .NET Framework 4");
#else
    EXPECT_EQ(resposta.text, "el pont amb .NET només existeix a Windows");
#endif
}
