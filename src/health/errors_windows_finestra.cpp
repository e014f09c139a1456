// The Windows errors window: the five priorities above the groups, period and filter choices,
// the message window and the investigations. It reads on a worker with the visible sequence
// of a reading on the window's thread: status, controls disabled, tables repainted at the end.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

#include "comu/accessibilitat.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/taula_vardel.h"
#include "comu/treball.h"
#include "health/errors_windows.h"
#include "health/errors_windows_finestres.h"
#include "health/errors_windows_investigacio.h"
#include "health/obridors.h"

namespace vardel {

namespace {

const QString TITOL_ERROR = QStringLiteral("Vardel - Errors Windows");

// The newest errors the window reads one by one of its period; the older ones come counted by
// group, as many groups at most.
constexpr int MAXIM_ERRORS = 800;

// What one reading hands from the worker to the window. When `error` is set the groups stay empty,
// and `dies` still tells which period was asked for, which acabar_lectura compares with the period
// box.
struct LecturaErrors {
    int dies = 7;
    AbastErrorsWindows abast;
    std::vector<GrupErrorsWindows> grups;
    std::optional<QString> error;
};

// Takes the first word of a period's text as its days: "14 dies" gives 14. A text that does not
// start with a number makes toInt give 0, and 0 or a number outside the list falls back to 7, so a
// new entry of the period box must be added here too.
int dies_de_periode(const QString& text) {
    const int n = text.section(u' ', 0, 0).toInt();
    return (n == 1 || n == 3 || n == 7 || n == 14 || n == 30) ? n : 7;
}

// Everything shown comes from one finished reading: `grups_`, `dies_grups_`, `abast_grups_` and
// `prioritats_` are replaced together in acabar_lectura. The rows of both tables hold an index
// into `grups_` or `prioritats_`, so a vector that changes needs its table painted again, or a
// selected row would open another entry.
class FinestraErrorsWindows : public QWidget {
public:
    // Qt::Window makes it a window of its own although it has a parent, which still destroys it
    // when it goes. Closing it deletes the object, so a pointer to it kept elsewhere needs a
    // QPointer.
    explicit FinestraErrorsWindows(QWidget* pare) : QWidget(pare, Qt::Window) {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Vardel - Errors de Windows"));
        resize(1280, 700);
        setMinimumSize(940, 540);
        construir();
    }

    void llegir() {
        // One reading at a time: the flag stays set until acabar_lectura clears it, whether the
        // reading succeeded or failed.
        if (ocupat_) return;
        ocupat_ = true;
        estat_->setText(QStringLiteral("Llegint errors de Windows..."));
        desactivar_boto(analitzar_);
        desactivar_boto(filtre_);
        // Only the table of groups is emptied here. `grups_`, `prioritats_` and the table of
        // priorities keep the earlier reading until the new one ends, so a priority can still be
        // investigated meanwhile with the data it was computed from.
        taula_grups_->buidar();
        // The period is read here, on the window's thread, and the worker gets a plain number:
        // widgets must not be touched from another thread.
        const int dies = dies_de_periode(periode_->currentText());
        iniciar_treball<LecturaErrors, QString>(
            this, QStringLiteral("VardelErrorsWindows"), 100,
            [dies](CanalTreball<QString>& canal) {
                LecturaErrors r;
                r.dies = dies;
                auto lectura = llegir_errors_windows(dies, MAXIM_ERRORS);
                r.error = lectura.error;
                // The limit must be the same one given to llegir_errors_windows, since the
                // coverage is judged against it.
                r.abast = abast_errors_windows(lectura.dades, MAXIM_ERRORS);
                if (!r.error) {
                    // The order matters: the two marks and the disk names are written into the
                    // groups, so the groups have to exist first. The raw events are dropped when
                    // the work ends; the window keeps the groups and the coverage.
                    r.grups = agrupar_errors_windows(lectura.dades);
                    marcar_patron_excepcions_aplicacions(r.grups);
                    marcar_recomptes_minims(r.grups, r.abast);
                    // A driver's events name their disk by its number alone: the disk map says
                    // which disk that is.
                    if (algun_grup_de_disc(r.grups)) {
                        // The disk map is a further reading, done just when some group needs it.
                        // The text replaces the status through `en_progres` while it lasts.
                        canal.progres(QStringLiteral("Identificant els discos que nomenen els errors..."));
                        identificar_discos_errors(r.grups, lectors_investigacio_vardel().mapa_discos());
                    }
                }
                return r;
            },
            {.en_progres = [this](const QString& text) { estat_->setText(text); },
             .en_fet = [this](LecturaErrors r) { acabar_lectura(std::move(r)); },
             .en_error =
                 [this, dies](const QString& text) {
                     // A failure of the work itself ends like a failed reading, so the controls
                     // come back and the error is shown. `dies` has to be filled in: with the
                     // default 7 and the box at "30 dies", acabar_lectura would see 30 != 7 and
                     // start another reading after every failure.
                     LecturaErrors r;
                     r.dies = dies;
                     r.error = text;
                     acabar_lectura(std::move(r));
                 }});
    }

private:
    void construir() {
        auto* arrel = new QVBoxLayout(this);
        arrel->setContentsMargins(18, 16, 18, 14);
        arrel->setSpacing(6);
        arrel->addWidget(etiqueta_vardel(QStringLiteral("ERRORS DE WINDOWS — NOMÉS LECTURA"),
                                         QStringLiteral("Title.TLabel"), this));
        arrel->addWidget(etiqueta_llarga(
            QStringLiteral(
                "Vardel agrupa errors, ordena prioritats i investiga la família seleccionada fins al mòdul "
                "on es pot actuar. Des d'aquesta pantalla només llegeix: no repara ni modifica res."),
            QStringLiteral("Subtitle.TLabel"), this));

        auto* controls = new QHBoxLayout;
        QLabel* nom_periode =
            etiqueta_vardel(QStringLiteral("Període:"), QStringLiteral("CardSmall.TLabel"), this);
        controls->addWidget(nom_periode);
        periode_ = new QComboBox(this);
        anomenar_per_etiqueta(nom_periode, periode_);
        periode_->setObjectName(QStringLiteral("periode"));
        periode_->addItems({QStringLiteral("1 dia"), QStringLiteral("3 dies"), QStringLiteral("7 dies"),
                            QStringLiteral("14 dies"), QStringLiteral("30 dies")});
        // Index 2 is "7 dies", the same as the defaults of `dies_grups_` and dies_de_periode. No
        // signal of this box is connected: a new period takes effect with the button, or at the
        // end of a reading in progress.
        periode_->setCurrentIndex(2);
        controls->addWidget(periode_);
        QLabel* nom_filtre =
            etiqueta_vardel(QStringLiteral("Filtre:"), QStringLiteral("CardSmall.TLabel"), this);
        controls->addWidget(nom_filtre);
        filtre_ = new QComboBox(this);
        anomenar_per_etiqueta(nom_filtre, filtre_);
        filtre_->setObjectName(QStringLiteral("filtre"));
        // The three criteria are the very constants criteri_error_windows puts in its label,
        // because pintar_grups compares this text with the label. "TOTS" is no label; it lets all
        // groups through.
        filtre_->addItems(
            {QStringLiteral("TOTS"), CRITERI_ERRORS_REVISAR, CRITERI_ERRORS_VIGILAR, CRITERI_ERRORS_BAIXA});
        filtre_->setMinimumContentsLength(18);
        controls->addWidget(filtre_);
        auto* estat = new EtiquetaEstat(QStringLiteral("Preparat."), QStringLiteral("Subtitle.TLabel"), this, true);
        estat->setObjectName(QStringLiteral("estat"));
        estat->limitar_linies(LINIES_ESTAT);
        estat_ = estat;
        controls->addWidget(estat_, 1);
        controls->addWidget(boto_tancar(this));
        analitzar_ = new QPushButton(QStringLiteral("Analitzar errors"), this);
        controls->addWidget(analitzar_);
        arrel->addLayout(controls);

        arrel->addWidget(etiqueta_vardel(QStringLiteral("VARDEL — PRIORITAT D'INVESTIGACIÓ"),
                                         QStringLiteral("Subtitle.TLabel"), this));
        QFrame* marc_p = panell_vardel(this);
        auto* dins_p = new QVBoxLayout(marc_p);
        dins_p->setContentsMargins(8, 8, 8, 8);
        // The columns follow the order of `f.valors` in pintar_prioritats: moving, adding or
        // removing one here needs the same change there.
        taula_prioritats_ = new TaulaVardel(
            {{QStringLiteral("ordre"), QStringLiteral("#"), 45, Alineacio::Centre},
             {QStringLiteral("area"), QStringLiteral("Àrea"), 120, Alineacio::Centre},
             {QStringLiteral("problema"), QStringLiteral("Què convé mirar"), 230, Alineacio::Esquerra},
             {QStringLiteral("vegades"), QStringLiteral("Vegades"), 80, Alineacio::Centre},
             {QStringLiteral("ids"), QStringLiteral("ID"), 110, Alineacio::Centre},
             {QStringLiteral("que_fer"), QStringLiteral("Per què"), 650, Alineacio::Esquerra}},
            marc_p);
        taula_prioritats_->setObjectName(QStringLiteral("prioritats"));
        taula_prioritats_->vista()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const int fila = taula_prioritats_->vista()->fontMetrics().height() + 8;
        // Room for six lines, the header and the five priorities pintar_prioritats asks for at
        // most, as the vertical scroll bar is off. With a font height of 16, `fila` is 24 and the
        // table 24 * 6 + 6 = 150 pixels high. Asking for more priorities needs a taller table, or
        // the last ones would be out of sight.
        taula_prioritats_->setFixedHeight(fila * 6 + 6);
        dins_p->addWidget(taula_prioritats_);
        arrel->addWidget(marc_p);

        auto* nota = new QHBoxLayout;
        nota->addWidget(
            etiqueta_llarga(
                QStringLiteral("Prioritat = què convé investigar primer; no és una mesura exacta de "
                               "gravetat. En aquest historial, taronja = investigar; vermell només queda "
                               "per casos clarament greus."),
                QStringLiteral("CardSmall.TLabel"), this),
            1);
        auto* investigar = new QPushButton(QStringLiteral("Investigar prioritat"), this);
        nota->addWidget(investigar);
        arrel->addLayout(nota);

        QFrame* marc_g = panell_vardel(this);
        auto* dins_g = new QVBoxLayout(marc_g);
        dins_g->setContentsMargins(8, 8, 8, 8);
        // Same order as `f.valors` in pintar_grups.
        taula_grups_ = new TaulaVardel(
            {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 120, Alineacio::Centre},
             {QStringLiteral("vegades"), QStringLiteral("Vegades"), 75, Alineacio::Centre},
             {QStringLiteral("nivell"), QStringLiteral("Nivell"), 90, Alineacio::Centre},
             {QStringLiteral("origen"), QStringLiteral("Origen"), 210, Alineacio::Esquerra},
             {QStringLiteral("id"), QStringLiteral("ID"), 70, Alineacio::Centre},
             {QStringLiteral("registre"), QStringLiteral("Registre"), 95, Alineacio::Centre},
             {QStringLiteral("ultim"), QStringLiteral("Últim"), 145, Alineacio::Centre},
             {QStringLiteral("resum"), QStringLiteral("Resum"), 620, Alineacio::Esquerra}},
            marc_g);
        taula_grups_->setObjectName(QStringLiteral("grups"));
        dins_g->addWidget(taula_grups_);
        arrel->addWidget(marc_g, 1);

        auto* peu = new QHBoxLayout;
        explicacio_ =
            etiqueta_llarga(QStringLiteral("Selecciona una línia per veure l'explicació de Vardel."),
                            QStringLiteral("CardSmall.TLabel"), this);
        explicacio_->setObjectName(QStringLiteral("explicacio"));
        peu->addWidget(explicacio_, 1);
        auto* veure = new QPushButton(QStringLiteral("Veure missatge"), this);
        peu->addWidget(veure);
        arrel->addLayout(peu);

        // The signals are connected once all the widgets exist. Filling the filter box already
        // changes its index from -1 to 0; connected earlier, that would run aplicar_filtre while
        // `taula_grups_` is still null.
        connect(analitzar_, &QPushButton::clicked, this, [this] { llegir(); });
        connect(filtre_, &QComboBox::currentIndexChanged, this, [this] { aplicar_filtre(); });
        connect(taula_grups_, &TaulaVardel::seleccio_canviada, this, [this] { seleccionar(); });
        connect(veure, &QPushButton::clicked, this, [this] { protegir([this] { veure_missatge(); }); });
        connect(investigar, &QPushButton::clicked, this,
                [this] { protegir([this] { investigar_prioritat(); }); });
        connect(taula_prioritats_, &TaulaVardel::fila_activada, this, [this](int fila) {
            protegir([this, fila] {
                // investigar_prioritat works on the selected row, not on the one activated, so the
                // row is selected first.
                taula_prioritats_->seleccionar_fila(fila);
                investigar_prioritat();
            });
        });
    }

    void protegir(const std::function<void()>& accio) { protegir_accio(this, TITOL_ERROR, accio); }

    // The single end of a reading, good or failed. `ocupat_` is cleared first because llegir
    // returns at once while it is set, and the last step may call it: if 7 days were read and the
    // box, which stays enabled, now says "30 dies", 30 != 7 starts a new reading. It stops when
    // the reading's days match the box.
    void acabar_lectura(LecturaErrors lectura) {
        ocupat_ = false;
        analitzar_->setEnabled(true);
        filtre_->setEnabled(true);
        LecturaErrors* r = &lectura;
        if (r->error) {
            // The groups of an earlier reading are no longer current: cleared with their priorities.
            grups_.clear();
            abast_grups_.clear();
            taula_prioritats_->buidar();
            prioritats_.clear();
            estat_->setText(estat_amb_motiu(QStringLiteral("No s'han pogut llegir els errors."), *r->error));
            missatge_error(this, TITOL_ERROR, *r->error);
        } else {
            // The groups are stored before anything is painted, since pintar_prioritats and
            // pintar_grups work from `grups_`. The days are those that were read, not what the box
            // says now.
            grups_ = std::move(r->grups);
            dies_grups_ = r->dies;
            abast_grups_ = text_abast_errors_windows(r->abast);
            pintar_prioritats();
            // These totals cover all groups, whatever the filter. With 3 REVISAR, 4 VIGILAR and 5
            // BAIXA PRIORITAT and the filter at VIGILAR, the status shows 12 groups, 4 of them
            // painted, and still 3, 4 and 5.
            int revisar = 0, vigilar = 0, baixa = 0;
            for (const auto& g : grups_) {
                const QString e = criteri_error_windows(g).label;
                revisar += e == CRITERI_ERRORS_REVISAR;
                vigilar += e == CRITERI_ERRORS_VIGILAR;
                baixa += e == CRITERI_ERRORS_BAIXA;
            }
            const int mostrats = pintar_grups();
            // A reading that reached its limit says so where its count stands.
            QString llegits = text_esdeveniments_llegits(r->abast);
            if (!abast_grups_.isEmpty()) llegits += QStringLiteral(" · ") + abast_grups_;
            estat_->setText(
                QStringLiteral("%1 · %2 grups totals · mostrats: %3 · REVISAR: %4 "
                               "· VIGILAR: %5 · BAIXA PRIORITAT: %6")
                    .arg(llegits)
                    .arg(grups_.size())
                    .arg(mostrats)
                    .arg(revisar)
                    .arg(vigilar)
                    .arg(baixa));
        }
        // A period chosen while reading is read now.
        if (dies_de_periode(periode_->currentText()) != r->dies) llegir();
    }

    // The priorities are computed from all groups: the filter acts on the lower table alone, so
    // changing it leaves this one as it is.
    void pintar_prioritats() {
        taula_prioritats_->buidar();
        prioritats_ = construir_prioritats_errors(grups_, 5);
        std::vector<FilaTaula> files;
        for (size_t i = 0; i < prioritats_.size(); ++i) {
            const auto& p = prioritats_[i];
            QStringList ids;
            for (int id : p.ids) ids << QString::number(id);
            FilaTaula f;
            f.valors = {
                QString::number(p.priority),    p.area,       p.name, text_recompte(p.count, p.count_minimum),
                ids.join(QStringLiteral(", ")), p.explanation};
            // The position in `prioritats_`, which investigar_prioritat reads back to find the
            // entry.
            f.registre = static_cast<int>(i);
            files.push_back(std::move(f));
        }
        taula_prioritats_->afegir_files(std::move(files));
    }

    // Repaints the groups that pass the filter and returns how many they are, for the status text.
    int pintar_grups() {
        taula_grups_->buidar();
        const QString filtre = filtre_->currentText();
        std::vector<FilaTaula> files;
        for (size_t i = 0; i < grups_.size(); ++i) {
            const auto& g = grups_[i];
            const auto c = criteri_error_windows(g);
            if (filtre != QLatin1StringView("TOTS") && c.label != filtre) continue;
            FilaTaula f;
            f.valors = {c.label,
                        text_recompte(g.count, g.count_minimum),
                        g.level,
                        g.provider,
                        QString::number(g.id),
                        g.log,
                        g.last_time,
                        resum_huma_error_windows(g)};
            // The position in `grups_`, not among the painted rows: if the filter hides group 0,
            // the first row carries 1. grup_seleccionat depends on it.
            f.registre = static_cast<int>(i);
            files.push_back(std::move(f));
        }
        // Counted before the move, as the vector's content is unspecified after it.
        const int n = static_cast<int>(files.size());
        taula_grups_->afegir_files(std::move(files));
        return n;
    }

    // Paints from the groups already in memory, without a new reading. With no groups the status
    // is left alone, so the reason of a failed reading, or the initial text, stays in view.
    void aplicar_filtre() {
        if (ocupat_) return;
        const int m = pintar_grups();
        // The groups shown are still those of a reading that may have stopped at its limit.
        if (!grups_.empty())
            estat_->setText((abast_grups_.isEmpty() ? QString() : abast_grups_ + QStringLiteral(" · ")) +
                            QStringLiteral("%1 grups totals · mostrats: %2 · filtre: %3")
                                .arg(grups_.size())
                                .arg(m)
                                .arg(filtre_->currentText()));
    }

    // Goes from the selected row through its `registre` to the group; null when no row is selected
    // or the index falls outside `grups_`. The pointer is good until `grups_` is replaced or
    // cleared, so whoever needs the group for longer must copy it.
    const GrupErrorsWindows* grup_seleccionat() const {
        const int f = taula_grups_->fila_seleccionada();
        if (f < 0) return nullptr;
        const int r = taula_grups_->fila(f).registre;
        if (r < 0 || static_cast<size_t>(r) >= grups_.size()) return nullptr;
        return &grups_[static_cast<size_t>(r)];
    }

    // Without a selection the last explanation stays on screen.
    void seleccionar() {
        const GrupErrorsWindows* g = grup_seleccionat();
        if (!g) return;
        const auto c = criteri_error_windows(*g);
        explicacio_->setText(
            QStringLiteral("%1 · ID %2 · %3 · %4").arg(g->provider).arg(g->id).arg(c.label, c.explanation));
    }

    void veure_missatge() {
        const GrupErrorsWindows* sel = grup_seleccionat();
        if (!sel) {
            missatge_info(this, QStringLiteral("Vardel"), QStringLiteral("Selecciona primer un error."));
            return;
        }
        // A copy, because the message window stays open while the main one can read again and
        // replace `grups_`; the pointer would then dangle. The button below captures this copy
        // too.
        const GrupErrorsWindows g = *sel;
        const auto c = criteri_error_windows(g);
        QWidget* w = finestra_secundaria(this, QStringLiteral("Vardel - Missatge d'error de Windows"),
                                         {900, 600}, {700, 450});
        auto* arrel = new QVBoxLayout(w);
        arrel->setContentsMargins(18, 16, 18, 14);
        arrel->addWidget(etiqueta_vardel(QStringLiteral("DETALL DE L'ERROR — NOMÉS LECTURA"),
                                         QStringLiteral("Title.TLabel"), w));
        auto* text = new QPlainTextEdit(w);
        text->setReadOnly(true);
        // Heading and value alternate, and the loop below takes them two by two: a new entry needs
        // both, or all the later headings and values change places.
        const QStringList parells = {QStringLiteral("CRITERI VARDEL:"),
                                     c.label,
                                     QStringLiteral("LECTURA VARDEL:"),
                                     resum_huma_error_windows(g),
                                     QStringLiteral("EXPLICACIÓ:"),
                                     c.explanation,
                                     QStringLiteral("ORIGEN:"),
                                     g.provider,
                                     QStringLiteral("EVENT ID:"),
                                     QString::number(g.id),
                                     QStringLiteral("REGISTRE:"),
                                     g.log,
                                     QStringLiteral("REPETICIONS:"),
                                     text_recompte(g.count, g.count_minimum),
                                     QStringLiteral("ÚLTIM REGISTRE:"),
                                     g.last_time,
                                     QStringLiteral("MISSATGE DE WINDOWS:"),
                                     g.message.isEmpty() ? QStringLiteral("(sense missatge)") : g.message};
        QStringList linies;
        // Joins the pairs with a blank line before each one but the first: the 9 pairs give 18
        // entries and 8 blank ones. `i + 1 < size` keeps `parells[i + 1]` within the list.
        for (qsizetype i = 0; i + 1 < parells.size(); i += 2) {
            if (i > 0) linies << QString();
            linies << parells[i] << parells[i + 1];
        }
        // As plain text, so that any markup in a message of Windows is shown literally instead of
        // being interpreted.
        text->setPlainText(linies.join(u'\n'));
        text->setStyleSheet(
            QStringLiteral("QPlainTextEdit{background:#11151c;color:#d7dde8;border:none;padding:10px;}"));
        arrel->addWidget(text, 1);
        auto* peu = new QHBoxLayout;
        peu->addStretch(1);
        peu->addWidget(boto_tancar(w));
        auto* inv = new QPushButton(QStringLiteral("INVESTIGAR AQUEST ERROR"), w);
        peu->addWidget(inv);
        arrel->addLayout(peu);
        // Becomes null if the main window is destroyed, and the click then does nothing. The
        // connection itself ends with `w`, its context object.
        QPointer<FinestraErrorsWindows> jo(this);
        connect(inv, &QPushButton::clicked, w, [jo, g] {
            if (!jo) return;
            jo->protegir([&] {
                // The family is worked out from the group shown here, while `grups_` and
                // `dies_grups_` are taken at the moment of the click and may come from a later
                // reading.
                const auto f = familia_error_windows(g);
                if (es_familia_deviceassociation(f.area, f.name)) {
                    obrir_investigacio_deviceassociation(jo, jo->dies_grups_);
                } else {
                    obrir_investigacio_prioritat(jo, f.area, f.name, g, jo->grups_, jo->dies_grups_);
                }
            });
        });
        w->show();
    }

    void investigar_prioritat() {
        const int f = taula_prioritats_->fila_seleccionada();
        // `f < 0` is tested first so that the table is not asked for a row that does not exist. A
        // negative `registre` turns into a huge size_t and fails the same comparison as one past
        // the end.
        if (f < 0 || static_cast<size_t>(taula_prioritats_->fila(f).registre) >= prioritats_.size()) {
            missatge_info(this, QStringLiteral("Vardel"),
                          QStringLiteral("Selecciona primer una prioritat de la taula de dalt."));
            return;
        }
        const auto& p = prioritats_[static_cast<size_t>(taula_prioritats_->fila(f).registre)];
        if (es_familia_deviceassociation(p.area, p.name)) {
            obrir_investigacio_deviceassociation(this, dies_grups_);
        } else {
            // A priority gathers the groups of a family, so there is no single group to pass; the
            // message window passes its own.
            obrir_investigacio_prioritat(this, p.area, p.name, std::nullopt, grups_, dies_grups_);
        }
    }

    QComboBox* periode_ = nullptr;
    QComboBox* filtre_ = nullptr;
    QLabel* estat_ = nullptr;
    QLabel* explicacio_ = nullptr;
    QPushButton* analitzar_ = nullptr;
    TaulaVardel* taula_prioritats_ = nullptr;
    TaulaVardel* taula_grups_ = nullptr;
    // True from the start of llegir until acabar_lectura; both run on the window's thread, so a
    // plain bool is enough.
    bool ocupat_ = false;
    std::vector<GrupErrorsWindows> grups_;
    // The period `grups_` was read with. The investigations get this one rather than the box's,
    // which may have changed since, so that they match the groups on screen.
    int dies_grups_ = 7;
    QString abast_grups_;  // what the reading of the groups covered, when it stopped at its limit
    std::vector<PrioritatErrorsWindows> prioritats_;
};

}  // namespace

// Opens a new window on each call and reads at once with the default period. The window is shown
// first, so the status of the reading is visible; it needs no owner here because it deletes itself
// when closed.
void veure_errors_windows(QWidget* parent) {
    auto* w = new FinestraErrorsWindows(parent);
    w->show();
    w->llegir();
}

}  // namespace vardel
