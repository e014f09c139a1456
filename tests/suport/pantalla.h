#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "comu/text.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/powershell_fals.h"

// What the layout tests on a small screen share: the screen they measure on, and opening and
// closing windows as a user would.
namespace vardel::proves {

// The room a maximised window has on a 1366×768 Windows 11 laptop: the screen less the 48-pixel
// taskbar, the caption and the frame. CTest's core_1366x768 measures on an offscreen screen of
// just that size, without frames, so that a maximised window gets exactly it. VARDEL_PANTALLA=
// 1920x1080 runs the same measures on a screen of another size (under Xvfb with a window
// manager, to look at the windows there too; a maximised window gets what that manager gives).
inline QSize mida_pantalla() {
    const QList<QByteArray> mida = qgetenv("VARDEL_PANTALLA").split('x');
    if (mida.size() == 2 && mida[0].toInt() > 0 && mida[1].toInt() > 0)
        return QSize(mida[0].toInt(), mida[1].toInt());
    return QSize(1366, 689);
}

// True when the primary screen is the one measured on (CTest's core_1366x768 entry sets it).
inline bool a_la_pantalla_mesurada() {
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    return pantalla != nullptr && pantalla->geometry().size() == mida_pantalla();
}

inline constexpr const char* MOTIU_ALTRA_PANTALLA =
    "run by the CTest entry core_1366x768 on an offscreen screen of a 1366x768 laptop's room, 1366x689 "
    "(or on one of VARDEL_PANTALLA's size)";

// True when Qt scales the windows (QT_SCALE_FACTOR: a laptop at 125 or 150 %): there the room is
// shorter than the windows' whole content, and what lies below the fold is in sight once the
// body is scrolled down to it, never across.
inline bool a_escala() {
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    return pantalla != nullptr && pantalla->devicePixelRatio() > 1.0;
}

// Lets layouts, deferred deletes and queued resizes settle.
inline void assentar() {
    for (int i = 0; i < 6; ++i) processar_esdeveniments();
}

// The part of `w` a user sees without scrolling: inside its window and inside the viewport of
// every scroll area around it, each scrolled to its top; at a scale, each scrolled down to `w`.
inline QRect part_a_la_vista(QWidget* w) {
    QWidget* finestra = w->window();
    for (QWidget* p = w->parentWidget(); p != nullptr && p != finestra; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->verticalScrollBar()->setValue(0);
            area->horizontalScrollBar()->setValue(0);
        }
    }
    if (a_escala()) {
        // From the outermost area in: each brings the part of `w` it holds into its view.
        std::vector<QScrollArea*> arees;
        for (QWidget* p = w->parentWidget(); p != nullptr && p != finestra; p = p->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(p)) arees.insert(arees.begin(), area);
        }
        for (QScrollArea* area : arees) {
            if (area->widget() == nullptr) continue;
            const QPoint a = w->mapTo(area->widget(), QPoint(0, 0));
            area->ensureVisible(a.x(), a.y() + w->height() / 2, 0, w->height() / 2 + 1);
        }
    }
    assentar();
    QRect r = QRect(w->mapTo(finestra, QPoint(0, 0)), w->size()) & finestra->rect();
    for (QWidget* p = w->parentWidget(); p != nullptr && p != finestra; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p))
            r &= QRect(area->viewport()->mapTo(finestra, QPoint(0, 0)), area->viewport()->size());
    }
    return r;
}

// Whole in sight.
inline ::testing::AssertionResult a_la_vista(QWidget* w, const QString& nom) {
    if (!w->isVisibleTo(w->window()))
        return ::testing::AssertionFailure() << nom.toStdString() << " is hidden";
    const QRect vista = part_a_la_vista(w);
    if (vista.size() == w->size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << nom.toStdString() << ": " << vista.height() << " of " << w->height() << " pixels high and "
           << vista.width() << " of " << w->width() << " wide in sight, at y "
           << w->mapTo(w->window(), QPoint(0, 0)).y() << " in a window " << w->window()->height() << " high";
}

// The windows a call leaves open; with `esperar_lectures`, once every reading it started has ended.
inline std::vector<QWidget*> finestres_noves(const std::function<void()>& obrir,
                                             bool esperar_lectures = false) {
    const QWidgetList abans = QApplication::topLevelWidgets();
    obrir();
    assentar();
    if (esperar_lectures) {
        esperar_treballs();
        assentar();
    }
    std::vector<QWidget*> noves;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!abans.contains(w) && w->isVisible()) noves.push_back(w);
    }
    return noves;
}

inline void tancar_totes(const std::vector<QWidget*>& finestres) {
    for (QWidget* w : finestres) {
        const QPointer<QWidget> viva(w);
        if (viva) viva->close();
    }
    esperar_treballs();
    assentar();
}

// A layout test on the measured screen, skipped elsewhere: a temporary home for the program's
// files, scripts answered by the fake runner, every question box answered "No", and a parent
// for the windows it opens. A subclass's SetUp calls this one first and stops when it skipped.
class ProvaPantallaPetita : public ::testing::Test {
protected:
    void SetUp() override {
        if (!a_la_pantalla_mesurada()) GTEST_SKIP() << MOTIU_ALTRA_PANTALLA;
        ASSERT_TRUE(temporal.isValid());
        caixes.respondre_sempre(false);
        ps.entorn.variables["LOCALAPPDATA"] = u8(temporal.path());
        ps.entorn.variables["HOME"] = u8(temporal.path());
        pare = std::make_unique<QWidget>();
    }
    void TearDown() override {
        pare.reset();
        esperar_treballs();
        assentar();
    }
    bool preparada() const { return !IsSkipped() && !HasFatalFailure(); }

    static void escriure(const QString& ruta, int bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ruta).path()));
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    }

    QTemporaryDir temporal;
    PowerShellFals ps;
    DialegsGuionats caixes;
    std::unique_ptr<QWidget> pare;
};

}  // namespace vardel::proves
