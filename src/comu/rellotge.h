#pragma once

#include <QDateTime>
#include <QTimeZone>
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
    // Holds the calling thread for `durada` (a worker's pause between two readings). Never
    // on the GUI thread.
    virtual void dormir(std::chrono::milliseconds durada) const { std::this_thread::sleep_for(durada); }
    // The zone local times are shown and read in.
    virtual QTimeZone zona() const { return QTimeZone::systemTimeZone(); }
};

using SubstitucioRellotge = plataforma::Substitucio<Rellotge>;

}  // namespace vardel
