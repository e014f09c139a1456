#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "comu/reserva.h"

namespace vardel {
namespace {

TEST(Reserva, CadaPrestecTeElSeuObjecteIElReutilitza) {
    Reserva<int> r;
    int* primer = nullptr;
    {
        auto a = r.prendre();
        auto b = r.prendre();
        EXPECT_NE(&*a, &*b);  // two at once never share one
        primer = &*a;
    }
    auto c = r.prendre();
    auto d = r.prendre();
    // Both went back and are lent again, not built anew.
    EXPECT_TRUE(&*c == primer || &*d == primer);

    // Many threads at once: each sees its own object for the whole loan.
    std::vector<std::thread> fils;
    std::atomic<int> trepitjats{0};
    for (int i = 0; i < 8; ++i) {
        fils.emplace_back([&r, &trepitjats, i] {
            for (int k = 0; k < 2000; ++k) {
                auto p = r.prendre();
                *p = i;
                std::this_thread::yield();
                if (*p != i) trepitjats.fetch_add(1);
            }
        });
    }
    for (auto& f : fils) f.join();
    EXPECT_EQ(trepitjats.load(), 0);
}

}  // namespace
}  // namespace vardel
