#include "space/analitzador_espai_finestra.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "comu/ajudants_windows.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/fitxers.h"
#include "comu/format.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/politica_finestres.h"
#include "comu/ruta_bytes.h"
#include "comu/rutes_windows.h"
#include "comu/taula_vardel.h"
#include "comu/text.h"
#include "comu/treball.h"
#include "health/obridors.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "space/obridors.h"
#include "space/revisio_espai.h"

namespace vardel {

namespace {

// The scan's worker, named as every worker of the program.
const QString NOM_FIL = QStringLiteral("VardelAnalitzador");

constexpr int PERIODE_CUA_MS = 100;
constexpr int FILES_VISIBLES_TAULES = 8;

// The summary line of a scan that ended without a result.
const QString TEXT_SENSE_RESULTAT = QStringLiteral("Sense resultat: l'anàlisi no s'ha pogut completar.");

Qt::CaseSensitivity sensibilitat_rutes() {
    static const Qt::CaseSensitivity s =
        plataforma::rutes_sense_majuscules() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return s;
}

bool separador(QChar c) {
    return c.unicode() < 0x80 && plataforma::es_separador_ruta(static_cast<char>(c.unicode()));
}

QString sense_separador_final(QString ruta) {
    while (ruta.size() > 1 && separador(ruta.back())) {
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
    if (r.compare(a, sensibilitat_rutes()) == 0) return true;
    if (!r.startsWith(a, sensibilitat_rutes())) return false;
    return separador(a.back()) || separador(r.at(a.size()));
}

QString b(long long v) {
    return bytes_humans(static_cast<double>(v));
}

// A scroll area that asks for all its content's height, so that a split gives it what it needs
// before anything else.
class AreaFins : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        QSize s = QScrollArea::sizeHint();
        if (widget() != nullptr) s.setHeight(widget()->sizeHint().height() + 2 * frameWidth());
        return s;
    }
};

}  // namespace

AnalitzadorEspai::AnalitzadorEspai(QWidget* master, const QString& unitat)
    : QWidget(master, Qt::Window), master_(master) {
    setAttribute(Qt::WA_DeleteOnClose);
    unitat_ = ruta_absoluta_espai(unitat);
    ruta_actual_ = unitat_;
    setWindowTitle(QStringLiteral("Vardel - Analitzar espai - ") + unitat_);
    resize(1500, 950);
    setMinimumSize(1050, 740);
    aplicar_estil(this, QStringLiteral("TFrame"));
    setAutoFillBackground(true);
    _crear_ui();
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
        protegir_accio(this, QStringLiteral("Vardel"), [this, accio] { (this->*accio)(); });
    });
    botons_.push_back(boto);
    return boto;
}

void AnalitzadorEspai::_crear_ui() {
    // On a screen smaller than the window's minimum the body scrolls instead of squeezing.
    auto* arrel = new QVBoxLayout(cos_desplacable(this));
    arrel->setContentsMargins(18, 10, 18, 10);
    arrel->setSpacing(6);

    // 1. Heading, the whole width for the path; its buttons stand on the path row below.
    titol_ = new EtiquetaRetallada(QStringLiteral("ANÀLISI D'ESPAI — "), ruta_actual_, this);
    aplicar_estil(titol_, QStringLiteral("Title.TLabel"));
    arrel->addWidget(titol_);
    analitzar_ = _boto(QStringLiteral("Analitzar"), &AnalitzadorEspai::iniciar);
    auto* buscar_fitxer = new QPushButton(QStringLiteral("Buscar fitxer"), this);
    connect(buscar_fitxer, &QPushButton::clicked, this, [this] {
        protegir_accio(this, QStringLiteral("Vardel"), [this] {
            obrir_cercador_fitxers_vardel(this, QStringLiteral("fitxer"), ruta_actual_);
        });
    });
    botons_.push_back(buscar_fitxer);
    auto* buscar_carpeta = new QPushButton(QStringLiteral("Buscar carpeta"), this);
    connect(buscar_carpeta, &QPushButton::clicked, this, [this] {
        protegir_accio(this, QStringLiteral("Vardel"), [this] {
            obrir_cercador_fitxers_vardel(this, QStringLiteral("carpeta"), ruta_actual_);
        });
    });
    botons_.push_back(buscar_carpeta);
    pujar_ = _boto(QStringLiteral("Pujar un nivell"), &AnalitzadorEspai::pujar_nivell);
    arrel_ = _boto(QStringLiteral("Tornar a l'arrel"), &AnalitzadorEspai::tornar_arrel);
    aturar_ = _boto(QStringLiteral("Aturar"), &AnalitzadorEspai::aturar);
    aturar_->setEnabled(false);
    auto* diagnostic = _boto(QStringLiteral("Diagnòstic Windows"), &AnalitzadorEspai::diagnostic_windows);
    auto* tancar = _boto(QStringLiteral("Tancar"), &AnalitzadorEspai::tancar);
    marcar_tancament(tancar);

    // 2. Path row with the heading's buttons, status and progress: always in sight, never wider
    // than the window.
    auto* fila_ruta = panell_vardel(this);
    auto* fila_ruta_l = new QHBoxLayout(fila_ruta);
    fila_ruta_l->setContentsMargins(12, 4, 4, 4);
    fila_ruta_l->addWidget(
        etiqueta_vardel(QStringLiteral("RUTA ACTUAL:"), QStringLiteral("CardTitle.TLabel"), fila_ruta));
    ruta_ = new EtiquetaEstat(ruta_actual_, QStringLiteral("CardSmall.TLabel"), fila_ruta);
    fila_ruta_l->addWidget(ruta_, 1);
    for (QPushButton* b :
         {analitzar_, buscar_fitxer, buscar_carpeta, pujar_, arrel_, aturar_, diagnostic, tancar}) {
        b->setParent(fila_ruta);
        fila_ruta_l->addWidget(b);
    }
    arrel->addWidget(fila_ruta);
    estat_ = new EtiquetaEstat(QStringLiteral("Preparat. Prem «Analitzar»."),
                               QStringLiteral("Subtitle.TLabel"), this);
    arrel->addWidget(estat_);
    progres_ = new QProgressBar(this);
    progres_->setRange(0, 1);
    progres_->setValue(0);
    progres_->setTextVisible(false);
    arrel->addWidget(progres_);

    // Above the tables, the cards and the explanations scroll in a pane of their own, sized to
    // what it holds, so that the tables keep their rows in sight on a laptop screen; the user
    // moves the split at will.
    divisio_vertical_ = new QSplitter(Qt::Vertical, this);
    divisio_vertical_->setChildrenCollapsible(false);
    area_dalt_ = new AreaFins(divisio_vertical_);
    area_dalt_->setFrameShape(QFrame::NoFrame);
    area_dalt_->setWidgetResizable(true);
    area_dalt_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    aplicar_estil(area_dalt_, QStringLiteral("Transparent"));
    // The cards hold nothing to act on: a stop of the Tab chain only while they scroll.
    focus_segons_contingut(area_dalt_);
    dalt_ = new QWidget;
    dalt_->installEventFilter(this);
    area_dalt_->setWidget(dalt_);
    area_dalt_->viewport()->setAutoFillBackground(false);
    dalt_l_ = new QVBoxLayout(dalt_);
    dalt_l_->setContentsMargins(0, 0, 0, 0);
    dalt_l_->setSpacing(8);
    QWidget* dalt = dalt_;

    // 3. Safety bar.
    auto* segura = new QFrame(dalt);
    segura_ = segura;
    aplicar_estil(segura, QStringLiteral("BarraSegura.TFrame"));
    auto* segura_l = new QHBoxLayout(segura);
    segura_l->setContentsMargins(12, 8, 12, 8);
    segura_l->addWidget(etiqueta_llarga(
        QStringLiteral("✓ Mode segur: Vardel no esborra automàticament. Qualsevol enviament a la "
                       "Paperera requereix confirmació."),
        QStringLiteral("BarraSegura.TLabel"), segura));
    dalt_l_->addWidget(segura);

    // 4. Twelve cards in three rows of four equal columns.
    graella_ = new QGridLayout();
    graella_->setSpacing(8);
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
    for (int i = 0; i < titols.size(); ++i) {
        TargetaResum* t = _card(titols[i]);
        t->setParent(dalt);
        t->detall()->installEventFilter(this);
        graella_->addWidget(t, i / 4, i % 4);
    }
    for (int c = 0; c < 4; ++c) graella_->setColumnStretch(c, 1);
    dalt_l_->addLayout(graella_);

    // 5. What is measured and what Windows reports are kept apart.
    dalt_l_->addWidget(etiqueta_llarga(
        QStringLiteral("Vardel separa el que ha mesurat directament del que Windows informa com a "
                       "reserva i VSS. No ho suma ni ho resta automàticament perquè aquests "
                       "comptadors poden solapar-se."),
        QStringLiteral("Subtitle.TLabel"), dalt));

    // 6. Allocation line (its button stands with the review buttons, always in sight).
    allocacio_ = etiqueta_llarga(QStringLiteral("Fitxers sense AllocationSize: encara no analitzat."),
                                 QStringLiteral("CardSmall.TLabel"), dalt);
    dalt_l_->addWidget(allocacio_);

    // 8. What the figures mean.
    dalt_l_->addWidget(etiqueta_llarga(
        QStringLiteral("«Mida lògica» és el contingut real. «Espai físic» és el que Windows "
                       "assigna als fitxers. La resta pot correspondre a metadades, informació "
                       "reservada del sistema de fitxers o altres usos del volum."),
        QStringLiteral("Subtitle.TLabel"), dalt));
    dalt_l_->addStretch(1);
    // A changed text asks its card or panel, or the pane itself, to lay it out again.
    for (QWidget* w : dalt_->findChildren<QWidget*>()) {
        if (w->layout() != nullptr) w->installEventFilter(this);
    }

    // 9. The review panel, never scrolled away: its heading with its buttons, what Vardel advises
    // and the before/after line; then the two tables side by side, at least eight rows each, and
    // the summary line.
    auto* baix = new QWidget(divisio_vertical_);
    baix_ = baix;
    auto* baix_l = new QVBoxLayout(baix);
    baix_l->setContentsMargins(0, 4, 0, 0);
    baix_l->setSpacing(6);
    auto* panell = panell_vardel(baix);
    auto* panell_l = new QVBoxLayout(panell);
    panell_l->setContentsMargins(12, 4, 4, 6);
    panell_l->setSpacing(2);
    auto* fila_revisio = new QHBoxLayout();
    fila_revisio->addWidget(etiqueta_vardel(QStringLiteral("VARDEL — QUÈ CONVÉ REVISAR"),
                                            QStringLiteral("CardTitle.TLabel"), panell),
                            1);
    veure_fitxers_ =
        _boto(QStringLiteral("Veure fitxers"), &AnalitzadorEspai::veure_fitxers_sense_allocation);
    veure_fitxers_->setToolTip(QStringLiteral("Fitxers sense AllocationSize"));
    veure_paperera_ = _boto(QStringLiteral("Veure paperera"), &AnalitzadorEspai::veure_paperera);
    buscar_duplicats_ = _boto(QStringLiteral("Buscar duplicats"), &AnalitzadorEspai::veure_duplicats);
    veure_grans_ = _boto(QStringLiteral("Veure fitxers grans"), &AnalitzadorEspai::veure_fitxers_grans);
    abans_despres_boto_ = _boto(QStringLiteral("Abans / després"), &AnalitzadorEspai::veure_abans_despres);
    veure_detalls_ = _boto(QStringLiteral("Veure detalls"), &AnalitzadorEspai::veure_detalls_revisio);
    for (QPushButton* b : {veure_fitxers_, veure_paperera_, buscar_duplicats_, veure_grans_,
                           abans_despres_boto_, veure_detalls_}) {
        b->setParent(panell);
        fila_revisio->addWidget(b);
        if (b != buscar_duplicats_) b->setEnabled(false);
    }
    panell_l->addLayout(fila_revisio);
    revisio_ = etiqueta_llarga(QStringLiteral("Encara no hi ha diagnòstic. Prem «Analitzar»."),
                               QStringLiteral("RevisioResum.TLabel"), panell);
    panell_l->addWidget(revisio_);
    abans_despres_ =
        etiqueta_llarga(QStringLiteral("ABANS / DESPRÉS · Encara no hi ha cap referència guardada."),
                        QStringLiteral("AbansDespres.TLabel"), panell);
    panell_l->addWidget(abans_despres_);
    // A summary that wraps to another line shares the height out again.
    panell->installEventFilter(this);
    baix_l->addWidget(panell);
    auto* divisio = new QSplitter(Qt::Horizontal, baix);
    const auto panell_taula = [&](const QString& titol, TaulaVardel* taula) {
        auto* w = new QWidget(divisio);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new EtiquetaEstat(titol, QStringLiteral("CardTitle.TLabel"), w));
        taula->setParent(w);
        // Their columns always fit a half of the window: no room kept for a bar across.
        taula->vista()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        taula->mostrar_almenys_files(FILES_VISIBLES_TAULES);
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
    // The tables stand edge to edge at the handle: wide enough that its grip keeps clear of the
    // focus ring of either.
    divisio->setHandleWidth(9);
    baix_l->addWidget(divisio, 1);
    // A button that goes grey hands its focus to the folders, where the scan's results come.
    marcar_inofensiu(taula_carpetes_->vista());
    connect(taula_carpetes_, &TaulaVardel::fila_activada, this, [this](int fila) {
        protegir_accio(this, QStringLiteral("Vardel"), [this, fila] { _enter_carpeta_fila(fila); });
    });
    resum_ = new EtiquetaEstat(QStringLiteral("Encara no s'ha fet cap anàlisi."),
                               QStringLiteral("CardSmall.TLabel"), baix);
    baix_l->addWidget(resum_);

    divisio_vertical_->addWidget(area_dalt_);
    divisio_vertical_->addWidget(baix);
    divisio_vertical_->setStretchFactor(0, 0);
    divisio_vertical_->setStretchFactor(1, 1);
    connect(divisio_vertical_, &QSplitter::splitterMoved, this, [this] { divisio_de_l_usuari_ = true; });
    arrel->addWidget(divisio_vertical_, 1);

    _actualitzar_botons_navegacio();
}

namespace {

// The height of the first `n` items of `l` laid out `amplada` wide, with the spacing after each.
std::vector<int> limits_items(QVBoxLayout* l, int amplada) {
    std::vector<int> limits;
    int y = l->contentsMargins().top();
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* item = l->itemAt(i);
        if (item->isEmpty() || item->spacerItem() != nullptr) continue;
        y += item->hasHeightForWidth() ? item->heightForWidth(amplada) : item->sizeHint().height();
        limits.push_back(y);
        y += l->spacing();
    }
    return limits;
}

}  // namespace

void AnalitzadorEspai::_amagar_detalls(bool amagats) {
    if (amagats == detalls_amagats_) return;
    detalls_amagats_ = amagats;
    for (TargetaResum* t : targetes_) t->amagar_detall(amagats);
    _invalidar_targetes();
}

void AnalitzadorEspai::_invalidar_targetes() {
    // Measured again at once, not on the layouts' next turn: the heights decide the form.
    for (TargetaResum* t : targetes_) {
        if (t->layout() != nullptr) t->layout()->invalidate();
    }
    graella_->invalidate();
    dalt_l_->invalidate();
}

void AnalitzadorEspai::_compactar(bool compacte, int columnes) {
    if (!compacte) _amagar_detalls(false);
    if (compacte != compacte_) {
        compacte_ = compacte;
        for (TargetaResum* t : targetes_) {
            // One line of detail, whole in its tooltip; the card itself keeps its title and value.
            t->detall()->setWordWrap(!compacte);
            t->detall()->setSizePolicy(compacte ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                                       QSizePolicy::Preferred);
            if (t->layout() != nullptr)
                t->layout()->setContentsMargins(14, compacte ? 5 : 12, 14, compacte ? 5 : 12);
            t->updateGeometry();
        }
        graella_->setVerticalSpacing(compacte ? 4 : 8);
        // The safety bar gives its place above the cards to them.
        dalt_l_->removeWidget(segura_);
        dalt_l_->insertWidget(compacte ? 1 : 0, segura_);
        _invalidar_targetes();
    }
    if (columnes == columnes_) return;
    // Two rows of six instead of three of four, where they fit across: a whole row's height goes
    // to the tables.
    columnes_ = columnes;
    for (std::size_t i = 0; i < targetes_.size(); ++i) {
        graella_->removeWidget(targetes_[i]);
        graella_->addWidget(targetes_[i], static_cast<int>(i) / columnes, static_cast<int>(i) % columnes);
    }
    for (int c = 0; c < 6; ++c) graella_->setColumnStretch(c, c < columnes ? 1 : 0);
    _invalidar_targetes();
}

int AnalitzadorEspai::_columnes_compactes(int amplada) const {
    // Every column as wide as the widest card's least width, so that none is cut or scrolled across.
    int targeta = 0;
    for (const TargetaResum* t : targetes_) targeta = std::max(targeta, t->minimumSizeHint().width());
    const int espai = graella_->horizontalSpacing();
    for (int columnes : {6, 4, 3}) {
        if (columnes * targeta + (columnes - 1) * espai <= amplada) return columnes;
    }
    return 2;
}

void AnalitzadorEspai::_allargar_cos(int alcada) {
    if (alcada == allargament_) return;
    allargament_ = alcada;
    divisio_vertical_->setMinimumHeight(alcada);
    // Shared out again once the body has its new height.
    _programar_repartiment();
}

QString AnalitzadorEspai::_textos_dalt() const {
    QString textos;
    for (const QLabel* l : dalt_->findChildren<QLabel*>()) textos += l->text() + u'\n';
    return textos + revisio_->text() + u'\n' + abans_despres_->text();
}

void AnalitzadorEspai::_repartir_alcada() {
    repartiment_pendent_ = false;
    if (divisio_vertical_ == nullptr || divisio_de_l_usuari_ || !isVisible()) return;
    textos_repartits_ = _textos_dalt();
    // The room the window gives the split, less what the body was made taller than its view by.
    int total = divisio_vertical_->height() - divisio_vertical_->handleWidth();
    if (const QScrollArea* cos = area_cos_desplacable(this); cos != nullptr && cos->widget() != nullptr)
        total -= std::max(0, cos->widget()->height() - cos->viewport()->height());
    const int amplada = area_dalt_->viewport()->width();
    if (total <= 0 || amplada <= 0) return;
    const int lloc = total - baix_->minimumSizeHint().height();
    // The cards whole above the tables: compact when the Part's layout cannot show them all,
    // and their details in their tooltips when even compact cards cannot.
    _compactar(false, 4);
    std::vector<int> limits = limits_items(dalt_l_, amplada);
    const auto fins = [&](std::size_t n) { return limits.size() > n ? limits[n] : 0; };
    int falta = 0;
    if (fins(1) > lloc) {
        _compactar(true, columnes_);
        _compactar(true, _columnes_compactes(amplada));
        limits = limits_items(dalt_l_, amplada);
        if (fins(0) > lloc) {
            _amagar_detalls(true);
            limits = limits_items(dalt_l_, amplada);
            if (fins(0) > lloc) {
                // Not even that (a laptop at 125 %): rather than a pane that hides a row of cards,
                // the body grows and scrolls down, the cards whole with their details and the
                // safety bar, the tables below them with their rows.
                _amagar_detalls(false);
                limits = limits_items(dalt_l_, amplada);
                falta = fins(1) - lloc;
            }
        }
    }
    _allargar_cos(falta > 0 ? total + falta + divisio_vertical_->handleWidth() : 0);
    // The pane above ends below the last item it shows whole; the tables take the rest.
    int dalt = 0;
    for (int l : limits) {
        if (l <= lloc + falta) dalt = l;
    }
    dalt += 2 * area_dalt_->frameWidth();
    divisio_vertical_->setSizes({dalt, std::max(0, total + falta - dalt)});
}

void AnalitzadorEspai::_programar_repartiment() {
    if (repartiment_pendent_) return;
    repartiment_pendent_ = true;
    QTimer::singleShot(0, this, [this] { _repartir_alcada(); });
}

void AnalitzadorEspai::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _programar_repartiment();
}

void AnalitzadorEspai::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _programar_repartiment();
}

bool AnalitzadorEspai::eventFilter(QObject* objecte, QEvent* event) {
    // A text of the pane above the tables changed (a scan's cards, a longer detail): the cards
    // may need to go compact, or may be whole again. Its own compacting changes no text.
    if (event->type() == QEvent::LayoutRequest) {
        if (!repartiment_pendent_ && _textos_dalt() != textos_repartits_) _programar_repartiment();
        return QWidget::eventFilter(objecte, event);
    }
    auto* l = qobject_cast<QLabel*>(objecte);
    if (!compacte_ || l == nullptr) return QWidget::eventFilter(objecte, event);
    // A compact card's detail: one line, cut after a whole word, whole in the tooltip.
    if (event->type() == QEvent::Paint) {
        QPainter p(l);
        const QRect r = l->contentsRect();
        const QString text = retallar_a_paraula(l->text(), l->fontMetrics(), r.width());
        l->style()->drawItemText(&p, r, static_cast<int>(l->alignment()), l->palette(), l->isEnabled(), text,
                                 l->foregroundRole());
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        auto* h = static_cast<QHelpEvent*>(event);
        if (l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width())
            QToolTip::showText(h->globalPos(), consell_pla(l->text()), l);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::eventFilter(objecte, event);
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
    desactivar_boto(veure_fitxers_);
    for (QPushButton* b : {veure_detalls_, veure_paperera_, abans_despres_boto_, veure_grans_})
        desactivar_boto(b);
    revisio_->setText(QStringLiteral("Analitzant... Vardel encara no recomana res."));
    abans_despres_->setText(QStringLiteral("ABANS / DESPRÉS · Esperant que acabi l'anàlisi."));
    for (TargetaResum* t : targetes_) t->establir(QStringLiteral("—"), QString());
    // The last scan's figures are not this one's.
    resum_->setText(QStringLiteral("Analitzant... El resultat sortirà quan acabi l'anàlisi."));
}

void AnalitzadorEspai::iniciar() {
    if (escaneig_) return;
    // A drive that may be slow to answer is asked by the worker, with the same box.
    if (!unitat_lenta_vardel(ruta_actual_) && !es_carpeta_ruta(ruta_actual_)) {
        missatge_error(this, QStringLiteral("Vardel"),
                       QStringLiteral("La ruta ja no existeix:\n\n") + ruta_actual_);
        return;
    }
    _netejar_resultats();
    // The cards of this scan in sight from its start, wherever the last one was scrolled to.
    area_dalt_->verticalScrollBar()->setValue(0);
    area_dalt_->horizontalScrollBar()->setValue(0);
    aturar_->setEnabled(true);
    for (QPushButton* b : {analitzar_, pujar_, arrel_, buscar_duplicats_}) desactivar_boto(b);
    progres_->setRange(0, 0);
    estat_->setText(QStringLiteral("Analitzant ") + ruta_actual_ + QStringLiteral("..."));
    // A fresh state for each scan: a worker that outlives this window keeps its own.
    escaneig_ = std::make_shared<EscaneigEspai>(unitat_);
    iniciar_treball<FiEscaneigEspai, ProgresEscaneigEspai>(
        this, NOM_FIL, PERIODE_CUA_MS,
        [escaneig = escaneig_, ruta = ruta_actual_](CanalTreball<ProgresEscaneigEspai>& canal) {
            FiEscaneigEspai fi;
            // Asked again here, where a slow drive's answer holds no window.
            bool absent = false;
            try {
                absent = !es_carpeta_ruta(ruta);
            } catch (...) {
            }
            if (absent) {
                fi.tipus = FiEscaneigEspai::Absent;
                fi.text = ruta;
                return fi;
            }
            fi.tipus = FiEscaneigEspai::Fatal;
            fi.text = QStringLiteral("Error desconegut");
            // The engine's messages become this worker's typed progress and end.
            struct Rebre {
                CanalTreball<ProgresEscaneigEspai>& canal;
                FiEscaneigEspai& fi;
                void operator()(EstatAnalisiEspai& m) {
                    canal.progres(ProgresEscaneigEspai(std::in_place_index<0>, std::move(m.text)));
                }
                void operator()(ProgresAnalisiEspai& m) { canal.progres(std::move(m)); }
                void operator()(PulsAnalisiEspai& m) { canal.progres(std::move(m)); }
                void operator()(AturadaAnalisiEspai& m) {
                    fi.tipus = FiEscaneigEspai::Aturat;
                    fi.fitxers = m.files;
                }
                void operator()(FatalAnalisiEspai& m) {
                    fi.tipus = FiEscaneigEspai::Fatal;
                    fi.text = std::move(m.text);
                }
                void operator()(ResultatAnalisiEspai& m) {
                    fi.tipus = FiEscaneigEspai::Fet;
                    fi.resultat = std::move(m);
                }
            };
            escaneig->_scan_ruta(ruta, [&](MissatgeAnalisiEspai m) { std::visit(Rebre{canal, fi}, m); });
            return fi;
        },
        {[this](ProgresEscaneigEspai p) { _mostrar_progres(p); },
         [this](FiEscaneigEspai fi) { _acabar_escaneig(std::move(fi)); },
         [this](const QString& text) {
             // No thread could start, or the worker failed: the same end as a failed scan,
             // so the window never stays busy.
             FiEscaneigEspai fi;
             fi.tipus = FiEscaneigEspai::Fatal;
             fi.text = text;
             _acabar_escaneig(std::move(fi));
         }});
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
    event->accept();
}

void AnalitzadorEspai::_acabar_ocupat() {
    escaneig_.reset();
    progres_->setRange(0, 1);
    progres_->setValue(0);
    analitzar_->setEnabled(true);
    buscar_duplicats_->setEnabled(true);
    desactivar_boto(aturar_);
    _actualitzar_botons_navegacio();
}

void AnalitzadorEspai::_mostrar_progres(const ProgresEscaneigEspai& progres) {
    if (const auto* text = std::get_if<0>(&progres)) {
        estat_->setText(*text);
    } else if (const auto* p = std::get_if<ProgresAnalisiEspai>(&progres)) {
        estat_->setText(
            QStringLiteral("Analitzant %1 de %2 elements directes · %3 fitxers llegits · %4 sense accés")
                .arg(p->idx)
                .arg(p->total)
                .arg(numero_humans(static_cast<double>(p->files)))
                .arg(p->errors));
    } else if (const auto* p = std::get_if<PulsAnalisiEspai>(&progres)) {
        estat_->setText(QStringLiteral("Analitzant... %1 fitxers llegits · %2 sense accés · %3")
                            .arg(numero_humans(static_cast<double>(p->files)))
                            .arg(p->errors)
                            .arg(p->ruta));
    }
}

void AnalitzadorEspai::_acabar_escaneig(FiEscaneigEspai fi) {
    try {
        switch (fi.tipus) {
            case FiEscaneigEspai::Fet:
                _mostrar_resultats(*fi.resultat);
                break;
            case FiEscaneigEspai::Aturat:
                _acabar_ocupat();
                _sense_resultat(true);
                estat_->setText(QStringLiteral("Anàlisi aturada per l'usuari."));
                resum_->setText(QStringLiteral("Aturada després de %1 fitxers.")
                                    .arg(numero_humans(static_cast<double>(fi.fitxers))));
                break;
            case FiEscaneigEspai::Absent:
                _acabar_ocupat();
                _sense_resultat(false);
                resum_->setText(TEXT_SENSE_RESULTAT);
                missatge_error(this, QStringLiteral("Vardel"),
                               QStringLiteral("La ruta ja no existeix:\n\n") + fi.text);
                break;
            case FiEscaneigEspai::Fatal:
                _acabar_ocupat();
                _sense_resultat(false);
                resum_->setText(TEXT_SENSE_RESULTAT);
                missatge_error(this, QStringLiteral("Vardel"),
                               QStringLiteral("No s'ha pogut analitzar la ruta:\n\n") + fi.text);
                break;
        }
    } catch (...) {
        if (escaneig_) _acabar_ocupat();
        _sense_resultat(false);
        resum_->setText(TEXT_SENSE_RESULTAT);
        missatge_error(this, QStringLiteral("Vardel"), text_excepcio_actual());
    }
}

void AnalitzadorEspai::_sense_resultat(bool aturada) {
    // What said the scan was going on says now how it ended.
    if (aturada) {
        allocacio_->setText(QStringLiteral("Fitxers sense AllocationSize: anàlisi aturada abans d'acabar."));
        revisio_->setText(QStringLiteral("Anàlisi aturada. Vardel no recomana res sense una anàlisi completa."));
        abans_despres_->setText(QStringLiteral("ABANS / DESPRÉS · Anàlisi aturada: no s'ha guardat cap referència."));
    } else {
        allocacio_->setText(QStringLiteral("Fitxers sense AllocationSize: l'anàlisi no s'ha pogut completar."));
        revisio_->setText(QStringLiteral("L'anàlisi no s'ha pogut completar. Vardel no recomana res."));
        abans_despres_->setText(QStringLiteral("ABANS / DESPRÉS · Sense resultat: no s'ha guardat cap referència."));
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

    // The texts above the tables have their new heights.
    _programar_repartiment();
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
    // A save of an earlier analysis still under way no longer fills the panel.
    const int desament = ++desament_historial_;
    desant_historial_ = false;
    if (!r.is_volume_root) {
        abans_despres_->setText(
            QStringLiteral("ABANS / DESPRÉS · Disponible quan analitzes l'arrel completa de la unitat."));
        return;
    }
    // The history's turn may be another copy's for seconds: saved on a worker, and the program,
    // leaving, waits for it.
    abans_despres_->setText(QStringLiteral("ABANS / DESPRÉS · Desant la referència d'aquesta anàlisi…"));
    desant_historial_ = true;
    const auto rebre = [this, desament](const RegistreSnapshot& registre) {
        if (desament != desament_historial_) return;
        desant_historial_ = false;
        _mostrar_abans_despres(registre);
    };
    iniciar_treball<RegistreSnapshot>(
        this, QStringLiteral("VardelHistorialAnalisi"), 50,
        [desat = std::make_shared<DesamentMagatzem>(), unitat = unitat_,
         snapshot = crear_snapshot_analisi(r, recycle_size_),
         ruta = ruta_historial_](CanalTreball<SenseProgres>&) {
            return registrar_snapshot_i_comparar(unitat, snapshot, ruta);
        },
        {.en_progres = {}, .en_fet = rebre, .en_error = [rebre](const QString& error) {
             RegistreSnapshot r;
             r.error = error;
             rebre(r);
         }});
}

void AnalitzadorEspai::_mostrar_abans_despres(const RegistreSnapshot& registre) {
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
    const bool actius = !escaneig_ && !a_l_arrel;
    for (QPushButton* b : {pujar_, arrel_}) {
        if (actius)
            b->setEnabled(true);
        else
            desactivar_boto(b);
    }
}

void AnalitzadorEspai::_canvi_ruta_i_analitza(const QString& ruta) {
    ruta_actual_ = ruta;
    ruta_->setText(ruta);
    static_cast<EtiquetaRetallada*>(titol_)->establir(ruta);
    // The title names the folder shown, marked as the window policy marks it once shown.
    const QString titol = QStringLiteral("Vardel - Analitzar espai - ") + ruta;
    setWindowTitle(windowTitle().startsWith(QStringLiteral("Lurvia Vardel")) ? titol_marcat_vardel(titol)
                                                                             : titol);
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

void AnalitzadorEspai::veure_duplicats() {
    if (escaneig_) {
        missatge_info(this, QStringLiteral("Vardel"),
                      QStringLiteral("Espera que acabi l'anàlisi d'espai abans de buscar duplicats."));
        return;
    }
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
