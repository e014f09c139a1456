#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>
#include <functional>

#include "suport/espera.h"

// What a screen reader finds in a window: its tree of accessibility interfaces, walked as UI
// Automation and AT-SPI walk it.
namespace vardel::proves {

inline QString descriure_accessible(QAccessibleInterface* i) {
    using namespace Qt::StringLiterals;
    QString d = QString::number(static_cast<int>(i->role()), 16);
    d = u"role 0x"_s + d;
    if (QObject* o = i->object()) {
        d += u' ' + QString::fromLatin1(o->metaObject()->className());
        if (!o->objectName().isEmpty()) d += u" '"_s + o->objectName() + u'\'';
        if (auto* w = qobject_cast<QWidget*>(o)) {
            QStringList cami;
            for (QWidget* p = w->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget())
                cami << QString::fromLatin1(p->metaObject()->className()) +
                            (p->objectName().isEmpty() ? QString() : u'\'' + p->objectName() + u'\'');
            if (!cami.isEmpty()) d += u" in "_s + cami.join(u" < "_s);
        }
    }
    return d;
}

// Every object of the tree below `i` that a reader reaches, `i` included: none hidden, and a
// table's or a text's parts (cells, headers, lines) are its content, named by what they hold.
inline void recorrer_accessibles(QAccessibleInterface* i,
                                 const std::function<void(QAccessibleInterface*)>& visitar,
                                 int profunditat = 0) {
    if (i == nullptr || !i->isValid() || i->state().invisible || profunditat > 80) return;
    visitar(i);
    if (qobject_cast<QAbstractItemView*>(i->object()) != nullptr || i->textInterface() != nullptr) return;
    for (int c = 0; c < i->childCount(); ++c) recorrer_accessibles(i->child(c), visitar, profunditat + 1);
}

// The name a reader says: on Windows a combo's own; AT-SPI reads the label it is labelled by.
inline QString nom_que_es_diu(QAccessibleInterface* i) {
    using namespace Qt::StringLiterals;
    QString nom = i->text(QAccessible::Name).trimmed();
    if (i->role() == QAccessible::ComboBox) {
        auto* combo = qobject_cast<QComboBox*>(i->object());
        nom = combo != nullptr ? combo->accessibleName().trimmed() : QString();
        for (const auto& [altre, relacio] : i->relations(QAccessible::Label))
            if (nom.isEmpty()) nom = altre->text(QAccessible::Name).trimmed();
    }
    return nom;
}

// What Qt says by itself, in English, where nothing names an object.
inline bool nom_angles_de_qt(const QString& nom) {
    using namespace Qt::StringLiterals;
    static const QStringList angles{
        u"Scroll Left"_s, u"Scroll Right"_s, u"Close Tab"_s, u"Line up"_s,    u"Line down"_s, u"Page up"_s,
        u"Page down"_s,   u"Position"_s,     u"Vertical"_s,  u"Horizontal"_s, u"Toggle"_s,    u"Press"_s,
        u"Open"_s,        u"Close"_s,        u"Cancel"_s,    u"OK"_s,         u"Apply"_s,     u"Save"_s,
        u"Yes"_s,         u"Minimize"_s,     u"Maximize"_s,  u"Restore"_s,    u"Help"_s};
    return angles.contains(nom, Qt::CaseInsensitive);
}

// What is wrong with `finestra` for a reader: each object the keyboard reaches without a name
// of its own in Catalan, each progress bar that says not what it measures, and the window itself
// heard as anything but a window or dialog named by its title.
inline QStringList objectes_sense_nom(QWidget* finestra) {
    using namespace Qt::StringLiterals;
    QStringList errors;
    QAccessibleInterface* arrel = QAccessible::queryAccessibleInterface(finestra);
    if (arrel == nullptr) return {u"the window has no accessibility interface"_s};
    if (arrel->role() != QAccessible::Window && arrel->role() != QAccessible::Dialog &&
        arrel->role() != QAccessible::AlertMessage)
        errors << u"the window is heard as "_s + descriure_accessible(arrel) + u", not as a window"_s;
    if (nom_que_es_diu(arrel).isEmpty()) errors << u"the window has no name"_s;
    recorrer_accessibles(arrel, [&](QAccessibleInterface* i) {
        if (i == arrel) return;
        const QAccessible::State s = i->state();
        if (!s.focusable && i->role() != QAccessible::ProgressBar) return;
        const QString nom = nom_que_es_diu(i);
        if (nom.isEmpty())
            errors << u"unnamed: "_s + descriure_accessible(i);
        else if (nom_angles_de_qt(nom))
            errors << u"named in English «"_s + nom + u"»: "_s + descriure_accessible(i);
    });
    return errors;
}

inline void comprovar_accessibilitat(QWidget* finestra, const QString& nom) {
    using namespace Qt::StringLiterals;
    const QStringList errors = objectes_sense_nom(finestra);
    EXPECT_TRUE(errors.isEmpty()) << nom.toStdString() << ": " << errors.size() << " for a screen reader:\n  "
                                  << errors.join(u"\n  "_s).toStdString();
}

namespace cursor_detall {

inline void tecla(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent prem(QEvent::KeyPress, k, m);
    QApplication::sendEvent(w, &prem);
    QKeyEvent deixa(QEvent::KeyRelease, k, m);
    QApplication::sendEvent(w, &deixa);
}

// Down moves the caret off the first line and Ctrl+End to the end of `text`, given the focus as
// Tab gives it; what is wrong, or nothing.
template <typename Text>
QString cursor_que_no_es_mou(Text* text) {
    using namespace Qt::StringLiterals;
    text->setFocus(Qt::TabFocusReason);
    processar_esdeveniments();
    if (!text->hasFocus()) return u"takes no focus"_s;
    const QTextCursor desat = text->textCursor();
    tecla(text, Qt::Key_Home, Qt::ControlModifier);
    QString error;
    if (text->textCursor().position() != 0)
        error = u"Ctrl+Home leaves the caret at "_s + QString::number(text->textCursor().position());
    tecla(text, Qt::Key_Down);
    if (error.isEmpty() && text->textCursor().position() == 0)
        error = u"Down leaves the caret on the first line"_s;
    tecla(text, Qt::Key_End, Qt::ControlModifier);
    const int final = text->document()->characterCount() - 1;
    if (error.isEmpty() && text->textCursor().position() != final)
        error = u"Ctrl+End leaves the caret at "_s + QString::number(text->textCursor().position()) +
                u" of "_s + QString::number(final);
    text->setTextCursor(desat);
    return error;
}

}  // namespace cursor_detall

// Every read-only text of `finestra` of more than one line that the keyboard reaches keeps a
// caret the keyboard moves, which a reader follows line by line.
inline void comprovar_cursor_dels_textos(QWidget* finestra, const QString& nom) {
    using namespace Qt::StringLiterals;
    std::vector<QWidget*> textos;
    for (QWidget* w : finestra->findChildren<QWidget*>()) {
        if (w->window() != finestra || !w->isVisibleTo(finestra) || !w->isEnabled() ||
            (w->focusPolicy() & Qt::TabFocus) == 0)
            continue;
        if (auto* t = qobject_cast<QPlainTextEdit*>(w);
            t != nullptr && t->isReadOnly() && t->document()->blockCount() > 1)
            textos.push_back(w);
        if (auto* t = qobject_cast<QTextEdit*>(w);
            t != nullptr && t->isReadOnly() && t->document()->blockCount() > 1)
            textos.push_back(w);
    }
    if (textos.empty()) return;
    const QPointer<QWidget> abans = finestra->focusWidget();
    finestra->raise();
    finestra->activateWindow();
    if (!esperar_que([&] { return QApplication::activeWindow() == finestra; }, 2000)) {
        ADD_FAILURE() << nom.toStdString() << ": the window never became active to read its texts";
        return;
    }
    for (QWidget* w : textos) {
        QString error;
        if (auto* t = qobject_cast<QPlainTextEdit*>(w)) error = cursor_detall::cursor_que_no_es_mou(t);
        if (auto* t = qobject_cast<QTextEdit*>(w)) error = cursor_detall::cursor_que_no_es_mou(t);
        EXPECT_TRUE(error.isEmpty())
            << nom.toStdString() << ": the read-only text "
            << descriure_accessible(QAccessible::queryAccessibleInterface(w)).toStdString() << ": "
            << error.toStdString();
    }
    if (abans) abans->setFocus(Qt::OtherFocusReason);
    processar_esdeveniments();
}

}  // namespace vardel::proves
