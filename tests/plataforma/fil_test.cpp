/*
 * Checks joining at its edges: a thread that joins itself gets an error and stays joinable from
 * outside, and a moved thread is joined through its new object.
 */
#include "plataforma/fils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// The program's own thread as both systems give it; also built into the Windows layer's suite.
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
        // Held across the assignment, so the new thread, which waits for assignat under this
        // mutex, cannot touch fil while it is still being assigned.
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
    // Runs only once provat is set, so it never overlaps the thread's own join on the same object.
    fil.join();
    EXPECT_EQ(codi, std::errc::resource_deadlock_would_occur);
    EXPECT_FALSE(fil.joinable());
}

TEST(Fils, UnirEsperaElCosIElFilMogutEsUneixDesDelNouLloc) {
    int valor = 0;
    Fil fil([&] {
        // Gives a join that returned early the chance to read 0 instead of 7.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        valor = 7;
    });
    Fil mogut(std::move(fil));
    EXPECT_FALSE(fil.joinable());
    ASSERT_TRUE(mogut.joinable());
    mogut.join();
    EXPECT_EQ(valor, 7);
    EXPECT_FALSE(mogut.joinable());
    // mogut is already joined, so both calls must throw.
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
