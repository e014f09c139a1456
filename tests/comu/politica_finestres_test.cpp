#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include "comu/politica_finestres.h"
#include "suport/apilament.h"
#include "suport/falsos.h"

// Readable geometry in failure messages.
static void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}
static void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

void esperar(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

TEST(PoliticaFinestres, MarcaElTitolAmbElNomSencer) {
    const std::vector<std::pair<QString, QString>> casos{
        {u"Vardel - Impressores"_s, u"Lurvia Vardel · Impressores"_s},
        {u"Errors Windows"_s, u"Lurvia Vardel · Errors Windows"_s},
        {u"Vardel"_s, u"Lurvia Vardel · Vardel"_s},
        {u"Vardel -"_s, u"Lurvia Vardel"_s},
        {u"Lurvia Vardel - Sala de diagnosi"_s, u"Lurvia Vardel - Sala de diagnosi"_s},
        {u"LURVIA VARDEL · Accés"_s, u"LURVIA VARDEL · Accés"_s},
        // A title that already names the product is left exactly as it was.
        {u" Lurvia Vardel - Accés "_s, u" Lurvia Vardel - Accés "_s},
        {u""_s, u"Lurvia Vardel"_s},
        {u"   "_s, u"Lurvia Vardel"_s},
        {u"  vardel — Detall disc  "_s, u"Lurvia Vardel · Detall disc"_s},
        {u"VARDEL–Xarxa"_s, u"Lurvia Vardel · Xarxa"_s},
        {u"Vardel · Hora"_s, u"Lurvia Vardel · Hora"_s},
        {u"Vardel: Ports"_s, u"Lurvia Vardel · Ports"_s},
        {u"Vardelia - Prova"_s, u"Lurvia Vardel · Vardelia - Prova"_s},
        // Only one prefix is removed.
        {u"Vardel - Vardel - Doble"_s, u"Lurvia Vardel · Vardel - Doble"_s},
    };
    for (const auto& [titol, esperat] : casos)
        EXPECT_EQ(titol_marcat_vardel(titol), esperat) << titol.toStdString();
}

TEST(PoliticaFinestres, ClassificaLesFinestresSecundaries) {
    EXPECT_FALSE(es_titol_secundari_vardel(titol_marcat_vardel(u"Vardel - Restauració del sistema"_s)));
    EXPECT_TRUE(es_titol_secundari_vardel(titol_marcat_vardel(u"Vardel - Restaurar arrencada"_s)));
    EXPECT_TRUE(es_titol_secundari_vardel(u"Lurvia Vardel · Detall disc"_s));
    EXPECT_TRUE(es_titol_secundari_vardel(u"Lurvia Vardel · Prova de connexió"_s));
    EXPECT_TRUE(es_titol_secundari_vardel(u"Lurvia Vardel · Fitxers sense AllocationSize"_s));
    EXPECT_TRUE(es_titol_secundari_vardel(u"Lurvia Vardel · Resum d'avisos"_s));
    EXPECT_TRUE(es_titol_secundari_vardel(u"Lurvia Vardel · Elements del grup 3"_s));
    EXPECT_FALSE(es_titol_secundari_vardel(u"Lurvia Vardel · Triar unitat"_s));
    EXPECT_FALSE(es_titol_secundari_vardel(u"Lurvia Vardel · Impressores"_s));
}

TEST(PoliticaFinestres, GeometriaSecundariaPerPantalla) {
    const std::vector<std::pair<QSize, QRect>> casos{
        {{1920, 1080}, {96, 76, 1728, 928}},    {{1366, 768}, {68, 54, 1229, 660}},
        {{800, 600}, {20, 40, 760, 520}},       {{640, 480}, {0, 0, 760, 520}},
        {{2560, 1440}, {128, 101, 2304, 1238}},
    };
    for (const auto& [pantalla, esperat] : casos) {
        EXPECT_EQ(geometria_secundaria_vardel(QRect(QPoint(0, 0), pantalla)), esperat)
            << pantalla.width() << "x" << pantalla.height();
    }
}

// On a work area smaller than its screen (the taskbar below, on the left, above) the frame,
// title bar included, is centred on it and ends before the taskbar.
TEST(PoliticaFinestres, LaFinestraSecundariaAmbElMarcQuedaDinsLAreaDeTreball) {
    const QMargins windows(8, 31, 8, 8);
    struct Cas {
        const char* nom;
        QRect treball;
        QMargins marc;
        QRect dins;
    };
    const std::vector<Cas> casos{
        {"Windows 10, 1366x768, taskbar below", {0, 0, 1366, 728}, windows, {68, 62, 1229, 626}},
        {"Windows 11, 1366x768, taskbar below", {0, 0, 1366, 720}, windows, {68, 62, 1229, 619}},
        {"1366x768, taskbar above", {0, 40, 1366, 728}, windows, {68, 102, 1229, 626}},
        {"1920x1080, taskbar on the left", {62, 0, 1858, 1080}, windows, {155, 87, 1672, 928}},
        {"800x600, taskbar below", {0, 0, 800, 560}, windows, {20, 31, 760, 520}},
        {"a second screen on the right", {1920, 0, 1366, 728}, windows, {1988, 62, 1229, 626}},
        // A frame taller than the room the usual size leaves: the inside gives way.
        {"a tall frame", {0, 0, 1366, 720}, {8, 100, 8, 20}, {68, 100, 1229, 600}},
    };
    for (const Cas& c : casos) {
        const QRect dins = geometria_secundaria_vardel(c.treball, c.marc);
        EXPECT_EQ(dins, c.dins) << c.nom;
        EXPECT_TRUE(c.treball.contains(dins.marginsAdded(c.marc))) << c.nom;
    }
}

TEST(PoliticaFinestres, ElMinimNoSuperaMaiLaPantalla) {
    EXPECT_EQ(minim_limitat_vardel({1050, 650}, {1024, 600}), QSize(944, 500));
    EXPECT_EQ(minim_limitat_vardel({1050, 650}, {1366, 768}), QSize(1050, 650));
    // Never below 720 x 460 because of a tiny screen; a smaller own minimum stays.
    EXPECT_EQ(minim_limitat_vardel({1120, 680}, {640, 480}), QSize(720, 460));
    EXPECT_EQ(minim_limitat_vardel({300, 200}, {640, 480}), QSize(300, 200));
}

class PoliticaViva : public ::testing::Test {
protected:
    void SetUp() override { instal_lar_politica_finestres_vardel(); }
    QRect treball() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QSize pantalla() const { return treball().size(); }
    static QMargins marc(const QWidget& w) {
        const QRect dins = w.geometry();
        const QRect fora = w.frameGeometry();
        return {dins.left() - fora.left(), dins.top() - fora.top(), fora.right() - dins.right(),
                fora.bottom() - dins.bottom()};
    }
};

TEST_F(PoliticaViva, UnaFinestraSecundariaQuedaCentradaIGran) {
    QWidget w;
    w.setWindowTitle(u"Vardel - Detall prova"_s);
    w.resize(300, 200);
    w.setMinimumSize(5000, 500);
    w.show();
    esperar(60);
    EXPECT_EQ(w.windowTitle(), u"Vardel - Detall prova"_s) << "the policy waits before it acts";
    esperar(140);
    EXPECT_EQ(w.windowTitle(), u"Lurvia Vardel · Detall prova"_s);
    EXPECT_EQ(w.minimumSize(), minim_limitat_vardel({5000, 500}, pantalla()));
    EXPECT_LT(w.minimumWidth(), 5000);
    EXPECT_FALSE(w.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(w.geometry(), geometria_secundaria_vardel(treball(), marc(w)));
    EXPECT_TRUE(treball().contains(w.frameGeometry()));
}

TEST_F(PoliticaViva, UnaFinestraModulEsMaximitzaUnaSolaVegada) {
    QWidget w;
    w.setWindowTitle(u"Vardel - Impressores"_s);
    w.resize(400, 300);
    w.show();
    esperar(200);
    EXPECT_TRUE(w.windowState().testFlag(Qt::WindowMaximized));
    w.setWindowState(Qt::WindowNoState);
    w.setWindowTitle(u"Vardel - Un altre"_s);
    w.hide();
    w.show();
    esperar(200);
    EXPECT_EQ(w.windowTitle(), u"Vardel - Un altre"_s);
    EXPECT_FALSE(w.windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(PoliticaViva, DeixaEnPauLesCaixesIElsExclosos) {
    QMessageBox caixa(QMessageBox::Information, u"Vardel"_s, u"Text"_s);
    caixa.show();
    QWidget exclosa;
    exclosa.setWindowTitle(u"Vardel - Principal"_s);
    excloure_de_politica_vardel(&exclosa);
    exclosa.show();
    QWidget emergent(nullptr, Qt::Popup);
    emergent.setWindowTitle(u"Detall"_s);
    emergent.show();
    esperar(200);
    EXPECT_EQ(caixa.windowTitle(), u"Vardel"_s);
    EXPECT_EQ(exclosa.windowTitle(), u"Vardel - Principal"_s);
    EXPECT_EQ(emergent.windowTitle(), u"Detall"_s);
    caixa.hide();
}

TEST_F(PoliticaViva, UnaFinestraDestruidaAbansDelRetardNoFaMal) {
    QPointer<QWidget> w = new QWidget;
    w->setWindowTitle(u"Vardel - Detall efimer"_s);
    w->show();
    esperar(20);
    delete w;
    esperar(200);
    EXPECT_TRUE(w.isNull());
}

TEST_F(PoliticaViva, UnaFinestraDeMidaFixaQuedaCentrada) {
    QWidget w;
    w.setWindowTitle(u"Vardel - Triar unitat"_s);
    w.setFixedSize(430, 260);
    w.show();
    esperar(200);
    EXPECT_EQ(w.size(), QSize(430, 260));
    EXPECT_EQ(w.windowTitle(), u"Lurvia Vardel · Triar unitat"_s);
    const QSize fora = w.frameGeometry().size();
    EXPECT_EQ(w.frameGeometry().topLeft(),
              treball().topLeft() +
                  QPoint((pantalla().width() - fora.width()) / 2, (pantalla().height() - fora.height()) / 2));
}

// A window system that keeps the clicked window in front once the new one is shown (as Wine
// with a window manager does): the program brings the new window, and its box, to the front.
TEST_F(PoliticaViva, UnaFinestraNovaVeAlDavantAmbLesSevesCaixes) {
    proves::Apilament apilament;
    QWidget origen;
    origen.setWindowTitle(u"Vardel - Sala"_s);
    origen.show();
    esperar(200);
    QWidget nova;
    nova.setWindowTitle(u"Vardel - Impressores"_s);
    nova.show();
    origen.raise();
    origen.activateWindow();
    esperar(40);
    EXPECT_EQ(QApplication::activeWindow(), &nova);
    EXPECT_TRUE(apilament.damunt(&nova, &origen));

    // A window whose box came up before it was laid out, the clicked window in front again
    // meanwhile: the box ends above its window, and active.
    QWidget modul;
    modul.setWindowTitle(u"Vardel - Xarxa"_s);
    modul.show();
    QMessageBox caixa(QMessageBox::Warning, u"Vardel"_s, u"No s'ha pogut llegir."_s, QMessageBox::Ok, &modul);
    caixa.setWindowModality(Qt::WindowModal);
    caixa.show();
    origen.raise();
    origen.activateWindow();
    esperar(200);
    EXPECT_EQ(QApplication::activeWindow(), &caixa);
    EXPECT_TRUE(apilament.damunt(&caixa, &modul));
    EXPECT_TRUE(apilament.damunt(&modul, &origen));
    caixa.hide();
}

// Only a window on screen is brought forward.
TEST_F(PoliticaViva, UnaFinestraAmagadaNoEsPortaAlDavant) {
    proves::Apilament apilament;
    QWidget amagada;
    amagada.setWindowTitle(u"Vardel - Amagada"_s);
    portar_al_davant_vardel(&amagada);
    portar_al_davant_vardel(nullptr);
    EXPECT_FALSE(apilament.damunt(&amagada, nullptr));
    EXPECT_NE(QApplication::activeWindow(), &amagada);
}

}  // namespace
}  // namespace vardel
