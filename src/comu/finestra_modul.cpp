#include "comu/finestra_modul.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "comu/accessibilitat.h"
#include "comu/emmascarament.h"
#include "comu/estils.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/politica_finestres.h"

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

void TargetaResum::amagar_detall(bool amagat) {
    amagar_detall_targeta(this, detall_, amagat);
}

bool TargetaResum::detall_amagat() const {
    return detall_targeta_amagat(detall_);
}

void TargetaResum::establir(const QString& valor, const QString& detall) {
    valor_->setText(emmascarar_per_mostrar(valor));
    detall_->setText(emmascarar_per_mostrar(detall));
}

// ---- FinestraDetall --------------------------------------------------------------------

FinestraDetall::FinestraDetall(QWidget* pare, const DetallModul& detall) : QWidget(pare, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(emmascarar_per_mostrar(detall.titol));
    resize(detall.mida);
    if (!detall.mida_minima.isEmpty()) setMinimumSize(detall.mida_minima);

    auto* d = new QVBoxLayout(this);
    d->setContentsMargins(18, 16, 18, 14);
    d->setSpacing(8);
    d->addWidget(
        etiqueta_vardel(emmascarar_per_mostrar(detall.capcalera), QStringLiteral("Title.TLabel"), this));

    text_ = new QPlainTextEdit(this);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->document()->setDocumentMargin(12);
    // The whole first, so that a password the lines part is still one, then each line, for a
    // text Windows cut at its end.
    QStringList linies = emmascarar_per_mostrar(detall.linies.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));
    for (QString& l : linies) l = emmascarar_per_mostrar(l);
    text_->setPlainText(linies.join(QLatin1Char('\n')));
    text_->setReadOnly(true);
    d->addWidget(text_, 1);

    auto* baix = new QHBoxLayout;
    for (const BotoDetall& b : detall.botons) {
        auto* boto = new QPushButton(b.text, this);
        connect(boto, &QPushButton::clicked, this, [this, accio = b.accio, titol = detall.titol] {
            protegir_accio(this, titol, [&] {
                if (accio) accio(this);
            });
        });
        baix->addWidget(boto);
    }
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
    marcar_finestra_modul_vardel(this);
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
    auto* estat =
        new EtiquetaEstat(QStringLiteral("Preparat."), QStringLiteral("Subtitle.TLabel"), this, true);
    estat->limitar_linies(LINIES_ESTAT);
    estat_ = estat;
    dalt->addWidget(estat_, 1);
    tancar_ = vardel::boto_tancar(this);
    dalt->addWidget(tancar_);
    botons_.resize(aparenca_.botons.size());
    for (std::size_t i = botons_.size(); i-- > 0;) {
        botons_[i] = new QPushButton(aparenca_.botons[i].text, this);
        dalt->addWidget(botons_[i]);
    }
    if (aparenca_.amb_aturar) {
        aturar_ = new QPushButton(QStringLiteral("Aturar"), this);
        aturar_->setEnabled(false);
        dalt->addWidget(aturar_);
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

    if (aparenca_.aparenca_pestanyes.empty()) {
        Panell unic;
        unic.aparenca.controls = aparenca_.controls;
        unic.aparenca.columnes = aparenca_.columnes;
        unic.aparenca.text_seleccio_inicial = aparenca_.text_seleccio_inicial;
        unic.aparenca.text_sense_seleccio = aparenca_.text_sense_seleccio;
        unic.aparenca.botons = aparenca_.botons_seleccio;
        panells_.push_back(std::move(unic));
        construir_panell(arrel, panells_.front(), this);
    } else {
        pestanyes_ = new QTabWidget(this);
        if (!aparenca_.estil_pestanyes.isEmpty()) aplicar_estil(pestanyes_, aparenca_.estil_pestanyes);
        panells_.resize(aparenca_.aparenca_pestanyes.size());
        for (std::size_t i = 0; i < panells_.size(); ++i) {
            panells_[i].aparenca = aparenca_.aparenca_pestanyes[i];
            auto* pagina = new QWidget(pestanyes_);
            auto* d = new QVBoxLayout(pagina);
            d->setContentsMargins(0, 10, 0, 0);
            d->setSpacing(0);
            construir_panell(d, panells_[i], pagina);
            pestanyes_->addTab(pagina, panells_[i].aparenca.titol);
        }
        arrel->addWidget(pestanyes_, 1);
    }

    model_->construir(*this);
    // What the module put into the frame takes its place in Tab's order.
    ordenar_tab_per_lectura(this);
    emmascarar_textos();
    // Until the first reading ends, the focus waits where its rows will come, never on "Tancar".
    if (!panells_.empty()) panells_.front().taula->vista()->setFocus(Qt::OtherFocusReason);

    // Wiring, last: selection, detail, controls, refresh, module buttons.
    for (std::size_t i = 0; i < panells_.size(); ++i) {
        Panell& pn = panells_[i];
        const int p = static_cast<int>(i);
        connect(pn.taula, &TaulaVardel::seleccio_canviada, this,
                [this, p] { protegir([this, p] { seleccionar(p); }); });
        if (pn.detall != nullptr) {
            connect(pn.detall, &QPushButton::clicked, this,
                    [this, p] { protegir([this, p] { obrir_detall(p); }); });
            // A double click or Return on a row opens its detail as the button does.
            connect(pn.taula, &TaulaVardel::fila_activada, this, [this, p] {
                const Panell* q = panell(p);
                if (q != nullptr && q->detall != nullptr && !q->detall->isHidden() && q->detall->isEnabled())
                    protegir([this, p] { obrir_detall(p); });
            });
        }
        // Without tabs a control repaints the whole window, as it always has. Before the first
        // reading has ended there is nothing to repaint: the cards would count an empty result.
        for (QComboBox* combo : pn.controls) {
            connect(combo, &QComboBox::currentIndexChanged, this, [this, p] {
                if (!model_->te_resultat()) return;
                protegir([this, p] {
                    if (pestanyes_ == nullptr)
                        pintar();
                    else
                        pintar_taula(p);
                });
            });
        }
        for (std::size_t b = 0; b < pn.botons.size(); ++b) {
            connect(pn.botons[b], &QPushButton::clicked, this, [this, i, b] {
                protegir([this, i, b] {
                    const BotoModul& boto = panells_[i].aparenca.botons[b];
                    if (boto.accio) boto.accio(*this);
                });
            });
        }
    }
    connect(actualitzar_, &QPushButton::clicked, this, [this] { actualitzar(); });
    if (aturar_ != nullptr) connect(aturar_, &QPushButton::clicked, this, [this] { aturar(); });
    for (std::size_t i = 0; i < botons_.size(); ++i) {
        connect(botons_[i], &QPushButton::clicked, this, [this, i] {
            protegir([this, i] {
                if (aparenca_.botons[i].accio) aparenca_.botons[i].accio(*this);
            });
        });
    }
}

void FinestraModul::construir_panell(QVBoxLayout* arrel, Panell& pn, QWidget* pare) {
    const AparencaPestanya& a = pn.aparenca;
    if (!a.controls.empty() || !a.text_controls_inicial.isEmpty()) {
        QFrame* p = panell_vardel(pare);
        auto* h = new QHBoxLayout(p);
        h->setContentsMargins(12, 8, 12, 8);
        h->setSpacing(8);
        for (const ControlModul& c : a.controls) {
            QLabel* etiqueta = etiqueta_vardel(c.titol, QStringLiteral("CardSmall.TLabel"), p);
            h->addWidget(etiqueta);
            auto* combo = new QComboBox(p);
            anomenar_per_etiqueta(etiqueta, combo);
            combo->setEditable(false);
            combo->addItems(c.opcions);
            if (c.inicial >= 0 && c.inicial < combo->count()) combo->setCurrentIndex(c.inicial);
            pn.controls.push_back(combo);
            h->addWidget(combo);
            h->addSpacing(8);
        }
        h->addStretch(1);
        pn.info = etiqueta_vardel(a.text_controls_inicial, QStringLiteral("CardSmall.TLabel"), p);
        h->addWidget(pn.info);
        arrel->addWidget(p);
        arrel->addSpacing(8);
    }

    QFrame* marc_taula = panell_vardel(pare);
    auto* dins = new QVBoxLayout(marc_taula);
    dins->setContentsMargins(8, 8, 8, 8);
    pn.taula = new TaulaVardel(a.columnes, marc_taula);
    pn.taula->emmascarar_textos();
    // Named by the title above it: its tab's, else its window's.
    pn.taula->vista()->setAccessibleName(a.titol.isEmpty() ? aparenca_.capcalera : a.titol);
    // "Actualitzar" going grey hands its focus to the rows it reads.
    marcar_inofensiu(pn.taula->vista());
    dins->addWidget(pn.taula);
    arrel->addWidget(marc_taula, 1);

    if (!a.amb_seleccio) return;
    arrel->addSpacing(8);
    auto* baix = new QHBoxLayout;
    baix->setSpacing(6);
    pn.seleccio = etiqueta_vardel(a.text_seleccio_inicial, QStringLiteral("CardSmall.TLabel"), pare);
    pn.seleccio->setWordWrap(true);
    baix->addWidget(pn.seleccio, 1);
    for (const BotoModul& b : a.botons) {
        pn.botons.push_back(new QPushButton(b.text, pare));
        baix->addWidget(pn.botons.back());
    }
    pn.detall = new QPushButton(QStringLiteral("Veure detall"), pare);
    baix->addWidget(pn.detall);
    arrel->addLayout(baix);
}

void FinestraModul::protegir(const std::function<void()>& accio) {
    protegir_accio(this, titol_error(), accio);
    // Whatever the module wrote, in this window or one it opened over it.
    emmascarar_textos();
}

void FinestraModul::emmascarar_textos() {
    for (QLabel* l : findChildren<QLabel*>()) {
        if (auto* r = dynamic_cast<EtiquetaRetallada*>(l)) {
            const QString m = emmascarar_per_mostrar(r->text_complet());
            if (m.constData() != r->text_complet().constData()) r->establir(m);
        } else {
            const QString text = l->text();
            const QString m = emmascarar_per_mostrar(text);
            if (m.constData() != text.constData()) l->setText(m);
        }
    }
    for (QWidget* w : findChildren<QWidget*>()) {
        const QString consell = w->toolTip();
        if (consell.isEmpty()) continue;
        const QString m = emmascarar_per_mostrar(consell);
        if (m.constData() != consell.constData()) w->setToolTip(m);
    }
    // A long text is read again only once it has changed.
    static const char* const REVISIO = "vardelRevisioEmmascarada";
    for (QPlainTextEdit* e : findChildren<QPlainTextEdit*>()) {
        const QVariant vista = e->property(REVISIO);
        if (vista.isValid() && vista.toInt() == e->document()->revision()) continue;
        const QString text = e->toPlainText();
        const QString m = emmascarar_per_mostrar(text);
        if (m.constData() != text.constData()) e->setPlainText(m);
        e->setProperty(REVISIO, e->document()->revision());
    }
    for (TaulaVardel* t : findChildren<TaulaVardel*>()) {
        if (!t->textos_emmascarats()) t->emmascarar_textos();
    }
}

void FinestraModul::caixa_error(const QString& text) {
    missatge_error(this, titol_error(), text.trimmed().isEmpty() ? QStringLiteral("Error desconegut") : text);
}

void FinestraModul::establir_estat(const QString& text) {
    estat_->setText(emmascarar_per_mostrar(text));
}

void FinestraModul::aturar() {
    if (!ocupat_) return;
    lectura_.aturar();
    desactivar_boto(aturar_);
    establir_estat(aparenca_.text_aturant);
}

void FinestraModul::actualitzar() {
    if (ocupat_) return;
    ocupat_ = true;
    desactivar_boto(actualitzar_);
    if (aturar_ != nullptr) aturar_->setEnabled(true);
    establir_estat(QStringLiteral("Començant la lectura..."));
    // A worker that cannot start, or a module without a reader, ends on the error path:
    // the window never stays busy.
    lectura_ = model_->iniciar_lectura(*this);
}

void FinestraModul::acabar_lectura() {
    QString final;
    std::optional<QString> error;
    try {
        pintar();
        final = model_->estat_final();
        error = model_->error_lectura();
    } catch (...) {
        acabar_amb_error(text_excepcio_actual());
        return;
    }
    ocupat_ = false;
    actualitzar_->setEnabled(true);
    desactivar_boto(aturar_);
    enfocar_en_llegir();
    // The reason stays on the status line once its box is closed.
    establir_estat(error ? estat_amb_motiu(final, *error) : final);
    if (error) caixa_error(*error);
    protegir([this] { model_->en_acabat(*this); });
}

void FinestraModul::acabar_amb_error(const QString& text) {
    ocupat_ = false;
    actualitzar_->setEnabled(true);
    desactivar_boto(aturar_);
    enfocar_en_llegir();
    establir_estat(estat_amb_motiu(QStringLiteral("La lectura s'ha aturat amb un error."), text));
    caixa_error(text);
}

void FinestraModul::enfocar_en_llegir() {
    if (llegida_) return;
    llegida_ = true;
    // Left where the frame put it (the rows to come) or nowhere: the first result, else the first
    // action. A focus the user moved meanwhile stays.
    const QWidget* focus = focusWidget();
    bool del_marc = focus_sense_lloc(this);
    for (const Panell& pn : panells_) del_marc = del_marc || focus == pn.taula->vista();
    if (del_marc) enfocar_resultat_o_accio(this);
}

const FinestraModul::Panell* FinestraModul::panell(int p) const {
    return p >= 0 && p < static_cast<int>(panells_.size()) ? &panells_[static_cast<std::size_t>(p)] : nullptr;
}

QStringList FinestraModul::triats(int p) const {
    QStringList t;
    if (const Panell* pn = panell(p))
        for (const QComboBox* c : pn->controls) t.append(c->currentText());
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
    for (Panell& pn : panells_) {
        pn.taula->buidar();
        if (pn.seleccio != nullptr) pn.seleccio->setText(pn.aparenca.text_seleccio_inicial);
    }
    model_->pintar(*this);
    emmascarar_textos();
}

void FinestraModul::pintar_taula(int p) {
    if (pintant_ || panell(p) == nullptr) return;
    pintant_ = true;
    struct Fi {
        bool& b;
        ~Fi() { b = false; }
    } fi{pintant_};
    Panell& pn = panells_[static_cast<std::size_t>(p)];
    pn.taula->buidar();
    if (pn.seleccio != nullptr) pn.seleccio->setText(pn.aparenca.text_seleccio_inicial);
    model_->pintar_taula(*this, p);
    emmascarar_textos();
}

void FinestraModul::repintar() {
    pintar();
}

int FinestraModul::registre_seleccionat(int p) const {
    const Panell* pn = panell(p);
    if (pn == nullptr) return -1;
    const int f = pn->taula->fila_seleccionada();
    if (f < 0) return -1;
    const int r = pn->taula->fila(f).registre;
    return r >= 0 ? r : f;
}

void FinestraModul::seleccionar(int p) {
    const int r = registre_seleccionat(p);
    const Panell* pn = panell(p);
    if (r < 0 || pn->seleccio == nullptr) return;
    if (const std::optional<QString> text = model_->text_seleccio(p, r))
        pn->seleccio->setText(emmascarar_per_mostrar(*text));
}

void FinestraModul::obrir_detall(int p) {
    const Panell* pn = panell(p);
    if (pn == nullptr) return;
    const int r = registre_seleccionat(p);
    if (r < 0) {
        missatge_info(this, QStringLiteral("Vardel"), pn->aparenca.text_sense_seleccio);
        return;
    }
    const std::optional<DetallModul> d = model_->detall(p, r);
    if (d) FinestraDetall::obrir(this, *d);
}

TaulaVardel* FinestraModul::taula(int p) const {
    const Panell* pn = panell(p);
    return pn != nullptr ? pn->taula : nullptr;
}

QLabel* FinestraModul::etiqueta_seleccio(int p) const {
    const Panell* pn = panell(p);
    return pn != nullptr ? pn->seleccio : nullptr;
}

QLabel* FinestraModul::etiqueta_controls(int p) const {
    const Panell* pn = panell(p);
    return pn != nullptr ? pn->info : nullptr;
}

QPushButton* FinestraModul::boto_detall(int p) const {
    const Panell* pn = panell(p);
    return pn != nullptr ? pn->detall : nullptr;
}

void FinestraModul::sense_seleccio_ni_detall(int p) {
    if (QLabel* l = etiqueta_seleccio(p)) l->hide();
    if (QPushButton* b = boto_detall(p)) b->hide();
}

QPushButton* FinestraModul::boto_pestanya(int p, int i) const {
    const Panell* pn = panell(p);
    if (pn == nullptr || i < 0 || i >= static_cast<int>(pn->botons.size())) return nullptr;
    return pn->botons[static_cast<std::size_t>(i)];
}

TargetaResum* FinestraModul::targeta(int i) const {
    return i >= 0 && i < static_cast<int>(targetes_.size()) ? targetes_[static_cast<std::size_t>(i)]
                                                            : nullptr;
}

QComboBox* FinestraModul::control(int p, int i) const {
    const Panell* pn = panell(p);
    if (pn == nullptr || i < 0 || i >= static_cast<int>(pn->controls.size())) return nullptr;
    return pn->controls[static_cast<std::size_t>(i)];
}

QPushButton* FinestraModul::boto(int i) const {
    return i >= 0 && i < static_cast<int>(botons_.size()) ? botons_[static_cast<std::size_t>(i)] : nullptr;
}

}  // namespace vardel
