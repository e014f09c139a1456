#include "core/sala_moduls.h"
#include "suport/espera.h"
#include "suport/gestor_finestres.h"
#include "suport/powershell_fals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "comu/finestra_modul.h"
#include "comu/politica_finestres.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::esperar_que;
using proves::GestorFinestres;

QPushButton* boto_per_text(QWidget* sala, const QString& text) {
    for (QPushButton* b : sala->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

// The module window the room opened with that title's end, once its reading has ended.
QPointer<FinestraModul> modul_llegit(const QString& final_titol) {
    QPointer<FinestraModul> trobat;
    esperar_que(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* f = dynamic_cast<FinestraModul*>(w);
                if (f != nullptr && f->isVisible() && f->windowTitle().startsWith(u"Lurvia Vardel"_s) &&
                    f->windowTitle().endsWith(final_titol) && !f->ocupat())
                    trobat = f;
            }
            return !trobat.isNull();
        },
        15000);
    return trobat;
}

// Answers the message box that shows while it lives, as a user would: once the window manager
// has it active, Return pressed on the X server. Keeps where it stood against its window.
class CaixaAtesa : public QObject {
public:
    explicit CaixaAtesa(GestorFinestres& gestor) : gestor_(gestor) {
        connect(&rellotge_, &QTimer::timeout, this, [this] { atendre(); });
        rellotge_.start(100);
    }
    bool atesa = false;
    QString titol;
    QString activa;
    QRect caixa;
    QRect finestra;

private:
    void atendre() {
        auto* mostrada = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (ocupat_ || atesa || mostrada == nullptr || !mostrada->isVisible()) return;
        ocupat_ = true;
        titol = mostrada->windowTitle();
        gestor_.esperar_activa(titol, 5000);
        activa = gestor_.activa();
        // Where it settles once the window manager has placed both (the module may still be
        // being maximised), as a user sees it.
        const QWidget* pare = mostrada->parentWidget() != nullptr ? mostrada->parentWidget()->window() : nullptr;
        const auto mirar = [&] {
            caixa = mostrada->frameGeometry();
            if (pare != nullptr) finestra = pare->frameGeometry();
            return (caixa.center() - finestra.center()).manhattanLength() <= 4;
        };
        proves::esperar_que(mirar, 8000);
        atesa = gestor_.tecla(u"Return"_s);
        ocupat_ = false;
    }

    GestorFinestres& gestor_;
    QTimer rellotge_;
    bool ocupat_ = false;
};

// Under openbox (tests/amb_gestor_finestres), as the program shows itself on Linux and as the
// Windows program under Wine: what the room opens is the active window above it, its box in the
// middle of it, and the keys go where the user sees the focus.
TEST(SalaAmbGestorDeFinestres, ElQueObreLaSalaEsLaFinestraActivaDamunt) {
    std::optional<GestorFinestres> gestor = GestorFinestres::de_l_entorn();
    if (!gestor) GTEST_SKIP() << "fora de tests/amb_gestor_finestres";
    instal_lar_politica_finestres_vardel();
    proves::PowerShellFals ps;
    ps.respondre_fixture("Win32_PnPSignedDriver", u"inventory/controladors.json");

    QWidget principal;
    principal.setWindowTitle(u"Lurvia Vardel - Principal"_s);
    excloure_de_politica_vardel(&principal);
    principal.setGeometry(60, 60, 900, 600);
    principal.show();
    QPointer<QWidget> sala = crear_sala_moduls_vardel(&principal, moduls_sala_vardel());
    const QString titol_sala = u"Lurvia Vardel - Sala de diagnosi"_s;
    ASSERT_TRUE(gestor->esperar_activa(titol_sala, 15000)) << "activa: " << gestor->activa().toStdString();
    // Laid out by the policy (maximised) before the user clicks, or the click would land where a
    // button was.
    QRect lloc;
    int quieta = 0;
    ASSERT_TRUE(esperar_que([&] {
        const QRect ara = sala->frameGeometry();
        quieta = ara == lloc && sala->isMaximized() ? quieta + 1 : 0;
        lloc = ara;
        QThread::msleep(50);
        return quieta >= 6;
    })) << "la sala no s'ha quedat quieta";

    auto clicar_boto = [&](const QString& text) {
        QPushButton* b = boto_per_text(sala, text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        ASSERT_TRUE(gestor->clicar(b->mapToGlobal(b->rect().center()))) << text.toStdString();
    };
    // The module in front of the room, active; Escape goes to it, and the room comes back.
    auto davant_i_tancat = [&](const QPointer<FinestraModul>& modul) {
        ASSERT_TRUE(modul);
        const QString titol = modul->windowTitle();
        EXPECT_TRUE(gestor->esperar_activa(titol)) << "activa: " << gestor->activa().toStdString();
        const QStringList pila = gestor->apilament();
        EXPECT_TRUE(pila.contains(titol_sala) && pila.lastIndexOf(titol) > pila.lastIndexOf(titol_sala))
            << pila.join(u" < "_s).toStdString();
        ASSERT_TRUE(gestor->tecla(u"Escape"_s));
        EXPECT_TRUE(esperar_que([&] { return modul.isNull() || !modul->isVisible(); }, 5000)) << titol.toStdString();
        EXPECT_TRUE(gestor->esperar_activa(titol_sala)) << "activa: " << gestor->activa().toStdString();
        ASSERT_TRUE(sala);
    };

    // A module whose reading ends with a list.
    clicar_boto(u"Controladors"_s);
    const QPointer<FinestraModul> controladors = modul_llegit(u"Controladors Windows"_s);
    davant_i_tancat(controladors);

    // A module whose reading fails: its error box in the middle of it, active, then the module.
    {
        CaixaAtesa atesa(*gestor);
        clicar_boto(u"Xarxa"_s);
        ASSERT_TRUE(esperar_que([&] { return atesa.atesa; }, 20000)) << "cap caixa d'error";
        EXPECT_EQ(atesa.activa, atesa.titol);
        ASSERT_TRUE(atesa.finestra.isValid());
        EXPECT_LE(std::abs(atesa.caixa.center().x() - atesa.finestra.center().x()), 8)
            << "caixa " << atesa.caixa.center().x() << ", finestra " << atesa.finestra.center().x();
        EXPECT_LE(std::abs(atesa.caixa.center().y() - atesa.finestra.center().y()), 8)
            << "caixa " << atesa.caixa.center().y() << ", finestra " << atesa.finestra.center().y();
    }
    const QPointer<FinestraModul> xarxa = modul_llegit(u"Xarxa i connexions"_s);
    davant_i_tancat(xarxa);

    // And the next Escape closes the room, not the main window.
    ASSERT_TRUE(sala);
    ASSERT_TRUE(gestor->tecla(u"Escape"_s));
    EXPECT_TRUE(esperar_que([&] { return sala.isNull(); }, 5000));
    EXPECT_TRUE(principal.isVisible());
    delete controladors.data();
    delete xarxa.data();
}

}  // namespace
}  // namespace vardel
