// The keyboard and the windows' order: the quick cards as buttons, Escape in the analyser's
// secondary windows, the focus of a button that goes grey, the module room coming back to
// the front, and the equal columns of "Com funciona".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "comu/ginys.h"
#include "comu/politica_finestres.h"
#include "core/obridors.h"
#include "core/sala_moduls.h"
#include "core/vardel_app.h"
#include "space/analitzador_espai_finestra.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/falsos.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::esperar_que;

void assentar() {
    for (int i = 0; i < 4; ++i) proves::processar_esdeveniments();
}

void tecla(QWidget* w, int k) {
    QKeyEvent prem(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &prem);
    QKeyEvent deixa(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &deixa);
}

void ratoli(QWidget* w, QEvent::Type tipus, QPoint on) {
    QMouseEvent e(tipus, QPointF(on), w->mapToGlobal(QPointF(on)), Qt::LeftButton,
                  tipus == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Escape as the user presses it: to the window's focus widget, through its shortcuts.
void escapar(QWidget* finestra) {
    finestra->activateWindow();
    assentar();
    QWidget* desti = finestra->focusWidget() != nullptr ? finestra->focusWidget() : finestra;
    QKeyEvent prem(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(desti, &prem);
    QKeyEvent tecla_esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(desti, &tecla_esc);
    assentar();
}

TEST(TargetesRapides, PrenenElFocusIObrenAmbRetornIEspai) {
    proves::DialegsGuionats caixes;
    VardelApp app(false);
    QFrame* bateria = app.quick_cards.at(u"battery"_s).box;
    EXPECT_EQ(bateria->focusPolicy(), Qt::StrongFocus);
    // The card's opener: the battery window, over the main window.
    const auto finestres = [] {
        std::vector<QWidget*> w;
        for (QWidget* f : QApplication::topLevelWidgets()) {
            if (f->isVisible() && f->windowTitle().contains(u"Bateria i energia"_s)) w.push_back(f);
        }
        return w;
    };
    const auto obertes = [&] { return finestres().size(); };

    tecla(bateria, Qt::Key_Return);
    EXPECT_EQ(obertes(), 1u);
    tecla(bateria, Qt::Key_Space);
    EXPECT_EQ(obertes(), 2u);
    tecla(bateria, Qt::Key_Enter);
    EXPECT_EQ(obertes(), 3u);
    // Another key opens nothing.
    tecla(bateria, Qt::Key_A);
    EXPECT_EQ(obertes(), 3u);
    for (QWidget* f : finestres()) f->close();
    proves::esperar_treballs();
}

TEST(TargetesRapides, ObrenEnDeixarAnarDinsLaTargeta) {
    proves::DialegsGuionats caixes;
    VardelApp app(false);
    QFrame* xarxa = app.quick_cards.at(u"network"_s).box;
    xarxa->resize(200, 80);

    // A press alone opens nothing; its release inside the card opens it.
    ratoli(xarxa, QEvent::MouseButtonPress, {20, 20});
    EXPECT_TRUE(caixes.vistes().empty());
    ratoli(xarxa, QEvent::MouseButtonRelease, {30, 25});
    EXPECT_EQ(caixes.vistes().size(), 1u);

    // Pressed, dragged away and released outside: nothing.
    ratoli(xarxa, QEvent::MouseButtonPress, {20, 20});
    ratoli(xarxa, QEvent::MouseButtonRelease, {260, 20});
    EXPECT_EQ(caixes.vistes().size(), 1u);

    // A release without its press on the card (pressed elsewhere) opens nothing either.
    ratoli(xarxa, QEvent::MouseButtonRelease, {30, 25});
    EXPECT_EQ(caixes.vistes().size(), 1u);
}

TEST(FocusDesactivat, UnBotoQueEsDesactivaDonaElFocusATancar) {
    QWidget finestra;
    auto* accio = new QPushButton(u"Analitzar"_s, &finestra);
    auto* altra = new QPushButton(u"Buscar duplicats"_s, &finestra);
    QPushButton* tancar = boto_tancar(&finestra);
    auto* l = new QHBoxLayout(&finestra);
    for (QWidget* w :
         {static_cast<QWidget*>(accio), static_cast<QWidget*>(altra), static_cast<QWidget*>(tancar)})
        l->addWidget(w);
    finestra.show();
    finestra.activateWindow();
    assentar();

    accio->setFocus();
    ASSERT_EQ(finestra.focusWidget(), accio);
    desactivar_boto(accio);
    EXPECT_FALSE(accio->isEnabled());
    // Not the next action in the chain: the harmless "Tancar".
    EXPECT_EQ(finestra.focusWidget(), tancar);

    // Without a harmless widget, the window itself keeps the focus.
    tancar->hide();
    altra->setFocus();
    ASSERT_EQ(finestra.focusWidget(), altra);
    desactivar_boto(altra);
    EXPECT_EQ(finestra.focusWidget(), &finestra);

    // A button without the focus is only disabled.
    auto* tercer = new QPushButton(u"Veure"_s, &finestra);
    l->addWidget(tercer);
    desactivar_boto(tercer);
    EXPECT_FALSE(tercer->isEnabled());
    EXPECT_EQ(finestra.focusWidget(), &finestra);
}

class AnalitzadorTeclat : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporal.isValid());
        entorn.windows = false;
        ASSERT_TRUE(QDir().mkpath(temporal.filePath(u"unitat/carpeta"_s)));
        QFile f(temporal.filePath(u"unitat/carpeta/a.bin"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'a'));
    }
    QTemporaryDir temporal;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> amb_entorn{entorn};
    proves::DialegsGuionats caixes;
};

TEST_F(AnalitzadorTeclat, EscapeTancaLesFinestresSecundaries) {
    QWidget pare;
    auto* analitzador = new AnalitzadorEspai(&pare, temporal.filePath(u"unitat"_s));
    analitzador->establir_ruta_historial(temporal.filePath(u"historial.json"_s));
    analitzador->show();
    for (int i = 0; i < 2; ++i) {
        analitzador->iniciar();
        ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat(); }));
    }
    const std::vector<std::pair<QString, std::function<void()>>> secundaries{
        {u"Què convé revisar"_s, [&] { analitzador->veure_detalls_revisio(); }},
        {u"Diagnòstic Windows"_s, [&] { analitzador->diagnostic_windows(); }},
        {u"Abans / després"_s, [&] { analitzador->veure_abans_despres(); }},
    };
    for (const auto& [nom, obrir] : secundaries) {
        const QWidgetList abans = QApplication::topLevelWidgets();
        obrir();
        assentar();
        QPointer<QWidget> nova;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!abans.contains(w) && w->isVisible()) nova = w;
        ASSERT_TRUE(nova) << nom.toStdString();
        escapar(nova);
        EXPECT_TRUE(nova.isNull() || !nova->isVisible()) << nom.toStdString();
    }
    // The analyser itself stays open.
    EXPECT_TRUE(analitzador->isVisible());
    proves::esperar_treballs();
}

TEST_F(AnalitzadorTeclat, AnalitzarDesactivatNoDeixaElFocusEnUnaAltraAccio) {
    QWidget pare;
    auto* analitzador = new AnalitzadorEspai(&pare, temporal.filePath(u"unitat"_s));
    analitzador->establir_ruta_historial(temporal.filePath(u"historial.json"_s));
    analitzador->show();
    analitzador->activateWindow();
    assentar();
    QPushButton* analitzar = analitzador->boto(u"Analitzar"_s);
    ASSERT_TRUE(analitzar);
    analitzar->setFocus();
    ASSERT_EQ(analitzador->focusWidget(), analitzar);
    analitzar->click();
    EXPECT_FALSE(analitzar->isEnabled());
    EXPECT_EQ(analitzador->focusWidget(), analitzador->boto(u"Tancar"_s));
    ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat(); }));
    analitzador->close();
    proves::esperar_treballs();
}

// The room's opener for a test: a window over the main window, or only a box.
QPointer<QWidget> obert;
void obrir_finestra_prova(QWidget* parent) {
    auto* w = new QWidget(parent, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(u"Vardel - Mòdul de prova"_s);
    w->show();
    obert = w;
}
void obrir_caixa_prova(QWidget* parent) {
    // The box closes on its owner, the main window, which the window system then activates.
    parent->activateWindow();
}

TEST(SalaAlDavant, QuanTancaElQueHaObertTornaAlDavant) {
    proves::DialegsGuionats caixes;
    QWidget principal;
    principal.setWindowTitle(u"principal"_s);
    principal.show();
    QWidget* sala = crear_sala_moduls_vardel(
        &principal, {{u"Finestra"_s, &obrir_finestra_prova}, {u"Caixa"_s, &obrir_caixa_prova}});
    const QPointer<QWidget> sala_viva(sala);
    assentar();
    sala->activateWindow();
    ASSERT_TRUE(esperar_que([&] { return QApplication::activeWindow() == sala; }, 2000));

    QPushButton* finestra = nullptr;
    QPushButton* caixa = nullptr;
    for (QPushButton* b : sala->findChildren<QPushButton*>()) {
        if (b->text() == u"Finestra") finestra = b;
        if (b->text() == u"Caixa") caixa = b;
    }
    ASSERT_TRUE(finestra && caixa);

    finestra->click();
    assentar();
    ASSERT_TRUE(obert);
    obert->activateWindow();
    ASSERT_TRUE(esperar_que([&] { return QApplication::activeWindow() == obert; }, 2000));
    // The module closes; the window system hands the activation to its owner, the main window.
    obert->close();
    principal.activateWindow();
    EXPECT_TRUE(esperar_que([&] { return QApplication::activeWindow() == sala; }, 2000));

    // Only a box, gone once the opener returns: the room comes back at once.
    caixa->click();
    EXPECT_TRUE(esperar_que([&] { return QApplication::activeWindow() == sala; }, 2000));
    if (sala_viva) sala_viva->close();
    assentar();
}

TEST(ComFunciona, QuatreColumnesIgualsALaMidaMinima) {
    QWidget pare;
    obrir_com_funciona_vardel(&pare);
    auto* finestra = pare.findChild<QWidget*>(u"comFuncionaVardel"_s);
    ASSERT_TRUE(finestra);
    // Its own maximising first, then back to its minimum size.
    ASSERT_TRUE(esperar_que([&] { return finestra->isMaximized(); }, 3000));
    finestra->setWindowState(Qt::WindowNoState);
    finestra->resize(finestra->minimumSize());
    assentar();
    ASSERT_EQ(finestra->size(), finestra->minimumSize());
    const QList<QFrame*> caixes = finestra->findChildren<QFrame*>(u"pasComFunciona"_s);
    ASSERT_EQ(caixes.size(), 8u);
    for (QFrame* c : caixes) {
        EXPECT_NEAR(c->width(), caixes.front()->width(), 1);
        // Each is wide enough for what it holds.
        EXPECT_GE(c->width(), c->minimumSizeHint().width());
    }
    finestra->close();
    assentar();
}

}  // namespace
}  // namespace vardel
