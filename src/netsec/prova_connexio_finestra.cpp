#include "netsec/prova_connexio_finestra.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "comu/estils.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/taula_vardel.h"
#include "comu/treball.h"

namespace vardel {

namespace {

FilaTaula fila_pas(const PasProvaConnexio& p) {
    FilaTaula f;
    f.valors = {p.pas, p.estat, p.detall};
    return f;
}

struct EstatProva {
    std::optional<AdaptadorXarxa> principal;
    SondesConnexio sondes;
    bool ocupat = false;
    Treball treball;
};

}  // namespace

QWidget* obrir_prova_connexio_vardel(QWidget* parent, const std::optional<AdaptadorXarxa>& principal,
                                     SondesConnexio sondes) {
    QWidget* w = finestra_secundaria(parent, QStringLiteral("Vardel - Prova de connexió"), {980, 620}, {760, 520});
    auto* arrel = new QVBoxLayout(cos_desplacable(w));
    arrel->setContentsMargins(18, 16, 18, 14);
    arrel->setSpacing(8);
    arrel->addWidget(etiqueta_vardel(QStringLiteral("PROVA DE CONNEXIÓ — SENSE CANVIS"), QStringLiteral("Title.TLabel"), w));
    arrel->addWidget(etiqueta_llarga(
        QStringLiteral("Vardel comprova PC → router → DNS → Internet. Només envia proves curtes; no canvia cap "
                       "configuració."),
        QStringLiteral("Subtitle.TLabel"), w));
    auto* conclusio = etiqueta_llarga(QStringLiteral("Preparat per començar."), QStringLiteral("CardValue.TLabel"), w);
    conclusio->setObjectName(QStringLiteral("conclusio"));
    arrel->addWidget(conclusio);

    QFrame* marc = panell_vardel(w);
    auto* dins = new QVBoxLayout(marc);
    dins->setContentsMargins(8, 8, 8, 8);
    auto* taula = new TaulaVardel({{QStringLiteral("pas"), QStringLiteral("Pas"), 120, Alineacio::Centre},
                                   {QStringLiteral("estat"), QStringLiteral("Estat"), 140, Alineacio::Centre},
                                   {QStringLiteral("detall"), QStringLiteral("Què ha comprovat Vardel"), 650,
                                    Alineacio::Esquerra}},
                                  marc);
    dins->addWidget(taula);
    arrel->addWidget(marc, 1);
    arrel->addWidget(etiqueta_llarga(
        QStringLiteral("PC = configuració local · Router = passarel·la · DNS = traducció de noms · Internet = sortida "
                       "exterior per IP."),
        QStringLiteral("CardSmall.TLabel"), w));

    auto* peu = new QHBoxLayout;
    peu->addStretch(1);
    auto* tornar = new QPushButton(QStringLiteral("Tornar a provar"), w);
    peu->addWidget(tornar);
    peu->addWidget(boto_tancar(w));
    arrel->addLayout(peu);

    auto estat = std::make_shared<EstatProva>();
    estat->principal = principal;
    estat->sondes = std::move(sondes);
    auto provar = [w, taula, conclusio, tornar, estat] {
        if (estat->ocupat) return;
        estat->ocupat = true;
        taula->buidar();
        desactivar_boto(tornar);
        conclusio->setText(QStringLiteral("Comprovant PC, router, DNS i Internet..."));
        auto acabar = [estat, tornar] {
            estat->ocupat = false;
            tornar->setEnabled(true);
        };
        estat->treball = iniciar_treball<ResultatProvaConnexio, PasProvaConnexio>(
            w, QStringLiteral("VardelProvaConnexio"), 100,
            [principal = estat->principal, sondes = estat->sondes](CanalTreball<PasProvaConnexio>& canal) {
                return fer_prova_connexio_vardel(principal, sondes,
                                                 [&canal](const PasProvaConnexio& p) { canal.progres(p); });
            },
            ReceptorTreball<ResultatProvaConnexio, PasProvaConnexio>{
                [taula](PasProvaConnexio p) { taula->afegir_files({fila_pas(p)}); },
                [taula, conclusio, acabar](ResultatProvaConnexio r) {
                    // The steps already shown are the result's; the table is made whole in case one was dropped.
                    if (taula->nombre_files() != static_cast<int>(r.resultats.size())) {
                        taula->buidar();
                        std::vector<FilaTaula> files;
                        for (const PasProvaConnexio& p : r.resultats) files.push_back(fila_pas(p));
                        taula->afegir_files(files);
                    }
                    conclusio->setText(r.conclusio.isEmpty() ? QStringLiteral("Prova acabada.") : r.conclusio);
                    acabar();
                },
                [w, conclusio, acabar](const QString& text) {
                    conclusio->setText(estat_amb_motiu(QStringLiteral("La prova s'ha aturat amb un error."), text));
                    acabar();
                    missatge_error(w, QStringLiteral("Vardel - Prova de connexió"), text);
                }});
    };
    QObject::connect(tornar, &QPushButton::clicked, w, [w, provar] {
        protegir_accio(w, QStringLiteral("Vardel - Prova de connexió"), provar);
    });
    QObject::connect(w, &QObject::destroyed, [estat] { estat->treball.cancel_lar(); });
    w->show();
    provar();
    return w;
}

}  // namespace vardel
