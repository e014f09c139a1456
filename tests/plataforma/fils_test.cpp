#include "plataforma/fils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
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

namespace {

using vardel::plataforma::Fil;

TEST(Fils, UnirUnFilDesDeSiMateixFalla) {
    Fil fil;
    std::mutex mutex;
    std::condition_variable cv;
    bool assignat = false;
    std::atomic<bool> provat{false};
    std::error_code codi;
    {
        std::lock_guard bloc(mutex);
        fil = Fil([&] {
            {
                std::unique_lock espera(mutex);
                cv.wait(espera, [&] { return assignat; });
            }
            try {
                fil.join();
            } catch (const std::system_error& e) {
                codi = e.code();
            }
            provat = true;
        });
        assignat = true;
    }
    cv.notify_all();
    while (!provat.load()) std::this_thread::yield();
    fil.join();
    EXPECT_EQ(codi, std::errc::resource_deadlock_would_occur);
    EXPECT_FALSE(fil.joinable());
}

TEST(Fils, UnirEsperaElCosIElFilMogutEsUneixDesDelNouLloc) {
    int valor = 0;
    Fil fil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        valor = 7;
    });
    Fil mogut(std::move(fil));
    EXPECT_FALSE(fil.joinable());
    ASSERT_TRUE(mogut.joinable());
    mogut.join();
    EXPECT_EQ(valor, 7);
    EXPECT_FALSE(mogut.joinable());
    for (const bool unir : {true, false}) {
        try {
            unir ? mogut.join() : mogut.detach();
            ADD_FAILURE() << "un fil sense cos no s'uneix ni es deixa anar";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::invalid_argument);
        }
    }
}

}  // namespace
