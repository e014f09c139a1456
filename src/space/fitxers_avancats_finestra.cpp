#include "space/fitxers_avancats_finestra.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <memory>

#include "comu/accessibilitat.h"
#include "comu/ajudants_windows.h"
#include "comu/colors_criteri.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/fitxers.h"
#include "comu/format.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/ruta_bytes.h"
#include "comu/taula_vardel.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "space/informe_fitxers_avancats.h"
#include "space/obridors.h"

namespace vardel {

namespace {

using namespace Qt::StringLiterals;

const QString VARDEL = u"Vardel"_s;
const QString GUIO = u"—"_s;
constexpr int ROL_GRUP = Qt::UserRole + 1;
constexpr int ROL_COPIA = Qt::UserRole + 2;
constexpr int COLUMNA_DECISIO = 3;
constexpr int COLUMNA_RUTA = 6;
constexpr int FILES_GRUPS_MINIMES = 6;
constexpr int ALCADA_MINIMA_FILA = 28;  // the style's least row height
// After a read of the stored decisions that failed, the next one.
constexpr int REINTENT_DECISIONS_MS = 2000;
const QString LLEGINT_DECISIONS = u"Llegint les decisions desades..."_s;
const QString NOTA_NO_LLEGIDES = u"decisions desades encara no llegides"_s;

QString s(long long v) {
    return bytes_humans(static_cast<double>(v));
}
QString nh(long long v) {
    return numero_humans(static_cast<double>(v));
}
QString o(const QString& t, const QString& defecte = GUIO) {
    return t.isEmpty() ? defecte : t;
}

QPushButton* boto(const QString& text, QWidget* pare, bool actiu = true) {
    auto* b = new QPushButton(text, pare);
    aplicar_estil(b, u"TButton"_s);
    b->setEnabled(actiu);
    return b;
}

QString nom_fitxer(const QString& ruta) {
    const qsizetype sep = std::max(ruta.lastIndexOf(u'/'), ruta.lastIndexOf(u'\\'));
    return sep < 0 ? ruta : ruta.mid(sep + 1);
}

QString carpeta_usuari() {
    const QString casa = qs(plataforma::Entorn::actual().carpeta_usuari());
    return QDir::toNativeSeparators(casa.isEmpty() ? QDir::homePath() : casa);
}

const QStringList IDS_DUPLICATS{u"grup"_s, u"tipus"_s,     u"criteri"_s, u"decisio"_s,
                                u"mida"_s, u"potencial"_s, u"ruta"_s};

// The path or reason gives way first to the other columns: whole in the row's tooltip.
void posar_ruta_o_motiu(QTreeWidgetItem* item, const QString& text) {
    item->setText(COLUMNA_RUTA, text);
    item->setToolTip(COLUMNA_RUTA, consell_pla(text));
}

// A group's reason, a sentence, is cut after a whole word (its copies' paths in the middle, as
// every path): what does not fit reads in the row's tooltip.
class DelegatMotiu : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& opcio, const QModelIndex& index) const override {
        QStyleOptionViewItem o(opcio);
        initStyleOption(&o, index);
        if (!index.parent().isValid()) {
            const QWidget* w = o.widget;
            QStyle* estil = w != nullptr ? w->style() : QApplication::style();
            const int marge = estil->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
            const int lloc = estil->subElementRect(QStyle::SE_ItemViewItemText, &o, w).width() - 2 * marge;
            if (o.fontMetrics.horizontalAdvance(o.text) > lloc) o.text = retallar_a_paraula(o.text, o.fontMetrics, lloc);
        }
        const QWidget* w = o.widget;
        (w != nullptr ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
    }
};

// The tree has the colour of every table: from its criterion when the row is inserted.
void pintar_fila(QTreeWidgetItem* item, const ReglaColorsVardel& regla) {
    QStringList valors;
    for (int c = 0; c < item->columnCount(); ++c) valors << item->text(c);
    ColorsEtiquetaVardel colors;
    if (!colors_etiqueta_vardel(regla.etiqueta(valors), colors)) return;
    for (int c = 0; c < item->columnCount(); ++c) {
        item->setForeground(c, colors.primer_pla);
        item->setBackground(c, colors.fons);
    }
}

}  // namespace

long long FinestraFitxersAvancats::bytes_llindar(const QString& triat) {
    if (triat == u"1 MB") return 1048576;
    if (triat == u"50 MB") return 52428800;
    if (triat == u"100 MB") return 104857600;
    return 10485760;
}

FinestraFitxersAvancats::FinestraFitxersAvancats(QWidget* parent)
    : QWidget(parent, Qt::Window),
      lectura_decisions_(
          u"VardelDecisionsDuplicats"_s,
          {.en_fet = [this](CarregaDecisions c) { decisions_llegides(std::move(c)); },
           .en_error =
               [this](const QString& error) {
                   decisions_no_llegides(
                       estat_amb_motiu(u"Les decisions desades no s'han pogut llegir ara"_s, error));
               },
           .sense_resposta =
               [this](std::chrono::milliseconds espera) {
                   decisions_no_llegides(
                       u"Les decisions desades no s'han llegit en %1; Vardel ho tornarà a provar quan acabi."_s
                           .arg(text_segons_espera(espera)));
               }}) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Vardel - Fitxers avançats"_s);
    resize(1510, 890);
    construir();
    programar_targetes_ = reajustar_en_canviar(this, [this] { ajustar_targetes(); });
    reintent_decisions_ = new QTimer(this);
    reintent_decisions_->setSingleShot(true);
    reintent_decisions_->setInterval(REINTENT_DECISIONS_MS);
    connect(reintent_decisions_, &QTimer::timeout, this, [this] { llegir_decisions(); });
    llegir_decisions();
}

void FinestraFitxersAvancats::llegir_decisions() {
    if (magatzem_.llegides()) return;
    reintent_decisions_->stop();
    if (!lectura_decisions_.en_curs()) decisions_no_llegides(LLEGINT_DECISIONS);
    // Anything opened in the data folder may stall (a file another program holds, a lock that
    // is no file): never on this thread.
    lectura_decisions_.llegir([ruta = magatzem_.ruta()] { return MagatzemDecisionsDuplicats::llegir(ruta); });
}

void FinestraFitxersAvancats::decisions_llegides(CarregaDecisions carrega) {
    // A decision saved meanwhile brought the file as it is then: a read begun before it is older.
    if (magatzem_.llegides()) return;
    const auto avis = magatzem_.adoptar(std::move(carrega));
    if (magatzem_.llegides()) {
        estat_decisions_.clear();
        if (resultat_) refrescar_decisions();
        // The line says what is being saved until it has been.
        if (!desant_) seleccio_canviada();
    } else {
        decisions_no_llegides(
            u"Les decisions desades no s'han pogut llegir ara; Vardel ho tornarà a provar."_s);
    }
    // A file that stays unreadable answers the same at every read: said once.
    if (avis && !avisos_decisions_.contains(*avis)) {
        avisos_decisions_.append(*avis);
        missatge_avis(this, VARDEL, *avis);
    }
}

void FinestraFitxersAvancats::decisions_no_llegides(const QString& estat) {
    if (magatzem_.llegides()) return;
    estat_decisions_ = estat;
    if (estat != LLEGINT_DECISIONS && !lectura_decisions_.en_curs()) reintent_decisions_->start();
    if (resultat_) pintar_targetes_decisions();
    if (!desant_) seleccio_canviada();
}

ResumDecisionsGrup FinestraFitxersAvancats::resum_grup(const GrupDuplicatsAvancat& g) const {
    if (magatzem_.llegides()) return resum_decisions_grup_vardel(g, magatzem_.decisions());
    ResumDecisionsGrup r;
    r.state = GUIO;
    r.note = NOTA_NO_LLEGIDES;
    return r;
}

QString FinestraFitxersAvancats::decisio_copia(const QString& hash, const QString& ruta) const {
    return magatzem_.llegides() ? magatzem_.decisio(hash, ruta) : GUIO;
}

FinestraFitxersAvancats::~FinestraFitxersAvancats() {
    treball_.aturar();
}

void FinestraFitxersAvancats::protegir(const std::function<void()>& accio) {
    protegir_accio(this, VARDEL, accio);
}

void FinestraFitxersAvancats::construir() {
    // Where the work area is short (a laptop at 125 %), the body scrolls down: the groups keep
    // their rows.
    auto* arrel = new QVBoxLayout(cos_desplacable(this));
    arrel->setContentsMargins(18, 14, 18, 12);
    arrel->setSpacing(7);
    arrel->addWidget(etiqueta_vardel(u"FITXERS AVANÇATS — NOMÉS LECTURA"_s, u"Title.TLabel"_s, this));
    arrel->addWidget(
        etiqueta_llarga(u"Una sola anàlisi fa quatre feines: duplicats reals per SHA-256, fitxers més "
                        u"grossos, espai per extensió i "
                        u"fitxers grossos antics. Ara separa personal, treball, possibles còpies i "
                        u"aplicació/sistema, permet marcar "
                        u"manualment CONSERVAR o POSSIBLE SOBRANT i afegeix revisió guiada. Fitxers "
                        u"remots/virtuals s'ometen. No hi ha "
                        u"cap botó d'esborrar."_s,
                        u"Subtitle.TLabel"_s, this));

    auto* barra = new QHBoxLayout;
    QLabel* etiqueta_arrel = etiqueta_vardel(u"Analitzar:"_s, u"CardSmall.TLabel"_s, this);
    barra->addWidget(etiqueta_arrel);
    var_arrel = new QLineEdit(carpeta_usuari(), this);
    anomenar_per_etiqueta(etiqueta_arrel, var_arrel);
    var_arrel->setMinimumWidth(var_arrel->fontMetrics().averageCharWidth() * 24);
    barra->addWidget(var_arrel, 1);
    auto* btn_carpeta = boto(u"Carpeta..."_s, this);
    barra->addWidget(btn_carpeta);
    auto* btn_perfil = boto(u"Perfil usuari"_s, this);
    barra->addWidget(btn_perfil);
    QPushButton* btn_c = nullptr;
    if (plataforma::Entorn::actual().es_windows() && QFileInfo(u"C:\\"_s).isDir()) {
        btn_c = boto(u"C:\\"_s, this);
        barra->addWidget(btn_c);
    }
    barra->addWidget(etiqueta_vardel(u"Duplicats mín.:"_s, u"CardSmall.TLabel"_s, this));
    var_llindar = new QComboBox(this);
    var_llindar->addItems({u"1 MB"_s, u"10 MB"_s, u"50 MB"_s, u"100 MB"_s});
    var_llindar->setCurrentText(u"10 MB"_s);
    var_llindar->setMinimumContentsLength(9);
    barra->addWidget(var_llindar);
    btn_analitzar = boto(u"ANALITZAR"_s, this);
    barra->addWidget(btn_analitzar);
    btn_aturar = boto(u"Aturar"_s, this, false);
    barra->addWidget(btn_aturar);
    barra->addWidget(boto_tancar(this));
    arrel->addLayout(barra);

    auto* fila_estat = new QHBoxLayout;
    lbl_estat = new EtiquetaEstat(u"Preparat. No s'ha analitzat res encara."_s, u"Subtitle.TLabel"_s, this);
    fila_estat->addWidget(lbl_estat, 1);
    progres = new QProgressBar(this);
    progres->setTextVisible(false);
    progres->setFixedWidth(250);
    progres->setRange(0, 1);
    progres->setValue(0);
    fila_estat->addWidget(progres);
    arrel->addLayout(fila_estat);

    const QStringList titols{u"FITXERS LLEGITS"_s,
                             u"DUPLICATS REALS"_s,
                             u"ESPAI REPETIT"_s,
                             u"FITXER MÉS GROS"_s,
                             u"DECISIONS COMPLETES"_s,
                             u"GRUPS PENDENTS"_s,
                             u"POSSIBLES SOBRANTS MARCATS"_s,
                             u"ESPAI JA DECIDIT"_s};
    auto* graella = new QGridLayout;
    graella_targetes_ = graella;
    graella->setSpacing(8);
    for (int i = 0; i < titols.size(); ++i) {
        auto* t = new TargetaResum(titols[i], this);
        t->detall()->setWordWrap(true);
        t->valor()->setWordWrap(true);
        targetes.push_back(t);
        graella->addWidget(t, i / 4, i % 4);
    }
    for (int c = 0; c < 4; ++c) graella->setColumnStretch(c, 1);
    arrel->addLayout(graella);

    pestanyes = new QTabWidget(this);
    arbre_duplicats = new QTreeWidget(pestanyes);
    arbre_duplicats->setColumnCount(7);
    arbre_duplicats->setHeaderLabels({u"Grup / fitxer"_s, u"Tipus"_s, u"Criteri"_s, u"Decisió manual"_s,
                                      u"Mida"_s, u"Espai repetit"_s, u"Ruta / motiu"_s});
    // The tables' width rule: the path gives way first, every column stays in sight, and the
    // verdict is never shortened.
    auto* amplades_duplicats = new AmpladesColumnesVardel(arbre_duplicats);
    amplades_duplicats->establir({230, 210, 185, 170, 105, 125, 690}, 6);
    amplades_duplicats->establir_sencera(2);
    arbre_duplicats->headerItem()->setTextAlignment(4, Qt::AlignCenter);
    arbre_duplicats->headerItem()->setTextAlignment(5, Qt::AlignCenter);
    arbre_duplicats->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    arbre_duplicats->setUniformRowHeights(true);
    arbre_duplicats->setItemDelegateForColumn(COLUMNA_RUTA, new DelegatMotiu(arbre_duplicats));
    pestanyes->addTab(arbre_duplicats, u"Duplicats agrupats"_s);
    taula_grans = new TaulaVardel({{u"mida"_s, u"Mida"_s, 120, Alineacio::Centre},
                                   {u"data"_s, u"Data modificació"_s, 200, Alineacio::Centre},
                                   {u"tipus"_s, u"Tipus"_s, 190, Alineacio::Esquerra},
                                   {u"criteri"_s, u"Criteri"_s, 160, Alineacio::Esquerra},
                                   {u"ruta"_s, u"Fitxer"_s, 690, Alineacio::Esquerra}},
                                  pestanyes);
    pestanyes->addTab(taula_grans, u"Més grossos"_s);
    taula_extensions = new TaulaVardel({{u"extensio"_s, u"Extensió"_s, 280, Alineacio::Esquerra},
                                        {u"quantitat"_s, u"Fitxers"_s, 140, Alineacio::Centre},
                                        {u"total"_s, u"Mida total"_s, 180, Alineacio::Centre},
                                        {u"mitjana"_s, u"Mida mitjana"_s, 180, Alineacio::Centre}},
                                       pestanyes);
    pestanyes->addTab(taula_extensions, u"Per extensió"_s);
    taula_revisio = new TaulaVardel({{u"grup"_s, u"Grup"_s, 90, Alineacio::Centre},
                                     {u"copies"_s, u"Còpies"_s, 80, Alineacio::Centre},
                                     {u"repetit"_s, u"Espai repetit"_s, 130, Alineacio::Esquerra},
                                     {u"manual"_s, u"Decisió manual"_s, 170, Alineacio::Esquerra},
                                     {u"assistent"_s, u"Assistent"_s, 180, Alineacio::Esquerra},
                                     {u"confiança"_s, u"Confiança"_s, 110, Alineacio::Esquerra},
                                     {u"candidat"_s, u"Candidat a conservar"_s, 760, Alineacio::Esquerra}},
                                    pestanyes);
    pestanyes->addTab(taula_revisio, u"Revisió guiada"_s);
    taula_antics = new TaulaVardel(
        {{u"data"_s, u"Data modificació"_s, 210, Alineacio::Centre},
         {u"mida"_s, u"Mida"_s, 120, Alineacio::Centre},
         {u"tipus"_s, u"Tipus"_s, 190, Alineacio::Esquerra},
         {u"criteri"_s, u"Criteri"_s, 160, Alineacio::Esquerra},
         {u"ruta"_s, u"Fitxer personal/treball (>2 anys i >=100 MB)"_s, 680, Alineacio::Esquerra}},
        pestanyes);
    pestanyes->addTab(taula_antics, u"Antics per revisar"_s);
    arrel->addWidget(pestanyes, 1);
    // A button that goes grey hands its focus to the results in sight.
    marcar_inofensiu(arbre_duplicats);
    for (TaulaVardel* t : {taula_grans, taula_extensions, taula_revisio, taula_antics}) marcar_inofensiu(t->vista());

    text_navegacio_inicial_ = u"Navegació: selecciona un grup o ves directament al següent pendent."_s;
    auto* nav = new QHBoxLayout;
    lbl_navegacio = etiqueta_vardel(text_navegacio_inicial_, u"CardSmall.TLabel"_s, this);
    nav->addWidget(lbl_navegacio, 1);
    btn_seguent_pendent = boto(u"SEGÜENT PENDENT"_s, this, false);
    btn_grup_seguent = boto(u"GRUP SEGÜENT"_s, this, false);
    btn_grup_anterior = boto(u"GRUP ANTERIOR"_s, this, false);
    nav->addWidget(btn_seguent_pendent);
    nav->addWidget(btn_grup_seguent);
    nav->addWidget(btn_grup_anterior);
    arrel->addLayout(nav);

    text_decisio_inicial_ =
        u"Selecciona una còpia dins d'un grup per marcar-la. Això només guarda una decisió; NO esborra ni mou res."_s;
    auto* dec = new QHBoxLayout;
    // Wrapped, never cut by the buttons beside it: the reassurance is what the line is for.
    lbl_decisio = etiqueta_llarga(text_decisio_inicial_, u"CardSmall.TLabel"_s, this);
    lbl_decisio->setMinimumWidth(lbl_decisio->fontMetrics().averageCharWidth() * 24);
    dec->addWidget(lbl_decisio, 1);
    btn_conservar = boto(u"CONSERVAR"_s, this, false);
    btn_sobrant = boto(u"POSSIBLE SOBRANT"_s, this, false);
    btn_sense = boto(u"SENSE DECIDIR"_s, this, false);
    btn_assistent = boto(u"ASSISTENT DE GRUP"_s, this, false);
    for (QPushButton* b : {btn_conservar, btn_sobrant, btn_sense, btn_assistent}) dec->addWidget(b);
    arrel->addLayout(dec);

    text_fitxer_inicial_ = u"Selecciona un fitxer per obrir la carpeta on es troba."_s;
    auto* peu = new QHBoxLayout;
    lbl_fitxer = etiqueta_vardel(text_fitxer_inicial_, u"CardSmall.TLabel"_s, this);
    peu->addWidget(lbl_fitxer, 1);
    btn_obrir_carpeta = boto(u"Obrir carpeta"_s, this, false);
    btn_informe = boto(u"Guardar informe"_s, this, false);
    peu->addWidget(btn_obrir_carpeta);
    peu->addWidget(btn_informe);
    arrel->addLayout(peu);

    connect(btn_carpeta, &QPushButton::clicked, this, [this] { protegir([this] { triar_carpeta(); }); });
    connect(btn_perfil, &QPushButton::clicked, this, [this] { var_arrel->setText(carpeta_usuari()); });
    if (btn_c != nullptr)
        connect(btn_c, &QPushButton::clicked, this, [this] { var_arrel->setText(u"C:\\"_s); });
    connect(btn_analitzar, &QPushButton::clicked, this, [this] { protegir([this] { iniciar(); }); });
    connect(btn_aturar, &QPushButton::clicked, this, [this] { protegir([this] { aturar(); }); });
    connect(btn_seguent_pendent, &QPushButton::clicked, this,
            [this] { protegir([this] { seguent_pendent(); }); });
    connect(btn_grup_seguent, &QPushButton::clicked, this, [this] { protegir([this] { grup_seguent(); }); });
    connect(btn_grup_anterior, &QPushButton::clicked, this,
            [this] { protegir([this] { grup_anterior(); }); });
    connect(btn_conservar, &QPushButton::clicked, this,
            [this] { protegir([this] { decidir(DECISIO_CONSERVAR); }); });
    connect(btn_sobrant, &QPushButton::clicked, this,
            [this] { protegir([this] { decidir(DECISIO_SOBRANT); }); });
    connect(btn_sense, &QPushButton::clicked, this, [this] { protegir([this] { decidir(DECISIO_SENSE); }); });
    connect(btn_assistent, &QPushButton::clicked, this, [this] { protegir([this] { obrir_assistent(); }); });
    connect(btn_obrir_carpeta, &QPushButton::clicked, this,
            [this] { protegir([this] { obrir_carpeta(); }); });
    connect(btn_informe, &QPushButton::clicked, this, [this] { protegir([this] { guardar_informe(); }); });
    connect(arbre_duplicats, &QTreeWidget::itemSelectionChanged, this,
            [this] { protegir([this] { seleccio_canviada(); }); });
    for (TaulaVardel* t : {taula_grans, taula_extensions, taula_antics})
        connect(t, &TaulaVardel::seleccio_canviada, this,
                [this] { protegir([this] { seleccio_canviada(); }); });
    connect(taula_revisio, &TaulaVardel::seleccio_canviada, this, [this] {
        protegir([this] {
            seleccio_canviada();
            if (const auto grup = taula_revisio->valor_cru_seleccionat(u"grup"_s); grup && grup->toInt() > 0)
                lbl_navegacio->setText(
                    u"Revisió guiada · grup %1. Doble clic per anar al grup."_s.arg(grup->toInt()));
        });
    });
    connect(taula_revisio, &TaulaVardel::fila_activada, this, [this](int fila) {
        protegir([this, fila] { seleccionar_grup(taula_revisio->fila(fila).registre); });
    });
    connect(pestanyes, &QTabWidget::currentChanged, this,
            [this](int) { protegir([this] { seleccio_canviada(); }); });

    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { protegir([this] { iniciar(); }); });
    auto* ctrl_o = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    connect(ctrl_o, &QShortcut::activated, this, [this] { protegir([this] { triar_carpeta(); }); });
}

void FinestraFitxersAvancats::triar_carpeta() {
    const QString actual = var_arrel->text().trimmed();
    const QString inici = QFileInfo(actual).isDir() ? actual : carpeta_usuari();
    const QString triada = triar_carpeta_vardel(this, u"Vardel - Tria carpeta o unitat"_s, inici);
    if (!triada.isEmpty()) var_arrel->setText(QDir::toNativeSeparators(triada));
}

void FinestraFitxersAvancats::buidar() {
    arbre_duplicats->clear();
    taula_grans->buidar();
    taula_extensions->buidar();
    taula_revisio->buidar();
    taula_antics->buidar();
    rutes_grans_.clear();
    rutes_antics_.clear();
}

void FinestraFitxersAvancats::iniciar() {
    if (ocupat_) return;
    const QString arrel = var_arrel->text().trimmed();
    if (arrel.isEmpty() || !es_carpeta_ruta(arrel)) {
        missatge_avis(this, VARDEL, u"La carpeta o unitat seleccionada no existeix."_s);
        return;
    }
    ocupat_ = true;
    resultat_.reset();
    buidar();
    btn_aturar->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{btn_informe, btn_obrir_carpeta, btn_analitzar, var_arrel,
                                                      var_llindar, btn_seguent_pendent, btn_grup_seguent,
                                                      btn_grup_anterior, btn_conservar, btn_sobrant, btn_sense,
                                                      btn_assistent})
        desactivar_boto(w);
    progres->setRange(0, 0);
    lbl_estat->setText(u"Començant anàlisi · només lectura..."_s);
    const long long llindar = bytes_llindar(var_llindar->currentText());
    treball_ = iniciar_treball<ResultatFitxersAvancats, ProgresFitxersAvancats>(
        this, u"VardelFitxersAvancats"_s, 120,
        [arrel, llindar](CanalTreball<ProgresFitxersAvancats>& canal) {
            return analitzar_fitxers_avancats(
                arrel, llindar, MIN_ANTICS_VARDEL, DIES_ANTICS_VARDEL, MAX_TOP_VARDEL,
                [&canal] { return canal.aturat(); },
                [&canal](const ProgresFitxersAvancats& p) { canal.progres(p); });
        },
        {.en_progres = [this](ProgresFitxersAvancats p) { en_progres(p); },
         .en_fet = [this](ResultatFitxersAvancats r) { en_fet(std::move(r)); },
         .en_error = [this](const QString& text) { en_error(text); }});
}

void FinestraFitxersAvancats::aturar() {
    if (!ocupat_) return;
    treball_.aturar();
    lbl_estat->setText(u"Demanant aturada... Vardel s'aturarà també durant el hash d'un fitxer gros."_s);
    desactivar_boto(btn_aturar);
}

void FinestraFitxersAvancats::restaurar_controls() {
    ocupat_ = false;
    progres->setRange(0, 1);
    progres->setValue(0);
    desactivar_boto(btn_aturar);
    permetre_accio(btn_analitzar, true);
    var_arrel->setEnabled(true);
    var_llindar->setEnabled(true);
}

void FinestraFitxersAvancats::en_progres(const ProgresFitxersAvancats& p) {
    lbl_estat->setText(o(p.stage, u"Analitzant"_s) + u" · "_s + nh(p.files) + u" fitxers · "_s + s(p.bytes) +
                       u" · "_s + nh(p.remote_skipped) + u" remots omesos"_s);
}

void FinestraFitxersAvancats::en_error(const QString& text) {
    restaurar_controls();
    lbl_estat->setText(estat_amb_motiu(u"L'anàlisi s'ha aturat amb un error."_s, text));
    missatge_error(this, u"Vardel - Fitxers avançats"_s, text);
}

void FinestraFitxersAvancats::en_fet(ResultatFitxersAvancats r) {
    resultat_ = std::move(r);
    llegir_decisions();
    pintar();
    // The cards' new details have heights of their own.
    programar_targetes_();
    restaurar_controls();
    const ResultatFitxersAvancats& res = *resultat_;
    if (res.cancelled) {
        lbl_estat->setText(u"Anàlisi aturada per l'usuari · resultats parcials."_s);
    } else {
        lbl_estat->setText(
            u"Anàlisi acabada · %1 fitxers · %2 grup(s) duplicats reals · %3 antic(s) d'aplicació/sistema "
            u"apartats."_s.arg(nh(res.files_scanned))
                .arg(res.duplicate_groups.size())
                .arg(res.old_app_skipped));
    }
}

const GrupDuplicatsAvancat* FinestraFitxersAvancats::grup_de_numero(int n) const {
    if (!resultat_) return nullptr;
    for (const GrupDuplicatsAvancat& g : resultat_->duplicate_groups) {
        if (g.group == n) return &g;
    }
    return nullptr;
}

void FinestraFitxersAvancats::pintar() {
    buidar();
    const ResultatFitxersAvancats& r = *resultat_;
    targetes[0]->establir(
        nh(r.files_scanned),
        u"%1 carpetes · %2 vistos · %3 errors · %4 remots/virtuals omesos"_s.arg(
            nh(r.dirs_scanned), s(r.bytes_seen), QString::number(r.errors), nh(r.remote_skipped)));
    long long no_tocar = 0;
    for (const GrupDuplicatsAvancat& g : r.duplicate_groups) {
        if (g.criteri.startsWith(u"NO TOCAR"_s)) no_tocar += 1;
    }
    const long long grups = static_cast<long long>(r.duplicate_groups.size());
    targetes[1]->establir(QString::number(grups),
                          u"%1 fitxers · %2 grup(s) a revisar · %3 no tocar automàticament"_s.arg(
                              QString::number(r.duplicate_files),
                              QString::number(std::max(0LL, grups - no_tocar)), QString::number(no_tocar)));
    targetes[2]->establir(
        s(r.duplicate_reclaimable),
        u"potencial si algun dia es decideix conservar una sola còpia · Vardel NO esborra"_s);
    if (!r.top_files.empty()) {
        const FitxerAvancat& f = r.top_files.front();
        targetes[3]->establir(s(f.size), nom_fitxer(f.path) + u" · "_s + o(f.tipus, TIPUS_ALTRE) + u" · "_s +
                                             o(f.criteri, u"REVISAR"_s));
    } else {
        targetes[3]->establir(GUIO, u"cap fitxer"_s);
    }

    const ReglaColorsVardel regla(IDS_DUPLICATS);
    int index_grup = 0;
    for (const GrupDuplicatsAvancat& g : r.duplicate_groups) {
        const ResumDecisionsGrup resum = resum_grup(g);
        auto* fila = new QTreeWidgetItem(arbre_duplicats);
        fila->setText(
            0, u"GRUP %1 · %2 còpies"_s.arg(g.group > 0 ? QString::number(g.group) : GUIO).arg(g.count));
        fila->setText(1, o(g.tipus_resum));
        fila->setText(2, o(g.criteri, u"REVISAR"_s));
        fila->setText(3, resum.state);
        fila->setText(4, s(g.size));
        fila->setText(5, s(g.reclaimable));
        posar_ruta_o_motiu(fila, o(g.motiu) + u" · "_s + resum.note);
        fila->setData(0, ROL_GRUP, g.group);
        fila->setData(0, ROL_COPIA, -1);
        for (int i = 0; i < static_cast<int>(g.path_details.size()); ++i) {
            const DetallCopiaDuplicat& d = g.path_details[static_cast<std::size_t>(i)];
            auto* c = new QTreeWidgetItem(fila);
            const QString nom = nom_fitxer(d.path);
            c->setText(0, nom.isEmpty() ? d.path : nom);
            c->setText(1, o(d.tipus, TIPUS_ALTRE));
            c->setText(2, o(d.criteri, u"REVISAR"_s));
            c->setText(3, decisio_copia(g.hash, d.path));
            c->setText(4, s(g.size));
            posar_ruta_o_motiu(c, d.path);
            c->setData(0, ROL_GRUP, g.group);
            c->setData(0, ROL_COPIA, i);
            c->setTextAlignment(4, Qt::AlignCenter);
            pintar_fila(c, regla);
        }
        fila->setTextAlignment(4, Qt::AlignCenter);
        fila->setTextAlignment(5, Qt::AlignCenter);
        pintar_fila(fila, regla);
        fila->setExpanded(index_grup < 12);
        ++index_grup;
    }
    pintar_revisio();
    pintar_targetes_decisions();
    for (QPushButton* b : {btn_seguent_pendent, btn_grup_seguent, btn_grup_anterior})
        b->setEnabled(grups > 0);

    std::vector<FilaTaula> files;
    for (const FitxerAvancat& f : r.top_files) {
        const QString tipus = o(f.tipus, TIPUS_ALTRE);
        FilaTaula fila;
        fila.valors = {s(f.size), _data_fitxer_vardel(f.mtime, tipus), tipus, o(f.criteri, u"REVISAR"_s),
                       f.path};
        fila.crus = {QVariant::fromValue(f.size), f.mtime};
        fila.registre = static_cast<int>(rutes_grans_.size());
        rutes_grans_.push_back(f.path);
        files.push_back(std::move(fila));
    }
    taula_grans->afegir_files(std::move(files));
    files.clear();
    for (const EstadisticaExtensio& e : r.extensions) {
        FilaTaula fila;
        const long long mitjana = e.count > 0 ? e.bytes / e.count : 0;
        fila.valors = {o(e.extension), nh(e.count), s(e.bytes), s(mitjana)};
        files.push_back(std::move(fila));
    }
    taula_extensions->afegir_files(std::move(files));
    files.clear();
    for (const FitxerAvancat& f : r.old_large) {
        const QString tipus = o(f.tipus, TIPUS_ALTRE);
        FilaTaula fila;
        fila.valors = {_data_fitxer_vardel(f.mtime, tipus), s(f.size), tipus, o(f.criteri, u"REVISAR"_s),
                       f.path};
        fila.registre = static_cast<int>(rutes_antics_.size());
        rutes_antics_.push_back(f.path);
        files.push_back(std::move(fila));
    }
    taula_antics->afegir_files(std::move(files));
    // A report still being written keeps its button grey.
    btn_informe->setEnabled(!desant_informe_);
    seleccio_canviada();
}

void FinestraFitxersAvancats::pintar_revisio() {
    taula_revisio->buidar();
    if (!resultat_) return;
    std::vector<FilaTaula> files;
    for (const FilaRevisioGuiada& f :
         construir_revisio_guiada_duplicats_vardel(resultat_->duplicate_groups, magatzem_.decisions())) {
        FilaTaula fila;
        fila.valors = {f.group > 0 ? QString::number(f.group) : GUIO,
                       QString::number(f.copies),
                       s(f.reclaimable),
                       magatzem_.llegides() ? f.manual_state : GUIO,
                       f.assistant_action,
                       f.assistant_confidence,
                       o(f.candidate_path)};
        fila.crus = {f.group};
        fila.registre = f.group;
        files.push_back(std::move(fila));
    }
    taula_revisio->afegir_files(std::move(files));
}

void FinestraFitxersAvancats::pintar_targetes_decisions() {
    if (!magatzem_.llegides()) {
        // Not a count of zero: what the file holds is not known yet.
        const QString detall = estat_decisions_ == LLEGINT_DECISIONS ? LLEGINT_DECISIONS : NOTA_NO_LLEGIDES;
        for (std::size_t i = 4; i < 8; ++i) targetes[i]->establir(GUIO, detall);
        return;
    }
    const ResumGlobalDecisions g = resum_global_decisions_duplicats_vardel(
        resultat_ ? resultat_->duplicate_groups : std::vector<GrupDuplicatsAvancat>{}, magatzem_.decisions());
    targetes[4]->establir(QString::number(g.groups_complete), u"de %1 grups"_s.arg(g.groups_total));
    targetes[5]->establir(QString::number(g.groups_partial + g.groups_incomplete + g.groups_undecided),
                          u"%1 sense decidir · %2 parcials · %3 incomplets"_s.arg(g.groups_undecided)
                              .arg(g.groups_partial)
                              .arg(g.groups_incomplete));
    targetes[6]->establir(QString::number(g.files_surplus), s(g.surplus_bytes_marked));
    targetes[7]->establir(s(g.complete_reclaimable), u"espai repetit dins de grups amb decisió completa"_s);
}

// Every group, since a save also brings in what another window decided.
void FinestraFitxersAvancats::refrescar_decisions() {
    for (int i = 0; i < arbre_duplicats->topLevelItemCount(); ++i) {
        QTreeWidgetItem* fila = arbre_duplicats->topLevelItem(i);
        const GrupDuplicatsAvancat* g = grup_de_numero(fila->data(0, ROL_GRUP).toInt());
        if (g == nullptr) continue;
        const ResumDecisionsGrup resum = resum_grup(*g);
        fila->setText(COLUMNA_DECISIO, resum.state);
        posar_ruta_o_motiu(fila, o(g->motiu) + u" · "_s + resum.note);
        for (int c = 0; c < fila->childCount(); ++c) {
            QTreeWidgetItem* copia = fila->child(c);
            const int index = copia->data(0, ROL_COPIA).toInt();
            if (index < 0 || index >= static_cast<int>(g->path_details.size())) continue;
            copia->setText(COLUMNA_DECISIO,
                           decisio_copia(g->hash, g->path_details[static_cast<std::size_t>(index)].path));
        }
    }
    pintar_targetes_decisions();
    pintar_revisio();
}

std::optional<std::pair<int, int>> FinestraFitxersAvancats::significat_seleccionat() const {
    if (pestanyes->currentWidget() != arbre_duplicats) return std::nullopt;
    const QList<QTreeWidgetItem*> triats = arbre_duplicats->selectedItems();
    if (triats.isEmpty()) return std::nullopt;
    return std::pair{triats.first()->data(0, ROL_GRUP).toInt(), triats.first()->data(0, ROL_COPIA).toInt()};
}

QString FinestraFitxersAvancats::ruta_actual() const {
    QWidget* actual = pestanyes->currentWidget();
    if (actual == arbre_duplicats) {
        const auto s = significat_seleccionat();
        if (!s || s->second < 0) return {};
        const GrupDuplicatsAvancat* g = grup_de_numero(s->first);
        if (g == nullptr || s->second >= static_cast<int>(g->path_details.size())) return {};
        return g->path_details[static_cast<std::size_t>(s->second)].path;
    }
    const auto de_taula = [](TaulaVardel* t, const std::vector<QString>& rutes) -> QString {
        const int fila = t->fila_seleccionada();
        if (fila < 0) return {};
        const int r = t->fila(fila).registre;
        return r >= 0 && r < static_cast<int>(rutes.size()) ? rutes[static_cast<std::size_t>(r)] : QString();
    };
    if (actual == taula_grans) return de_taula(taula_grans, rutes_grans_);
    if (actual == taula_antics) return de_taula(taula_antics, rutes_antics_);
    return {};
}

void FinestraFitxersAvancats::seleccio_canviada() {
    const QString ruta = ruta_actual();
    if (!ruta.isEmpty()) {
        lbl_fitxer->setText(ruta);
        btn_obrir_carpeta->setEnabled(true);
    } else {
        lbl_fitxer->setText(u"Aquesta fila no correspon a un fitxer individual."_s);
        btn_obrir_carpeta->setEnabled(false);
    }
    const auto s = significat_seleccionat();
    const bool copia = s && s->second >= 0;
    for (QPushButton* b : {btn_conservar, btn_sobrant, btn_sense}) b->setEnabled(copia && !desant_);
    btn_assistent->setEnabled(s.has_value());
    if (copia && !magatzem_.llegides()) {
        lbl_decisio->setText(u"Decisió actual: — ("_s + NOTA_NO_LLEGIDES + u") · "_s + o(ruta));
    } else if (copia) {
        const GrupDuplicatsAvancat* g = grup_de_numero(s->first);
        lbl_decisio->setText(u"Decisió actual: "_s + (g ? magatzem_.decisio(g->hash, ruta) : DECISIO_SENSE) +
                             u" · "_s + o(ruta));
    } else {
        lbl_decisio->setText(magatzem_.llegides() ? text_decisio_inicial_ : estat_decisions_);
    }
}

int FinestraFitxersAvancats::grup_actual() const {
    if (pestanyes->currentWidget() == arbre_duplicats) {
        const auto s = significat_seleccionat();
        return s ? s->first : 0;
    }
    if (pestanyes->currentWidget() == taula_revisio) {
        const int fila = taula_revisio->fila_seleccionada();
        return fila >= 0 ? taula_revisio->fila(fila).registre : 0;
    }
    return 0;
}

bool FinestraFitxersAvancats::seleccionar_grup(int n) {
    for (int i = 0; i < arbre_duplicats->topLevelItemCount(); ++i) {
        QTreeWidgetItem* fila = arbre_duplicats->topLevelItem(i);
        if (fila->data(0, ROL_GRUP).toInt() != n) continue;
        pestanyes->setCurrentWidget(arbre_duplicats);
        arbre_duplicats->clearSelection();
        arbre_duplicats->setCurrentItem(fila);
        fila->setSelected(true);
        arbre_duplicats->setFocus();
        arbre_duplicats->scrollToItem(fila);
        seleccio_canviada();
        lbl_navegacio->setText(u"Grup %1 seleccionat."_s.arg(n));
        return true;
    }
    return false;
}

void FinestraFitxersAvancats::grup_anterior() {
    if (!resultat_ || resultat_->duplicate_groups.empty()) return;
    std::vector<int> numeros;
    for (const GrupDuplicatsAvancat& g : resultat_->duplicate_groups) numeros.push_back(g.group);
    std::sort(numeros.begin(), numeros.end());
    const auto it = std::find(numeros.begin(), numeros.end(), grup_actual());
    if (it == numeros.end()) {
        seleccionar_grup(numeros.front());
    } else {
        seleccionar_grup(it == numeros.begin() ? *it : *(it - 1));
    }
}

void FinestraFitxersAvancats::grup_seguent() {
    if (!resultat_ || resultat_->duplicate_groups.empty()) return;
    std::vector<int> numeros;
    for (const GrupDuplicatsAvancat& g : resultat_->duplicate_groups) numeros.push_back(g.group);
    std::sort(numeros.begin(), numeros.end());
    const auto it = std::find(numeros.begin(), numeros.end(), grup_actual());
    if (it == numeros.end()) {
        seleccionar_grup(numeros.front());
    } else {
        seleccionar_grup(it + 1 == numeros.end() ? *it : *(it + 1));
    }
}

void FinestraFitxersAvancats::seguent_pendent() {
    if (!resultat_) return;
    if (!magatzem_.llegides()) {
        lbl_navegacio->setText(
            u"Les decisions desades encara no s'han llegit: no se sap quins grups queden pendents."_s);
        llegir_decisions();
        return;
    }
    std::vector<int> pendents;
    for (const GrupDuplicatsAvancat& g : resultat_->duplicate_groups) {
        if (resum_decisions_grup_vardel(g, magatzem_.decisions()).state != u"DECISIÓ COMPLETA")
            pendents.push_back(g.group);
    }
    if (pendents.empty()) {
        missatge_info(this, VARDEL, u"Tots els grups tenen una decisió completa."_s);
        return;
    }
    std::sort(pendents.begin(), pendents.end());
    const int actual = grup_actual();
    const auto it = std::upper_bound(pendents.begin(), pendents.end(), actual);
    seleccionar_grup(it == pendents.end() ? pendents.front() : *it);
}

void FinestraFitxersAvancats::decidir(const QString& decisio) {
    if (desant_) return;
    const auto sel = significat_seleccionat();
    const GrupDuplicatsAvancat* g = sel ? grup_de_numero(sel->first) : nullptr;
    if (!sel || sel->second < 0 || g == nullptr || sel->second >= static_cast<int>(g->path_details.size())) {
        missatge_info(this, VARDEL, u"Selecciona primer una còpia concreta dins d'un grup."_s);
        return;
    }
    const QString ruta = g->path_details[static_cast<std::size_t>(sel->second)].path;
    if (decisio == DECISIO_SOBRANT && g->criteri.startsWith(u"NO TOCAR"_s)) {
        const QString pregunta =
            u"Aquest grup està classificat com NO TOCAR AUTOMÀTICAMENT perquè conté fitxers d'aplicació o "
            u"sistema.\n\n"
            u"Marcar POSSIBLE SOBRANT NO esborra res, però pot induir a una decisió equivocada més "
            u"endavant.\n\n"
            u"Vols marcar-lo igualment?"_s;
        if (!pregunta_si_no(this, u"Vardel - Marcatge prudent"_s, pregunta)) return;
    }
    // The store's turn may take seconds while another copy holds it: on a worker, one decision at
    // a time, so they reach the file in the order given. A window closed meanwhile lets it
    // finish; the program waits for it before it ends.
    desant_ = true;
    for (QPushButton* b : {btn_conservar, btn_sobrant, btn_sense}) desactivar_boto(b);
    lbl_decisio->setText(u"Desant: "_s + decisio + u" · "_s + ruta);
    iniciar_treball<MagatzemDecisionsDuplicats::Canvi>(
        this, u"VardelDecisioDuplicat"_s, 50,
        [desament = std::make_shared<DesamentMagatzem>(), magatzem = magatzem_.ruta(), hash = g->hash, ruta,
         decisio](CanalTreball<SenseProgres>&) {
            return MagatzemDecisionsDuplicats::desar(magatzem, hash, ruta, decisio);
        },
        {.en_progres = {},
         .en_fet =
             [this, decisio, ruta](MagatzemDecisionsDuplicats::Canvi canvi) {
                 decisio_desada(std::move(canvi), decisio, ruta);
             },
         .en_error =
             [this, decisio, ruta](const QString& text) {
                 MagatzemDecisionsDuplicats::Canvi canvi;
                 canvi.error = text;
                 decisio_desada(std::move(canvi), decisio, ruta);
             }});
}

void FinestraFitxersAvancats::decisio_desada(MagatzemDecisionsDuplicats::Canvi canvi, const QString& decisio,
                                             const QString& ruta) {
    desant_ = false;
    if (canvi.error) {
        // The map is as it was on disk: the rows already show it.
        seleccio_canviada();
        missatge_error(this, VARDEL,
                       u"No s'ha pogut guardar la decisió:\n"_s + *canvi.error +
                           u"\n\nLa decisió no s'ha desat; es manté la que hi havia."_s);
        return;
    }
    const std::optional<QString> avis = canvi.avis;
    magatzem_.adoptar(std::move(canvi));
    // The save brought the file as it is now: the decisions are known.
    reintent_decisions_->stop();
    estat_decisions_.clear();
    if (avis) missatge_avis(this, VARDEL, *avis);
    refrescar_decisions();
    seleccio_canviada();
    lbl_decisio->setText(u"Guardat: "_s + decisio + u" · "_s + ruta);
}

void FinestraFitxersAvancats::obrir_assistent() {
    const auto sel = significat_seleccionat();
    const GrupDuplicatsAvancat* g = sel ? grup_de_numero(sel->first) : nullptr;
    if (g == nullptr) {
        missatge_info(this, VARDEL, u"Selecciona un grup o una còpia dins del grup."_s);
        return;
    }
    const auto [text, sug] = text_assistent_grup_vardel(*g);
    QWidget* w = finestra_secundaria(
        this, u"Vardel - Assistent grup "_s + (g->group > 0 ? QString::number(g->group) : GUIO), {1180, 760},
        {850, 560});
    w->setObjectName(u"assistent_grup"_s);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 12);
    l->addWidget(etiqueta_vardel(u"ASSISTENT DE GRUP — NOMÉS PROPOSTA"_s, u"Title.TLabel"_s, w));
    l->addWidget(etiqueta_llarga(
        u"Vardel compara rutes, dates, noms i tipus de carpeta. No marca ni esborra res automàticament."_s,
        u"Subtitle.TLabel"_s, w));
    auto* cards = new QHBoxLayout;
    const auto card = [&](const QString& titol, const QString& valor, const QString& detall) {
        auto* t = new TargetaResum(titol, w);
        t->valor()->setWordWrap(true);
        t->detall()->setWordWrap(true);
        t->establir(valor, detall);
        cards->addWidget(t, 1);
    };
    card(u"RESULTAT"_s, o(sug.action), o(sug.reason));
    card(u"CONFIANÇA"_s, o(sug.confidence), u"Si és baixa, Vardel no proposa una còpia com a clara."_s);
    card(u"CANDIDAT A CONSERVAR"_s, sug.candidate_path.isEmpty() ? GUIO : nom_fitxer(sug.candidate_path),
         sug.candidate_path.isEmpty() ? u"Sense candidat clar."_s : sug.candidate_path);
    l->addLayout(cards);
    auto* area = new QPlainTextEdit(w);
    area->setReadOnly(true);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setPlainText(text);
    l->addWidget(area, 1);
    auto* peu = new QHBoxLayout;
    peu->addStretch(1);
    peu->addWidget(boto_tancar(w));
    l->addLayout(peu);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    connect(esc, &QShortcut::activated, w, &QWidget::close);
    w->show();
}

void FinestraFitxersAvancats::obrir_carpeta() {
    const QString ruta = ruta_actual();
    if (ruta.isEmpty()) return;
    const auto [ok, error] = obrir_carpeta_fitxer_windows(ruta);
    if (!ok) avisar_obertura_fallida_vardel(this, VARDEL, u"No s'ha pogut obrir la carpeta"_s, error);
}

void FinestraFitxersAvancats::guardar_informe() {
    if (!resultat_ || desant_informe_) return;
    // It reads the stored decisions and writes in the data folder: on a worker.
    desant_informe_ = true;
    desactivar_boto(btn_informe);
    const auto acabar = [this] {
        desant_informe_ = false;
        permetre_accio(btn_informe, resultat_.has_value() && !ocupat_);
        // A report that could read the decisions says they can be read again.
        llegir_decisions();
    };
    iniciar_treball<QString>(
        this, u"VardelInformeAvancats"_s, 50,
        [resultat = std::make_shared<const ResultatFitxersAvancats>(*resultat_)](
            CanalTreball<SenseProgres>&) { return guardar_informe_fitxers_avancats(*resultat); },
        {.en_progres = {},
         .en_fet =
             [this, acabar](const QString& ruta) {
                 acabar();
                 missatge_info(this, VARDEL, u"Informe guardat:\n\n"_s + ruta);
             },
         .en_error =
             [this, acabar](const QString& error) {
                 acabar();
                 missatge_error(this, VARDEL, u"No s'ha pogut guardar l'informe:\n"_s + error);
             }});
}

int FinestraFitxersAvancats::files_grups_a_la_vista() const {
    const int fila = arbre_duplicats->topLevelItemCount() > 0
                         ? arbre_duplicats->sizeHintForRow(0)
                         : std::max(ALCADA_MINIMA_FILA, arbre_duplicats->fontMetrics().height());
    return fila > 0 ? arbre_duplicats->viewport()->height() / fila : 0;
}

void FinestraFitxersAvancats::ajustar_targetes() {
    if (!isVisible()) return;
    // The groups' table never shorter than its least rows, measured in the running font.
    const int fila = arbre_duplicats->topLevelItemCount() > 0
                         ? arbre_duplicats->sizeHintForRow(0)
                         : std::max(ALCADA_MINIMA_FILA, arbre_duplicats->fontMetrics().height());
    arbre_duplicats->setMinimumHeight(arbre_duplicats->header()->sizeHint().height() + FILES_GRUPS_MINIMES * fila +
                                      2 * arbre_duplicats->frameWidth());
    QScrollArea* area = area_cos_desplacable(this);
    QLayout* cos = area != nullptr && area->widget() != nullptr ? area->widget()->layout() : nullptr;
    if (cos == nullptr) return;
    // Short of height, the cards' details go to their tooltips before the body has to scroll.
    const auto compactar = [this, cos](bool compactes) {
        for (TargetaResum* t : targetes) {
            t->amagar_detall(compactes);
            if (t->layout() != nullptr) t->layout()->setContentsMargins(14, compactes ? 6 : 12, 14, compactes ? 6 : 12);
        }
        graella_targetes_->setVerticalSpacing(compactes ? 4 : 8);
        cos->activate();
    };
    compactar(false);
    if (cos->minimumSize().height() > area->viewport()->height()) compactar(true);
}

void FinestraFitxersAvancats::closeEvent(QCloseEvent* event) {
    // No analysis runs on for a window that is gone.
    treball_.aturar();
    event->accept();
}

void obrir_fitxers_avancats(QWidget* parent) {
    auto* f = new FinestraFitxersAvancats(parent);
    f->show();
}

}  // namespace vardel
