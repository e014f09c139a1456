#include "comu/ginys.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>

#include "comu/estils.h"
#include "comu/missatges.h"
#include "comu/treball.h"

namespace vardel {

QWidget* finestra_secundaria(QWidget* pare, const QString& titol, QSize mida, QSize minima) {
    auto* w = new QWidget(pare, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(titol);
    w->resize(mida);
    if (!minima.isEmpty()) w->setMinimumSize(minima);
    aplicar_estil(w, QStringLiteral("TFrame"));
    w->setAutoFillBackground(true);
    return w;
}

QPushButton* boto_tancar(QWidget* finestra) {
    auto* t = new QPushButton(QStringLiteral("Tancar"), finestra);
    QObject::connect(t, &QPushButton::clicked, finestra, &QWidget::close);
    return t;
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
