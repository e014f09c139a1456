// The device-association investigation window: a worker reads the events, the PnP list and
// pnputil; the window shows one row per device, a conclusion and a detail view.
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/taula_vardel.h"
#include "comu/valors.h"
#include "health/associacio_dispositius.h"
#include "health/errors_windows_finestres.h"
#include "health/finestra_investigacio.h"

namespace vardel {

namespace {

QString presencia(std::optional<bool> p) {
    return p ? (*p ? QStringLiteral("Sí") : QStringLiteral("No")) : QStringLiteral("—");
}

QString ids_text(const std::vector<int>& ids) {
    QStringList t;
    for (int i : ids) t << QString::number(i);
    return t.join(QStringLiteral(", "));
}

QString text_detall(const GrupDeviceAssociation& g) {
    QStringList l;
    l << QStringLiteral("DISPOSITIU WINDOWS: ") + (g.name.isEmpty() ? QStringLiteral("(no resolt)") : g.name)
      << QStringLiteral("RESOLT PER: ") + o_guio(g.resolved_by)
      << QStringLiteral("FABRICANT: ") + o_guio(g.manufacturer)
      << QStringLiteral("MODEL: ") + o_guio(g.model_name)
      << QStringLiteral("CATEGORIA AEP: ") + o_guio(g.category)
      << QStringLiteral("PROCÉS CLIENT: ") + o_guio(g.client_processes.join(QStringLiteral(", ")))
      << QStringLiteral("AEP ID: ") + o_guio(g.aep_id)
      << QStringLiteral("CONTAINER ID: ") + o_guio(g.container_id)
      << QStringLiteral("PROTOCOL ID: ") + o_guio(g.protocol_id)
      << QStringLiteral("CONNECTAT: ") + presencia(g.is_connected)
      << QStringLiteral("APARELLAT: ") + presencia(g.is_paired)
      << QStringLiteral("INSTANCE ID PNP: ") + o_guio(g.instance_id)
      << QStringLiteral("CLASSE: ") + o_guio(g.class_) << QStringLiteral("ESTAT: ") + o_guio(g.status)
      << QStringLiteral("IDENTIFICADOR PRINCIPAL: ") + o_guio(g.identifier)
      << QStringLiteral("REPETICIONS: %1").arg(g.count)
      << QStringLiteral("EVENT ID: ") + o_guio(ids_text(g.ids)) << QString();
    const QString ratlla(72, u'-');
    if (!g.pnputil_context.isEmpty()) {
        l << QStringLiteral("CONTEXT TROBAT AMB PNPUTIL /PROPERTIES:") << QString() << g.pnputil_context
          << QString() << ratlla << QString();
    }
    l << QStringLiteral("ÚLTIMS ESDEVENIMENTS:") << QString();
    for (size_t i = 0; i < g.events.size() && i < 20; ++i) {
        const auto& e = g.events[i];
        l << QStringLiteral("[%1] ID %2").arg(e.time).arg(e.id);
        if (!e.data.empty()) {
            l << QStringLiteral("EventData:");
            for (const auto& item : e.data)
                l << QStringLiteral("  %1 = %2")
                         .arg(item.name.isEmpty() ? QStringLiteral("(sense nom)") : item.name, item.value);
        }
        if (!e.message.trimmed().isEmpty()) l << QStringLiteral("Missatge:") << e.message;
        l << QString() << ratlla << QString();
    }
    return l.join(u'\n');
}

void obrir_detall(QWidget* pare, const GrupDeviceAssociation& g) {
    QWidget* w = finestra_secundaria(pare, QStringLiteral("Vardel - Detall DeviceAssociation"), {940, 650},
                                     {720, 480});
    auto* arrel = new QVBoxLayout(w);
    arrel->setContentsMargins(18, 16, 18, 14);
    arrel->addWidget(etiqueta_vardel(QStringLiteral("DETALL DEVICEASSOCIATION — NOMÉS LECTURA"),
                                     QStringLiteral("Title.TLabel"), w));
    arrel->addWidget(text_informe(w, text_detall(g), 10), 1);
    arrel->addWidget(boto_tancar(w), 0, Qt::AlignHCenter);
    w->show();
}

}  // namespace

QWidget* obrir_investigacio_deviceassociation(QWidget* finestra_errors, int dies) {
    const FinestraInvestigacio fi = crear_finestra_investigacio(
        finestra_errors, QStringLiteral("Vardel - Investigar DeviceAssociation"), {1280, 680}, {940, 520},
        QStringLiteral("DEVICEASSOCIATION — IDENTIFICAR EL DISPOSITIU"),
        QStringLiteral(
            "Vardel investiga els errors 3502/3508 en segon pla i busca l'AEP ID dins les propietats de "
            "PnPUtil. Si Windows triga massa, continua. Només lectura."));
    QWidget* w = fi.finestra;
    QVBoxLayout* arrel = fi.arrel;
    auto* conclusio = etiqueta_llarga(QString(), QStringLiteral("Subtitle.TLabel"), w);
    conclusio->setObjectName(QStringLiteral("conclusio"));
    conclusio->hide();
    arrel->addWidget(conclusio);
    QFrame* marc = panell_vardel(w);
    auto* dins = new QVBoxLayout(marc);
    dins->setContentsMargins(8, 8, 8, 8);
    auto* taula = new TaulaVardel(
        {{QStringLiteral("vegades"), QStringLiteral("Vegades"), 80, Alineacio::Centre},
         {QStringLiteral("ids"), QStringLiteral("ID"), 100, Alineacio::Centre},
         {QStringLiteral("ultim"), QStringLiteral("Últim"), 145, Alineacio::Centre},
         {QStringLiteral("nom"), QStringLiteral("Dispositiu Windows"), 250, Alineacio::Esquerra},
         {QStringLiteral("proces"), QStringLiteral("Procés client"), 130, Alineacio::Centre},
         {QStringLiteral("resolt"), QStringLiteral("Resolt per"), 150, Alineacio::Centre},
         {QStringLiteral("classe"), QStringLiteral("Classe"), 120, Alineacio::Centre},
         {QStringLiteral("estat"), QStringLiteral("Estat"), 90, Alineacio::Centre},
         {QStringLiteral("present"), QStringLiteral("Present"), 80, Alineacio::Centre},
         {QStringLiteral("identificador"), QStringLiteral("AEP / Identificador"), 500, Alineacio::Esquerra}},
        marc);
    dins->addWidget(taula);
    arrel->addWidget(marc, 1);

    auto* peu = new QHBoxLayout;
    auto* nota =
        etiqueta_llarga(QStringLiteral("La finestra continuarà responent mentre Vardel consulta Windows."),
                        QStringLiteral("CardSmall.TLabel"), w);
    nota->setObjectName(QStringLiteral("nota"));
    peu->addWidget(nota, 1);
    peu->addWidget(boto_tancar(w));
    auto* detall = new QPushButton(QStringLiteral("Veure detall"), w);
    detall->hide();
    peu->addWidget(detall);
    arrel->addLayout(peu);

    auto grups = std::make_shared<std::vector<GrupDeviceAssociation>>();
    QObject::connect(detall, &QPushButton::clicked, w, [w, taula, grups] {
        protegir_accio(w, QStringLiteral("Vardel - DeviceAssociation"), [&] {
            const int f = taula->fila_seleccionada();
            if (f < 0 || static_cast<size_t>(f) >= grups->size()) {
                missatge_info(w, QStringLiteral("Vardel"),
                              QStringLiteral("Selecciona primer un identificador."));
                return;
            }
            obrir_detall(w, (*grups)[static_cast<size_t>(taula->fila(f).registre)]);
        });
    });

    using Lectura = ParellLectura<ResultatInvestigacioDeviceAssociation>;
    const auto fallar = [fi](const QString& text) {
        fi.estat->setText(estat_amb_motiu(QStringLiteral("La investigació s'ha aturat amb un error."), text));
        missatge_error(fi.finestra, QStringLiteral("Vardel - DeviceAssociation"), text);
    };
    iniciar_investigacio<Lectura>(
        fi, QStringLiteral("VardelDeviceAssociation"),
        [dies](const EstatInvestigacio& estat) { return investigar_deviceassociation(dies, estat); },
        [=](Lectura lectura) {
            if (lectura.error) {
                fi.barra->setRange(0, 1);
                fallar(*lectura.error);
                return;
            }
            const ResultatInvestigacioDeviceAssociation* r = &lectura.dades;
            fi.barra->hide();
            *grups = r->grups;
            fi.estat->setText(estat_investigacio_deviceassociation(*r));
            conclusio->setText(
                resum_investigacio_deviceassociation(r->grups, static_cast<int>(r->events.size())));
            conclusio->show();
            std::vector<FilaTaula> files;
            for (size_t i = 0; i < r->grups.size(); ++i) {
                const auto& g = r->grups[i];
                FilaTaula f;
                const QString id = !g.aep_id.isEmpty() ? g.aep_id : g.identifier;
                f.valors = {QString::number(g.count),
                            ids_text(g.ids),
                            g.last_time,
                            g.name.isEmpty() ? QStringLiteral("(Windows no l'ha resolt)") : g.name,
                            o_guio(g.client_processes.join(QStringLiteral(", "))),
                            o_guio(g.resolved_by),
                            o_guio(g.class_),
                            o_guio(g.status),
                            presencia(g.present),
                            id.isEmpty() ? QStringLiteral("(sense identificador)") : id};
                f.registre = static_cast<int>(i);
                files.push_back(std::move(f));
            }
            taula->afegir_files(std::move(files));
            nota->setText(nota_peu_deviceassociation(*r));
            detall->show();
        },
        [fallar](const QString& text) {
            fallar(QStringLiteral("Error inesperat durant la investigació: ") + text);
        });
    w->show();
    return w;
}

}  // namespace vardel
