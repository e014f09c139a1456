#include "space/analitzador_espai_finestra.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "comu/ajudants_windows.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/missatges.h"
#include "comu/politica_finestres.h"
#include "comu/ruta_bytes.h"
#include "comu/rutes_windows.h"
#include "comu/taula_vardel.h"
#include "comu/text.h"
#include "health/obridors.h"
#include "plataforma/entorn.h"
#include "space/obridors.h"
#include "space/revisio_espai.h"

namespace vardel {

namespace {

// The scan's worker, named as every worker of the program.
const QString NOM_FIL = QStringLiteral("VardelAnalitzador");

constexpr int PERIODE_CUA_MS = 100;

#ifdef _WIN32
constexpr Qt::CaseSensitivity SENSIBILITAT_RUTES = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity SENSIBILITAT_RUTES = Qt::CaseSensitive;
#endif

QString sense_separador_final(QString ruta) {
    while (ruta.size() > 1 && (ruta.endsWith(u'\\') || ruta.endsWith(u'/'))) {
        // A drive root keeps its separator: "C:\" stays, "/" stays.
        if (ruta.size() == 3 && ruta[1] == u':') break;
        ruta.chop(1);
    }
    return ruta;
}

// `ruta` is `arrel` or lies under it (Windows paths compare without regard to case).
bool dins_de_arrel(const QString& ruta, const QString& arrel) {
    const QString r = sense_separador_final(ruta_absoluta_espai(ruta));
    const QString a = sense_separador_final(ruta_absoluta_espai(arrel));
    if (r.compare(a, SENSIBILITAT_RUTES) == 0) return true;
    if (!r.startsWith(a, SENSIBILITAT_RUTES)) return false;
    if (a.endsWith(u'\\') || a.endsWith(u'/')) return true;
    const QChar seguent = r.at(a.size());
    return seguent == u'\\' || seguent == u'/';
}

// What a slot calls never lets an exception into the event loop: the user is told instead.
template <class F>
void protegit(QWidget* finestra, F&& accio) {
    try {
        accio();
    } catch (...) {
        mostrar_caixa_modul(finestra, TipusCaixa::Avis, QStringLiteral("Vardel"), text_excepcio_actual());
    }
}

// A tooltip renders rich text when it looks like HTML; a path is shown exactly as it is.
QString consell_pla(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

// The heading: a long path is shortened in its middle, never the words before it, while
// there is room for them.
class EtiquetaRetallada : public QLabel {
public:
    EtiquetaRetallada(const QString& prefix, const QString& ruta, QWidget* pare)
        : QLabel(pare), prefix_(prefix), ruta_(ruta) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(consell_pla(prefix_ + ruta_));
        QLabel::setText(prefix_ + ruta_);
    }
    void establir(const QString& ruta) {
        ruta_ = ruta;
        setToolTip(consell_pla(prefix_ + ruta_));
        retallar();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        retallar();
    }

private:
    void retallar() {
        const QFontMetrics fm = fontMetrics();
        const int resta = width() - fm.horizontalAdvance(prefix_);
        if (resta >= fm.horizontalAdvance(QStringLiteral("…")) * 4) {
            QLabel::setText(prefix_ + fm.elidedText(ruta_, Qt::ElideMiddle, resta));
        } else {
            QLabel::setText(fm.elidedText(prefix_ + ruta_, Qt::ElideRight, std::max(width(), 40)));
        }
    }
    QString prefix_;
    QString ruta_;
};

QLabel* etiqueta_llarga(const QString& text, const QString& estil, QWidget* pare) {
    QLabel* l = etiqueta_vardel(text, estil, pare);
    l->setWordWrap(true);
    return l;
}

QString b(long long v) {
    return bytes_humans(static_cast<double>(v));
}

QString opcional_bytes(const std::optional<long long>& v) {
    return v ? b(*v) : QStringLiteral("—");
}
QString opcional_numero(const std::optional<long long>& v) {
    return v ? numero_humans(static_cast<double>(*v)) : QStringLiteral("—");
}
QString canvi_bytes(const std::optional<long long>& v) {
    return v ? bytes_humans_signat(static_cast<double>(*v)) : QStringLiteral("—");
}
QString canvi_numero(const std::optional<long long>& v) {
    return v ? numero_humans_signat(static_cast<double>(*v)) : QStringLiteral("—");
}

// A secondary window over the analyser: its own top level, destroyed with it and when closed.
QWidget* finestra_secundaria(QWidget* pare, const QString& titol, QSize mida, QSize minima) {
    auto* w = new QWidget(pare, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(titol);
    w->resize(mida);
    w->setMinimumSize(minima);
    aplicar_estil(w, QStringLiteral("TFrame"));
    w->setAutoFillBackground(true);
    return w;
}

QPushButton* boto_tancar(QWidget* finestra) {
    auto* t = new QPushButton(QStringLiteral("Tancar"), finestra);
    QObject::connect(t, &QPushButton::clicked, finestra, &QWidget::close);
    return t;
}

}  // namespace

AnalitzadorEspai::AnalitzadorEspai(QWidget* master, const QString& unitat)
    : QWidget(master, Qt::Window), master_(master), q_(std::make_shared<CuaMissatges>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    unitat_ = ruta_absoluta_espai(unitat);
    ruta_actual_ = unitat_;
    setWindowTitle(QStringLiteral("Vardel - Analitzar espai - ") + unitat_);
    resize(1500, 950);
    setMinimumSize(1050, 740);
    aplicar_estil(this, QStringLiteral("TFrame"));
    setAutoFillBackground(true);
    _crear_ui();
    poll_ = new QTimer(this);
    poll_->setInterval(PERIODE_CUA_MS);
    connect(poll_, &QTimer::timeout, this, [this] { _poll_queue(); });
    poll_->start();
}

AnalitzadorEspai::~AnalitzadorEspai() {
    // A scan still running ends by itself; it writes only into its own state and queue.
    if (escaneig_) escaneig_->aturar();
}

TargetaResum* AnalitzadorEspai::_card(const QString& titol) {
    auto* t = new TargetaResum(titol, this);
    targetes_.push_back(t);
    titols_targetes_ << titol;
    return t;
}

QPushButton* AnalitzadorEspai::_boto(const QString& text, void (AnalitzadorEspai::*accio)()) {
    auto* boto = new QPushButton(text, this);
    connect(boto, &QPushButton::clicked, this, [this, accio] {
        try {
            (this->*accio)();
        } catch (...) {
            mostrar_caixa_modul(this, TipusCaixa::Avis, QStringLiteral("Vardel"), text_excepcio_actual());
        }
    });
    botons_.push_back(boto);
    return boto;
}

void AnalitzadorEspai::_crear_ui() {
    auto* arrel = new QVBoxLayout(this);
    arrel->setContentsMargins(18, 14, 18, 14);
    arrel->setSpacing(8);

    // 1. Heading and buttons.
    auto* capcalera = new QHBoxLayout();
    titol_ = new EtiquetaRetallada(QStringLiteral("ANÀLISI D'ESPAI — "), ruta_actual_, this);
    aplicar_estil(titol_, QStringLiteral("Title.TLabel"));
    capcalera->addWidget(titol_, 1);
    analitzar_ = _boto(QStringLiteral("Analitzar"), &AnalitzadorEspai::iniciar);
    auto* buscar_fitxer = new QPushButton(QStringLiteral("Buscar fitxer"), this);
    connect(buscar_fitxer, &QPushButton::clicked, this, [this] {
        protegit(this,
                 [this] { obrir_cercador_fitxers_vardel(this, QStringLiteral("fitxer"), ruta_actual_); });
    });
    botons_.push_back(buscar_fitxer);
    auto* buscar_carpeta = new QPushButton(QStringLiteral("Buscar carpeta"), this);
    connect(buscar_carpeta, &QPushButton::clicked, this, [this] {
        protegit(this,
                 [this] { obrir_cercador_fitxers_vardel(this, QStringLiteral("carpeta"), ruta_actual_); });
    });
    botons_.push_back(buscar_carpeta);
    pujar_ = _boto(QStringLiteral("Pujar un nivell"), &AnalitzadorEspai::pujar_nivell);
    arrel_ = _boto(QStringLiteral("Tornar a l'arrel"), &AnalitzadorEspai::tornar_arrel);
    aturar_ = _boto(QStringLiteral("Aturar"), &AnalitzadorEspai::aturar);
    aturar_->setEnabled(false);
    auto* diagnostic = _boto(QStringLiteral("Diagnòstic Windows"), &AnalitzadorEspai::diagnostic_windows);
    auto* tancar = _boto(QStringLiteral("Tancar"), &AnalitzadorEspai::tancar);
    for (QPushButton* b :
         {analitzar_, buscar_fitxer, buscar_carpeta, pujar_, arrel_, aturar_, diagnostic, tancar}) {
        capcalera->addWidget(b);
    }
    arrel->addLayout(capcalera);

    // 2. Safety bar.
    auto* segura = new QFrame(this);
    aplicar_estil(segura, QStringLiteral("BarraSegura.TFrame"));
    auto* segura_l = new QHBoxLayout(segura);
    segura_l->setContentsMargins(12, 8, 12, 8);
    segura_l->addWidget(etiqueta_vardel(
        QStringLiteral("✓ Mode segur: Vardel no esborra automàticament. Qualsevol enviament a la "
                       "Paperera requereix confirmació."),
        QStringLiteral("BarraSegura.TLabel"), segura));
    arrel->addWidget(segura);

    // 3. Path row.
    auto* fila_ruta = panell_vardel(this);
    auto* fila_ruta_l = new QHBoxLayout(fila_ruta);
    fila_ruta_l->setContentsMargins(12, 8, 12, 8);
    fila_ruta_l->addWidget(
        etiqueta_vardel(QStringLiteral("RUTA ACTUAL:"), QStringLiteral("CardTitle.TLabel"), fila_ruta));
    ruta_ = etiqueta_vardel(ruta_actual_, QStringLiteral("CardSmall.TLabel"), fila_ruta);
    fila_ruta_l->addWidget(ruta_, 1);
    arrel->addWidget(fila_ruta);

    // 4. Status and progress.
    estat_ = etiqueta_vardel(QStringLiteral("Preparat. Prem «Analitzar»."), QStringLiteral("Subtitle.TLabel"),
                             this);
    arrel->addWidget(estat_);
    progres_ = new QProgressBar(this);
    progres_->setRange(0, 1);
    progres_->setValue(0);
    progres_->setTextVisible(false);
    arrel->addWidget(progres_);

    // 5. Twelve cards in three rows of four equal columns.
    auto* graella = new QGridLayout();
    graella->setSpacing(8);
    const QStringList titols{QStringLiteral("OCUPAT SEGONS WINDOWS"),
                             QStringLiteral("MIDA LÒGICA"),
                             QStringLiteral("ESPAI FÍSIC DELS FITXERS"),
                             QStringLiteral("PENDENT DE RECONCILIAR"),
                             QStringLiteral("MIDA DEL CLÚSTER"),
                             QStringLiteral("FITXERS LLEGITS"),
                             QStringLiteral("SOBRECOST D'ASSIGNACIÓ"),
                             QStringLiteral("ELEMENTS SENSE ACCÉS"),
                             QStringLiteral("RESERVA WINDOWS"),
                             QStringLiteral("VSS USAT"),
                             QStringLiteral("VSS ASSIGNAT"),
                             QStringLiteral("VSS MÀXIM")};
    for (int i = 0; i < titols.size(); ++i) graella->addWidget(_card(titols[i]), i / 4, i % 4);
    for (int c = 0; c < 4; ++c) graella->setColumnStretch(c, 1);
    arrel->addLayout(graella);

    // 6. What is measured and what Windows reports are kept apart.
    auto* separa = etiqueta_vardel(
        QStringLiteral("Vardel separa el que ha mesurat directament del que Windows informa com a "
                       "reserva i VSS. No ho suma ni ho resta automàticament perquè aquests "
                       "comptadors poden solapar-se."),
        QStringLiteral("Subtitle.TLabel"), this);
    separa->setWordWrap(true);
    arrel->addWidget(separa);

    // 7. Allocation line.
    auto* fila_alloc = new QHBoxLayout();
    allocacio_ = etiqueta_vardel(QStringLiteral("Fitxers sense AllocationSize: encara no analitzat."),
                                 QStringLiteral("CardSmall.TLabel"), this);
    fila_alloc->addWidget(allocacio_, 1);
    veure_fitxers_ =
        _boto(QStringLiteral("Veure fitxers"), &AnalitzadorEspai::veure_fitxers_sense_allocation);
    veure_fitxers_->setEnabled(false);
    fila_alloc->addWidget(veure_fitxers_);
    arrel->addLayout(fila_alloc);

    // 8. Review panel.
    auto* panell = panell_vardel(this);
    auto* panell_l = new QVBoxLayout(panell);
    panell_l->setContentsMargins(12, 10, 12, 10);
    auto* panell_cap = new QHBoxLayout();
    panell_cap->addWidget(etiqueta_vardel(QStringLiteral("VARDEL — QUÈ CONVÉ REVISAR"),
                                          QStringLiteral("CardTitle.TLabel"), panell),
                          1);
    veure_paperera_ = _boto(QStringLiteral("Veure paperera"), &AnalitzadorEspai::veure_paperera);
    buscar_duplicats_ = _boto(QStringLiteral("Buscar duplicats"), &AnalitzadorEspai::veure_duplicats);
    veure_grans_ = _boto(QStringLiteral("Veure fitxers grans"), &AnalitzadorEspai::veure_fitxers_grans);
    abans_despres_boto_ = _boto(QStringLiteral("Abans / després"), &AnalitzadorEspai::veure_abans_despres);
    veure_detalls_ = _boto(QStringLiteral("Veure detalls"), &AnalitzadorEspai::veure_detalls_revisio);
    for (QPushButton* b :
         {veure_paperera_, buscar_duplicats_, veure_grans_, abans_despres_boto_, veure_detalls_}) {
        b->setParent(panell);
        panell_cap->addWidget(b);
        if (b != buscar_duplicats_) b->setEnabled(false);
    }
    panell_l->addLayout(panell_cap);
    revisio_ = etiqueta_llarga(QStringLiteral("Encara no hi ha diagnòstic. Prem «Analitzar»."),
                               QStringLiteral("RevisioResum.TLabel"), panell);
    panell_l->addWidget(revisio_);
    abans_despres_ =
        etiqueta_llarga(QStringLiteral("ABANS / DESPRÉS · Encara no hi ha cap referència guardada."),
                        QStringLiteral("AbansDespres.TLabel"), panell);
    panell_l->addWidget(abans_despres_);
    arrel->addWidget(panell);

    // 9. The two tables side by side.
    auto* divisio = new QSplitter(Qt::Horizontal, this);
    const auto panell_taula = [&](const QString& titol, TaulaVardel* taula) {
        auto* w = new QWidget(divisio);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(etiqueta_vardel(titol, QStringLiteral("CardTitle.TLabel"), w));
        taula->setParent(w);
        taula->setMinimumHeight(5 * 28 + 30);
        l->addWidget(taula, 1);
        divisio->addWidget(w);
    };
    taula_carpetes_ =
        new TaulaVardel({{QStringLiteral("nom"), QStringLiteral("Nom"), 390, Alineacio::Esquerra},
                         {QStringLiteral("tipus"), QStringLiteral("Tipus"), 80, Alineacio::Centre},
                         {QStringLiteral("mida"), QStringLiteral("Mida lògica"), 110, Alineacio::Dreta},
                         {QStringLiteral("fitxers"), QStringLiteral("Fitxers"), 90, Alineacio::Dreta},
                         {QStringLiteral("errors"), QStringLiteral("Sense accés"), 90, Alineacio::Dreta}});
    taula_grans_ =
        new TaulaVardel({{QStringLiteral("fitxer"), QStringLiteral("Fitxer"), 500, Alineacio::Esquerra},
                         {QStringLiteral("logica"), QStringLiteral("Mida"), 100, Alineacio::Dreta},
                         {QStringLiteral("fisica"), QStringLiteral("Al disc"), 100, Alineacio::Dreta}});
    panell_taula(QStringLiteral("CARPETES I FITXERS DIRECTES — DOBLE CLIC A UNA CARPETA PER ENTRAR-HI"),
                 taula_carpetes_);
    panell_taula(QStringLiteral("50 FITXERS MÉS GRANS D'AQUESTA RUTA I SUBCARPETES"), taula_grans_);
    divisio->setStretchFactor(0, 1);
    divisio->setStretchFactor(1, 1);
    divisio->setChildrenCollapsible(false);
    arrel->addWidget(divisio, 1);
    connect(taula_carpetes_, &TaulaVardel::fila_activada, this,
            [this](int fila) { protegit(this, [this, fila] { _enter_carpeta_fila(fila); }); });

    // 10-11. What the figures mean, and the summary line.
    auto* significat = etiqueta_vardel(
        QStringLiteral("«Mida lògica» és el contingut real. «Espai físic» és el que Windows "
                       "assigna als fitxers. La resta pot correspondre a metadades, informació "
                       "reservada del sistema de fitxers o altres usos del volum."),
        QStringLiteral("Subtitle.TLabel"), this);
    significat->setWordWrap(true);
    arrel->addWidget(significat);
    resum_ = etiqueta_vardel(QStringLiteral("Encara no s'ha fet cap anàlisi."),
                             QStringLiteral("CardSmall.TLabel"), this);
    arrel->addWidget(resum_);

    _actualitzar_botons_navegacio();
}

TargetaResum* AnalitzadorEspai::targeta(const QString& titol_inicial) const {
    const qsizetype i = titols_targetes_.indexOf(titol_inicial);
    return i < 0 ? nullptr : targetes_[static_cast<size_t>(i)];
}

QPushButton* AnalitzadorEspai::boto(const QString& text) const {
    for (QPushButton* b : botons_) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

void AnalitzadorEspai::_netejar_resultats() {
    taula_carpetes_->buidar();
    taula_grans_->buidar();
    carpetes_paths_.clear();
    revisio_vardel_linies_.clear();
    fitxers_grans_actuals_.clear();
    allocation_unknown_files_.clear();
    comparacio_actual_.reset();
    snapshot_anterior_.reset();
    recycle_path_.reset();
    recycle_size_ = 0;
    allocacio_->setText(QStringLiteral("Fitxers sense AllocationSize: analitzant..."));
    veure_fitxers_->setEnabled(false);
    for (QPushButton* b : {veure_detalls_, veure_paperera_, abans_despres_boto_, veure_grans_})
        b->setEnabled(false);
    revisio_->setText(QStringLiteral("Analitzant... Vardel encara no recomana res."));
    abans_despres_->setText(QStringLiteral("ABANS / DESPRÉS · Esperant que acabi l'anàlisi."));
    for (TargetaResum* t : targetes_) t->establir(QStringLiteral("—"), QString());
}

void AnalitzadorEspai::iniciar() {
    if (escaneig_) return;
    // A drive that may be slow to answer is asked by the worker, with the same box.
    if (!unitat_lenta_vardel(ruta_actual_) && !es_carpeta_ruta(ruta_actual_)) {
        mostrar_caixa_modul(this, TipusCaixa::Error, QStringLiteral("Vardel"),
                            QStringLiteral("La ruta ja no existeix:\n\n") + ruta_actual_);
        return;
    }
    _netejar_resultats();
    for (QPushButton* b : {analitzar_, pujar_, arrel_, buscar_duplicats_}) b->setEnabled(false);
    aturar_->setEnabled(true);
    progres_->setRange(0, 0);
    estat_->setText(QStringLiteral("Analitzant ") + ruta_actual_ + QStringLiteral("..."));
    // A fresh state for each scan: a worker that outlives this window keeps its own.
    escaneig_ = std::make_shared<EscaneigEspai>(unitat_, q_);
    try {
        iniciar_fil_treball(NOM_FIL, [escaneig = escaneig_, q = q_, ruta = ruta_actual_] {
            // Asked again here, where a slow drive's answer holds no window.
            bool absent = false;
            try {
                absent = !es_carpeta_ruta(ruta);
            } catch (...) {
            }
            if (absent) {
                q->posar(QStringLiteral("absent"), ruta);
                return;
            }
            escaneig->_scan_ruta(ruta);
        });
    } catch (...) {
        // No thread could start: the same end as a failed scan, so the window never stays busy.
        q_->posar(QStringLiteral("fatal"), text_excepcio_actual());
    }
}

void AnalitzadorEspai::aturar() {
    if (!escaneig_) return;
    escaneig_->aturar();
    estat_->setText(QStringLiteral("Aturant l'anàlisi..."));
}

void AnalitzadorEspai::tancar() {
    close();
}

void AnalitzadorEspai::closeEvent(QCloseEvent* event) {
    if (escaneig_) escaneig_->aturar();
    poll_->stop();
    event->accept();
}

void AnalitzadorEspai::_acabar_ocupat() {
    escaneig_.reset();
    progres_->setRange(0, 1);
    progres_->setValue(0);
    analitzar_->setEnabled(true);
    buscar_duplicats_->setEnabled(true);
    aturar_->setEnabled(false);
    _actualitzar_botons_navegacio();
}

void AnalitzadorEspai::_poll_queue() {
    for (MissatgeCua& m : q_->treure_tots()) {
        try {
            if (m.tipus == u"status") {
                estat_->setText(m.text());
            } else if (m.tipus == u"progress") {
                const auto& p = std::any_cast<const ProgresAnalisiEspai&>(m.dades);
                estat_->setText(
                    QStringLiteral(
                        "Analitzant %1 de %2 elements directes · %3 fitxers llegits · %4 sense accés")
                        .arg(p.idx)
                        .arg(p.total)
                        .arg(numero_humans(static_cast<double>(p.files)))
                        .arg(p.errors));
            } else if (m.tipus == u"pulse") {
                const auto& p = std::any_cast<const PulsAnalisiEspai&>(m.dades);
                estat_->setText(QStringLiteral("Analitzant... %1 fitxers llegits · %2 sense accés · %3")
                                    .arg(numero_humans(static_cast<double>(p.files)))
                                    .arg(p.errors)
                                    .arg(p.ruta));
            } else if (m.tipus == u"done") {
                _mostrar_resultats(std::any_cast<const ResultatAnalisiEspai&>(m.dades));
            } else if (m.tipus == u"stopped") {
                _acabar_ocupat();
                const long long fitxers = std::any_cast<long long>(m.dades);
                estat_->setText(QStringLiteral("Anàlisi aturada per l'usuari."));
                resum_->setText(QStringLiteral("Aturada després de %1 fitxers.")
                                    .arg(numero_humans(static_cast<double>(fitxers))));
            } else if (m.tipus == u"absent") {
                _acabar_ocupat();
                mostrar_caixa_modul(this, TipusCaixa::Error, QStringLiteral("Vardel"),
                                    QStringLiteral("La ruta ja no existeix:\n\n") + m.text());
            } else if (m.tipus == u"fatal") {
                _acabar_ocupat();
                mostrar_caixa_modul(this, TipusCaixa::Error, QStringLiteral("Vardel"),
                                    QStringLiteral("No s'ha pogut analitzar la ruta:\n\n") + m.text());
            }
        } catch (...) {
            if (escaneig_ &&
                (m.tipus == u"done" || m.tipus == u"stopped" || m.tipus == u"fatal" || m.tipus == u"absent"))
                _acabar_ocupat();
            mostrar_caixa_modul(this, TipusCaixa::Error, QStringLiteral("Vardel"), text_excepcio_actual());
        }
    }
}

void AnalitzadorEspai::_mostrar_resultats(const ResultatAnalisiEspai& r) {
    _acabar_ocupat();

    std::vector<FilaTaula> files;
    files.reserve(r.entries.size());
    std::map<int, QString> carpetes;
    for (const FilaElementDirecte& e : r.entries) {
        const QString nom = darrer_component_ruta(e.ruta);
        FilaTaula f;
        f.valors = {nom.isEmpty() ? e.ruta : nom, e.tipus, b(e.mida),
                    numero_humans(static_cast<double>(e.fitxers)), QString::number(e.errors)};
        f.crus = {nom, e.tipus, e.mida, e.fitxers, e.errors};
        if (e.tipus == u"Carpeta") carpetes[static_cast<int>(files.size())] = e.ruta;
        files.push_back(std::move(f));
    }
    taula_carpetes_->afegir_files(std::move(files));
    carpetes_paths_ = std::move(carpetes);

    std::vector<FilaTaula> grans;
    for (const FitxerGran& g : r.largest) {
        FilaTaula f;
        f.valors = {g.ruta, b(g.logica), g.fisica == 0 ? QStringLiteral("—") : b(g.fisica)};
        f.crus = {g.ruta, g.logica, g.fisica};
        grans.push_back(std::move(f));
    }
    taula_grans_->afegir_files(std::move(grans));

    allocation_unknown_files_ = r.allocation_unknown_files;
    veure_fitxers_->setEnabled(!allocation_unknown_files_.empty());

    const std::vector<TargetaEspai> valors = targetes_resultat_espai(r);
    for (size_t i = 0; i < valors.size() && i < targetes_.size(); ++i) {
        targetes_[i]->titol()->setText(valors[i].titol);
        targetes_[i]->establir(valors[i].valor, valors[i].detall);
    }
    allocacio_->setText(linia_sense_allocacio(r));

    _actualitzar_revisio_vardel(r);
    _gestionar_abans_despres(r);

    estat_->setText(QStringLiteral("Anàlisi acabada."));
    resum_->setText(
        QStringLiteral("Resultat: %1 fitxers analitzats · %2 elements sense accés · %3 fitxers sense "
                       "AllocationSize · Vardel no ha modificat res.")
            .arg(numero_humans(static_cast<double>(r.files)))
            .arg(r.errors)
            .arg(r.physical_unknown));
}

void AnalitzadorEspai::_actualitzar_revisio_vardel(const ResultatAnalisiEspai& r) {
    RevisioEspai v = calcular_revisio_espai(r);
    revisio_vardel_linies_ = v.linies;
    recycle_path_ = v.recycle_path;
    recycle_size_ = v.recycle_size;
    fitxers_grans_actuals_ = std::move(v.fitxers_grans_actuals);
    veure_paperera_->setEnabled(recycle_path_.has_value());
    veure_grans_->setEnabled(!fitxers_grans_actuals_.empty());
    veure_detalls_->setEnabled(!revisio_vardel_linies_.isEmpty());
    revisio_->setText(v.resum);
}

void AnalitzadorEspai::_gestionar_abans_despres(const ResultatAnalisiEspai& r) {
    comparacio_actual_.reset();
    snapshot_anterior_.reset();
    abans_despres_boto_->setEnabled(false);
    if (!r.is_volume_root) {
        abans_despres_->setText(
            QStringLiteral("ABANS / DESPRÉS · Disponible quan analitzes l'arrel completa de la unitat."));
        return;
    }
    const RegistreSnapshot registre =
        registrar_snapshot_i_comparar(unitat_, crear_snapshot_analisi(r, recycle_size_), ruta_historial_);
    if (registre.error) {
        abans_despres_->setText(QStringLiteral("ABANS / DESPRÉS · No s'ha pogut guardar la referència: ") +
                                *registre.error);
        return;
    }
    snapshot_anterior_ = registre.anterior;
    comparacio_actual_ = registre.comparacio;
    QString linia;
    if (!comparacio_actual_) {
        linia = QStringLiteral(
            "ABANS / DESPRÉS · Primera anàlisi guardada com a referència. La següent es compararà "
            "automàticament.");
    } else {
        abans_despres_boto_->setEnabled(true);
        linia = linia_abans_despres(*comparacio_actual_);
    }
    if (registre.apartat) {
        linia += QStringLiteral(" · L'historial anterior no es podia llegir i s'ha conservat a ") +
                 *registre.apartat;
    }
    abans_despres_->setText(linia);
}

// ---- Navigation ----------------------------------------------------------------------

void AnalitzadorEspai::_actualitzar_botons_navegacio() {
    const bool a_l_arrel = es_arrel_unitat(ruta_actual_, unitat_);
    const bool lliure = !escaneig_;
    pujar_->setEnabled(lliure && !a_l_arrel);
    arrel_->setEnabled(lliure && !a_l_arrel);
}

void AnalitzadorEspai::_canvi_ruta_i_analitza(const QString& ruta) {
    ruta_actual_ = ruta;
    ruta_->setText(ruta);
    static_cast<EtiquetaRetallada*>(titol_)->establir(ruta);
    _actualitzar_botons_navegacio();
    iniciar();
}

void AnalitzadorEspai::pujar_nivell() {
    if (escaneig_ || es_arrel_unitat(ruta_actual_, unitat_)) return;
    QString actual = sense_separador_final(ruta_absoluta_espai(ruta_actual_));
    QString pare = QDir::toNativeSeparators(QFileInfo(QDir::fromNativeSeparators(actual)).path());
    // Never above the drive root: anything outside it, or no parent at all, is the root.
    if (pare.isEmpty() || pare == actual || !dins_de_arrel(pare, unitat_)) pare = unitat_;
    _canvi_ruta_i_analitza(pare);
}

void AnalitzadorEspai::tornar_arrel() {
    if (escaneig_) return;
    _canvi_ruta_i_analitza(unitat_);
}

void AnalitzadorEspai::_enter_carpeta_fila(int fila) {
    if (escaneig_) return;
    const auto it = carpetes_paths_.find(fila);
    if (it == carpetes_paths_.end()) return;
    const QString ruta = it->second;
    if (!dins_de_arrel(ruta, unitat_)) return;
    // A folder gone since the scan is not entered; on a slow drive the scan itself tells. The
    // path keeps the raw bytes of a name that is not UTF-8 (comu/ruta_bytes.h).
    if (!unitat_lenta_vardel(ruta) && !es_carpeta_ruta(ruta)) return;
    _canvi_ruta_i_analitza(ruta);
}

// ---- Secondary windows ---------------------------------------------------------------

void AnalitzadorEspai::veure_detalls_revisio() {
    if (revisio_vardel_linies_.isEmpty()) {
        mostrar_caixa_modul(this, TipusCaixa::Info, QStringLiteral("Vardel"),
                            QStringLiteral("Encara no hi ha cap diagnòstic per mostrar."));
        return;
    }
    QWidget* w =
        finestra_secundaria(this, QStringLiteral("Vardel - Què convé revisar"), {900, 440}, {700, 360});
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(
        etiqueta_vardel(QStringLiteral("VARDEL — QUÈ CONVÉ REVISAR"), QStringLiteral("Title.TLabel"), w));
    auto* panell = panell_vardel(w);
    auto* pl = new QVBoxLayout(panell);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    for (const QString& linia : revisio_vardel_linies_) {
        QLabel* e = etiqueta_llarga(linia, QStringLiteral("RevisioLinia.TLabel"), panell);
        e->setMaximumWidth(820 + 24);
        e->setContentsMargins(12, 8, 12, 8);
        pl->addWidget(e);
    }
    l->addWidget(panell);
    l->addWidget(etiqueta_llarga(
        QStringLiteral("Aquest bloc només informa. Cap d'aquestes accions s'executa automàticament."),
        QStringLiteral("Subtitle.TLabel"), w));
    l->addStretch(1);
    l->addWidget(boto_tancar(w), 0, Qt::AlignRight);
    w->show();
}

void AnalitzadorEspai::veure_fitxers_sense_allocation() {
    if (allocation_unknown_files_.empty()) {
        mostrar_caixa_modul(this, TipusCaixa::Info, QStringLiteral("Vardel"),
                            QStringLiteral("No hi ha fitxers pendents d'AllocationSize."));
        return;
    }
    QWidget* w = finestra_secundaria(this, QStringLiteral("Vardel - Fitxers sense AllocationSize"),
                                     {1100, 650}, {800, 500});
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(
        etiqueta_vardel(QStringLiteral("FITXERS SENSE ALLOCATIONSIZE"), QStringLiteral("Title.TLabel"), w));
    long long total = 0;
    for (const FitxerSenseAllocacio& f : allocation_unknown_files_) total += f.logica;
    l->addWidget(etiqueta_vardel(
        QStringLiteral("%1 fitxers · %2 de mida lògica. Ordenats de més gran a més petit.")
            .arg(numero_humans(static_cast<double>(allocation_unknown_files_.size())), b(total)),
        QStringLiteral("Subtitle.TLabel"), w));
    l->addWidget(etiqueta_vardel(
        QStringLiteral("WinError 32 = fitxer en ús o bloquejat · WinError 5 = accés denegat."),
        QStringLiteral("Subtitle.TLabel"), w));
    auto* taula =
        new TaulaVardel({{QStringLiteral("fitxer"), QStringLiteral("Fitxer"), 650, Alineacio::Esquerra},
                         {QStringLiteral("mida"), QStringLiteral("Mida lògica"), 120, Alineacio::Dreta},
                         {QStringLiteral("error"), QStringLiteral("WinError"), 80, Alineacio::Centre},
                         {QStringLiteral("motiu"), QStringLiteral("Motiu"), 190, Alineacio::Esquerra}},
                        w);
    std::vector<FilaTaula> files;
    for (const FitxerSenseAllocacio& f : allocation_unknown_files_) {
        FilaTaula fila;
        fila.valors = {f.ruta, b(f.logica), f.codi == 0 ? QStringLiteral("—") : QString::number(f.codi),
                       descripcio_winerror(f.codi)};
        fila.crus = {f.ruta, f.logica, f.codi, descripcio_winerror(f.codi)};
        files.push_back(std::move(fila));
    }
    taula->afegir_files(std::move(files));
    l->addWidget(taula, 1);
    l->addWidget(
        etiqueta_llarga(QStringLiteral("Aquesta llista és informativa. Vardel no modifica aquests fitxers."),
                        QStringLiteral("Subtitle.TLabel"), w));
    l->addWidget(boto_tancar(w), 0, Qt::AlignRight);
    w->show();
}

void AnalitzadorEspai::diagnostic_windows() {
    // The main window says whether the process is elevated; another parent lets the tools
    // run and print what Windows refuses.
    const QVariant es_admin = master_ ? master_->property("es_admin") : QVariant();
    if (es_admin.isValid() && !es_admin.toBool()) {
        const bool si =
            pregunta_si_no(this, QStringLiteral("Vardel - Permisos d'administrador"),
                           QStringLiteral("Per consultar completament VSS i altres dades protegides de "
                                          "Windows, Vardel necessita permisos d'administrador.\n\nVols "
                                          "reobrir Vardel com administrador ara?"));
        if (si) QMetaObject::invokeMethod(master_, "reobrir_com_admin", Qt::QueuedConnection);
        return;
    }
    const QString arrel = arrel_unitat(unitat_);
    QWidget* w = finestra_secundaria(this, QStringLiteral("Vardel - Diagnòstic Windows - ") + arrel,
                                     {950, 650}, {760, 500});
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(
        etiqueta_vardel(QStringLiteral("DIAGNÒSTIC WINDOWS — ") + arrel, QStringLiteral("Title.TLabel"), w));
    l->addWidget(
        etiqueta_llarga(QStringLiteral("Només consulta. No modifica el volum. Si Windows exigeix permisos "
                                       "d'administrador, Vardel mostrarà l'error."),
                        QStringLiteral("Subtitle.TLabel"), w));
    auto* text = new QPlainTextEdit(w);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setReadOnly(true);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    aplicar_estil(text, QStringLiteral("Diagnostic.TText"));
    text->setPlainText(QStringLiteral("Consultant vssadmin i fsutil (fins a 30 segons cadascun)..."));
    l->addWidget(text, 1);
    l->addWidget(boto_tancar(w), 0, Qt::AlignRight);
    w->show();

    // The two tools run on a worker so that the window never freezes; the text is the same.
    auto cua = std::make_shared<CuaMissatges>();
    iniciar_fil_treball(QStringLiteral("VardelDiagnosticEspai"), [cua, unitat = unitat_] {
        try {
            cua->posar(QStringLiteral("done"), text_diagnostic_windows(executar_diagnostic_windows(unitat)));
        } catch (...) {
            cua->posar(QStringLiteral("error"), QStringLiteral("No s'ha pogut fer la consulta."));
        }
    });
    auto* consulta = new QTimer(w);
    consulta->setInterval(PERIODE_CUA_MS);
    connect(consulta, &QTimer::timeout, w, [cua, text, consulta] {
        for (const MissatgeCua& m : cua->treure_tots()) {
            text->setPlainText(m.text());
            consulta->stop();
        }
    });
    consulta->start();
}

void AnalitzadorEspai::veure_abans_despres() {
    if (!comparacio_actual_) {
        mostrar_caixa_modul(this, TipusCaixa::Info, QStringLiteral("Vardel"),
                            QStringLiteral("Encara no hi ha dues anàlisis per comparar."));
        return;
    }
    const ComparacioSnapshots& c = *comparacio_actual_;
    QWidget* w =
        finestra_secundaria(this, QStringLiteral("Vardel - Abans / després"), {900, 590}, {720, 480});
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(
        etiqueta_vardel(QStringLiteral("VARDEL — ABANS / DESPRÉS"), QStringLiteral("Title.TLabel"), w));
    const QString resum = c.volume_free.canvi ? resum_canvi_espai(*c.volume_free.canvi)
                                              : QStringLiteral("Sense dada d'espai lliure per comparar.");
    l->addWidget(etiqueta_vardel(resum, QStringLiteral("CardTitle.TLabel"), w));
    l->addWidget(etiqueta_vardel(QStringLiteral("Abans: %1   ·   Després: %2")
                                     .arg(c.timestamp_abans.value_or(QStringLiteral("—")),
                                          c.timestamp_despres.value_or(QStringLiteral("—"))),
                                 QStringLiteral("Subtitle.TLabel"), w));
    auto* taula =
        new TaulaVardel({{QStringLiteral("concepte"), QStringLiteral("Concepte"), 220, Alineacio::Esquerra},
                         {QStringLiteral("abans"), QStringLiteral("Abans"), 180, Alineacio::Dreta},
                         {QStringLiteral("despres"), QStringLiteral("Després"), 180, Alineacio::Dreta},
                         {QStringLiteral("canvi"), QStringLiteral("Canvi"), 180, Alineacio::Dreta}},
                        w);
    std::vector<FilaTaula> files;
    const auto fila_bytes = [&](const char16_t* concepte, const CanviCamp& camp) {
        FilaTaula f;
        f.valors = {QString::fromUtf16(concepte), opcional_bytes(camp.abans), opcional_bytes(camp.despres),
                    canvi_bytes(camp.canvi)};
        files.push_back(std::move(f));
    };
    const auto fila_numero = [&](const char16_t* concepte, const CanviCamp& camp) {
        FilaTaula f;
        f.valors = {QString::fromUtf16(concepte), opcional_numero(camp.abans), opcional_numero(camp.despres),
                    canvi_numero(camp.canvi)};
        files.push_back(std::move(f));
    };
    fila_bytes(u"Ocupat segons Windows", c.volume_used);
    fila_bytes(u"Espai lliure", c.volume_free);
    fila_bytes(u"Mida lògica", c.logical_total);
    fila_bytes(u"Espai físic mesurat", c.physical_total);
    fila_bytes(u"Paperera", c.recycle_size);
    fila_bytes(u"VSS usat", c.vss_used);
    fila_bytes(u"Reserva Windows", c.reserved_bytes);
    fila_numero(u"Fitxers llegits", c.files);
    fila_numero(u"Elements sense accés", c.errors);
    taula->afegir_files(std::move(files));
    l->addWidget(taula, 1);
    l->addWidget(etiqueta_llarga(
        QStringLiteral("Criteri: menys de 100 MB = activitat normal · 100 MB a 1 GB = canvi moderat · "
                       "1 GB o més = canvi important. Vardel no atribueix automàticament la causa."),
        QStringLiteral("Subtitle.TLabel"), w));
    l->addWidget(boto_tancar(w), 0, Qt::AlignRight);
    w->show();
}

void AnalitzadorEspai::veure_duplicats() {
    if (escaneig_) return;
    obrir_duplicats_analitzador(this, ruta_actual_);
}

void AnalitzadorEspai::veure_fitxers_grans() {
    obrir_fitxers_grans_analitzador(this, fitxers_grans_actuals_);
}

void AnalitzadorEspai::veure_paperera() {
    obrir_paperera_analitzador(this, unitat_, recycle_path_.value_or(QString()), recycle_size_);
}

void AnalitzadorEspai::veure_errors_windows(QWidget* parent) {
    vardel::veure_errors_windows(parent);
}
void AnalitzadorEspai::veure_salut_discos(QWidget* parent) {
    vardel::veure_salut_discos(parent);
}
void AnalitzadorEspai::veure_arrencada_windows(QWidget* parent) {
    vardel::veure_arrencada_windows(parent);
}

void obrir_analitzador_espai(QWidget* parent, const QString& unitat) {
    QString ruta = unitat;
    if (ruta.trimmed().isEmpty()) {
        // No drive given: the system drive.
        const auto sistema = plataforma::Entorn::actual().variable("SystemDrive");
        ruta = sistema && !sistema->empty() ? qs(*sistema) + u'\\' : QDir::rootPath();
    }
    auto* finestra = new AnalitzadorEspai(parent, ruta);
    finestra->show();
    _centrar_i_maximitzar_vardel(finestra);
}

}  // namespace vardel
