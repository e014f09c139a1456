#include "health/actualitzacions_finestra.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

#include "comu/ajudants_windows.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/taula_vardel.h"
#include "comu/treball.h"
#include "comu/valors.h"
#include "health/actualitzacions_vista.h"
#include "health/obridors.h"

namespace vardel {

namespace {

QString o_sense_titol(const QString& titol) {
    return titol.isEmpty() ? QStringLiteral("(sense títol)") : titol;
}

QPlainTextEdit* text_lectura(QWidget* pare, const QString& text) {
    auto* t = new QPlainTextEdit(pare);
    t->setFrameShape(QFrame::NoFrame);
    t->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    t->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    t->document()->setDocumentMargin(12);
    t->setPlainText(text);
    t->setReadOnly(true);
    return t;
}

QVBoxLayout* disposicio(QWidget* w) {
    auto* d = new QVBoxLayout(w);
    d->setContentsMargins(18, 16, 18, 14);
    d->setSpacing(8);
    return d;
}

// ---- Investigation window -------------------------------------------------------------

// Closing the window cancels the worker's hand-off: it stops at its next check and nothing
// more of it reaches the window.
class FinestraInvestigacio : public QWidget {
public:
    FinestraInvestigacio(QWidget* pare, const QString& ruta) : QWidget(pare, Qt::Window) {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Vardel - Investigar fitxer pendent"));
        resize(1050, 760);
        setMinimumSize(800, 560);
        auto* d = disposicio(this);
        d->addWidget(etiqueta_vardel(QStringLiteral("INVESTIGAR FITXER PENDENT — NOMÉS LECTURA"),
                                     QStringLiteral("Title.TLabel"), this));
        auto* estat =
            new EtiquetaEstat(QStringLiteral("Analitzant: ") + ruta, QStringLiteral("Subtitle.TLabel"), this, true);
        estat->limitar_linies(LINIES_ESTAT);
        estat_ = estat;
        d->addWidget(estat_);
        text_ = text_lectura(this, QStringLiteral("Vardel està comprovant el fitxer, metadades, signatura, "
                                                  "processos i serveis relacionats..."));
        d->addWidget(text_, 1);
        auto* baix = new QHBoxLayout;
        baix->addStretch(1);
        aturar_ = new QPushButton(QStringLiteral("Aturar"), this);
        baix->addWidget(aturar_);
        baix->addWidget(boto_tancar(this));
        d->addLayout(baix);
        connect(aturar_, &QPushButton::clicked, this, [this] {
            treball_.aturar();
            desactivar_boto(aturar_);
            estat_->setText(QStringLiteral("Aturant la investigació..."));
        });

        ReceptorTreball<InvestigacioFitxerPendent, QString> receptor;
        receptor.en_progres = [this](const QString& t) {
            const QString text = t.isEmpty() ? QStringLiteral("Treballant...") : t;
            estat_->setText(text);
            text_->setPlainText(text +
                                QStringLiteral("\n\nVardel continua en segon pla. Aquesta comprovació té "
                                               "límits de temps i no es quedarà indefinidament en un procés "
                                               "protegit."));
        };
        receptor.en_fet = [this](InvestigacioFitxerPendent r) {
            desactivar_boto(aturar_);
            estat_->setText((r.criterion.isEmpty() ? QStringLiteral("INFO") : r.criterion) +
                            QStringLiteral(" · ") + r.summary);
            text_->setPlainText(informe_investigacio_fitxer(r));
        };
        receptor.en_error = [this](const QString& error) {
            desactivar_boto(aturar_);
            const QString text = error.trimmed().isEmpty() ? QStringLiteral("Error desconegut") : error;
            estat_->setText(estat_amb_motiu(QStringLiteral("La investigació s'ha aturat amb un error."), text));
            missatge_error(this, QStringLiteral("Vardel - Investigar fitxer"), text);
        };
        treball_ = iniciar_treball<InvestigacioFitxerPendent, QString>(
            this, QStringLiteral("VardelInvestigarFitxerPendent"), 120,
            [ruta](CanalTreball<QString>& canal) {
                return investigar_fitxer_pendent_vardel(
                    ruta, [&canal](const QString& t) { canal.progres(t); },
                    [&canal] { return canal.aturat(); });
            },
            std::move(receptor));
    }
    ~FinestraInvestigacio() override { treball_.cancel_lar(); }

private:
    Treball treball_;
    QLabel* estat_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* aturar_ = nullptr;
};

// ---- Chooser --------------------------------------------------------------------------

QWidget* obrir_tria_operacio(QWidget* vista, const std::vector<OperacioPendent>& operacions) {
    QWidget* w = finestra_secundaria(vista, QStringLiteral("Vardel - Tria l'operació pendent"), {1150, 460},
                                     {850, 360});
    auto* d = disposicio(w);
    d->addWidget(etiqueta_vardel(QStringLiteral("TRIA L'OPERACIÓ PENDENT QUE VOLS INVESTIGAR"),
                                 QStringLiteral("Title.TLabel"), w));
    auto* sub = etiqueta_vardel(
        QStringLiteral("Windows té %1 operacions amb una ruta investigable. Selecciona'n una; "
                       "Vardel no tocarà el Registre ni el fitxer.")
            .arg(operacions.size()),
        QStringLiteral("Subtitle.TLabel"), w);
    sub->setWordWrap(true);
    d->addWidget(sub);
    auto* taula =
        new TaulaVardel({{QStringLiteral("num"), QStringLiteral("#"), 55, Alineacio::Centre},
                         {QStringLiteral("operacio"), QStringLiteral("Operació"), 150, Alineacio::Esquerra},
                         {QStringLiteral("origen"), QStringLiteral("Origen"), 430, Alineacio::Esquerra},
                         {QStringLiteral("desti"), QStringLiteral("Destí"), 430, Alineacio::Esquerra}},
                        w);
    std::vector<FilaTaula> files;
    for (std::size_t i = 0; i < operacions.size(); ++i) {
        const OperacioPendent& op = operacions[i];
        FilaTaula f;
        f.valors = {QString::number(i + 1),
                    op.operation.isEmpty() ? QStringLiteral("Operació") : op.operation, o_guio(op.source),
                    o_guio(op.destination)};
        f.registre = static_cast<int>(i);
        files.push_back(std::move(f));
    }
    taula->afegir_files(std::move(files));
    d->addWidget(taula, 1);
    auto* baix = new QHBoxLayout;
    baix->addStretch(1);
    auto* investigar = new QPushButton(QStringLiteral("Investigar seleccionat"), w);
    baix->addWidget(investigar);
    baix->addWidget(boto_tancar(w));
    d->addLayout(baix);

    QPointer<QWidget> pare_vista(vista);
    const auto triar = [w, taula, operacions, pare_vista] {
        protegir_accio(w, QStringLiteral("Vardel - Investigar fitxer"), [&] {
            const int fila = taula->fila_seleccionada();
            if (fila < 0) {
                missatge_info(w, QStringLiteral("Vardel"),
                              QStringLiteral("Selecciona una operació pendent."));
                return;
            }
            const int index = taula->fila(fila).registre;
            const QString ruta = operacions[static_cast<std::size_t>(index)].source.trimmed();
            w->close();
            if (pare_vista) obrir_investigacio_fitxer(pare_vista, ruta);
        });
    };
    QObject::connect(investigar, &QPushButton::clicked, w, triar);
    QObject::connect(taula, &TaulaVardel::fila_activada, w, triar);
    if (taula->nombre_files() > 0) taula->seleccionar_fila(0);
    w->show();
    taula->vista()->setFocus();
    return w;
}

// ---- Updates window -------------------------------------------------------------------

// A history that failed without giving a single entry has no count.
bool historial_llegit(const LecturaActualitzacions& l) {
    return l.llegida && (!l.items.empty() || !l.error_historial);
}

std::vector<ValorTargeta> valors_targetes(const LecturaActualitzacions& l) {
    if (!l.llegida) return std::vector<ValorTargeta>(5, {QStringLiteral("—"), QString()});
    const ResumActualitzacions r = resum_actualitzacions_vardel(l.items);
    const auto [valor, detall] = targeta_reinici_pendent(l.reboot);
    const bool historial = historial_llegit(l);
    return {targeta_comptador(historial, r.total, QStringLiteral("entrades d'historial llegides")),
            targeta_comptador(historial, r.success, QStringLiteral("operacions completades correctament")),
            targeta_comptador(historial, r.warnings, QStringLiteral("en curs / amb errors parcials")),
            targeta_comptador(historial, r.failed, QStringLiteral("operacions que van fallar")),
            {valor, detall}};
}

std::vector<FilaTaula> files(const LecturaActualitzacions& l, const QStringList& triats) {
    std::vector<FilaTaula> sortida;
    for (int i : entrades_visibles(l.items, triats.value(0), triats.value(1))) {
        const EntradaHistorialActualitzacio& e = l.items[static_cast<std::size_t>(i)];
        FilaTaula f;
        f.valors = {o_guio(e.criterion),      text_data_actualitzacio(e), o_guio(e.result_text),
                    o_guio(e.operation_text), _hresult_hex(e.hresult),    o_sense_titol(e.title)};
        f.registre = i;
        sortida.push_back(std::move(f));
    }
    return sortida;
}

}  // namespace

LecturaActualitzacions llegir_actualitzacions_vardel(const std::function<void(const QString&)>& estat) {
    LecturaActualitzacions l;
    l.llegida = true;
    auto historial = llegir_historial_windows_update(300);
    l.items = std::move(historial.dades);
    estat(QStringLiteral("Comprovant indicadors locals de reinici pendent..."));
    auto reinici = llegir_reinici_pendent_windows();
    l.reboot = std::move(reinici.dades);
    l.error_historial = historial.error && !historial.error->trimmed().isEmpty();
    if (l.error_historial) l.errors << *historial.error;
    l.error_reinici = l.reboot.sense_lectura;
    // The same text twice (both readers say "only on Windows") is said once.
    if (reinici.error && !reinici.error->trimmed().isEmpty() && !l.errors.contains(*reinici.error))
        l.errors << *reinici.error;
    return l;
}

QWidget* obrir_investigacio_fitxer(QWidget* pare, const QString& ruta) {
    auto* w = new FinestraInvestigacio(pare, ruta);
    w->show();
    return w;
}

QWidget* investigar_operacio(QWidget* vista, const RegistreReiniciActual& registre,
                             std::optional<long long> index) {
    const std::vector<OperacioPendent> ops =
        operacions_investigables(registre ? registre() : EstatReiniciPendent{});
    if (ops.empty()) {
        missatge_info(vista, QStringLiteral("Vardel"),
                      QStringLiteral("No hi ha cap fitxer pendent amb una ruta investigable."));
        return nullptr;
    }
    if (!index && ops.size() > 1) return obrir_tria_operacio(vista, ops);
    std::size_t pos = 0;
    if (index && *index >= 0 && static_cast<unsigned long long>(*index) < ops.size())
        pos = static_cast<std::size_t>(*index);
    return obrir_investigacio_fitxer(vista, ops[pos].source.trimmed());
}

QWidget* veure_reinici_pendent(QWidget* pare, RegistreReiniciActual registre) {
    const EstatReiniciPendent estat = registre ? registre() : EstatReiniciPendent{};
    QWidget* w =
        finestra_secundaria(pare, QStringLiteral("Vardel - Reinici pendent"), {900, 560}, {700, 460});
    auto* d = disposicio(w);
    d->addWidget(etiqueta_vardel(QStringLiteral("REINICI PENDENT — NOMÉS LECTURA"),
                                 QStringLiteral("Title.TLabel"), w));
    d->addWidget(
        etiqueta_llarga(subtitol_vista_reinici_pendent(estat), QStringLiteral("Subtitle.TLabel"), w));
    d->addWidget(text_lectura(w, text_vista_reinici_pendent(estat)), 1);
    auto* baix = new QHBoxLayout;
    auto* wu = new QPushButton(QStringLiteral("Obrir Windows Update"), w);
    auto* investigar = new QPushButton(QStringLiteral("Investigar fitxer"), w);
    baix->addWidget(wu);
    baix->addStretch(1);
    baix->addWidget(investigar);
    baix->addWidget(boto_tancar(w));
    d->addLayout(baix);
    investigar->setEnabled(!operacions_investigables(estat).empty());
    QObject::connect(wu, &QPushButton::clicked, w, [w] {
        protegir_accio(w, QStringLiteral("Vardel - Reinici pendent"),
                       [w] { obrir_ms_settings_vardel(QStringLiteral("ms-settings:windowsupdate"), w); });
    });
    QObject::connect(investigar, &QPushButton::clicked, w, [w, registre] {
        protegir_accio(w, QStringLiteral("Vardel - Investigar fitxer"),
                       [&] { investigar_operacio(w, registre); });
    });
    w->show();
    return w;
}

void obrir_actualitzacions_windows(QWidget* parent, bool obrir_reinici_automatic) {
    DescripcioModul<LecturaActualitzacions> d;
    d.titol = QStringLiteral("Vardel - Actualitzacions Windows");
    d.titol_error = QStringLiteral("Vardel - Actualitzacions Windows");
    d.capcalera = QStringLiteral("ACTUALITZACIONS WINDOWS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix l'historial local de Windows Update i els senyals de reinici pendent. No busca "
        "actualitzacions "
        "en línia, no descarrega i no instal·la res.");
    d.mida = {1450, 820};
    d.mida_minima = {1120, 650};
    d.nom_fil = QStringLiteral("VardelWindowsUpdateHistory");
    d.text_lectura = QStringLiteral("Llegint l'historial local de Windows Update...");
    d.targetes = {QStringLiteral("ESDEVENIMENTS"), QStringLiteral("CORRECTES"), QStringLiteral("AMB AVÍS"),
                  QStringLiteral("FALLADES"), QStringLiteral("REINICI PENDENT")};
    d.controls = {{QStringLiteral("Període:"), PERIODES_ACTUALITZACIONS, 2},
                  {QStringLiteral("Filtre:"), FILTRES_ACTUALITZACIONS, 0}};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 120, Alineacio::Centre},
                  {QStringLiteral("data"), QStringLiteral("Data"), 150, Alineacio::Centre},
                  {QStringLiteral("resultat"), QStringLiteral("Resultat"), 160, Alineacio::Centre},
                  {QStringLiteral("operacio"), QStringLiteral("Operació"), 130, Alineacio::Centre},
                  {QStringLiteral("hresult"), QStringLiteral("HRESULT"), 110, Alineacio::Centre},
                  {QStringLiteral("titol"), QStringLiteral("Actualització"), 700, Alineacio::Esquerra}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona una actualització per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una actualització.");

    const auto registre_de = [](FinestraModul& f) -> RegistreReiniciActual {
        QPointer<FinestraModul> viva(&f);
        return [viva]() -> EstatReiniciPendent {
            if (viva.isNull()) return {};
            return viva->resultat<LecturaActualitzacions>().reboot;
        };
    };
    d.botons = {{QStringLiteral("Veure reinici pendent"),
                 [registre_de](FinestraModul& f) { veure_reinici_pendent(&f, registre_de(f)); }}};
    d.llegir_amb_estat = &llegir_actualitzacions_vardel;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.llista_llegida = [](const LecturaActualitzacions& l, const QStringList&) {
        return historial_llegit(l);
    };
    d.no_ha_llegit_res = [](const LecturaActualitzacions& l) { return l.error_historial && l.error_reinici; };
    d.estat_final = [](const LecturaActualitzacions& l) {
        if (!l.errors.isEmpty())
            return QStringLiteral("Lectura parcial · ") + l.errors.join(QStringLiteral(" · "));
        return QStringLiteral("%1 entrades llegides · només lectura.").arg(l.items.size());
    };
    d.text_seleccio = [](const LecturaActualitzacions& l, int i) {
        if (i < 0 || static_cast<std::size_t>(i) >= l.items.size()) return QString();
        const EntradaHistorialActualitzacio& e = l.items[static_cast<std::size_t>(i)];
        return QStringList{o_guio(e.result_text), o_guio(e.operation_text), o_sense_titol(e.title)}.join(
            QStringLiteral(" · "));
    };
    d.detall = [](const LecturaActualitzacions& l, int i) -> std::optional<DetallModul> {
        if (i < 0 || static_cast<std::size_t>(i) >= l.items.size()) return std::nullopt;
        DetallModul dm;
        dm.titol = QStringLiteral("Vardel - Detall d'actualització");
        dm.capcalera = QStringLiteral("DETALL D'ACTUALITZACIÓ — NOMÉS LECTURA");
        dm.mida = {1000, 700};
        dm.mida_minima = {760, 520};
        dm.linies = linies_detall_actualitzacio(l.items[static_cast<std::size_t>(i)], l.reboot);
        return dm;
    };
    d.construir = [](FinestraModul& f) {
        f.boto(0)->setEnabled(false);
        if (f.etiqueta_controls() != nullptr) {
            f.etiqueta_controls()->setText(QStringLiteral(
                "L'historial és local; no s'està fent cap cerca d'actualitzacions per Internet."));
        }
        // Runs before the frame's own handler, while the window is still idle.
        QPointer<FinestraModul> viva(&f);
        QObject::connect(f.boto_actualitzar(), &QPushButton::clicked, &f, [viva] {
            if (viva && !viva->ocupat()) desactivar_boto(viva->boto(0));
        });
    };
    d.en_pintat = [](FinestraModul& f) {
        const auto& l = f.resultat<LecturaActualitzacions>();
        if (!l.llegida || f.etiqueta_controls() == nullptr) return;
        f.etiqueta_controls()->setText(
            QStringLiteral("%1 mostrats de %2 llegits · historial local, sense cerca en línia.")
                .arg(f.taula()->nombre_files())
                .arg(l.items.size()));
    };
    auto ja_obert = std::make_shared<bool>(false);
    d.en_acabat = [obrir_reinici_automatic, ja_obert, registre_de](FinestraModul& f) {
        f.boto(0)->setEnabled(true);
        if (!obrir_reinici_automatic || *ja_obert) return;
        *ja_obert = true;
        QPointer<FinestraModul> viva(&f);
        QTimer::singleShot(150, &f, [viva, registre_de] {
            if (!viva) return;
            protegir_accio(viva, QStringLiteral("Vardel - Actualitzacions Windows"),
                           [&] { veure_reinici_pendent(viva, registre_de(*viva)); });
        });
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
