/*
 * Builds the window where the user picks or types an everyday problem, reads an opinion on it and
 * opens the tools that go with it. The search text rebuilds both the catalogue buttons and the
 * suggestion list, and a choice in either ends in select_issue, which fills the right-hand panel
 * and records the id in seleccionat_. Checks, memory reads and memory saves run on workers; a
 * result carries the id it was asked for, because the selection may have changed before it
 * arrives. ocupat_ and desant_ hold back a second check or a second save until the first has
 * answered.
 */
#include "quick/solucions_rapides_finestra.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMargins>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <memory>

#include "comu/accessibilitat.h"
#include "comu/ajudants_windows.h"
#include "comu/emmascarament.h"
#include "comu/estils.h"
#include "comu/fitxers.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/text.h"
#include "quick/memoria_solucions.h"
#include "quick/obridors.h"

namespace vardel {

namespace {

const QString TITOL_MEMORIA = QStringLiteral("Lurvia Vardel · Memòria");
const QString NO_COMPROVAT = QStringLiteral("ENCARA NO COMPROVAT");
// Serves as screen text and as a key: grup_criteri_solucio compares against it to put a running
// check in the INFO group.
const QString COMPROVANT = QStringLiteral("COMPROVANT...");
// A problem shows at most this many of its settings buttons.
constexpr std::size_t BOTONS_CONFIGURACIO = 2;

// amplada is a ceiling in pixels, not a fixed width, so the label can still shrink with a narrow
// panel.
QLabel* etiqueta_ajustada(const QString& text, const QString& estil, int amplada, QWidget* pare) {
    QLabel* l = etiqueta_llarga(text, estil, pare);
    l->setMaximumWidth(amplada);
    return l;
}

// The catalogue scrolls by itself: it asks for a dozen lines of its font, not the whole
// catalogue's height (which Qt caps only at 24 lines), and takes whatever more the panel has, so
// that on a short screen (a laptop at 125 %) the panel keeps its search and status whole.
class AreaCataleg : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // With a line spacing of 16 px and no frame the hint stops at 12 * 16 = 192 px; a catalogue
    // shorter than that keeps its own height.
    QSize sizeHint() const override {
        QSize s = QScrollArea::sizeHint();
        s.setHeight(std::min(s.height(), 12 * fontMetrics().lineSpacing() + 2 * frameWidth()));
        return s;
    }
};

}  // namespace

// Reduces a criterion to the value stored in the vardelCriteri property. The comparison is on the
// exact text, so an empty or unknown criterion ends in NEUTRE rather than failing.
QString grup_criteri_solucio(const QString& criteri) {
    if (criteri == CRITERI_SOLUCIO_BE) return QStringLiteral("BE");
    if (criteri == CRITERI_SOLUCIO_INFORMATIU || criteri == COMPROVANT) return QStringLiteral("INFO");
    if (criteri == CRITERI_SOLUCIO_VIGILAR || criteri == CRITERI_SOLUCIO_REVISAR)
        return QStringLiteral("VIGILAR");
    if (criteri == CRITERI_SOLUCIO_PROBLEMA) return QStringLiteral("PROBLEMA");
    return QStringLiteral("NEUTRE");
}

// The order of the body matters: both panels are built, then the lists are filled and a first
// problem chosen, and the least widths are measured last, when the panels hold real contents. The
// callbacks given to lectura_memoria_ use labels that do not exist yet at this point; they are
// needed from the first select_issue on.
FinestraSolucionsRapides::FinestraSolucionsRapides(QWidget* parent, Diagnosi diagnosi)
    : QWidget(parent, Qt::Window),
      diagnosi_(std::move(diagnosi)),
      pare_(parent),
      lectura_memoria_(
          QStringLiteral("VardelMemoriaSolucions"),
          {.en_fet =
               [this](const LiniaMemoria& l) {
                   // Given before the id is compared: the notice is worth showing even when the
                   // line itself arrives for a problem that has been left.
                   avisar_memoria(l.avis);
                   // A line read for a problem no longer selected: the read of the one selected follows.
                   if (l.id == seleccionat_) posar_memoria(l.text);
               },
           .en_error =
               [this](const QString& error) {
                   // An error brings no id with it, so its text goes to whichever problem is on
                   // show.
                   avisar_memoria(error);
                   posar_memoria(TEXT_MEMORIA_NO_LLEGIDA);
               },
           .sense_resposta =
               [this](std::chrono::milliseconds espera) {
                   // No answer in time is reported as not known, which differs from saying that
                   // the solution has not worked before.
                   posar_memoria(QStringLiteral("Memòria: la lectura no ha acabat en %1; ara no se sap si "
                                                "aquesta solució ja ha funcionat.")
                                     .arg(text_segons_espera(espera)));
               }}) {
    // An empty function is replaced by the real diagnosis. Whichever is used runs on the worker
    // started by check_now, so one passed in by a caller must not touch widgets.
    if (!diagnosi_) diagnosi_ = [](const QString& id) { return diagnosticar_solucio_rapida_vardel(u8(id)); };
    // The window destroys itself when closed, so obrir_solucions_rapides_vardel can drop its
    // pointer after show().
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("solucionsRapidesVardel"));
    setWindowTitle(QStringLiteral("Lurvia Vardel - Solucions ràpides"));
    setMinimumSize(1120, 700);
    aplicar_estil(this, QStringLiteral("TFrame"));

    auto* arrel = new QVBoxLayout(this);
    arrel->setContentsMargins(22, 14, 22, 18);
    arrel->setSpacing(10);

    // Brand and header.
    arrel->addWidget(
        etiqueta_vardel(QStringLiteral("Lurvia Vardel"), QStringLiteral("SolucionsMarca.TLabel"), this));
    auto* capcalera = new QHBoxLayout;
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(
        etiqueta_vardel(QStringLiteral("SOLUCIONS RÀPIDES"), QStringLiteral("Title.TLabel"), this));
    textos->addWidget(etiqueta_llarga(
        QStringLiteral(
            "Què et passa? Tria o escriu el problema amb paraules normals. Vardel mira el que pot sense "
            "tocar res, et dona la seva opinió i et porta exactament on cal."),
        QStringLiteral("Subtitle.TLabel"), this));
    capcalera->addLayout(textos, 1);
    capcalera->addWidget(boto_tancar(this), 0, Qt::AlignTop);
    arrel->addLayout(capcalera);

    auto* cos = new QHBoxLayout;
    cos->setSpacing(12);
    arrel->addLayout(cos, 1);

    // Left: the search and the catalogue.
    QFrame* esquerra = panell_vardel(this);
    auto* e = new QVBoxLayout(esquerra);
    e->setContentsMargins(14, 12, 14, 12);
    e->setSpacing(8);
    QLabel* pregunta =
        etiqueta_vardel(QStringLiteral("QUÈ ET PASSA?"), QStringLiteral("CardTitle.TLabel"), esquerra);
    e->addWidget(pregunta);
    auto* fila_cerca = new QHBoxLayout;
    cerca_ = new QLineEdit(esquerra);
    anomenar_per_etiqueta(pregunta, cerca_);
    cerca_->setObjectName(QStringLiteral("cercaSolucions"));
    // Lets the arrows and Return work the suggestion list while the keyboard focus stays in the
    // search field.
    cerca_->installEventFilter(this);
    auto* netejar = new QPushButton(QStringLiteral("Netejar cerca"), esquerra);
    netejar_ = netejar;
    // Clearing emits textChanged, which rebuilds the catalogue and the suggestions; nothing else
    // has to be reset here.
    connect(netejar, &QPushButton::clicked, this, [this] { cerca_->clear(); });
    fila_cerca->addWidget(cerca_, 1);
    fila_cerca->addWidget(netejar);
    e->addLayout(fila_cerca);

    desplegable_ = new QListWidget(esquerra);
    desplegable_->setObjectName(QStringLiteral("suggerimentsSolucions"));
    aplicar_estil(desplegable_, QStringLiteral("SolucionsSuggeriments.TList"));
    desplegable_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for about eight lines: a font 15 px high gives 15 * 8 + 16 = 136 px. The list may hold
    // up to twelve suggestions, and the rest are reached by scrolling.
    desplegable_->setFixedHeight(desplegable_->fontMetrics().height() * 8 + 16);
    desplegable_->installEventFilter(this);
    // Qt delivers an item view's mouse events to its viewport and its key events to the view
    // itself, so eventFilter has to watch both objects.
    desplegable_->viewport()->installEventFilter(this);
    desplegable_->hide();
    connect(desplegable_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { acceptar_suggeriment(desplegable_->row(item)); });
    e->addWidget(desplegable_);

    // Shared by two writers: reconstruir_llista replaces the text, and avisar_memoria appends to
    // it, so a notice stays until the next change of the search.
    estat_ = etiqueta_ajustada({}, QStringLiteral("CardSmall.TLabel"), 500, esquerra);
    e->addWidget(estat_);

    area_llista_ = new AreaCataleg(esquerra);
    area_llista_->setWidgetResizable(true);
    area_llista_->setFrameShape(QFrame::NoFrame);
    area_llista_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    aplicar_estil(area_llista_, QStringLiteral("SolucionsLlista.TFrame"));
    focus_segons_contingut(area_llista_);
    llista_ = new QWidget;
    aplicar_estil(llista_, QStringLiteral("SolucionsLlista.TFrame"));
    disposicio_llista_ = new QVBoxLayout(llista_);
    disposicio_llista_->setContentsMargins(8, 8, 8, 8);
    disposicio_llista_->setSpacing(10);
    // The scroll area takes ownership of llista_, which was created without a parent. The layout
    // is already installed, as QScrollArea requires for the contents to show.
    area_llista_->setWidget(llista_);
    e->addWidget(area_llista_, 1);
    cos->addWidget(esquerra, 3);

    // Right: the problem, the opinion, the actions and the detail.
    QFrame* dreta = panell_vardel(this);
    auto* d = new QVBoxLayout(dreta);
    d->setContentsMargins(16, 12, 16, 12);
    d->setSpacing(10);
    titol_ = etiqueta_ajustada({}, QStringLiteral("Title.TLabel"), 780, dreta);
    explicacio_ = etiqueta_ajustada({}, QStringLiteral("Subtitle.TLabel"), 820, dreta);
    d->addWidget(titol_);
    d->addWidget(explicacio_);

    QFrame* opinio = marc_vardel(QStringLiteral("SolucionsCaixa.TFrame"), dreta);
    auto* o = new QVBoxLayout(opinio);
    o->setContentsMargins(14, 10, 14, 12);
    o->setSpacing(6);
    o->addWidget(
        etiqueta_vardel(QStringLiteral("OPINIÓ VARDEL"), QStringLiteral("SolucionsCaptio.TLabel"), opinio));
    criteri_ = etiqueta_vardel({}, QStringLiteral("SolucionsCriteri.TLabel"), opinio);
    opinio_ = etiqueta_ajustada({}, QStringLiteral("SolucionsOpinio.TLabel"), 810, opinio);
    memoria_ = etiqueta_ajustada({}, QStringLiteral("SolucionsMemoria.TLabel"), 810, opinio);
    o->addWidget(criteri_);
    o->addWidget(opinio_);
    o->addWidget(memoria_);
    d->addWidget(opinio);

    // The actions on one row, or "AQUESTA SOLUCIÓ HA FUNCIONAT" under the other two where the
    // panel is narrower than the three (the window at its least width on a laptop at 125 %).
    dreta_ = dreta;
    accions_ = new QGridLayout;
    accions_->setSpacing(8);
    comprovar_ = new QPushButton(QStringLiteral("COMPROVAR ARA"), dreta);
    deep_ = new QPushButton(dreta);
    funcionat_ = new QPushButton(QStringLiteral("AQUESTA SOLUCIÓ HA FUNCIONAT"), dreta);
    connect(comprovar_, &QPushButton::clicked, this, [this] { check_now(); });
    connect(deep_, &QPushButton::clicked, this, [this] { open_deep(); });
    connect(funcionat_, &QPushButton::clicked, this, [this] { marcar_com_funcionada(); });
    accions_->addWidget(comprovar_, 0, 0);
    accions_->addWidget(deep_, 0, 1);
    // The empty column takes the spare width, which keeps the buttons together at the left.
    accions_->setColumnStretch(3, 1);
    // Starts on two rows so that the least width measured further down is that of the narrow
    // arrangement. Starting with three buttons abreast would make the panel demand room for all of
    // them, and it could not shrink to the point where the second row is used.
    disposar_accions(true);
    d->addLayout(accions_);
    // The settings buttons keep to the right end, on a line of their own so that the row
    // never forces the panel wider than its share on a laptop screen.
    configuracio_ = new QHBoxLayout;
    configuracio_->setSpacing(8);
    configuracio_->addStretch(1);
    d->addLayout(configuracio_);
    // Every problem's labels measured once: the deep-window button keeps the width of the
    // widest, and the panel the room of the widest pair of settings buttons, so that no choice
    // squeezes a row below its texts in a panel whose least width is fixed below.
    int amplada_configuracio = 0;
    {
        // A scratch button, child of the same panel so that it is measured under the same
        // inherited style. It joins no layout and is gone at the end of the block.
        QPushButton mesura(dreta);
        int amplada_deep = 0;
        for (const ProblemaQuotidia& p : SOLUCIONS_RAPIDES_VARDEL) {
            mesura.setText(etiqueta_deep_vardel(p));
            amplada_deep = std::max(amplada_deep, mesura.sizeHint().width());
            int fila = 0;
            for (std::size_t i = 0; i < p.settings.size() && i < BOTONS_CONFIGURACIO; ++i) {
                mesura.setText(qs(p.settings[i].etiqueta));
                // The gap counts from the second button on: widths of 150 and 130 with a spacing
                // of 8 add up to 288.
                fila += mesura.sizeHint().width() + (i > 0 ? configuracio_->spacing() : 0);
            }
            amplada_configuracio = std::max(amplada_configuracio, fila);
        }
        deep_->setMinimumWidth(amplada_deep);
    }

    QLabel* titol_detall =
        etiqueta_vardel(QStringLiteral("QUÈ HA MIRAT / DETALL"), QStringLiteral("CardTitle.TLabel"), dreta);
    d->addWidget(titol_detall);
    detall_ = new QPlainTextEdit(dreta);
    anomenar_per_etiqueta(titol_detall, detall_);
    detall_->setReadOnly(true);
    detall_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    detall_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    aplicar_estil(detall_, QStringLiteral("SolucionsDetall.TText"));
    // Where a check's result is written: "COMPROVAR ARA" going grey hands its focus here.
    marcar_inofensiu(detall_);
    d->addWidget(detall_, 1);
    // Short of height, the problem's panel scrolls as a whole rather than squeezing its rows.
    auto* area_dreta = new QScrollArea(this);
    area_dreta->setFrameShape(QFrame::NoFrame);
    area_dreta->setWidgetResizable(true);
    area_dreta->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    aplicar_estil(area_dreta, QStringLiteral("Transparent"));
    focus_segons_contingut(area_dreta);
    area_dreta->setWidget(dreta);
    // The viewport paints no background of its own, so what lies behind shows around the panel.
    area_dreta->viewport()->setAutoFillBackground(false);
    cos->addWidget(area_dreta, 4);

    auto* buscar = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(buscar, &QShortcut::activated, this, [this] {
        cerca_->setFocus(Qt::ShortcutFocusReason);
        cerca_->selectAll();
    });
    // Escape closes the window even while the suggestions are open: eventFilter has no case for
    // that key.
    auto* escapar = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escapar, &QShortcut::activated, this, &QWidget::close);

    // Connected once both panels exist, because the catalogue's rebuild also reaches the
    // right-hand buttons through ordenar_tabulador.
    connect(cerca_, &QLineEdit::textChanged, this, [this] {
        reconstruir_llista();
        reconstruir_suggeriments();
    });
    reconstruir_llista();
    reconstruir_suggeriments();
    // The id has to be in the catalogue: select_issue ignores an unknown one, and the right-hand
    // panel would open without a title or a problem to check.
    select_issue(QStringLiteral("audio"));

    // The list, which never scrolls across, keeps in sight the widest problem of the whole
    // catalogue, listed now before any search.
    area_llista_->setMinimumWidth(llista_->minimumSizeHint().width() +
                                  area_llista_->verticalScrollBar()->sizeHint().width() +
                                  2 * area_llista_->frameWidth());
    // The panels share the width 3 to 4 whatever their contents ask for, never below what
    // they need.
    esquerra->setMinimumWidth(esquerra->minimumSizeHint().width());
    // Ignored drops the width hint, so the stretch factors decide. At 1120 px the margins take 44
    // and the gap 12; the remaining 1064 split into 456 and 608, unless a panel's least width asks
    // for more.
    esquerra->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QMargins vores_dreta = d->contentsMargins();
    // The problem now selected may have narrower settings buttons than another, so the widest pair
    // measured above, plus the panel's margins, also sets the floor.
    dreta->setMinimumWidth(std::max(dreta->minimumSizeHint().width(),
                                    amplada_configuracio + vores_dreta.left() + vores_dreta.right()));
    // From here on each resize of the panel lets eventFilter choose between one and two rows of
    // actions.
    dreta->installEventFilter(this);
    // Its scroll bar, when it shows, takes nothing of the panel's least width.
    area_dreta->setMinimumWidth(dreta->minimumWidth() + area_dreta->verticalScrollBar()->sizeHint().width());
    area_dreta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // At its least size (a window manager that does not maximise it, the user restoring it)
    // the window still holds both panels at theirs.
    setMinimumWidth(std::max(minimumWidth(), arrel->totalMinimumSize().width()));
    // The user types the problem as soon as the window opens (the first in the chain would be
    // "Tancar").
    cerca_->setFocus(Qt::OtherFocusReason);
}

// The pointers hold good until the next select_issue, which schedules these buttons for deletion.
std::vector<QPushButton*> FinestraSolucionsRapides::botons_configuracio() const {
    return botons_configuracio_;
}

// In screen order, and good until the search text changes: reconstruir_llista deletes the buttons
// and makes new ones.
std::vector<QPushButton*> FinestraSolucionsRapides::botons_problemes() const {
    return botons_problemes_;
}

// The property is set before the style is applied again, because Qt does not restyle a widget by
// itself when a dynamic property changes.
void FinestraSolucionsRapides::mostrar_criteri(const QString& criteri) {
    criteri_->setText(criteri);
    criteri_->setProperty("vardelCriteri", grup_criteri_solucio(criteri));
    aplicar_estil(criteri_, QStringLiteral("SolucionsCriteri.TLabel"));
}

void FinestraSolucionsRapides::mostrar_memoria() {
    // Read at every selection, on a worker: the file may be held by another program, and
    // nothing opened in the data folder may hold this window.
    posar_memoria(QStringLiteral("Memòria: consultant si aquesta solució ja ha funcionat..."));
    // The id is copied into the closure: the worker must not read seleccionat_, which the GUI
    // thread may change meanwhile. It travels back inside LiniaMemoria so that the callback can
    // tell whether the line still belongs to the problem on show.
    lectura_memoria_.llegir([id = seleccionat_] {
        LiniaMemoria l{id, {}, {}};
        l.text = _text_memoria_solucio_vardel(id, &l.avis);
        return l;
    });
}

void FinestraSolucionsRapides::posar_memoria(const QString& text) {
    memoria_->setText(text);
    // The wording itself is the signal, in any letter case. The waiting text says "ja ha
    // funcionat", without "ens", and so stays unmarked; rewording the remembered line would lose
    // its BE mark.
    const bool funcionat = text.toLower().contains(QStringLiteral("ja ens ha funcionat"));
    memoria_->setProperty("vardelCriteri", funcionat ? QStringLiteral("BE") : QString());
    aplicar_estil(memoria_, QStringLiteral("SolucionsMemoria.TLabel"));
}

void FinestraSolucionsRapides::avisar_memoria(const QString& avis) {
    // A file that stays unreadable answers the same at every selection: said once, in the
    // status line, without a box in the way of every choice.
    if (avis.isEmpty() || avisos_memoria_.contains(avis)) return;
    // Remembered by its exact text for the life of the window, so a notice with a different
    // wording is still shown.
    avisos_memoria_.append(avis);
    estat_->setText(estat_->text() + QStringLiteral("\n\n") + avis);
}

// Writes the in-progress state for check_now and also for select_issue, when the user comes back
// to the problem whose check is still running.
void FinestraSolucionsRapides::mostrar_comprovant() {
    mostrar_criteri(COMPROVANT);
    opinio_->setText(QStringLiteral("Vardel està mirant les dades necessàries. No està canviant res."));
    detall_->setPlainText(QStringLiteral("Comprovació en curs..."));
}

// Fills the detail box alone; the criterion and the opinion are left to the caller. It reads
// ocupat_ and id_comprovant_, so whoever ends a check must reset both before calling it.
void FinestraSolucionsRapides::mostrar_sense_comprovar(const ProblemaQuotidia& p) {
    const QString titol = qs(p.titol);
    // Both values go into one arg() call, which substitutes them in a single pass: a "%2" inside
    // the title would stay as written.
    QString detall = QStringLiteral("Problema seleccionat: %1\n\n%2\n\nEncara no s'ha fet cap comprovació.")
                         .arg(titol, qs(p.explicacio));
    if (ocupat_) {
        const ProblemaQuotidia* en_curs = _quick_issue_vardel(u8(id_comprovant_));
        detall +=
            QStringLiteral("\n\nAra s'està comprovant «%1»: quan acabi podràs comprovar aquest problema.")
                .arg(en_curs != nullptr ? qs(en_curs->titol) : id_comprovant_);
    }
    detall_->setPlainText(detall);
}

// The common end of every way of choosing: catalogue button, suggestion, Return on a single match
// and the constructor. An unknown id returns before anything is touched, so the previous problem
// stays whole.
void FinestraSolucionsRapides::select_issue(const QString& issue_id) {
    const ProblemaQuotidia* p = _quick_issue_vardel(u8(issue_id));
    if (p == nullptr) return;

    // Set before the rest because mostrar_memoria takes the id from here, and late worker results
    // are compared with it.
    seleccionat_ = issue_id;
    const QString titol = qs(p->titol);
    titol_->setText(titol.isEmpty() ? QStringLiteral("—") : titol);
    explicacio_->setText(qs(p->explicacio));
    if (ocupat_ && issue_id == id_comprovant_) {
        // Back on the problem being checked: its check is what is under way.
        mostrar_comprovant();
    } else {
        mostrar_criteri(NO_COMPROVAT);
        opinio_->setText(QStringLiteral(
            "Prem COMPROVAR ARA. Vardel mirarà només dades de diagnosi i després et dirà què faria."));
        mostrar_sense_comprovar(*p);
    }
    mostrar_memoria();

    // Deletion waits for the event loop, so the vector is emptied at once; otherwise
    // ordenar_tabulador would put buttons about to disappear into the tab chain.
    for (QPushButton* b : botons_configuracio_) b->deleteLater();
    botons_configuracio_.clear();
    for (std::size_t i = 0; i < p->settings.size() && i < BOTONS_CONFIGURACIO; ++i) {
        const BotoConfiguracio& c = p->settings[i];
        auto* b = new QPushButton(qs(c.etiqueta), comprovar_->parentWidget());
        const QString adreca = qs(c.adreca);
        connect(b, &QPushButton::clicked, this, [this, adreca] { obrir_ms_settings_vardel(adreca, this); });
        configuracio_->addWidget(b);
        botons_configuracio_.push_back(b);
    }
    // Called after the new settings buttons exist, so that they take their place between the
    // actions and the detail box.
    ordenar_tabulador();

    deep_->setText(etiqueta_deep_vardel(*p));
    // A problem without a deeper window keeps the button in view but greyed; open_deep makes the
    // same test again.
    deep_->setEnabled(!p->deep.empty());
    for (QPushButton* b : botons_problemes_) b->setDown(false);
}

// Runs the diagnosis of the selected problem on a worker. The user may choose other problems
// meanwhile, but ocupat_ refuses another check until acabar has run, whether the first one ended
// with a result or an error.
void FinestraSolucionsRapides::check_now() {
    if (ocupat_ || seleccionat_.isEmpty()) return;
    ocupat_ = true;
    id_comprovant_ = seleccionat_;
    desactivar_boto(comprovar_);
    mostrar_comprovant();

    // Owned by the window: closed during a check, the worker finishes into nothing.
    auto* context = new QObject(this);
    // A copy fixed for this check: acabar clears id_comprovant_ and still needs the id for its
    // comparison.
    const QString id = id_comprovant_;
    const auto acabar = [this, context, id](const OpinioSolucio& r) {
        // The busy state is cleared first: mostrar_sense_comprovar, called below, would otherwise
        // still announce this check as running.
        ocupat_ = false;
        id_comprovant_.clear();
        comprovar_->setEnabled(true);
        // One context object per check. It is released through the event loop and not with delete,
        // as this code runs in a callback tied to it.
        context->deleteLater();
        // If the check began on "audio" and the user has moved to another problem, the result is
        // dropped, not stored: going back to "audio" shows it as not checked.
        if (seleccionat_ != id) {
            // The result belongs to a problem no longer shown: the shown one can now be checked.
            if (const ProblemaQuotidia* p = _quick_issue_vardel(u8(seleccionat_)))
                mostrar_sense_comprovar(*p);
            return;
        }
        // A result without a criterion is shown as informative, so the label is not left on the
        // in-progress text.
        mostrar_criteri(r.criteri.isEmpty() ? CRITERI_SOLUCIO_INFORMATIU : r.criteri);
        // A check quotes what its readers got, Windows' own failure texts among it.
        opinio_->setText(r.opinio.isEmpty() ? QStringLiteral("Sense opinió.")
                                            : emmascarar_per_mostrar(r.opinio));
        detall_->setPlainText(r.detall.isEmpty() ? QStringLiteral("Sense detall.")
                                                 : emmascarar_per_mostrar(r.detall));
    };
    // The worker gets its own copies of the diagnosis function and of the id, so it needs nothing
    // from the window, which may be closed before it ends.
    iniciar_treball<OpinioSolucio>(
        context, QStringLiteral("VardelSolucioRapida"), 120,
        [diagnosi = diagnosi_, id](CanalTreball<SenseProgres>&) { return diagnosi(id); },
        {.en_progres = {}, .en_fet = acabar, .en_error = [acabar](const QString& error) {
             // A failure takes the same path as a result, with the error as its detail; the button
             // comes back and the text is masked in the same way.
             acabar({CRITERI_SOLUCIO_INFORMATIU, QStringLiteral("No he pogut fer la comprovació."), error});
         }});
}

// Looks the opener up by the name in the catalogue entry. A name with no registered opener gets a
// message, while an entry without a name does nothing.
void FinestraSolucionsRapides::open_deep() {
    const ProblemaQuotidia* p = _quick_issue_vardel(u8(seleccionat_));
    if (p == nullptr || p->deep.empty()) return;
    const auto obridor = obridor_registrat_vardel(p->deep);
    if (!obridor) {
        missatge_info(this, QStringLiteral("Vardel"),
                      QStringLiteral("Aquest diagnòstic profund encara no està connectat."));
        return;
    }
    // The opener receives the parent this window was given, not this window: the analyser's bridge
    // looks for a method on that parent and throws when it is not there. The exception is caught
    // here because it must not pass out of a slot into Qt's event loop.
    try {
        (*obridor)(pare_.data());
    } catch (...) {
        missatge_avis(this, QStringLiteral("Vardel"),
                      QStringLiteral("No s'ha pogut obrir el mòdul:\n") + text_excepcio_actual());
    }
}

// Asks for confirmation, saves on a worker and reports the outcome. Nothing is marked as being
// saved until the user says yes, so a refusal leaves the button as it was.
void FinestraSolucionsRapides::marcar_com_funcionada() {
    if (desant_) return;
    const ProblemaQuotidia* p = _quick_issue_vardel(u8(seleccionat_));
    if (p == nullptr) return;
    if (!pregunta_si_no(this, TITOL_MEMORIA,
                        QStringLiteral("Vols guardar que aquesta solució t'ha funcionat?")))
        return;
    // The store's turn may take seconds while another copy holds it: on a worker, one save at a
    // time. A window closed meanwhile lets it finish; the program waits for it before it ends.
    desant_ = true;
    desactivar_boto(funcionat_);
    // The two fields are independent: a save can succeed and still bring a notice, which is shown
    // before the confirmation.
    struct Marcatge {
        bool desat = false;
        QString avis;
    };
    // The id and the title are copied now, so the save stays with the problem confirmed even if
    // another is selected before it ends.
    const QString id = seleccionat_;
    const QString titol = qs(p->titol);
    const auto acabar = [this, id](const Marcatge& r) {
        desant_ = false;
        funcionat_->setEnabled(true);
        if (!r.desat) {
            QString text = QStringLiteral("No s'ha pogut guardar la memòria d'aquesta solució.");
            if (!r.avis.isEmpty()) text += QStringLiteral("\n\n") + r.avis;
            missatge_avis(this, TITOL_MEMORIA, text);
            return;
        }
        if (!r.avis.isEmpty()) missatge_avis(this, TITOL_MEMORIA, r.avis);
        // Reads the line back from the store instead of assuming its new text. With another
        // problem on show there is nothing to refresh: its own line was requested when it was
        // selected.
        if (seleccionat_ == id) mostrar_memoria();
        missatge_info(
            this, TITOL_MEMORIA,
            QStringLiteral(
                "Guardat. La propera vegada Vardel recordarà que aquesta solució ja va funcionar."));
    };
    // The window is the context of the callbacks, while the work uses copies alone. The
    // DesamentMagatzem is held by the closure and so lasts as long as the work does; the shared
    // pointer keeps that closure copyable.
    iniciar_treball<Marcatge>(
        this, QStringLiteral("VardelMemoriaSolucions"), 50,
        [desament = std::make_shared<DesamentMagatzem>(), id, titol](CanalTreball<SenseProgres>&) {
            Marcatge r;
            r.desat = _marcar_solucio_funcionada_vardel(id, titol, &r.avis);
            return r;
        },
        {.en_progres = {}, .en_fet = acabar, .en_error = [acabar](const QString& error) {
             // An exception counts as not saved, and its text is added below the failure message.
             acabar({false, error});
         }});
}

// Rebuilds the catalogue from the search text. botons_problemes_ and llistats_ are filled
// together, so that entry i of one belongs to entry i of the other, and both follow the order on
// screen.
void FinestraSolucionsRapides::reconstruir_llista() {
    botons_problemes_.clear();
    llistats_.clear();
    // takeAt hands the item over to the caller, hence the delete. The widget is separate and has
    // to be released too; the stretch at the end has none.
    while (QLayoutItem* item = disposicio_llista_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QString text = cerca_->text();
    std::vector<const ProblemaQuotidia*> coincidents;
    for (const ProblemaQuotidia& p : SOLUCIONS_RAPIDES_VARDEL)
        if (_quick_issue_matches_vardel(p, text)) coincidents.push_back(&p);

    // Categories keep the order of their first match: problems 1, 2 and 3 in categories A, B and A
    // are listed as 1 and 3 under A, then 2 under B. A category without matches gets no heading.
    QStringList categories;
    for (const ProblemaQuotidia* p : coincidents)
        if (!categories.contains(qs(p->categoria))) categories.append(qs(p->categoria));
    for (const QString& categoria : categories) {
        auto* grup = new QWidget(llista_);
        auto* g = new QVBoxLayout(grup);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(4);
        g->addWidget(etiqueta_vardel(categoria, QStringLiteral("CardTitle.TLabel"), grup));
        for (const ProblemaQuotidia* p : coincidents) {
            if (qs(p->categoria) != categoria) continue;
            const QString id = qs(p->id);
            auto* b = new QPushButton(qs(p->titol), grup);
            aplicar_estil(b, QStringLiteral("SolucionsProblema.TButton"));
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            connect(b, &QPushButton::clicked, this, [this, id] { select_issue(id); });
            g->addWidget(b);
            botons_problemes_.push_back(b);
            llistats_.append(id);
        }
        disposicio_llista_->addWidget(grup);
    }
    // Tests the normalised text and not the raw one, so a search that normalises to nothing is
    // reported as if the field were empty.
    if (_normalitzar_cerca_solucions_vardel(QStringView(text)).empty()) {
        estat_->setText(
            QString::number(coincidents.size()) +
            QStringLiteral(" problemes mare · comença a escriure i el desplegable s’anirà acostant a la "
                           "pregunta"));
    } else if (!coincidents.empty()) {
        // The count goes in first and the typed text last. In the other order, a "%1" typed by the
        // user would be taken for a placeholder.
        estat_->setText(
            QStringLiteral("He trobat %1 camí/ns per «%2». Tria el que s'assembli més al que et passa.")
                .arg(coincidents.size())
                .arg(text));
    } else {
        estat_->setText(QStringLiteral("Cap coincidència clara."));
        QLabel* pista = etiqueta_ajustada(
            QStringLiteral(
                "No he trobat una coincidència clara. Prova amb menys paraules: «internet», «impressora», "
                "«lent», «cookies», «esborrar»..."),
            QStringLiteral("Subtitle.TLabel"), 460, llista_);
        disposicio_llista_->addWidget(pista);
    }
    disposicio_llista_->addStretch(1);
    // A list scrolled down for the previous search would otherwise open the new one part way
    // through.
    area_llista_->verticalScrollBar()->setValue(0);
    // The chain named the old buttons; without this the new ones would follow the order of their
    // creation, after the actions on the right.
    ordenar_tabulador();
}

void FinestraSolucionsRapides::ordenar_tabulador() {
    // Before the window's first problem is chosen its right side is not built yet.
    if (detall_ == nullptr) return;
    // The chain follows the eye: search, suggestions, catalogue, actions, settings and, last, the
    // detail box.
    std::vector<QWidget*> ordre{cerca_, netejar_, desplegable_, area_llista_};
    ordre.insert(ordre.end(), botons_problemes_.begin(), botons_problemes_.end());
    ordre.insert(ordre.end(), {comprovar_, deep_, funcionat_});
    ordre.insert(ordre.end(), botons_configuracio_.begin(), botons_configuracio_.end());
    ordre.push_back(detall_);
    // Each call places the second widget right after the first, so the pairs must be linked from
    // front to back.
    for (std::size_t i = 1; i < ordre.size(); ++i) QWidget::setTabOrder(ordre[i - 1], ordre[i]);
}

// Row i of the visible list is entry i of suggeriments_; acceptar_suggeriment relies on it, so the
// two are refilled together.
void FinestraSolucionsRapides::reconstruir_suggeriments() {
    suggeriments_ = _suggeriments_solucions_vardel(cerca_->text(), 12);
    desplegable_->clear();
    for (const SuggerimentSolucio& s : suggeriments_) desplegable_->addItem(s.frase);
    if (suggeriments_.empty()) {
        desplegable_->hide();
        return;
    }
    desplegable_->show();
    // With the first row current, Return in the search field accepts it without any use of the
    // arrows.
    desplegable_->setCurrentRow(0);
}

// A negative fila stands for the current row, or the first when none is current. A row past the
// end is ignored.
void FinestraSolucionsRapides::acceptar_suggeriment(int fila) {
    if (suggeriments_.empty()) return;
    if (fila < 0) fila = desplegable_->currentRow();
    if (fila < 0) fila = 0;
    if (fila >= static_cast<int>(suggeriments_.size())) return;
    // Copied, not referenced: the setText below emits textChanged, and reconstruir_suggeriments
    // then replaces the vector this entry lives in.
    const SuggerimentSolucio triat = suggeriments_[static_cast<std::size_t>(fila)];
    cerca_->setText(triat.frase);
    select_issue(triat.id);
    // Hidden after setText, since the rebuild it sets off shows the list again whenever the chosen
    // phrase has suggestions of its own.
    desplegable_->hide();
    cerca_->setFocus(Qt::OtherFocusReason);
    // Puts the cursor at the end with nothing selected, so further typing extends the phrase
    // instead of replacing it.
    cerca_->end(false);
}

// Moves the current row without taking the focus from the search field. The list must not be
// empty, because std::clamp needs an upper bound no lower than 0; eventFilter checks that first.
void FinestraSolucionsRapides::moure_suggeriment(int pas) {
    const int n = desplegable_->count();
    int fila = desplegable_->currentRow();
    // Stops at both ends instead of wrapping: with five rows, a step down from row 4 stays on 4.
    // With no current row, either direction goes to the first.
    fila = fila < 0 ? 0 : std::clamp(fila + pas, 0, n - 1);
    desplegable_->setCurrentRow(fila);
    desplegable_->scrollToItem(desplegable_->item(fila));
}

void FinestraSolucionsRapides::disposar_accions(bool dues_files) {
    // Resizes come in long runs, so an unchanged arrangement is left alone. The indexOf test lets
    // the first call through, when the button is not in the grid yet and the flag alone could
    // already match.
    if (accions_->indexOf(funcionat_) >= 0 && dues_files == accions_dues_files_) return;
    accions_dues_files_ = dues_files;
    // Takes the button out of its cell, not out of the panel: it remains a child of dreta_ with
    // its connection intact.
    accions_->removeWidget(funcionat_);
    if (dues_files)
        accions_->addWidget(funcionat_, 1, 0, 1, 2, Qt::AlignLeft);
    else
        accions_->addWidget(funcionat_, 0, 2);
}

// Serves four watched objects: the right panel, the search field, the suggestion list and its
// viewport. Returning true consumes the event; whatever is not handled goes on to the widget as
// usual.
bool FinestraSolucionsRapides::eventFilter(QObject* objecte, QEvent* event) {
    if (objecte == dreta_ && event->type() == QEvent::Resize) {
        const int espai = accions_->horizontalSpacing();
        // With hints of 130, 200 and 260 and a spacing of 8, one row needs 606 px. A panel 640 px
        // wide with margins of 16 offers 608 and keeps one row; at 630 it offers 598 and uses two.
        const int una_fila = comprovar_->sizeHint().width() + espai +
                             std::max(deep_->minimumWidth(), deep_->sizeHint().width()) + espai +
                             funcionat_->sizeHint().width();
        const QMargins vores = dreta_->layout()->contentsMargins();
        disposar_accions(dreta_->width() - vores.left() - vores.right() < una_fila);
    }
    if (objecte == cerca_ && event->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(event);
        switch (tecla->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // An open suggestion list comes first. Once it is hidden, Return chooses from the
                // catalogue, and then just when a single problem is left, so there is no doubt
                // which one is meant.
                if (!suggeriments_.empty() && desplegable_->isVisible()) {
                    acceptar_suggeriment();
                    return true;
                }
                if (llistats_.size() == 1) {
                    select_issue(llistats_.front());
                    return true;
                }
                break;
            case Qt::Key_Down:
            case Qt::Key_Up:
                // Without suggestions there is no row to move to, and the key goes on to the
                // search field.
                if (suggeriments_.empty()) break;
                moure_suggeriment(tecla->key() == Qt::Key_Down ? 1 : -1);
                return true;
            default:
                break;
        }
    }
    // Return alone is taken here; the arrows are left to QListWidget, which moves its own current
    // row.
    if (objecte == desplegable_ && event->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(event);
        if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
            acceptar_suggeriment();
            return true;
        }
    }
    if (objecte == desplegable_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* ratoli = static_cast<QMouseEvent*>(event);
        // The position is relative to the viewport, which is what itemAt expects. A release below
        // the last row finds no item and goes on unhandled.
        if (QListWidgetItem* item = desplegable_->itemAt(ratoli->position().toPoint())) {
            acceptar_suggeriment(desplegable_->row(item));
            return true;
        }
    }
    return QWidget::eventFilter(objecte, event);
}

// Every call makes a new window. No pointer is kept: closing the window deletes it, and so does
// the destruction of its parent.
void obrir_solucions_rapides_vardel(QWidget* parent) {
    auto* finestra = new FinestraSolucionsRapides(parent);
    finestra->show();
}

}  // namespace vardel
