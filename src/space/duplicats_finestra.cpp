#include "space/duplicats_finestra.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "comu/ajudants_windows.h"
#include "comu/estils.h"
#include "comu/format.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/taula_vardel.h"
#include "space/fitxers_grans.h"
#include "space/obridors.h"
#include "space/seguretat_rutes.h"

namespace vardel {

namespace {

const QString TEXT_ENVIAMENT_FALLIT = QStringLiteral("No s'ha pogut enviar el fitxer a la Paperera");
const QString TEXT_ENVIAMENT_REFUSAT =
    QStringLiteral("No s'ha fet cap operació: el fitxer ha canviat des de la comprovació.");

const QString VARDEL = QStringLiteral("Vardel");
const QString TEXT_CONTINGUT_DIFERENT = QStringLiteral(
    "La còpia que ha de quedar ja no té el mateix contingut que aquesta.\n\nNo es farà cap operació. Torna a "
    "executar la cerca de duplicats.");

QString b(long long v) {
    return bytes_humans(static_cast<double>(v));
}
QString n(long long v) {
    return numero_humans(static_cast<double>(v));
}

QPushButton* boto(const QString& text, QWidget* pare) {
    auto* bt = new QPushButton(text, pare);
    aplicar_estil(bt, QStringLiteral("TButton"));
    return bt;
}

// The category a send is judged by: the path as given and the place it really leads to, the
// stricter of the two.
QString categoria_per_enviar(const QString& ruta) {
    const CarpetesSistema carpetes = carpetes_sistema_windows();
    const QString categoria = classificar_fitxer_gran(ruta, carpetes).first;
    if (categoria == u"Sistema") return categoria;
    const QString real = space::_ruta_normalitzada_vardel(ruta);
    if (!real.isEmpty() && classificar_fitxer_gran(real, carpetes).first == u"Sistema")
        return QStringLiteral("Sistema");
    return categoria;
}

void obrir_carpeta_de(QWidget* pare, const QString& ruta) {
    const auto [ok, error] = obrir_carpeta_fitxer_windows(ruta);
    if (ok) return;
    avisar_obertura_fallida_vardel(pare, QStringLiteral("Vardel - Obrir carpeta"),
                                   QStringLiteral("No s'ha pogut obrir la carpeta"), error);
}

struct ResultatEnviament {
    ComprovacioEnviament comprovacio;
    bool ok = false;
    QString text;
};

}  // namespace

ClauGrup clau_grup(const GrupDuplicatsExactes& g) {
    return {g.size, g.hash};
}

const std::vector<std::pair<QString, long long>>& mides_minimes_duplicats() {
    static const std::vector<std::pair<QString, long long>> MIDES = {
        {QStringLiteral("1 MB"), 1048576LL},     {QStringLiteral("10 MB"), 10485760LL},
        {QStringLiteral("50 MB"), 52428800LL},   {QStringLiteral("100 MB"), 104857600LL},
        {QStringLiteral("500 MB"), 524288000LL}, {QStringLiteral("1 GB"), 1073741824LL}};
    return MIDES;
}

long long bytes_mida_minima_duplicats(const QString& text) {
    for (const auto& [nom, bytes] : mides_minimes_duplicats()) {
        if (nom == text) return bytes;
    }
    return MIDA_MINIMA_DUPLICATS;
}

// ---- The duplicates window --------------------------------------------------------------

FinestraDuplicats::FinestraDuplicats(QWidget* analitzador, const QString& ruta)
    : QWidget(analitzador, Qt::Window),
      ruta_(ruta),
      stop_(std::make_shared<std::atomic<bool>>(false)),
      cancel_(std::make_shared<std::atomic<bool>>(false)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("duplicats"));
    setWindowTitle(QStringLiteral("Vardel - Duplicats exactes"));
    aplicar_estil(this, QStringLiteral("Finestra"));
    resize(1220, 720);
    setMinimumSize(900, 560);

    auto* arrel = new QVBoxLayout(this);
    arrel->setContentsMargins(18, 14, 18, 14);
    arrel->addWidget(etiqueta_vardel(QStringLiteral("DUPLICATS EXACTES — MODE SEGUR"),
                                     QStringLiteral("Title.TLabel"), this));
    arrel->addWidget(new EtiquetaRetallada(QStringLiteral("Ruta: "), ruta_, this));
    arrel->addWidget(etiqueta_llarga(
        QStringLiteral(
            "FASE 1/2 compara mides. FASE 2/2 calcula SHA-256 només dels candidats. CrossDevice i fitxers "
            "no locals s'ometen per no activar connexions ni descàrregues."),
        QStringLiteral("Subtitle.TLabel"), this));

    auto* controls = new QHBoxLayout;
    controls->addWidget(etiqueta_vardel(QStringLiteral("Mida mínima:"), QStringLiteral("TLabel"), this));
    combo = new QComboBox(this);
    for (const auto& [nom, bytes] : mides_minimes_duplicats()) combo->addItem(nom);
    combo->setCurrentText(QStringLiteral("10 MB"));
    combo->setMinimumContentsLength(10);
    controls->addWidget(combo);
    lbl_estat = new EtiquetaEstat(QStringLiteral("Preparat."), QStringLiteral("Subtitle.TLabel"), this);
    controls->addWidget(lbl_estat, 1);
    btn_aturar = boto(QStringLiteral("Aturar cerca"), this);
    btn_aturar->setEnabled(false);
    btn_iniciar = boto(QStringLiteral("Iniciar cerca"), this);
    controls->addWidget(btn_aturar);
    controls->addWidget(btn_iniciar);
    arrel->addLayout(controls);

    progres = new QProgressBar(this);
    progres->setTextVisible(false);
    progres->setRange(0, 1);
    progres->setValue(0);
    arrel->addWidget(progres);

    lbl_resum =
        etiqueta_llarga(QStringLiteral("Encara no s'ha fet cap cerca."), QStringLiteral("TLabel"), this);
    arrel->addWidget(lbl_resum);

    auto* panell = panell_vardel(this);
    auto* pl = new QVBoxLayout(panell);
    pl->setContentsMargins(0, 0, 0, 0);
    tree = new QTreeWidget(panell);
    marcar_inofensiu(tree);
    tree->setColumnCount(6);
    tree->setHeaderLabels({QStringLiteral("Grup / còpia"), QStringLiteral("Mida"), QStringLiteral("Còpies"),
                           QStringLiteral("Espai potencial"), QStringLiteral("Categoria"),
                           QStringLiteral("Ruta")});
    // The tables' width rule: the path gives way first, and every column stays in sight.
    (new AmpladesColumnesVardel(tree))->establir({145, 95, 65, 115, 145, 610}, 5);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pl->addWidget(tree);
    arrel->addWidget(panell, 1);

    auto* peu = new QHBoxLayout;
    peu->addWidget(
        etiqueta_llarga(QStringLiteral("«Espai potencial» és el màxim teòric. Tu decideixes què envies a "
                                       "Paperera i quan dones un grup per REVISAT."),
                        QStringLiteral("Subtitle.TLabel"), this),
        1);
    auto* btn_tancar = boto_tancar(this);
    aplicar_estil(btn_tancar, QStringLiteral("TButton"));
    auto* btn_seguent = boto(QStringLiteral("Següent pendent"), this);
    auto* btn_revisar = boto(QStringLiteral("Revisar grup"), this);
    auto* btn_obrir = boto(QStringLiteral("Obrir carpeta"), this);
    btn_tancar->setObjectName(QStringLiteral("tancar"));
    btn_seguent->setObjectName(QStringLiteral("seguent"));
    btn_revisar->setObjectName(QStringLiteral("revisar"));
    btn_obrir->setObjectName(QStringLiteral("obrir_carpeta"));
    for (QPushButton* bt : {btn_tancar, btn_seguent, btn_revisar, btn_obrir}) peu->addWidget(bt);
    arrel->addLayout(peu);

    const auto protegit = [this](void (FinestraDuplicats::*metode)()) {
        return [this, metode] {
            protegir_accio(this, QStringLiteral("Vardel - Duplicats"), [&] { (this->*metode)(); });
        };
    };
    connect(btn_iniciar, &QPushButton::clicked, this, protegit(&FinestraDuplicats::iniciar_cerca));
    connect(btn_aturar, &QPushButton::clicked, this, protegit(&FinestraDuplicats::aturar_cerca));
    connect(btn_seguent, &QPushButton::clicked, this, [this] {
        protegir_accio(this, QStringLiteral("Vardel - Duplicats"), [&] { obrir_seguent_pendent(); });
    });
    connect(btn_revisar, &QPushButton::clicked, this, protegit(&FinestraDuplicats::revisar_grup_seleccionat));
    connect(btn_obrir, &QPushButton::clicked, this, protegit(&FinestraDuplicats::obrir_carpeta_seleccionada));
    // A double click or Return.
    connect(tree, &QTreeWidget::itemActivated, this, [protegit](QTreeWidgetItem*, int) {
        protegit (&FinestraDuplicats::obrir_carpeta_seleccionada)();
    });
}

FinestraDuplicats::~FinestraDuplicats() {
    cancel_->store(true);
    stop_->store(true);
    treball_.cancel_lar();
}

void FinestraDuplicats::closeEvent(QCloseEvent* event) {
    tancar_dup();
    event->accept();
}

void FinestraDuplicats::tancar_dup() {
    cancel_->store(true);
    stop_->store(true);
    treball_.cancel_lar();
    if (revisio_) revisio_->close();
}

void FinestraDuplicats::iniciar_cerca() {
    if (treball_.en_curs()) return;
    tree->clear();
    item_paths_.clear();
    item_groups_.clear();
    resultat_.reset();
    grups_.clear();
    revisats_.clear();
    if (revisio_) revisio_->close();
    // Flags of their own for each search: a search still ending cannot see the next one's.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    fase_ = QStringLiteral("scan");
    desactivar_boto(btn_iniciar);
    btn_aturar->setEnabled(true);
    btn_aturar->setText(QStringLiteral("Aturar cerca"));
    desactivar_boto(combo);
    progres->setRange(0, 0);
    lbl_estat->setText(QStringLiteral("FASE 1/2 — Buscant fitxers de la mateixa mida..."));
    lbl_resum->setText(
        QStringLiteral("Cerca en curs. Si l'atures ara, Vardel deixarà de buscar fitxers nous però "
                       "verificarà els candidats ja trobats."));
    const long long minima = bytes_mida_minima_duplicats(combo->currentText());
    treball_ = iniciar_treball<ResultatCercaDuplicats, ProgresDuplicats>(
        this, QString(), 100,
        [ruta = ruta_, minima, stop = stop_, cancel = cancel_](CanalTreball<ProgresDuplicats>& canal) {
            return buscar_duplicats_exactes(ruta, minima, stop.get(), cancel.get(),
                                            [&canal](const ProgresDuplicats& p) { canal.progres(p); });
        },
        {.en_progres = [this](ProgresDuplicats p) { en_progres(p); },
         .en_fet = [this](ResultatCercaDuplicats r) { mostrar_resultat(std::move(r)); },
         .en_error = [this](const QString& text) { en_fatal(text); }});
}

void FinestraDuplicats::aturar_cerca() {
    if (fase_ == u"scan") {
        stop_->store(true);
        desactivar_boto(btn_aturar);
        lbl_estat->setText(QStringLiteral(
            "FASE 1/2 — Aturant el rastreig... després es verificaran els candidats trobats."));
        lbl_resum->setText(QStringLiteral("No es perd la feina feta: Vardel prepararà un RESULTAT PARCIAL."));
    } else if (fase_ == u"hash") {
        stop_->store(true);
        desactivar_boto(btn_aturar);
        lbl_estat->setText(
            QStringLiteral("FASE 2/2 — Aturant la comprovació... es conservaran els grups ja verificats."));
        lbl_resum->setText(QStringLiteral(
            "Vardel mostrarà un RESULTAT PARCIAL amb els duplicats que ja s'han comprovat completament."));
    }
}

void FinestraDuplicats::en_progres(const ProgresDuplicats& p) {
    if (std::holds_alternative<EsdevenimentFaseScan>(p)) {
        fase_ = QStringLiteral("scan");
        btn_aturar->setEnabled(true);
        btn_aturar->setText(QStringLiteral("Aturar cerca"));
        lbl_estat->setText(QStringLiteral("FASE 1/2 — Buscant fitxers de la mateixa mida..."));
    } else if (const auto* f = std::get_if<EsdevenimentFaseHash>(&p)) {
        fase_ = QStringLiteral("hash");
        btn_aturar->setEnabled(true);
        btn_aturar->setText(QStringLiteral("Aturar comprovació"));
        lbl_estat->setText(
            f->partial_scan
                ? QStringLiteral("FASE 2/2 — Verificant amb SHA-256 els candidats del rastreig parcial...")
                : QStringLiteral("FASE 2/2 — Verificant contingut amb SHA-256..."));
    } else if (const auto* s = std::get_if<EsdevenimentScan>(&p)) {
        fase_ = QStringLiteral("scan");
        lbl_estat->setText(QStringLiteral("FASE 1/2 — Buscant per mida... %1 fitxers examinats · %2 errors")
                               .arg(n(s->files))
                               .arg(s->errors));
    } else if (const auto* h = std::get_if<EsdevenimentHash>(&p)) {
        fase_ = QStringLiteral("hash");
        lbl_estat->setText(
            QStringLiteral("FASE 2/2 — SHA-256... %1 de %2 candidats verificats").arg(h->done).arg(h->total));
    } else if (const auto* r = std::get_if<EsdevenimentSkipRemote>(&p)) {
        fase_ = QStringLiteral("hash");
        lbl_estat->setText(QStringLiteral("FASE 2/2 — SHA-256... %1 de %2 candidats · %3 no locals omesos")
                               .arg(r->done)
                               .arg(r->total)
                               .arg(r->skipped));
    }
}

void FinestraDuplicats::tornar_a_repos() {
    progres->setRange(0, 1);
    progres->setValue(0);
    fase_ = QStringLiteral("idle");
    permetre_accio(btn_iniciar, true);
    desactivar_boto(btn_aturar);
    btn_aturar->setText(QStringLiteral("Aturar cerca"));
    permetre_accio(combo, true);
}

void FinestraDuplicats::en_fatal(const QString& text) {
    tornar_a_repos();
    lbl_estat->setText(estat_amb_motiu(QStringLiteral("La cerca ha fallat."), text));
    missatge_error(this, QStringLiteral("Vardel - Duplicats"),
                   QStringLiteral("No s'ha pogut completar la cerca:\n\n") + text);
}

void FinestraDuplicats::mostrar_resultat(ResultatCercaDuplicats r) {
    tornar_a_repos();
    if (r.cancelled) return;
    grups_.clear();
    for (GrupDuplicatsExactes& g : r.groups)
        grups_.push_back(std::make_shared<GrupDuplicatsExactes>(std::move(g)));
    r.groups.clear();
    resultat_ = r;
    if (r.scan_stopped && !r.hash_stopped)
        lbl_estat->setText(
            QStringLiteral("RESULTAT PARCIAL — rastreig aturat; candidats trobats verificats."));
    else if (r.hash_stopped)
        lbl_estat->setText(QStringLiteral("RESULTAT PARCIAL — comprovació SHA-256 aturada."));
    else
        lbl_estat->setText(QStringLiteral("CERCA COMPLETA — acabada."));
    long long copies = 0;
    long long espai = 0;
    for (const auto& g : grups_) {
        copies += g->copies;
        espai += g->potential;
    }
    lbl_resum->setText(
        (r.partial ? QStringLiteral("RESULTAT PARCIAL · ") : QStringLiteral("RESULTAT COMPLET · ")) +
        QStringLiteral(
            "%1 fitxers examinats · %2 candidats per mida · %3 candidats verificats · %4 grups duplicats "
            "exactes · %5 còpies verificades dins dels grups · espai potencial verificat %6 · %7 errors de "
            "lectura · %8 carpetes excloses · %9 fitxers no locals omesos")
            .arg(n(r.files_seen), n(r.candidates), n(r.hash_done), QString::number(grups_.size()),
                 QString::number(copies), b(espai), QString::number(r.errors),
                 QString::number(r.excluded_dirs), QString::number(r.remote_skipped)));
    pintar_grups();
}

void FinestraDuplicats::pintar_grups() {
    tree->clear();
    item_paths_.clear();
    item_groups_.clear();
    const CarpetesSistema carpetes = carpetes_sistema_windows();
    int numero = 0;
    for (const auto& g : grups_) {
        ++numero;
        const bool revisat = revisats_.count(clau_grup(*g)) != 0;
        auto* fila = new QTreeWidgetItem(tree);
        fila->setText(0, revisat ? QStringLiteral("✓ Grup %1 · REVISAT").arg(numero)
                                 : QStringLiteral("Grup %1").arg(numero));
        fila->setText(1, b(g->size));
        fila->setText(2, QString::number(g->copies));
        fila->setText(3, b(g->potential));
        fila->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        fila->setTextAlignment(2, Qt::AlignCenter);
        fila->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item_groups_[fila] = g;
        for (qsizetype i = 0; i < g->paths.size(); ++i) {
            auto* copia = new QTreeWidgetItem(fila);
            copia->setText(0, QStringLiteral("Còpia %1").arg(i + 1));
            copia->setText(1, b(g->size));
            copia->setText(4, classificar_fitxer_gran(g->paths[i], carpetes).first);
            copia->setText(5, g->paths[i]);
            copia->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            copia->setTextAlignment(4, Qt::AlignCenter);
            item_groups_[copia] = g;
            item_paths_[copia] = g->paths[i];
        }
        fila->setExpanded(numero <= 10 && !revisat);
    }
}

std::shared_ptr<GrupDuplicatsExactes> FinestraDuplicats::grup_seleccionat() const {
    const auto seleccio = tree->selectedItems();
    if (seleccio.isEmpty()) return {};
    const auto it = item_groups_.find(seleccio.first());
    return it == item_groups_.end() ? nullptr : it->second;
}

void FinestraDuplicats::obrir_carpeta_seleccionada() {
    const auto seleccio = tree->selectedItems();
    if (seleccio.isEmpty()) {
        missatge_info(this, VARDEL, QStringLiteral("Selecciona una còpia concreta de la llista."));
        return;
    }
    const auto it = item_paths_.find(seleccio.first());
    if (it == item_paths_.end()) {
        missatge_info(this, VARDEL, QStringLiteral("Selecciona una de les còpies que hi ha dins d'un grup."));
        return;
    }
    obrir_carpeta_de(this, it->second);
}

void FinestraDuplicats::revisar_grup_seleccionat() {
    const auto g = grup_seleccionat();
    if (!g) {
        missatge_info(this, VARDEL,
                      QStringLiteral("Selecciona un grup o una còpia del grup que vols revisar."));
        return;
    }
    obrir_revisio(g);
}

void FinestraDuplicats::obrir_revisio(const std::shared_ptr<GrupDuplicatsExactes>& g) {
    recomprovar_grup(*g);
    if (g->copies < 2) {
        missatge_info(this, VARDEL, QStringLiteral("Aquest grup ja no té dues còpies disponibles."));
        return;
    }
    auto* r = new RevisioGrupDuplicats(this, g);
    revisio_ = r;
    r->repintar_revisio();
    r->show();
}

void FinestraDuplicats::actualitzar_resultat_actual() {
    std::vector<std::shared_ptr<GrupDuplicatsExactes>> queden;
    for (const auto& g : grups_) {
        recomprovar_grup(*g);
        if (g->copies >= 2) queden.push_back(g);
    }
    grups_ = std::move(queden);
}

void FinestraDuplicats::resum_despres_de_revisar() {
    long long copies = 0;
    long long espai = 0;
    for (const auto& g : grups_) {
        copies += g->copies;
        espai += g->potential;
    }
    lbl_resum->setText(
        QStringLiteral("DESPRÉS DE REVISAR · %1 grups duplicats exactes · %2 còpies actuals dins dels "
                       "grups · espai potencial restant %3 · les còpies enviades a Paperera es poden "
                       "recuperar des de Windows")
            .arg(grups_.size())
            .arg(copies)
            .arg(b(espai)));
}

void FinestraDuplicats::obrir_seguent_pendent(const std::shared_ptr<GrupDuplicatsExactes>& despres_de) {
    std::shared_ptr<GrupDuplicatsExactes> trobat;
    if (resultat_ && !grups_.empty()) {
        std::size_t inici = 0;
        if (despres_de) {
            for (std::size_t i = 0; i < grups_.size(); ++i) {
                if (grups_[i] == despres_de || clau_grup(*grups_[i]) == clau_grup(*despres_de)) {
                    inici = i + 1;
                    break;
                }
            }
        }
        for (std::size_t k = 0; k < grups_.size() && !trobat; ++k) {
            const auto& g = grups_[(inici + k) % grups_.size()];
            if (revisats_.count(clau_grup(*g)) == 0) trobat = g;
        }
    }
    if (!trobat) {
        missatge_info(this, VARDEL, QStringLiteral("No queda cap grup pendent en aquesta cerca."));
        return;
    }
    pintar_grups();
    for (const auto& [item, g] : item_groups_) {
        if (item->parent() == nullptr && (g == trobat || clau_grup(*g) == clau_grup(*trobat))) {
            tree->clearSelection();
            item->setSelected(true);
            tree->setCurrentItem(item);
            tree->scrollToItem(item);
            tree->setFocus();
            break;
        }
    }
    obrir_revisio(trobat);
}

// ---- The review window ------------------------------------------------------------------

RevisioGrupDuplicats::RevisioGrupDuplicats(FinestraDuplicats* finestra,
                                           std::shared_ptr<GrupDuplicatsExactes> grup)
    : QWidget(finestra, Qt::Window), finestra_(finestra), grup_(std::move(grup)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("revisio"));
    setWindowTitle(QStringLiteral("Vardel - Revisar grup duplicat"));
    aplicar_estil(this, QStringLiteral("Finestra"));
    resize(1120, 560);
    setMinimumSize(820, 460);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(etiqueta_vardel(QStringLiteral("REVISAR GRUP — TU DECIDEIXES"),
                                 QStringLiteral("Title.TLabel"), this));
    lbl_resum = etiqueta_llarga(QString(), QStringLiteral("Subtitle.TLabel"), this);
    l->addWidget(lbl_resum);
    taula =
        new TaulaVardel({{QStringLiteral("categoria"), QStringLiteral("Categoria"), 160, Alineacio::Centre},
                         {QStringLiteral("mida"), QStringLiteral("Mida"), 105, Alineacio::Dreta},
                         {QStringLiteral("ruta"), QStringLiteral("Ruta"), 780, Alineacio::Esquerra}},
                        this);
    l->addWidget(taula, 1);
    auto* peu = new QHBoxLayout;
    peu->addWidget(
        etiqueta_llarga(QStringLiteral("Paperera = recuperable. Vardel mai envia l'última còpia i bloqueja "
                                       "fitxers classificats com a Sistema."),
                        QStringLiteral("Subtitle.TLabel"), this),
        1);
    auto* btn_tancar = boto_tancar(this);
    aplicar_estil(btn_tancar, QStringLiteral("TButton"));
    auto* btn_revisat = boto(QStringLiteral("Revisat i següent"), this);
    auto* btn_actualitzar = boto(QStringLiteral("Actualitzar grup"), this);
    auto* btn_obrir = boto(QStringLiteral("Obrir carpeta"), this);
    btn_enviar = boto(QStringLiteral("Enviar a Paperera"), this);
    btn_revisat->setObjectName(QStringLiteral("revisat"));
    btn_actualitzar->setObjectName(QStringLiteral("actualitzar"));
    btn_enviar->setObjectName(QStringLiteral("enviar"));
    for (QPushButton* bt : {btn_tancar, btn_revisat, btn_actualitzar, btn_obrir, btn_enviar})
        peu->addWidget(bt);
    l->addLayout(peu);

    const auto protegit = [this](void (RevisioGrupDuplicats::*metode)()) {
        return [this, metode] {
            protegir_accio(this, QStringLiteral("Vardel - Duplicats"), [&] { (this->*metode)(); });
        };
    };
    connect(btn_revisat, &QPushButton::clicked, this,
            protegit(&RevisioGrupDuplicats::marcar_revisat_i_seguent));
    connect(btn_actualitzar, &QPushButton::clicked, this,
            protegit(&RevisioGrupDuplicats::actualitzar_grup_manual));
    connect(btn_obrir, &QPushButton::clicked, this, protegit(&RevisioGrupDuplicats::obrir_carpeta));
    connect(btn_enviar, &QPushButton::clicked, this, protegit(&RevisioGrupDuplicats::enviar_paperera_rev));
    connect(taula, &TaulaVardel::fila_activada, this,
            [protegit](int) { protegit (&RevisioGrupDuplicats::obrir_carpeta)(); });
}

void RevisioGrupDuplicats::repintar_revisio() {
    recomprovar_grup(*grup_);
    const bool revisat = finestra_ && finestra_->revisats_.count(clau_grup(*grup_)) != 0;
    lbl_resum->setText(QStringLiteral("%1 còpies exactes disponibles · %2 cada una · espai potencial %3")
                           .arg(grup_->copies)
                           .arg(b(grup_->size), b(grup_->potential)) +
                       (revisat ? QStringLiteral(" · ✓ REVISAT") : QStringLiteral(" · PENDENT")));
    taula->buidar();
    const CarpetesSistema carpetes = carpetes_sistema_windows();
    std::vector<FilaTaula> files;
    for (qsizetype i = 0; i < grup_->paths.size(); ++i) {
        FilaTaula f;
        const QString categoria = classificar_fitxer_gran(grup_->paths[i], carpetes).first;
        f.valors = {categoria, b(grup_->size), grup_->paths[i]};
        f.crus = {categoria, grup_->size, grup_->paths[i]};
        f.registre = static_cast<int>(i);
        files.push_back(std::move(f));
    }
    taula->afegir_files(std::move(files));
    btn_enviar->setEnabled(grup_->copies >= 2 && !(finestra_ && finestra_->enviant_));
}

void RevisioGrupDuplicats::obrir_carpeta() {
    const int fila = taula->fila_seleccionada();
    if (fila < 0) {
        missatge_info(this, VARDEL, QStringLiteral("Selecciona primer una còpia."));
        return;
    }
    obrir_carpeta_de(this, taula->valor(fila, QStringLiteral("ruta")));
}

void RevisioGrupDuplicats::actualitzar_grup_manual() {
    repintar_revisio();
    if (!finestra_) return;
    finestra_->actualitzar_resultat_actual();
    finestra_->pintar_grups();
    finestra_->resum_despres_de_revisar();
}

void RevisioGrupDuplicats::marcar_revisat_i_seguent() {
    QPointer<FinestraDuplicats> finestra = finestra_;
    const auto grup = grup_;
    if (finestra && grup->copies >= 2) finestra->revisats_.insert(clau_grup(*grup));
    close();
    if (!finestra) return;
    finestra->pintar_grups();
    finestra->obrir_seguent_pendent(grup);
}

void RevisioGrupDuplicats::enviar_paperera_rev() {
    if (!finestra_ || finestra_->enviant_) return;
    const int fila = taula->fila_seleccionada();
    if (fila < 0) {
        missatge_info(this, VARDEL,
                      QStringLiteral("Selecciona primer la còpia que vols enviar a la Paperera."));
        return;
    }
    const QString ruta = taula->valor(fila, QStringLiteral("ruta"));
    const int index = static_cast<int>(grup_->paths.indexOf(ruta));
    const QString categoria = categoria_per_enviar(ruta);
    if (categoria == u"Sistema") {
        missatge_avis(
            this, QStringLiteral("Vardel - Protecció"),
            QStringLiteral("Aquest fitxer està classificat com a SISTEMA.\n\nVardel no permet enviar-lo a la "
                           "Paperera des d'aquesta pantalla."));
        return;
    }
    const ComprovacioEnviament c = comprovar_enviament(*grup_, index);
    switch (c.motiu) {
        case MotiuRefus::NoExisteix: {
            missatge_avis(this, VARDEL, QStringLiteral("El fitxer ja no existeix a la seva ubicació."));
            QPointer<FinestraDuplicats> finestra = finestra_;
            repintar_revisio();
            if (finestra) {
                finestra->actualitzar_resultat_actual();
                finestra->pintar_grups();
            }
            return;
        }
        case MotiuRefus::NoLlegible:
            missatge_error(this, VARDEL, QStringLiteral("No s'ha pogut comprovar el fitxer:\n\n") + c.detall);
            return;
        case MotiuRefus::HaCanviat:
            missatge_avis(
                this, QStringLiteral("Vardel - Ha canviat"),
                QStringLiteral("Aquest fitxer ha canviat des que Vardel va fer la comprovació.\n\nNo es farà "
                               "cap operació. Torna a executar la cerca de duplicats."));
            return;
        case MotiuRefus::ContingutDiferent:
            missatge_avis(this, QStringLiteral("Vardel - Ha canviat"), TEXT_CONTINGUT_DIFERENT);
            return;
        case MotiuRefus::SenseAltraCopia:
            missatge_avis(this, QStringLiteral("Vardel - Protecció"),
                          QStringLiteral(
                              "Vardel no troba cap altra còpia disponible amb la mateixa mida.\n\nNo enviaré "
                              "aquesta còpia a la Paperera."));
            return;
        case MotiuRefus::Cap:
            break;
    }
    QString text =
        QStringLiteral(
            "Vols enviar AQUESTA còpia a la Paperera?\n\nCATEGORIA:\n%1\n\nMIDA:\n%2\n\nCÒPIA QUE ANIRÀ A "
            "PAPERERA:\n%3\n\nALMENYS UNA CÒPIA QUE QUEDARÀ:\n%4\n\nNo és un esborrat permanent: Windows la "
            "deixarà a la Paperera.\nVardel comprovarà que la ruta original desaparegui abans de donar-ho "
            "per "
            "fet.")
            .arg(categoria, b(grup_->size), ruta, c.queda);
    if (categoria == u"Dades d'aplicacions" || categoria == u"Programa")
        text += QStringLiteral(
            "\n\nATENCIÓ: no és un fitxer personal. Revisa especialment bé la ruta abans de continuar.");
    if (!pregunta_si_no(this, QStringLiteral("Vardel - Confirmar Paperera"), text)) return;

    // The send takes the shell's time: on a worker, the windows say it is under way.
    FinestraDuplicats* finestra = finestra_;
    finestra->enviant_ = true;
    desactivar_boto(btn_enviar);
    lbl_resum->setText(QStringLiteral("Enviant la còpia a la Paperera i comprovant que desaparegui..."));
    finestra->lbl_estat->setText(QStringLiteral("Enviant una còpia a la Paperera..."));
    finestra->progres->setRange(0, 0);
    const GrupDuplicatsExactes copia_grup = *grup_;
    QPointer<RevisioGrupDuplicats> revisio(this);
    iniciar_treball<ResultatEnviament>(
        finestra, QString(), 100,
        [copia_grup, index, ruta](CanalTreball<SenseProgres>&) {
            ResultatEnviament r;
            // Checked again at the last moment, on the copies as they are now.
            r.comprovacio = comprovar_enviament_amb_contingut(copia_grup, index);
            if (r.comprovacio.motiu != MotiuRefus::Cap) return r;
            std::tie(r.ok, r.text) =
                enviar_fitxer_a_paperera_windows(ruta, copia_grup.fets[static_cast<std::size_t>(index)]);
            return r;
        },
        {.en_progres = {},
         .en_fet =
             [finestra, revisio, ruta](ResultatEnviament r) {
                 finestra->enviant_ = false;
                 finestra->progres->setRange(0, 1);
                 // Once the box is closed the status line still says what happened and why.
                 if (r.comprovacio.motiu != MotiuRefus::Cap)
                     finestra->lbl_estat->setText(TEXT_ENVIAMENT_REFUSAT);
                 else if (!r.ok)
                     finestra->lbl_estat->setText(estat_amb_motiu(TEXT_ENVIAMENT_FALLIT, r.text));
                 else
                     finestra->lbl_estat->setText(QStringLiteral("Preparat."));
                 QWidget* pare = revisio ? static_cast<QWidget*>(revisio.data()) : finestra;
                 if (r.comprovacio.motiu != MotiuRefus::Cap) {
                     missatge_avis(pare, QStringLiteral("Vardel - Ha canviat"),
                                   r.comprovacio.motiu == MotiuRefus::ContingutDiferent
                                       ? TEXT_CONTINGUT_DIFERENT
                                       : QStringLiteral(
                                             "Aquest fitxer ha canviat des que Vardel va fer la "
                                             "comprovació.\n\nNo es farà cap operació. Torna a executar la "
                                             "cerca de duplicats."));
                     if (revisio) revisio->repintar_revisio();
                     return;
                 }
                 if (revisio)
                     revisio->en_enviat(ruta, r.ok, r.text);
                 else if (!r.ok)
                     missatge_error(finestra, QStringLiteral("Vardel - Paperera"),
                                    r.text.isEmpty()
                                        ? QStringLiteral("No s'ha pogut enviar el fitxer a la Paperera.")
                                        : r.text);
                 else {
                     finestra->actualitzar_resultat_actual();
                     finestra->pintar_grups();
                     finestra->resum_despres_de_revisar();
                 }
             },
         .en_error =
             [finestra, revisio](const QString& text) {
                 finestra->enviant_ = false;
                 finestra->progres->setRange(0, 1);
                 finestra->lbl_estat->setText(estat_amb_motiu(TEXT_ENVIAMENT_FALLIT, text));
                 if (revisio) revisio->repintar_revisio();
                 missatge_error(revisio ? static_cast<QWidget*>(revisio.data()) : finestra,
                                QStringLiteral("Vardel - Paperera"), text);
             }});
}

void RevisioGrupDuplicats::en_enviat(const QString&, bool ok, const QString& text) {
    if (!ok) {
        repintar_revisio();
        missatge_error(
            this, QStringLiteral("Vardel - Paperera"),
            text.isEmpty() ? QStringLiteral("No s'ha pogut enviar el fitxer a la Paperera.") : text);
        return;
    }
    QPointer<FinestraDuplicats> finestra = finestra_;
    recomprovar_grup(*grup_);
    if (finestra) {
        finestra->actualitzar_resultat_actual();
        finestra->pintar_grups();
        finestra->resum_despres_de_revisar();
    }
    if (grup_->copies >= 2) repintar_revisio();
    missatge_info(
        this, QStringLiteral("Vardel - Paperera"),
        QStringLiteral("Còpia enviada a la Paperera i comprovada.\n\nQueden %1 còpies disponibles d'aquest "
                       "fitxer.")
            .arg(grup_->copies));
    if (grup_->copies < 2) close();
}

// ---- Opener -----------------------------------------------------------------------------

void obrir_duplicats_analitzador(QWidget* parent, const QString& ruta) {
    const QFileInfo info(ruta);
    if (ruta.isEmpty() || !info.isDir()) {
        missatge_error(parent, VARDEL, QStringLiteral("La ruta no existeix o no és una carpeta:\n\n") + ruta);
        return;
    }
    auto* w = new FinestraDuplicats(parent, ruta);
    w->show();
}

}  // namespace vardel
