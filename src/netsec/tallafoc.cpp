#include "netsec/tallafoc.h"

#include <algorithm>
#include <exception>

#include "comu/json.h"
#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

// One rule more than the limit is asked for, to know whether the limit cut the list. A
// failed query is printed beside the rules read before it.
const QString SCRIPT_REGLES_TALLAFOC = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$out=New-Object System.Collections.Generic.List[object]
$err=$null
$limit=$false
try{
  foreach($r in @(Get-NetFirewallRule -PolicyStore ActiveStore -ErrorAction Stop | Select-Object -First 2501)){
    if($out.Count -ge 2500){ $limit=$true; break }
    $out.Add([pscustomobject]@{DisplayName=[string]$r.DisplayName;DisplayGroup=[string]$r.DisplayGroup;Enabled=[string]$r.Enabled;Direction=[string]$r.Direction;Action=[string]$r.Action;Profile=[string]$r.Profile;PrimaryStatus=[string]$r.PrimaryStatus;Description=[string]$r.Description})
  }
}catch{ $err=[string]$_.Exception.Message }
[pscustomobject]@{Rules=$out.ToArray();Error=$err;LimitReached=$limit} | ConvertTo-Json -Depth 4 -Compress)PS");

namespace {

ReglaTallafoc convertir(const json& fila) {
    ReglaTallafoc r;
    r.name = text_json(fila, "DisplayName").trimmed();
    r.group = text_json(fila, "DisplayGroup").trimmed();
    r.enabled = _firewall_rule_enabled(text_json(fila, "Enabled"));
    r.direction = text_json(fila, "Direction").trimmed();
    r.action = text_json(fila, "Action").trimmed();
    r.profile = text_json(fila, "Profile").trimmed();
    r.status = text_json(fila, "PrimaryStatus").trimmed();
    r.description = text_json(fila, "Description").trimmed();
    r.criterion = r.enabled && r.action == u"Allow" ? QStringLiteral("BÉ") : QStringLiteral("INFORMATIU");
    return r;
}

}  // namespace

bool _firewall_rule_enabled(const QString& value) {
    const QString t = value.trimmed().toLower();
    return t == u"true" || t == u"1" || t == u"yes" || t == u"si" || t == u"sí";
}

QString _firewall_direction_cat(const QString& value) {
    const QString t = value.trimmed();
    if (t.isEmpty()) return QStringLiteral("—");
    if (t == u"Inbound") return QStringLiteral("Entrada");
    if (t == u"Outbound") return QStringLiteral("Sortida");
    return t;
}

QString text_recompte_regles(long long n, const LecturaReglesTallafoc& lectura) {
    return lectura.limit_reached ? QStringLiteral("%1+ (límit)").arg(n) : QString::number(n);
}

LecturaReglesTallafoc llegir_regles_tallafoc_windows() {
    LecturaReglesTallafoc l;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            l.errors << NOMES_WINDOWS;
            return l;
        }
        const RespostaPowerShell resposta = _ps_objecte_readonly(SCRIPT_REGLES_TALLAFOC, 35);
        if (resposta.error) {
            l.errors << *resposta.error;
            return l;
        }
        const FilesAmbError resposta_files = files_amb_error(resposta.valor, "Rules");
        if (!resposta_files.error.isEmpty())
            l.errors << QStringLiteral("No s'han pogut llegir les regles del tallafoc (%1)").arg(resposta_files.error);
        if (resposta.valor && resposta.valor->is_object())
            l.limit_reached = bool_json(*resposta.valor, "LimitReached").value_or(false);
        const auto& llista = resposta_files.files;
        if (!llista) {
            l.errors << QStringLiteral("Format de regles del tallafoc inesperat.");
            return l;
        }
        for (const json& fila : *llista) {
            if (!fila.is_object()) continue;
            if (l.rules.size() >= static_cast<std::size_t>(LIMIT_REGLES_TALLAFOC)) {
                l.limit_reached = true;
                break;
            }
            l.rules.push_back(convertir(fila));
        }
    } catch (const std::exception& e) {
        l.rules.clear();
        l.errors << QStringLiteral("No s'han pogut llegir les regles del tallafoc (%1)").arg(qs(e.what()));
    }
    std::stable_sort(l.rules.begin(), l.rules.end(), [](const ReglaTallafoc& a, const ReglaTallafoc& b) {
        if (a.enabled != b.enabled) return a.enabled;
        if (a.direction != b.direction) return a.direction < b.direction;
        return a.name.toLower() < b.name.toLower();
    });
    return l;
}

}  // namespace vardel
