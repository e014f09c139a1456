#include "core/refresc_selector_unitat.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "comu/estils.h"
#include "core/selector_unitat_vardel.h"
#include "space/obridors.h"

namespace vardel {

SelectorUnitatVardel::SelectorUnitatVardel(QWidget* pare, const QStringList& unitats) : QDialog(pare) {
    setWindowTitle(QStringLiteral("Vardel - Triar unitat"));
    setModal(true);
    setFixedSize(430, 260);
    setStyleSheet(QStringLiteral("SelectorUnitatVardel { background: #11151c; }"));

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(20, 18, 20, 18);
    columna->setSpacing(10);
    auto* titol = new QLabel(QStringLiteral("TRIA LA UNITAT"), this);
    aplicar_estil(titol, QStringLiteral("Title.TLabel"));
    auto* subtitol = new QLabel(QStringLiteral("Vardel només la llegirà."), this);
    aplicar_estil(subtitol, QStringLiteral("Subtitle.TLabel"));
    titol->setTextFormat(Qt::PlainText);
    subtitol->setTextFormat(Qt::PlainText);
    columna->addWidget(titol);
    columna->addWidget(subtitol);

    combo_ = new QComboBox(this);
    combo_->setEditable(false);
    QFont lletra(QStringLiteral("Segoe UI"));
    lletra.setPointSize(11);
    combo_->setFont(lletra);
    combo_->addItems(unitats);
    if (!unitats.isEmpty()) combo_->setCurrentIndex(0);
    columna->addWidget(combo_);
    columna->addStretch(1);

    auto* botons = new QHBoxLayout();
    botons->addStretch(1);
    auto* analitzar = new QPushButton(QStringLiteral("Analitzar"), this);
    auto* tancar = new QPushButton(QStringLiteral("TANCAR"), this);
    analitzar->setDefault(true);
    botons->addWidget(analitzar);
    botons->addWidget(tancar);
    columna->addLayout(botons);

    connect(analitzar, &QPushButton::clicked, this, [this] {
        if (!unitat_triada().isEmpty()) accept();
    });
    // QDialog already closes with Escape (reject).
    connect(tancar, &QPushButton::clicked, this, &QDialog::reject);
}

QString SelectorUnitatVardel::unitat_triada() const {
    return combo_->currentText();
}

std::optional<QString> triar_unitat_vardel(QWidget* pare, const QStringList& unitats) {
    SelectorUnitatVardel selector(pare, unitats);
    if (selector.exec() != QDialog::Accepted) return std::nullopt;
    const QString triada = selector.unitat_triada();
    if (triada.isEmpty()) return std::nullopt;
    return triada;
}

void obrir_selector_unitat_vardel(QWidget* parent, const QStringList& unitats) {
    if (const auto unitat = triar_unitat_vardel(parent, unitats)) obrir_analitzador_espai(parent, *unitat);
}

}  // namespace vardel
