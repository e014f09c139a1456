#include "comu/inici_qt.h"

#include <QByteArray>
#include <QtGlobal>

namespace vardel {

void preparar_qt_vardel() {
#if defined(Q_OS_WIN) && defined(Q_CC_MINGW)
    // Qt keeps the JIT stack of its regular expressions in a thread_local, and MinGW runs
    // thread_local destructors after it has freed the thread's storage: every worker that
    // matched one would crash as it ends. The interpreter gives the same matches.
    qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
#endif
}

}  // namespace vardel
