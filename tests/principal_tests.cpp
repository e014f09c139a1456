#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "comu/estils.h"

// Window tests need an application; they run on the offscreen platform.
int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    vardel::aplicar_aspecte_vardel(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
