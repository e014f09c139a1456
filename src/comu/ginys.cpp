#include "comu/ginys.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QLayout>
#include <QPainter>
#include <QPen>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <numeric>

#include "comu/accessibilitat.h"
#include "comu/estils.h"
#include "comu/missatges.h"
#include "comu/treball.h"

namespace vardel {

namespace {
constexpr const char* INOFENSIU = "_vardel_inofensiu";
constexpr const char* TANCAMENT = "_vardel_tancament";
constexpr const char* COS = "_vardel_cos_desplacable";
constexpr const char* FOCUS_INICIAL = "_vardel_focus_inicial";
constexpr const char* FOCUS_CONTINGUT = "_vardel_focus_contingut";
constexpr const char* ANELL = "_vardel_anell_focus";
// How wide every focus ring is, the style sheet's and anell_focus's.
constexpr int GRUIX_ANELL = 2;
}  // namespace

QPlainTextEdit* text_informe(QWidget* pare, const QString& text, int marge) {
    auto* t = new QPlainTextEdit(pare);
    t->setReadOnly(true);
    t->setPlainText(text);
    t->setStyleSheet(
        QStringLiteral("QPlainTextEdit{background:#11151c;color:#d7dde8;border:none;padding:%1px;}")
            .arg(marge));
    // A report is what its window shows as its result.
    marcar_inofensiu(t);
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
    vetllar_focus_inicial(w);
    return w;
}

QPushButton* boto_tancar(QWidget* finestra) {
    auto* t = new QPushButton(QStringLiteral("Tancar"), finestra);
    QObject::connect(t, &QPushButton::clicked, finestra, &QWidget::close);
    marcar_tancament(t);
    vetllar_focus_inicial(finestra);
    return t;
}

void marcar_tancament(QWidget* boto) {
    if (boto != nullptr) boto->setProperty(TANCAMENT, true);
}

bool es_tancament(const QWidget* w) {
    return w != nullptr && w->property(TANCAMENT).toBool();
}

QWidget* cos_desplacable(QWidget* finestra) {
    auto* fora = new QVBoxLayout(finestra);
    fora->setContentsMargins(0, 0, 0, 0);
    fora->setSpacing(0);
    auto* area = new QScrollArea(finestra);
    area->setObjectName(QString::fromLatin1(COS));
    // A window's body holds its buttons: Tab to one of them scrolls it into sight.
    focus_segons_contingut(area);
    vetllar_focus_inicial(finestra);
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

namespace {

// A widget that only holds others: a scroll area's own frame, never an item view or a text.
bool es_contenidor(const QWidget* w) {
    return qobject_cast<const QScrollArea*>(w) != nullptr;
}

// A result with nothing in it yet is not where the focus goes once a window has read.
bool mostra_alguna_cosa(const QWidget* w) {
    if (const auto* v = qobject_cast<const QAbstractItemView*>(w))
        return v->model() != nullptr && v->model()->rowCount(v->rootIndex()) > 0;
    if (const auto* t = qobject_cast<const QPlainTextEdit*>(w)) return !t->document()->isEmpty();
    if (const auto* t = qobject_cast<const QTextEdit*>(w)) return !t->document()->isEmpty();
    return true;
}

bool pot_rebre_focus(const QWidget* w, const QWidget* finestra) {
    return w != nullptr && w != finestra && w->window() == finestra && w->isVisibleTo(finestra) &&
           w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0;
}

class FocusInicial : public QObject {
public:
    explicit FocusInicial(QWidget* finestra) : QObject(finestra) {
        setObjectName(QString::fromLatin1(FOCUS_INICIAL));
        finestra->installEventFilter(this);
    }
    bool eventFilter(QObject* objecte, QEvent* event) override {
        // Sent before Qt gives the newly active window's focus to the first widget of its chain.
        if (objecte == parent() && event->type() == QEvent::WindowActivate) {
            auto* finestra = static_cast<QWidget*>(objecte);
            const QWidget* focus = finestra->focusWidget();
            const bool enlloc = focus == nullptr || focus == finestra;
            if (enlloc || (!activada_ && focus_sense_lloc(finestra))) enfocar_resultat_o_accio(finestra);
            activada_ = true;
        }
        return QObject::eventFilter(objecte, event);
    }

private:
    bool activada_ = false;
};

// The ring of a widget that holds the focus: over its edge, letting the mouse through, so that
// nothing moves as the focus comes.
class AnellFocus : public QWidget {
public:
    explicit AnellFocus(QWidget* vigilat) : QWidget(vigilat) {
        setObjectName(QString::fromLatin1(ANELL));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        vigilat->installEventFilter(this);
        // A view lays its scroll bars out again, raising their frames above the rest, as its rows
        // come and go and whenever it is laid out.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(vigilat)) {
            for (QScrollBar* barra : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
                connect(barra, &QScrollBar::rangeChanged, this, [this] { programar(); });
                if (QWidget* marc = barra->parentWidget(); marc != nullptr && marc != vigilat) {
                    marcs_barres_.push_back(marc);
                    marc->installEventFilter(this);
                }
            }
        }
        // Made as the widget takes the focus, after its own event has been sent to the filters.
        if (vigilat->hasFocus()) programar();
    }
    bool eventFilter(QObject* objecte, QEvent* event) override {
        if (objecte == parentWidget()) {
            switch (event->type()) {
                case QEvent::FocusIn:
                case QEvent::FocusOut:
                case QEvent::Resize:
                case QEvent::Show:
                    actualitzar();
                    programar();
                    break;
                default:
                    break;
            }
        } else if (isVisible() && (event->type() == QEvent::ZOrderChange || event->type() == QEvent::Show) &&
                   std::find(marcs_barres_.begin(), marcs_barres_.end(), objecte) != marcs_barres_.end()) {
            programar();
        }
        return QWidget::eventFilter(objecte, event);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(QColor(QLatin1StringView(VARDEL_COLOR_FOCUS)), GRUIX_ANELL));
        const qreal mig = GRUIX_ANELL / 2.0;
        p.drawRect(QRectF(rect()).adjusted(mig, mig, -mig, -mig));
    }

private:
    void actualitzar() {
        setGeometry(parentWidget()->rect());
        setVisible(parentWidget()->hasFocus());
        // Above the view's header, rows and scroll bars.
        if (isVisible()) raise();
    }
    // Once the widget has handled the event: its own layout may raise its scroll bars.
    void programar() {
        if (pendent_) return;
        pendent_ = true;
        QTimer::singleShot(0, this, [this] {
            pendent_ = false;
            actualitzar();
        });
    }
    bool pendent_ = false;
    std::vector<QObject*> marcs_barres_;
};

class FocusContingut : public QObject {
public:
    explicit FocusContingut(QScrollArea* area) : QObject(area), area_(area) {
        setObjectName(QString::fromLatin1(FOCUS_CONTINGUT));
        anell_focus(area);
        area->installEventFilter(this);
        for (QScrollBar* barra : {area->verticalScrollBar(), area->horizontalScrollBar()})
            connect(barra, &QScrollBar::rangeChanged, this, [this] { programar(); });
        revisar();
    }
    bool eventFilter(QObject* objecte, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ChildAdded:
            case QEvent::ChildRemoved:
            case QEvent::LayoutRequest:
            case QEvent::EnabledChange:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
                programar();
                break;
            default:
                break;
        }
        return QObject::eventFilter(objecte, event);
    }

private:
    void programar() {
        if (pendent_) return;
        pendent_ = true;
        QTimer::singleShot(0, this, [this] {
            pendent_ = false;
            revisar();
        });
    }
    void revisar() {
        QWidget* contingut = area_->widget();
        if (contingut != vigilat_) {
            if (vigilat_ != nullptr) vigilat_->removeEventFilter(this);
            vigilat_ = contingut;
            if (contingut != nullptr) contingut->installEventFilter(this);
        }
        // The ring is drawn over the area's edge: what it holds keeps its sides clear of it, where a
        // text may start (its top and bottom are the frames of what it holds, which the ring may cover).
        if (QLayout* capa = contingut != nullptr ? contingut->layout() : nullptr) {
            const QMargins m = capa->contentsMargins();
            const QMargins lliure(std::max(m.left(), GRUIX_ANELL), m.top(), std::max(m.right(), GRUIX_ANELL),
                                  m.bottom());
            if (lliure != m) capa->setContentsMargins(lliure);
        }
        bool accio = false;
        if (contingut != nullptr) {
            for (const QWidget* w : contingut->findChildren<QWidget*>()) {
                // "Tancar" alone at the end of a long text does not make the text reachable.
                if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled() && w->isVisibleTo(contingut) &&
                    !es_tancament(w)) {
                    accio = true;
                    break;
                }
            }
        }
        const bool desplacable =
            area_->verticalScrollBar()->maximum() > 0 || area_->horizontalScrollBar()->maximum() > 0;
        area_->setFocusPolicy(!accio && desplacable ? Qt::TabFocus : Qt::NoFocus);
    }

    QScrollArea* area_;
    QPointer<QWidget> vigilat_;
    bool pendent_ = false;
};

}  // namespace

void anell_focus(QWidget* w) {
    if (w == nullptr ||
        w->findChild<QWidget*>(QString::fromLatin1(ANELL), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    new AnellFocus(w);
}

void focus_segons_contingut(QScrollArea* area) {
    if (area == nullptr ||
        area->findChild<QObject*>(QString::fromLatin1(FOCUS_CONTINGUT), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    new FocusContingut(area);
}

void vetllar_focus_inicial(QWidget* finestra) {
    if (finestra == nullptr ||
        finestra->findChild<QObject*>(QString::fromLatin1(FOCUS_INICIAL), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    new FocusInicial(finestra);
}

bool focus_sense_lloc(const QWidget* finestra) {
    if (finestra == nullptr) return false;
    const QWidget* focus = finestra->focusWidget();
    return focus == nullptr || focus == finestra || focus->window() != finestra || !focus->isVisibleTo(finestra) ||
           !focus->isEnabled() || es_tancament(focus) || es_contenidor(focus);
}

void enfocar_resultat_o_accio(QWidget* finestra) {
    if (finestra == nullptr) return;
    QWidget* desti = nullptr;
    for (QWidget* w : finestra->findChildren<QWidget*>()) {
        if (w->property(INOFENSIU).toBool() && pot_rebre_focus(w, finestra) && mostra_alguna_cosa(w)) {
            desti = w;
            break;
        }
    }
    // The Tab chain's order, which is the order a user meets the window's widgets in; a table
    // still empty (a reading that failed) only when the window has no action.
    for (const bool buit_admes : {false, true}) {
        for (QWidget* w = finestra->nextInFocusChain(); desti == nullptr && w != nullptr && w != finestra;
             w = w->nextInFocusChain()) {
            if (pot_rebre_focus(w, finestra) && !es_tancament(w) && !es_contenidor(w) &&
                (buit_admes || mostra_alguna_cosa(w)))
                desti = w;
        }
    }
    if (desti == nullptr) desti = finestra;
    desti->setFocus(Qt::OtherFocusReason);
}

void marcar_inofensiu(QWidget* widget) {
    if (widget == nullptr) return;
    widget->setProperty(INOFENSIU, true);
    // Where the focus is handed to rest it shows: a read-only text's thin caret is no ring.
    if (qobject_cast<QAbstractScrollArea*>(widget) != nullptr) anell_focus(widget);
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

void permetre_accio(QWidget* boto, bool permesa) {
    if (boto == nullptr) return;
    if (!permesa) {
        desactivar_boto(boto);
        return;
    }
    boto->setEnabled(true);
    // A busy window with no result to show had its focus handed to itself: it goes back to work.
    QWidget* finestra = boto->window();
    if (finestra->isActiveWindow() && (finestra->focusWidget() == nullptr || finestra->focusWidget() == finestra))
        enfocar_resultat_o_accio(finestra);
}

namespace {

// Buttons, fields, boxes and tabs draw their ring from the style sheet, as a border of theirs.
bool anellat_per_full(const QWidget* w) {
    return qobject_cast<const QPushButton*>(w) != nullptr || qobject_cast<const QCheckBox*>(w) != nullptr ||
           qobject_cast<const QLineEdit*>(w) != nullptr || qobject_cast<const QComboBox*>(w) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(w) != nullptr || qobject_cast<const QTabBar*>(w) != nullptr;
}

// Focus moved by the keyboard or by the program, not by a click on what is already in sight.
bool focus_de_teclat(Qt::FocusReason motiu) {
    return motiu == Qt::TabFocusReason || motiu == Qt::BacktabFocusReason || motiu == Qt::ShortcutFocusReason ||
           motiu == Qt::OtherFocusReason;
}

class ReglesFocus : public QObject {
public:
    explicit ReglesFocus(QObject* pare) : QObject(pare) {}
    bool eventFilter(QObject* objecte, QEvent* event) override {
        if (event->type() == QEvent::Show && objecte->inherits("QComboBoxPrivateContainer"))
            apartar_llista(static_cast<QWidget*>(objecte));
        if (event->type() != QEvent::FocusIn || !objecte->isWidgetType())
            return QObject::eventFilter(objecte, event);
        auto* w = static_cast<QWidget*>(objecte);
        // Sent to the application's filters before the widget's own: a ring made now sees it.
        if (!w->isWindow() && w->window()->windowType() != Qt::Popup && !anellat_per_full(w)) anell_focus(w);
        donar_cursor_de_lectura(w);
        if (focus_de_teclat(static_cast<QFocusEvent*>(event)->reason())) mostrar_a_les_arees(w);
        return QObject::eventFilter(objecte, event);
    }

private:
    // An open combo box's list drops from the row under the box, not from its last one, so that
    // the bottom of its ring stays in sight (at 125 % that row is more than a pixel of the screen).
    static void apartar_llista(QWidget* llista) {
        auto* caixa = qobject_cast<QComboBox*>(llista->parentWidget());
        if (caixa == nullptr) return;
        const QRect lloc(caixa->mapToGlobal(QPoint(0, 0)), caixa->size());
        QRect r = llista->geometry();
        if (!r.intersects(lloc)) return;
        if (r.top() >= lloc.center().y())
            r.moveTop(lloc.bottom() + 1);
        else if (r.bottom() <= lloc.center().y())
            r.moveBottom(lloc.top() - 1);
        else
            return;
        llista->move(r.topLeft());
    }
    // A read-only text is read line by line from the keyboard, as a reader follows its caret:
    // Down and Ctrl+End move a caret, not only the view.
    static void donar_cursor_de_lectura(QWidget* w) {
        const auto donar = [](auto* text) {
            if (text->isReadOnly() && !(text->textInteractionFlags() & Qt::TextSelectableByKeyboard))
                text->setTextInteractionFlags(text->textInteractionFlags() | Qt::TextSelectableByKeyboard);
        };
        if (auto* t = qobject_cast<QPlainTextEdit*>(w)) donar(t);
        if (auto* t = qobject_cast<QTextEdit*>(w)) donar(t);
    }
    // Qt scrolls an area to a widget that Tab reaches from inside it only; the focus may come from
    // outside it, or from the program.
    static void mostrar_a_les_arees(QWidget* w) {
        for (QWidget* p = w->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(p);
            if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(w)) continue;
            const QSize vista = area->viewport()->size();
            // With the frame it sits in (a drive's card) where that fits, then itself whatever.
            QWidget* marc = w;
            for (QWidget* q = w->parentWidget(); q != nullptr && q != area->widget(); q = q->parentWidget()) {
                if (q->width() > vista.width() || q->height() > vista.height()) break;
                marc = q;
            }
            for (QWidget* v : {marc, w}) {
                const QRect lloc(v->mapTo(area->widget(), QPoint(0, 0)), v->size());
                moure(area->horizontalScrollBar(), lloc.left(), lloc.right() + 1, vista.width());
                moure(area->verticalScrollBar(), lloc.top(), lloc.bottom() + 1, vista.height());
            }
        }
    }
    // Along one axis: the widget's [inici, fi) whole in the view with its ring and a little around
    // it; one larger than the view keeps its place while any of it shows, else shows its start.
    static void moure(QScrollBar* barra, int inici, int fi, int vista) {
        const int marge = 4 * GRUIX_ANELL;
        const int v0 = barra->value();
        const int v1 = v0 + vista;
        if (inici >= v0 && fi <= v1) return;
        int nou = v0;
        if (fi - inici + 2 * marge <= vista)
            nou = inici - marge < v0 ? inici - marge : fi + marge - vista;
        else if (fi <= v0 || inici >= v1)
            nou = inici - marge;
        barra->setValue(nou);
    }
};

}  // namespace

void instal_lar_focus_vardel() {
    auto* app = QCoreApplication::instance();
    if (app == nullptr ||
        app->findChild<QObject*>(QStringLiteral("_vardel_regles_focus"), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    auto* regles = new ReglesFocus(app);
    regles->setObjectName(QStringLiteral("_vardel_regles_focus"));
    app->installEventFilter(regles);
}

namespace {

constexpr const char* DETALL_AMAGAT = "_vardel_detall_amagat";

// The tooltip of a card whose detail is hidden: the detail.
class ConsellDetall : public QObject {
public:
    ConsellDetall(QWidget* targeta, QLabel* detall) : QObject(targeta), detall_(detall) {
        setObjectName(QStringLiteral("_vardel_consell_detall"));
    }
    bool eventFilter(QObject* objecte, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || detall_ == nullptr || !detall_->property(DETALL_AMAGAT).toBool())
            return QObject::eventFilter(objecte, event);
        if (detall_->text().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), consell_pla(detall_->text()),
                               static_cast<QWidget*>(objecte));
        return true;
    }

private:
    QPointer<QLabel> detall_;
};

}  // namespace

namespace {

class ReajustDiferit : public QObject {
public:
    ReajustDiferit(QWidget* finestra, std::function<void()> reajust)
        : QObject(finestra), reajust_(std::move(reajust)) {}
    void programar() {
        if (pendent_) return;
        pendent_ = true;
        QTimer::singleShot(0, this, [this] {
            pendent_ = false;
            reajust_();
        });
    }
    bool eventFilter(QObject* objecte, QEvent* event) override {
        if (objecte == parent() && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) programar();
        return QObject::eventFilter(objecte, event);
    }

private:
    std::function<void()> reajust_;
    bool pendent_ = false;
};

}  // namespace

std::function<void()> reajustar_en_canviar(QWidget* finestra, std::function<void()> reajust) {
    auto* r = new ReajustDiferit(finestra, std::move(reajust));
    finestra->installEventFilter(r);
    return [viu = QPointer<ReajustDiferit>(r)] {
        if (viu) viu->programar();
    };
}

void amagar_detall_targeta(QWidget* targeta, QLabel* detall, bool amagat) {
    if (targeta == nullptr || detall == nullptr || detall->property(DETALL_AMAGAT).toBool() == amagat) return;
    detall->setProperty(DETALL_AMAGAT, amagat);
    if (targeta->findChild<ConsellDetall*>(QStringLiteral("_vardel_consell_detall"), Qt::FindDirectChildrenOnly) ==
        nullptr)
        targeta->installEventFilter(new ConsellDetall(targeta, detall));
    detall->setHidden(amagat);
    targeta->updateGeometry();
}

bool detall_targeta_amagat(const QLabel* detall) {
    return detall != nullptr && detall->property(DETALL_AMAGAT).toBool();
}

QLabel* etiqueta_llarga(const QString& text, const QString& estil, QWidget* pare) {
    QLabel* l = etiqueta_vardel(text, estil, pare);
    l->setWordWrap(true);
    return l;
}

QString consell_pla(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

namespace {

const QString PUNTS = QStringLiteral("…");

bool es_separador(QChar c) {
    return c == u'\\' || c == u'/';
}

// Where a path starts in a line and where it ends (the next " · " or the end); {-1, -1} when
// the line holds none.
std::pair<qsizetype, qsizetype> tros_ruta(const QString& linia) {
    static const QRegularExpression inici(
        QStringLiteral(R"((?:[A-Za-z]:[\\/]|\\\\|(?:^|(?<=[\s«"'(]))/(?=[^\s/])))"));
    const QRegularExpressionMatch m = inici.match(linia);
    if (!m.hasMatch()) return {-1, -1};
    const qsizetype a = m.capturedStart();
    const qsizetype fi = linia.indexOf(QStringLiteral(" · "), a);
    return {a, fi < 0 ? linia.size() : fi};
}

// One path in `amplada`, its part from `d` kept as said at retallar_ruta.
QString retallar_tros(const QString& ruta, const QFontMetrics& fm, int amplada, qsizetype d) {
    if (fm.horizontalAdvance(ruta) <= amplada) return ruta;
    if (d <= 0 || d >= ruta.size()) return fm.elidedText(ruta, Qt::ElideMiddle, amplada);
    const QString comu = ruta.left(d);
    const QString propi = ruta.mid(d);
    const int punts = fm.horizontalAdvance(PUNTS);
    const int resta = amplada - fm.horizontalAdvance(propi);
    if (resta >= punts) {
        QString cap = fm.elidedText(comu, Qt::ElideMiddle, resta);
        if (cap.isEmpty()) cap = PUNTS;
        return cap + propi;
    }
    return PUNTS + fm.elidedText(propi, Qt::ElideMiddle, std::max(0, amplada - punts));
}

}  // namespace

QString retallar_ruta(const QString& text, const QFontMetrics& fm, int amplada, qsizetype diferencia) {
    if (fm.horizontalAdvance(text) <= amplada) return text;
    auto [a, b] = tros_ruta(text);
    // A line without a path is shortened as one.
    if (a < 0) {
        a = 0;
        b = text.size();
    }
    const QString abans = text.left(a);
    const QString despres = text.mid(b);
    const int lloc = amplada - fm.horizontalAdvance(abans) - fm.horizontalAdvance(despres);
    if (lloc < fm.horizontalAdvance(PUNTS) * 6) return fm.elidedText(text, Qt::ElideRight, amplada);
    const qsizetype d = diferencia > a ? diferencia - a : -1;
    return abans + retallar_tros(text.mid(a, b - a), fm, lloc, d) + despres;
}

QString retallar_a_paraula(const QString& text, const QFontMetrics& fm, int amplada) {
    if (fm.horizontalAdvance(text) <= amplada) return text;
    const int lloc = amplada - fm.horizontalAdvance(PUNTS);
    // The longest start that ends at a blank and fits beside the dots.
    qsizetype tall = -1;
    qsizetype cap = 0;
    qsizetype fins = text.size();
    while (cap < fins) {
        const qsizetype mig = (cap + fins + 1) / 2;
        if (fm.horizontalAdvance(text.left(mig)) <= lloc)
            cap = mig;
        else
            fins = mig - 1;
    }
    for (qsizetype i = std::min(cap, text.size() - 1); i > 0; --i) {
        if (text.at(i).isSpace()) {
            tall = i;
            break;
        }
    }
    if (tall <= 0) return fm.elidedText(text, Qt::ElideRight, amplada);
    QString inici = text.left(tall).trimmed();
    while (!inici.isEmpty() && (inici.back() == u',' || inici.back() == u';' || inici.back() == u':'))
        inici.chop(1);
    if (inici.isEmpty()) return fm.elidedText(text, Qt::ElideRight, amplada);
    return inici + PUNTS;
}

QString retallar_ruta_final(const QString& ruta, const QFontMetrics& fm, int amplada) {
    if (fm.horizontalAdvance(ruta) <= amplada) return ruta;
    // The root: "C:\", "C:", "\\server\share\" (and "\\?\C:\"), or "/".
    qsizetype arrel = 0;
    if (ruta.size() >= 2 && ruta.at(1) == u':' && ruta.at(0).isLetter()) {
        arrel = ruta.size() > 2 && es_separador(ruta.at(2)) ? 3 : 2;
    } else if (ruta.size() >= 2 && es_separador(ruta.at(0)) && es_separador(ruta.at(1))) {
        qsizetype i = 2;
        for (int tros = 0; tros < 2 && i < ruta.size(); ++tros) {
            while (i < ruta.size() && !es_separador(ruta.at(i))) ++i;
            if (i < ruta.size()) ++i;
        }
        arrel = i;
    } else if (!ruta.isEmpty() && es_separador(ruta.at(0))) {
        arrel = 1;
    }
    // The names after it, each with the separator before it ("" for the first).
    QStringList noms;
    QStringList separadors;
    QString sep;
    for (qsizetype i = arrel; i < ruta.size();) {
        qsizetype j = i;
        while (j < ruta.size() && es_separador(ruta.at(j))) ++j;
        qsizetype k = j;
        while (k < ruta.size() && !es_separador(ruta.at(k))) ++k;
        if (k > j) {
            separadors.append(noms.isEmpty() ? QString() : ruta.mid(i, j - i));
            noms.append(ruta.mid(j, k - j));
        }
        if (sep.isEmpty() && j > i) sep = ruta.at(i);
        i = k;
    }
    if (sep.isEmpty())
        sep = arrel > 0 && es_separador(ruta.at(arrel - 1)) ? QString(ruta.at(arrel - 1))
                                                            : QStringLiteral("\\");
    const qsizetype n = noms.size();
    const QString cap = ruta.left(arrel);
    const auto final = [&] { return fm.elidedText(ruta, Qt::ElideLeft, amplada); };
    const int punts = fm.horizontalAdvance(PUNTS);
    // The first `j` names and the last `k`, the ones between as "…".
    const auto text = [&](qsizetype j, qsizetype k) {
        QString t = cap;
        for (qsizetype i = 0; i < j; ++i) t += separadors.at(i) + noms.at(i);
        if (j > 0) t += sep;
        t += PUNTS;
        for (qsizetype i = n - k; i < n; ++i) t += (i == n - k ? sep : separadors.at(i)) + noms.at(i);
        return t;
    };
    if (n < 2 || fm.horizontalAdvance(text(0, 1)) > amplada) {
        // The last name alone is too long: its start and end, after the root.
        const QString davant = n < 2 ? cap : cap + PUNTS + sep;
        const int lloc = amplada - fm.horizontalAdvance(davant);
        if (n == 0 || lloc < punts * 4) return final();
        return davant + fm.elidedText(noms.last(), Qt::ElideMiddle, lloc);
    }
    qsizetype k = 1;
    while (k + 1 < n && fm.horizontalAdvance(text(0, k + 1)) <= amplada) ++k;
    qsizetype j = 0;
    while (j + k + 1 < n && fm.horizontalAdvance(text(j + 1, k)) <= amplada) ++j;
    return text(j, k);
}

std::vector<qsizetype> inicis_diferencia_rutes(const QStringList& rutes) {
    std::vector<qsizetype> inicis(static_cast<std::size_t>(rutes.size()), 0);
    std::vector<qsizetype> ordre(inicis.size());
    std::iota(ordre.begin(), ordre.end(), 0);
    std::sort(ordre.begin(), ordre.end(),
              [&](qsizetype x, qsizetype y) { return rutes.at(x) < rutes.at(y); });
    const auto comu = [&](qsizetype x, qsizetype y) {
        const QString& p = rutes.at(x);
        const QString& q = rutes.at(y);
        const qsizetype n = std::min(p.size(), q.size());
        qsizetype i = 0;
        while (i < n && p.at(i) == q.at(i)) ++i;
        return i;
    };
    // In sorted order the nearest path is a neighbour.
    for (std::size_t k = 0; k < ordre.size(); ++k) {
        qsizetype llarg = 0;
        if (k > 0) llarg = std::max(llarg, comu(ordre[k], ordre[k - 1]));
        if (k + 1 < ordre.size()) llarg = std::max(llarg, comu(ordre[k], ordre[k + 1]));
        const QString& r = rutes.at(ordre[k]);
        // Back to the start of the folder or name that differs.
        qsizetype i = std::min(llarg, r.size());
        while (i > 0 && !es_separador(r.at(i - 1))) --i;
        inicis[static_cast<std::size_t>(ordre[k])] = i;
    }
    return inicis;
}

EtiquetaEstat::EtiquetaEstat(const QString& text, const QString& estil, QWidget* pare, bool ajustar)
    : QLabel(text, pare), ajustar_(ajustar) {
    setTextFormat(Qt::PlainText);
    if (!estil.isEmpty()) aplicar_estil(this, estil);
    presentar_com_a_estat(this);
    // Its width comes from the window, never from its text.
    QSizePolicy p(QSizePolicy::Ignored, QSizePolicy::Preferred);
    p.setHeightForWidth(ajustar_);
    setSizePolicy(p);
}

int EtiquetaEstat::marges() const {
    return 2 * margin() + std::max(0, indent());
}

QString EtiquetaEstat::text_a(int amplada) const {
    const QFontMetrics fm = fontMetrics();
    const int lloc = std::max(1, amplada - marges());
    QStringList linies = text().split(u'\n');
    for (QString& l : linies) {
        if (!ajustar_) {
            l = retallar_ruta(l, fm, lloc);
            continue;
        }
        // Wrapped: only a path that no line could hold is shortened.
        const auto [a, b] = tros_ruta(l);
        if (a >= 0 && b > a && fm.horizontalAdvance(l.mid(a, b - a)) > lloc)
            l = l.left(a) + retallar_tros(l.mid(a, b - a), fm, lloc, -1) + l.mid(b);
    }
    QString text = linies.join(u'\n');
    if (!ajustar_ || linies_maximes_ <= 0) return text;
    const auto alcada = [&](const QString& t) {
        return fm.boundingRect(QRect(0, 0, lloc, 1 << 20), Qt::TextWordWrap, t).height();
    };
    const int maxima = alcada(QStringList(linies_maximes_, QStringLiteral("X")).join(u'\n'));
    if (alcada(text) <= maxima) return text;
    qsizetype cap = 0;
    qsizetype fins = text.size();
    while (cap < fins) {
        const qsizetype mig = (cap + fins + 1) / 2;
        if (alcada(text.left(mig) + u'…') <= maxima)
            cap = mig;
        else
            fins = mig - 1;
    }
    if (cap > 0 && text.at(cap - 1).isHighSurrogate()) --cap;
    return text.left(cap).trimmed() + u'…';
}

QString estat_amb_motiu(const QString& estat, const QString& motiu) {
    const QString m = motiu.trimmed();
    return m.isEmpty() ? estat : estat + QStringLiteral(" · ") + m;
}

void EtiquetaEstat::limitar_linies(int linies) {
    linies_maximes_ = std::max(0, linies);
    updateGeometry();
    update();
}

QString EtiquetaEstat::text_mostrat() const {
    return text_a(contentsRect().width());
}

bool EtiquetaEstat::hasHeightForWidth() const {
    return ajustar_;
}

int EtiquetaEstat::heightForWidth(int amplada) const {
    if (!ajustar_) return QLabel::heightForWidth(amplada);
    const QMargins m = contentsMargins();
    const int dins = amplada - m.left() - m.right();
    const QRect r =
        fontMetrics().boundingRect(QRect(0, 0, std::max(1, dins - marges()), 1 << 20),
                                   Qt::TextWordWrap | static_cast<int>(alignment()), text_a(dins));
    return r.height() + 2 * margin() + m.top() + m.bottom();
}

QSize EtiquetaEstat::sizeHint() const {
    QSize s = QLabel::sizeHint();
    if (ajustar_) s.setHeight(heightForWidth(width()));
    return s;
}

QSize EtiquetaEstat::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {0, fontMetrics().height() + 2 * margin() + m.top() + m.bottom()};
}

void EtiquetaEstat::paintEvent(QPaintEvent* e) {
    // The frame as a label paints it, then the text shortened for its width.
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()));
    if (ajustar_) flags |= Qt::TextWordWrap;
    style()->drawItemText(&p, r, flags, palette(), isEnabled(), text_mostrat(), foregroundRole());
}

bool EtiquetaEstat::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* h = static_cast<QHelpEvent*>(e);
        if (text_mostrat() != text())
            QToolTip::showText(h->globalPos(), consell_pla(text()), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(e);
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
        QLabel::setText(prefix_ + retallar_ruta_final(text_, fm, resta));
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

namespace {

// Qt's file model writes sizes and dates in the system's locale ("17 Dec 2026" where it is C):
// the chooser writes them in the program's, as every other text.
class DatesDelPrograma : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* fitxers = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || fitxers == nullptr || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex font = mapToSource(index);
        if (index.column() == 3) return QLocale().toString(fitxers->lastModified(font), QLocale::ShortFormat);
        if (index.column() == 1 && !fitxers->isDir(font)) return QLocale().formattedDataSize(fitxers->size(font));
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

QString triar_carpeta_vardel(QWidget* pare, const QString& titol, const QString& inici) {
    QFileDialog dialeg(pare, titol, inici);
    dialeg.setProxyModel(new DatesDelPrograma(&dialeg));
    dialeg.setFileMode(QFileDialog::Directory);
    dialeg.setOption(QFileDialog::ShowDirsOnly, true);
    // Qt's own dialog sizes its date column for an English date of 1981 and keeps the widths
    // a user dragged: a longer date or the Catalan heading would be cut. Each column but the
    // name takes what its texts need, and the dialog grows, within the screen, until the name
    // keeps some room too.
    QTimer::singleShot(0, &dialeg, [&dialeg] {
        auto* vista = dialeg.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (vista == nullptr) return;
        QHeaderView* capcalera = vista->header();
        capcalera->setStretchLastSection(false);
        for (int i = 0; i < capcalera->count(); ++i)
            capcalera->setSectionResizeMode(i, i == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
        const auto encabir = [&dialeg, vista, capcalera] {
            int cal = vista->fontMetrics().averageCharWidth() * 20;
            for (int i = 1; i < capcalera->count(); ++i) {
                if (!capcalera->isSectionHidden(i)) cal += capcalera->sectionSize(i);
            }
            const int falta = cal - vista->viewport()->width();
            if (falta <= 0) return;
            const QScreen* pantalla = dialeg.screen();
            const int maxima =
                pantalla != nullptr ? pantalla->availableGeometry().width() : dialeg.width() + falta;
            const int amplada = std::min(dialeg.width() + falta, maxima);
            if (amplada > dialeg.width()) dialeg.resize(amplada, dialeg.height());
        };
        // As the listing fills in, the columns take their widths.
        QObject::connect(capcalera, &QHeaderView::sectionResized, &dialeg, [encabir](int seccio, int, int) {
            if (seccio > 0) encabir();
        });
        encabir();
    });
    if (dialeg.exec() != QDialog::Accepted) return {};
    return dialeg.selectedFiles().value(0);
}

}  // namespace vardel
