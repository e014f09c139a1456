#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "health/obridors.h"
#include "health/restauracio.h"

namespace vardel {

namespace {

QString data_punt(const PuntRestauracio& p) {
    if (p.creation) {
        const QDateTime local = hora_local_vardel(*p.creation);
        if (local.isValid()) return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return o_guio(p.creation_raw);
}

QString descripcio_punt(const PuntRestauracio& p) {
    return p.description.isEmpty() ? QStringLiteral("(sense descripció)") : p.description;
}

QString text_mida(const std::optional<long long>& bytes) {
    return bytes ? bytes_humans(static_cast<double>(*bytes)) : QStringLiteral("—");
}

std::vector<ValorTargeta> valors_targetes(const LecturaRestauracio& l) {
    const ResumRestauracio r = resum_restauracio_vardel(l);
    const QString cal_admin = QString::fromUtf16(TEXT_CAL_ADMINISTRADOR);
    std::vector<ValorTargeta> v(4);
    if (l.needs_admin) {
        v[0] = {QStringLiteral("—"), cal_admin};
        v[1] = {QStringLiteral("—"), cal_admin};
    } else if (l.points.empty() && !l.errors.isEmpty()) {
        v[0] = v[1] = targeta_no_llegida();
    } else {
        v[0] = {QString::number(r.count), r.count == 0 ? QStringLiteral("cap punt disponible ara")
                                                       : QStringLiteral("punts locals llegits")};
        if (!r.latest) {
            v[1] = {QStringLiteral("—"), QStringLiteral("cap punt disponible")};
        } else {
            const QDateTime local = r.latest->creation ? hora_local_vardel(*r.latest->creation) : QDateTime();
            const QString valor =
                local.isValid() ? local.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("—");
            QString detall;
            if (!r.latest_days) {
                detall = r.latest->description.isEmpty() ? QStringLiteral("data no interpretada")
                                                         : r.latest->description;
            } else {
                detall = QStringLiteral("fa %1 dies · %2")
                             .arg(*r.latest_days)
                             .arg(r.latest->description.isEmpty() ? QStringLiteral("sense descripció")
                                                                  : r.latest->description);
            }
            v[1] = {valor, detall};
        }
    }
    const QString sense =
        l.needs_admin && !r.vss_ok ? cal_admin : QStringLiteral("Windows no ho ha informat");
    v[2] = {text_mida(r.vss_used), r.vss_used ? QStringLiteral("espai VSS ocupat") : sense};
    v[3] = {text_mida(r.vss_max), r.vss_max ? QStringLiteral("límit màxim informat") : sense};
    return v;
}

std::vector<FilaTaula> files(const LecturaRestauracio& l, const QStringList&) {
    std::vector<FilaTaula> sortida;
    sortida.reserve(l.points.size());
    for (std::size_t i = 0; i < l.points.size(); ++i) {
        const PuntRestauracio& p = l.points[i];
        FilaTaula f;
        f.valors = {o_guio(p.criterion), data_punt(p), descripcio_punt(p), o_guio(p.restore_type_text),
                    QString::number(p.sequence)};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

}  // namespace

void obrir_restauracio_windows(QWidget* parent) {
    DescripcioModul<LecturaRestauracio> d;
    d.titol = QStringLiteral("Vardel - Restauració del sistema");
    d.titol_error = QStringLiteral("Vardel - Restauració");
    d.capcalera = QStringLiteral("RESTAURACIÓ DEL SISTEMA — NOMÉS LECTURA");
    const QString unitat = unitat_sistema_windows().value_or(QStringLiteral("la unitat del sistema"));
    d.subtitol =
        QStringLiteral(
            "Vardel llegeix els punts de restauració existents i l'espai VSS de %1. No crea punts, no "
            "restaura, no elimina ombres i no modifica la protecció.")
            .arg(unitat);
    d.mida = {1420, 820};
    d.mida_minima = {1080, 650};
    d.nom_fil = QStringLiteral("VardelRestauracioWindows");
    d.text_lectura = QStringLiteral("Llegint punts de restauració i espai VSS...");
    d.prefix_parcial = QStringLiteral("Lectura acabada amb informació parcial · ");
    d.targetes = {QStringLiteral("PUNTS DE RESTAURACIÓ"), QStringLiteral("ÚLTIM PUNT"),
                  QStringLiteral("VSS USAT"), QStringLiteral("VSS MÀXIM")};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, Alineacio::Centre},
                  {QStringLiteral("data"), QStringLiteral("Data"), 180, Alineacio::Centre},
                  {QStringLiteral("descripcio"), QStringLiteral("Descripció"), 650, Alineacio::Esquerra},
                  {QStringLiteral("tipus"), QStringLiteral("Tipus"), 260, Alineacio::Esquerra},
                  {QStringLiteral("seq"), QStringLiteral("Seq."), 80, Alineacio::Centre}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona un punt per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer un punt de restauració.");
    d.llegir = &llegir_restauracio_windows;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.no_ha_llegit_res = [](const LecturaRestauracio& l) {
        const VssRestauracio& v = l.vss;
        return !l.punts_llegits && l.points.empty() && !v.vss_ok && !v.vss_used && !v.vss_allocated && !v.vss_max;
    };
    d.text_acabat = [](const LecturaRestauracio& l) {
        if (l.points.empty()) return QStringLiteral("no hi ha cap punt de restauració disponible ara.");
        return QStringLiteral("%1 punt(s) de restauració.").arg(l.points.size());
    };
    d.text_seleccio = [](const LecturaRestauracio& l, int i) {
        if (i < 0 || static_cast<std::size_t>(i) >= l.points.size()) return QString();
        const PuntRestauracio& p = l.points[static_cast<std::size_t>(i)];
        return data_punt(p) + QStringLiteral(" · ") + descripcio_punt(p);
    };
    d.detall = [](const LecturaRestauracio& l, int i) -> std::optional<DetallModul> {
        if (i < 0 || static_cast<std::size_t>(i) >= l.points.size()) return std::nullopt;
        const PuntRestauracio& p = l.points[static_cast<std::size_t>(i)];
        DetallModul dm;
        dm.titol = QStringLiteral("Vardel - Detall del punt de restauració");
        dm.capcalera = QStringLiteral("DETALL DEL PUNT DE RESTAURACIÓ — NOMÉS LECTURA");
        dm.mida = {920, 600};
        dm.mida_minima = {700, 480};
        dm.linies =
            LiniesDetall()
                .criteri(p.criterion)
                .linia(QStringLiteral("SEQÜÈNCIA: %1").arg(p.sequence))
                .camp(QStringLiteral("DATA"), data_punt(p))
                .camp(QStringLiteral("DESCRIPCIÓ"), p.description)
                .camp(QStringLiteral("TIPUS"), p.restore_type_text)
                .camp(QStringLiteral("EVENT"), p.event_type_text)
                .important(QStringLiteral(
                    "Vardel només està llegint aquest punt. No està restaurant Windows ni modificant res."))
                .linies();
        return dm;
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
