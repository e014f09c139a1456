#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace vardel::proves {

// Runs the event loop (deferred deletes included, which need it outside a running loop)
// until `condicio` holds or `ms` pass; gives the condition's last value.
inline bool esperar_que(const std::function<bool()>& condicio, int ms = 15000) {
    QElapsedTimer rellotge;
    rellotge.start();
    while (!condicio()) {
        if (rellotge.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace vardel::proves
