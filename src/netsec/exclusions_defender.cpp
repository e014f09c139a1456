#include "netsec/exclusions_defender.h"

#include <algorithm>

#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

const QString SCRIPT_EXCLUSIONS_DEFENDER = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$p=$null; $pe=$null
try { $p=Get-MpPreference -ErrorAction Stop } catch { $pe=[string]$_.Exception.Message }
if($null -eq $p){
  [pscustomobject]@{Ok=$false;Paths=@();Processes=@();Extensions=@();IPs=@();DisableRealtimeMonitoring=$null;ControlledFolderAccess='';PUAProtection='';Error=$pe} | ConvertTo-Json -Depth 5 -Compress
} else {
  [pscustomobject]@{Ok=$true;Paths=@($p.ExclusionPath);Processes=@($p.ExclusionProcess);Extensions=@($p.ExclusionExtension);IPs=@($p.ExclusionIpAddress);DisableRealtimeMonitoring=$p.DisableRealtimeMonitoring;ControlledFolderAccess=[string]$p.EnableControlledFolderAccess;PUAProtection=[string]$p.PUAProtection;Error=$null} | ConvertTo-Json -Depth 5 -Compress
})PS");

namespace {

// Unelevated, Defender puts "N/A: Must be an administrator to view exclusions" (older
// platforms: "... be and administrator ...") in place of every list.
bool es_marcador_sense_permis(const QString& text) {
    return text.startsWith(QStringLiteral("N/A:"), Qt::CaseInsensitive) &&
           text.contains(QStringLiteral("administrator"), Qt::CaseInsensitive);
}

}  // namespace

LecturaExclusionsDefender _exclusions_de_json(const json& valor) {
    LecturaExclusionsDefender l;
    if (!valor.is_object() || bool_json(valor, "Ok") != true) {
        const QString motiu = text_json(valor, "Error").trimmed();
        l.errors << (motiu.isEmpty() ? QStringLiteral("Microsoft Defender no ha retornat les preferències.")
                                     : QStringLiteral("Microsoft Defender no ha retornat les preferències: ") + motiu);
        return l;
    }
    l.realtime_disabled = bool_json(valor, "DisableRealtimeMonitoring");
    l.cfa = text_json(valor, "ControlledFolderAccess").trimmed();
    l.pua = text_json(valor, "PUAProtection").trimmed();
    const std::pair<const char*, QString> llistes[] = {{"Paths", QStringLiteral("Ruta")},
                                                       {"Processes", QStringLiteral("Procés")},
                                                       {"Extensions", QStringLiteral("Extensió")},
                                                       {"IPs", QStringLiteral("IP")}};
    for (const auto& [clau, tipus] : llistes) {
        for (const json& e : llista_json(camp_json(valor, clau))) {
            const QString text = text_de_json(e).trimmed();
            if (text.isEmpty()) continue;
            if (es_marcador_sense_permis(text)) {
                l.cal_administrador = true;
                continue;
            }
            l.items.push_back({QStringLiteral("VIGILAR"), tipus, text});
        }
    }
    std::stable_sort(l.items.begin(), l.items.end(), [](const ExclusioDefender& a, const ExclusioDefender& b) {
        if (a.type != b.type) return a.type < b.type;
        return a.value.toLower() < b.value.toLower();
    });
    return l;
}

LecturaExclusionsDefender llegir_exclusions_defender() {
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            LecturaExclusionsDefender l;
            l.errors << NOMES_WINDOWS;
            return l;
        }
        const RespostaPowerShell r = _ps_json_readonly(SCRIPT_EXCLUSIONS_DEFENDER, 30);
        if (r.error) {
            LecturaExclusionsDefender l;
            l.errors << *r.error;
            return l;
        }
        return _exclusions_de_json(r.valor.value_or(json()));
    } catch (const std::exception& e) {
        LecturaExclusionsDefender l;
        l.errors << qs(e.what());
        return l;
    }
}

}  // namespace vardel
