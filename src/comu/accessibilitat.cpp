#include "comu/accessibilitat.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QWidget>

namespace vardel {

namespace {

constexpr const char* BOTO = "_vardel_boto_accessible";
constexpr const char* ESTAT = "_vardel_estat_accessible";

// What a label shows, as plain text on one line.
QString text_pla(const QString& text) {
    return (Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text)
        .simplified();
}

// The labels that name a button-like widget, held by it.
class TextosBoto : public QObject {
public:
    TextosBoto(QWidget* w, const std::vector<QLabel*>& textos) : QObject(w) {
        setObjectName(QString::fromLatin1(BOTO));
        for (QLabel* l : textos) etiquetes_.emplace_back(l);
    }
    QString nom() const {
        QStringList parts;
        for (const QPointer<QLabel>& l : etiquetes_) {
            const QString s = l != nullptr ? text_pla(l->text()) : QString();
            // "—" is a value not read yet: nothing to hear.
            if (!s.isEmpty() && s != QStringLiteral("—")) parts << s;
        }
        return parts.join(QStringLiteral(", "));
    }

private:
    std::vector<QPointer<QLabel>> etiquetes_;
};

// A quick card: a button named by what it shows now, pressed as Space presses it.
class InterficieBoto : public QAccessibleWidget {
public:
    explicit InterficieBoto(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const auto* textos =
                    widget()->findChild<TextosBoto*>(QString::fromLatin1(BOTO), Qt::FindDirectChildrenOnly))
                return textos->nom();
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{QAccessibleActionInterface::pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& accio) override {
        if (accio != QAccessibleActionInterface::pressAction()) {
            QAccessibleWidget::doAction(accio);
            return;
        }
        QKeyEvent prem(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &prem);
        QKeyEvent deixa(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &deixa);
    }
};

// A status line: its whole text, never the shortened one it paints. Qt tells the reader of
// every change of a label's text as a change of its name.
class InterficieEstat : public QAccessibleWidget {
public:
    explicit InterficieEstat(QWidget* w) : QAccessibleWidget(w, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return text_pla(static_cast<const QLabel*>(widget())->text());
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* fabrica(const QString&, QObject* objecte) {
    if (objecte == nullptr || !objecte->isWidgetType()) return nullptr;
    auto* w = static_cast<QWidget*>(objecte);
    if (presentat_com_a_boto(w)) return new InterficieBoto(w);
    if (presentat_com_a_estat(w) && qobject_cast<QLabel*>(w) != nullptr) return new InterficieEstat(w);
    return nullptr;
}

// Qt keeps the first interface it made for an object, maybe while the widget was being built
// (a label's text set in its constructor tells the reader): made again with what it now is.
void refer_interficie(QWidget* w, QAccessible::Role rol) {
    if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w); i != nullptr && i->role() != rol)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
}

}  // namespace

void presentar_com_a_boto(QWidget* w, std::vector<QLabel*> textos) {
    if (w == nullptr || presentat_com_a_boto(w)) return;
    new TextosBoto(w, textos);
    w->setProperty(BOTO, true);
    refer_interficie(w, QAccessible::Button);
}

bool presentat_com_a_boto(const QWidget* w) {
    return w != nullptr && w->property(BOTO).toBool();
}

void presentar_com_a_estat(QLabel* etiqueta) {
    if (etiqueta == nullptr) return;
    etiqueta->setProperty(ESTAT, true);
    refer_interficie(etiqueta, QAccessible::StatusBar);
}

bool presentat_com_a_estat(const QWidget* w) {
    return w != nullptr && w->property(ESTAT).toBool();
}

void anomenar_per_etiqueta(QLabel* etiqueta, QWidget* control) {
    if (etiqueta == nullptr || control == nullptr) return;
    etiqueta->setBuddy(control);
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(nom_des_de_etiqueta(etiqueta->text()));
}

QString nom_des_de_etiqueta(const QString& text) {
    // A buddy's "&" marks its shortcut key; "&&" is an "&" shown.
    QString t = text_pla(text);
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(u'&');
    t.replace(u'\x01', u'&');
    while (t.endsWith(u':')) t.chop(1);
    return t.trimmed();
}

void instal_lar_accessibilitat_vardel() {
    static bool fet = false;
    if (fet) return;
    fet = true;
    QAccessible::installFactory(&fabrica);
}

}  // namespace vardel
