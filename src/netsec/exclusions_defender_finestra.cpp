#include <QLabel>
#include <QPushButton>

#include "comu/finestra_modul.h"
#include "comu/valors.h"
#include "netsec/exclusions_defender.h"
#include "netsec/obridors.h"

namespace vardel {

namespace {

long long nombre_de(const LecturaExclusionsDefender& l, std::initializer_list<QString> tipus) {
    return std::count_if(l.items.begin(), l.items.end(), [&](const ExclusioDefender& e) {
        return std::find(tipus.begin(), tipus.end(), e.type) != tipus.end();
    });
}

std::vector<ValorTargeta> valors_targetes(const LecturaExclusionsDefender& l) {
    // Hidden lists are no count: a zero would read as "nothing excluded".
    if (l.cal_administrador && l.items.empty()) {
        const ValorTargeta amagat{QStringLiteral("—"), QStringLiteral("cal administrador")};
        return {amagat, amagat, amagat, amagat};
    }
    if (l.items.empty() && !l.errors.isEmpty()) return std::vector<ValorTargeta>(4, targeta_no_llegida());
    const auto n = [](long long v) { return QString::number(v); };
    return {{n(static_cast<long long>(l.items.size())),
             l.items.empty() ? QStringLiteral("cap exclusió configurada") : QStringLiteral("configurades a Defender")},
            {n(nombre_de(l, {QStringLiteral("Ruta")})), QStringLiteral("rutes excloses")},
            {n(nombre_de(l, {QStringLiteral("Procés")})), QStringLiteral("processos exclosos")},
            {n(nombre_de(l, {QStringLiteral("Extensió"), QStringLiteral("IP")})),
             QStringLiteral("extensions o IP excloses")}};
}

std::vector<FilaTaula> files(const LecturaExclusionsDefender& l, const QStringList&) {
    std::vector<FilaTaula> sortida;
    sortida.reserve(l.items.size());
    for (std::size_t i = 0; i < l.items.size(); ++i) {
        const ExclusioDefender& e = l.items[i];
        FilaTaula f;
        f.valors = {e.criterion, e.type, o_guio(e.value)};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

QString linia_configuracio(const LecturaExclusionsDefender& l) {
    return QStringLiteral("Protecció temps real desactivada: ") + _bool_cat(l.realtime_disabled) +
           QStringLiteral(" · Accés controlat carpetes: ") + o_guio(l.cfa) + QStringLiteral(" · PUA: ") +
           o_guio(l.pua);
}

QString estat_final(const LecturaExclusionsDefender& l) {
    if (!l.errors.isEmpty()) return QStringLiteral("Lectura parcial · ") + l.errors.join(QStringLiteral(" · "));
    if (l.cal_administrador)
        return QStringLiteral(
            "INFO INCOMPLETA · cal administrador: Windows només mostra les exclusions a un administrador.");
    if (!l.items.empty())
        return QStringLiteral("VIGILAR · ") + QString::number(l.items.size()) +
               QStringLiteral(" exclusió(ns) configurada(es); cal comprovar que siguin conegudes.");
    return QStringLiteral("BÉ · No s'han trobat exclusions configurades.");
}

}  // namespace

void obrir_exclusions_defender(QWidget* parent) {
    DescripcioModul<LecturaExclusionsDefender> d;
    d.titol = QStringLiteral("Vardel - Exclusions Defender");
    d.capcalera = QStringLiteral("EXCLUSIONS DE DEFENDER — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel mostra exclusions configurades a Microsoft Defender. Una exclusió pot ser legítima, però convé "
        "saber que existeix. No crea ni elimina exclusions.");
    d.mida = {1280, 760};
    d.mida_minima = {900, 580};
    d.nom_fil = QStringLiteral("VardelExclusionsDefender");
    d.text_lectura = QStringLiteral("Llegint exclusions de Microsoft Defender...");
    d.targetes = {QStringLiteral("EXCLUSIONS"), QStringLiteral("RUTES"), QStringLiteral("PROCESSOS"),
                  QStringLiteral("EXTENSIONS / IP")};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 140, Alineacio::Centre},
                  {QStringLiteral("tipus"), QStringLiteral("Tipus"), 160, Alineacio::Centre},
                  {QStringLiteral("valor"), QStringLiteral("Valor"), 850, Alineacio::Esquerra}};
    d.text_seleccio_inicial =
        QStringLiteral("Taronja aquí vol dir «revisar que l'exclusió sigui coneguda», no que sigui malware.");
    d.llegir = &llegir_exclusions_defender;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.no_ha_llegit_res = [](const LecturaExclusionsDefender& l) {
        return l.items.empty() && !l.realtime_disabled && l.cfa.isEmpty() && l.pua.isEmpty() && !l.cal_administrador;
    };
    d.estat_final = &estat_final;
    // The selection line carries the settings; rows have no detail.
    d.construir = [](FinestraModul& f) { f.boto_detall()->hide(); };
    d.en_pintat = [](FinestraModul& f) {
        f.etiqueta_seleccio()->setText(linia_configuracio(f.resultat<LecturaExclusionsDefender>()));
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
