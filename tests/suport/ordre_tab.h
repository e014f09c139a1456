#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRect>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <vector>

// The order in which Tab reaches a window's controls, against the order a user reads them in:
// within each layout, its parts as they lie, rows from top to bottom and, in a row, from left to
// right; all of a part (a column, a panel) before the part after it.
namespace vardel::proves {

namespace ordre_tab_detall {

// A control whose own parts are its own business (a combo's field, a table's viewport).
inline bool control_sencer(const QWidget* w) {
    return qobject_cast<const QAbstractItemView*>(w) != nullptr ||
           qobject_cast<const QComboBox*>(w) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
           qobject_cast<const QTabBar*>(w) != nullptr || qobject_cast<const QLineEdit*>(w) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(w) != nullptr ||
           qobject_cast<const QTextEdit*>(w) != nullptr || qobject_cast<const QAbstractButton*>(w) != nullptr;
}

// `a` is read before `b`: above it, or beside it on its left.
inline bool abans(const QRect& a, const QRect& b) {
    const bool mateixa_fila = a.top() < b.bottom() && b.top() < a.bottom();
    if (!mateixa_fila) return a.top() < b.top();
    return a.left() < b.left();
}

template <typename T, typename Rect>
void ordenar_per_lloc(std::vector<T>& parts, Rect rect) {
    // Insertion sort: the order is a reading order, not a strict weak ordering on every layout.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        for (std::size_t j = i; j > 0 && abans(rect(parts[j]), rect(parts[j - 1])); --j)
            std::swap(parts[j], parts[j - 1]);
    }
}

inline void llegir(QWidget* w, QWidget* finestra, std::vector<QWidget*>& ordre);

inline void llegir_capa(QLayout* capa, QWidget* finestra, std::vector<QWidget*>& ordre,
                        std::vector<QWidget*>& vistos) {
    std::vector<QLayoutItem*> parts;
    for (int i = 0; i < capa->count(); ++i) {
        QLayoutItem* item = capa->itemAt(i);
        if (item == nullptr || item->spacerItem() != nullptr) continue;
        if (QWidget* w = item->widget(); w != nullptr && !w->isVisibleTo(finestra)) continue;
        parts.push_back(item);
    }
    ordenar_per_lloc(parts, [](QLayoutItem* item) { return item->geometry(); });
    for (QLayoutItem* item : parts) {
        if (QWidget* w = item->widget()) {
            vistos.push_back(w);
            llegir(w, finestra, ordre);
        } else if (QLayout* l = item->layout()) {
            llegir_capa(l, finestra, ordre, vistos);
        }
    }
}

inline bool pren_tab(const QWidget* w, const QWidget* finestra) {
    return w->window() == finestra && w->isVisibleTo(finestra) && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus) != 0 && w->focusProxy() == nullptr;
}

inline void llegir(QWidget* w, QWidget* finestra, std::vector<QWidget*>& ordre) {
    if (pren_tab(w, finestra)) ordre.push_back(w);
    if (control_sencer(w)) return;
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
        if (area->widget() != nullptr && area->widget()->isVisibleTo(finestra))
            llegir(area->widget(), finestra, ordre);
        return;
    }
    if (auto* pestanyes = qobject_cast<QTabWidget*>(w)) {
        llegir(pestanyes->tabBar(), finestra, ordre);
        if (pestanyes->currentWidget() != nullptr) llegir(pestanyes->currentWidget(), finestra, ordre);
        return;
    }
    if (auto* pila = qobject_cast<QStackedWidget*>(w)) {
        if (pila->currentWidget() != nullptr) llegir(pila->currentWidget(), finestra, ordre);
        return;
    }
    std::vector<QWidget*> vistos;
    if (qobject_cast<QSplitter*>(w) == nullptr && w->layout() != nullptr)
        llegir_capa(w->layout(), finestra, ordre, vistos);
    // What no layout places (a splitter's panes, a widget laid by hand), as it lies.
    std::vector<QWidget*> solts;
    for (QWidget* fill : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (fill->isWindow() || !fill->isVisibleTo(finestra)) continue;
        if (std::find(vistos.begin(), vistos.end(), fill) == vistos.end()) solts.push_back(fill);
    }
    ordenar_per_lloc(solts, [](QWidget* f) { return f->geometry(); });
    for (QWidget* fill : solts) llegir(fill, finestra, ordre);
}

// Part of a whole control (a spin box's field) rather than a stop of its own.
inline bool dins_dun_control(const QWidget* w, const QWidget* finestra) {
    for (const QWidget* p = w->parentWidget(); p != nullptr && p != finestra; p = p->parentWidget())
        if (control_sencer(p)) return true;
    return false;
}

inline QString descriure(const QWidget* w) {
    QString d = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) d += QStringLiteral(" '") + w->objectName() + QLatin1Char('\'');
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        d += QStringLiteral(" «") + b->text() + QStringLiteral("»");
    if (!w->accessibleName().isEmpty()) d += QStringLiteral(" [") + w->accessibleName() + QLatin1Char(']');
    return d;
}

}  // namespace ordre_tab_detall

// The window's controls that take Tab, in the order a user reads them.
inline std::vector<QWidget*> ordre_de_lectura(QWidget* finestra) {
    std::vector<QWidget*> ordre;
    ordre_tab_detall::llegir(finestra, finestra, ordre);
    ordre.erase(std::remove(ordre.begin(), ordre.end(), finestra), ordre.end());
    return ordre;
}

// The same controls in the order Tab reaches them from the window's start.
inline std::vector<QWidget*> ordre_de_tab(QWidget* finestra) {
    std::vector<QWidget*> ordre;
    for (QWidget* w = finestra->nextInFocusChain(); w != nullptr && w != finestra;
         w = w->nextInFocusChain()) {
        if (!ordre_tab_detall::pren_tab(w, finestra) || ordre_tab_detall::dins_dun_control(w, finestra))
            continue;
        if (std::find(ordre.begin(), ordre.end(), w) == ordre.end()) ordre.push_back(w);
    }
    return ordre;
}

inline void comprovar_ordre_tab(QWidget* finestra, const QString& nom) {
    const std::vector<QWidget*> lectura = ordre_de_lectura(finestra);
    const std::vector<QWidget*> tab = ordre_de_tab(finestra);
    if (lectura == tab) return;
    const auto llista = [](const std::vector<QWidget*>& ws) {
        QStringList l;
        for (const QWidget* w : ws) l << ordre_tab_detall::descriure(w);
        return l.join(QStringLiteral("\n    ")).toStdString();
    };
    ADD_FAILURE() << nom.toStdString() << ": Tab does not follow the reading order.\n  read:\n    "
                  << llista(lectura) << "\n  Tab:\n    " << llista(tab);
}

}  // namespace vardel::proves
