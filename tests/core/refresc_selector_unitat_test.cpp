#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

#include "core/refresc_selector_unitat.h"

using namespace vardel;

namespace {

QPushButton* boto(QWidget& w, const QString& text) {
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

}  // namespace

TEST(SelectorUnitat, LlistaITria) {
    SelectorUnitatVardel s(nullptr, {QStringLiteral("C:\\"), QStringLiteral("E:\\")});
    EXPECT_EQ(s.windowTitle(), u"Vardel - Triar unitat");
    EXPECT_TRUE(s.isModal());
    EXPECT_EQ(s.minimumSize(), QSize(430, 260));
    EXPECT_EQ(s.maximumSize(), QSize(430, 260));
    auto* combo = s.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(s.unitat_triada(), u"C:\\");
    combo->setCurrentIndex(1);
    s.show();
    boto(s, QStringLiteral("Analitzar"))->click();
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_EQ(s.unitat_triada(), u"E:\\");
}

TEST(SelectorUnitat, BuitIEscape) {
    SelectorUnitatVardel buit(nullptr, {});
    buit.show();
    boto(buit, QStringLiteral("Analitzar"))->click();
    EXPECT_TRUE(buit.isVisible());  // nothing chosen, nothing happens
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&buit, &escape);
    EXPECT_FALSE(buit.isVisible());
    EXPECT_EQ(buit.result(), QDialog::Rejected);

    SelectorUnitatVardel s(nullptr, {QStringLiteral("C:\\")});
    s.show();
    boto(s, QStringLiteral("TANCAR"))->click();
    EXPECT_EQ(s.result(), QDialog::Rejected);
}
