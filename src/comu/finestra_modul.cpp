#include "comu/finestra_modul.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "comu/estils.h"
#include "comu/ginys.h"
#include "comu/missatges.h"

namespace vardel {

void informar_error_gui_vardel(const QString& accio) {
    qWarning().noquote() << QStringLiteral("Vardel: %1: %2").arg(accio, text_excepcio_actual());
}

// ---- TargetaResum ----------------------------------------------------------------------

TargetaResum::TargetaResum(const QString& titol, QWidget* pare) : QFrame(pare) {
    aplicar_estil(this, QStringLiteral("Panel.TFrame"));
    auto* d = new QVBoxLayout(this);
    d->setContentsMargins(14, 12, 14, 12);
    d->setSpacing(2);
    titol_ = etiqueta_vardel(titol, QStringLiteral("CardTitle.TLabel"), this);
    valor_ = etiqueta_vardel(QStringLiteral("—"), QStringLiteral("CardValue.TLabel"), this);
    detall_ = etiqueta_vardel(QString(), QStringLiteral("CardSmall.TLabel"), this);
    valor_->setWordWrap(true);
    detall_->setWordWrap(true);
    d->addWidget(titol_);
    d->addWidget(valor_);
    d->addWidget(detall_);
    d->addStretch(1);
}

QSize TargetaResum::sizeHint() const {
    // Equal columns: a card asks for no more width than it needs, so the layout's stretch
    // alone shares the rest, and it never gets narrower than its title.
    QSize s = QFrame::sizeHint();
    s.setWidth(minimumSizeHint().width());
    return s;
}

void TargetaResum::establir(const QString& valor, const QString& detall) {
    valor_->setText(valor);
    detall_->setText(detall);
}

// ---- FinestraDetall --------------------------------------------------------------------

FinestraDetall::FinestraDetall(QWidget* pare, const DetallModul& detall) : QWidget(pare, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(detall.titol);
    resize(detall.mida);
    if (!detall.mida_minima.isEmpty()) setMinimumSize(detall.mida_minima);

    auto* d = new QVBoxLayout(this);
    d->setContentsMargins(18, 16, 18, 14);
    d->setSpacing(8);
    d->addWidget(etiqueta_vardel(detall.capcalera, QStringLiteral("Title.TLabel"), this));

    text_ = new QPlainTextEdit(this);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->document()->setDocumentMargin(12);
    text_->setPlainText(detall.linies.join(QLatin1Char('\n')));
    text_->setReadOnly(true);
    d->addWidget(text_, 1);

    auto* baix = new QHBoxLayout;
    baix->addStretch(1);
    baix->addWidget(vardel::boto_tancar(this));
    d->addLayout(baix);
}

FinestraDetall* FinestraDetall::obrir(QWidget* pare, const DetallModul& detall) {
    auto* f = new FinestraDetall(pare, detall);
    f->show();
    return f;
}

// ---- FinestraModul ---------------------------------------------------------------------

FinestraModul::FinestraModul(QWidget* pare, AparencaModul aparenca, std::unique_ptr<ModelModul> model)
    : QWidget(pare, Qt::Window), aparenca_(std::move(aparenca)), model_(std::move(model)), pare_(pare) {
    construir();
}

FinestraModul::~FinestraModul() {
    // A reading still running is told that nobody waits for it.
    lectura_.cancel_lar();
}

QString FinestraModul::titol_error() const {
    return aparenca_.titol_error.isEmpty() ? aparenca_.titol : aparenca_.titol_error;
}

void FinestraModul::construir() {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(aparenca_.titol);
    resize(aparenca_.mida);
    setMinimumSize(aparenca_.mida_minima);

    // On a small screen the content scrolls rather than squeezing the cards and the table.
    auto* arrel = new QVBoxLayout(cos_desplacable(this));
    arrel->setContentsMargins(18, 16, 18, 14);
    arrel->setSpacing(0);

    arrel->addWidget(etiqueta_vardel(aparenca_.capcalera, QStringLiteral("Title.TLabel"), this));
    arrel->addSpacing(4);
    auto* subtitol = etiqueta_vardel(aparenca_.subtitol, QStringLiteral("Subtitle.TLabel"), this);
    subtitol->setWordWrap(true);
    arrel->addWidget(subtitol);
    arrel->addSpacing(10);

    // Top bar: status at the left; from the right edge the refresh button, the module's
    // buttons, then "Tancar".
    auto* dalt = new QHBoxLayout;
    dalt->setSpacing(6);
    estat_ = etiqueta_vardel(QStringLiteral("Preparat."), QStringLiteral("Subtitle.TLabel"), this);
    estat_->setWordWrap(true);
    dalt->addWidget(estat_, 1);
    tancar_ = vardel::boto_tancar(this);
    dalt->addWidget(tancar_);
    botons_.resize(aparenca_.botons.size());
    for (std::size_t i = botons_.size(); i-- > 0;) {
        botons_[i] = new QPushButton(aparenca_.botons[i].text, this);
        dalt->addWidget(botons_[i]);
    }
    actualitzar_ = new QPushButton(aparenca_.text_actualitzar, this);
    dalt->addWidget(actualitzar_);
    arrel->addLayout(dalt);
    arrel->addSpacing(10);

    if (!aparenca_.targetes.isEmpty()) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(5);
        for (const QString& titol : aparenca_.targetes) {
            auto* t = new TargetaResum(titol, this);
            targetes_.push_back(t);
            fila->addWidget(t, 1);
        }
        arrel->addLayout(fila);
        arrel->addSpacing(10);
    }

    zona_extra_ = new QVBoxLayout;
    zona_extra_->setSpacing(6);
    arrel->addLayout(zona_extra_);

    if (!aparenca_.controls.empty()) {
        QFrame* p = panell_vardel(this);
        auto* h = new QHBoxLayout(p);
        h->setContentsMargins(12, 8, 12, 8);
        h->setSpacing(8);
        for (const ControlModul& c : aparenca_.controls) {
            h->addWidget(etiqueta_vardel(c.titol, QStringLiteral("CardSmall.TLabel"), p));
            auto* combo = new QComboBox(p);
            combo->setEditable(false);
            combo->addItems(c.opcions);
            if (c.inicial >= 0 && c.inicial < combo->count()) combo->setCurrentIndex(c.inicial);
            controls_.push_back(combo);
            h->addWidget(combo);
            h->addSpacing(8);
        }
        h->addStretch(1);
        info_controls_ = etiqueta_vardel(QString(), QStringLiteral("CardSmall.TLabel"), p);
        h->addWidget(info_controls_);
        arrel->addWidget(p);
        arrel->addSpacing(8);
    }

    QFrame* marc_taula = panell_vardel(this);
    auto* dins = new QVBoxLayout(marc_taula);
    dins->setContentsMargins(8, 8, 8, 8);
    taula_ = new TaulaVardel(aparenca_.columnes, marc_taula);
    dins->addWidget(taula_);
    arrel->addWidget(marc_taula, 1);
    arrel->addSpacing(8);

    auto* baix = new QHBoxLayout;
    seleccio_ = etiqueta_vardel(aparenca_.text_seleccio_inicial, QStringLiteral("CardSmall.TLabel"), this);
    seleccio_->setWordWrap(true);
    baix->addWidget(seleccio_, 1);
    detall_ = new QPushButton(QStringLiteral("Veure detall"), this);
    baix->addWidget(detall_);
    arrel->addLayout(baix);

    model_->construir(*this);

    // Wiring, last: selection, detail, controls, refresh, module buttons.
    connect(taula_, &TaulaVardel::seleccio_canviada, this, [this] { protegir([this] { seleccionar(); }); });
    connect(detall_, &QPushButton::clicked, this, [this] { protegir([this] { obrir_detall(); }); });
    for (QComboBox* combo : controls_) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { protegir([this] { pintar(); }); });
    }
    connect(actualitzar_, &QPushButton::clicked, this, [this] { actualitzar(); });
    for (std::size_t i = 0; i < botons_.size(); ++i) {
        connect(botons_[i], &QPushButton::clicked, this, [this, i] {
            protegir([this, i] {
                if (aparenca_.botons[i].accio) aparenca_.botons[i].accio(*this);
            });
        });
    }
}

void FinestraModul::protegir(const std::function<void()>& accio) {
    protegir_accio(this, titol_error(), accio);
}

void FinestraModul::caixa_error(const QString& text) {
    missatge_error(this, titol_error(), text.trimmed().isEmpty() ? QStringLiteral("Error desconegut") : text);
}

void FinestraModul::establir_estat(const QString& text) {
    estat_->setText(text);
}

void FinestraModul::actualitzar() {
    if (ocupat_) return;
    ocupat_ = true;
    desactivar_boto(actualitzar_);
    establir_estat(QStringLiteral("Començant la lectura..."));
    // A worker that cannot start, or a module without a reader, ends on the error path:
    // the window never stays busy.
    lectura_ = model_->iniciar_lectura(*this);
}

void FinestraModul::acabar_lectura() {
    QString final;
    try {
        pintar();
        final = model_->estat_final();
    } catch (...) {
        acabar_amb_error(text_excepcio_actual());
        return;
    }
    ocupat_ = false;
    actualitzar_->setEnabled(true);
    establir_estat(final);
    protegir([this] { model_->en_acabat(*this); });
}

void FinestraModul::acabar_amb_error(const QString& text) {
    ocupat_ = false;
    actualitzar_->setEnabled(true);
    establir_estat(QStringLiteral("La lectura s'ha aturat amb un error."));
    caixa_error(text);
}

QStringList FinestraModul::triats() const {
    QStringList t;
    for (const QComboBox* c : controls_) t.append(c->currentText());
    return t;
}

void FinestraModul::pintar() {
    // A hook that changes a control must not start a second repaint inside this one.
    if (pintant_) return;
    pintant_ = true;
    struct Fi {
        bool& b;
        ~Fi() { b = false; }
    } fi{pintant_};
    taula_->buidar();
    seleccio_->setText(aparenca_.text_seleccio_inicial);
    model_->pintar(*this);
}

void FinestraModul::repintar() {
    pintar();
}

int FinestraModul::registre_seleccionat() const {
    const int f = taula_->fila_seleccionada();
    if (f < 0) return -1;
    const int r = taula_->fila(f).registre;
    return r >= 0 ? r : f;
}

void FinestraModul::seleccionar() {
    const int r = registre_seleccionat();
    if (r < 0) return;
    if (const std::optional<QString> text = model_->text_seleccio(r)) seleccio_->setText(*text);
}

void FinestraModul::obrir_detall() {
    const int r = registre_seleccionat();
    if (r < 0) {
        missatge_info(this, QStringLiteral("Vardel"), aparenca_.text_sense_seleccio);
        return;
    }
    const std::optional<DetallModul> d = model_->detall(r);
    if (d) FinestraDetall::obrir(this, *d);
}

TargetaResum* FinestraModul::targeta(int i) const {
    return i >= 0 && i < static_cast<int>(targetes_.size()) ? targetes_[static_cast<std::size_t>(i)]
                                                            : nullptr;
}

QComboBox* FinestraModul::control(int i) const {
    return i >= 0 && i < static_cast<int>(controls_.size()) ? controls_[static_cast<std::size_t>(i)]
                                                            : nullptr;
}

QPushButton* FinestraModul::boto(int i) const {
    return i >= 0 && i < static_cast<int>(botons_.size()) ? botons_[static_cast<std::size_t>(i)] : nullptr;
}

}  // namespace vardel
