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

// VARDEL_LLETRA_SEGOE=<family> draws "Segoe UI" and "Segoe UI Semibold" with that family, as
// Wine draws a serif face where they are asked for: layouts are measured with other widths and
// heights than this machine's. A family that is not here stops the run, never measures the
// usual face under another name.
bool substituir_segoe() {
    const QString familia = qEnvironmentVariable("VARDEL_LLETRA_SEGOE");
    if (familia.isEmpty()) return true;
    for (const QString& segoe : {QStringLiteral("Segoe UI"), QStringLiteral("Segoe UI Semibold")})
        QFont::insertSubstitution(segoe, familia);
    const QString dibuixada = QFontInfo(QFont(QStringLiteral("Segoe UI"))).family();
    if (dibuixada == familia) return true;
    std::fprintf(stderr, "VARDEL_LLETRA_SEGOE: \"Segoe UI\" is drawn with %s, not %s\n",
                 qPrintable(dibuixada), qPrintable(familia));
    return false;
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
