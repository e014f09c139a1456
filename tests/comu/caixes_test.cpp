#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "comu/missatges.h"
#include "suport/espera.h"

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

// The window laid out again while its box is shown (a module is maximised a moment after it
// opens, and may open its box before): the box moves with the window's middle.
TEST(Caixes, UnaCaixaSegueixLaSevaFinestraQuanEsReparteix) {
    QWidget finestra;
    finestra.setGeometry(30, 40, 640, 420);
    finestra.show();
    QRect caixa;
    QRect lloc_finestra;
    QTimer::singleShot(0, [&] {
        auto* mostrada = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (mostrada == nullptr) return;
        finestra.setGeometry(0, 0, 1200, 700);
        // A window system places a window when it can, and may pass through other places on
        // the way: where the box settles is looked at.
        proves::esperar_que(
            [&] {
                caixa = mostrada->frameGeometry();
                lloc_finestra = finestra.frameGeometry();
                return lloc_finestra.width() >= 1200 &&
                       (caixa.center() - lloc_finestra.center()).manhattanLength() <= 2;
            },
            2000);
        mostrada->accept();
    });
    missatge_error(&finestra, u"Vardel"_s, u"No s'ha pogut llegir la xarxa."_s);
    ASSERT_TRUE(caixa.isValid()) << "no box was shown";
    // Where the window was moved to, not where it was.
    EXPECT_GE(lloc_finestra.width(), 1200);
    EXPECT_LE(std::abs(caixa.center().x() - lloc_finestra.center().x()), 2)
        << caixa.center().x() << " against " << lloc_finestra.center().x();
    EXPECT_LE(std::abs(caixa.center().y() - lloc_finestra.center().y()), 2)
        << caixa.center().y() << " against " << lloc_finestra.center().y();
}

}  // namespace
}  // namespace vardel
