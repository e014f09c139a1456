#include "comu/lectura_esdeveniments.h"

#include <gtest/gtest.h>

#include "comu/text.h"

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

}  // namespace
}  // namespace vardel
