#include <gtest/gtest.h>

#include "comu/executors.h"
#include "comu/json.h"
#include "comu/lloc_json.h"
#include "comu/text.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

namespace {

const QString CLAU = u"111122-333344-555566-777788-999900-121212-343434-565656"_s;

void sense_clau(const QString& text) {
    for (const QString& g : CLAU.split(u'-')) EXPECT_FALSE(text.contains(g)) << u8(g) << " a: " << u8(text);
}

TEST(ErrorJson, DiuOnHaFalladaSenseCitarLaResposta) {
    struct Cas {
        std::string text;
        QString error;
    };
    const Cas casos[] = {
        {"[1,2", u"JSON incomplet: s'acaba a la línia 1, columna 5."_s},
        {"WARNING: x\n{\"a\":1}", u"JSON no vàlid a la línia 1, columna 1."_s},
        {"[1,\n 2,\n x]", u"JSON no vàlid a la línia 3, columna 2."_s},
        // Columns count characters, not bytes.
        {"[\"\xC3\xA9\xC3\xA9\", x]", u"JSON no vàlid a la línia 1, columna 8."_s},
        {"[1] 2", u"JSON no vàlid a la línia 1, columna 5."_s},
        {"[1e999999]", u"JSON no vàlid."_s},
        {"", u"JSON incomplet: s'acaba a la línia 1, columna 1."_s},
        // The parser takes a NUL for the end of the text: what follows one is never dropped.
        {std::string("{\"a\":1}\0{\"b\":2}", 15), u"JSON no vàlid a la línia 1, columna 8."_s},
        {std::string("[1,\n 2]\n\0\0\0", 11), u"JSON no vàlid a la línia 3, columna 1."_s},
        {std::string("[\"\xC3\xA9\"] \0", 8), u"JSON no vàlid a la línia 1, columna 7."_s},
        {std::string("\0[1]", 4), u"JSON no vàlid a la línia 1, columna 1."_s},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        QString error;
        EXPECT_FALSE(analitzar_json(c.text, &error));
        EXPECT_EQ(error, c.error);
        QString error_ordenat;
        EXPECT_FALSE(analitzar_json_ordenat(c.text, &error_ordenat));
        EXPECT_EQ(error_ordenat, c.error);
    }
    // Blanks around the value are no more than blanks.
    EXPECT_TRUE(analitzar_json(std::string_view(" \r\n\t[1] \r\n\t ")));
    EXPECT_EQ(resta_despres_del_json("[1]"), std::nullopt);
}

// A cut answer through the shared runner, at every byte of the password it carries: the error
// says where it stopped and shows nothing of what it read.
TEST(ErrorJson, UnaRespostaTalladaNoMostraLaClau) {
    PowerShellFals ps;
    const std::string sencer = "[{\"Id\":845,\"Message\":\"Recovery password: " + u8(CLAU) + ".\"}]";
    const std::size_t inici = sencer.find("111122");
    for (std::size_t tall = inici + 1; tall <= inici + static_cast<std::size_t>(CLAU.size()); ++tall) {
        ps.respondre("Get-WinEvent", acabat(0, sencer.substr(0, tall)));
        const RespostaPowerShell r = _ps_json_readonly(u"Get-WinEvent"_s);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(*r.error,
                  u"No s'ha pogut interpretar la resposta de Windows: JSON incomplet: s'acaba a la línia 1, "
                  u"columna %1."_s.arg(tall + 1));
        EXPECT_FALSE(r.error->contains(u"Recovery"_s));
        sense_clau(*r.error);
    }
}

}  // namespace
