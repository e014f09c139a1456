#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "comu/missatges.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

// A box stands on the centre of the window that opened it, however long its text: Qt places it
// before it takes its final size.
TEST(Caixes, UnaCaixaEsCentraSobreLaSevaFinestra) {
    QWidget finestra;
    finestra.setGeometry(30, 40, 740, 520);
    finestra.show();
    const std::vector<QString> textos{
        u"Fet."_s,
        u"No s'ha pogut analitzar la ruta:\n\nC:\\Users\\Usuari\\Documents\\Projectes de l'oficina\\"
        u"Carpeta amb un nom prou llarg per fer créixer la caixa\\informe_final_del_trimestre.docx"_s,
    };
    for (const QString& text : textos) {
        SCOPED_TRACE(text.toStdString());
        QRect caixa;
        QTimer::singleShot(0, [&] {
            auto* mostrada = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (mostrada == nullptr) return;
            caixa = mostrada->geometry();
            mostrada->accept();
        });
        missatge_error(&finestra, u"Vardel"_s, text);
        ASSERT_TRUE(caixa.isValid()) << "no box was shown";
        EXPECT_LE(std::abs(caixa.center().x() - finestra.geometry().center().x()), 2)
            << caixa.center().x() << " against " << finestra.geometry().center().x();
        EXPECT_LE(std::abs(caixa.center().y() - finestra.geometry().center().y()), 2)
            << caixa.center().y() << " against " << finestra.geometry().center().y();
    }
}

}  // namespace
}  // namespace vardel
