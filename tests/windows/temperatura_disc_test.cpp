#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>

#include "plataforma/temperatura_disc.h"

using namespace vardel::plataforma;

TEST(TemperaturaDisc, Peticio) {
    const std::vector<std::uint8_t> p = peticio_temperatura_disc();
    ASSERT_EQ(p.size(), 12u);
    EXPECT_EQ(p[0], 52);
    for (std::size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(ruta_disc_fisic(3), "\\\\.\\PhysicalDrive3");
}

// A drive that does not exist: the open fails with the system's code, nothing hangs.
TEST(TemperaturaDisc, DiscInexistent) {
    const ConsultaTemperaturaDisc c =
        TemperaturaDisc::actual().consultar(97, std::chrono::milliseconds(10000));
    EXPECT_EQ(c.estat, ConsultaTemperaturaDisc::Estat::NoObert);
    EXPECT_NE(c.codi, 0u);
    EXPECT_TRUE(c.dades.empty());
}

// The first drive: whatever the system implements, the call comes back with one of the
// documented outcomes, and an answer never holds more than the buffer.
TEST(TemperaturaDisc, PrimerDiscSenseDretsDAcces) {
    const ConsultaTemperaturaDisc c =
        TemperaturaDisc::actual().consultar(0, std::chrono::milliseconds(10000));
    switch (c.estat) {
        case ConsultaTemperaturaDisc::Estat::Respost:
            EXPECT_LE(c.dades.size(), 4096u);
            break;
        case ConsultaTemperaturaDisc::Estat::NoObert:
        case ConsultaTemperaturaDisc::Estat::NoSuportat:
            EXPECT_NE(c.codi, 0u);
            break;
        default:
            ADD_FAILURE() << "estat " << static_cast<int>(c.estat);
    }
}
