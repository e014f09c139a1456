// The priority investigation window: a worker builds the report, the window shows it with the
// buttons to the modules where the user can act.
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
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
#include "health/errors_windows_finestres.h"
#include "health/errors_windows_investigacio.h"
#include "health/obridors.h"
#include "inventory/obridors.h"
#include "netsec/obridors.h"

namespace vardel {

namespace {

// The route's opener by its name. The program's name table lives above the areas, so the
// area reaches the same openers through their declarations; a module not built yet opens
// its placeholder.
std::function<void(QWidget*)> obridor_ruta(const QString& nom) {
    static const std::vector<std::pair<QString, std::function<void(QWidget*)>>> taula = {
        {QStringLiteral("veure_salut_discos"), &veure_salut_discos},
        {QStringLiteral("obrir_dispositius_usb"), &obrir_dispositius_usb},
        {QStringLiteral("obrir_xarxa_windows"), &obrir_xarxa_windows},
        {QStringLiteral("obrir_processos_serveis"), &obrir_processos_serveis},
        {QStringLiteral("obrir_actualitzacions_windows"),
         [](QWidget* p) { obrir_actualitzacions_windows(p); }},
        {QStringLiteral("obrir_maquinari_windows"), &obrir_maquinari_windows},
        {QStringLiteral("obrir_controladors_windows"), &obrir_controladors_windows},
        {QStringLiteral("obrir_arrencades_apagades"), &obrir_arrencades_apagades},
        {QStringLiteral("obrir_programes_instal_lats"), &obrir_programes_instal_lats},
    };
    for (const auto& [n, f] : taula) {
        if (n == nom) return f;
    }
    return {};
}

}  // namespace

QWidget* obrir_investigacio_prioritat(QWidget* finestra_errors, const QString& area, const QString& name,
                                      const std::optional<GrupErrorsWindows>& focus,
                                      const std::vector<GrupErrorsWindows>& grups, int dies) {
    EntradaInvestigacio entrada{area, name, grups_relacionats(area, name, focus, grups), dies};
    QWidget* w = finestra_secundaria(finestra_errors, QStringLiteral("Vardel - Investigació del problema"),
                                     {1180, 760}, {900, 600});
    auto* arrel = new QVBoxLayout(w);
    arrel->setContentsMargins(18, 16, 18, 14);
    arrel->addWidget(etiqueta_vardel(QStringLiteral("INVESTIGACIÓ VARDEL — DIAGNÒSTIC I CAMÍ DE SOLUCIÓ"),
                                     QStringLiteral("Title.TLabel"), w));
    arrel->addWidget(etiqueta_llarga(
        QStringLiteral(
            "Vardel mira què va passar, comprova l'estat actual i et porta al mòdul correcte. Tu decideixes "
            "si fas el següent pas. Només lectura."),
        QStringLiteral("Subtitle.TLabel"), w));
    auto* estat =
        etiqueta_llarga(QStringLiteral("Preparant la investigació..."), QStringLiteral("Subtitle.TLabel"), w);
    estat->setObjectName(QStringLiteral("estat"));
    arrel->addWidget(estat);
    auto* barra = new QProgressBar(w);
    barra->setRange(0, 0);
    barra->setTextVisible(false);
    arrel->addWidget(barra);
    auto* text = new QPlainTextEdit(w);
    text->setObjectName(QStringLiteral("informe"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setPlainText(QStringLiteral("Vardel està reunint les proves..."));
    text->setStyleSheet(
        QStringLiteral("QPlainTextEdit{background:#11151c;color:#d7dde8;border:none;padding:12px;}"));
    arrel->addWidget(text, 1);

    auto* peu = new QHBoxLayout;
    peu->addStretch(1);
    QPointer<QWidget> errors(finestra_errors);
    for (const RutaPrioritat& ruta : rutes_prioritat(area, name)) {
        auto* b = new QPushButton(ruta.label, w);
        QObject::connect(b, &QPushButton::clicked, w, [w, errors, nom = ruta.opener_name] {
            protegir_accio(w, QStringLiteral("Vardel - Investigació"), [&] {
                if (const auto obrir = obridor_ruta(nom)) obrir(errors ? errors.data() : w);
            });
        });
        peu->addWidget(b);
    }
    peu->addWidget(boto_tancar(w));
    arrel->addLayout(peu);

    auto cua = std::make_shared<CuaMissatges>();
    iniciar_fil_treball(QStringLiteral("VardelInvestigaPrioritat"), [cua, entrada] {
        try {
            const QString informe = construir_informe_investigacio(
                entrada, lectors_investigacio_vardel(),
                [&](const QString& t) { cua->posar(QStringLiteral("status"), t); });
            cua->posar(QStringLiteral("done"), informe);
        } catch (...) {
            cua->posar(QStringLiteral("error"), text_excepcio_actual());
        }
    });
    auto* temporitzador = new QTimer(w);
    temporitzador->setInterval(120);
    QObject::connect(temporitzador, &QTimer::timeout, w, [=] {
        for (const MissatgeCua& m : cua->treure_tots()) {
            if (m.tipus == QLatin1StringView("status")) {
                estat->setText(m.text());
            } else if (m.tipus == QLatin1StringView("done")) {
                temporitzador->stop();
                barra->hide();
                estat->setText(
                    QStringLiteral("Investigació acabada. Tria tu si vols entrar al mòdul indicat."));
                text->setPlainText(m.text());
                return;
            } else if (m.tipus == QLatin1StringView("error")) {
                temporitzador->stop();
                barra->setRange(0, 1);
                estat->setText(QStringLiteral("No s'ha pogut completar la investigació."));
                missatge_error(w, QStringLiteral("Vardel - Investigació"),
                               m.text().isEmpty() ? QStringLiteral("Error desconegut") : m.text());
                return;
            }
        }
    });
    temporitzador->start();
    w->show();
    return w;
}

}  // namespace vardel
