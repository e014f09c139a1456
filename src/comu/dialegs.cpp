#include "comu/dialegs.h"

#include <QMessageBox>
#include <QPushButton>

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

}  // namespace

bool mostrar_dialeg(const PeticioDialeg& peticio) {
    // A box quotes what it is given, a Windows message or a command line among it.
    PeticioDialeg p = peticio;
    p.titol = emmascarar_per_mostrar(p.titol);
    p.text = emmascarar_per_mostrar(p.text);
    if (const ResponedorDialegs& r = responedor_instal_lat()) return r(p);
    QMessageBox caixa(icona(p.tipus), p.titol, p.text, QMessageBox::NoButton, p.pare.data());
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
