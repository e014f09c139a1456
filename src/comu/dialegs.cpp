#include "comu/dialegs.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "comu/emmascarament.h"

namespace vardel {

namespace {

ResponedorDialegs& responedor_instal_lat() {
    static ResponedorDialegs r;
    return r;
}

QMessageBox::Icon icona(TipusDialeg tipus) {
    switch (tipus) {
        case TipusDialeg::Info:
            return QMessageBox::Information;
        case TipusDialeg::Avis:
            return QMessageBox::Warning;
        case TipusDialeg::Error:
            return QMessageBox::Critical;
        case TipusDialeg::Pregunta:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// A box stands on the middle of its window, frames included. Qt places it before it takes its
// final size, and before a window manager has framed it or the window has been laid out (a
// module is maximised a moment after it shows): centred again as each of those happens while
// it is shown.
class CaixaCentrada : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // Its layout may size it once more as the first events are handled.
        acabada_de_mostrar_ = true;
        QTimer::singleShot(0, this, [this] { acabada_de_mostrar_ = false; });
        mostrada_.start();
        if (parentWidget() != nullptr) {
            finestra_ = parentWidget()->window();
            finestra_->installEventFilter(this);
        }
        centrar();
    }
    void hideEvent(QHideEvent* event) override {
        if (finestra_) finestra_->removeEventFilter(this);
        finestra_.clear();
        QMessageBox::hideEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QMessageBox::resizeEvent(event);
        if (acabada_de_mostrar_) centrar();
    }
    bool event(QEvent* event) override {
        const bool resultat = QMessageBox::event(event);
        // A window manager frames it after it shows, and no event says so: its frame is looked
        // at as events come, and a new frame centres it again. A user dragging it keeps its frame.
        if (finestra_ && isVisible()) {
            const QMargins marc(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                                frameGeometry().right() - geometry().right(),
                                frameGeometry().bottom() - geometry().bottom());
            if (marc != marc_vist_) {
                marc_vist_ = marc;
                centrar();
            } else if (event->type() == QEvent::Move && mostrada_.isValid() && mostrada_.elapsed() < MS_COLLOCACIO) {
                // A window manager may place a new window where its own rule says, after the
                // program did: in the moment before anyone could drag it, the middle is kept.
                centrar();
            }
        }
        return resultat;
    }
    bool eventFilter(QObject* objecte, QEvent* event) override {
        if (objecte == finestra_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) centrar();
        return QMessageBox::eventFilter(objecte, event);
    }

private:
    void centrar() {
        if (!finestra_ || !finestra_->isVisible()) return;
        // move() places a window's frame.
        QRect marc = frameGeometry();
        marc.moveCenter(finestra_->frameGeometry().center());
        const QScreen* pantalla = finestra_->screen() != nullptr ? finestra_->screen() : QGuiApplication::primaryScreen();
        if (pantalla != nullptr) {
            const QRect area = pantalla->availableGeometry();
            marc.moveLeft(std::clamp(marc.left(), area.left(), std::max(area.left(), area.right() + 1 - marc.width())));
            marc.moveTop(std::clamp(marc.top(), area.top(), std::max(area.top(), area.bottom() + 1 - marc.height())));
        }
        if (marc.topLeft() != pos()) move(marc.topLeft());
    }

    QPointer<QWidget> finestra_;
    static constexpr qint64 MS_COLLOCACIO = 1500;
    QElapsedTimer mostrada_;
    QMargins marc_vist_;
    bool acabada_de_mostrar_ = false;
};

}  // namespace

bool mostrar_dialeg(const PeticioDialeg& peticio) {
    // A box quotes what it is given, a Windows message or a command line among it.
    PeticioDialeg p = peticio;
    p.titol = emmascarar_per_mostrar(p.titol);
    p.text = emmascarar_per_mostrar(p.text);
    if (const ResponedorDialegs& r = responedor_instal_lat()) return r(p);
    CaixaCentrada caixa(icona(p.tipus), p.titol, p.text, QMessageBox::NoButton, p.pare.data());
    caixa.setTextFormat(Qt::PlainText);
    if (p.tipus != TipusDialeg::Pregunta) {
        QPushButton* acord = caixa.addButton(QStringLiteral("D'acord"), QMessageBox::AcceptRole);
        caixa.setDefaultButton(acord);
        caixa.setEscapeButton(acord);
        caixa.exec();
        return false;
    }
    QPushButton* si = caixa.addButton(QStringLiteral("Sí"), QMessageBox::YesRole);
    QPushButton* no = caixa.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    caixa.setDefaultButton(p.per_defecte_si ? si : no);
    caixa.setEscapeButton(no);
    caixa.exec();
    return caixa.clickedButton() == si;
}

SubstitucioDialegs::SubstitucioDialegs(ResponedorDialegs responedor)
    : anterior_(std::move(responedor_instal_lat())) {
    responedor_instal_lat() = std::move(responedor);
}

SubstitucioDialegs::~SubstitucioDialegs() {
    responedor_instal_lat() = std::move(anterior_);
}

}  // namespace vardel
