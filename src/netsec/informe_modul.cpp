#include "netsec/informe_modul.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "comu/estils.h"
#include "comu/finestra_modul.h"

namespace vardel {

void posar_informe_modul(FinestraModul& f, int amplada, bool valors) {
    f.sense_seleccio_ni_detall();
    for (int i = 0;; ++i) {
        TargetaResum* t = f.targeta(i);
        if (t == nullptr) break;
        for (QLabel* e : {t->valor(), t->detall()}) {
            if (e == t->valor() && !valors) continue;
            e->setWordWrap(true);
            e->setMaximumWidth(amplada);
        }
    }
    QWidget* marc = f.taula()->parentWidget();
    f.taula()->hide();
    auto* text = new QPlainTextEdit(marc);
    text->setObjectName(QStringLiteral("informe"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    aplicar_estil(text, QStringLiteral("Diagnostic.TText"));
    if (auto* capa = qobject_cast<QVBoxLayout*>(marc->layout())) capa->addWidget(text, 1);
}

void omplir_informe_modul(FinestraModul& f, const QString& text) {
    if (auto* informe = f.findChild<QPlainTextEdit*>(QStringLiteral("informe"))) informe->setPlainText(text);
}

}  // namespace vardel
