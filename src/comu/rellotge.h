#pragma once

#include <QDateTime>
#include <chrono>
#include <thread>

#include "plataforma/substitucio.h"

namespace vardel {

// The one way time enters the program, so that confirmations, ages and periods are
// tested with a fake clock. Any thread.
class Rellotge : public plataforma::Facilitat<Rellotge> {
public:
    virtual std::chrono::steady_clock::time_point monotonic() const {
        return std::chrono::steady_clock::now();
    }
    // The current local date and time, with its offset.
    virtual QDateTime ara() const { return QDateTime::currentDateTime(); }
    // A short pause of the calling thread (a retry's wait); a fake returns at once.
    virtual void esperar(std::chrono::milliseconds durada) const { std::this_thread::sleep_for(durada); }
};

using SubstitucioRellotge = plataforma::Substitucio<Rellotge>;

}  // namespace vardel
