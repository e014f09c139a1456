// The controlled SFC repair window: nothing runs until the user asks and confirms; a worker
// photographs CBS.log, runs sfc /scannow and sfc /verifyonly under the integrity lock,
// compares and writes the report, and the window shows each step as it arrives.
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "comu/accions_en_curs.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/treball.h"
#include "comu/valors.h"
#include "health/reparacio_sfc.h"
#include "plataforma/entorn.h"

namespace vardel {

namespace {

const QString TITOL = QStringLiteral("Vardel - Reparació SFC controlada");

// Lets the window say what closing it means while a repair runs.
class FiltreTancament : public QObject {
public:
    FiltreTancament(QWidget* finestra, std::function<void()> en_tancar)
        : QObject(finestra), en_tancar_(std::move(en_tancar)) {
        finestra->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objecte, QEvent* event) override {
        if (event->type() == QEvent::Close && objecte == parent()) {
            try {
                en_tancar_();
            } catch (...) {
                informar_error_gui_vardel(QStringLiteral("Tancar la reparació SFC"));
            }
        }
        return false;
    }

private:
    std::function<void()> en_tancar_;
};

QString pla_inicial() {
    return QStringList{QStringLiteral("Encara no s'ha executat cap reparació."),
                       QString(),
                       QStringLiteral("Quan premis «Començar reparació», Vardel et demanarà confirmació."),
                       QStringLiteral("Després farà:"),
                       QStringLiteral("  1. fotografia CBS abans;"),
                       QStringLiteral("  2. sfc /scannow;"),
                       QStringLiteral("  3. sfc /verifyonly;"),
                       QStringLiteral("  4. CBS després;"),
                       QStringLiteral("  5. comparació i informe persistent."),
                       QString()}
        .join(QLatin1Char('\n'));
}

struct EstatFinestra {
    bool ocupat = false;
    Treball treball;
};

void construir(QWidget* parent) {
    QWidget* w = finestra_secundaria(parent, TITOL, {1380, 820}, {1000, 650});
    w->setObjectName(QStringLiteral("reparacio_sfc"));
    auto* arrel = new QVBoxLayout(w);
    arrel->setContentsMargins(18, 16, 18, 14);
    arrel->setSpacing(0);
    arrel->addWidget(
        etiqueta_vardel(QStringLiteral("REPARACIÓ SFC — CONTROLADA"), QStringLiteral("Title.TLabel"), w));
    arrel->addSpacing(4);
    arrel->addWidget(etiqueta_llarga(
        QStringLiteral(
            "Aquesta és una acció real de reparació: SFC /scannow pot substituir fitxers protegits de "
            "Windows. Vardel captura l'estat abans, demana confirmació, executa només SFC /scannow, "
            "torna a verificar amb /verifyonly i compara el CBS abans/després. No executa DISM "
            "/RestoreHealth."),
        QStringLiteral("Subtitle.TLabel"), w));
    arrel->addSpacing(10);

    auto* dalt = new QHBoxLayout;
    dalt->setSpacing(6);
    auto* estat = new EtiquetaEstat(QStringLiteral("Preparat. Encara no s'ha modificat res."),
                                    QStringLiteral("Subtitle.TLabel"), w, true);
    estat->setObjectName(QStringLiteral("estat"));
    dalt->addWidget(estat, 1);
    auto* comencar = new QPushButton(QStringLiteral("Començar reparació"), w);
    comencar->setObjectName(QStringLiteral("comencar"));
    dalt->addWidget(comencar);
    dalt->addWidget(boto_tancar(w));
    arrel->addLayout(dalt);
    arrel->addSpacing(6);

    auto* barra = new QProgressBar(w);
    barra->setObjectName(QStringLiteral("progres"));
    barra->setRange(0, 0);
    barra->setTextVisible(false);
    barra->setMaximumHeight(6);
    barra->hide();
    arrel->addWidget(barra);
    arrel->addSpacing(6);

    auto* fila = new QHBoxLayout;
    fila->setSpacing(5);
    auto* t_abans = new TargetaResum(QStringLiteral("ABANS"), w);
    auto* t_sfc = new TargetaResum(QStringLiteral("SFC /SCANNOW"), w);
    auto* t_despres = new TargetaResum(QStringLiteral("DESPRÉS /VERIFYONLY"), w);
    auto* t_resolts = new TargetaResum(QStringLiteral("RESOLTS"), w);
    int n = 0;
    for (TargetaResum* t : {t_abans, t_sfc, t_despres, t_resolts}) {
        t->setObjectName(QStringLiteral("targeta_%1").arg(n++));
        fila->addWidget(t, 1);
    }
    arrel->addLayout(fila);
    arrel->addSpacing(10);

    auto* text = new QPlainTextEdit(w);
    text->setObjectName(QStringLiteral("resultat"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    aplicar_estil(text, QStringLiteral("Diagnostic.TText"));
    text->setPlainText(pla_inicial());
    arrel->addWidget(text, 1);

    auto estat_f = std::make_shared<EstatFinestra>();

    new FiltreTancament(w, [w, estat_f] {
        if (!estat_f->ocupat) return;
        missatge_avis(
            w, QStringLiteral("Vardel - Reparació en marxa"),
            QStringLiteral("SFC /scannow continua treballant a Windows fins que acabi: tancar aquesta "
                           "finestra no l'atura.\n\nSi el programa continua obert, Vardel en desarà "
                           "l'informe quan acabi."));
    });

    const auto acabar = [=] {
        estat_f->ocupat = false;
        comencar->setEnabled(true);
        barra->hide();
    };

    QObject::connect(comencar, &QPushButton::clicked, w, [=] {
        protegir_accio(w, TITOL, [&] {
            if (estat_f->ocupat) return;
            const bool si = pregunta_si_no(
                w, QStringLiteral("Vardel - Confirmar reparació"),
                QStringLiteral(
                    "Aquesta acció executarà SFC /scannow com a administrador.\n\nWindows podrà "
                    "substituir fitxers protegits que consideri danyats. La comprovació pot trigar i "
                    "no s'ha d'apagar l'ordinador mentre treballa.\n\nVardel NO executarà DISM "
                    "/RestoreHealth ni tocarà res més.\n\nVols continuar?"));
            if (!si) {
                estat->setText(QStringLiteral("Cancel·lat. No s'ha modificat res."));
                return;
            }
            // The one integrity lock, held from the repair to its verification.
            std::optional<ReservaIntegritat> reserva =
                ReservaIntegritat::prendre(QStringLiteral("SFC Scannow"));
            if (!reserva) {
                const QString text_ocupat =
                    integritat_ocupada(QStringLiteral("SFC_REPAIR"),
                                       integritat_en_curs().value_or(QStringLiteral("una altra")))
                        .summary;
                estat->setText(text_ocupat + QStringLiteral(" No s'ha modificat res."));
                missatge_avis(w, TITOL, text_ocupat);
                return;
            }
            auto compartida = std::make_shared<ReservaIntegritat>(std::move(*reserva));
            auto accio = std::make_shared<AccioEnCurs>(QStringLiteral("la reparació SFC /scannow"));
            estat_f->ocupat = true;
            desactivar_boto(comencar);
            barra->show();
            estat->setText(QStringLiteral("Començant reparació controlada..."));
            for (TargetaResum* t : {t_abans, t_sfc, t_despres, t_resolts})
                t->establir(QStringLiteral("—"), QString());

            estat_f->treball = iniciar_treball<DadesReparacioSfc, ProgresReparacioSfc>(
                w, QStringLiteral("VardelSFCRepair"), 150,
                [compartida, accio](CanalTreball<ProgresReparacioSfc>& canal) mutable {
                    DadesReparacioSfc d = executar_reparacio_sfc(
                        *compartida, [&canal](ProgresReparacioSfc p) { canal.progres(std::move(p)); });
                    // Released before the window hears of it.
                    compartida.reset();
                    accio.reset();
                    return d;
                },
                ReceptorTreball<DadesReparacioSfc, ProgresReparacioSfc>{
                    .en_progres =
                        [=](const ProgresReparacioSfc& p) {
                            if (const auto* e = std::get_if<EstatReparacioSfc>(&p)) {
                                estat->setText(e->text);
                            } else if (const auto* a = std::get_if<FotografiaAbansSfc>(&p)) {
                                t_abans->establir(valor_captura_sfc(a->captura),
                                                  detall_abans_sfc(a->captura));
                            } else if (const auto* r = std::get_if<ResultatScannowSfc>(&p)) {
                                t_sfc->establir(o_guio(r->resultat.criterion), r->resultat.summary);
                            } else if (const auto* v = std::get_if<ResultatVerificacioSfc>(&p)) {
                                t_despres->establir(o_guio(v->resultat.criterion), v->resultat.summary);
                            }
                        },
                    .en_fet =
                        [=](const DadesReparacioSfc& d) {
                            acabar();
                            t_abans->establir(valor_captura_sfc(d.before), detall_abans_sfc(d.before));
                            t_sfc->establir(o_guio(d.repair.criterion), d.repair.summary);
                            t_despres->establir(o_guio(d.verify.criterion),
                                                d.verify.summary + QStringLiteral(" · CBS fort: ") +
                                                    (d.after.llegit ? QString::number(d.after.summary.serious)
                                                                    : QStringLiteral("no llegit")));
                            const ComparacioSfc& c = d.comparison;
                            if (c.comparable) {
                                t_resolts->establir(QString::number(c.resolved.size()),
                                                    QStringLiteral("encara presents: %1 · nous: %2")
                                                        .arg(c.remain.size())
                                                        .arg(c.nous.size()));
                            } else {
                                t_resolts->establir(QStringLiteral("no llegit"),
                                                    QStringLiteral("sense les dues fotografies del CBS no es "
                                                                   "pot comparar"));
                            }
                            const auto [veredicte, resum] = veredicte_reparacio_sfc(d);
                            estat->setText(veredicte + QStringLiteral(" · ") + resum);
                            text->setPlainText(linies_resultat_reparacio_sfc(d).join(QLatin1Char('\n')));
                        },
                    .en_error =
                        [=](const QString& error) {
                            acabar();
                            estat->setText(QStringLiteral("La reparació no s'ha pogut completar: ") + error);
                            missatge_error(w, TITOL, error);
                        },
                });
        });
    });

    w->show();
}

}  // namespace

void obrir_reparacio_sfc_controlada(QWidget* parent) {
    const plataforma::Entorn& entorn = plataforma::Entorn::actual();
    if (!entorn.es_windows()) {
        missatge_info(parent, QStringLiteral("Vardel"),
                      QStringLiteral("La reparació SFC només està disponible a Windows."));
        return;
    }
    if (!entorn.es_administrador()) {
        missatge_avis(
            parent, QStringLiteral("Vardel - Cal administrador"),
            QStringLiteral("SFC /scannow necessita permisos d'administrador.\n\nTanca Vardel i torna'l "
                           "a obrir com a administrador abans de reparar."));
        return;
    }
    construir(parent);
}

}  // namespace vardel
