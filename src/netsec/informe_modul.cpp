#include "netsec/informe_modul.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"

namespace vardel {

void limitar_textos_targetes(FinestraModul& f, int amplada, bool valors) {
    for (int i = 0;; ++i) {
        TargetaResum* t = f.targeta(i);
        if (t == nullptr) break;
        auto* capa = qobject_cast<QVBoxLayout*>(t->layout());
        for (QLabel* e : {t->valor(), t->detall()}) {
            if (e == t->valor() && !valors) continue;
            e->setWordWrap(true);
            e->setMaximumWidth(amplada);
            const int index = capa != nullptr ? capa->indexOf(e) : -1;
            if (index < 0) continue;
            // A column measures a label's height at the width it gets; a row gives it the
            // narrower one, so a line the limit wraps makes the card taller.
            capa->removeWidget(e);
            auto* fila = new QHBoxLayout;
            fila->setContentsMargins(0, 0, 0, 0);
            fila->addWidget(e, 1);
            fila->addStretch(0);  // what the limit leaves, at the right
            capa->insertLayout(index, fila);
        }
    }
}

void posar_informe_modul(FinestraModul& f, int amplada, bool valors) {
    f.sense_seleccio_ni_detall();
    limitar_textos_targetes(f, amplada, valors);
    QWidget* marc = f.taula()->parentWidget();
    f.taula()->hide();
    auto* text = new QPlainTextEdit(marc);
    text->setObjectName(QStringLiteral("informe"));
    // In the table's place, named as it would be.
    text->setAccessibleName(f.aparenca().capcalera);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    aplicar_estil(text, QStringLiteral("Diagnostic.TText"));
    // The module's result, where its focus rests.
    marcar_inofensiu(text);
    if (auto* capa = qobject_cast<QVBoxLayout*>(marc->layout())) capa->addWidget(text, 1);
}

void omplir_informe_modul(FinestraModul& f, const QString& text) {
    if (auto* informe = f.findChild<QPlainTextEdit*>(QStringLiteral("informe"))) informe->setPlainText(text);
}

}  // namespace vardel
