#include "plataforma/fils.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "suport/afinitat.h"

#if defined(__linux__)
#include <pthread.h>

namespace {

std::string nom_en_un_fil(const std::string& nom) {
    std::string llegit;
    std::thread fil([&] {
        vardel::plataforma::anomenar_fil_actual(nom);
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        llegit = buffer;
    });
    fil.join();
    return llegit;
}

TEST(Fils, NomTallatAlLimitDelNucliSenseTrencarCaracters) {
    EXPECT_EQ(nom_en_un_fil("VardelXarxa"), "VardelXarxa");
    EXPECT_EQ(nom_en_un_fil("VardelRestauracioWindows"), "VardelRestaurac");
    // 14 ASCII bytes then "ó" (two bytes): the cut falls before it, not inside it.
    EXPECT_EQ(nom_en_un_fil("VardelAbcdefgh\xc3\xb3"), "VardelAbcdefgh");
    EXPECT_EQ(nom_en_un_fil("VardelAbcdefg\xc3\xb3z"), "VardelAbcdefg\xc3\xb3");
}

// A container or `taskset` leaves the process fewer processors than the machine has.
TEST(Fils, ProcessadorsDisponiblesSonElsDeLaMascaraDAfinitat) {
    EXPECT_EQ(vardel::proves::amb_processadors(1, vardel::plataforma::processadors_disponibles), 1u);
    const unsigned tots = vardel::plataforma::processadors_disponibles();
    ASSERT_GE(tots, 1u);
    if (tots > 3) {
        EXPECT_EQ(vardel::proves::amb_processadors(3, vardel::plataforma::processadors_disponibles), 3u);
    }
    EXPECT_EQ(vardel::proves::amb_processadors(tots, vardel::plataforma::processadors_disponibles), tots);
}

}  // namespace
#endif
