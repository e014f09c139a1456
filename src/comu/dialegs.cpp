#include "comu/dialegs.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QResizeEvent>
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

// Qt places a box on its window's centre before the box takes its final size as it shows, so
// that a long text leaves it off to the left: centred again once it has its size.
class CaixaCentrada : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // Its layout may size it once more as the first events are handled.
        acabada_de_mostrar_ = true;
        QTimer::singleShot(0, this, [this] { acabada_de_mostrar_ = false; });
        centrar();
    }
    void resizeEvent(QResizeEvent* event) override {
        QMessageBox::resizeEvent(event);
        if (acabada_de_mostrar_) centrar();
    }

private:
    void centrar() {
        const QWidget* pare = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        if (pare == nullptr || !pare->isVisible()) return;
        const QPoint vora = geometry().topLeft() - pos();  // the frame's title bar and border
        QRect r = geometry();
        r.moveCenter(pare->geometry().center());
        if (const QScreen* pantalla = pare->screen() != nullptr ? pare->screen() : QGuiApplication::primaryScreen()) {
            const QRect area = pantalla->availableGeometry();
            r.moveLeft(std::clamp(r.left(), area.left() + vora.x(), std::max(area.left() + vora.x(), area.right() - r.width())));
            r.moveTop(std::clamp(r.top(), area.top() + vora.y(), std::max(area.top() + vora.y(), area.bottom() - r.height())));
        }
        move(r.topLeft() - vora);
    }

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
