#include "comu/estils.h"

#include <QStyle>
#include <QWidget>

namespace vardel {

void aplicar_estil(QWidget* widget, const QString& nom) {
    if (widget == nullptr) return;
    widget->setProperty("vardelEstil", nom);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QString full_estil_vardel() {
    QString full = QStringLiteral(R"(
QWidget { background-color: @FONS; color: #e6e9ef; font-family: "Segoe UI"; font-size: 10pt; }
QFrame[vardelEstil="Panel.TFrame"] { background-color: @PANELL; border: 1px solid #2a3242; border-radius: 6px; }
QFrame[vardelEstil="Panel.TFrame"] QLabel { background-color: @PANELL; }
QLabel[vardelEstil="Title.TLabel"] { font-family: "Segoe UI Semibold"; font-size: 18pt; color: #ffffff; }
QLabel[vardelEstil="Subtitle.TLabel"] { font-size: 10pt; color: #aab3c2; }
QLabel[vardelEstil="CardTitle.TLabel"] { font-family: "Segoe UI Semibold"; font-size: 9pt; color: #aab3c2; }
QLabel[vardelEstil="CardValue.TLabel"] { font-family: "Segoe UI Semibold"; font-size: 16pt; color: #ffffff; }
QLabel[vardelEstil="CardSmall.TLabel"] { font-size: 9pt; color: #aab3c2; }
QPushButton { background-color: #263043; border: 1px solid #34405a; border-radius: 4px; padding: 5px 12px; }
QPushButton:hover { background-color: #2f3b52; }
QPushButton:pressed { background-color: #1f2738; }
QPushButton:disabled { color: #6b7385; }
QLineEdit, QComboBox { background-color: #0d1117; border: 1px solid #34405a; border-radius: 4px; padding: 4px; }
QTableView, QTreeView { background-color: @PANELL; alternate-background-color: #1e2532; gridline-color: #2a3242;
                        selection-background-color: #2f4a7a; selection-color: #ffffff; border: 1px solid #2a3242; }
QHeaderView::section { background-color: #232b3a; color: #cfd6e3; padding: 4px; border: 0; border-right: 1px solid #2a3242; }
QProgressBar { background-color: #0d1117; border: 1px solid #34405a; border-radius: 4px; text-align: center; }
QProgressBar::chunk { background-color: @OK; }
QToolTip { background-color: @PANELL; color: #e6e9ef; border: 1px solid #34405a; }
)");
    full.replace(QStringLiteral("@FONS"), QLatin1StringView(VARDEL_COLOR_FONS));
    full.replace(QStringLiteral("@PANELL"), QLatin1StringView(VARDEL_COLOR_PANELL));
    full.replace(QStringLiteral("@OK"), QLatin1StringView(VARDEL_COLOR_OK));
    return full;
}

}  // namespace vardel
