#include <gtest/gtest.h>

#include "comu/executors.h"
#include "comu/json.h"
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
    };
    for (const Cas& c : casos) {
        QString error;
        EXPECT_FALSE(analitzar_json(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// A cut answer through the shared runner, at every byte of the password it carries: the error
// says where it stopped and shows nothing of what it read.
TEST(ErrorJson, UnaRespostaTalladaNoMostraLaClau) {
    PowerShellFals ps;
    const std::string sencer =
        "[{\"Id\":845,\"Message\":\"Recovery password: " + u8(CLAU) + ".\"}]";
    const std::size_t inici = sencer.find("111122");
    for (std::size_t tall = inici + 1; tall <= inici + static_cast<std::size_t>(CLAU.size()); ++tall) {
        ps.respondre("Get-WinEvent", acabat(0, sencer.substr(0, tall)));
        const RespostaPowerShell r = _ps_json_readonly(u"Get-WinEvent"_s);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(*r.error, u"No s'ha pogut interpretar la resposta de Windows: JSON incomplet: s'acaba a la línia 1, "
                            u"columna %1."_s.arg(tall + 1));
        EXPECT_FALSE(r.error->contains(u"Recovery"_s));
        sense_clau(*r.error);
    }
}

}  // namespace
