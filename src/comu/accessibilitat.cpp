#include "comu/accessibilitat.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QWidget>
#include <algorithm>

namespace vardel {

namespace {

constexpr const char* BOTO = "_vardel_boto_accessible";
constexpr const char* ESTAT = "_vardel_estat_accessible";
constexpr const char* PEL_LLOC = "_vardel_nom_pel_lloc";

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

// A window of its own that Qt would hear as a bare pane ("filler"): a window, or a dialog,
// which a reader names by its title.
QAccessible::Role rol_de_finestra(const QWidget* w) {
    if (!w->isWindow() || qobject_cast<const QDialog*>(w) != nullptr ||
        qobject_cast<const QMainWindow*>(w) != nullptr)
        return QAccessible::NoRole;
    switch (w->windowType()) {
        case Qt::Window:
            return QAccessible::Window;
        case Qt::Dialog:
        case Qt::Sheet:
            return QAccessible::Dialog;
        default:
            return QAccessible::NoRole;
    }
}

QAccessibleInterface* fabrica(const QString&, QObject* objecte) {
    if (objecte == nullptr || !objecte->isWidgetType()) return nullptr;
    auto* w = static_cast<QWidget*>(objecte);
    if (presentat_com_a_boto(w)) return new InterficieBoto(w);
    if (presentat_com_a_estat(w) && qobject_cast<QLabel*>(w) != nullptr) return new InterficieEstat(w);
    if (const QAccessible::Role rol = rol_de_finestra(w); rol != QAccessible::NoRole)
        return new QAccessibleWidget(w, rol);
    return nullptr;
}

// A label that titles what follows it: not a status line, nor the name of a field of its own,
// and short and no sentence (a text that wraps, ends as a sentence or runs on is an explanation,
// a count or a state). With `capitals`, only a heading in capitals, as the windows write theirs.
QString titol_etiqueta(const QWidget* w, bool capitals) {
    const auto* l = qobject_cast<const QLabel*>(w);
    if (l == nullptr || l->isHidden() || l->buddy() != nullptr || presentat_com_a_estat(l) || l->wordWrap())
        return {};
    // A field's label before it ("Mida mínima:") names it whatever its letters.
    const bool rotul = text_pla(l->text()).endsWith(u':');
    const QString t = nom_des_de_etiqueta(l->text());
    if (t.isEmpty() || t.size() > 60) return {};
    if (!rotul && (t.endsWith(u'.') || t.endsWith(u'\u2026') || (capitals && t != t.toUpper()))) return {};
    return t;
}

// The parts of a layout as they are read: a grid's by rows, a box's along its direction.
std::vector<QLayoutItem*> parts_en_ordre(QLayout* capa) {
    std::vector<QLayoutItem*> parts;
    for (int i = 0; i < capa->count(); ++i) parts.push_back(capa->itemAt(i));
    if (auto* graella = qobject_cast<QGridLayout*>(capa)) {
        std::vector<std::pair<std::pair<int, int>, QLayoutItem*>> llocs;
        for (int i = 0; i < graella->count(); ++i) {
            int fila = 0, columna = 0, files = 0, columnes = 0;
            graella->getItemPosition(i, &fila, &columna, &files, &columnes);
            llocs.push_back({{fila, columna}, graella->itemAt(i)});
        }
        std::stable_sort(llocs.begin(), llocs.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        parts.clear();
        for (const auto& [lloc, item] : llocs) parts.push_back(item);
    } else if (auto* caixa = qobject_cast<QBoxLayout*>(capa);
               caixa != nullptr && (caixa->direction() == QBoxLayout::BottomToTop ||
                                    caixa->direction() == QBoxLayout::RightToLeft)) {
        std::reverse(parts.begin(), parts.end());
    }
    return parts;
}

bool mostrat(QLayoutItem* item) {
    return item != nullptr && item->spacerItem() == nullptr &&
           (item->widget() == nullptr || !item->widget()->isHidden());
}

// A part that shows a view of its own (a table, a text): the titles before it are that view's.
bool te_vista(QLayoutItem* item) {
    if (QWidget* w = item->widget()) {
        if (qobject_cast<QAbstractScrollArea*>(w) != nullptr) return true;
        // A combo's list is a window of its own.
        for (const QAbstractScrollArea* a : w->findChildren<QAbstractScrollArea*>())
            if (a->window() == w->window()) return true;
        return false;
    }
    if (QLayout* l = item->layout()) {
        for (QLayoutItem* p : parts_en_ordre(l))
            if (mostrat(p) && te_vista(p)) return true;
    }
    return false;
}

// The title a part shows: a label, or the first of a row that holds labels only (a heading and
// its count).
QString titol_de_part(QLayoutItem* item, bool capitals) {
    if (QWidget* w = item->widget()) return titol_etiqueta(w, capitals);
    QLayout* l = item->layout();
    if (l == nullptr) return {};
    QString primer;
    for (QLayoutItem* p : parts_en_ordre(l)) {
        if (!mostrat(p)) continue;
        if (p->widget() == nullptr || qobject_cast<QLabel*>(p->widget()) == nullptr) return {};
        if (primer.isEmpty()) primer = titol_etiqueta(p->widget(), capitals);
    }
    return primer;
}

struct Titol {
    bool trobat = false;  // `fill` lies in the layout
    bool aturat = false;  // another view comes between: no title above it is `fill`'s
    QString text;
};

// Within `capa`, the nearest title before the part that holds `fill`, from the innermost part out.
Titol titol_abans(QLayout* capa, const QWidget* fill, bool capitals) {
    const std::vector<QLayoutItem*> parts = parts_en_ordre(capa);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Titol t;
        if (parts[i]->widget() == fill) {
            t.trobat = true;
        } else if (QLayout* dins = parts[i]->layout()) {
            t = titol_abans(dins, fill, capitals);
            if (t.trobat && (t.aturat || !t.text.isEmpty())) return t;
        }
        if (!t.trobat) continue;
        for (std::size_t j = i; j-- > 0;) {
            if (!mostrat(parts[j])) continue;
            t.text = titol_de_part(parts[j], capitals);
            if (!t.text.isEmpty()) return t;
            if (te_vista(parts[j])) {
                t.aturat = true;
                return t;
            }
        }
        return t;
    }
    return {};
}

QString titol_de_finestra(const QWidget* finestra) {
    // Without the program's own name, which every window's title starts with.
    static const QRegularExpression marca(QStringLiteral(u"^\\s*(lurvia\\s+)?vardel\\s*[-\u2014\u2013\u00b7:]\\s*"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString titol = finestra->windowTitle().trimmed();
    titol.remove(marca);
    return titol;
}

// The title above `w`, with `capitals` a heading in capitals only: a label before it in its
// layouts, nearest first, else its tab's title; empty when there is none.
QString titol_del_lloc(const QWidget* w, bool capitals) {
    bool aturat = false;
    for (const QWidget* fill = w; fill != nullptr && !fill->isWindow(); fill = fill->parentWidget()) {
        QWidget* pare = fill->parentWidget();
        if (pare == nullptr) break;
        if (!aturat && pare->layout() != nullptr) {
            const Titol t = titol_abans(pare->layout(), fill, capitals);
            if (!t.text.isEmpty()) return t.text;
            aturat = t.aturat;
        }
        if (auto* pila = qobject_cast<QStackedWidget*>(pare)) {
            if (auto* pestanyes = qobject_cast<QTabWidget*>(pila->parentWidget())) {
                const int i = pestanyes->indexOf(const_cast<QWidget*>(fill));
                if (i >= 0 && !pestanyes->tabText(i).isEmpty())
                    return nom_des_de_etiqueta(pestanyes->tabText(i));
            }
        }
    }
    return {};
}

// A heading in capitals above it, else any heading, else its window's title.
QString titol_del_lloc(const QWidget* w) {
    for (const bool capitals : {true, false})
        if (QString t = titol_del_lloc(w, capitals); !t.isEmpty()) return t;
    return titol_de_finestra(w->window());
}

// What Qt names by nothing of its own: a view (a table, a text, a pane that scrolls), a tab
// widget, a field, a bar, a button without a text.
bool sense_nom_propi(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().isEmpty();
    // A table's heading is heard as its table's.
    if (qobject_cast<const QHeaderView*>(w) != nullptr) return false;
    return qobject_cast<const QAbstractScrollArea*>(w) != nullptr ||
           qobject_cast<const QTabWidget*>(w) != nullptr || qobject_cast<const QComboBox*>(w) != nullptr ||
           qobject_cast<const QLineEdit*>(w) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
           qobject_cast<const QProgressBar*>(w) != nullptr;
}

// The label that names `w` (its buddy), or null.
const QLabel* etiqueta_de(const QWidget* w) {
    const QWidget* pare = w->parentWidget();
    if (pare == nullptr) return nullptr;
    for (const QLabel* l : pare->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->buddy() == w) return l;
    return nullptr;
}

// A field inside a combo or a spin box: the whole control, whose name is its own.
QWidget* control_del_camp(const QWidget* w) {
    QWidget* pare = w->parentWidget();
    if (qobject_cast<const QLineEdit*>(w) == nullptr || pare == nullptr) return nullptr;
    return qobject_cast<QComboBox*>(pare) != nullptr || qobject_cast<QAbstractSpinBox*>(pare) != nullptr
               ? pare
               : nullptr;
}

// Named as it is shown, whether or not it takes the focus yet (a pane that scrolls takes it once
// there is something to scroll): by the title above it, unless a name or a label of its own
// names it. A name the rule gave follows the title on the next turn.
void anomenar_pel_lloc(QWidget* w) {
    if (w->isWindow() || !sense_nom_propi(w)) return;
    // A name given since, by the window or a label, is the window's.
    const QString donat = w->property(PEL_LLOC).toString();
    const bool del_lloc = !donat.isEmpty() && donat == w->accessibleName();
    if (!del_lloc && (!w->accessibleName().isEmpty() || etiqueta_de(w) != nullptr)) return;
    QString nom;
    if (const QWidget* control = control_del_camp(w)) {
        nom = control->accessibleName();
        if (const QLabel* l = etiqueta_de(control); nom.isEmpty() && l != nullptr)
            nom = nom_des_de_etiqueta(l->text());
    } else if (qobject_cast<QProgressBar*>(w) != nullptr) {
        // A bar measures its window's work; one that measures anything else (a drive's use) is
        // named where it is made.
        nom = QStringLiteral(u"Progrés · ") + titol_de_finestra(w->window());
    } else {
        nom = titol_del_lloc(w);
    }
    if (nom.isEmpty() || nom == w->accessibleName()) return;
    w->setProperty(PEL_LLOC, nom);
    w->setAccessibleName(nom);
    // Its field, shown before it, says the same.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo != nullptr && combo->lineEdit() != nullptr)
        anomenar_pel_lloc(combo->lineEdit());
}

// A control whose own parts (a combo's field, a table's viewport) Tab reaches as the control does.
bool control_sencer(const QWidget* w) {
    if (qobject_cast<const QAbstractScrollArea*>(w) != nullptr)
        return qobject_cast<const QScrollArea*>(w) == nullptr;
    return qobject_cast<const QAbstractButton*>(w) != nullptr ||
           qobject_cast<const QComboBox*>(w) != nullptr || qobject_cast<const QLineEdit*>(w) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(w) != nullptr || qobject_cast<const QTabBar*>(w) != nullptr;
}

void recollir_tab(QWidget* w, const QWidget* finestra, std::vector<QWidget*>& ordre);

void recollir_tab_capa(QLayout* capa, const QWidget* finestra, std::vector<QWidget*>& ordre,
                       std::vector<const QWidget*>& posats) {
    for (QLayoutItem* item : parts_en_ordre(capa)) {
        if (QWidget* w = item->widget()) {
            posats.push_back(w);
            recollir_tab(w, finestra, ordre);
        } else if (QLayout* l = item->layout()) {
            recollir_tab_capa(l, finestra, ordre, posats);
        }
    }
}

// Hidden parts too, so that each is in its place once it shows.
void recollir_tab(QWidget* w, const QWidget* finestra, std::vector<QWidget*>& ordre) {
    if (w->isWindow() && w != finestra) return;
    if (w != finestra && (w->focusPolicy() & Qt::TabFocus) != 0 && w->focusProxy() == nullptr)
        ordre.push_back(w);
    if (control_sencer(w)) return;
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
        if (area->widget() != nullptr) recollir_tab(area->widget(), finestra, ordre);
        return;
    }
    if (auto* pestanyes = qobject_cast<QTabWidget*>(w)) {
        recollir_tab(pestanyes->tabBar(), finestra, ordre);
        for (int i = 0; i < pestanyes->count(); ++i) recollir_tab(pestanyes->widget(i), finestra, ordre);
        return;
    }
    // A splitter's panes in their order (each it takes is lowered among its children).
    if (auto* divisio = qobject_cast<QSplitter*>(w)) {
        for (int i = 0; i < divisio->count(); ++i) recollir_tab(divisio->widget(i), finestra, ordre);
        return;
    }
    std::vector<const QWidget*> posats;
    if (w->layout() != nullptr) recollir_tab_capa(w->layout(), finestra, ordre, posats);
    // What no layout places (a page of a stack), in the order it was made.
    for (QWidget* fill : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (std::find(posats.begin(), posats.end(), fill) == posats.end())
            recollir_tab(fill, finestra, ordre);
}

class NomsPelLloc : public QObject {
public:
    explicit NomsPelLloc(QObject* pare) : QObject(pare) {}
    bool eventFilter(QObject* objecte, QEvent* event) override {
        if ((event->type() == QEvent::Show || event->type() == QEvent::FocusIn) && objecte->isWidgetType())
            anomenar_pel_lloc(static_cast<QWidget*>(objecte));
        return QObject::eventFilter(objecte, event);
    }
};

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
    if (control->accessibleName().isEmpty() ||
        control->accessibleName() == control->property(PEL_LLOC).toString())
        control->setAccessibleName(nom_des_de_etiqueta(etiqueta->text()));
}

void ordenar_tab_per_lectura(QWidget* finestra) {
    if (finestra == nullptr) return;
    std::vector<QWidget*> ordre;
    recollir_tab(finestra, finestra, ordre);
    // Qt takes two stops with only the window between them as already in order: the chain is a
    // ring through the window, and what Tab reaches first is the stop after it. Taking the focus
    // for a moment, the window holds its place as the ring's start.
    const Qt::FocusPolicy politica = finestra->focusPolicy();
    finestra->setFocusPolicy(Qt::TabFocus);
    for (std::size_t i = 1; i < ordre.size(); ++i) QWidget::setTabOrder(ordre[i - 1], ordre[i]);
    finestra->setFocusPolicy(politica);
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
    static bool fabrica_posada = false;
    if (!fabrica_posada) QAccessible::installFactory(&fabrica);
    fabrica_posada = true;
    auto* app = QCoreApplication::instance();
    if (app == nullptr || app->findChild<QObject*>(QStringLiteral("_vardel_noms_pel_lloc"),
                                                   Qt::FindDirectChildrenOnly) != nullptr)
        return;
    auto* noms = new NomsPelLloc(app);
    noms->setObjectName(QStringLiteral("_vardel_noms_pel_lloc"));
    app->installEventFilter(noms);
}

}  // namespace vardel
