#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// A test of what must never block (a FIFO in a file's place): when the scope has not ended
// within `limit`, the process is ended with a message naming `que`, so that a regression fails
// the suite instead of holding it for ever. Nothing else can free a thread stuck in a system
// call.
namespace vardel::proves {

class Vigilant {
public:
    Vigilant(std::string que, std::chrono::milliseconds limit)
        : que_(std::move(que)), fil_([this, limit] {
              std::unique_lock bloc(m_);
              if (cv_.wait_for(bloc, limit, [this] { return acabat_; })) return;
              std::fprintf(stderr, "\nWATCHDOG: %s did not end within %lld ms; the test is stopped.\n", que_.c_str(),
                           static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::_Exit(3);
          }) {}
    ~Vigilant() {
        {
            const std::lock_guard g(m_);
            acabat_ = true;
        }
        cv_.notify_all();
        fil_.join();
    }
    Vigilant(const Vigilant&) = delete;
    Vigilant& operator=(const Vigilant&) = delete;

private:
    std::string que_;
    std::mutex m_;
    std::condition_variable cv_;
    bool acabat_ = false;
    std::thread fil_;
};

}  // namespace vardel::proves
