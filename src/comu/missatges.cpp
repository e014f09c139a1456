#include "comu/missatges.h"

#include <QMessageBox>
#include <QPushButton>

namespace vardel {

namespace {

void mostrar(QWidget* parent, QMessageBox::Icon icona, const QString& titol, const QString& text) {
    QMessageBox caixa(icona, titol, text, QMessageBox::NoButton, parent);
    caixa.setTextFormat(Qt::PlainText);
    QPushButton* acord = caixa.addButton(QStringLiteral("D'acord"), QMessageBox::AcceptRole);
    caixa.setDefaultButton(acord);
    caixa.setEscapeButton(acord);
    caixa.exec();
}

}  // namespace

void missatge_info(QWidget* parent, const QString& titol, const QString& text) {
    mostrar(parent, QMessageBox::Information, titol, text);
}

void missatge_avis(QWidget* parent, const QString& titol, const QString& text) {
    mostrar(parent, QMessageBox::Warning, titol, text);
}

void missatge_error(QWidget* parent, const QString& titol, const QString& text) {
    mostrar(parent, QMessageBox::Critical, titol, text);
}

bool pregunta_si_no(QWidget* parent, const QString& titol, const QString& text, bool per_defecte_si) {
    QMessageBox caixa(QMessageBox::Question, titol, text, QMessageBox::NoButton, parent);
    caixa.setTextFormat(Qt::PlainText);
    QPushButton* si = caixa.addButton(QStringLiteral("Sí"), QMessageBox::YesRole);
    QPushButton* no = caixa.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    caixa.setDefaultButton(per_defecte_si ? si : no);
    caixa.setEscapeButton(no);
    caixa.exec();
    return caixa.clickedButton() == si;
}

}  // namespace vardel
