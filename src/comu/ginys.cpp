#include "comu/ginys.h"

#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "comu/estils.h"
#include "comu/missatges.h"
#include "comu/treball.h"

namespace vardel {

namespace {
constexpr const char* INOFENSIU = "_vardel_inofensiu";
constexpr const char* COS = "_vardel_cos_desplacable";
}  // namespace

QPlainTextEdit* text_informe(QWidget* pare, const QString& text, int marge) {
    auto* t = new QPlainTextEdit(pare);
    t->setReadOnly(true);
    t->setPlainText(text);
    t->setStyleSheet(
        QStringLiteral("QPlainTextEdit{background:#11151c;color:#d7dde8;border:none;padding:%1px;}")
            .arg(marge));
    return t;
}

QWidget* finestra_secundaria(QWidget* pare, const QString& titol, QSize mida, QSize minima) {
    auto* w = new QWidget(pare, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(titol);
    w->resize(mida);
    if (!minima.isEmpty()) w->setMinimumSize(minima);
    aplicar_estil(w, QStringLiteral("TFrame"));
    w->setAutoFillBackground(true);
    auto* escapar = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    QObject::connect(escapar, &QShortcut::activated, w, &QWidget::close);
    return w;
}

QPushButton* boto_tancar(QWidget* finestra) {
    auto* t = new QPushButton(QStringLiteral("Tancar"), finestra);
    marcar_inofensiu(t);
    QObject::connect(t, &QPushButton::clicked, finestra, &QWidget::close);
    return t;
}

QWidget* cos_desplacable(QWidget* finestra) {
    auto* fora = new QVBoxLayout(finestra);
    fora->setContentsMargins(0, 0, 0, 0);
    fora->setSpacing(0);
    auto* area = new QScrollArea(finestra);
    area->setObjectName(QString::fromLatin1(COS));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    aplicar_estil(area, QStringLiteral("Transparent"));
    auto* cos = new QWidget;
    area->setWidget(cos);
    area->viewport()->setAutoFillBackground(false);
    fora->addWidget(area);
    return cos;
}

QScrollArea* area_cos_desplacable(QWidget* finestra) {
    return finestra == nullptr
               ? nullptr
               : finestra->findChild<QScrollArea*>(QString::fromLatin1(COS), Qt::FindDirectChildrenOnly);
}

void marcar_inofensiu(QWidget* widget) {
    if (widget != nullptr) widget->setProperty(INOFENSIU, true);
}

void desactivar_boto(QWidget* boto) {
    if (boto == nullptr) return;
    QWidget* finestra = boto->window();
    // The window's focus widget, active or not: the one Qt would move on from.
    if (finestra->focusWidget() == boto) {
        QWidget* desti = finestra;
        for (QWidget* w : finestra->findChildren<QWidget*>()) {
            if (w != boto && w->property(INOFENSIU).toBool() && w->isEnabled() && w->isVisibleTo(finestra) &&
                w->window() == finestra) {
                desti = w;
                break;
            }
        }
        // Before the button goes grey: Qt would hand its focus to the next widget in the chain.
        desti->setFocus(Qt::OtherFocusReason);
    }
    boto->setEnabled(false);
}

QLabel* etiqueta_llarga(const QString& text, const QString& estil, QWidget* pare) {
    QLabel* l = etiqueta_vardel(text, estil, pare);
    l->setWordWrap(true);
    return l;
}

QString consell_pla(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

EtiquetaRetallada::EtiquetaRetallada(const QString& prefix, const QString& text, QWidget* pare)
    : QLabel(pare), prefix_(prefix), text_(text) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(consell_pla(prefix_ + text_));
    QLabel::setText(prefix_ + text_);
}

void EtiquetaRetallada::establir(const QString& text) {
    text_ = text;
    setToolTip(consell_pla(prefix_ + text_));
    retallar();
}

void EtiquetaRetallada::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    retallar();
}

void EtiquetaRetallada::retallar() {
    const QFontMetrics fm = fontMetrics();
    const int resta = width() - fm.horizontalAdvance(prefix_);
    if (resta >= fm.horizontalAdvance(QStringLiteral("…")) * 4) {
        QLabel::setText(prefix_ + fm.elidedText(text_, Qt::ElideMiddle, resta));
    } else {
        QLabel::setText(fm.elidedText(prefix_ + text_, Qt::ElideRight, std::max(width(), 40)));
    }
}

bool protegir_accio(QWidget* finestra, const QString& titol, const std::function<void()>& accio) {
    try {
        accio();
        return true;
    } catch (...) {
        const QString text = text_excepcio_actual();
        missatge_avis(finestra, titol, QStringLiteral("No s'ha pogut completar l'acció:\n") + text);
        return false;
    }
}

}  // namespace vardel
