#include "netsec/bitlocker.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

// Only each key protector's type leaves the script: a protector's password is never asked
// for. A failed query is printed beside what it has.
const QString SCRIPT_VOLUMS_BITLOCKER = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$out=New-Object System.Collections.Generic.List[object]; $err=$null; $cmd=$false
if(Get-Command Get-BitLockerVolume -ErrorAction SilentlyContinue){
  $cmd=$true
  try {
    foreach($v in @(Get-BitLockerVolume -ErrorAction Stop)){
      if($null -eq $v){ continue }
      $kp=@(); try { $kp=@($v.KeyProtector | ForEach-Object { [string]$_.KeyProtectorType }) } catch {}
      $pct=0.0; try { if($null -ne $v.EncryptionPercentage){ $pct=[double]$v.EncryptionPercentage } } catch {}
      $out.Add([ordered]@{MountPoint=[string]$v.MountPoint;VolumeType=[string]$v.VolumeType;VolumeStatus=[string]$v.VolumeStatus;ProtectionStatus=[string]$v.ProtectionStatus;EncryptionPercentage=$pct;EncryptionMethod=[string]$v.EncryptionMethod;LockStatus=[string]$v.LockStatus;AutoUnlockEnabled=$v.AutoUnlockEnabled;KeyProtectors=($kp -join ', ')})
    }
  } catch { $err=[string]$_.Exception.Message }
}
[ordered]@{Volumes=$out.ToArray();Error=$err;Command=$cmd} | ConvertTo-Json -Depth 5 -Compress)PS");

// Messages leave whole (up to a bound far above what is kept): the reader masks the
// passwords first and cuts after, so that no cut can leave part of one unmasked. The logs
// are named by their channels (Event Viewer shows them under "BitLocker-API"); a log with
// nothing in the period is no failure. A log that gave as many as asked, or more than are kept in
// all, may hold more: the reading says it stopped at its limit.
const QString SCRIPT_ESDEVENIMENTS_BITLOCKER = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$out=New-Object System.Collections.Generic.List[object]; $errs=@(); $ple=$false
$start=(Get-Date).AddDays(-30)
foreach($log in @('Microsoft-Windows-BitLocker/BitLocker Management','Microsoft-Windows-BitLocker/BitLocker Operational')){
  try {
    $llegits=@(Get-WinEvent -FilterHashtable @{LogName=$log;StartTime=$start} -MaxEvents 30 -ErrorAction Stop)
    if($llegits.Count -ge 30){ $ple=$true }
    foreach($e in $llegits){
      $m=''; try { $m=[string]$e.Message; if($m.Length -gt 8000){ $m=$m.Substring(0,8000) } } catch {}
      $out.Add([ordered]@{Time=$e.TimeCreated.ToString('o');Id=[int]$e.Id;Level=[string]$e.LevelDisplayName;Log=[string]$e.LogName;Message=$m})
    }
  } catch {
    if([string]$_.FullyQualifiedErrorId -notlike 'NoMatchingEventsFound*'){ $errs+=($log+': '+[string]$_.Exception.Message) }
  }
}
$ev=@($out | Sort-Object -Property @{Expression={[string]$_.Time}} -Descending | Select-Object -First 30)
[ordered]@{Events=$ev;Errors=$errs;Limited=($ple -or $out.Count -gt 30)} | ConvertTo-Json -Depth 5 -Compress)PS");

namespace {

// Every text of a record leaves masked, the state words too: Windows' own field is no
// guarantee of what a script prints in it.
QString net(const QString& text) {
    return _redactar_claus_bitlocker(text.trimmed());
}

QString protection_lower(const VolumBitLocker& v) {
    return v.protection.trimmed().toLower();
}
bool protegit(const QString& p) {
    return p == u"on" || p == u"1";
}
bool sense_proteccio(const QString& p) {
    return p == u"off" || p == u"0";
}

bool xifrat(const VolumBitLocker& v) {
    const QString estat = v.volume_status.toLower();
    if (estat.contains(QStringLiteral("fullyencrypted")) || estat.contains(QStringLiteral("xifrat complet")))
        return true;
    const auto pct = real_de_json(v.percentage);
    return pct && *pct >= 99.0;
}

bool sense_xifrar(const VolumBitLocker& v) {
    const QString estat = v.volume_status.toLower();
    return estat.contains(QStringLiteral("fullydecrypted")) || estat.contains(QStringLiteral("sense xifrar"));
}

// Protection off on a volume that was never encrypted is a choice, not a fault.
bool no_xifrat_sense_proteccio(const VolumBitLocker& v) {
    return sense_proteccio(protection_lower(v)) && !xifrat(v) && sense_xifrar(v);
}

VolumBitLocker convertir_volum(const json& fila) {
    VolumBitLocker v;
    v.mount = net(text_json(fila, "MountPoint"));
    v.volume_type = net(text_json(fila, "VolumeType"));
    v.volume_status = net(text_json(fila, "VolumeStatus"));
    v.protection = net(text_json(fila, "ProtectionStatus"));
    v.method = net(text_json(fila, "EncryptionMethod"));
    v.lock = net(text_json(fila, "LockStatus"));
    v.protectors = net(text_json(fila, "KeyProtectors"));
    v.percentage = camp_json(fila, "EncryptionPercentage");
    v.auto_unlock = camp_json(fila, "AutoUnlockEnabled");
    v.criterion = _criteri_bitlocker_vardel(v);
    return v;
}

EsdevenimentBitLocker convertir_esdeveniment(const json& fila) {
    EsdevenimentBitLocker e;
    e.time_raw = net(text_json(fila, "Time"));
    e.time = _parse_iso_datetime(e.time_raw);
    e.id = enter_json(fila, "Id").value_or(0);
    e.level = net(text_json(fila, "Level"));
    e.log = net(text_json(fila, "Log"));
    e.message = _missatge_bitlocker_segur(text_json(fila, "Message")).trimmed();
    return e;
}

}  // namespace

QString _redactar_claus_bitlocker(const QString& text) {
    return emmascarar_secrets(text);
}

QString _missatge_bitlocker_segur(const QString& text, int limit) {
    return emmascarar_secrets_tallat(text, limit);
}

QString _criteri_bitlocker_vardel(const VolumBitLocker& item) {
    const QString p = protection_lower(item);
    if (protegit(p)) return QStringLiteral("BÉ");
    if (no_xifrat_sense_proteccio(item)) return QStringLiteral("INFORMATIU");
    if (sense_proteccio(p)) return QStringLiteral("VIGILAR");
    return QStringLiteral("INFO INCOMPLETA");
}

QString _bitlocker_protection_text(const QString& value) {
    const QString p = value.trimmed().toLower();
    if (protegit(p)) return QStringLiteral("Protecció activa");
    if (sense_proteccio(p)) return QStringLiteral("Protecció aturada");
    return value.trimmed().isEmpty() ? QStringLiteral("—") : value;
}

QString _bitlocker_volume_text(const QString& value) {
    static const std::vector<std::pair<QString, QString>> textos{
        {QStringLiteral("FullyEncrypted"), QStringLiteral("Xifrat complet")},
        {QStringLiteral("FullyDecrypted"), QStringLiteral("Sense xifrar")},
        {QStringLiteral("EncryptionInProgress"), QStringLiteral("Xifrant")},
        {QStringLiteral("DecryptionInProgress"), QStringLiteral("Desxifrant")},
        {QStringLiteral("EncryptionPaused"), QStringLiteral("Xifrat pausat")},
        {QStringLiteral("DecryptionPaused"), QStringLiteral("Desxifrat pausat")},
    };
    const QString t = value.trimmed();
    for (const auto& [clau, text] : textos) {
        if (t == clau) return text;
    }
    return o_guio(t);
}

QString _bitlocker_percentage_text(const json& value) {
    const auto pct = value.is_number() ? real_de_json(value) : std::nullopt;
    if (!pct || !std::isfinite(*pct)) return QStringLiteral("—");
    // A number of 48 digits prints as one.
    return _redactar_claus_bitlocker(QString::number(*pct, 'f', 0)) + u'%';
}

std::pair<QString, QStringList> _explicacio_bitlocker_vardel(const VolumBitLocker& item) {
    const QString p = protection_lower(item);
    if (sense_proteccio(p) && xifrat(item)) {
        return {QStringLiteral("El disc continua xifrat, però la protecció BitLocker està suspesa o aturada. El xifrat "
                               "no s'ha perdut, però Windows no està aplicant ara mateix la protecció normal "
                               "d'arrencada."),
                {QStringLiteral("Obre BitLocker / Xifrat del dispositiu de Windows."),
                 QStringLiteral("Busca el volum corresponent (normalment C:)."),
                 QStringLiteral("Si Windows mostra «Reprendre protecció» / «Resume protection», utilitza aquesta "
                                "opció."),
                 QStringLiteral("Torna a Vardel i prem Actualitzar. Si passa a «Protecció activa», queda resolt."),
                 QStringLiteral("Si Windows no ofereix reprendre protecció o torna a quedar OFF, mira «Esdeveniments "
                                "BitLocker» abans de fer cap altre canvi.")}};
    }
    const std::pair<QString, QStringList> no_xifrat{
        QStringLiteral("Aquest volum no està xifrat amb BitLocker. Això no és una avaria; és una configuració de "
                       "seguretat."),
        {QStringLiteral("Si vols xifrar-lo, fes-ho des de BitLocker / Xifrat del dispositiu de Windows."),
         QStringLiteral("Vardel no activa el xifrat automàticament.")}};
    if (no_xifrat_sense_proteccio(item)) return no_xifrat;
    if (sense_proteccio(p)) {
        return {QStringLiteral("La protecció BitLocker està aturada, però Vardel no pot afirmar només amb aquesta dada "
                               "si el volum està completament xifrat."),
                {QStringLiteral("Obre BitLocker / Xifrat del dispositiu de Windows i comprova l'estat del volum."),
                 QStringLiteral("No iniciïs un xifrat ni un desxifrat només per eliminar l'avís."),
                 QStringLiteral("Torna a Vardel i prem Actualitzar després de revisar-ho.")}};
    }
    if (protegit(p)) {
        return {QStringLiteral("La protecció BitLocker està activa. Vardel no veu cap acció necessària per aquest "
                               "volum."),
                {QStringLiteral("No cal canviar res.")}};
    }
    if (sense_xifrar(item)) return no_xifrat;
    return {QStringLiteral("Windows no ha donat prou informació perquè Vardel pugui afirmar l'estat de protecció amb "
                           "seguretat."),
            {QStringLiteral("Prem Actualitzar i, si continua igual, obre la configuració de BitLocker de Windows per "
                            "comprovar-ho.")}};
}

void _volums_bitlocker_de_json(const json& valor, LecturaBitLocker& l, bool administrador) {
    const FilesAmbError sobre = files_amb_error(valor, "Volumes");
    if (!sobre.files) {
        l.errors << QStringLiteral("Windows ha retornat un format BitLocker inesperat.");
        return;
    }
    for (const json& fila : *sobre.files) {
        if (fila.is_object()) l.volumes.push_back(convertir_volum(fila));
    }
    std::stable_sort(l.volumes.begin(), l.volumes.end(),
                     [](const VolumBitLocker& a, const VolumBitLocker& b) { return a.mount < b.mount; });
    const QString error = net(text_json(valor, "Error"));
    l.sense_bitlocker = bool_json(valor, "Command") == false;
    // Unelevated, an empty or refused answer is Windows hiding the volumes, not their absence.
    if (!administrador && l.volumes.empty() && !l.sense_bitlocker) {
        l.cal_administrador = true;
        return;
    }
    if (!error.isEmpty()) l.errors << QStringLiteral("Volums BitLocker: ") + error;
}

void _esdeveniments_bitlocker_de_json(const json& valor, LecturaBitLocker& l) {
    const FilesAmbError sobre = files_amb_error(valor, "Events");
    if (!sobre.files) {
        l.errors << QStringLiteral("Esdeveniments BitLocker: Windows ha retornat un format inesperat.");
        return;
    }
    for (const json& fila : *sobre.files) {
        if (fila.is_object()) l.events.push_back(convertir_esdeveniment(fila));
    }
    for (const json& e : llista_json(camp_json(valor, "Errors"))) {
        const QString text = net(text_de_json(e));
        if (!text.isEmpty()) l.errors << QStringLiteral("Esdeveniments BitLocker: ") + text;
    }
    l.events_limitats = bool_json(valor, "Limited") == true;
}

LecturaBitLocker llegir_bitlocker_windows() {
    LecturaBitLocker l;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            l.errors << NOMES_WINDOWS;
            return l;
        }
        const RespostaPowerShell volums = _ps_objecte_readonly(SCRIPT_VOLUMS_BITLOCKER, 30);
        if (volums.error)
            l.errors << QStringLiteral("Volums BitLocker: ") + _redactar_claus_bitlocker(*volums.error);
        else
            _volums_bitlocker_de_json(volums.valor.value_or(json::array()), l,
                                      plataforma::Entorn::actual().es_administrador());

        const RespostaPowerShell esdeveniments = _ps_objecte_readonly(SCRIPT_ESDEVENIMENTS_BITLOCKER, 35);
        if (esdeveniments.error)
            l.errors << QStringLiteral("Esdeveniments BitLocker: ") +
                            _redactar_claus_bitlocker(*esdeveniments.error);
        else
            _esdeveniments_bitlocker_de_json(esdeveniments.valor.value_or(json::array()), l);
    } catch (const std::exception& e) {
        l.errors << _redactar_claus_bitlocker(qs(e.what()));
    }
    return l;
}

}  // namespace vardel
