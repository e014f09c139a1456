#include "comu/inici_qt.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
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

QString carpeta_traduccions_qt_vardel() {
#ifdef Q_OS_WIN
    // Never Qt's own idea of the folder: qt.conf or the build's prefix could name one a user
    // can write, and the program may run elevated.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}

bool traduir_qt_vardel() {
    if (QCoreApplication::instance() == nullptr) return false;
    // Qt's own dates and numbers in Catalan too, whatever the system's locale.
    QLocale::setDefault(QLocale(QLocale::Catalan, QLocale::Spain));
    auto* traductor = new QTranslator(QCoreApplication::instance());
    const QString fitxer = QDir(carpeta_traduccions_qt_vardel()).filePath(QStringLiteral("qtbase_ca.qm"));
    if (!traductor->load(fitxer) || !QCoreApplication::installTranslator(traductor)) {
        delete traductor;
        return false;
    }
    return true;
}

}  // namespace vardel
