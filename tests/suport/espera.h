#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "comu/treball.h"

// Waiting in tests without fixed pauses: on a condition, or until every worker has ended
// and its hand-off has been taken.
namespace vardel::proves {

inline void processar_esdeveniments() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop (deferred deletes included, which need it outside a running loop),
// taking ready hand-offs at once, until `condicio` holds or `ms` pass; gives the
// condition's last value. `ms` only bounds a test that would otherwise hang.
inline bool esperar_que(const std::function<bool()>& condicio, int ms = 15000) {
    QElapsedTimer rellotge;
    rellotge.start();
    while (!condicio()) {
        if (rellotge.elapsed() > ms) return false;
        processar_esdeveniments();
        consultar_treballs_ara();
        if (condicio()) break;
        QThread::msleep(1);
    }
    return true;
}

// Until no worker is alive and every hand-off has been handed over or dropped.
inline bool esperar_treballs(int ms = 15000) {
    return esperar_que([] { return treballadors_vius() == 0 && treballs_pendents() == 0; }, ms);
}

}  // namespace vardel::proves
