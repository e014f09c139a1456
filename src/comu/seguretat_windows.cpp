#include "comu/seguretat_windows.h"

#include <exception>

#include "comu/emmascarament.h"
#include "comu/json.h"
#include "comu/lector_windows.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "comu/valors.h"

namespace vardel {

// Each query runs on its own and prints its failure beside the others' answers, so that a
// failed query is never mistaken for "nothing there". The firewall is read from the active
// store, what Windows enforces (group policy, MDM and any policy key included); the local
// settings beside it only tell where a policy overrides them.
const QString SCRIPT_SEGURETAT_WINDOWS = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
function T($v){ if($null -eq $v){ return '' }; try { return ([datetime]$v).ToString('o') } catch { return '' } }
$d=$null; $de=$null
try {
  $s=Get-MpComputerStatus -ErrorAction Stop
  if($s){ $d=[ordered]@{AntivirusEnabled=[bool]$s.AntivirusEnabled;RealTimeProtectionEnabled=[bool]$s.RealTimeProtectionEnabled;BehaviorMonitorEnabled=[bool]$s.BehaviorMonitorEnabled;IoavProtectionEnabled=[bool]$s.IoavProtectionEnabled;NISEnabled=[bool]$s.NISEnabled;AMServiceEnabled=[bool]$s.AMServiceEnabled;AntivirusSignatureVersion=[string]$s.AntivirusSignatureVersion;AntivirusSignatureLastUpdated=(T $s.AntivirusSignatureLastUpdated);QuickScanEndTime=(T $s.QuickScanEndTime);FullScanEndTime=(T $s.FullScanEndTime);AMRunningMode=[string]$s.AMRunningMode} }
} catch { $de=[string]$_.Exception.Message }
$a=@(); $ae=$null
try {
  $a=@(Get-CimInstance -Namespace 'root/SecurityCenter2' -ClassName AntivirusProduct -ErrorAction Stop | ForEach-Object { [ordered]@{DisplayName=[string]$_.displayName;PathToSignedProductExe=[string]$_.pathToSignedProductExe;PathToSignedReportingExe=[string]$_.pathToSignedReportingExe;ProductState=[int64]$_.productState} })
} catch { $ae=[string]$_.Exception.Message }
$f=@(); $fe=$null; $fl=@{}
try { foreach($q in @(Get-NetFirewallProfile -ErrorAction Stop)){ $fl[[string]$q.Name]=[string]$q.Enabled } } catch {}
try {
  $f=@(Get-NetFirewallProfile -PolicyStore ActiveStore -ErrorAction Stop | ForEach-Object { $l=$null; if($fl[[string]$_.Name] -eq 'True'){ $l=$true } elseif($fl[[string]$_.Name] -eq 'False'){ $l=$false }; [ordered]@{Name=[string]$_.Name;Enabled=[string]$_.Enabled;LocalEnabled=$l;DefaultInboundAction=[string]$_.DefaultInboundAction;DefaultOutboundAction=[string]$_.DefaultOutboundAction} })
} catch { $fe=[string]$_.Exception.Message }
[ordered]@{Defender=$d;Antivirus=$a;Firewall=$f;DefenderError=$de;AntivirusError=$ae;FirewallError=$fe} | ConvertTo-Json -Depth 6 -Compress)PS");

namespace {

const QString BE = QStringLiteral("BÉ");
const QString VIGILAR = QStringLiteral("VIGILAR");
const QString REVISAR = QStringLiteral("REVISAR");
const QString INCOMPLETA = QStringLiteral("INFO INCOMPLETA");

LecturaSeguretat amb_error(const QString& text) {
    LecturaSeguretat l;
    l.errors << text;
    return l;
}

// A query's failure as its exception worded it, masked and cut as a failed script's error.
void afegir_error(LecturaSeguretat& l, const json& valor, std::string_view clau, const QString& part) {
    const QString text =
        emmascarar_secrets_tallat(text_json(valor, clau).trimmed(), LLARGADA_ERROR_FILL).trimmed();
    if (!text.isEmpty()) l.errors << part + text;
}

FetsDefender fets_de(const LecturaSeguretat& l) {
    FetsDefender f;
    f.estat_llegit = !l.defender.empty();
    f.antivirus = bool_json(l.defender, "AntivirusEnabled");
    f.temps_real = bool_json(l.defender, "RealTimeProtectionEnabled");
    f.servei_antimalware = bool_json(l.defender, "AMServiceEnabled");
    f.mode = text_json(l.defender, "AMRunningMode").trimmed();
    f.productes = l.antivirus;
    return f;
}

// The products' own verdict when Defender was not read: decoded states, not mere presence.
QString criteri_productes(const std::vector<ProducteAntivirus>& productes) {
    bool llegible = false;
    bool actiu_al_dia = false;
    bool actiu = false;
    for (const ProducteAntivirus& p : productes) {
        const auto e = _descodificar_product_state(p.product_state);
        if (!e) continue;
        llegible = true;
        actiu = actiu || e->activat;
        actiu_al_dia = actiu_al_dia || (e->activat && e->al_dia);
    }
    if (!llegible) return INCOMPLETA;
    if (actiu_al_dia) return BE;
    return actiu ? VIGILAR : REVISAR;
}

// The signatures of the products that protect in Defender's place.
QString criteri_signatures_altres(const std::vector<ProducteAntivirus>& productes, const QString& noms) {
    const QStringList actius = noms.split(QStringLiteral(", "));
    for (const ProducteAntivirus& p : productes) {
        const auto e = _descodificar_product_state(p.product_state);
        if (e && e->activat && !e->al_dia && actius.contains(p.name.trimmed())) return VIGILAR;
    }
    return BE;
}

}  // namespace

LecturaSeguretat _seguretat_de_json(const json& valor) {
    if (!valor.is_object()) return amb_error(QStringLiteral("Windows ha retornat un format de seguretat inesperat."));
    LecturaSeguretat l;
    if (const json& d = camp_json(valor, "Defender"); d.is_object()) l.defender = d;
    for (const json& p : llista_json(camp_json(valor, "Antivirus"))) {
        if (!p.is_object()) continue;
        ProducteAntivirus producte;
        producte.name = text_json(p, "DisplayName").trimmed();
        producte.product_state = enter_json(p, "ProductState").value_or(0);
        producte.product_exe = text_json(p, "PathToSignedProductExe").trimmed();
        producte.reporting_exe = text_json(p, "PathToSignedReportingExe").trimmed();
        l.antivirus.push_back(std::move(producte));
    }
    for (const json& p : llista_json(camp_json(valor, "Firewall"))) {
        if (!p.is_object()) continue;
        PerfilTallafoc perfil;
        perfil.name = text_json(p, "Name").trimmed();
        perfil.enabled = perfil_tallafoc_actiu(camp_json(p, "Enabled"));
        perfil.local_enabled = bool_json(p, "LocalEnabled");
        perfil.inbound = text_json(p, "DefaultInboundAction").trimmed();
        perfil.outbound = text_json(p, "DefaultOutboundAction").trimmed();
        l.firewall.push_back(std::move(perfil));
    }
    afegir_error(l, valor, "DefenderError", QStringLiteral("Microsoft Defender: "));
    afegir_error(l, valor, "AntivirusError", QStringLiteral("Centre de seguretat: "));
    afegir_error(l, valor, "FirewallError", QStringLiteral("Tallafoc: "));
    return l;
}

LecturaSeguretat llegir_seguretat_windows() {
    try {
        // The script always prints its object, whatever the exit code: nothing at all means
        // PowerShell never ran it (a stand-in powershell.exe that does nothing, as Wine has).
        const ReglesPowerShellJson regles{
            false, QStringLiteral("Windows ha trigat massa a llegir l'estat de seguretat."),
            QStringLiteral("No s'han pogut interpretar les dades de seguretat: "), FormaResposta::Objecte};
        const RespostaPowerShell r = executar_powershell_json(SCRIPT_SEGURETAT_WINDOWS, 30, regles);
        if (r.error) return amb_error(*r.error);
        return _seguretat_de_json(r.valor.value_or(json()));
    } catch (const std::exception& e) {
        return amb_error(qs(e.what()));
    }
}

bool _perfil_fixat_per_politica(const PerfilTallafoc& perfil) {
    return perfil.local_enabled && *perfil.local_enabled != perfil.enabled;
}

bool perfil_tallafoc_actiu(const json& enabled) {
    return enabled.is_string() && text_de_json(enabled).trimmed().compare(u"True", Qt::CaseInsensitive) == 0;
}

QString _criteri_perfil_tallafoc_vardel(const PerfilTallafoc& perfil) {
    return perfil.enabled ? BE : REVISAR;
}

ResumSeguretat resum_seguretat_vardel(const LecturaSeguretat& data) {
    ResumSeguretat r;
    const json& d = data.defender;
    r.antivirus_enabled = bool_json(d, "AntivirusEnabled");
    r.realtime_enabled = bool_json(d, "RealTimeProtectionEnabled");
    for (const ProducteAntivirus& p : data.antivirus) r.antivirus_names << o_guio(p.name);
    r.signature_version = text_json(d, "AntivirusSignatureVersion").trimmed();
    r.signature_days = _dies_des_de(_parse_iso_datetime(text_json(d, "AntivirusSignatureLastUpdated")));
    r.firewall_total = static_cast<int>(data.firewall.size());
    for (const PerfilTallafoc& p : data.firewall) r.firewall_enabled += p.enabled ? 1 : 0;

    // Judged as the dashboard judges Defender: off or passive because another product that
    // the security centre reports on protects the computer is no fault.
    const LecturaDefender classificat = classificar_fets_defender(fets_de(data));
    const bool llegit = !d.empty();
    r.defender_passive = classificat.state == DEFENDER_PASSIVE;
    if (llegit && classificat.state == DEFENDER_OTHER_ANTIVIRUS) r.protected_by = classificat.other_antivirus;

    if (!r.protected_by.isEmpty()) {
        r.antivirus_criterion = BE;
        r.antivirus_state = QStringLiteral("PROTEGIT");
    } else if (r.defender_passive) {
        r.antivirus_criterion = REVISAR;
        r.antivirus_state = QStringLiteral("PASSIU");
    } else if (r.antivirus_enabled == false) {
        r.antivirus_criterion = REVISAR;
        r.antivirus_state = QStringLiteral("ATURAT");
    } else if (r.antivirus_enabled == true) {
        r.antivirus_criterion = BE;
        r.antivirus_state = QStringLiteral("ACTIU");
    } else if (!data.antivirus.empty()) {
        r.antivirus_criterion = criteri_productes(data.antivirus);
        r.antivirus_state = QStringLiteral("DETECTAT");
    } else {
        r.antivirus_criterion = INCOMPLETA;
        r.antivirus_state = QStringLiteral("DESCONEGUT");
    }

    if (!r.protected_by.isEmpty()) r.realtime_criterion = BE;
    else if (r.realtime_enabled == false) r.realtime_criterion = REVISAR;
    else if (r.realtime_enabled == true) r.realtime_criterion = BE;
    else r.realtime_criterion = INCOMPLETA;

    if (!r.protected_by.isEmpty()) r.signature_criterion = criteri_signatures_altres(data.antivirus, r.protected_by);
    else if (!r.signature_days) r.signature_criterion = INCOMPLETA;
    else if (*r.signature_days <= 3) r.signature_criterion = BE;
    else if (*r.signature_days <= 7) r.signature_criterion = VIGILAR;
    else r.signature_criterion = REVISAR;
    return r;
}

}  // namespace vardel
