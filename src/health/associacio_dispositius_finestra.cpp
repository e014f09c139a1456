// The device-association investigation window: a worker reads the events, the PnP list and
// pnputil; the window shows one row per device, a conclusion and a detail view.
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "comu/cua_missatges.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/taula_vardel.h"
#include "comu/valors.h"
#include "health/associacio_dispositius.h"
#include "health/errors_windows_finestres.h"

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
    auto* text = new QPlainTextEdit(w);
    text->setReadOnly(true);
    text->setPlainText(text_detall(g));
    text->setStyleSheet(
        QStringLiteral("QPlainTextEdit{background:#11151c;color:#d7dde8;border:none;padding:10px;}"));
    arrel->addWidget(text, 1);
    arrel->addWidget(boto_tancar(w), 0, Qt::AlignHCenter);
    w->show();
}

}  // namespace

QWidget* obrir_investigacio_deviceassociation(QWidget* finestra_errors, int dies) {
    QWidget* w = finestra_secundaria(finestra_errors, QStringLiteral("Vardel - Investigar DeviceAssociation"),
                                     {1280, 680}, {940, 520});
    auto* arrel = new QVBoxLayout(w);
    arrel->setContentsMargins(18, 16, 18, 14);
    arrel->addWidget(etiqueta_vardel(QStringLiteral("DEVICEASSOCIATION — IDENTIFICAR EL DISPOSITIU"),
                                     QStringLiteral("Title.TLabel"), w));
    arrel->addWidget(etiqueta_llarga(
        QStringLiteral(
            "Vardel investiga els errors 3502/3508 en segon pla i busca l'AEP ID dins les propietats de "
            "PnPUtil. Si Windows triga massa, continua. Només lectura."),
        QStringLiteral("Subtitle.TLabel"), w));
    auto* estat =
        etiqueta_llarga(QStringLiteral("Preparant la investigació..."), QStringLiteral("Subtitle.TLabel"), w);
    estat->setObjectName(QStringLiteral("estat"));
    arrel->addWidget(estat);
    auto* barra = new QProgressBar(w);
    barra->setRange(0, 0);
    barra->setTextVisible(false);
    arrel->addWidget(barra);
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

    auto cua = std::make_shared<CuaMissatges>();
    iniciar_fil_treball(QStringLiteral("VardelDeviceAssociation"), [cua, dies] {
        try {
            auto r = investigar_deviceassociation(
                dies, [&](const QString& t) { cua->posar(QStringLiteral("status"), t); });
            if (r.error) {
                cua->posar(QStringLiteral("error"), *r.error);
            } else {
                cua->posar(QStringLiteral("done"), std::move(r.dades));
            }
        } catch (...) {
            cua->posar(QStringLiteral("error"),
                       QStringLiteral("Error inesperat durant la investigació: ") + text_excepcio_actual());
        }
    });
    auto* temporitzador = new QTimer(w);
    temporitzador->setInterval(120);
    QObject::connect(temporitzador, &QTimer::timeout, w, [=] {
        for (MissatgeCua& m : cua->treure_tots()) {
            if (m.tipus == QLatin1StringView("status")) {
                estat->setText(m.text());
            } else if (m.tipus == QLatin1StringView("error")) {
                temporitzador->stop();
                barra->setRange(0, 1);
                estat->setText(QStringLiteral("La investigació s'ha aturat amb un error."));
                missatge_error(w, QStringLiteral("Vardel - DeviceAssociation"), m.text());
                return;
            } else if (m.tipus == QLatin1StringView("done")) {
                temporitzador->stop();
                const auto* r = std::any_cast<ResultatInvestigacioDeviceAssociation>(&m.dades);
                if (!r) return;
                barra->hide();
                *grups = r->grups;
                estat->setText(QStringLiteral("%1 errors 3502/3508 llegits · %2 identificadors/grups")
                                   .arg(r->events.size())
                                   .arg(r->grups.size()));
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
                return;
            }
        }
    });
    temporitzador->start();
    w->show();
    return w;
}

}  // namespace vardel
