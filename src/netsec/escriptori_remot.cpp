#include "netsec/escriptori_remot.h"

#include "comu/lector_windows.h"
#include "comu/valors.h"
#include "plataforma/entorn.h"

namespace vardel {

const QString SCRIPT_ACCES_REMOT = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
[Console]::OutputEncoding=New-Object System.Text.UTF8Encoding($false)
$allow=$null;$status='';$start='';$nla=$null;$layer='';$enc='';$listen=$null
try {
  $ts=Get-CimInstance -Namespace 'root/cimv2/TerminalServices' -ClassName Win32_TerminalServiceSetting | Select-Object -First 1
  if($ts -ne $null -and $ts.AllowTSConnections -ne $null){$allow=[int]$ts.AllowTSConnections}
} catch {}
try {
  $g=Get-CimInstance -Namespace 'root/cimv2/TerminalServices' -ClassName Win32_TSGeneralSetting -Filter "TerminalName='RDP-tcp'" | Select-Object -First 1
  if($g -ne $null){
    if($g.UserAuthenticationRequired -ne $null){$nla=[bool]$g.UserAuthenticationRequired}
    if($g.SecurityLayer -ne $null){$layer=[string]$g.SecurityLayer}
    if($g.MinEncryptionLevel -ne $null){$enc=[string]$g.MinEncryptionLevel}
  }
} catch {}
try {
  $s=Get-Service -Name TermService
  if($s -ne $null){$status=[string]$s.Status;$start=[string]$s.StartType}
} catch {}
# Nothing listening on the port is Windows' "not found" error; any other failure leaves it unknown.
try {
  $c=@(Get-NetTCPConnection -State Listen -LocalPort 3389 -ErrorAction Stop)
  $listen=($c.Count -gt 0)
} catch {
  if([string]$_.FullyQualifiedErrorId -like 'CmdletizationQuery_NotFound*'){$listen=$false}
}
[pscustomobject]@{AllowRDP=$allow;ServiceStatus=$status;ServiceStartType=$start;NLA=$nla;SecurityLayer=$layer;MinEncryptionLevel=$enc;Listen3389=$listen} | ConvertTo-Json -Compress)PS");

void _afegir_acces_remot(const json& valor, LecturaAccesRemot& l) {
    if (!valor.is_object()) return;
    const json& allow = camp_json(valor, "AllowRDP");
    if (const auto n = enter_de_json(allow)) l.allow_rdp = *n != 0;
    l.service_status = text_json(valor, "ServiceStatus").trimmed();
    l.service_start = text_json(valor, "ServiceStartType").trimmed();
    l.nla = bool_json(valor, "NLA");
    l.security_layer = text_json(valor, "SecurityLayer").trimmed();
    l.min_encryption = text_json(valor, "MinEncryptionLevel").trimmed();
    l.listen_3389 = bool_json(valor, "Listen3389");
}

std::pair<QString, QString> _criteri_acces_remot_vardel(const LecturaAccesRemot& d) {
    if (!d.allow_rdp)
        return {QStringLiteral("INFO INCOMPLETA"),
                QStringLiteral("Windows no ha informat si Escriptori remot està habilitat.")};
    if (!*d.allow_rdp)
        return {QStringLiteral("BÉ"), QStringLiteral("Escriptori remot no està habilitat per rebre connexions.")};
    if (d.nla == false)
        return {QStringLiteral("VIGILAR"),
                QStringLiteral("Escriptori remot està habilitat però Windows no informa NLA activa.")};
    return {QStringLiteral("INFORMATIU"), QStringLiteral("Escriptori remot està habilitat; Vardel només ho mostra.")};
}

LecturaAccesRemot llegir_acces_remot_windows() {
    LecturaAccesRemot l;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            l.errors << NOMES_WINDOWS;
            return l;
        }
        // The script prints its object on every path: nothing back is no reading.
        const RespostaPowerShell r = _ps_objecte_readonly(SCRIPT_ACCES_REMOT, 30);
        if (r.error)
            l.errors << *r.error;
        else if (r.valor && r.valor->is_object())
            _afegir_acces_remot(*r.valor, l);
        else
            l.errors << QStringLiteral("Windows ha retornat un format d'accés remot inesperat.");
    } catch (const std::exception& e) {
        l.errors << qs(e.what());
    }
    try {
        // quser prints "No User exists for *" with a non-zero exit: that is its answer.
        const RespostaText q = _executar_text_readonly({QStringLiteral("quser.exe")}, 8);
        l.sessions_raw = q.error ? *q.error : q.text;
    } catch (const std::exception& e) {
        l.sessions_raw = qs(e.what());
    }
    std::tie(l.criterion, l.summary) = _criteri_acces_remot_vardel(l);
    return l;
}

QString informe_acces_remot(const LecturaAccesRemot& d) {
    const QString guio = QStringLiteral("—");
    const auto o = [&](const QString& t) { return t.isEmpty() ? guio : t; };
    QStringList l;
    l << QStringLiteral("CRITERI VARDEL: ") + o(d.criterion) << QStringLiteral("RESUM: ") + o(d.summary) << QString();
    l << QStringLiteral("ESCRIPTORI REMOT HABILITAT: ") + _bool_cat(d.allow_rdp);
    l << QStringLiteral("SERVEI TERMSERVICE: ") + o(d.service_status)
      << QStringLiteral("TIPUS D'INICI: ") + o(d.service_start);
    l << QStringLiteral("NLA: ") + _bool_cat(d.nla);
    l << QStringLiteral("CAPA DE SEGURETAT: ") + o(d.security_layer)
      << QStringLiteral("NIVELL MÍNIM DE XIFRAT: ") + o(d.min_encryption);
    l << QStringLiteral("PORT 3389 ESCOLTANT: ") + _bool_cat(d.listen_3389) << QString();
    l << QStringLiteral("SESSIONS QUE QUSER INFORMA:")
      << (d.sessions_raw.isEmpty() ? QStringLiteral("(cap dada)") : d.sessions_raw) << QString();
    l << QStringLiteral("Vardel no ha obert, tancat ni modificat l'accés remot.");
    return l.join(u'\n');
}

}  // namespace vardel
