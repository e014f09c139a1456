// The priority investigation window: a worker builds the report, the window shows it with the
// buttons to the modules where the user can act.
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "comu/ginys.h"
#include "comu/missatges.h"
#include "health/errors_windows_finestres.h"
#include "health/errors_windows_investigacio.h"
#include "health/finestra_investigacio.h"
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
    const FinestraInvestigacio f = crear_finestra_investigacio(
        finestra_errors, QStringLiteral("Vardel - Investigació del problema"), {1180, 760}, {900, 600},
        QStringLiteral("INVESTIGACIÓ VARDEL — DIAGNÒSTIC I CAMÍ DE SOLUCIÓ"),
        QStringLiteral(
            "Vardel mira què va passar, comprova l'estat actual i et porta al mòdul correcte. Tu decideixes "
            "si fas el següent pas. Només lectura."));
    QWidget* w = f.finestra;
    auto* text = text_informe(w, QStringLiteral("Vardel està reunint les proves..."), 12);
    text->setObjectName(QStringLiteral("informe"));
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    f.arrel->addWidget(text, 1);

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
    f.arrel->addLayout(peu);

    iniciar_investigacio<QString>(
        f, QStringLiteral("VardelInvestigaPrioritat"),
        [entrada](const EstatInvestigacio& estat) {
            return construir_informe_investigacio(entrada, lectors_investigacio_vardel(), estat);
        },
        [f, text](const QString& informe) {
            f.barra->hide();
            f.estat->setText(
                QStringLiteral("Investigació acabada. Tria tu si vols entrar al mòdul indicat."));
            text->setPlainText(informe);
        },
        [f](const QString& error) {
            f.estat->setText(estat_amb_motiu(QStringLiteral("No s'ha pogut completar la investigació."), error));
            missatge_error(f.finestra, QStringLiteral("Vardel - Investigació"), error);
        });
    w->show();
    return w;
}

}  // namespace vardel
