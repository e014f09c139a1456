#include "core/refresc_vardel_app.h"

#include <QDateTime>

#include <QLabel>

#include "comu/estils.h"
#include "comu/missatges.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "comu/treball.h"
#include "core/vardel_app.h"

namespace vardel {

namespace {

constexpr int PERIODE_CONSULTA_MS = 50;

const QString TITOL_FACILITAT = QStringLiteral("Vardel - Falta la informació del sistema");
const QString TEXT_FACILITAT = QStringLiteral(
    "Aquesta edició de Lurvia Vardel necessita la facilitat d'informació de processos i del sistema, "
    "i no s'ha pogut fer servir en aquest ordinador.\n\n"
    "Torna a instal·lar Lurvia Vardel des del seu paquet complet; si el problema continua, "
    "comprova que el sistema permet llegir la informació de processos.");

}  // namespace

void pintar_estat_rapid_comprovant(VardelApp& app) {
    app.resum_quick_comprovant();
    for (const char* clau : {"security", "time", "updates", "bitlocker", "integrity", "devices"}) {
        app._pintar_quick_card(QString::fromLatin1(clau), QStringLiteral("COMPROVANT"),
                               QStringLiteral("lectura en curs..."), QStringLiteral("INFO"));
    }
}

void pintar_estat_rapid_vardel(VardelApp& app, const EstatRapidPrincipal& estat) {
    if (estat.error && !estat.error->isEmpty()) {
        for (const QString& clau : GRUPS_ESTAT_RAPID) {
            app._pintar_quick_card(clau, QStringLiteral("INCOMPLET"), QStringLiteral("no s'ha pogut llegir"),
                                   QStringLiteral("INFO"));
        }
        app._actualitzar_resum_quick();
        return;
    }
    for (const QString& clau : GRUPS_ESTAT_RAPID) {
        const CasellaEstat* c = estat.grup(clau);
        app._pintar_quick_card(clau, c->value.isEmpty() ? QStringLiteral("—") : c->value, c->detail,
                               text_nivell_estat(c->level));
    }
    app._actualitzar_resum_quick();
}

void pintar_dades_refresc(VardelApp& app, const DadesRefresc& d) {
    if (d.cpu) VardelApp::pintar_targeta(app.cpu_card, d.cpu->valor, d.cpu->detall);
    if (d.ram) VardelApp::pintar_targeta(app.ram_card, d.ram->valor, d.ram->detall);
    if (d.sistema) VardelApp::pintar_targeta(app.sys_card, d.sistema->valor, d.sistema->detall);
    if (d.pc) app.establir_pc(*d.pc);
    if (d.unitats) app.establir_unitats(*d.unitats);
    if (d.disc) VardelApp::pintar_targeta(app.disc_card, d.disc->valor, d.disc->detall);
    if (d.processos) app.establir_processos(*d.processos);
    if (d.xarxa) app.establir_xarxa(*d.xarxa);
}

RefrescVardelApp::RefrescVardelApp(VardelApp* app, Lector lector,
                                   TreballadorEstatRapid::Constructor estat_rapid)
    : QObject(app),
      app_(app),
      lector_(lector ? std::move(lector) : Lector([] { return llegir_dades_refresc(); })),
      estat_rapid_(this, std::move(estat_rapid)) {
    connect(&estat_rapid_, &TreballadorEstatRapid::comencat, this, [this] {
        if (app_) pintar_estat_rapid_comprovant(*app_);
    });
    connect(&estat_rapid_, &TreballadorEstatRapid::estat_rebut, this, [this](const EstatRapidPrincipal& e) {
        if (app_) pintar_estat_rapid_vardel(*app_, e);
    });
    if (app != nullptr)
        connect(app, &VardelApp::actualitzacio_demanada, this, &RefrescVardelApp::actualitzar);
}

void RefrescVardelApp::actualitzar() {
    if (!app_) return;
    if (llegint_) {
        if (Rellotge::actual().monotonic() - inici_ < LIMIT_REFRESC) {
            app_->establir_actualitzat(TEXT_LECTURA_EN_CURS);
            return;
        }
        // Hung past its time: nothing of it is handed over any more.
        treball_.cancel_lar();
        app_->establir_actualitzat(TEXT_LECTURA_ABANDONADA);
    }
    comencar();
}

void RefrescVardelApp::comencar() {
    llegint_ = true;
    inici_ = Rellotge::actual().monotonic();
    const auto fallada = [this](const QString& text) {
        DadesRefresc d;
        d.error = text;
        llegint_ = false;
        rebre(d);
    };
    treball_ =
        iniciar_treball<DadesRefresc>(this, QStringLiteral("VardelPrincipalRefresc"), PERIODE_CONSULTA_MS,
                                      [lector = lector_](CanalTreball<SenseProgres>&) { return lector(); },
                                      {{},
                                       [this](DadesRefresc d) {
                                           llegint_ = false;
                                           rebre(d);
                                       },
                                       fallada});
}

void RefrescVardelApp::rebre(const DadesRefresc& d) {
    if (!app_) return;
    VardelApp& app = *app_;
    if (!d.facilitat) {
        missatge_error(&app, TITOL_FACILITAT, TEXT_FACILITAT);
        Q_EMIT acabat();
        return;
    }
    pintar_dades_refresc(app, d);
    if (d.error) {
        missatge_error(&app, QStringLiteral("Vardel"),
                       QStringLiteral("S'ha produït un error durant la lectura:\n\n") + *d.error);
        Q_EMIT acabat();
        return;
    }
    if (!estat_rapid_.iniciar()) {
        app.lbl_quick_summary->setText(TEXT_ESTAT_RAPID_EN_CURS);
        aplicar_nivell(app.lbl_quick_summary, QStringLiteral("INFO"));
    }
    app.establir_actualitzat(QStringLiteral("Última lectura: ") +
                             Rellotge::actual().ara().toString(QStringLiteral("HH:mm:ss")));
    Q_EMIT acabat();
}

}  // namespace vardel
