#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <vector>

#include "comu/accions_en_curs.h"
#include "comu/ajudants_windows.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/rellotge.h"
#include "netsec/hora_sincronitzacio.h"
#include "netsec/informe_modul.h"
#include "netsec/obridors.h"

namespace vardel {

namespace {

// "Sincronitzar ara" follows the refresh button: disabled while a reading or a resync runs.
class SeguirBoto : public QObject {
public:
    SeguirBoto(QPushButton* guia, QPushButton* seguidor) : QObject(seguidor), guia_(guia), seguidor_(seguidor) {
        guia->installEventFilter(this);
        seguidor->setEnabled(guia->isEnabled());
    }

protected:
    bool eventFilter(QObject* objecte, QEvent* e) override {
        if (objecte == guia_ && e->type() == QEvent::EnabledChange) {
            if (guia_->isEnabled())
                seguidor_->setEnabled(true);
            else
                desactivar_boto(seguidor_);
        }
        return false;
    }

private:
    QPushButton* guia_;
    QPushButton* seguidor_;
};

std::vector<ValorTargeta> valors_targetes(const LecturaHora& l) {
    const auto o = [](const QString& t) { return t.trimmed().isEmpty() ? QStringLiteral("—") : t; };
    const QDateTime ara = Rellotge::actual().ara();
    const QString zona = !l.timezone.name.isEmpty() ? l.timezone.name : l.timezone.offset;
    return {{ara.toString(QStringLiteral("HH:mm:ss")), ara.toString(QStringLiteral("dd/MM/yyyy"))},
            {o(l.timezone.id), zona},
            {o(l.source), l.summary.isEmpty() ? QStringLiteral("font que informa Windows Time") : l.summary},
            {o(l.service.status), QStringLiteral("Inici: ") + o(l.service.start_type)}};
}

QString estat_final(const LecturaHora& l) {
    if (!l.errors.isEmpty()) {
        // What was not read says why, on the line itself: an empty summary leaves no gap.
        QStringList parts{l.criterion.isEmpty() ? QStringLiteral("INFO INCOMPLETA") : l.criterion};
        if (!l.summary.trimmed().isEmpty()) parts << l.summary;
        parts << QStringLiteral("lectura parcial") << motius_hora(l.errors);
        return parts.join(QStringLiteral(" · "));
    }
    return (l.criterion.isEmpty() ? QStringLiteral("—") : l.criterion) + QStringLiteral(" · ") +
           (l.summary.isEmpty() ? QStringLiteral("Lectura acabada.") : l.summary);
}

void sincronitzar(FinestraModul& f, const std::shared_ptr<bool>& en_curs) {
    if (f.ocupat() || *en_curs) return;
    if (!pregunta_si_no(&f, QStringLiteral("Vardel - Sincronitzar hora"),
                        QStringLiteral("Vols demanar a Windows Time que sincronitzi l'hora ara?\n\n"
                                       "Aquesta acció pot ajustar l'hora del PC.\n"
                                       "No canvia el servidor NTP, no canvia la zona horària i NO modifica el "
                                       "Registre de Windows.")))
        return;
    *en_curs = true;
    desactivar_boto(f.boto_actualitzar());
    f.establir_estat(QStringLiteral("Demanant a Windows Time que sincronitzi ara..."));
    const auto acabar = [&f, en_curs](bool ok, const QString& missatge) {
        *en_curs = false;
        f.boto_actualitzar()->setEnabled(true);
        if (ok) {
            missatge_info(&f, QStringLiteral("Vardel - Hora"),
                          QStringLiteral("Windows ha acceptat la sincronització.\n\n") + missatge);
        } else {
            missatge_avis(&f, QStringLiteral("Vardel - Hora"),
                          QStringLiteral("Windows no ha pogut completar la sincronització.\n\n") +
                              (missatge.trimmed().isEmpty() ? QStringLiteral("Sense més detall.") : missatge) +
                              QStringLiteral("\n\nObre «Data i hora» per revisar hora automàtica i zona horària."));
        }
        // The cards and report then show the state after the request.
        QTimer::singleShot(500, &f, [&f] { f.actualitzar(); });
    };
    iniciar_treball<ResultatSincronitzacio>(
        &f, QStringLiteral("VardelSincronitzarHora"), f.aparenca().periode_ms,
        [](CanalTreball<SenseProgres>&) {
            const AccioEnCurs accio(QStringLiteral("Sincronització de l'hora (w32tm /resync)"));
            return sincronitzar_hora_windows_vardel();
        },
        ReceptorTreball<ResultatSincronitzacio>{
            {},
            [acabar](ResultatSincronitzacio r) { acabar(r.ok, r.message); },
            [acabar](const QString& error) { acabar(false, error); }});
}

}  // namespace

void obrir_hora_sincronitzacio(QWidget* parent) {
    auto en_curs = std::make_shared<bool>(false);
    DescripcioModul<LecturaHora> d;
    d.titol = QStringLiteral("Vardel - Hora i sincronització");
    d.capcalera = QStringLiteral("HORA I SINCRONITZACIÓ — DIAGNOSI + ACCIÓ AMB CONFIRMACIÓ");
    d.subtitol = QStringLiteral(
        "Vardel llegeix hora local, zona, servei Windows Time, configuració i peers. Només si tu ho confirmes pot "
        "demanar a Windows Time una resincronització. No modifica el Registre.");
    d.mida = {1280, 760};
    d.mida_minima = {900, 560};
    d.nom_fil = QStringLiteral("VardelHoraWindows");
    d.text_lectura = QStringLiteral("Llegint Windows Time, configuració i peers...");
    d.targetes = {QStringLiteral("HORA LOCAL"), QStringLiteral("ZONA HORÀRIA"), QStringLiteral("FONT DE L'HORA"),
                  QStringLiteral("WINDOWS TIME")};
    d.botons = {{QStringLiteral("Sincronitzar ara"), [en_curs](FinestraModul& f) { sincronitzar(f, en_curs); }},
                {QStringLiteral("Obrir Data i hora"),
                 [](FinestraModul& f) { obrir_ms_settings_vardel(QStringLiteral("ms-settings:dateandtime"), &f); }}};
    d.llegir = &llegir_hora_sincronitzacio_vardel;
    d.valors_targetes = &valors_targetes;
    d.files = [](const LecturaHora&, const QStringList&) { return std::vector<FilaTaula>{}; };
    d.errors = [](const LecturaHora& l) { return motius_hora(l.errors); };
    // A failed /status leaves its failure's words in `status_raw`, which are no status.
    d.no_ha_llegit_res = [](const LecturaHora& l) {
        return l.timezone.id.isEmpty() && l.timezone.name.isEmpty() && l.service.status.isEmpty() &&
               l.source.isEmpty() && (l.status_raw.trimmed().isEmpty() || l.status_code != 0) &&
               l.configuration_raw.trimmed().isEmpty() && l.peers_raw.trimmed().isEmpty();
    };
    d.estat_final = &estat_final;
    d.construir = [](FinestraModul& f) {
        posar_informe_modul(f, 270, true);
        for (int i = 0; i < 4; ++i) {
            if (TargetaResum* t = f.targeta(i)) {
                t->valor()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                t->detall()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        new SeguirBoto(f.boto_actualitzar(), f.boto(0));
    };
    d.en_pintat = [](FinestraModul& f) {
        omplir_informe_modul(f, informe_hora(f.resultat<LecturaHora>(), Rellotge::actual().ara()));
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
