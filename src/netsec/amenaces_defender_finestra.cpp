#include <algorithm>

#include "comu/finestra_modul.h"
#include "comu/valors.h"
#include "netsec/amenaces_defender.h"
#include "netsec/obridors.h"

namespace vardel {

namespace {

const QString GUIO = QStringLiteral("—");
const QString SENSE_DETECCIONS =
    QStringLiteral("Lectura acabada · Defender no retorna cap detecció a l'historial local.");

bool per_revisar(const DeteccioAmenaca& d) {
    return d.criterion == u"REVISAR" || d.criterion == u"CRÍTIC";
}

bool passa_filtre(const DeteccioAmenaca& d, const QString& filtre) {
    if (filtre == u"ACTIVES") return d.active == true;
    if (filtre == u"RESOLTES") return d.criterion == u"RESOLT";
    if (filtre == u"REVISAR") return per_revisar(d);
    return true;
}

QString text_numero(std::optional<long long> n) {
    return n ? QString::number(*n) : GUIO;
}

std::vector<ValorTargeta> valors_targetes(const LecturaAmenacesDefender& l) {
    if (l.detections.empty() && !l.errors.isEmpty()) return std::vector<ValorTargeta>(4, targeta_no_llegida());
    const auto compta = [&](auto predicat) {
        return QString::number(std::count_if(l.detections.begin(), l.detections.end(), predicat));
    };
    return {{QString::number(l.detections.size()), QStringLiteral("historial local")},
            {compta([](const DeteccioAmenaca& d) { return d.active == true; }), QStringLiteral("amenaces actives ara")},
            {compta([](const DeteccioAmenaca& d) { return d.criterion == u"RESOLT"; }),
             QStringLiteral("acció completada")},
            {compta(per_revisar), QStringLiteral("convé mirar")}};
}

std::vector<FilaTaula> files(const LecturaAmenacesDefender& l, const QStringList& triats) {
    const QString filtre = triats.value(0, QStringLiteral("TOTES"));
    std::vector<FilaTaula> sortida;
    for (std::size_t i = 0; i < l.detections.size(); ++i) {
        const DeteccioAmenaca& d = l.detections[i];
        if (!passa_filtre(d, filtre)) continue;
        FilaTaula f;
        f.valors = {d.criterion,
                    text_hora_local(d.initial),
                    d.name,
                    _bool_cat(d.active),
                    _bool_cat(d.action_success),
                    o_guio(d.id),
                    d.resources.isEmpty() ? GUIO : d.resources.first()};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

std::optional<DetallModul> detall(const LecturaAmenacesDefender& l, int registre) {
    if (registre < 0 || registre >= static_cast<int>(l.detections.size())) return std::nullopt;
    const DeteccioAmenaca& d = l.detections[static_cast<std::size_t>(registre)];
    DetallModul det;
    det.titol = QStringLiteral("Vardel - Detall amenaça");
    det.capcalera = QStringLiteral("DETALL AMENAÇA DEFENDER — NOMÉS LECTURA");
    det.mida = {1000, 680};
    det.linies = QStringList{QStringLiteral("CRITERI VARDEL: ") + d.criterion,
                             QString(),
                             QStringLiteral("NOM: ") + d.name,
                             QStringLiteral("THREAT ID: ") + o_guio(d.id),
                             QStringLiteral("ACTIVA ARA: ") + _bool_cat(d.active),
                             QStringLiteral("ACCIÓ COMPLETADA: ") + _bool_cat(d.action_success),
                             QStringLiteral("DETECTADA: ") + text_hora_local(d.initial),
                             QStringLiteral("ÚLTIM CANVI: ") + text_hora_local(d.last),
                             QStringLiteral("SEVERITY ID: ") + text_numero(d.severity),
                             QStringLiteral("CATEGORY ID: ") + text_numero(d.category),
                             QStringLiteral("THREAT STATUS ID: ") + text_numero(d.status_id),
                             QString(),
                             QStringLiteral("RECURSOS:")};
    for (const QString& r : d.resources) det.linies << QStringLiteral("• ") + r;
    det.linies << QString() << QStringLiteral("Vardel no ha iniciat cap escaneig ni ha modificat cap quarantena.");
    return det;
}

}  // namespace

void obrir_amenaces_defender_windows(QWidget* parent) {
    DescripcioModul<LecturaAmenacesDefender> d;
    d.titol = QStringLiteral("Vardel - Amenaces Defender");
    d.capcalera = QStringLiteral("AMENACES DE WINDOWS DEFENDER — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix l'historial local de deteccions de Defender. No inicia escanejos, no posa en quarantena i "
        "no restaura cap fitxer.");
    d.mida = {1450, 820};
    d.mida_minima = {1080, 650};
    d.nom_fil = QStringLiteral("VardelAmenacesDefender");
    d.text_lectura = QStringLiteral("Llegint historial local de Defender...");
    d.targetes = {QStringLiteral("DETECCIONS"), QStringLiteral("ACTIVES"), QStringLiteral("RESOLTES"),
                  QStringLiteral("PER REVISAR")};
    d.controls = {{QStringLiteral("Filtre:"),
                   {QStringLiteral("TOTES"), QStringLiteral("ACTIVES"), QStringLiteral("RESOLTES"),
                    QStringLiteral("REVISAR")}}};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, Alineacio::Centre},
                  {QStringLiteral("data"), QStringLiteral("Data"), 170, Alineacio::Esquerra},
                  {QStringLiteral("nom"), QStringLiteral("Amença"), 320, Alineacio::Esquerra},
                  {QStringLiteral("activa"), QStringLiteral("Activa"), 90, Alineacio::Centre},
                  {QStringLiteral("accio"), QStringLiteral("Acció OK"), 100, Alineacio::Centre},
                  {QStringLiteral("id"), QStringLiteral("Threat ID"), 140, Alineacio::Centre},
                  {QStringLiteral("recurs"), QStringLiteral("Recurs"), 620, Alineacio::Esquerra}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona una detecció per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una detecció.");
    d.llegir = &llegir_amenaces_defender_windows;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    // The history unread: the threat catalogue alone shows nothing.
    d.no_ha_llegit_res = [](const LecturaAmenacesDefender& l) { return l.detections.empty() && !l.historial_llegit; };
    d.estat_final = [](const LecturaAmenacesDefender& l) {
        if (!l.errors.isEmpty()) return QStringLiteral("Lectura parcial · ") + l.errors.join(QStringLiteral(" · "));
        if (l.detections.empty()) return SENSE_DETECCIONS;
        return QStringLiteral("Lectura acabada · %1 detecció(ns) locals.").arg(l.detections.size());
    };
    d.text_seleccio = [](const LecturaAmenacesDefender& l, int registre) {
        if (registre < 0 || registre >= static_cast<int>(l.detections.size())) return QString();
        const DeteccioAmenaca& det = l.detections[static_cast<std::size_t>(registre)];
        return det.name + QStringLiteral(" · ") + det.criterion;
    };
    d.detall = &detall;
    // A filter change repaints without reading: an empty history keeps saying so.
    d.en_pintat = [](FinestraModul& f) {
        const auto& l = f.resultat<LecturaAmenacesDefender>();
        if (!f.ocupat() && l.detections.empty() && l.errors.isEmpty()) f.establir_estat(SENSE_DETECCIONS);
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
