// What the program's look says by itself: what cannot be used now is drawn apart from what can,
// and the focus is plain to see.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "comu/estils.h"
#include "suport/espera.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

// The lightest pixel of `r` in `imatge`: where a text on the dark background is drawn.
int mes_clar(const QImage& imatge, const QRect& r) {
    int clar = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) clar = std::max(clar, qGray(imatge.pixel(x, y)));
    }
    return clar;
}

// WCAG's relative luminance and contrast ratio.
double luminancia(QColor c) {
    const auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
}
double contrast(QColor a, QColor b) {
    const double la = luminancia(a);
    const double lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void assentar() {
    for (int i = 0; i < 4; ++i) proves::processar_esdeveniments();
}

// In the context menu of a text field and of a read-only detail text, "Refés", "Retalla",
// "Copia" or "Suprimeix" that cannot be used are drawn darker than the entries that can.
TEST(Aspecte, LesEntradesDesactivadesDelsMenusTenenElSeuColor) {
    QLineEdit camp;
    camp.setText(u"text"_s);
    QPlainTextEdit detall;
    detall.setReadOnly(true);
    detall.setPlainText(u"detall de només lectura"_s);
    const std::vector<std::pair<const char*, std::function<QMenu*()>>> menus{
        {"camp", [&] { return camp.createStandardContextMenu(); }},
        {"detall", [&] { return detall.createStandardContextMenu(); }},
    };
    for (const auto& [nom, crear] : menus) {
        SCOPED_TRACE(nom);
        const std::unique_ptr<QMenu> menu(crear());
        menu->ensurePolished();
        menu->adjustSize();
        const QImage imatge = menu->grab().toImage();
        int actives = 0;
        int apagades = 255;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            const int clar = mes_clar(imatge, menu->actionGeometry(a) & imatge.rect());
            if (a->isEnabled())
                actives = std::max(actives, clar);
            else
                apagades = std::min(apagades, clar);
        }
        ASSERT_GT(actives, 0) << "no entry can be used";
        ASSERT_LT(apagades, 255) << "no entry is disabled";
        EXPECT_GT(actives - apagades, 80) << "enabled " << actives << ", disabled " << apagades;
    }
}

// A disabled field is drawn apart from one that can be typed into.
TEST(Aspecte, UnCampDesactivatTeElSeuColor) {
    const auto clar = [](bool actiu) {
        QLineEdit camp;
        camp.setText(u"C:\\Users\\Usuari"_s);
        camp.setEnabled(actiu);
        camp.resize(220, camp.sizeHint().height());
        const QImage imatge = camp.grab().toImage();
        return mes_clar(imatge, imatge.rect());
    };
    EXPECT_GT(clar(true) - clar(false), 80);
}

// The ring of the focused button stands out from the border it takes the place of (WCAG's 3:1
// for a focus indicator), and the button keeps its size when the focus comes.
TEST(Aspecte, ElFocusDUnBotoEsVeuClarament) {
    QWidget finestra;
    auto* l = new QHBoxLayout(&finestra);
    auto* primer = new QPushButton(u"Analitzar"_s, &finestra);
    auto* segon = new QPushButton(u"Aturar"_s, &finestra);
    l->addWidget(primer);
    l->addWidget(segon);
    finestra.show();
    finestra.activateWindow();
    ASSERT_TRUE(proves::esperar_que([&] { return QApplication::activeWindow() == &finestra; }));
    segon->setFocus();
    assentar();
    ASSERT_FALSE(primer->hasFocus());
    const QSize sense = primer->sizeHint();
    const QImage abans = primer->grab().toImage();
    primer->setFocus();
    assentar();
    ASSERT_TRUE(primer->hasFocus());
    const QImage despres = primer->grab().toImage();
    EXPECT_EQ(primer->sizeHint(), sense);
    const int y = abans.height() / 2;
    const QColor vora = abans.pixelColor(0, y);
    const QColor anell = despres.pixelColor(1, y);
    EXPECT_GE(contrast(anell, vora), 3.0) << vora.name().toStdString() << " → " << anell.name().toStdString();
    EXPECT_GE(contrast(despres.pixelColor(0, y), vora), 3.0);
}

}  // namespace
}  // namespace vardel
