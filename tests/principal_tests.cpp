#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "comu/estils.h"
#include "comu/inici_qt.h"

namespace {

// VARDEL_LLETRA_SEGOE=<family>: "Segoe UI" and "Segoe UI Semibold" are drawn with that family, as
// the layout suite asks, so that layouts are measured with Windows' line heights or with other
// widths and heights than this machine's. The suite's own fontconfig may map them already; else
// (under Wine, or for another family) they are replaced here. A family that is not here stops
// the run, never measures the usual face under another name.
bool substituir_segoe() {
    const QString familia = qEnvironmentVariable("VARDEL_LLETRA_SEGOE");
    if (familia.isEmpty()) return true;
    for (const QString& segoe : {QStringLiteral("Segoe UI"), QStringLiteral("Segoe UI Semibold")}) {
        if (QFontInfo(QFont(segoe)).family() != familia) QFont::insertSubstitution(segoe, familia);
        const QString dibuixada = QFontInfo(QFont(segoe)).family();
        if (dibuixada == familia) continue;
        std::fprintf(stderr, "VARDEL_LLETRA_SEGOE: \"%s\" is drawn with %s, not %s\n", qPrintable(segoe),
                     qPrintable(dibuixada), qPrintable(familia));
        return false;
    }
    return true;
}

}  // namespace

// Window tests need an application; they run on the offscreen platform.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vardel::preparar_qt_vardel();
    QApplication app(argc, argv);
    // As the program: Qt's own texts in Catalan (a test of comu says whether they are).
    vardel::traduir_qt_vardel();
    if (!substituir_segoe()) return 1;
    vardel::aplicar_aspecte_vardel(app);
    // Qt's own dialogs keep their settings in the user's folder; a run keeps them in its own.
    const QTemporaryDir ajustos;
    if (!ajustos.isValid()) return 1;
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, ajustos.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
