#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "comu/colors_criteri.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "inventory/bateria_energia.h"
#include "inventory/obridors.h"

namespace vardel {

namespace {

struct Lectura {
    bool llegida = false;
    DadesBateriaEnergia d;
};

std::vector<ValorTargeta> valors_targetes(const Lectura& l) {
    const LecturaBateria& b = l.d.battery;
    const CapacitatBateria& c = l.d.capacity;
    std::vector<ValorTargeta> v;
    v.push_back({text_carrega_bateria(b), b.status});
    if (!b.plugged)
        v.push_back({QStringLiteral("—"), QStringLiteral("estat no disponible")});
    else if (*b.plugged)
        v.push_back({QStringLiteral("ENDOLLAT"), QStringLiteral("alimentació externa")});
    else
        v.push_back({QStringLiteral("BATERIA"), QStringLiteral("funcionant sense carregador")});
    v.push_back({formatar_autonomia_vardel(b.secsleft, b.estimated_runtime, b.plugged),
                 QStringLiteral("estimació de Windows/sistema")});
    if (c.capacity_percent)
        v.push_back({QStringLiteral("%1 %").arg(std::llround(*c.capacity_percent)),
                     QStringLiteral("càrrega completa / capacitat de disseny")});
    else
        v.push_back({QStringLiteral("—"), QStringLiteral("Windows no dona prou dades")});
    v.push_back({l.d.plan_name.isEmpty() ? QStringLiteral("No resolt") : l.d.plan_name, l.d.plan_guid});
    return v;
}

QString estil_linia(const QString& color) {
    return QStringLiteral("QLabel{color:%1;background:%2;}").arg(color, QLatin1StringView(VARDEL_COLOR_FONS));
}

}  // namespace

void obrir_bateria_energia(QWidget* parent) {
    DescripcioModul<Lectura> d;
    d.titol = QStringLiteral("Vardel - Bateria i energia");
    d.capcalera = QStringLiteral("BATERIA I ENERGIA — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix càrrega, alimentació, autonomia estimada i pla d'energia. No canvia el pla, no força "
        "suspensió i no modifica la bateria.");
    d.mida = {1250, 740};
    d.mida_minima = {980, 600};
    d.nom_fil = QStringLiteral("VardelBateriaEnergia");
    d.targetes = {QStringLiteral("CÀRREGA"), QStringLiteral("ALIMENTACIÓ"), QStringLiteral("AUTONOMIA"),
                  QStringLiteral("CAPACITAT CONSERVADA"), QStringLiteral("PLA D'ENERGIA")};
    d.llegir_amb_estat = [](const std::function<void(const QString&)>& estat) {
        return Lectura{true, llegir_bateria_energia(estat)};
    };
    d.valors_targetes = &valors_targetes;
    // The reading warnings are listed whole at the end of the report; the line keeps them too.
    d.estat_final = [](const Lectura& l) {
        const QStringList avisos = avisos_bateria_energia(l.d);
        if (avisos.isEmpty()) return QStringLiteral("Lectura acabada · només lectura.");
        return QStringLiteral("Lectura parcial · ") + avisos.join(QStringLiteral(" · "));
    };
    d.construir = [](FinestraModul& f) {
        // The body is a text report: no table, no selection, no detail.
        f.taula()->parentWidget()->hide();
        f.sense_seleccio_ni_detall();
        auto* linia = new QLabel(QStringLiteral("Vardel encara no ha fet la lectura."), &f);
        linia->setObjectName(QStringLiteral("criteri_bateria"));
        linia->setTextFormat(Qt::PlainText);
        linia->setWordWrap(true);
        linia->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        linia->setFont(QFont(QStringLiteral("Segoe UI"), 10));
        linia->setStyleSheet(estil_linia(QLatin1StringView(VARDEL_COLOR_SENSE_TAG)));
        f.zona_extra()->addWidget(linia);
        auto* informe = text_informe(&f, QString(), 10);
        informe->setObjectName(QStringLiteral("informe_bateria"));
        informe->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        informe->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        informe->setMinimumHeight(180);
        f.zona_extra()->addWidget(informe, 1);
        // The report takes the height the hidden table leaves.
        if (auto* arrel = qobject_cast<QBoxLayout*>(f.zona_extra()->parent())) arrel->setStretchFactor(f.zona_extra(), 1);
    };
    d.en_pintat = [](FinestraModul& f) {
        const Lectura& l = f.resultat<Lectura>();
        if (!l.llegida) return;
        const auto [etiqueta, explicacio] = criteri_bateria_vardel(&l.d.battery);
        if (auto* linia = f.findChild<QLabel*>(QStringLiteral("criteri_bateria"))) {
            linia->setText(etiqueta + QStringLiteral(" · ") + explicacio);
            linia->setStyleSheet(estil_linia(color_text_etiqueta_vardel(
                _vardel_color_tag_for_values({QStringLiteral("criteri")}, {etiqueta}))));
        }
        if (auto* informe = f.findChild<QPlainTextEdit*>(QStringLiteral("informe_bateria")))
            informe->setPlainText(informe_bateria_energia(l.d));
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
