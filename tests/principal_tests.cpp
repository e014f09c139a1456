#include <gtest/gtest.h>

#include <QApplication>

#include "comu/estils.h"
#include "comu/inici_qt.h"

// Window tests need an application; they run on the offscreen platform.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vardel::preparar_qt_vardel();
    QApplication app(argc, argv);
    vardel::aplicar_aspecte_vardel(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
