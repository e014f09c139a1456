#include "netsec/amenaces_defender.h"

#include <algorithm>
#include <exception>

#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

// Each of the two queries prints its failure beside the detections it has, so that a
// history Windows refused to give never reads as an empty one. A state Windows did not give
// as a boolean stays null rather than cast to false ("not active" would read as resolved).
const QString SCRIPT_AMENACES_DEFENDER = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
function T($v){ if($null -eq $v){ return '' }; try { return ([datetime]$v).ToString('o') } catch { return '' } }
$threats=@{}; $te=$null
try { foreach($t in @(Get-MpThreat -ErrorAction Stop)){ if($null -ne $t){ $threats[[string]$t.ThreatID]=$t } } } catch { $te=[string]$_.Exception.Message }
$out=New-Object System.Collections.Generic.List[object]; $de=$null
try {
  foreach($d in @(Get-MpThreatDetection -ErrorAction Stop)){
    if($null -eq $d){ continue }
    $id=[string]$d.ThreatID
    $t=$threats[$id]
    $ini=''; try { if($null -ne $d.InitialDetectionTime){ $ini=(T $d.InitialDetectionTime) } } catch {}
    $last=''; try { if($null -ne $d.LastThreatStatusChangeTime){ $last=(T $d.LastThreatStatusChangeTime) } } catch {}
    $res=@(); try { $res=@($d.Resources | ForEach-Object { [string]$_ }) } catch {}
    $name=''; $active=$null; $sev=$null; $cat=$null
    if($null -ne $t){
      try { if($t.IsActive -is [bool]){ $active=$t.IsActive } } catch {}
      try { $name=[string]$t.ThreatName } catch {}
      try { if($null -ne $t.SeverityID){ $sev=[int]$t.SeverityID } } catch {}
      try { if($null -ne $t.CategoryID){ $cat=[int]$t.CategoryID } } catch {}
    }
    $out.Add([ordered]@{ThreatID=$id;ThreatName=$name;IsActive=$active;ActionSuccess=$(if($d.ActionSuccess -is [bool]){$d.ActionSuccess}else{$null});SeverityID=$sev;CategoryID=$cat;InitialDetectionTime=$ini;LastStatusChange=$last;ThreatStatusID=$d.ThreatStatusID;Resources=$res})
  }
} catch { $de=[string]$_.Exception.Message }
[ordered]@{Detections=$out.ToArray();ThreatError=$te;DetectionError=$de} | ConvertTo-Json -Depth 6 -Compress)PS");

namespace {

DeteccioAmenaca convertir(const json& fila) {
    DeteccioAmenaca d;
    d.id = text_json(fila, "ThreatID");
    d.name = text_json(fila, "ThreatName").trimmed();
    if (d.name.isEmpty()) d.name = QStringLiteral("Amença detectada");
    d.active = bool_json(fila, "IsActive");
    d.action_success = bool_json(fila, "ActionSuccess");
    d.severity = enter_json(fila, "SeverityID");
    d.category = enter_json(fila, "CategoryID");
    d.status_id = enter_json(fila, "ThreatStatusID");
    d.initial = _parse_iso_datetime(text_json(fila, "InitialDetectionTime"));
    d.last = _parse_iso_datetime(text_json(fila, "LastStatusChange"));
    for (const json& r : llista_json(camp_json(fila, "Resources"))) {
        const QString text = text_de_json(r).trimmed();
        if (!text.isEmpty()) d.resources << text;
    }
    d.criterion = _criteri_amenaca_vardel(d);
    return d;
}

// Moments compare as such: a time without offset is local time.
std::optional<qint64> moment(const std::optional<DataHoraIso>& dt) {
    if (!dt) return std::nullopt;
    const QDateTime local = hora_local_vardel(*dt);
    if (!local.isValid()) return std::nullopt;
    return local.toMSecsSinceEpoch();
}

void afegir_error(LecturaAmenacesDefender& l, const json& valor, std::string_view clau, const QString& part) {
    const QString text = text_json(valor, clau).trimmed();
    if (!text.isEmpty()) l.errors << part + text;
}

}  // namespace

QString _criteri_amenaca_vardel(const DeteccioAmenaca& item) {
    if (item.active == true) return QStringLiteral("CRÍTIC");
    if (item.action_success == false) return QStringLiteral("REVISAR");
    if (item.action_success == true) return QStringLiteral("RESOLT");
    return QStringLiteral("INFO INCOMPLETA");
}

LecturaAmenacesDefender _amenaces_de_json(const json& valor) {
    LecturaAmenacesDefender l;
    // The script's envelope, also when it holds no detection ({"Detections":null}); without
    // its rows it is no reading, never one detection made of the envelope.
    const FilesAmbError sobre = files_amb_error(valor, "Detections", "DetectionError");
    afegir_error(l, valor, "ThreatError", QStringLiteral("Amenaces de Defender: "));
    afegir_error(l, valor, "DetectionError", QStringLiteral("Historial de deteccions: "));
    if (!sobre.files) {
        if (l.errors.isEmpty()) l.errors << QStringLiteral("Format d'amenaces inesperat.");
        return l;
    }
    l.historial_llegit = text_json(valor, "DetectionError").trimmed().isEmpty();
    for (const json& fila : *sobre.files) {
        if (fila.is_object()) l.detections.push_back(convertir(fila));
    }
    std::vector<std::optional<qint64>> moments;
    std::vector<std::size_t> ordre(l.detections.size());
    for (std::size_t i = 0; i < ordre.size(); ++i) {
        ordre[i] = i;
        moments.push_back(moment(l.detections[i].initial));
    }
    std::stable_sort(ordre.begin(), ordre.end(), [&](std::size_t a, std::size_t b) {
        if (moments[a].has_value() != moments[b].has_value()) return moments[a].has_value();
        return moments[a] && *moments[a] > *moments[b];
    });
    std::vector<DeteccioAmenaca> ordenades;
    ordenades.reserve(ordre.size());
    for (std::size_t i : ordre) ordenades.push_back(std::move(l.detections[i]));
    l.detections = std::move(ordenades);
    return l;
}

LecturaAmenacesDefender llegir_amenaces_defender_windows() {
    try {
        const RespostaPowerShell r = _ps_objecte_readonly(SCRIPT_AMENACES_DEFENDER, 35);
        if (r.error) {
            LecturaAmenacesDefender l;
            l.errors << *r.error;
            return l;
        }
        return _amenaces_de_json(r.valor.value_or(json::array()));
    } catch (const std::exception& e) {
        LecturaAmenacesDefender l;
        l.errors << qs(e.what());
        return l;
    }
}

}  // namespace vardel
