#include "comu/finestra_modul.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "comu/estils.h"
#include "comu/ginys.h"
#include "comu/missatges.h"

namespace vardel {

namespace {

FuncioCaixa& caixa_instal_lada() {
    static FuncioCaixa funcio;
    return funcio;
}

}  // namespace

void mostrar_caixa_modul(QWidget* pare, TipusCaixa tipus, const QString& titol, const QString& text) {
    if (const FuncioCaixa& f = caixa_instal_lada()) {
        f(pare, tipus, titol, text);
        return;
    }
    switch (tipus) {
        case TipusCaixa::Info:
            missatge_info(pare, titol, text);
            break;
        case TipusCaixa::Avis:
            missatge_avis(pare, titol, text);
            break;
        case TipusCaixa::Error:
            missatge_error(pare, titol, text);
            break;
    }
}

SubstitucioCaixes::SubstitucioCaixes(FuncioCaixa funcio) : anterior_(std::move(caixa_instal_lada())) {
    caixa_instal_lada() = std::move(funcio);
}

SubstitucioCaixes::~SubstitucioCaixes() {
    caixa_instal_lada() = std::move(anterior_);
}

QString text_excepcio_actual() {
    QString text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what()).trimmed();
    } catch (...) {
    }
    return text.isEmpty() ? QStringLiteral("Error desconegut") : text;
}

void informar_error_gui_vardel(const QString& accio) {
    qWarning().noquote() << QStringLiteral("Vardel: %1: %2").arg(accio, text_excepcio_actual());
}

// ---- TargetaResum ----------------------------------------------------------------------

TargetaResum::TargetaResum(const QString& titol, QWidget* pare) : QFrame(pare) {
    aplicar_estil(this, QStringLiteral("Panel.TFrame"));
    // Equal columns: the layout's stretch alone decides the width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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

FinestraModul::FinestraModul(QWidget* pare, AparencaModul aparenca, ComportamentModul comportament)
    : QWidget(pare, Qt::Window),
      aparenca_(std::move(aparenca)),
      comportament_(std::move(comportament)),
      pare_(pare),
      cua_(std::make_shared<CuaMissatges>()) {
    resultat_ = comportament_.buit ? comportament_.buit() : std::any();
    construir();
}

FinestraModul::~FinestraModul() = default;

QString FinestraModul::titol_error() const {
    return aparenca_.titol_error.isEmpty() ? aparenca_.titol : aparenca_.titol_error;
}

void FinestraModul::construir() {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(aparenca_.titol);
    resize(aparenca_.mida);
    setMinimumSize(aparenca_.mida_minima);

    auto* arrel = new QVBoxLayout(this);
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

    consulta_ = new QTimer(this);
    consulta_->setInterval(aparenca_.periode_ms > 0 ? aparenca_.periode_ms : 100);
    connect(consulta_, &QTimer::timeout, this, [this] { consultar_cua(); });

    if (comportament_.construir) comportament_.construir(*this);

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

void FinestraModul::establir_estat(const QString& text) {
    estat_->setText(text);
}

namespace {

// The worker's body: status, then the result or the failure's text.
void treballar(const std::shared_ptr<CuaMissatges>& cua, const QString& text,
               const std::function<std::any(CuaMissatges&)>& llegir) {
    try {
        if (!text.isEmpty()) cua->posar(QStringLiteral("status"), text);
        std::any resultat = llegir(*cua);
        cua->posar(QStringLiteral("done"), std::move(resultat));
    } catch (...) {
        cua->posar(QStringLiteral("error"), text_excepcio_actual());
    }
}

}  // namespace

void FinestraModul::actualitzar() {
    if (ocupat_) return;
    ocupat_ = true;
    actualitzar_->setEnabled(false);
    establir_estat(QStringLiteral("Començant la lectura..."));
    cua_ = std::make_shared<CuaMissatges>();
    try {
        std::function<std::any(CuaMissatges&)> llegir = comportament_.llegir;
        if (!llegir) throw std::runtime_error("El mòdul no té lector.");
        iniciar_fil_treball(aparenca_.nom_fil,
                            [cua = cua_, llegir = std::move(llegir), text = aparenca_.text_lectura] {
                                treballar(cua, text, llegir);
                            });
    } catch (...) {
        // No thread could start: the same path as a failing worker, so the window never
        // stays busy.
        cua_->posar(QStringLiteral("error"), text_excepcio_actual());
    }
    consulta_->start();
}

void FinestraModul::iniciar_tasca(const QString& nom_fil, std::function<std::any()> feina,
                                  std::function<void(std::any&)> en_acabat) {
    auto cua = std::make_shared<CuaMissatges>();
    try {
        iniciar_fil_treball(nom_fil, [cua, feina = std::move(feina)] {
            treballar(cua, QString(), [&feina](CuaMissatges&) { return feina(); });
        });
    } catch (...) {
        cua->posar(QStringLiteral("error"), text_excepcio_actual());
    }
    tasques_.push_back({std::move(cua), std::move(en_acabat)});
    if (!consulta_->isActive()) consulta_->start();
}

void FinestraModul::aturar_consulta_si_cal() {
    if (!ocupat_ && tasques_.empty()) consulta_->stop();
}

void FinestraModul::consultar_cua() {
    // A box shown below runs a nested event loop; the timer must not re-enter meanwhile.
    consulta_->stop();
    QPointer<FinestraModul> viva(this);
    consultar_tasques();
    if (viva.isNull()) return;
    if (ocupat_ && cua_) {
        const std::shared_ptr<CuaMissatges> cua = cua_;
        for (MissatgeCua& m : cua->treure_tots()) {
            if (m.tipus == QLatin1StringView("status")) {
                establir_estat(m.text());
            } else if (m.tipus == QLatin1StringView("error")) {
                acabar_amb_error(m.text());
                break;
            } else if (m.tipus == QLatin1StringView("done")) {
                acabar_lectura(std::move(m.dades));
                break;
            } else if (comportament_.en_missatge) {
                protegir([&] { comportament_.en_missatge(*this, m); });
                if (viva.isNull()) return;
            }
        }
    }
    if (viva.isNull()) return;
    if (ocupat_ || !tasques_.empty()) consulta_->start();
}

void FinestraModul::consultar_tasques() {
    QPointer<FinestraModul> viva(this);
    for (std::size_t i = 0; i < tasques_.size();) {
        std::vector<MissatgeCua> missatges = tasques_[i].cua->treure_tots();
        bool acabada = false;
        for (MissatgeCua& m : missatges) {
            if (m.tipus == QLatin1StringView("done")) {
                std::function<void(std::any&)> en_acabat = std::move(tasques_[i].en_acabat);
                tasques_.erase(tasques_.begin() + static_cast<std::ptrdiff_t>(i));
                protegir([&] {
                    if (en_acabat) en_acabat(m.dades);
                });
                acabada = true;
                break;
            }
            if (m.tipus == QLatin1StringView("error")) {
                tasques_.erase(tasques_.begin() + static_cast<std::ptrdiff_t>(i));
                mostrar_caixa_modul(
                    this, TipusCaixa::Error, titol_error(),
                    m.text().trimmed().isEmpty() ? QStringLiteral("Error desconegut") : m.text());
                acabada = true;
                break;
            }
        }
        if (viva.isNull()) return;
        // A finished task was removed: the same index now names the next one. The list
        // may also have grown while its callback ran; that is fine.
        if (!acabada) ++i;
    }
}

void FinestraModul::acabar_lectura(std::any dades) {
    resultat_ =
        dades.has_value() ? std::move(dades) : (comportament_.buit ? comportament_.buit() : std::any());
    QString final;
    try {
        pintar();
        final = comportament_.estat_final ? comportament_.estat_final(resultat_) : QString();
    } catch (...) {
        acabar_amb_error(text_excepcio_actual());
        return;
    }
    ocupat_ = false;
    actualitzar_->setEnabled(true);
    establir_estat(final);
    aturar_consulta_si_cal();
    if (comportament_.en_acabat) protegir([this] { comportament_.en_acabat(*this); });
}

void FinestraModul::acabar_amb_error(const QString& text) {
    ocupat_ = false;
    actualitzar_->setEnabled(true);
    establir_estat(QStringLiteral("La lectura s'ha aturat amb un error."));
    aturar_consulta_si_cal();
    mostrar_caixa_modul(this, TipusCaixa::Error, titol_error(),
                        text.trimmed().isEmpty() ? QStringLiteral("Error desconegut") : text);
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
    if (comportament_.valors_targetes) {
        const std::vector<ValorTargeta> valors = comportament_.valors_targetes(resultat_);
        for (std::size_t i = 0; i < valors.size() && i < targetes_.size(); ++i) {
            targetes_[i]->establir(valors[i].valor, valors[i].detall);
        }
    }
    if (comportament_.files) taula_->afegir_files(comportament_.files(resultat_, triats()));
    if (info_controls_ != nullptr && comportament_.text_controls) {
        info_controls_->setText(comportament_.text_controls(resultat_));
    }
    if (comportament_.en_pintat) comportament_.en_pintat(*this);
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
    if (r < 0 || !comportament_.text_seleccio) return;
    seleccio_->setText(comportament_.text_seleccio(resultat_, r));
}

void FinestraModul::obrir_detall() {
    const int r = registre_seleccionat();
    if (r < 0) {
        mostrar_caixa_modul(this, TipusCaixa::Info, QStringLiteral("Vardel"), aparenca_.text_sense_seleccio);
        return;
    }
    if (!comportament_.detall) return;
    const std::optional<DetallModul> d = comportament_.detall(resultat_, r);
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
