#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>
#include <cstdio>

#include "comu/estils.h"
#include "plataforma/entorn.h"

int main(int argc, char** argv) {
    vardel::plataforma::endurir_proces();
    if (!vardel::plataforma::hi_ha_pantalla()) {
        std::fputs("Lurvia Vardel necessita una pantalla gràfica: no s'ha trobat cap (DISPLAY o WAYLAND_DISPLAY).\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(vardel::full_estil_vardel());
    QMainWindow finestra;
    finestra.setWindowTitle(QStringLiteral("Lurvia Vardel - Quelt"));
    finestra.resize(1100, 720);
    finestra.show();
    return QApplication::exec();
}
