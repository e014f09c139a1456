#include "health/restauracio.h"

#include <algorithm>

#include "comu/dades_espai_windows.h"
#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "comu/rutes_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

const TaulaCodis RESTORE_POINT_TYPE_TEXT = {
    {0, u"Instal·lació d'aplicació"},     {1, u"Desinstal·lació d'aplicació"},
    {10, u"Instal·lació de controlador"}, {12, u"Canvi de configuració"},
    {13, u"Operació cancel·lada"},        {17, u"Windows Update"},
};

const TaulaCodis RESTORE_EVENT_TYPE_TEXT = {
    {100, u"Inici de canvi del sistema"},
    {101, u"Final de canvi del sistema"},
    {102, u"Inici de canvi niat"},
    {103, u"Final de canvi niat"},
};

namespace {

// Windows PowerShell 5.1 only has Get-ComputerRestorePoint. The cmdlet's own failure is
// caught and printed, so a failed read never looks like an empty list.
const QString SCRIPT_PUNTS = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$err=$null
$pts=@()
try { $pts=@(Get-ComputerRestorePoint -ErrorAction Stop) } catch { $err=[string]$_.Exception.Message }
$out=@(foreach($p in $pts){
  $c=$p.CreationTime
  $t=$null
  if($c -is [datetime]){ $t=$c.ToString('o') }
  else { try { $t=([Management.ManagementDateTimeConverter]::ToDateTime([string]$c)).ToString('o') } catch { $t=[string]$c } }
  [pscustomobject]@{SequenceNumber=[int64]$p.SequenceNumber;Description=[string]$p.Description;CreationTime=$t;RestorePointType=[int64]$p.RestorePointType;EventType=[int64]$p.EventType}
})
[pscustomobject]@{Points=$out;Error=$err} | ConvertTo-Json -Depth 4 -Compress)PS");

QDateTime moment(const PuntRestauracio& p) {
    return p.creation ? hora_local_vardel(*p.creation) : QDateTime();
}

}  // namespace

QString _restore_point_type_text(const QString& codi) {
    return text_codi_llegit(RESTORE_POINT_TYPE_TEXT, codi, u"Tipus %1");
}
QString _restore_event_type_text(const QString& codi) {
    return text_codi_llegit(RESTORE_EVENT_TYPE_TEXT, codi, u"Esdeveniment %1");
}
QString _restore_point_type_text(long long codi) {
    return _restore_point_type_text(QString::number(codi));
}
QString _restore_event_type_text(long long codi) {
    return _restore_event_type_text(QString::number(codi));
}

QString _criteri_punt_restauracio(const std::optional<DataHoraIso>& creacio) {
    const std::optional<long long> dies = _dies_des_de(creacio);
    if (!dies) return QStringLiteral("INFO INCOMPLETA");
    return *dies <= 30 ? QStringLiteral("BÉ") : QStringLiteral("VIGILAR");
}

std::optional<QString> unitat_sistema_windows() {
    const auto& entorn = plataforma::Entorn::actual();
    const auto variable = entorn.variable("SystemDrive");
    if (variable) {
        const QString unitat = part_unitat_windows(qs(*variable).trimmed() + u'\\');
        if (unitat.size() == 2) return unitat;
    }
    const QString des_del_sistema = part_unitat_windows(qs(entorn.carpeta_sistema()));
    if (des_del_sistema.size() == 2) return des_del_sistema;
    return std::nullopt;
}

void _afegir_punts_restauracio(const json& valor, LecturaRestauracio& lectura) {
    const FilesAmbError sobre = files_amb_error(valor, "Points");
    if (!sobre.error.isEmpty()) lectura.errors << QStringLiteral("Punts de restauració: %1").arg(sobre.error);
    if (!sobre.files) {
        if (sobre.error.isEmpty())
            lectura.errors << QStringLiteral(
                "Windows ha retornat un format de punts de restauració inesperat.");
        return;
    }
    lectura.punts_llegits = sobre.error.isEmpty();
    for (const json& e : *sobre.files) {
        if (!e.is_object()) continue;
        PuntRestauracio p;
        p.sequence = enter_json(e, "SequenceNumber").value_or(0);
        p.description = text_json(e, "Description").trimmed();
        p.creation_raw = text_json(e, "CreationTime").trimmed();
        p.creation = _parse_iso_datetime(p.creation_raw);
        p.restore_type = enter_json(e, "RestorePointType").value_or(0);
        p.event_type = enter_json(e, "EventType").value_or(0);
        p.restore_type_text = _restore_point_type_text(p.restore_type);
        p.event_type_text = _restore_event_type_text(p.event_type);
        p.criterion = _criteri_punt_restauracio(p.creation);
        lectura.points.push_back(std::move(p));
    }
}

LecturaRestauracio llegir_restauracio_windows() {
    LecturaRestauracio lectura;
    const auto& entorn = plataforma::Entorn::actual();
    if (!entorn.es_windows()) {
        lectura.errors << QStringLiteral("Aquesta funció només està disponible a Windows.");
        return lectura;
    }
    const bool administrador = entorn.es_administrador();

    try {
        // The script prints its object on every path: nothing back means nothing was read.
        ReglesPowerShellJson regles = sempre_objecte(regles_ps_compartides(30));
        regles.temps_esgotat = QStringLiteral("Windows ha trigat massa a llegir els punts de restauració.");
        regles.no_interpretable = QStringLiteral("No s'han pogut interpretar els punts de restauració: ");
        const RespostaPowerShell r = executar_powershell_json(SCRIPT_PUNTS, 30, regles);
        if (r.error == regles.temps_esgotat ||
            r.error.value_or(QString()).startsWith(regles.no_interpretable))
            lectura.errors << *r.error;
        else if (r.error)
            lectura.errors << QStringLiteral("Punts de restauració: %1").arg(*r.error);
        else
            _afegir_punts_restauracio(r.valor.value_or(json()), lectura);
    } catch (const std::exception& e) {
        lectura.errors << QStringLiteral("Punts de restauració: %1").arg(qs(e.what()));
    }
    if (!administrador && lectura.points.empty()) {
        lectura.needs_admin = true;
        lectura.punts_llegits = false;
        lectura.errors.prepend(QString::fromUtf16(TEXT_CAL_ADMINISTRADOR) +
                               QStringLiteral(" per llegir els punts de restauració"));
    }

    try {
        const std::optional<QString> unitat = unitat_sistema_windows();
        if (!unitat) {
            lectura.errors << QStringLiteral("VSS: no s'ha pogut saber quina és la unitat del sistema.");
        } else {
            lectura.system_drive = *unitat;
            const DadesEspaiWindows dades = consultar_dades_espai_windows(*unitat + u'\\');
            lectura.vss = {dades.vss_used, dades.vss_allocated, dades.vss_max, dades.vss_ok};
        }
    } catch (const std::exception& e) {
        lectura.errors << QStringLiteral("VSS: %1").arg(qs(e.what()));
        lectura.vss = {};
    }

    // Dated points newest first; the rest after them in the order Windows gave.
    std::stable_sort(lectura.points.begin(), lectura.points.end(),
                     [](const PuntRestauracio& a, const PuntRestauracio& b) {
                         const QDateTime ma = moment(a);
                         const QDateTime mb = moment(b);
                         if (ma.isValid() != mb.isValid()) return ma.isValid();
                         if (!ma.isValid()) return false;
                         return ma > mb;
                     });
    return lectura;
}

ResumRestauracio resum_restauracio_vardel(const LecturaRestauracio* lectura) {
    ResumRestauracio r;
    if (lectura == nullptr) return r;
    r.count = static_cast<int>(lectura->points.size());
    if (!lectura->points.empty()) {
        r.latest = lectura->points.front();
        r.latest_days = _dies_des_de(r.latest->creation);
    }
    r.vss_used = lectura->vss.vss_used;
    r.vss_allocated = lectura->vss.vss_allocated;
    r.vss_max = lectura->vss.vss_max;
    r.vss_ok = lectura->vss.vss_ok;
    return r;
}

}  // namespace vardel
