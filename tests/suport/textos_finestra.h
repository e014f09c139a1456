#pragma once

// Every text a window puts before the user, to check what none of them may show: labels, button
// and window titles, tooltips, plain texts, combo items, and each cell (text and tooltip) and
// heading of its views, in the window and in every window it owns.

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

#include "suport/formes_clau.h"

namespace vardel::proves {

inline void afegir_textos_model(const QAbstractItemModel* m, QStringList& textos) {
    if (m == nullptr) return;
    for (int c = 0; c < m->columnCount(); ++c) textos << m->headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < m->rowCount(); ++r) {
        for (int c = 0; c < m->columnCount(); ++c) {
            const QModelIndex i = m->index(r, c);
            textos << m->data(i, Qt::DisplayRole).toString() << m->data(i, Qt::ToolTipRole).toString();
        }
    }
}

inline QStringList textos_mostrats(const QWidget* arrel) {
    QStringList textos;
    QList<const QWidget*> ginys{arrel};
    for (const QWidget* w : arrel->findChildren<QWidget*>()) ginys << w;
    for (const QWidget* w : ginys) {
        textos << w->windowTitle() << w->toolTip();
        if (const auto* l = qobject_cast<const QLabel*>(w)) textos << l->text();
        if (const auto* e = qobject_cast<const QPlainTextEdit*>(w)) textos << e->toPlainText();
        if (const auto* e = qobject_cast<const QLineEdit*>(w)) textos << e->text();
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) textos << b->text();
        if (const auto* c = qobject_cast<const QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i) textos << c->itemText(i);
        }
        if (const auto* v = qobject_cast<const QAbstractItemView*>(w))
            afegir_textos_model(v->model(), textos);
    }
    textos.removeAll(QString());
    return textos;
}

// The texts that show any group of CLAU_PROVA.
inline QStringList textos_amb_grups(const QStringList& textos) {
    QStringList amb;
    for (const QString& t : textos) {
        for (const QStringView g : QStringView(CLAU_PROVA).split(u'-')) {
            if (t.contains(g)) {
                amb << t;
                break;
            }
        }
    }
    return amb;
}

}  // namespace vardel::proves
