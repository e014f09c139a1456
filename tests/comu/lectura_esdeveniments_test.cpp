#include "comu/lectura_esdeveniments.h"

#include <gtest/gtest.h>

#include "comu/emmascarament.h"
#include "comu/text.h"
#include "suport/formes_clau.h"
#include "suport/powershell_fals.h"

namespace vardel {
namespace {

using nlohmann::json;

struct Esperat {
    std::size_t elements = 0;
    bool error = false;
    bool forma_inesperada = false;
    bool sense_sobre = false;
};

void comprovar(const json& valor, SenseSobre mode, const Esperat& e) {
    SCOPED_TRACE(valor.dump() + (mode == SenseSobre::Exigit ? " (sobre exigit)" : " (llista nua)"));
    const RespostaEsdeveniments r = interpretar_esdeveniments(valor, mode);
    EXPECT_EQ(r.elements.size(), e.elements);
    EXPECT_EQ(r.error.has_value(), e.error) << (r.error ? u8(*r.error) : std::string());
    EXPECT_EQ(r.forma_inesperada, e.forma_inesperada);
    EXPECT_EQ(r.sense_sobre, e.sense_sobre);
    if (r.sense_sobre) {
        EXPECT_EQ(r.error, TEXT_SENSE_SOBRE_ESDEVENIMENTS);
    }
}

TEST(LecturaEsdeveniments, ElSobreIElQueNoEnTe) {
    const json un = {{"Id", 41}};
    const json sobre_buit = {{"Events", json::array()}, {"Error", nullptr}, {"ErrorId", nullptr}};
    const json sobre_dos = {{"Events", {un, un}}, {"Error", nullptr}, {"ErrorId", nullptr}};
    const json cap_coincidencia = {{"Events", json::array()},
                                   {"Error", "No se encontraron eventos"},
                                   {"ErrorId", "NoMatchingEventsFound,Microsoft.PowerShell.Commands.GetWinEventCommand"}};
    const json denegat = {{"Events", json::array()}, {"Error", "Acceso denegado"}, {"ErrorId", "UnauthorizedAccess"}};
    const json events_text = {{"Events", "x"}, {"Error", nullptr}, {"ErrorId", nullptr}};
    const json sense_events = {{"Error", nullptr}, {"ErrorId", nullptr}};

    // What the envelope says is read the same by every reader.
    for (const SenseSobre mode : {SenseSobre::LlistaNua, SenseSobre::Exigit}) {
        comprovar(sobre_buit, mode, {});
        comprovar(sobre_dos, mode, {.elements = 2});
        comprovar(cap_coincidencia, mode, {});
        comprovar(denegat, mode, {.error = true});
        comprovar(events_text, mode, {.forma_inesperada = true});
    }

    // A reader whose own rule reads a bare list or record as the events (and no output,
    // which reaches it as an empty list, as none); a null or a scalar is no list of events.
    comprovar(json::array(), SenseSobre::LlistaNua, {});
    comprovar(json::array({un, un, un}), SenseSobre::LlistaNua, {.elements = 3});
    comprovar(un, SenseSobre::LlistaNua, {.elements = 1});
    comprovar(nullptr, SenseSobre::LlistaNua, {.forma_inesperada = true});
    comprovar(7, SenseSobre::LlistaNua, {.forma_inesperada = true});
    comprovar("text", SenseSobre::LlistaNua, {.forma_inesperada = true});
    comprovar(sense_events, SenseSobre::LlistaNua, {});

    // Where the envelope is the evidence, nothing else stands for "no events".
    for (const json& sense : {json::array(), json::array({un}), un, json(nullptr), json(7), sense_events})
        comprovar(sense, SenseSobre::Exigit, {.error = true, .sense_sobre = true});
}

// Whatever an event or the query's error quotes, no reader gets a recovery password from it.
TEST(LecturaEsdeveniments, CapTextMostraUnaClau) {
    proves::PowerShellFals ps;
    const QString script = QStringLiteral("Get-WinEvent -LogName System");
    for (const proves::FormaClau& f : proves::formes_clau(false)) {
        SCOPED_TRACE(u8(f.nom));
        const json sobre = {{"Events", {{{"Id", 41}, {"Message", u8(f.text)}, {"Data", {u8(f.text)}}}}},
                            {"Error", nullptr},
                            {"ErrorId", nullptr}};
        ps.respondre(u8(script), proves::acabat(0, sobre.dump()));
        RespostaEsdeveniments r = llegir_esdeveniments_ps(script, 10, {});
        ASSERT_EQ(r.elements.size(), 1u);
        EXPECT_EQ(r.elements[0]["Id"], 41);
        for (const json& t : {r.elements[0]["Message"], r.elements[0]["Data"][0]}) {
            EXPECT_TRUE(proves::sense_digits_de_clau(qs(t.get<std::string>()))) << t.get<std::string>();
            EXPECT_TRUE(qs(t.get<std::string>()).contains(CLAU_OCULTA));
        }

        ps.respondre(u8(script),
                     proves::acabat(
                         0, json{{"Events", json::array()}, {"Error", u8(f.text)}, {"ErrorId", "X"}}.dump()));
        r = llegir_esdeveniments_ps(script, 10, {});
        ASSERT_TRUE(r.error);
        EXPECT_TRUE(proves::sense_digits_de_clau(*r.error)) << u8(*r.error);
        ps.respondre(u8(script), proves::acabat(1, "", u8(f.text)));
        r = llegir_esdeveniments_ps(script, 10, {});
        ASSERT_TRUE(r.error);
        EXPECT_TRUE(proves::sense_digits_de_clau(*r.error)) << u8(*r.error);
    }
}

}  // namespace
}  // namespace vardel
