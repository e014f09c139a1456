#include "netsec/tpm_secureboot.h"

#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

// A computer that boots without UEFI makes Confirm-SecureBootUEFI fail with "Cmdlet not
// supported on this platform" (a PlatformNotSupportedException, 0xC0000002): that is an
// answer, not a failed query, so the script says it apart from the other failures.
// Some versions of Get-Tpm print no TpmEnabled, TpmActivated or TpmOwned: a state that is not
// a boolean Windows gave stays null, never cast to false.
const QString SCRIPT_TPM_SECUREBOOT = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$t=$null; $te=$null
try { $t=Get-Tpm -ErrorAction Stop } catch { $te=[string]$_.Exception.Message; if(-not $te){ $te='Get-Tpm ha fallat.' } }
$w=$null; $we=$null
try { $w=Get-CimInstance -Namespace 'root/CIMV2/Security/MicrosoftTpm' -ClassName Win32_Tpm -ErrorAction Stop | Select-Object -First 1 } catch { $we=[string]$_.Exception.Message; if(-not $we){ $we='Get-CimInstance ha fallat.' } }
$sb=$null; $ns=$false; $sbe=$null
try { $sb=[bool](Confirm-SecureBootUEFI -ErrorAction Stop) } catch {
  $e=$_.Exception
  if(($e -is [System.PlatformNotSupportedException]) -or ([string]$e.Message -match '0xC0000002')){ $ns=$true }
  else { $sbe=[string]$e.Message; if(-not $sbe){ $sbe='Confirm-SecureBootUEFI ha fallat.' } }
}
function B($o,$n){ if($null -eq $o){ return $null }; $p=$o.PSObject.Properties[$n]; if(($null -ne $p) -and ($p.Value -is [bool])){ return $p.Value }; return $null }
[pscustomobject]@{
  TpmPresent=(B $t 'TpmPresent'); TpmReady=(B $t 'TpmReady'); TpmEnabled=(B $t 'TpmEnabled')
  TpmActivated=(B $t 'TpmActivated'); TpmOwned=(B $t 'TpmOwned'); RestartPending=(B $t 'RestartPending')
  SpecVersion=$(if($w){[string]$w.SpecVersion}else{''}); ManufacturerVersion=$(if($w){[string]$w.ManufacturerVersion}else{''})
  SecureBoot=$sb; SecureBootNotSupported=$ns
  TpmError=$te; Win32TpmError=$we; SecureBootError=$sbe
} | ConvertTo-Json -Depth 4 -Compress)PS");

QString _criteri_tpm_vardel(std::optional<bool> present, std::optional<bool> ready) {
    if (present == true && ready == true) return QStringLiteral("BÉ");
    if (present == false) return QStringLiteral("VIGILAR");
    if (present == true && ready == false) return QStringLiteral("VIGILAR");
    return QStringLiteral("INFO INCOMPLETA");
}

QString _criteri_secureboot_vardel(std::optional<bool> value) {
    if (value == true) return QStringLiteral("BÉ");
    if (value == false) return QStringLiteral("VIGILAR");
    return QStringLiteral("INFO INCOMPLETA");
}

QString criteri_secureboot(const LecturaTpmSecureBoot& l) {
    // Without UEFI Secure Boot cannot protect the start: as much to watch as switched off.
    if (l.secure_boot_no_disponible && !l.secure_boot) return QStringLiteral("VIGILAR");
    return _criteri_secureboot_vardel(l.secure_boot);
}

LecturaTpmSecureBoot _tpm_secureboot_de_json(const json& valor) {
    LecturaTpmSecureBoot l;
    if (!valor.is_object()) {
        l.errors << QStringLiteral("Windows no ha retornat l'estat TPM/Secure Boot.");
        return l;
    }
    EstatTpm& t = l.tpm;
    t.present = bool_json(valor, "TpmPresent");
    t.ready = bool_json(valor, "TpmReady");
    t.enabled = bool_json(valor, "TpmEnabled");
    t.activated = bool_json(valor, "TpmActivated");
    t.owned = bool_json(valor, "TpmOwned");
    t.restart_pending = bool_json(valor, "RestartPending");
    t.versions_tpm = text_json(valor, "SpecVersion").trimmed();
    t.manufacturer_version = text_json(valor, "ManufacturerVersion").trimmed();
    t.criterion = _criteri_tpm_vardel(t.present, t.ready);
    l.secure_boot = bool_json(valor, "SecureBoot");
    l.secure_boot_no_disponible = !l.secure_boot && bool_json(valor, "SecureBootNotSupported") == true;
    // Each query's failure with the part it leaves unread (unelevated, Windows refuses them all).
    const std::pair<const char*, const char*> parts[] = {
        {"TpmError", "TPM (Get-Tpm): "}, {"Win32TpmError", "TPM (Win32_Tpm): "}, {"SecureBootError", "Secure Boot: "}};
    for (const auto& [clau, part] : parts) {
        const QString motiu = text_json(valor, clau).trimmed();
        if (!motiu.isEmpty()) l.errors << QString::fromUtf8(part) + motiu;
    }
    return l;
}

LecturaTpmSecureBoot llegir_tpm_secureboot_windows() {
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            LecturaTpmSecureBoot l;
            l.errors << NOMES_WINDOWS;
            return l;
        }
        const RespostaPowerShell r = _ps_json_readonly(SCRIPT_TPM_SECUREBOOT, 25);
        if (r.error) {
            LecturaTpmSecureBoot l;
            l.errors << *r.error;
            return l;
        }
        return _tpm_secureboot_de_json(r.valor.value_or(json()));
    } catch (const std::exception& e) {
        LecturaTpmSecureBoot l;
        l.errors << qs(e.what());
        return l;
    }
}

}  // namespace vardel
