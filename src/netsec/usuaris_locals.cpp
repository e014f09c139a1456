#include "netsec/usuaris_locals.h"

#include <algorithm>

#include "comu/lector_windows.h"
#include "plataforma/entorn.h"

namespace vardel {

// Get-LocalGroupMember stops at a member it cannot resolve (an account of a removed domain);
// the group is then read through ADSI's WinNT provider, found by the same well-known SID.
// When both fail, IsAdmin is null and AdminError says why: never "not a member" unread.
const QString SCRIPT_USUARIS_LOCALS = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
[Console]::OutputEncoding=New-Object System.Text.UTF8Encoding($false)
$admins=$null;$adminErr=$null;$usersErr=$null
try {
  $g=Get-LocalGroup -SID 'S-1-5-32-544' -ErrorAction Stop
  $s=@{}
  foreach($m in @(Get-LocalGroupMember -Group $g -ErrorAction Stop)){ if($m.SID){$s[[string]$m.SID.Value]=$true} }
  $admins=$s
} catch {
  $primer=$_.Exception.Message
  try {
    $sidGrup=New-Object System.Security.Principal.SecurityIdentifier('S-1-5-32-544')
    $nomGrup=$sidGrup.Translate([System.Security.Principal.NTAccount]).Value.Split('\')[-1]
    $grup=[ADSI]('WinNT://' + [Environment]::MachineName + '/' + $nomGrup + ',group')
    $s=@{}
    foreach($m in @($grup.Invoke('Members'))){
      $bytes=$m.GetType().InvokeMember('objectSid','GetProperty',$null,$m,$null)
      $s[(New-Object System.Security.Principal.SecurityIdentifier($bytes,0)).Value]=$true
    }
    $admins=$s
  } catch {
    $admins=$null
    $adminErr='Get-LocalGroupMember: ' + $primer + ' · ADSI: ' + $_.Exception.Message
  }
}
$rows=@()
try {
  foreach($u in @(Get-LocalUser -ErrorAction Stop)){
    $sid=''; if($u.SID){$sid=[string]$u.SID.Value}
    $ll=''; try { if($u.LastLogon){$ll=$u.LastLogon.ToString('o')} } catch {}
    $ps=''; try { if($u.PasswordLastSet){$ps=$u.PasswordLastSet.ToString('o')} } catch {}
    $pe=''; try { if($u.PasswordExpires){$pe=$u.PasswordExpires.ToString('o')} } catch {}
    $isAdmin=$null; if($admins -ne $null){$isAdmin=($sid -ne '' -and $admins.ContainsKey($sid))}
    $rows+=[pscustomobject]@{Name=[string]$u.Name;FullName=[string]$u.FullName;Enabled=[bool]$u.Enabled;Description=[string]$u.Description;SID=$sid;IsAdmin=$isAdmin;LastLogon=$ll;PasswordRequired=[bool]$u.PasswordRequired;PasswordLastSet=$ps;PasswordExpires=$pe;UserMayChangePassword=[bool]$u.UserMayChangePassword}
  }
} catch { $usersErr=$_.Exception.Message }
[pscustomobject]@{Users=@($rows);Error=$usersErr;AdminError=$adminErr} | ConvertTo-Json -Depth 5 -Compress)PS");

UsuariLocal _usuari_de_json(const json& f) {
    UsuariLocal u;
    u.name = text_json_net(f, "Name");
    u.full_name = text_json_net(f, "FullName");
    u.description = text_json_net(f, "Description");
    u.sid = text_json_net(f, "SID");
    u.enabled = bool_json(f, "Enabled").value_or(false);
    u.admin = bool_json(f, "IsAdmin");
    u.password_required = bool_json(f, "PasswordRequired").value_or(false);
    u.may_change_password = bool_json(f, "UserMayChangePassword").value_or(false);
    u.last_logon = _parse_iso_datetime(camp_json(f, "LastLogon"));
    u.password_last_set = _parse_iso_datetime(camp_json(f, "PasswordLastSet"));
    u.password_expires = _parse_iso_datetime(camp_json(f, "PasswordExpires"));
    return u;
}

QString _criteri_usuari_vardel(const UsuariLocal& u) {
    if (u.sid.trimmed().isEmpty() || u.name.trimmed().isEmpty()) return QStringLiteral("INFO INCOMPLETA");
    // The built-in guest account.
    if (u.sid.trimmed().endsWith(QLatin1StringView("-501")) && u.enabled) return QStringLiteral("VIGILAR");
    if (!u.enabled) return QStringLiteral("DESACTIVAT");
    return QStringLiteral("BÉ");
}

void _afegir_usuaris(const std::optional<json>& valor, LecturaUsuaris& l) {
    const FilesAmbError r = files_amb_error(valor, "Users");
    if (!r.files) {
        l.errors << QStringLiteral("Format d'usuaris inesperat.");
        return;
    }
    if (!r.error.isEmpty()) l.errors << QStringLiteral("Comptes locals: ") + r.error;
    if (valor && valor->is_object()) {
        const QString admin = text_json_net(*valor, "AdminError");
        if (!admin.isEmpty()) l.errors << QStringLiteral("Administradors: ") + admin;
    }
    for (const json& fila : *r.files) {
        if (!fila.is_object()) continue;
        UsuariLocal u = _usuari_de_json(fila);
        u.criterion = _criteri_usuari_vardel(u);
        l.users.push_back(std::move(u));
    }
    std::stable_sort(l.users.begin(), l.users.end(), [](const UsuariLocal& a, const UsuariLocal& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
}

LecturaUsuaris llegir_usuaris_windows() {
    LecturaUsuaris l;
    try {
        l.current_user =
            qs(plataforma::Entorn::actual().variable("USERNAME").value_or(std::string())).trimmed();
        const RespostaPowerShell r = _ps_objecte_readonly(SCRIPT_USUARIS_LOCALS, 30);
        if (r.error) {
            l.errors << *r.error;
            return l;
        }
        _afegir_usuaris(r.valor, l);
    } catch (const std::exception& e) {
        l.users.clear();
        l.errors << qs(e.what());
    }
    return l;
}

}  // namespace vardel
