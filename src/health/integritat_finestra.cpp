// The integrity window: the three verifying checks one at a time, Windows' own output with
// the verdict, and the ways to the [SR] detail and to the controlled repair. It repairs
// nothing itself.
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "comu/estils.h"
#include "comu/ginys.h"
#include "comu/treball.h"
#include "comu/valors.h"
#include "health/integritat_windows.h"
#include "health/obridors.h"
#include "health/reparacio_sfc.h"

namespace vardel {

namespace {

const QString TITOL = QStringLiteral("Vardel - Integritat Windows");

QString text_inicial() {
    return QStringList{QStringLiteral("Vardel no ha executat cap comprovació."),
                       QString(),
                       QStringLiteral("1. DISM CheckHealth: ràpid."),
                       QStringLiteral("2. DISM ScanHealth: comprovació profunda del magatzem de components."),
                       QStringLiteral("3. SFC /verifyonly: verifica fitxers protegits."),
                       QString(),
                       QStringLiteral("Cap d'aquestes tres opcions repara res.")}
        .join(QLatin1Char('\n'));
}

struct EstatFinestra {
    bool ocupat = false;
    Treball treball;
};

}  // namespace

void obrir_integritat_windows(QWidget* parent) {
    QWidget* w = finestra_secundaria(parent, TITOL, {1450, 790}, {1050, 600});
    w->setObjectName(QStringLiteral("integritat_windows"));
    auto* arrel = new QVBoxLayout(w);
    arrel->setContentsMargins(18, 16, 18, 14);
    arrel->setSpacing(0);
    arrel->addWidget(
        etiqueta_vardel(QStringLiteral("INTEGRITAT DE WINDOWS — DIAGNOSI I REPARACIÓ CONTROLADA"),
                        QStringLiteral("Title.TLabel"), w));
    arrel->addSpacing(4);
    arrel->addWidget(etiqueta_llarga(
        QStringLiteral(
            "CheckHealth, ScanHealth i SFC /verifyonly només comproven. La reparació SFC /scannow és "
            "l'única acció d'aquest mòdul que modifica fitxers de Windows i només s'executa després "
            "d'una confirmació explícita. Vardel NO executa /RestoreHealth."),
        QStringLiteral("Subtitle.TLabel"), w));
    arrel->addSpacing(10);

    auto* dalt = new QHBoxLayout;
    dalt->setSpacing(6);
    auto* estat = new EtiquetaEstat(QStringLiteral("Preparat. Tria una comprovació."),
                                    QStringLiteral("Subtitle.TLabel"), w, true);
    estat->setObjectName(QStringLiteral("estat"));
    estat->limitar_linies(LINIES_ESTAT);
    dalt->addWidget(estat, 1);
    dalt->addWidget(boto_tancar(w));
    arrel->addLayout(dalt);
    arrel->addSpacing(10);

    QFrame* panell = panell_vardel(w);
    auto* columna = new QVBoxLayout(panell);
    columna->setContentsMargins(12, 8, 12, 8);
    columna->setSpacing(6);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    columna->addLayout(fila);
    struct Comprovacio {
        const char16_t* text;
        const char* kind;
    };
    const Comprovacio comprovacions[] = {
        {u"DISM · CheckHealth (ràpid)", "DISM"},
        {u"DISM · ScanHealth (pot trigar)", "DISM_SCAN"},
        {u"SFC · VerifyOnly (pot trigar)", "SFC"},
    };
    std::vector<QPushButton*> botons;
    for (const Comprovacio& c : comprovacions) {
        auto* b = new QPushButton(QString::fromUtf16(c.text), panell);
        b->setObjectName(QStringLiteral("comprovar_") + QString::fromLatin1(c.kind));
        b->setProperty("kind", QString::fromLatin1(c.kind));
        fila->addWidget(b);
        botons.push_back(b);
    }
    auto* cbs = new QPushButton(QStringLiteral("Veure CBS / SFC"), panell);
    cbs->setObjectName(QStringLiteral("veure_cbs"));
    fila->addWidget(cbs);
    auto* reparar = new QPushButton(QStringLiteral("REPARAR · SFC /scannow"), panell);
    reparar->setObjectName(QStringLiteral("reparar"));
    fila->addWidget(reparar);
    auto* resultat = etiqueta_llarga(QStringLiteral("Encara no s'ha executat cap comprovació."),
                                     QStringLiteral("CardSmall.TLabel"), panell);
    resultat->setObjectName(QStringLiteral("linia_resultat"));
    fila->addStretch(1);
    columna->addWidget(resultat);
    arrel->addWidget(panell);
    arrel->addSpacing(6);

    auto* barra = new QProgressBar(w);
    barra->setObjectName(QStringLiteral("progres"));
    barra->setRange(0, 0);
    barra->setTextVisible(false);
    barra->setMaximumHeight(6);
    barra->hide();
    arrel->addWidget(barra);
    arrel->addSpacing(6);

    auto* text = new QPlainTextEdit(w);
    text->setObjectName(QStringLiteral("resultat"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    aplicar_estil(text, QStringLiteral("Diagnostic.TText"));
    text->setPlainText(text_inicial());
    // Where a check started from the keyboard hands its focus, never on to the next action.
    marcar_inofensiu(text);
    arrel->addWidget(text, 1);

    auto estat_f = std::make_shared<EstatFinestra>();
    const auto ocupar = [=](bool ocupat) {
        estat_f->ocupat = ocupat;
        for (QPushButton* b : botons) permetre_accio(b, !ocupat);
        permetre_accio(reparar, !ocupat);
        barra->setVisible(ocupat);
    };

    for (QPushButton* b : botons) {
        const QString kind = b->property("kind").toString();
        QObject::connect(b, &QPushButton::clicked, w, [=] {
            protegir_accio(w, TITOL, [&] {
                if (estat_f->ocupat) return;
                ocupar(true);
                const QString etiqueta = etiqueta_integritat(kind);
                estat->setText(QStringLiteral("Executant %1 en mode de verificació...").arg(etiqueta));
                estat_f->treball = iniciar_treball<ResultatIntegritat>(
                    w, QStringLiteral("VardelIntegritat") + kind, 150,
                    [kind](CanalTreball<SenseProgres>&) { return executar_integritat_windows(kind); },
                    ReceptorTreball<ResultatIntegritat>{
                        .en_progres = {},
                        .en_fet =
                            [=](const ResultatIntegritat& r) {
                                ocupar(false);
                                resultat->setText(o_guio(r.criterion) + QStringLiteral(" · ") +
                                                  o_guio(r.summary));
                                text->setPlainText(linies_resultat_integritat(r).join(QLatin1Char('\n')));
                                // A refusal's reason is Windows' own words: it stays on the line.
                                estat->setText(
                                    estat_amb_motiu(o_guio(r.criterion) + QStringLiteral(" · ") +
                                                        (r.summary.trimmed().isEmpty()
                                                             ? QStringLiteral("Comprovació acabada.")
                                                             : r.summary),
                                                    motiu_integritat(r)));
                            },
                        .en_error =
                            [=](const QString& error) {
                                ocupar(false);
                                estat->setText(QStringLiteral("La comprovació no s'ha pogut completar: ") +
                                               error);
                            },
                    });
            });
        });
    }
    QObject::connect(cbs, &QPushButton::clicked, w,
                     [w] { protegir_accio(w, TITOL, [w] { obrir_cbs_sfc_windows(w); }); });
    QObject::connect(reparar, &QPushButton::clicked, w,
                     [w] { protegir_accio(w, TITOL, [w] { obrir_reparacio_sfc_controlada(w); }); });

    w->show();
}

}  // namespace vardel
