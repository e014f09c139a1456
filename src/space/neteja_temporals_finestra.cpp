#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <variant>

#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/treball.h"
#include "space/neteja_temporals.h"
#include "space/obridors.h"

namespace vardel {

namespace {

constexpr int PERIODE_MS = 120;

QString mida(long long bytes) {
    return bytes_humans(static_cast<double>(bytes));
}

bool protegit(const QString& nom) {
    for (const auto& [n, motiu] : TEMP_NETEJA_PROTEGITS) {
        if (n == nom) return true;
    }
    return false;
}

QString motiu(const QString& nom) {
    for (const auto& [n, m] : TEMP_NETEJA_PROTEGITS) {
        if (n == nom) return m;
    }
    return {};
}

QStringList text_resultat(const ResultatNetejaTemporals& r) {
    QStringList l;
    l << QStringLiteral("NETEJA ACABADA") << QString(14, u'=')
      << QStringLiteral("Fitxers eliminats: %1").arg(r.deleted_files)
      << QStringLiteral("Mida eliminada segons fitxers: %1").arg(mida(r.deleted_bytes))
      << QStringLiteral("Fitxers que Windows no ha deixat eliminar: %1").arg(r.failed_files);
    QString delta = QStringLiteral("no disponible");
    if (r.free_delta) {
        delta = (*r.free_delta >= 0 ? QStringLiteral("+") : QStringLiteral("-")) +
                mida(*r.free_delta >= 0 ? *r.free_delta : -*r.free_delta);
    }
    l << QStringLiteral("Canvi d'espai lliure del disc durant l'operació: ") + delta;
    const bool amb_errors = std::any_of(r.locations.begin(), r.locations.end(),
                                        [](const NetejaUbicacioTemporal& u) { return !u.errors.isEmpty(); });
    if (amb_errors) l << QStringLiteral("AVÍS: la neteja ha tingut errors; vegeu-los a cada ubicació.");
    l << QString() << QStringLiteral("DETALL PER UBICACIÓ") << QString(19, u'-');
    for (const NetejaUbicacioTemporal& u : r.locations) {
        l << (u.name.isEmpty() ? QStringLiteral("—") : u.name)
          << QStringLiteral("  Ruta: %1").arg(u.path.isEmpty() ? QStringLiteral("—") : u.path)
          << QStringLiteral("  Eliminats: %1 · %2").arg(u.deleted_files).arg(mida(u.deleted_bytes))
          << QStringLiteral("  No eliminats: %1").arg(u.failed_files)
          << QStringLiteral("  Enllaços/reparse ignorats: %1").arg(u.links_skipped);
        if (!u.errors.isEmpty()) {
            l << QStringLiteral("  Primers fitxers no tocats:");
            for (const QString& e : u.errors.mid(0, 12)) l << QStringLiteral("    • ") + e;
        }
        l << QString();
    }
    if (!r.report_path.isEmpty()) {
        l << QStringLiteral("INFORME DESAT:") << r.report_path;
    } else if (r.report_error) {
        l << QStringLiteral("AVÍS: no s'ha pogut desar l'informe:") << *r.report_error;
    }
    l << QString() << QStringLiteral("PROTEGITS EN AQUESTA NETEJA:") << QStringLiteral("• CrashDumps")
      << QStringLiteral("• WER en cua") << QStringLiteral("• Minidumps Windows") << QString()
      << QStringLiteral("Vardel no ha seguit enllaços, junctions ni reparse points.");
    return l;
}

using ProgresRun = std::variant<QString, ProgresNetejaTemporal>;

constexpr int AMPLADA_MAXIMA_NOTA = 460;

// A count as the module writes its counts: "3.138.769".
QString n(long long valor) {
    return numero_humans(static_cast<double>(valor));
}

class FinestraNetejaTemporals : public QWidget {
public:
    FinestraNetejaTemporals(QWidget* pare, std::function<void()> refrescar)
        : QWidget(pare, Qt::Window), refrescar_(std::move(refrescar)) {
        construir();
    }

    void previsualitzar(const QString& nom_fil = QStringLiteral("VardelTempPreview")) {
        if (ocupat_) return;
        posar_ocupat(true);
        aturar_->setEnabled(true);
        using ProgresPrevisio = std::variant<QString, ProgresMesura>;
        previsio_ = iniciar_treball<LecturaPrevisioNetejaTemporals, ProgresPrevisio>(
            this, nom_fil, PERIODE_MS,
            [](CanalTreball<ProgresPrevisio>& canal) {
                canal.progres(QStringLiteral("Analitzant candidats de més de 30 dies..."));
                return llegir_previsio_neteja_temporals(
                    30, [&canal](const ProgresMesura& p) { canal.progres(p); },
                    [&canal] { return canal.aturat(); });
            },
            {[this](const ProgresPrevisio& p) {
                 if (aturant_) return;
                 if (const auto* text = std::get_if<QString>(&p))
                     estat_->setText(*text);
                 else
                     estat_->setText(text_progres_mesura(std::get<ProgresMesura>(p)));
             },
             [this, nom_fil](LecturaPrevisioNetejaTemporals lectura) {
                 const std::vector<FilaNetejaTemporal>& files = lectura.rows;
                 const bool aturada = aturant_;
                 acabar_previsio();
                 pintar(files);
                 posar_ocupat(false);
                 if (aturada) {
                     estat_->setText(QStringLiteral("Anàlisi aturada per l'usuari: les xifres són parcials. Encara no "
                                                    "s'ha esborrat res."));
                     return;
                 }
                 if (files.empty() && !lectura.errors.isEmpty()) {
                     estat_->setText(
                         QStringLiteral("No s'ha pogut analitzar: %1").arg(lectura.errors.join(u' ')));
                     return;
                 }
                 // A location that could not be read is named: its zero is no finding.
                 QStringList no_llegides;
                 for (const FilaNetejaTemporal& f : files) {
                     if (!f.is_protected && !f.readable) no_llegides << f.name;
                 }
                 const QString llegides = no_llegides.isEmpty()
                                              ? QString()
                                              : QStringLiteral("No s'han pogut llegir: %1 (vegeu la nota).")
                                                    .arg(no_llegides.join(QStringLiteral(", ")));
                 // After a cleanup the line keeps saying what was deleted.
                 const bool amb_errors =
                     std::any_of(files.begin(), files.end(), [](const FilaNetejaTemporal& f) {
                         return !f.is_protected && (f.errors > 0 || !f.authorized);
                     });
                 if (nom_fil == QLatin1StringView("VardelTempPreviewPost")) {
                     // Said once when the cleanup already named the same locations.
                     const bool dit = no_llegides == no_llegides_neteja_;
                     estat_->setText(estat_neteja_ + QStringLiteral(" Candidats tornats a comptar.") +
                                     (llegides.isEmpty() || dit ? QString() : u' ' + llegides));
                 } else if (!llegides.isEmpty()) {
                     estat_->setText(QStringLiteral("Anàlisi acabada amb errors. ") + llegides +
                                     QStringLiteral(" Encara no s'ha esborrat res."));
                 } else if (amb_errors) {
                     estat_->setText(
                         QStringLiteral("Anàlisi acabada amb errors o ubicacions refusades (vegeu la nota "
                                        "de cada ubicació). Encara no s'ha esborrat res."));
                 } else {
                     estat_->setText(QStringLiteral("Anàlisi acabada. Encara no s'ha esborrat res."));
                 }
             },
             [this](const QString& error) {
                 acabar_previsio();
                 posar_ocupat(false);
                 estat_->setText(QStringLiteral("No s'ha pogut analitzar: %1").arg(error));
             }});
    }

    // Stops the count under way; what was counted is shown.
    void aturar() {
        if (!aturar_->isEnabled()) return;
        aturant_ = true;
        previsio_.aturar();
        desactivar_boto(aturar_);
        estat_->setText(QStringLiteral("Aturant l'anàlisi..."));
    }

    void netejar() {
        if (ocupat_) return;
        const QStringList noms = seleccionats();
        if (noms.isEmpty()) {
            missatge_info(this, QStringLiteral("Vardel"),
                          QStringLiteral("No hi ha cap ubicació seleccionada."));
            return;
        }
        long long fitxers = 0;
        long long bytes = 0;
        QStringList rutes;
        for (const QString& nom : noms) {
            const auto it = files_.find(nom);
            if (it == files_.end()) continue;
            fitxers += it->second.files;
            bytes += it->second.bytes;
            rutes << QStringLiteral("  • %1: %2").arg(nom, it->second.path);
        }
        if (fitxers == 0) {
            missatge_info(
                this, QStringLiteral("Vardel"),
                QStringLiteral("En les ubicacions seleccionades no hi ha cap fitxer de més de 30 dies per "
                               "netejar."));
            return;
        }
        QStringList text;
        text << QStringLiteral("Aquesta acció ESBORRARÀ PERMANENTMENT fitxers temporals de més de 30 dies.")
             << QString() << QStringLiteral("Ubicacions: ") + noms.join(QStringLiteral(", ")) << rutes
             << QStringLiteral("Candidats ara: %1 fitxer(s) · %2").arg(n(fitxers), mida(bytes)) << QString()
             << QStringLiteral("Vardel NO tocarà CrashDumps, Minidumps de Windows ni WER pendent.")
             << QStringLiteral("Els fitxers en ús o protegits es deixaran sense tocar.")
             << QStringLiteral("No se seguiran junctions ni enllaços.") << QString()
             << QStringLiteral("Vols continuar?");
        if (!pregunta_si_no(this, QStringLiteral("Vardel - Confirmar neteja"), text.join(u'\n'))) {
            estat_->setText(QStringLiteral("Cancel·lat. No s'ha esborrat res."));
            return;
        }
        posar_ocupat(true);
        progres_->setRange(0, static_cast<int>(std::min<long long>(fitxers, 1'000'000'000)));
        progres_->setValue(0);
        progres_->setVisible(true);
        iniciar_treball<ResultatNetejaTemporals, ProgresRun>(
            this, QStringLiteral("VardelTempClean"), PERIODE_MS,
            [noms](CanalTreball<ProgresRun>& canal) {
                canal.progres(QStringLiteral("Netejant només els fitxers autoritzats de més de 30 dies..."));
                return executar_neteja_temporals_controlada(
                    noms, 30, [&canal](const ProgresNetejaTemporal& p) { canal.progres(p); });
            },
            {[this](ProgresRun p) {
                 if (const auto* text = std::get_if<QString>(&p)) {
                     estat_->setText(*text);
                     return;
                 }
                 const auto& pr = std::get<ProgresNetejaTemporal>(p);
                 fets_per_lloc_[pr.lloc] = pr.deleted_files + pr.failed_files;
                 long long fets = 0;
                 for (const auto& [nom, n] : fets_per_lloc_) fets += n;
                 progres_->setValue(static_cast<int>(std::min<long long>(fets, progres_->maximum())));
                 estat_->setText(QStringLiteral("Netejant %1 · %2 fitxer(s) eliminats...")
                                     .arg(pr.lloc, n(pr.deleted_files)));
             },
             [this](ResultatNetejaTemporals r) { acabar_neteja(r); },
             [this](const QString& error) {
                 fets_per_lloc_.clear();
                 progres_->setVisible(false);
                 posar_ocupat(false);
                 estat_->setText(QStringLiteral("La neteja no s'ha pogut completar: %1").arg(error));
             }});
    }

private:
    struct Fila {
        QCheckBox* casella = nullptr;
        QLabel* fitxers = nullptr;
        QLabel* mida = nullptr;
        QLabel* nota = nullptr;
    };

    void construir() {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Vardel - Neteja controlada de temporals"));
        resize(1360, 820);
        setMinimumSize(1050, 650);
        // Shorter than its rows need (a laptop at 125 %), the body scrolls down, never squeezing
        // a location's row.
        auto* arrel = new QVBoxLayout(cos_desplacable(this));
        arrel->setContentsMargins(18, 16, 18, 14);
        arrel->setSpacing(8);
        arrel->addWidget(etiqueta_vardel(QStringLiteral("NETEJA CONTROLADA DE TEMPORALS >30 DIES"),
                                         QStringLiteral("Title.TLabel"), this));
        arrel->addWidget(etiqueta_llarga(
            QStringLiteral(
                "Vardel només permet netejar ubicacions temporals conegudes. TEMP usuari, TEMP Windows i D3D "
                "Shader Cache venen preseleccionats; WER arxivat és opcional. CrashDumps, WER pendent i "
                "Minidumps queden protegits."),
            QStringLiteral("Subtitle.TLabel"), this));

        auto* dalt = new QHBoxLayout;
        estat_ = new EtiquetaEstat(QStringLiteral("Preparat. Encara no s'ha esborrat res."),
                                   QStringLiteral("Subtitle.TLabel"), this, true);
        estat_->setObjectName(QStringLiteral("estat"));
        dalt->addWidget(estat_, 1);
        dalt->addWidget(boto_tancar(this));
        aturar_ = new QPushButton(QStringLiteral("Aturar"), this);
        aturar_->setEnabled(false);
        dalt->addWidget(aturar_);
        analitzar_ = new QPushButton(QStringLiteral("Tornar a analitzar"), this);
        dalt->addWidget(analitzar_);
        arrel->addLayout(dalt);

        auto* cartes = new QHBoxLayout;
        for (const QString& titol : {QStringLiteral("CANDIDATS"), QStringLiteral("MIDA CANDIDATA"),
                                     QStringLiteral("SELECCIONATS"), QStringLiteral("PROTEGITS")}) {
            auto* t = new TargetaResum(titol, this);
            t->setObjectName(QStringLiteral("targeta:") + titol);
            t->detall()->setMaximumWidth(280);
            targetes_.push_back(t);
            cartes->addWidget(t, 1);
        }
        arrel->addLayout(cartes);

        auto* panell = panell_vardel(this);
        auto* graella = new QGridLayout(panell);
        graella->setContentsMargins(14, 12, 14, 12);
        graella->setHorizontalSpacing(14);
        const QStringList capcaleres{QStringLiteral("Netejar"), QStringLiteral("Ubicació"),
                                     QStringLiteral("Ruta"),    QStringLiteral(">30 dies"),
                                     QStringLiteral("Mida"),    QStringLiteral("Nota")};
        for (int c = 0; c < capcaleres.size(); ++c)
            graella->addWidget(etiqueta_vardel(capcaleres[c], QStringLiteral("CardTitle.TLabel"), panell), 0,
                               c);
        // The rows are the known locations as they are now; the first preview fills them.
        std::vector<std::pair<QString, QString>> llocs;
        try {
            llocs = _llocs_temporals_vardel();
        } catch (...) {
        }
        int fila = 1;
        for (const auto& [nom, ruta] : llocs) {
            Fila f;
            f.casella = new QCheckBox(panell);
            f.casella->setObjectName(QStringLiteral("netejar:") + nom);
            // A tick chooses a deletion for good: it says of which location.
            f.casella->setAccessibleName(QStringLiteral("Netejar ") + nom);
            auto* etiqueta_nom = etiqueta_vardel(nom, QStringLiteral("TLabel"), panell);
            auto* etiqueta_ruta = new EtiquetaRetallada(QString(), ruta, panell);
            f.fitxers = etiqueta_vardel(QStringLiteral("—"), QStringLiteral("TLabel"), panell);
            f.mida = etiqueta_vardel(QStringLiteral("—"), QStringLiteral("TLabel"), panell);
            f.fitxers->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            f.mida->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            QString nota;
            if (protegit(nom)) {
                nota = QStringLiteral("PROTEGIT · ") + motiu(nom);
                f.casella->setEnabled(false);
            } else if (nom == QLatin1StringView("WER arxivat")) {
                nota = QStringLiteral("Opcional · són informes antics de diagnòstic.");
            } else if (TEMP_NETEJA_PRESELECCIONATS.contains(nom)) {
                nota = QStringLiteral("Preseleccionat · temporal/cau conegut.");
                f.casella->setChecked(true);
            } else {
                nota = QStringLiteral("No autoritzat en aquesta versió.");
                f.casella->setEnabled(false);
            }
            f.nota = etiqueta_llarga(nota, QStringLiteral("TLabel"), panell);
            f.fitxers->setObjectName(QStringLiteral("fitxers:") + nom);
            f.mida->setObjectName(QStringLiteral("mida:") + nom);
            f.nota->setObjectName(QStringLiteral("nota:") + nom);
            graella->addWidget(f.casella, fila, 0);
            graella->addWidget(etiqueta_nom, fila, 1);
            graella->addWidget(etiqueta_ruta, fila, 2);
            graella->addWidget(f.fitxers, fila, 3);
            graella->addWidget(f.mida, fila, 4);
            graella->addWidget(f.nota, fila, 5);
            connect(f.casella, &QCheckBox::toggled, this, [this] { resum_seleccio(); });
            ordre_ << nom;
            files_widgets_[nom] = f;
            posar_nota(f, nota);
            ++fila;
        }
        // The path takes what the other columns leave.
        graella->setColumnStretch(2, 1);
        // The figures keep their width; the path gives way.
        graella->setColumnMinimumWidth(3, 80);
        graella->setColumnMinimumWidth(4, 90);
        arrel->addWidget(panell);

        auto* accio = new QHBoxLayout;
        seleccio_ = etiqueta_vardel(QStringLiteral("La selecció es recalcula abans d'esborrar."),
                                    QStringLiteral("TLabel"), this);
        seleccio_->setObjectName(QStringLiteral("seleccio"));
        accio->addWidget(seleccio_, 1);
        progres_ = new QProgressBar(this);
        progres_->setVisible(false);
        progres_->setMaximumWidth(260);
        accio->addWidget(progres_);
        netejar_ = new QPushButton(QStringLiteral("NETEJAR SELECCIONATS"), this);
        accio->addWidget(netejar_);
        arrel->addLayout(accio);

        resultat_ = new QPlainTextEdit(this);
        resultat_->setObjectName(QStringLiteral("resultat"));
        resultat_->setReadOnly(true);
        resultat_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        resultat_->document()->setDocumentMargin(12);
        resultat_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Where the window says what it did: an action that goes grey hands its focus here.
        marcar_inofensiu(resultat_);
        resultat_->setPlainText(QStringLiteral(
            "Vardel encara no ha esborrat res.\n\nLa neteja és permanent, però està limitada a fitxers de "
            "més de 30 dies dins de les ubicacions autoritzades. Els fitxers en ús o protegits per Windows "
            "simplement es deixaran sense tocar."));
        arrel->addWidget(resultat_, 1);

        connect(analitzar_, &QPushButton::clicked, this,
                [this] { protegir_accio(this, QStringLiteral("Vardel"), [this] { previsualitzar(); }); });
        connect(aturar_, &QPushButton::clicked, this, [this] { aturar(); });
        connect(netejar_, &QPushButton::clicked, this,
                [this] { protegir_accio(this, QStringLiteral("Vardel"), [this] { netejar(); }); });
    }

    void acabar_previsio() {
        aturant_ = false;
        desactivar_boto(aturar_);
    }

    // A note takes the width its text needs on one line, up to a limit past which it wraps.
    static void posar_nota(Fila& f, const QString& nota) {
        f.nota->setText(nota);
        f.nota->setMinimumWidth(std::min(f.nota->fontMetrics().horizontalAdvance(nota) + 4, AMPLADA_MAXIMA_NOTA));
    }

    void posar_ocupat(bool ocupat) {
        ocupat_ = ocupat;
        permetre_accio(analitzar_, !ocupat);
        permetre_accio(netejar_, !ocupat);
    }

    // The ticked authorised names, in row order.
    QStringList seleccionats() const {
        QStringList noms;
        for (const QString& nom : ordre_) {
            const Fila& f = files_widgets_.at(nom);
            if (!f.casella->isChecked() || !f.casella->isEnabled() || !TEMP_NETEJA_AUTORITZATS.contains(nom)) continue;
            // A location the last count refused or could not read is never among what will be
            // cleaned.
            if (const auto it = files_.find(nom);
                it != files_.end() && (!it->second.authorized || !it->second.readable))
                continue;
            noms << nom;
        }
        return noms;
    }

    void resum_seleccio() {
        const QStringList noms = seleccionats();
        long long fitxers = 0;
        long long bytes = 0;
        for (const QString& nom : noms) {
            if (const auto it = files_.find(nom); it != files_.end()) {
                fitxers += it->second.files;
                bytes += it->second.bytes;
            }
        }
        targetes_[2]->establir(QString::number(noms.size()),
                               QStringLiteral("%1 fitxer(s) · %2").arg(n(fitxers), mida(bytes)));
        seleccio_->setText(QStringLiteral("Seleccionats: ") +
                           (noms.isEmpty() ? QStringLiteral("cap") : noms.join(QStringLiteral(", "))));
    }

    void pintar(const std::vector<FilaNetejaTemporal>& files) {
        files_.clear();
        for (const FilaNetejaTemporal& f : files) files_[f.name] = f;
        long long total_fitxers = 0;
        long long total_bytes = 0;
        // Whether any location was counted: only then are the totals a finding.
        bool comptada = false;
        int protegits = 0;
        for (const QString& nom : ordre_) {
            Fila& w = files_widgets_.at(nom);
            const auto it = files_.find(nom);
            if (it == files_.end()) {
                // The location is no longer known (its folder went away): nothing to clean there.
                w.fitxers->setText(QStringLiteral("—"));
                w.mida->setText(QStringLiteral("—"));
                continue;
            }
            const FilaNetejaTemporal& f = it->second;
            if (f.is_protected) {
                w.fitxers->setText(QStringLiteral("—"));
                w.mida->setText(QStringLiteral("—"));
                ++protegits;
                continue;
            }
            if (!f.readable) {
                // Nothing of it could be listed: no count to show, nothing to offer to remove.
                w.fitxers->setText(QStringLiteral("—"));
                w.mida->setText(QStringLiteral("—"));
                w.casella->setChecked(false);
                w.casella->setEnabled(false);
                posar_nota(w, QStringLiteral("NO ES NETEJARÀ · ") + f.message);
                continue;
            }
            // A location the count refused cannot be ticked; one allowed again can.
            if (!f.authorized) w.casella->setChecked(false);
            w.casella->setEnabled(f.authorized);
            if (f.authorized || f.absent) {
                w.fitxers->setText(n(f.files));
                w.mida->setText(mida(f.bytes));
                total_fitxers += f.files;
                total_bytes += f.bytes;
                comptada = true;
            } else {
                // Refused before anything was listed there: no figure.
                w.fitxers->setText(QStringLiteral("—"));
                w.mida->setText(QStringLiteral("—"));
            }
            // A refusal or a folder that could not be read is said beside the figures, never a
            // clean zero.
            QString nota = TEMP_NETEJA_PRESELECCIONATS.contains(nom)
                               ? QStringLiteral("Preseleccionat · temporal/cau conegut.")
                               : QStringLiteral("Opcional · són informes antics de diagnòstic.");
            if (!f.authorized && !f.message.isEmpty()) {
                nota = QStringLiteral("NO ES NETEJARÀ · ") + f.message;
            } else if (f.errors > 0) {
                nota += QStringLiteral(" INFO INCOMPLETA · %1 element(s) no llegits.").arg(f.errors);
                if (!f.message.isEmpty()) nota += u' ' + f.message;
            } else if (!f.message.isEmpty()) {
                nota += u' ' + f.message;
            }
            posar_nota(w, nota);
        }
        targetes_[0]->establir(comptada ? n(total_fitxers) : QStringLiteral("—"),
                               QStringLiteral("fitxers de >30 dies en ubicacions netejables"));
        targetes_[1]->establir(comptada ? mida(total_bytes) : QStringLiteral("—"),
                               QStringLiteral("mida candidata, abans de seleccionar"));
        targetes_[3]->establir(QString::number(protegits),
                               QStringLiteral("ubicacions de diagnòstic no netejables aquí"));
        resum_seleccio();
    }

    void acabar_neteja(const ResultatNetejaTemporals& r) {
        fets_per_lloc_.clear();
        progres_->setVisible(false);
        resultat_->setPlainText(text_resultat(r).join(u'\n'));
        posar_ocupat(false);
        const bool amb_errors =
            std::any_of(r.locations.begin(), r.locations.end(),
                        [](const NetejaUbicacioTemporal& u) { return !u.errors.isEmpty(); });
        no_llegides_neteja_.clear();
        for (const NetejaUbicacioTemporal& u : r.locations) {
            if (!u.readable) no_llegides_neteja_ << u.name;
        }
        estat_neteja_ = QStringLiteral("Neteja acabada%1 · %2 fitxer(s) eliminats · %3.")
                            .arg(amb_errors ? QStringLiteral(" amb errors") : QString(), n(r.deleted_files),
                                 mida(r.deleted_bytes));
        if (!no_llegides_neteja_.isEmpty())
            estat_neteja_ += QStringLiteral(" No s'han pogut llegir: %1; no s'hi ha esborrat res.")
                                 .arg(no_llegides_neteja_.join(QStringLiteral(", ")));
        estat_->setText(estat_neteja_);
        // Counted again at once; busy meanwhile, so nothing starts from counts made before the
        // deletion.
        previsualitzar(QStringLiteral("VardelTempPreviewPost"));
        if (refrescar_) {
            try {
                refrescar_();
            } catch (...) {
            }
        }
    }

    std::function<void()> refrescar_;
    bool ocupat_ = false;
    bool aturant_ = false;
    Treball previsio_;
    QString estat_neteja_;
    QStringList no_llegides_neteja_;
    QStringList ordre_;
    std::map<QString, Fila> files_widgets_;
    std::map<QString, FilaNetejaTemporal> files_;
    std::map<QString, long long> fets_per_lloc_;
    std::vector<TargetaResum*> targetes_;
    QLabel* estat_ = nullptr;
    QLabel* seleccio_ = nullptr;
    QPushButton* analitzar_ = nullptr;
    QPushButton* aturar_ = nullptr;
    QPushButton* netejar_ = nullptr;
    QProgressBar* progres_ = nullptr;
    QPlainTextEdit* resultat_ = nullptr;
};

}  // namespace

void obrir_neteja_temporals_controlada(QWidget* parent, std::function<void()> refresh_callback) {
    auto* finestra = new FinestraNetejaTemporals(parent, std::move(refresh_callback));
    finestra->show();
    finestra->previsualitzar();
}

}  // namespace vardel
