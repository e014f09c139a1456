/*
 * Runs the finder window for files or folders: it checks the input, searches on a worker and acts
 * on the row chosen. `iniciar` takes the path and query, has a slow drive asked on a worker first,
 * and hands over to `comencar`, which validates and launches `_worker_cerca`. Messages come back
 * through `protegir_recepcio` to `rebre`, which keeps the path in `resultats` and queues a row in
 * `noves_` for the table. `cercant_` bars a second start during both the check and the walk.
 * Stopping and closing set `stop_event`, a flag shared with the worker, while `polling_` shuts out
 * late deliveries.
 */
#include "space/cercador_fitxers_finestra.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <tuple>

#include "comu/accessibilitat.h"
#include "comu/ajudants_windows.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/taula_vardel.h"
#include "space/analitzador_espai.h"
#include "space/cercador_fitxers.h"
#include "space/obridors.h"

namespace vardel {

namespace {

const QString VARDEL = QStringLiteral("Vardel");
// How often what a worker found is taken.
constexpr int PERIODE_MS = 100;

// The check of a slow place, handed back to the window.
struct UbicacioComprovada {
    // Path and query travel with the answer as they were when the search was asked for, so edits
    // made in the boxes during the wait do not change that search.
    QString ruta;
    QString consulta;
    // Three states: true for a folder, false for anything else or a failed check, and no value
    // when the place did not answer. `comencar` words the status line differently for the last
    // one.
    std::optional<bool> existeix;
};

// The Qt parent owns the button, so nothing here has to delete it.
QPushButton* boto(const QString& text, QWidget* pare) {
    auto* b = new QPushButton(text, pare);
    aplicar_estil(b, QStringLiteral("TButton"));
    return b;
}

}  // namespace

// Any `tipus_` other than exactly "carpeta" falls back to file mode; "Carpeta" with a capital
// would search files. The QWidget parent is null on purpose: `master` only triggers the closing
// and does not own the window.
CercadorFitxersVardel::CercadorFitxersVardel(QWidget* master, const QString& tipus_,
                                             const QString& ruta_inicial_)
    : QWidget(nullptr, Qt::Window),
      tipus(tipus_ == u"carpeta" ? QStringLiteral("carpeta") : QStringLiteral("fitxer")),
      stop_event(std::make_shared<std::atomic<bool>>(false)),
      master_(master) {
    // Closing deletes the object. The window is created with a bare `new` and no owner, so without
    // this attribute it would outlive its closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // `obrir_fitxer` asks its confirmation through this callable, so replacing it changes how the
    // question is put without touching the opening code.
    preguntar = [](QWidget* pare, const QString& titol, const QString& text) {
        return pregunta_si_no(pare, titol, text);
    };
    // A blank starting path means the current directory; any other is trimmed before it is made
    // absolute.
    ruta_inicial = ruta_inicial_.trimmed().isEmpty() ? QDir::toNativeSeparators(QDir::currentPath())
                                                     : ruta_absoluta_espai(ruta_inicial_.trimmed());
    // Closed with its master, but not kept in front of it.
    if (master != nullptr) connect(master, &QObject::destroyed, this, [this] { tancar(); });

    const QString capcalera =
        mode_carpeta() ? QStringLiteral("BUSCAR CARPETA") : QStringLiteral("BUSCAR FITXER");
    _crear_ui(capcalera);
    setWindowTitle(mode_carpeta() ? QStringLiteral("Lurvia Vardel - Buscar Carpeta")
                                  : QStringLiteral("Lurvia Vardel - Buscar Fitxer"));
    resize(1220, 720);
    setMinimumSize(900, 580);

    // Needs the widgets from `_crear_ui`, since the answer is written into `var_ruta`.
    carregar_llocs();
    // Focus is given shortly after `show()`. The line edit is the timer's context object, so if
    // the window goes within those 150 ms the call is dropped instead of reaching a deleted
    // widget.
    QTimer::singleShot(150, var_consulta, [e = var_consulta] { e->setFocus(); });
    show();
}

// The worker has its own shared pointer to the flag, so setting it here reaches a walk still
// running, and the flag stays valid after the window is gone.
CercadorFitxersVardel::~CercadorFitxersVardel() {
    stop_event->store(true);
}

void CercadorFitxersVardel::_crear_ui(const QString& titol) {
    auto* arrel = new QVBoxLayout(this);
    arrel->setContentsMargins(18, 16, 18, 14);
    arrel->setSpacing(8);

    auto* fila_cap = new QHBoxLayout;
    fila_cap->addWidget(etiqueta_vardel(titol, QStringLiteral("Title.TLabel"), this));
    fila_cap->addStretch(1);
    btn_tancar = boto_tancar(this);  // closing stops the search (closeEvent)
    fila_cap->addWidget(btn_tancar);
    arrel->addLayout(fila_cap);

    auto* banda = new QFrame(this);
    aplicar_estil(banda, QStringLiteral("BarraSegura.TFrame"));
    auto* banda_l = new QHBoxLayout(banda);
    banda_l->setContentsMargins(12, 7, 12, 7);
    auto* text_banda = etiqueta_vardel(
        QStringLiteral(
            "✓ Cerca segura: Vardel només mira noms i rutes. Majúscules, minúscules, accents, guions i "
            "guions baixos no impedeixen trobar el nom."),
        QStringLiteral("BarraSegura.TLabel"), banda);
    text_banda->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_banda->setWordWrap(true);
    banda_l->addWidget(text_banda);
    arrel->addWidget(banda);

    QFrame* controls = panell_vardel(this);
    auto* graella = new QGridLayout(controls);
    graella->setContentsMargins(12, 10, 12, 10);
    graella->setColumnStretch(1, 1);
    QLabel* etiqueta_ruta =
        etiqueta_vardel(QStringLiteral("ON VOLS BUSCAR:"), QStringLiteral("CardTitle.TLabel"), controls);
    graella->addWidget(etiqueta_ruta, 0, 0);
    var_ruta = new QComboBox(controls);
    anomenar_per_etiqueta(etiqueta_ruta, var_ruta);
    var_ruta->setEditable(true);
    // Typed paths are not added to the list when Enter is pressed; the list holds only the places
    // offered by the code.
    var_ruta->setInsertPolicy(QComboBox::NoInsert);
    var_ruta->addItem(ruta_inicial);
    var_ruta->setCurrentText(ruta_inicial);
    graella->addWidget(var_ruta, 0, 1);
    btn_triar = boto(QStringLiteral("Triar carpeta..."), controls);
    graella->addWidget(btn_triar, 0, 2);
    QLabel* etiqueta_consulta =
        etiqueta_vardel(QStringLiteral("NOM O PARAULA CLAU:"), QStringLiteral("CardTitle.TLabel"), controls);
    graella->addWidget(etiqueta_consulta, 1, 0);
    var_consulta = new QLineEdit(controls);
    anomenar_per_etiqueta(etiqueta_consulta, var_consulta);
    graella->addWidget(var_consulta, 1, 1);
    btn_buscar = boto(QStringLiteral("BUSCAR"), controls);
    graella->addWidget(btn_buscar, 1, 2);
    arrel->addWidget(controls);

    auto* fila_estat = new QHBoxLayout;
    auto* estat = new EtiquetaEstat(
        QStringLiteral(
            "Escriu una paraula que recordis. Exemples: factura, foto, contracte, vacances, informe."),
        QStringLiteral("Subtitle.TLabel"), this, true);
    // A long reason (a path, Windows' words) stays in three lines, whole in the tooltip.
    estat->limitar_linies(LINIES_ESTAT);
    lbl_estat = estat;
    fila_estat->addWidget(lbl_estat, 1);
    btn_atura = boto(QStringLiteral("Aturar"), this);
    btn_atura->setEnabled(false);
    fila_estat->addWidget(btn_atura);
    arrel->addLayout(fila_estat);

    progress = new QProgressBar(this);
    progress->setTextVisible(false);
    // Range 0 to 1 with value 0 is the idle, empty bar. `comencar` switches it to 0 to 0, which Qt
    // draws as a busy indicator because the total is unknown, and `acabar_cerca` restores this
    // state.
    progress->setRange(0, 1);
    progress->setValue(0);
    arrel->addWidget(progress);

    QFrame* panell_taula = panell_vardel(this);
    auto* taula_l = new QVBoxLayout(panell_taula);
    taula_l->setContentsMargins(6, 6, 6, 6);
    const ColumnaTaula nom{QStringLiteral("nom"), QStringLiteral("Nom"), 280, Alineacio::Esquerra};
    const ColumnaTaula tip{QStringLiteral("tipus"), QStringLiteral("Tipus"), 90, Alineacio::Centre};
    const ColumnaTaula mida{QStringLiteral("mida"), QStringLiteral("Mida"), 100, Alineacio::Dreta};
    const ColumnaTaula modificat{QStringLiteral("modificat"), QStringLiteral("Modificat"), 135,
                                 Alineacio::Centre};
    const ColumnaTaula ruta{QStringLiteral("ruta"), QStringLiteral("Ruta completa"), 610,
                            Alineacio::Esquerra};
    // The column order is a contract with `rebre`, which fills `fila.valors` by position: three
    // values in folder mode, five in file mode. Change both together.
    std::vector<ColumnaTaula> columnes = mode_carpeta()
                                             ? std::vector<ColumnaTaula>{nom, modificat, ruta}
                                             : std::vector<ColumnaTaula>{nom, tip, mida, modificat, ruta};
    tree = new TaulaVardel(std::move(columnes), panell_taula);
    taula_l->addWidget(tree);
    arrel->addWidget(panell_taula, 1);

    auto* accions = new QHBoxLayout;
    btn_anar =
        boto(mode_carpeta() ? QStringLiteral("OBRIR CARPETA") : QStringLiteral("ANAR A LA CARPETA"), this);
    btn_anar->setEnabled(false);
    accions->addWidget(btn_anar);
    // Folder mode has no open-file button, so `btn_obrir` must be tested for null wherever it is
    // used, as the connection below and `_actualitzar_botons` do.
    if (!mode_carpeta()) {
        btn_obrir = boto(QStringLiteral("OBRIR FITXER"), this);
        btn_obrir->setEnabled(false);
        accions->addWidget(btn_obrir);
    }
    btn_copiar = boto(QStringLiteral("COPIAR RUTA"), this);
    btn_copiar->setEnabled(false);
    accions->addWidget(btn_copiar);
    accions->addStretch(1);
    btn_netejar = boto(QStringLiteral("Netejar resultats"), this);
    accions->addWidget(btn_netejar);
    arrel->addLayout(accions);

    connect(btn_triar, &QPushButton::clicked, this, [this] { protegir([this] { triar_carpeta(); }); });
    connect(btn_buscar, &QPushButton::clicked, this, [this] { protegir([this] { iniciar(); }); });
    connect(var_consulta, &QLineEdit::returnPressed, this, [this] { protegir([this] { iniciar(); }); });
    connect(btn_atura, &QPushButton::clicked, this, [this] { protegir([this] { aturar(); }); });
    connect(btn_anar, &QPushButton::clicked, this, [this] { protegir([this] { anar_a_resultat(); }); });
    if (btn_obrir != nullptr)
        connect(btn_obrir, &QPushButton::clicked, this, [this] { protegir([this] { obrir_fitxer(); }); });
    connect(btn_copiar, &QPushButton::clicked, this, [this] { protegir([this] { copiar_ruta(); }); });
    connect(btn_netejar, &QPushButton::clicked, this, [this] { protegir([this] { netejar_resultats(); }); });
    connect(tree, &TaulaVardel::seleccio_canviada, this,
            [this] { protegir([this] { _actualitzar_botons(); }); });
    // The row number sent by the signal is ignored; the action works on the current selection,
    // like the buttons.
    connect(tree, &TaulaVardel::fila_activada, this, [this](int) { protegir([this] { _doble_clic(); }); });
}

// For actions the user starts. Deliveries from workers go through `protegir_recepcio` instead,
// which also respects `polling_`.
void CercadorFitxersVardel::protegir(const std::function<void()>& accio) {
    protegir_accio(this, VARDEL, accio);
}

// A place on a dead share must not hold the window: the list is made on a worker.
void CercadorFitxersVardel::carregar_llocs() {
    iniciar_treball<QStringList>(this, QString(), PERIODE_MS,
                                 [ruta = ruta_inicial](CanalTreball<SenseProgres>&) {
                                     return _unitats_disponibles_cerca_vardel(ruta);
                                 },
                                 {.en_progres = {},
                                  .en_fet =
                                      [this](const QStringList& llocs) {
                                          protegir_recepcio([&] {
                                              // `clear()` also empties the edit text of an
                                              // editable combo box, so what the user typed while
                                              // the list was being made is saved and put back.
                                              const QString escrit = var_ruta->currentText();
                                              var_ruta->clear();
                                              var_ruta->addItems(llocs);
                                              var_ruta->setCurrentText(escrit);
                                          });
                                      },
                                  .en_error = {}});
}

void CercadorFitxersVardel::triar_carpeta() {
    QString inici = var_ruta->currentText().trimmed();
    if (inici.isEmpty()) inici = ruta_inicial;
    // Only a local place is asked here; a slow one starts the chooser elsewhere.
    const auto es_carpeta = [](const QString& r) { return !unitat_lenta_vardel(r) && QFileInfo(r).isDir(); };
    // Fallback order: the path in the box, then the initial one, then the current directory. A
    // slow drive fails the test without being touched, because `unitat_lenta_vardel` is evaluated
    // before `isDir()`.
    if (!es_carpeta(inici)) inici = es_carpeta(ruta_inicial) ? ruta_inicial : QDir::currentPath();
    const QString triada =
        triar_carpeta_vardel(this, QStringLiteral("Tria la carpeta o unitat on vols buscar"), inici);
    // An empty result means no folder was chosen, and the box keeps its text.
    if (!triada.isEmpty())
        var_ruta->setCurrentText(QDir::toNativeSeparators(QFileInfo(triada).absoluteFilePath()));
}

void CercadorFitxersVardel::iniciar() {
    if (cercant_) {
        missatge_info(this, VARDEL, QStringLiteral("Ja hi ha una cerca en marxa."));
        return;
    }
    const QString ruta = var_ruta->currentText().trimmed();
    const QString consulta = var_consulta->text().trimmed();
    if (ruta.isEmpty()) {
        // An empty path is passed on as not existing, so `comencar` shows the choose-a-folder
        // notice and the path is not made absolute first.
        comencar(ruta, consulta, false);
        return;
    }
    const QString absoluta = ruta_absoluta_espai(ruta);
    if (!unitat_lenta_vardel(absoluta)) {
        // A place that is not slow is asked directly on the GUI thread, and the search starts
        // within the same call.
        comencar(ruta, consulta, QFileInfo(absoluta).isDir());
        return;
    }
    // A share or removable drive is asked on a worker; the search goes on when it answers.
    cercant_ = true;
    // With `cercant_` already set, Enter in the query box is refused too, not just this button,
    // until the check answers.
    desactivar_boto(btn_buscar);
    lbl_estat->setText(QStringLiteral("Comprovant la ubicació..."));
    iniciar_treball<UbicacioComprovada>(
        this, QString(), PERIODE_MS,
        [ruta, consulta, absoluta](CanalTreball<SenseProgres>&) {
            UbicacioComprovada u{ruta, consulta, std::nullopt};
            try {
                // The lambda uses copies of the strings and no widget, since it runs on a worker.
                // An exception is turned into false, so it ends in the same notice as a missing
                // folder and not in `en_error`.
                u.existeix = es_carpeta_sense_bloquejar_vardel(absoluta);
            } catch (...) {
                u.existeix = false;
            }
            return u;
        },
        {.en_progres = {},
         .en_fet =
             [this](const UbicacioComprovada& u) {
                 protegir_recepcio([&] { comencar(u.ruta, u.consulta, u.existeix); });
             },
         .en_error =
             [this](const QString& text) {
                 // No worker could ask the place: the window is free again and says why.
                 protegir_recepcio([&] {
                     // `comencar` is not reached on this path, so the busy flag and the button set
                     // before the check must be undone here.
                     cercant_ = false;
                     permetre_accio(btn_buscar, true);
                     lbl_estat->setText(
                         estat_amb_motiu(QStringLiteral("No s'ha pogut completar l'acció"), text));
                     missatge_avis(this, VARDEL, QStringLiteral("No s'ha pogut completar l'acció:\n") + text);
                 });
             }});
}

void CercadorFitxersVardel::comencar(const QString& ruta, const QString& consulta,
                                     std::optional<bool> existeix) {
    // Ends the checking phase before validating, so that either notice below leaves the window
    // ready for another try. The flag is set again only once the search is really launched.
    cercant_ = false;
    permetre_accio(btn_buscar, true);
    // Comparing the optional with true catches both false and no value: an empty optional is
    // unequal to true. A plain `!*existeix` would read a value that may not be there.
    if (existeix != true) {
        if (!existeix) lbl_estat->setText(QStringLiteral("La unitat no respon."));
        missatge_avis(this, VARDEL, QStringLiteral("Tria una carpeta o unitat que existeixi."));
        return;
    }
    // The length is measured on the prepared query, not on the typed text: "Ç-" has two characters
    // but normalises to "c", only one, and is refused.
    if (ConsultaCerca(consulta).massa_curta()) {
        missatge_avis(this, VARDEL,
                      QStringLiteral("Escriu almenys 2 caràcters de la paraula que vols buscar."));
        return;
    }
    // Done only after both checks, so a rejected path or query leaves the earlier results on
    // screen.
    netejar_resultats();
    // Each search has its own flag and hand-off: nothing of an earlier one reaches it.
    stop_event = std::make_shared<std::atomic<bool>>(false);
    // Lets go of the previous hand-off before `cerca_` is replaced below.
    cerca_.cancel_lar();
    cercant_ = true;
    desactivar_boto(btn_buscar);
    btn_atura->setEnabled(true);
    progress->setRange(0, 0);
    lbl_estat->setText(QStringLiteral("Buscant «%1» dins de %2...").arg(consulta, ruta));
    cerca_ = iniciar_treball<FinalCerca, MissatgeCerca>(
        this, QString(), PERIODE_MS,
        [stop = stop_event, arrel = ruta_absoluta_espai(ruta), consulta,
         carpetes = mode_carpeta()](CanalTreball<MissatgeCerca>& canal) {
            // Capturing `canal` by reference is sound because `_worker_cerca` blocks until the
            // walk ends and does not call its output after returning. The flag, path and query are
            // held by value, so the walk does not depend on the window staying alive.
            return _worker_cerca(arrel, consulta, carpetes, *stop,
                                 [&canal](MissatgeCerca m) { canal.progres(std::move(m)); });
        },
        {.en_progres = [this](MissatgeCerca m) { protegir_recepcio([&] { rebre(std::move(m)); }); },
         .en_fet =
             [this](const FinalCerca& f) {
                 protegir_recepcio([&] {
                     // Rows still waiting in `noves_` go into the table first, so the final count
                     // on the status line is not shown ahead of the results it counts.
                     afegir_noves();
                     acabar_cerca();
                     lbl_estat->setText(text_final_cerca_vardel(f));
                 });
             },
         .en_error =
             [this](const QString&) {
                 // The engine never throws: only a worker that could not start lands here.
                 protegir_recepcio([&] {
                     FinalCerca f;
                     f.aturada = stop_event->load();
                     afegir_noves();
                     acabar_cerca();
                     lbl_estat->setText(text_final_cerca_vardel(f));
                 });
             }});
}

void CercadorFitxersVardel::aturar() {
    // Only a request: the walk ends by itself and `cercant_` stays true until its final message
    // arrives, so a new search is still refused meanwhile.
    stop_event->store(true);
    lbl_estat->setText(QStringLiteral("Aturant la cerca..."));
}

// Shared by the normal end and the failed start. It leaves the status text to the caller, which
// sets it afterwards.
void CercadorFitxersVardel::acabar_cerca() {
    cercant_ = false;
    progress->setRange(0, 1);
    progress->setValue(0);
    desactivar_boto(btn_atura);
    permetre_accio(btn_buscar, true);
}

void CercadorFitxersVardel::protegir_recepcio(const std::function<void()>& accio) {
    // Once `polling_` is false, deliveries already on their way are dropped. `closeEvent` clears
    // it, and so does the first exception below, so that one failure is reported once and not
    // again for each message behind it.
    if (!polling_) return;
    try {
        accio();
    } catch (...) {
        polling_ = false;
        cerca_.cancel_lar();
        informar_error_gui_vardel(windowTitle());
    }
}

void CercadorFitxersVardel::afegir_noves() {
    // Cleared before the empty check, so that a timer finding nothing to add still lets the next
    // result schedule another one.
    afegir_programat_ = false;
    if (noves_.empty()) return;
    tree->afegir_files(std::move(noves_));
    // A moved-from vector is valid but its contents are unspecified; clearing makes it surely
    // empty for the next batch.
    noves_.clear();
}

void CercadorFitxersVardel::rebre(MissatgeCerca m) {
    if (const auto* r = std::get_if<ResultatCerca>(&m)) {
        FilaTaula fila;
        // The same native form is shown in the table, kept in `resultats`, copied to the clipboard
        // and passed to the opening functions.
        const QString nativa = QDir::toNativeSeparators(r->ruta);
        if (mode_carpeta()) {
            fila.valors = {r->nom, r->modificat, nativa};
        } else {
            fila.valors = {r->nom, tipus_fitxer_cerca_vardel(r->nom),
                           r->mida ? bytes_humans(static_cast<double>(*r->mida)) : QStringLiteral("—"),
                           r->modificat, nativa};
        }
        // Taken before the push, so it is the index the path is about to get: with two paths
        // stored the new row gets 2, and its path lands in `resultats[2]`. Swapping these lines
        // would shift each row to the next path.
        fila.registre = static_cast<int>(resultats.size());
        resultats.push_back(nativa);
        noves_.push_back(std::move(fila));
        // The results of one hand-off go into the table together, once it is taken.
        if (!afegir_programat_) {
            afegir_programat_ = true;
            // A zero timer runs when control returns to the event loop. If 50 results arrive in
            // one go, the first schedules it, the other 49 see the flag set, and the table
            // receives 50 rows in one call.
            QTimer::singleShot(0, this, [this] { protegir_recepcio([this] { afegir_noves(); }); });
        }
    } else if (const auto* p = std::get_if<ProgresCerca>(&m)) {
        // Puts pending rows in before the status changes. A timer already scheduled then finds
        // `noves_` empty, or takes whatever came later, and does no harm.
        afegir_noves();
        lbl_estat->setText(text_progres_cerca_vardel(*p));
    }
}

void CercadorFitxersVardel::netejar_resultats() {
    // Queued rows must go together with `resultats`: their `registre` numbers point into it.
    // Clearing in the middle of a search also works, as the next result is numbered from 0 again.
    noves_.clear();
    tree->buidar();
    resultats.clear();
    _actualitzar_botons();
}

QString CercadorFitxersVardel::_path_seleccionat() const {
    const int fila = tree->fila_seleccionada();
    // No selection, or a number outside `resultats`, gives an empty string, which the callers
    // treat as nothing chosen.
    if (fila < 0 || fila >= static_cast<int>(resultats.size())) return {};
    return resultats[static_cast<size_t>(fila)];
}

void CercadorFitxersVardel::_actualitzar_botons() {
    const bool hi_ha = !_path_seleccionat().isEmpty();
    btn_anar->setEnabled(hi_ha);
    btn_copiar->setEnabled(hi_ha);
    if (btn_obrir != nullptr) btn_obrir->setEnabled(hi_ha);
}

void CercadorFitxersVardel::_doble_clic() {
    anar_a_resultat();
}

void CercadorFitxersVardel::anar_a_resultat() {
    const QString ruta = _path_seleccionat();
    if (ruta.isEmpty()) return;
    bool ok = false;
    QString error;
    // A folder result is opened itself, while a file result is shown selected in its containing
    // folder. The folder call returns an optional error text, flattened here to an empty string.
    if (mode_carpeta()) {
        const auto r = obrir_carpeta_fitxer_windows(ruta);
        ok = r.first;
        error = r.second.value_or(QString());
    } else {
        std::tie(ok, error) = _mostrar_fitxer_explorador_vardel(ruta);
    }
    if (!ok) {
        // The reason stays on the status line once the box is closed.
        lbl_estat->setText(estat_amb_motiu(QStringLiteral("No he pogut obrir la ubicació"), error));
        avisar_obertura_fallida_vardel(this, VARDEL, QStringLiteral("No he pogut obrir la ubicació"), error);
    }
}

void CercadorFitxersVardel::obrir_fitxer() {
    if (mode_carpeta()) return;
    const QString ruta = _path_seleccionat();
    if (ruta.isEmpty()) return;
    const auto existeix = es_carpeta_sense_bloquejar_vardel(ruta);  // answers in time, or not at all
    // The order matters: no answer and "it is a folder" are ruled out first, so `isFile()`, which
    // could block on a dead share, is asked only of a place that has just answered. All three
    // cases end in the same notice.
    if (!existeix || *existeix || !QFileInfo(ruta).isFile()) {
        missatge_avis(this, VARDEL, QStringLiteral("Aquest fitxer ja no existeix."));
        return;
    }
    if (cal_avis_obrir_fitxer_vardel(ruta)) {
        const QString text =
            QStringLiteral(
                "Aquest fitxer pot executar ordres o instal·lar/modificar coses al PC.\n\n%1\n\nVols "
                "obrir-lo igualment?")
                .arg(ruta);
        // Anything but a yes returns before the shell is asked to open the file.
        if (!preguntar(this, QStringLiteral("Vardel - Obrir fitxer"), text)) return;
    }
    const auto [ok, error] = obrir_fitxer_predeterminat_vardel(ruta);
    if (!ok) {
        lbl_estat->setText(estat_amb_motiu(QStringLiteral("No he pogut obrir el fitxer"), error));
        avisar_obertura_fallida_vardel(this, VARDEL, QStringLiteral("No he pogut obrir el fitxer"), error);
    }
}

void CercadorFitxersVardel::copiar_ruta() {
    const QString ruta = _path_seleccionat();
    if (ruta.isEmpty()) return;
    if (QClipboard* porta = QApplication::clipboard()) {
        porta->clear();
        porta->setText(ruta);
    }
    lbl_estat->setText(QStringLiteral("Ruta copiada: ") + ruta);
}

// Used when the master is destroyed. `close()` leads on to `closeEvent`, which also covers closing
// from the window frame.
void CercadorFitxersVardel::tancar() {
    stop_event->store(true);
    close();
}

void CercadorFitxersVardel::closeEvent(QCloseEvent* event) {
    stop_event->store(true);
    // Deliveries arriving between this point and the deletion are ignored. The close does not wait
    // for the walk, which stops when it sees its flag.
    polling_ = false;
    event->accept();
}

// The pointer is dropped on purpose: the constructor shows the window and `WA_DeleteOnClose` frees
// it. Each call opens a separate window with its own search.
void obrir_cercador_fitxers_vardel(QWidget* parent, const QString& tipus, const QString& ruta_inicial) {
    new CercadorFitxersVardel(parent, tipus, ruta_inicial);
}

}  // namespace vardel
