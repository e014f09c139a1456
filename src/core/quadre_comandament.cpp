/*
 * Builds the dashboard window and keeps it current from two sources of facts. Each tick takes a
 * live snapshot on the GUI thread, while slower checks and the temperature reading run as
 * background jobs whose callbacks merge into one stored view. Every change ends in the same
 * redraw, which derives gauges, cards, verdict and alert rows from the stored live and slow facts.
 * A clicked alert carries a module key, which the navigation table turns into an opener run with
 * the dashboard's parent. Closing clears a flag that the callbacks test first, so late results are
 * dropped.
 */
#include "core/quadre_comandament.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>

#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/politica_finestres.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "comu/treball.h"
#include "core/com_funciona.h"
#include "core/instantanies_quadre.h"
#include "core/obridors.h"
#include "core/quadre_indicador.h"
#include "core/quadre_regles.h"
#include "core/quadre_temporitzadors.h"
#include "core/temperatura_cpu.h"
#include "core/vardel_app.h"
#include "health/obridors.h"
#include "netsec/obridors.h"

namespace vardel {

// Two keys may share an opener and differ only in the flag: `bitlocker` and `bitlocker_detall`
// both name `obrir_bitlocker_windows`, the second with `opcio` true. The table is built on the
// first call and lives until the program ends, so the reference may be kept.
const std::vector<DestiQuadre>& mapping_quadre_vardel() {
    static const std::vector<DestiQuadre> taula{
        {QStringLiteral("maquinari"), QStringLiteral("obrir_maquinari_windows")},
        {QStringLiteral("processos"), QStringLiteral("obrir_processos_serveis")},
        {QStringLiteral("espai"), QStringLiteral("obrir_analitzador")},
        {QStringLiteral("bateria"), QStringLiteral("obrir_bateria_energia")},
        {QStringLiteral("seguretat"), QStringLiteral("obrir_seguretat_windows")},
        {QStringLiteral("bitlocker"), QStringLiteral("obrir_bitlocker_windows")},
        {QStringLiteral("bitlocker_detall"), QStringLiteral("obrir_bitlocker_windows"), true},
        {QStringLiteral("actualitzacions"), QStringLiteral("obrir_actualitzacions_windows")},
        {QStringLiteral("reinici"), QStringLiteral("obrir_actualitzacions_windows"), true},
        {QStringLiteral("hora"), QStringLiteral("obrir_hora_sincronitzacio")},
        {QStringLiteral("salut_disc"), QStringLiteral("veure_salut_discos")},
        {QStringLiteral("dispositius"), QStringLiteral("obrir_dispositius_usb")},
        {QStringLiteral("xarxa"), QStringLiteral("obrir_xarxa_windows")},
        {QStringLiteral("integritat"), QStringLiteral("obrir_integritat_windows")},
    };
    return taula;
}

// Only looks the opener up; nothing opens until the caller invokes the result. Keys are compared
// exactly and the first match wins.
std::optional<ObridorModul> obridor_quadre_vardel(const QString& clau) {
    for (const auto& desti : mapping_quadre_vardel()) {
        if (desti.clau != clau) continue;
        // Taken before the lookup by name, because this opener is a method of the main window and
        // needs the object itself, not just a parent widget.
        if (desti.clau == u"espai") {
            return ObridorModul([](QWidget* parent) {
                // The dashboard's owner: the main window, or the module room that opened it.
                VardelApp* app = nullptr;
                // The climb starts at `parent` itself, so the main window passed directly is found
                // at the first step. With a null parent the loop does not run and the search falls
                // to the top-level windows.
                for (QWidget* w = parent; w != nullptr && app == nullptr; w = w->parentWidget())
                    app = qobject_cast<VardelApp*>(w);
                // The room has no parent of its own: the one main window among the top levels.
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (app == nullptr) app = qobject_cast<VardelApp*>(w);
                }
                // Thrown when the opener runs, not when it is looked up, so it reaches the `catch`
                // in `go`, which shows it as a message.
                if (app == nullptr) throw std::runtime_error("la finestra principal no és disponible");
                app->obrir_analitzador();
            });
        }
        // An `ObridorModul` receives only the parent, so the flag has to be bound in a lambda
        // here.
        if (desti.opcio && desti.obridor == u"obrir_bitlocker_windows")
            return ObridorModul([](QWidget* parent) { obrir_bitlocker_windows(parent, true); });
        if (desti.opcio && desti.obridor == u"obrir_actualitzacions_windows")
            return ObridorModul([](QWidget* parent) { obrir_actualitzacions_windows(parent, true); });
        // The flag is not passed on from this point. A new table entry with `opcio` true needs its
        // own branch above, or it opens the same view as the plain entry.
        return obridor_per_nom(desti.obridor);
    }
    return std::nullopt;
}

namespace {

// Plain pointers to one alert row's widgets. `marc` is the Qt parent of the other three, so
// deleting it deletes the row, and copying the struct copies no widget.
struct FilaAvis {
    QFrame* marc = nullptr;
    QLabel* marca = nullptr;
    QLabel* text = nullptr;
    QPushButton* boto = nullptr;
};

// Its state is touched on the GUI thread only: the job bodies capture nothing, and their results
// come back through callbacks that write the members.
class QuadreComandament : public QWidget {
public:
    explicit QuadreComandament(QWidget* parent) : QWidget(parent, Qt::Window) {
        // The window frees itself after closing, so code that may outlive a close must hold it
        // through a `QPointer`.
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("quadreComandamentVardel"));
        setWindowTitle(QStringLiteral("Lurvia Vardel - Quadre de comandament"));
        setMinimumSize(1200, 760);
        aplicar_estil(this, QStringLiteral("TFrame"));
        // Must precede the first `refresh_visuals`, which uses the gauges, cards and labels
        // without testing that they exist.
        construir();

        // Opening: a first live snapshot gives the counters, so the first tick shows rates.
        live_ = _dash_live_snapshot();
        prev_net_ = live_.net_counter;
        prev_time_ = live_.net_time;
        // Draws once before any job starts, so the live gauges already have values while the slow
        // facts are still empty.
        refresh_visuals();
        start_slow(true);
        start_temperature(true);

        // `closeEvent` stops this timer without a null test, so it has to exist before the window
        // can be closed.
        tick_ = new QTimer(this);
        tick_->setInterval(QUADRE_PERIODE_TICK);
        connect(tick_, &QTimer::timeout, this, [this] { tick(); });
        tick_->start();
    }

protected:
    // Qt destroys the window some time after this handler, and a job may finish or a delayed retry
    // fire in between. Clearing `alive_` makes those callbacks return at once; stopping the timer
    // ends the ticks.
    void closeEvent(QCloseEvent* event) override {
        alive_ = false;
        tick_->stop();
        event->accept();
    }

private:
    void construir() {
        // Where the work area is shorter than the gauges, cards and alerts need (a laptop at
        // 125 %), the body scrolls instead of drawing one over another.
        auto* arrel = new QVBoxLayout(cos_desplacable(this));
        arrel->setContentsMargins(22, 16, 22, 18);
        arrel->setSpacing(12);

        // Header.
        auto* com_funciona = new QPushButton(QStringLiteral("Com funciona Vardel"), this);
        connect(com_funciona, &QPushButton::clicked, this, [this] {
            // An exception must not escape a slot into Qt's event loop, so it is reported here.
            try {
                // The new window is owned by the dashboard's parent, not by the dashboard. With
                // `this` as owner it would be destroyed as soon as the dashboard closed.
                obrir_com_funciona_vardel(parentWidget());
            } catch (...) {
                informar_error_gui_vardel(QStringLiteral("Com funciona Vardel"));
            }
        });
        boto_actualitzar_ = new QPushButton(QStringLiteral("Actualitzar estat"), this);
        connect(boto_actualitzar_, &QPushButton::clicked, this, [this] { manual_refresh(); });
        QPushButton* tancar = boto_tancar(this);
        arrel->addLayout(
            capcalera_producte_vardel(this, QStringLiteral("QUADRE DE COMANDAMENT"),
                                      QStringLiteral("Mira el PC per tu. Si tot està bé, no t'has de moure."),
                                      {com_funciona, boto_actualitzar_, tancar}));

        // Verdict band.
        banda_ = caixa_quadre(QStringLiteral("bandaVeredicte"), this, QStringLiteral("Veredicte.TFrame"));
        auto* banda = new QVBoxLayout(banda_);
        banda->setContentsMargins(18, 12, 18, 12);
        banda->setSpacing(4);
        titular_ = etiqueta_vardel(QStringLiteral("COMPROVANT EL PC..."),
                                   QStringLiteral("VeredicteTitol.TLabel"), banda_);
        segona_ = etiqueta_vardel(QStringLiteral("Vardel està reunint dades. No està modificant res."),
                                  QStringLiteral("VeredicteText.TLabel"), banda_);
        banda->addWidget(titular_);
        banda->addWidget(segona_);
        arrel->addWidget(banda_);

        // Gauges.
        auto* indicadors = new QGridLayout;
        indicadors->setSpacing(10);
        struct DefIndicador {
            const char* clau;
            QString titol, unitat, mode;
        };
        // The keys are the ones `refresh_visuals` looks up with `at()`, which throws on a missing
        // key, so a renamed key must change in both places. The order here is the order of the
        // columns.
        const std::array<DefIndicador, 5> defs{{
            {"cpu", QStringLiteral("CPU"), QStringLiteral("%"), QStringLiteral("high_bad")},
            {"temp", QStringLiteral("TEMPERATURA"), QStringLiteral("°C"), QStringLiteral("temperature")},
            {"ram", QStringLiteral("MEMÒRIA RAM"), QStringLiteral("%"), QStringLiteral("high_bad")},
            {"disk", QStringLiteral("DISC C:"), QStringLiteral("%"), QStringLiteral("high_bad")},
            {"battery", QStringLiteral("BATERIA"), QStringLiteral("%"), QStringLiteral("battery")},
        }};
        for (int i = 0; i < static_cast<int>(defs.size()); ++i) {
            const auto& def = defs[static_cast<size_t>(i)];
            QFrame* caixa = caixa_quadre(QStringLiteral("caixaIndicador"), this);
            auto* v = new QVBoxLayout(caixa);
            v->setContentsMargins(4, 6, 4, 8);
            v->setSpacing(4);
            auto* indicador = new RellotgeVardel(caixa, def.titol, def.unitat, def.mode);
            v->addWidget(indicador, 0, Qt::AlignHCenter);
            indicadors_[QString::fromLatin1(def.clau)] = indicador;
            // Only the temperature can be read again on its own. `refresh_visuals` decides on each
            // pass whether this button shows, what it says and whether it is enabled.
            if (QLatin1StringView(def.clau) == QLatin1StringView("temp")) {
                boto_temperatura_ = new QPushButton(QStringLiteral("TORNAR A LLEGIR"), caixa);
                connect(boto_temperatura_, &QPushButton::clicked, this, [this] { reintentar_temperatura(); });
                v->addWidget(boto_temperatura_, 0, Qt::AlignHCenter);
            }
            // Keeps the gauge at the top of its box, so the five line up although the temperature
            // box also holds a button.
            v->addStretch(1);
            indicadors->addWidget(caixa, 0, i);
            indicadors->setColumnStretch(i, 1);
        }
        arrel->addLayout(indicadors);

        // Status cards.
        auto* targetes = new QGridLayout;
        targetes->setSpacing(10);
        // As with the gauges, these keys must match the ones given to `card_set`.
        const std::array<std::pair<const char*, QString>, 4> cards{{
            {"network", QStringLiteral("XARXA")},
            {"security", QStringLiteral("SEGURETAT")},
            {"windows", QStringLiteral("WINDOWS")},
            {"hardware", QStringLiteral("MAQUINARI")},
        }};
        for (int i = 0; i < 4; ++i) {
            const auto& [clau, titol] = cards[static_cast<size_t>(i)];
            auto targeta = _dash_status_card(this, titol);
            targetes_[QString::fromLatin1(clau)] = targeta;
            targetes->addWidget(targeta.marc, 0, i);
            targetes->setColumnStretch(i, 1);
        }
        arrel->addLayout(targetes);

        // Alerts.
        QFrame* avisos = caixa_quadre(QStringLiteral("panellAvisos"), this);
        auto* av = new QVBoxLayout(avisos);
        av->setContentsMargins(16, 12, 16, 12);
        av->setSpacing(6);
        auto* cap_avisos = new QHBoxLayout;
        QLabel* titol_avisos =
            etiqueta_vardel(QStringLiteral("AVISOS VARDEL"), QStringLiteral("AvisosTitol.TLabel"), avisos);
        QLabel* ajuda = etiqueta_vardel(
            QStringLiteral("Clica un avís i Vardel et porta directament al mòdul corresponent."),
            QStringLiteral("AvisosAjuda.TLabel"), avisos);
        cap_avisos->addWidget(titol_avisos);
        cap_avisos->addSpacing(12);
        cap_avisos->addWidget(ajuda, 1);
        av->addLayout(cap_avisos);

        auto* desplacament = new QScrollArea(avisos);
        desplacament->setWidgetResizable(true);
        desplacament->setFrameShape(QFrame::NoFrame);
        aplicar_estil(desplacament, QStringLiteral("Transparent"));
        focus_segons_contingut(desplacament);
        auto* llista = new QWidget;
        llista->setObjectName(QStringLiteral("llistaAvisos"));
        aplicar_estil(llista, QStringLiteral("LlistaAvisos.TFrame"));
        llista_ = new QVBoxLayout(llista);
        llista_->setContentsMargins(0, 4, 0, 0);
        llista_->setSpacing(6);
        // The two messages stay in the list for the window's whole life and are only hidden or
        // shown. `nova_fila` also takes the parent of `missatge_1_` as the parent for new rows, so
        // they must exist before the first row.
        missatge_1_ = etiqueta_vardel(QString(), QStringLiteral("AvisosMissatge.TLabel"), llista);
        missatge_2_ = etiqueta_vardel(QString(), QStringLiteral("AvisosNota.TLabel"), llista);
        missatge_1_->hide();
        missatge_2_->hide();
        llista_->addWidget(missatge_1_);
        llista_->addWidget(missatge_2_);
        llista_->addStretch(1);
        desplacament->setWidget(llista);
        av->addWidget(desplacament, 1);
        // The alerts panel is the one item here with a stretch factor, so it takes the spare
        // height.
        arrel->addWidget(avisos, 1);

        // `close()` passes through `closeEvent`, so Escape stops the timer and the callbacks as
        // the close box does.
        auto* escapar = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(escapar, &QShortcut::activated, this, [this] { close(); });
    }

    // The one source of time for every call on `temps_`, so that starts and arrivals are measured
    // on the same clock.
    TemporitzadorsQuadre::Instant ara() const { return Rellotge::actual().monotonic(); }

    void reintentar_temperatura() { start_temperature(true); }

    // Returns silently for a key that is not in the table. A failure while opening becomes a
    // message and leaves the dashboard running.
    void go(const QString& modul) {
        const auto obridor = obridor_quadre_vardel(modul);
        if (!obridor) return;
        try {
            // The dashboard comes back to the front when the module it opened closes.
            obrir_des_de_vardel(this, [&] { (*obridor)(parentWidget()); });
        } catch (...) {
            missatge_avis(this, QStringLiteral("Vardel"),
                          QStringLiteral("No s'ha pogut obrir el mòdul:\n") + text_excepcio_actual());
        }
    }

    // The level styles the value label alone; the detail text keeps its look. `clau` must be one
    // of the four card keys, since `at()` throws otherwise.
    void card_set(const QString& clau, const EstatTargeta& estat) {
        const auto& t = targetes_.at(clau);
        t.valor->setText(estat.valor);
        aplicar_nivell(t.valor, estat.nivell);
        t.detall->setText(estat.detall);
    }

    // Shows the verdict, then fits the rows to the alerts in three steps: drop the surplus, add
    // what lacks, rewrite every row. The two messages appear only when there are no alerts.
    void rebuild_alerts(const AvaluacioQuadre& avaluacio) {
        const QString nivell = nivell_veredicte_quadre(avaluacio.level);
        aplicar_nivell(banda_, nivell);
        titular_->setText(avaluacio.summary);
        aplicar_nivell(titular_, nivell);
        segona_->setText(
            QStringLiteral("Vardel només observa. Qualsevol acció que modifiqui Windows continua requerint "
                           "confirmació explícita."));

        // Rows are reused in place: the list never flickers when the alerts stay the same.
        const auto& avisos = avaluacio.alerts;
        // Rows leave from the end: with four rows and two alerts, rows 3 and 2 are retired and
        // rows 0 and 1 are rewritten below. This keeps each index in `files_` equal to the row's
        // position in the layout.
        while (files_.size() > avisos.size()) {
            retirar_fila(files_.back().marc);
            files_.pop_back();
        }
        while (files_.size() < avisos.size()) files_.push_back(nova_fila());
        for (size_t i = 0; i < avisos.size(); ++i) {
            const auto& avis = avisos[i];
            const auto& fila = files_[i];
            // Any level other than `ATENCIO` is shown as `VIGILAR`, so a new level needs its own
            // case here.
            const bool atencio = avis.level == u"ATENCIO";
            fila.marca->setText(atencio ? QStringLiteral("● ATENCIÓ") : QStringLiteral("● VIGILAR"));
            aplicar_nivell(fila.marca, atencio ? QStringLiteral("ATENCIO") : QStringLiteral("VIGILAR"));
            fila.text->setText(avis.text);
            // The button reads this property at the moment of the click, so a reused row opens the
            // module of the alert it shows now, not of the one it was created for.
            fila.boto->setProperty("modul", avis.module);
        }

        if (!avisos.empty()) {
            missatge_1_->hide();
            missatge_2_->hide();
            return;
        }
        // No alerts does not yet mean that all is well: while checks are missing, the list must
        // not claim that nothing needs attention.
        if (avaluacio.level == NivellQuadre::INCOMPLET) {
            missatge_1_->setText(
                QStringLiteral("ℹ Encara falten algunes comprovacions abans de donar el PC per bo."));
            aplicar_nivell(missatge_1_, QStringLiteral("INFO"));
            missatge_2_->setText(QStringLiteral("Espera que acabi la comprovació o prem ACTUALITZAR ESTAT."));
        } else {
            missatge_1_->setText(QStringLiteral("✓ No hi ha res que requereixi la teva atenció."));
            aplicar_nivell(missatge_1_, QStringLiteral("OK"));
            missatge_2_->setText(QStringLiteral("Jo ho deixaria així."));
        }
        missatge_1_->show();
        missatge_2_->show();
    }

    // The row's button may be the one whose click is running: its module's box turns the
    // event loop and a tick rebuilds the rows meanwhile. A row goes with deleteLater, and not
    // before every click has returned.
    void retirar_fila(QFrame* marc) {
        llista_->removeWidget(marc);
        marc->hide();
        // While a click is running the row is only hidden and put aside; `clic_fila` deletes it
        // when the last click returns. The layout has already let it go, so the remaining rows
        // close up at once.
        if (clics_en_curs_ > 0)
            retirades_.emplace_back(marc);
        else
            marc->deleteLater();
    }

    void clic_fila(const QString& modul) {
        // `go` may turn the event loop, and the dashboard can be closed and destroyed meanwhile.
        // After that no member may be touched, not even the counter, hence the test right after
        // the call.
        const QPointer<QuadreComandament> viu(this);
        ++clics_en_curs_;
        go(modul);
        if (!viu) return;
        // Clicks can nest. With two running the counter is 2: the inner one leaves it at 1 and
        // returns, and the outer one reaches 0 and deletes the rows put aside.
        if (--clics_en_curs_ > 0) return;
        for (const QPointer<QFrame>& fila : retirades_)
            if (fila) fila->deleteLater();
        retirades_.clear();
    }

    // Makes an empty row, already placed in the layout. The caller must append it to `files_` at
    // once, because the next row's position is taken from that size; `rebuild_alerts` then fills
    // in the texts and the key.
    FilaAvis nova_fila() {
        FilaAvis f;
        QWidget* llista = missatge_1_->parentWidget();
        f.marc = caixa_quadre(QStringLiteral("filaAvis"), llista, QStringLiteral("FilaAvis.TFrame"));
        auto* h = new QHBoxLayout(f.marc);
        h->setContentsMargins(12, 8, 10, 8);
        h->setSpacing(12);
        f.marca = etiqueta_vardel(QString(), QStringLiteral("AvisMarca.TLabel"), f.marc);
        // Applies the style now, so that the width below is measured with the label's final font
        // and not with the default one.
        f.marca->ensurePolished();
        // One fixed width for every mark makes the alert texts start at the same column. If a
        // digit is 7 pixels wide, that gives 7 * 12 + 8 = 92 pixels.
        f.marca->setFixedWidth(f.marca->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 12 + 8);
        f.text = etiqueta_vardel(QString(), QStringLiteral("AvisText.TLabel"), f.marc);
        f.text->setWordWrap(true);
        f.boto = new QPushButton(QStringLiteral("ANAR-HI"), f.marc);
        aplicar_estil(f.boto, QStringLiteral("AvisAnar.TButton"));
        // The slot captures the button pointer by value, since `f` is a local that is gone when
        // the click arrives.
        QPushButton* boto = f.boto;
        connect(boto, &QPushButton::clicked, this,
                [this, boto] { clic_fila(boto->property("modul").toString()); });
        h->addWidget(f.marca);
        h->addWidget(f.text, 1);
        h->addWidget(f.boto);
        // Rows go above the two messages and the final stretch.
        llista_->insertWidget(static_cast<int>(files_.size()), f.marc);
        return f;
    }

    // Redraws everything from the stored facts and starts no probe, so the tick and both job
    // callbacks can call it whenever something changes.
    void refresh_visuals() {
        if (!live_comptat_) {
            // Once per live snapshot: five high readings are five ticks, not five repaints.
            cpu_high_count_ = comptar_cpu_alta(cpu_high_count_, live_.cpu);
            live_comptat_ = true;
        }
        auto posar = [](RellotgeVardel* r, const EstatIndicador& e) { r->set(e.valor, e.detall); };
        posar(indicadors_.at(QStringLiteral("cpu")), indicador_cpu(live_));
        // The two flags from `temps_` let the gauge tell a reading in progress or already tried
        // from one not yet attempted, which the stored facts alone may not show.
        const auto temperatura =
            indicador_temperatura(slow_, temps_.temperatura_ocupada(), temps_.temperatura_intentada());
        posar(indicadors_.at(QStringLiteral("temp")), temperatura.indicador);
        boto_temperatura_->setVisible(temperatura.boto_visible);
        boto_temperatura_->setText(temperatura.text_boto);
        boto_temperatura_->setEnabled(temperatura.boto_actiu);
        posar(indicadors_.at(QStringLiteral("ram")), indicador_memoria(live_));
        posar(indicadors_.at(QStringLiteral("disk")), indicador_disc(live_));
        posar(indicadors_.at(QStringLiteral("battery")), indicador_bateria(live_));

        card_set(QStringLiteral("network"), targeta_xarxa(live_));
        card_set(QStringLiteral("security"), targeta_seguretat(slow_));
        card_set(QStringLiteral("windows"), targeta_windows(slow_));
        card_set(QStringLiteral("hardware"), targeta_maquinari(slow_));

        // Comes after the CPU count is updated at the top, because the alerts depend on that count
        // as well as on both sets of facts.
        rebuild_alerts(avaluar_quadre_vardel(live_, slow_, cpu_high_count_));
    }

    static constexpr int PERIODE_CUA_MS = static_cast<int>(QUADRE_PERIODE_CUA.count());

    // Does nothing when `temps_` refuses the start. Once accepted, the refresh button stays
    // disabled until `slow_rebut`, which both the success and the error callback reach, so a
    // failed job cannot leave it disabled.
    void start_slow(bool forcat) {
        if (!temps_.iniciar_lent(forcat, ara())) return;
        desactivar_boto(boto_actualitzar_);
        iniciar_treball<InstantaniaLenta>(
            this, QStringLiteral("VardelQuadreSlow"), PERIODE_CUA_MS,
            [](CanalTreball<SenseProgres>&) { return _dash_slow_status_windows(); },
            {{},
             [this](InstantaniaLenta lenta) { slow_rebut(&lenta); },
             [this](const QString&) { slow_rebut(nullptr); }});
    }

    // A failed probe (no value) leaves the previous slow facts on screen.
    void slow_rebut(const InstantaniaLenta* lenta) {
        if (!alive_) return;
        // The arrival is recorded and the button enabled for a failed probe too, so the user can
        // ask again.
        temps_.lent_rebut(ara());
        boto_actualitzar_->setEnabled(true);
        if (lenta != nullptr) fusionar_lent(slow_, *lenta);
        refresh_visuals();
        // The probe itself asks for this retry and suggests the delay. The timer has `this` as
        // context, so it dies with the window; the `alive_` test covers a window closed but not
        // yet destroyed.
        if (lenta != nullptr && lenta->defender_retry_needed) {
            QTimer::singleShot(retard_reintent_defender(lenta->defender_retry_after_ms), this, [this] {
                if (alive_) start_slow(true);
            });
        }
    }

    void start_temperature(bool forcat) {
        if (!temps_.iniciar_temperatura(forcat, ara())) return;
        // Redraws after `temps_` has accepted the start and before the job runs, so that the gauge
        // and its button show the reading in progress.
        refresh_visuals();
        iniciar_treball<LecturaTemperaturaQuadre>(
            this, QStringLiteral("VardelTemperatura"), PERIODE_CUA_MS,
            [](CanalTreball<SenseProgres>&) {
                // A failure becomes a reading that carries the error text, so it is merged and
                // shown. This differs from the slow probe, where a failure leaves the stored facts
                // as they were.
                try {
                    return lectura_temperatura_quadre(_dash_temperature_windows());
                } catch (const std::exception& e) {
                    return lectura_temperatura_quadre_fallada(qs(e.what()));
                } catch (...) {
                    return lectura_temperatura_quadre_fallada(QStringLiteral("error inesperat"));
                }
            },
            {{},
             [this](LecturaTemperaturaQuadre lectura) { temperatura_rebuda(lectura); },
             [this](const QString& text) { temperatura_rebuda(lectura_temperatura_quadre_fallada(text)); }});
    }

    void temperatura_rebuda(const LecturaTemperaturaQuadre& lectura) {
        if (!alive_) return;
        // Recorded before the redraw, which asks `temps_` whether a reading is still running.
        temps_.temperatura_rebuda(ara());
        fusionar_temperatura(slow_, lectura);
        refresh_visuals();
    }

    // Passes the previous counters and their time to the snapshot, then stores the new ones for
    // the next tick. Storing them first would compare the snapshot with itself.
    void tick() {
        if (!alive_) return;
        live_ = _dash_live_snapshot(prev_net_, prev_time_);
        prev_net_ = live_.net_counter;
        prev_time_ = live_.net_time;
        // Marks the new snapshot as not yet counted. Without it the CPU count would stay at its
        // first value.
        live_comptat_ = false;
        refresh_visuals();
        // Unforced starts: `temps_` decides on each tick whether either job is due.
        start_slow(false);
        start_temperature(false);
    }

    // Restarts the two background jobs only; the live values change with the next tick.
    void manual_refresh() {
        temps_.oblidar_lent();
        start_slow(true);
        start_temperature(true);
    }

    // False from the moment the window begins to close, and not set back.
    bool alive_ = true;
    InstantaniaViva live_;
    // The slow facts and the temperature together. `slow_rebut` and `temperatura_rebuda` each
    // merge their own part, so one arriving does not wait for the other.
    VistaLentaQuadre slow_;
    std::optional<std::pair<unsigned long long, unsigned long long>> prev_net_;
    std::optional<double> prev_time_;
    int cpu_high_count_ = 0;
    // Whether `live_` is already in `cpu_high_count_`. It starts false so that the opening
    // snapshot is counted.
    bool live_comptat_ = false;
    TemporitzadorsQuadre temps_;

    QTimer* tick_ = nullptr;
    QPushButton* boto_actualitzar_ = nullptr;
    QPushButton* boto_temperatura_ = nullptr;
    QFrame* banda_ = nullptr;
    QLabel* titular_ = nullptr;
    QLabel* segona_ = nullptr;
    std::map<QString, RellotgeVardel*> indicadors_;
    std::map<QString, TargetaQuadre> targetes_;
    QVBoxLayout* llista_ = nullptr;
    QLabel* missatge_1_ = nullptr;
    QLabel* missatge_2_ = nullptr;
    // Entry i shows alert i and sits at index i of `llista_`.
    std::vector<FilaAvis> files_;
    int clics_en_curs_ = 0;
    // Rows retired during a click. The guarded pointers turn null if a row is destroyed earlier,
    // so it is not deleted twice.
    std::vector<QPointer<QFrame>> retirades_;
};

}  // namespace

void obrir_quadre_comandament_vardel(QWidget* parent) {
    auto* quadre = new QuadreComandament(parent);
    quadre->show();
    QPointer<QWidget> viu(quadre);
    // The window is the timer's context, so the call is dropped if it is destroyed within the 80
    // ms.
    QTimer::singleShot(80, quadre, [viu] {
        if (viu) _centrar_i_maximitzar_vardel(viu);
    });
}

}  // namespace vardel
