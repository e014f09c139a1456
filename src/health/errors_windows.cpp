/*
 * Reads the critical and error events of the Windows System and Application logs through a
 * PowerShell script and turns them into groups, verdicts, a ranked list of problem families and
 * Catalan sentences. llegir_errors_windows runs the script and converts its JSON records into
 * events; agrupar_errors_windows then merges those that share a key built like the script's.
 * marcar_recomptes_minims and marcar_patron_excepcions_aplicacions annotate the groups in place,
 * so they have to run before the criteria, scores, priorities and sentences that read their marks.
 * An application's name and exception code come from the event's properties first, with the
 * message as fallback.
 */
#include "health/errors_windows.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <set>

#include "comu/json.h"
#include "comu/lectura_esdeveniments.h"
#include "plataforma/entorn.h"

namespace vardel {

namespace {

// The comparison is case-sensitive and the parts are written in lower case, so the callers pass a
// provider name that is already lowercased: "Disk" would not match "disk".
bool conte_algun(const QString& text, std::initializer_list<const char*> parts) {
    for (const char* p : parts) {
        if (text.contains(QLatin1StringView(p))) return true;
    }
    return false;
}

// The "-hal" test looks at the end of the name alone, so that a provider with "-hal" in the middle
// of a longer word is not taken for the hardware layer.
bool es_hal(const QString& p) {
    return conte_algun(p, {"hardware abstraction layer", "windows-hal"}) ||
           p.endsWith(QLatin1StringView("-hal"));
}
// Has to stay in step with PROVEIDORS_PRIORITARIS: a source added here but not there would be
// scored high in the list, yet its older groups would be ranked last when the script cuts them at
// the limit.
bool es_emmagatzematge(const QString& p) {
    return conte_algun(p, {"disk", "ntfs", "storport", "stornvme"});
}

// The sources ranked highest, as the script's regular expression (PowerShell's -match ignores
// case): storage, WHEA and HAL, as es_emmagatzematge and es_hal read them.
const QString PROVEIDORS_PRIORITARIS =
    QStringLiteral("disk|ntfs|storport|stornvme|whea|hardware abstraction layer|windows-hal|-hal$");
bool es_xarxa(const QString& p) {
    return conte_algun(p, {"ndis", "wlan", "tcpip", "netwtw", "netadapter"});
}
bool es_actualitzacions(const QString& p) {
    return conte_algun(p, {"windowsupdate", "windows update"});
}

// A blank value becomes a dash, so a sentence built around it keeps its shape.
QString guio_buit(const QString& t) {
    return t.trimmed().isEmpty() ? QStringLiteral("—") : t.trimmed();
}

// Shown in place of a missing application name and also compared against: explicacio_prioritat
// recognises the unidentified family by this exact text. Crashes without a name are separate
// groups but share this family name, and so end in one row of the priorities.
const QString NOM_APLICACIO_NO_LLEGIDA = QStringLiteral("Aplicació no identificada");

QString text_nivell_critic(const QString& level) {
    return level.toLower();
}

// A group's count in a sentence: "almenys 50" when the reading may have missed some.
QString text_vegades(const GrupErrorsWindows& g) {
    // With count 50 this gives "almenys 50" when count_minimum is set and "50" when it is not. The
    // result is text, so it has to be placed with the string form of arg.
    return g.count_minimum ? QStringLiteral("almenys %1").arg(g.count) : QString::number(g.count);
}

}  // namespace

// The newest `maxim` errors of the period one by one, and the older ones counted by group (the
// window's key; a crash or hang by its application), each group as its newest event: a source
// that fills the limit in days (DCOM 10016, a failing disk's id 7) neither pushes a rarer error
// of the period out of the reading nor leaves the counts short. The groups are limited too, the
// gravest first whatever their count (critical, Kernel-Power 41, WHEA), then storage and HAL.
// A crash's application, version, faulting module and exception code are its properties, by the
// index its provider gives them (Application Error 1000; Application Hang 1002 has no module or
// code; .NET Runtime 1026 names the application on the first line of its one value, after a
// label in the language of the runtime), never its translated message; a number is printed in
// hexadecimal. A driver's error names its device in its first value, which a translated message
// may leave out ("Disk 1"); the service control manager names the service by its display name,
// in the value its message puts it in (7005, 7006 and 7026 name none: a call, a registry value,
// the drivers that did not load), Windows Update's 20 its error and title, a bugcheck record its stop code
// and parameters. Each of these values is part of the key: two disks, services or updates are never one
// group.
const QString SCRIPT_ERRORS_WINDOWS =
    QString::fromLatin1(PROLEG_UTF8_POWERSHELL) +
    QStringLiteral(
        "$ErrorActionPreference='Stop';"
        "$vardel_events=@();$vardel_error=$null;$vardel_error_id=$null;"
        "try{"
        "$dies=[int]$env:VARDEL_DIES;$maxim=[int]$env:VARDEL_MAXIM;"
        "$inici=(Get-Date).AddDays(-$dies);"
        "$cultura=[Globalization.CultureInfo]::InvariantCulture;"
        "function VardelProp($e,$i){$t=$null;if($i -ge 0 -and $i -lt $e.Properties.Count){"
        "$v=$e.Properties[$i].Value;if($v -is [int] -or $v -is [uint32] -or $v -is [long]){$t='{0:x8}' -f "
        "([long]$v -band 4294967295)}"
        "elseif($null -ne $v){$t=([string]$v).Trim()}};if($t){$t}else{$null}};"
        "function VardelCamps($e){$p=[string]$e.ProviderName;$i=$null;"
        "if($p -match 'application error' -and $e.Id -eq 1000){$i=0,1,3,6}"
        "elseif($p -match 'application hang' -and $e.Id -eq 1002){$i=0,1,-1,-1}"
        "elseif($p -eq '.NET Runtime' -and $e.Id -eq 1026){$a=$null;$t=VardelProp $e 0;"
        "if($t -match '^[^:\\r\\n]*:[ \\t]*([^\\r\\n]+)'){$a=$matches[1].Trim()};"
        "return [ordered]@{App=$a;AppVersion=$null;Module=$null;ExceptionCode=$null}};"
        "if($null -eq $i){$null}else{[ordered]@{App=(VardelProp $e $i[0]);AppVersion=(VardelProp $e $i[1]);"
        "Module=(VardelProp $e $i[2]);ExceptionCode=(VardelProp $e $i[3])}}};"
        "function VardelValors($e){$p=[string]$e.ProviderName;$s=$null;$u=$null;$x=$null;$b=$null;"
        "if($p -eq 'Service Control Manager'){$s=VardelProp $e $(switch($e.Id){7009 {1} 7011 {1} 7032 {2} "
        "7005 {-1} 7006 {-1} 7026 {-1} default {0}})}"
        "elseif($p -eq 'Microsoft-Windows-WindowsUpdateClient' -and $e.Id -eq 20){$x=VardelProp $e "
        "0;$u=VardelProp $e 1}"
        "elseif($p -eq 'Microsoft-Windows-WER-SystemErrorReporting' -and $e.Id -eq 1001){$b=VardelProp $e 0};"
        "[ordered]@{Service=$s;UpdateTitle=$u;UpdateError=$x;BugCheck=$b}};"
        "function VardelDispositiu($e){$t=VardelProp $e 0;if($t -like '\\Device\\*'){$t}else{$null}};"
        "function VardelAdaptador($e){$a=$null;if((VardelDispositiu $e) -like "
        "'\\Device\\NDMP*'){$a=VardelProp $e 1}"
        "elseif([string]$e.ProviderName -eq 'Microsoft-Windows-NDIS'){foreach($d in "
        "@(([xml]$e.ToXml()).Event.EventData.Data)){"
        "if($d.Name -eq 'AdapterName'){$t=([string]$d.'#text').Trim();if($t){$a=$t}}}};$a};"
        "function VardelEvent($e,$fora,$n){$c=VardelCamps $e;$v=VardelValors $e;[ordered]@{"
        "TimeCreated=$e.TimeCreated.ToString('yyyy-MM-dd HH:mm:ss',$cultura);"
        "Id=$e.Id;Level=$e.LevelDisplayName;LevelNum=[int]$e.Level;Provider=$e.ProviderName;Log=$e.LogName;"
        "Message=[string]$e.Message;App=$c.App;AppVersion=$c.AppVersion;Module=$c.Module;"
        "ExceptionCode=$c.ExceptionCode;Device=(VardelDispositiu $e);Adapter=(VardelAdaptador "
        "$e);Service=$v.Service;"
        "UpdateTitle=$v.UpdateTitle;UpdateError=$v.UpdateError;BugCheck=$v.BugCheck;BeyondLimit=$fora;Count=["
        "int]$n}};"
        "function VardelClau($e){$k=[string]$e.LogName+'|'+[string]$e.ProviderName+'|'+[string]$e.Id+'|'+"
        "[string]$e.LevelDisplayName;"
        "$c=VardelCamps $e;if($null -ne $c){$k+='|'+$(if($c.App){([string]$c.App).ToLowerInvariant()}"
        "else{'#'+[string]$e.RecordId})};"
        "$v=VardelValors $e;foreach($t in @((VardelDispositiu $e),(VardelAdaptador "
        "$e),$v.Service,$v.UpdateTitle,"
        "(([string]$v.BugCheck) -replace '[ (].*$',''))){$k+='|'+([string]$t).ToLowerInvariant()};$k};"
        "function VardelRang($e){$p=[string]$e.ProviderName;"
        "if($e.Level -eq 1 -or ($e.Id -eq 41 -and $p -match 'kernel-power') -or $p -match 'whea'){0}"
        "elseif($p -match '") +
    PROVEIDORS_PRIORITARIS +
    QStringLiteral(
        "'){1}else{2}};"
        "$tots=@(Get-WinEvent -FilterHashtable @{LogName=@('System','Application');Level=@(1,2);"
        "StartTime=$inici} -ErrorAction Stop|Sort-Object TimeCreated -Descending);"
        "$vardel_events=@($tots|Select-Object -First $maxim|ForEach-Object{VardelEvent $_ $false 1});"
        "$grups=New-Object 'System.Collections.Generic.Dictionary[string,object]';"
        "foreach($e in @($tots|Select-Object -Skip $maxim)){$k=VardelClau $e;"
        "if($grups.ContainsKey($k)){$g=$grups[$k];$g.N=$g.N+1}"
        "else{$grups[$k]=[pscustomobject]@{E=$e;N=1;R=(VardelRang $e)}}};"
        "$vardel_events+=@($grups.Values|Sort-Object R,@{Expression='N';Descending=$true}|"
        "Select-Object -First $maxim|ForEach-Object{VardelEvent $_.E $true $_.N});"
        "if($grups.Count -gt $maxim){$vardel_events[-1]['MoreGroups']=$true}"
        "}catch{$vardel_events=@();$vardel_error=[string]$_.Exception.Message;"
        "$vardel_error_id=[string]$_.FullyQualifiedErrorId};") +
    final_script_esdeveniments(4);

// Brings a code to one spelling, upper case and padded to eight digits: "80070002" becomes
// "0x80070002" and "0x5" becomes "0x00000005". The script prints integers in hexadecimal without a
// prefix, which is why the prefix is optional here. Text that is not one to eight hexadecimal
// digits comes back trimmed but otherwise as it was.
QString codi_hexadecimal(const QString& valor) {
    static const QRegularExpression re(QStringLiteral("^(?:0x)?([0-9a-f]{1,8})$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(valor.trimmed());
    if (!m.hasMatch()) return valor.trimmed();
    return QStringLiteral("0x") + m.captured(1).toUpper().rightJustified(8, u'0');
}

QString col_lapsar_espais(const QString& text) {
    return text.simplified();
}

// Converts one record printed by VardelEvent; the key names here have to match the ones the script
// writes. It is handed to llegir_esdeveniments_periode as the converter for each record.
EsdevenimentErrorWindows esdeveniment_error_de_json(const nlohmann::json& e) {
    EsdevenimentErrorWindows ev;
    ev.time = text_json(e, "TimeCreated").trimmed();
    // A missing number becomes 0, which matches none of the event ids tested below, and for the
    // level it is not the 1 that marks a critical event.
    ev.id = static_cast<int>(enter_json(e, "Id").value_or(0));
    ev.level = text_json(e, "Level").trimmed();
    ev.level_num = static_cast<int>(enter_json(e, "LevelNum").value_or(0));
    ev.provider = text_json(e, "Provider").trimmed();
    ev.log = text_json(e, "Log").trimmed();
    ev.message = text_json(e, "Message").trimmed();
    // The summary is a one-line copy for display. The message keeps its line breaks, because the
    // patterns that read an application name out of it stop at a comma or at the end of a line.
    ev.summary = col_lapsar_espais(ev.message);
    ev.camps.app = text_json(e, "App").trimmed();
    ev.camps.app_version = text_json(e, "AppVersion").trimmed();
    ev.camps.module = text_json(e, "Module").trimmed();
    ev.camps.exception = text_json(e, "ExceptionCode").trimmed();
    ev.device = text_json(e, "Device").trimmed();
    ev.adapter = text_json(e, "Adapter").trimmed();
    ev.service = text_json(e, "Service").trimmed();
    ev.update_title = text_json(e, "UpdateTitle").trimmed();
    // The script gives this value without the 0x prefix when the property is an integer, so it is
    // normalised here, once, before it reaches groups and sentences. The exception code is left
    // raw and normalised later, by codi_excepcio_del_camp.
    ev.update_error = codi_hexadecimal(text_json(e, "UpdateError"));
    ev.bugcheck = text_json(e, "BugCheck").trimmed();
    // Compared with true so that an absent value counts as false: the event is then one of the
    // newest, listed one by one.
    ev.beyond_limit = bool_json(e, "BeyondLimit") == true;
    // A record stands for at least one event. The newest ones carry 1, a group of older ones its
    // total; a missing, zero or negative count is raised to 1 so that the sums below cannot
    // shrink.
    ev.count = std::max<int>(1, static_cast<int>(enter_json(e, "Count").value_or(1)));
    // The script sets this on its last record alone, and just when there were more groups of older
    // events than it may print.
    ev.more_groups = bool_json(e, "MoreGroups") == true;
    return ev;
}

// Tells how much of the period was read. A record beyond the limit is a whole group and adds its
// count, not one: with maxim 50, fifty recent events and two older groups of 20 and 6 give 76
// events, of which 26 are anteriors, and the list counts as cut. maxim has to be the limit the
// script worked with, after the clamping in llegir_errors_windows: asked for 5000 it lists 2000 at
// most, and comparing 2000 with 5000 would hide the cut.
AbastErrorsWindows abast_errors_windows(const std::vector<EsdevenimentErrorWindows>& events, int maxim) {
    AbastErrorsWindows a;
    int recents = 0, grups = 0;
    for (const auto& e : events) {
        a.events += e.count;
        if (e.beyond_limit) {
            ++grups;
            a.anteriors += e.count;
            // Groups must not reach the recents counter, or a few recent events plus many groups
            // could look like a full list.
            continue;
        }
        ++recents;
    }
    // The script prints the older events of the period counted by group: without any, the
    // newest `maxim` were the whole period, however many they are.
    if (recents >= maxim && grups > 0)
        a.tall = tall_fins_al_mes_antic(maxim, events,
                                        [](const EsdevenimentErrorWindows& e) { return !e.beyond_limit; });
    // Only the script knows whether it printed every group: exactly `maxim` of them may be all.
    a.grups_tallats = std::any_of(events.begin(), events.end(),
                                  [](const EsdevenimentErrorWindows& e) { return e.more_groups; });
    return a;
}

// Gives an empty text when the list was not cut, so a caller can use it as the condition for
// showing the notice. When groups were dropped the older total is only a lower bound, hence
// "almenys"; the number of groups quoted is the list's own limit, since the script applies the one
// maxim to both the events and the groups.
QString text_abast_errors_windows(const AbastErrorsWindows& a) {
    if (!a.tall) return {};
    QString text = text_tall_llista(*a.tall);
    if (a.grups_tallats) {
        text += QStringLiteral(" · + almenys %1 d'abans, comptats en els %2 grups de més prioritat")
                    .arg(a.anteriors)
                    .arg(a.tall->limit);
    } else if (a.anteriors > 0) {
        text += QStringLiteral(" · + %1 d'abans, comptats per grup").arg(a.anteriors);
    }
    return text;
}

// The total includes the older events counted by group. If groups were left out their events are
// missing from the sum, so the figure is worded as a minimum.
QString text_esdeveniments_llegits(const AbastErrorsWindows& a) {
    return (a.grups_tallats ? QStringLiteral("almenys %1 esdeveniments llegits")
                            : QStringLiteral("%1 esdeveniments llegits"))
        .arg(a.events);
}

// Decides which counts are lower bounds. When the script dropped groups, one of them may have had
// the same key as a group built from recent events only: two recent failures of a service may have
// older ones that were never printed, so it reads "almenys 2". A group that did receive an older
// record has that key's older events counted in full, and stays exact. It needs the groups of
// agrupar_errors_windows, which sets _counted_beyond, and the extent computed from the same
// events.
std::vector<GrupErrorsWindows>& marcar_recomptes_minims(std::vector<GrupErrorsWindows>& grups,
                                                        const AbastErrorsWindows& abast) {
    for (auto& g : grups) g.count_minimum = abast.grups_tallats && !g._counted_beyond;
    return grups;
}

// Short form for a narrow place, such as a table cell: 50 is written "50+" when it is a minimum
// and "50" when it is exact.
QString text_recompte(int count, bool minim) {
    return minim ? QStringLiteral("%1+").arg(count) : QString::number(count);
}

// The period is held to 1 to 30 days and the limit to 50 to 2000 before they go to the reader. The
// limit applies twice in the script, to single events and to groups, so up to twice that many
// records can come back: 100 for a limit of 50.
ParellLectura<std::vector<EsdevenimentErrorWindows>> llegir_errors_windows(int dies, int maxim) {
    return llegir_esdeveniments_periode<EsdevenimentErrorWindows>(
        SCRIPT_ERRORS_WINDOWS, regles_ps_propies(QStringLiteral("Windows ha trigat massa a llegir els registres.")),
        45, std::clamp(dies, 1, 30), std::clamp(maxim, 50, 2000),
        QStringLiteral("Windows ha retornat un format d'errors inesperat."), &esdeveniment_error_de_json);
}

// Tests the provider by a contained text, as the script's -match does, while the .NET and bugcheck
// tests below compare the whole name, as its -eq does. Id and provider are both needed, since an
// id means something only within its provider.
bool es_application_error_1000(const QString& provider, int id) {
    return id == 1000 && provider.toLower().contains(QLatin1StringView("application error"));
}

bool es_penjada_aplicacio(const QString& provider, int id) {
    return id == 1002 && provider.toLower().contains(QLatin1StringView("application hang"));
}

bool es_excepcio_dotnet_1026(const QString& provider, int id) {
    return id == 1026 &&
           provider.trimmed().compare(QLatin1StringView(".NET Runtime"), Qt::CaseInsensitive) == 0;
}

// The id alone would not do: 1001 is also used by other providers, such as Windows Error
// Reporting, whose events carry no stop code.
bool es_bugcheck(const QString& provider, int id) {
    return id == 1001 &&
           provider.trimmed().compare(QLatin1StringView("Microsoft-Windows-WER-SystemErrorReporting"),
                                      Qt::CaseInsensitive) == 0;
}

// Takes the stop code from the start of the text and leaves the parameters: "0x0000009F (0x3,
// 0x0)" gives "0x0000009f". The result is lower case, so it serves as a key. Text that does not
// begin with such a code gives an empty string, and callers check for that. The word boundary
// rejects a longer run of digits instead of cutting it at sixteen.
QString codi_aturada(const QString& bugcheck) {
    static const QRegularExpression re(QStringLiteral("^\\s*(0x[0-9a-f]{1,16})\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(bugcheck);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// The three kinds of event in which the application is part of the group's identity. It has to
// cover the same cases as VardelCamps in the script; otherwise older and recent events of one
// program would be grouped by different rules.
bool porta_camps_aplicacio(const QString& provider, int id) {
    return es_application_error_1000(provider, id) || es_penjada_aplicacio(provider, id) ||
           es_excepcio_dotnet_1026(provider, id);
}

// The numeric level decides first because it does not depend on the language of Windows. The
// level's name is a second chance for records without the number, in English or in a language that
// writes it with "crít", such as Spanish "Crítico".
bool es_grup_critic(const GrupErrorsWindows& g) {
    const QString l = text_nivell_critic(g.level);
    return g.level_num == 1 || l.contains(QLatin1StringView("critical")) ||
           l.contains(QStringLiteral("crít"));
}

// Merges events into groups, each showing its newest event. Records of older events come already
// counted, so a recent event with count 1 and an older record with count 40 and the same key give
// one group of 41. Lists the critical groups first and then the most repeated; provider and id
// settle ties, which keeps the order stable between readings.
std::vector<GrupErrorsWindows> agrupar_errors_windows(const std::vector<EsdevenimentErrorWindows>& events) {
    std::vector<GrupErrorsWindows> grups;
    // Maps a key to a position in grups, not to a pointer or reference, because push_back may move
    // the elements.
    QHash<QString, size_t> index;
    qsizetype ordre = 0;
    for (const auto& ev : events) {
        // Counted for each event, whatever its kind, so the number is unique within this call and
        // can stand in for a missing application name.
        ++ordre;
        QString app;
        if (porta_camps_aplicacio(ev.provider, ev.id)) {
            // The name is lowercased so that "App.exe" and "app.exe" are one program. It may come
            // from the message when the property is empty, so events that the script kept apart
            // for lack of a name can still join here.
            app = extreure_detalls_application_error(ev.camps, ev.message).app.value_or(QString()).toLower();
            // Nothing tells whose crash it was: two such events may be two programs, so each
            // stays apart (as the script keeps the older ones, by their record).
            if (app.isEmpty()) app = QChar(2) + QString::number(ordre);
        }
        // As the script's key: the service and the update as the event names them, the stop code
        // without its parameters.
        const QString subjecte =
            QStringList{ev.device, ev.adapter, ev.service, ev.update_title,
                        es_bugcheck(ev.provider, ev.id) ? codi_aturada(ev.bugcheck) : QString()}
                .join(QChar(1))
                .toLower();
        // The fields are joined with null characters, which do not appear in ordinary log text;
        // with a visible separator, two different sets of values could produce the same key. The
        // level's name takes part, so a critical and an ordinary error with the same id stay in
        // separate groups.
        const QString clau = ev.log + QChar(0) + ev.provider + QChar(0) + QString::number(ev.id) + QChar(0) +
                             ev.level + QChar(0) + app + QChar(0) + subjecte;
        auto it = index.constFind(clau);
        if (it == index.constEnd()) {
            GrupErrorsWindows g;
            g.log = ev.log;
            g.provider = ev.provider;
            g.id = ev.id;
            g.level = ev.level;
            g.level_num = ev.level_num;
            g.app_key = app;
            g.subject_key = subjecte;
            g.last_time = ev.time;
            g.message = ev.message;
            g.summary = ev.summary;
            g.camps = ev.camps;
            g.device = ev.device;
            g.adapter = ev.adapter;
            g.service = ev.service;
            g.update_title = ev.update_title;
            g.update_error = ev.update_error;
            g.bugcheck = ev.bugcheck;
            grups.push_back(std::move(g));
            it = index.insert(clau, grups.size() - 1);
        }
        // Taken after the possible push_back above; a reference obtained earlier could point to
        // memory that the vector has released.
        GrupErrorsWindows& g = grups[*it];
        // The count is added here for new and existing groups alike, which is why the block that
        // creates a group does not set it.
        g.count += std::max(1, ev.count);
        // One older record is enough to mark the whole group, and a later recent event must not
        // clear the mark. marcar_recomptes_minims depends on it.
        g._counted_beyond = g._counted_beyond || ev.beyond_limit;
        // Times are compared as text, which gives chronological order because the script prints
        // them as yyyy-MM-dd HH:mm:ss. All the descriptive fields are replaced together, so the
        // message, device and codes shown belong to the same event. On equal times the first one
        // read stays.
        if (ev.time > g.last_time) {
            g.last_time = ev.time;
            g.message = ev.message;
            g.summary = ev.summary;
            g.camps = ev.camps;
            g.device = ev.device;
            g.adapter = ev.adapter;
            g.service = ev.service;
            g.update_title = ev.update_title;
            g.update_error = ev.update_error;
            g.bugcheck = ev.bugcheck;
        }
    }
    // The comparison has to be a strict ordering: two groups that agree in everything here compare
    // as equal, and the stable sort leaves them in the order in which they were found.
    std::stable_sort(grups.begin(), grups.end(), [](const GrupErrorsWindows& a, const GrupErrorsWindows& b) {
        const bool ca = es_grup_critic(a), cb = es_grup_critic(b);
        if (ca != cb) return ca;
        if (a.count != b.count) return a.count > b.count;
        const QString pa = a.provider.toLower(), pb = b.provider.toLower();
        if (pa != pb) return pa < pb;
        return a.id < b.id;
    });
    return grups;
}

// Reads the name and exception code from the rendered message, in Spanish or English, for events
// whose properties did not give them. "Faulting application name: foo.exe, version: 1.0" gives
// "foo.exe". In another language nothing matches and both stay empty; version and module are not
// looked for.
DetallsApplicationError extreure_detalls_application_error(const QString& message) {
    DetallsApplicationError d;
    static const QRegularExpression noms[] = {
        QRegularExpression(QStringLiteral("Nombre de aplicaci[oó]n con errores:\\s*([^,\\r\\n]*)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("Faulting application name:\\s*([^,\\r\\n]*)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("Aplicaci[oó]n con errores:\\s*([^,\\r\\n]*)"),
                           QRegularExpression::CaseInsensitiveOption),
    };
    static const QRegularExpression codis[] = {
        QRegularExpression(QStringLiteral("C[oó]digo de excepci[oó]n:\\s*(0x[0-9a-f]+)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("Exception code:\\s*(0x[0-9a-f]+)"),
                           QRegularExpression::CaseInsensitiveOption),
    };
    for (const auto& re : noms) {
        const auto m = re.match(message);
        if (m.hasMatch()) {
            // The pattern also accepts an empty name, so app can hold an empty string instead of
            // being absent. That is why users of the result test both the optional and isEmpty.
            d.app = m.captured(1).trimmed();
            break;
        }
    }
    for (const auto& re : codis) {
        const auto m = re.match(message);
        if (m.hasMatch()) {
            // Lower case is the form that explicar_codi_excepcio and the cross-application table
            // compare.
            d.exception = m.captured(1).toLower();
            break;
        }
    }
    return d;
}

namespace {

// "c0000409" or "0xC0000409" as "0xc0000409"; none for anything else.
std::optional<QString> codi_excepcio_del_camp(const QString& valor) {
    static const QRegularExpression re(QStringLiteral("^(?:0x)?([0-9a-f]{1,8})$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(valor.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // Digits are not padded, unlike in codi_hexadecimal: "5" becomes "0x5". Integers already
    // arrive with eight digits from the script.
    return QStringLiteral("0x") + m.captured(1).toLower();
}

// Turns blank text into no value, so that the caller can tell a missing property and try the
// message instead.
std::optional<QString> text_o_res(const QString& valor) {
    const QString t = valor.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

}  // namespace

// Properties win over the message because they do not depend on its language. The message is
// parsed only when the name or the code is missing, and fills just the gap: with App "foo.exe" and
// no code, the name stays and the code alone is taken from the text. A hang has no exception code
// property, so its message is searched each time.
DetallsApplicationError extreure_detalls_application_error(const CampsAplicacio& camps, const QString& message) {
    DetallsApplicationError d;
    d.app = text_o_res(camps.app);
    d.exception = codi_excepcio_del_camp(camps.exception);
    d.app_version = text_o_res(camps.app_version);
    d.module = text_o_res(camps.module);
    if (!d.app || !d.exception) {
        const DetallsApplicationError del_missatge = extreure_detalls_application_error(message);
        if (!d.app) d.app = del_missatge.app;
        if (!d.exception) d.exception = del_missatge.exception;
    }
    return d;
}

// Uses the group's newest event, since its properties and message are the ones the group keeps.
DetallsApplicationError extreure_detalls_application_error(const GrupErrorsWindows& grup) {
    return extreure_detalls_application_error(grup.camps, grup.message);
}

// Expects the full eight-digit form with prefix; case and outer spaces do not matter. An unknown
// code gives no value, and callers then print the bare code.
std::optional<QString> explicar_codi_excepcio(const QString& codi) {
    const QString c = codi.trimmed().toLower();
    if (c == QLatin1StringView("0xc0000005")) return QStringLiteral("accés de memòria no vàlid");
    if (c == QLatin1StringView("0xc0000409"))
        return QStringLiteral("protecció de seguretat / corrupció de memòria detectada");
    if (c == QLatin1StringView("0xc0000374")) return QStringLiteral("corrupció del heap detectada");
    if (c == QLatin1StringView("0x80000003")) return QStringLiteral("punt d'interrupció / breakpoint");
    if (c == CODI_EXCEPCIO_DOTNET) return QStringLiteral("excepció .NET no gestionada");
    return std::nullopt;
}

// Finds exception codes shared by at least three different programs. The first pass gathers the
// distinct names for each code; the second marks the groups, since the number is not known until
// all have been seen. If a.exe, b.exe and c.exe fail with 0xc0000005, each of their groups gets
// count 3; a.exe in two groups still counts once. Changes the groups in place and returns the same
// vector.
std::vector<GrupErrorsWindows>& marcar_patron_excepcions_aplicacions(std::vector<GrupErrorsWindows>& grups) {
    QHash<QString, QSet<QString>> aplicacions;
    for (const auto& g : grups) {
        if (!es_application_error_1000(g.provider, g.id)) continue;
        const auto d = extreure_detalls_application_error(g);
        // Every unhandled .NET exception ends with the runtime's code: shared by unrelated faults.
        if (d.exception == CODI_EXCEPCIO_DOTNET) continue;
        if (d.app && d.exception && !d.app->trimmed().isEmpty()) {
            aplicacions[*d.exception].insert(d.app->trimmed().toLower());
        }
    }
    // Old marks are cleared first, so calling it again after the groups change does not leave a
    // pattern that no longer holds.
    for (auto& g : grups) {
        g._cross_app_exception.reset();
        g._cross_app_count.reset();
        if (!es_application_error_1000(g.provider, g.id)) continue;
        const auto d = extreure_detalls_application_error(g);
        // The name is not required here: an unidentified crash adds nothing to the number of
        // programs, but it is marked if its code is one that three known programs share. The .NET
        // code was not stored in the first pass, so its groups find no entry and stay unmarked.
        if (!d.exception) continue;
        const auto it = aplicacions.constFind(*d.exception);
        if (it != aplicacions.constEnd() && it->size() >= 3) {
            g._cross_app_exception = *d.exception;
            g._cross_app_count = static_cast<int>(it->size());
        }
    }
    return grups;
}

// Gives the area and name that construir_prioritats_errors uses to join groups. The first match
// wins, so order matters: a provider that contains both "disk" and "storage" belongs to the disk
// area and not to maintenance. The area and some of the names are compared literally in
// explicacio_prioritat, so a text changed here has to be changed there too.
FamiliaErrorWindows familia_error_windows(const GrupErrorsWindows& g) {
    const QString p = g.provider.toLower();
    const QString nom = g.provider.trimmed();
    if (p.contains(QLatin1StringView("deviceassociation")))
        return {QStringLiteral("Dispositius"), QStringLiteral("DeviceAssociation")};
    if (es_hal(p)) return {QStringLiteral("Maquinari"), QStringLiteral("HAL")};
    if (p.contains(QLatin1StringView("whea"))) return {QStringLiteral("Maquinari"), QStringLiteral("WHEA")};
    if (es_emmagatzematge(p)) return {QStringLiteral("Disc / fitxers"), nom};
    if (p.contains(QLatin1StringView("kernel-power")))
        return {QStringLiteral("Sistema"), QStringLiteral("Kernel-Power")};
    if (es_xarxa(p)) return {QStringLiteral("Xarxa"), QStringLiteral("Xarxa / NDIS")};
    if (p.contains(QLatin1StringView("service control manager")))
        return {QStringLiteral("Serveis"), QStringLiteral("Service Control Manager")};
    if (es_actualitzacions(p)) return {QStringLiteral("Actualitzacions"), QStringLiteral("Windows Update")};
    if (es_bugcheck(g.provider, g.id))
        return {QStringLiteral("Sistema"), QStringLiteral("Aturada greu (BugCheck)")};
    // Each program is a family of its own: a row never joins two.
    if (porta_camps_aplicacio(g.provider, g.id) || p.contains(QLatin1StringView("application error")) ||
        p.contains(QLatin1StringView("application hang"))) {
        // Reached as well by other ids of the Application Error and Application Hang providers;
        // for them the script sends no properties, and the name can come only from the message.
        const auto d = extreure_detalls_application_error(g);
        return {QStringLiteral("Aplicacions"),
                d.app && !d.app->isEmpty() ? *d.app : NOM_APLICACIO_NO_LLEGIDA};
    }
    if (p.contains(QLatin1StringView("distributedcom")))
        return {QStringLiteral("DCOM"), QStringLiteral("DistributedCOM")};
    if (conte_algun(p, {"certificateservicesclient", "certificate", "scep"}))
        return {QStringLiteral("Certificats"), QStringLiteral("Certificats / SCEP")};
    if (conte_algun(p, {"defrag", "storage"})) return {QStringLiteral("Manteniment"), nom};
    // A source that no rule knows is a family by its own name; only events without a provider
    // share the generic one.
    return {QStringLiteral("Altres"), nom.isEmpty() ? QStringLiteral("Altres") : nom};
}

// Chooses the label and the sentence that justifies it, by the first rule that fits. Serious
// sources come before the rules on repetition, so a single disk error already asks for attention.
// puntuacio_prioritat_error calls it for the label, so a change in a label also moves the group in
// the ranking.
CriteriErrorWindows criteri_error_windows(const GrupErrorsWindows& g) {
    const QString p = g.provider.toLower();
    if (es_grup_critic(g))
        return {CRITERI_ERRORS_REVISAR, QStringLiteral("Windows l'ha registrat com a esdeveniment crític.")};
    if (p.contains(QLatin1StringView("kernel-power")) && g.id == 41)
        return {CRITERI_ERRORS_REVISAR,
                QStringLiteral("Apagada o reinici inesperat; convé revisar quan i per què ha passat.")};
    if (es_emmagatzematge(p))
        return {CRITERI_ERRORS_REVISAR,
                QStringLiteral("Ve d'emmagatzematge o sistema de fitxers; no convé ignorar-ho.")};
    if (p.contains(QLatin1StringView("whea")))
        return {CRITERI_ERRORS_REVISAR,
                QStringLiteral("Windows ha registrat un esdeveniment relacionat amb maquinari.")};
    // Comes before the rule on repetition, so a thousand of these errors still get the low label,
    // unless Windows recorded them as critical.
    if (p.contains(QLatin1StringView("distributedcom")) && g.id == 10016)
        return {CRITERI_ERRORS_BAIXA,
                QStringLiteral("És un error DCOM molt habitual i sovint no afecta el funcionament.")};
    if (es_bugcheck(g.provider, g.id)) {
        // The code may be empty if the record did not begin with one; the sentence then leaves it
        // out.
        const QString codi = codi_aturada(g.bugcheck);
        return {
            CRITERI_ERRORS_REVISAR,
            codi.isEmpty()
                ? QStringLiteral("Windows s'ha reiniciat després d'una aturada greu (pantalla blava).")
                : QStringLiteral("Windows s'ha reiniciat després d'una aturada greu (pantalla blava) amb el "
                                 "codi d'aturada %1.")
                      .arg(codi)};
    }
    if (es_application_error_1000(g.provider, g.id)) {
        const auto d = extreure_detalls_application_error(g);
        // Depends on marcar_patron_excepcions_aplicacions having run. Without it the count is
        // unset, and a fault shared by several programs is described as a problem of one.
        if (g._cross_app_count) {
            return {
                CRITERI_ERRORS_REVISAR,
                QStringLiteral("La mateixa excepció %1 apareix en %2 aplicacions diferents; ja no sembla un "
                               "problema aïllat d'una sola aplicació.")
                    .arg(g._cross_app_exception.value_or(d.exception.value_or(QString())))
                    .arg(*g._cross_app_count)};
        }
        if (!d.app || d.app->isEmpty()) {
            // The singular is used when exactly one crash is known. With count 1 as a minimum the
            // text says "almenys 1", because more may have happened.
            QString text =
                (g.count == 1 && !g.count_minimum
                     ? QStringLiteral("Un bloqueig d'una aplicació que Windows no ha identificat a "
                                      "l'esdeveniment")
                     : QStringLiteral("%1 bloquejos d'una aplicació que Windows no ha identificat a "
                                      "l'esdeveniment")
                           .arg(text_vegades(g)));
            if (d.exception) {
                const auto explicacio = explicar_codi_excepcio(*d.exception);
                text +=
                    QStringLiteral(", amb ") +
                    (explicacio ? QStringLiteral("%1 (%2)").arg(*d.exception, *explicacio) : *d.exception);
            }
            return {CRITERI_ERRORS_VIGILAR, text + u'.'};
        }
        // Needs its own sentence because the runtime ends with this code whatever the exception
        // was: two programs showing it need not have anything in common.
        if (d.exception == CODI_EXCEPCIO_DOTNET)
            return {
                CRITERI_ERRORS_VIGILAR,
                QStringLiteral("%1 s'ha bloquejat %2 vegades amb %3, el codi de qualsevol excepció .NET no "
                               "gestionada: no indica cap causa compartida amb altres aplicacions.")
                    .arg(*d.app, text_vegades(g), *d.exception)};
        const QString app = d.app && !d.app->isEmpty() ? *d.app : QStringLiteral("Una aplicació");
        const QString vegades = text_vegades(g);
        if (d.exception) {
            if (const auto explicacio = explicar_codi_excepcio(*d.exception)) {
                return {CRITERI_ERRORS_VIGILAR, QStringLiteral("%1 s'ha bloquejat %2 vegades amb %3 (%4).")
                                                    .arg(app, vegades, *d.exception, *explicacio)};
            }
            return {CRITERI_ERRORS_VIGILAR, QStringLiteral("%1 s'ha bloquejat %2 vegades amb l'excepció %3.")
                                                .arg(app, vegades, *d.exception)};
        }
        return {CRITERI_ERRORS_VIGILAR, QStringLiteral("%1 s'ha bloquejat %2 vegades.").arg(app, vegades)};
    }
    if (es_penjada_aplicacio(g.provider, g.id) || es_excepcio_dotnet_1026(g.provider, g.id)) {
        const auto d = extreure_detalls_application_error(g);
        // Hangs and .NET exceptions share the branch because both describe one program without a
        // code to explain; this flag picks the wording.
        const bool penjada = es_penjada_aplicacio(g.provider, g.id);
        if (!d.app || d.app->isEmpty())
            return {CRITERI_ERRORS_VIGILAR,
                    (g.count == 1 && !g.count_minimum
                         ? QStringLiteral("Una aplicació")
                         : QStringLiteral("%1 vegades una aplicació").arg(text_vegades(g))) +
                        (penjada ? QStringLiteral(" que Windows no ha identificat ha deixat de respondre.")
                                 : QStringLiteral(
                                       " que Windows no ha identificat ha acabat per una excepció .NET "
                                       "no gestionada."))};
        return {CRITERI_ERRORS_VIGILAR,
                (penjada ? QStringLiteral("%1 ha deixat de respondre %2 vegades.")
                         : QStringLiteral("%1 ha acabat %2 vegades per una excepció .NET no gestionada."))
                    .arg(*d.app, text_vegades(g))};
    }
    // Only sources without a rule above get here. It goes before the service control manager's
    // rule, so twelve service failures are described by their repetition and nine by the service
    // sentence.
    if (g.count >= 10)
        return {CRITERI_ERRORS_VIGILAR,
                QStringLiteral("S'ha repetit %1 vegades en el període analitzat.").arg(text_vegades(g))};
    if (p.contains(QLatin1StringView("service control manager")))
        return {CRITERI_ERRORS_VIGILAR,
                QStringLiteral("Un servei no ha arrencat o s'ha aturat com esperava.")};
    // The default is the label for review, not the low one: an unknown source is not presumed
    // harmless.
    return {CRITERI_ERRORS_REVISAR,
            QStringLiteral("Vardel no el coneix prou per treure'n una conclusió segura.")};
}

// Adds a base for the source, an adjustment for the label and a bonus for repetition. Nine errors
// of the service control manager give 70 + 3 + 5 = 78; ninety-nine DCOM 10016 give 8 - 5 + 10 =
// 13. The source weighs most, so repetition alone does not lift harmless noise above hardware. It
// needs the marks of marcar_patron_excepcions_aplicacions to be set already.
double puntuacio_prioritat_error(const GrupErrorsWindows& g) {
    const int count = std::max(1, g.count);
    const QString etiqueta = criteri_error_windows(g).label;
    const QString p = g.provider.toLower();
    double base = 35;
    if (p.contains(QLatin1StringView("whea"))) {
        base = 110;
    } else if (p.contains(QLatin1StringView("kernel-power")) && g.id == 41) {
        base = 105;
    } else if (es_hal(p)) {
        base = 95;
    } else if (es_emmagatzematge(p)) {
        base = 100;
    } else if (p.contains(QLatin1StringView("deviceassociation"))) {
        // The one source whose base grows with the count, in steps at 20 and 100. A hundred errors
        // of ordinary level score 108 + 3 + 10.02 = 121.02, above a single WHEA event with 110 + 8
        // + 1.51 = 119.51.
        base = count >= 100 ? 108 : count >= 20 ? 88 : 68;
    } else if (es_xarxa(p)) {
        base = 82;
    } else if (p.contains(QLatin1StringView("service control manager"))) {
        base = 70;
    } else if (es_actualitzacions(p)) {
        base = 62;
    } else if (es_bugcheck(g.provider, g.id)) {
        base = 105;
    } else if (p.contains(QLatin1StringView("application error")) ||
               es_excepcio_dotnet_1026(g.provider, g.id)) {
        // A code shared between programs points beyond one application, so the base goes from 48
        // to 90, over network and service errors.
        base = g._cross_app_count ? 90 : 48;
    } else if (p.contains(QLatin1StringView("application hang"))) {
        base = 44;
    } else if (p.contains(QLatin1StringView("distributedcom"))) {
        base = g.id == 10016 ? 8 : 30;
    }
    if (etiqueta == CRITERI_ERRORS_REVISAR) {
        base += 8;
    } else if (etiqueta == CRITERI_ERRORS_VIGILAR) {
        base += 3;
    } else if (etiqueta == CRITERI_ERRORS_BAIXA) {
        base -= 5;
    }
    // The logarithm makes each tenfold increase worth about five points: 9 events add 5 and 99 add
    // 10. The bonus stops at 14, reached at 630 events, so an endless loop of one error cannot
    // climb without limit.
    base += std::min(14.0, 5.0 * std::log10(static_cast<double>(count) + 1.0));
    // Two decimals are kept, so groups that differ by less than that tie and are ordered by the
    // next criterion.
    return std::round(base * 100.0) / 100.0;
}

namespace {

// Specific names are tested before their area, as HAL is also in the hardware area and the
// unidentified application in the applications area; in the opposite order their own texts would
// not be reached.
QString explicacio_prioritat(const QString& area, const QString& nom) {
    if (area == QLatin1StringView("Dispositius"))
        return QStringLiteral(
            "Moltes associacions/desassociacions. Cal identificar quin dispositiu entra en bucle.");
    if (nom == QLatin1StringView("HAL"))
        return QStringLiteral(
            "Errors de la capa de maquinari de Windows. Convé mirar-ne el detall abans que errors "
            "d'aplicacions.");
    if (area == QLatin1StringView("Maquinari"))
        return QStringLiteral("Possible incidència de maquinari; prioritat alta d'investigació.");
    if (area == QLatin1StringView("Disc / fitxers"))
        return QStringLiteral("Afecta emmagatzematge o sistema de fitxers; no convé ignorar-ho.");
    if (area == QLatin1StringView("Xarxa"))
        return QStringLiteral("Errors de xarxa/adaptador; convé identificar quin adaptador els provoca.");
    if (area == QLatin1StringView("Serveis"))
        return QStringLiteral("Un servei no arrenca o respon com Windows espera.");
    if (area == QLatin1StringView("Actualitzacions"))
        return QStringLiteral("Hi ha una actualització de Windows que no s'ha completat correctament.");
    if (area == QLatin1StringView("Aplicacions") && nom == NOM_APLICACIO_NO_LLEGIDA)
        return QStringLiteral(
            "Windows no ha identificat l'aplicació en aquests esdeveniments; poden ser programes diferents.");
    if (area == QLatin1StringView("Sistema") && nom == QLatin1StringView("Aturada greu (BugCheck)"))
        return QStringLiteral(
            "Windows s'ha aturat amb una pantalla blava; el codi d'aturada orienta la causa.");
    if (area == QLatin1StringView("Aplicacions"))
        return QStringLiteral(
            "Problema d'una aplicació concreta; important si et molesta, però per sota de maquinari, disc o "
            "xarxa.");
    if (area == QLatin1StringView("DCOM"))
        return QStringLiteral("Normalment baixa prioritat tret que coincideixi amb un problema real.");
    return QStringLiteral("Convé revisar el detall per entendre si té impacte real.");
}

}  // namespace

// Joins groups into families and ranks them. A family adds up the counts of its groups but takes
// the highest of their scores: a service group of 4 events (76.49) and another of 2 (75.39) make a
// row with count 6 and score 76.49. A family of many mild errors therefore does not rise by their
// sum.
std::vector<PrioritatErrorsWindows> construir_prioritats_errors(const std::vector<GrupErrorsWindows>& grups,
                                                                int maxim) {
    struct Acumulat {
        PrioritatErrorsWindows p;
        // A set, so that an id present in several groups is listed once, and in ascending order.
        std::set<int> ids;
        bool te_puntuacio = false;
    };
    std::vector<Acumulat> families;
    QHash<QString, size_t> index;
    for (const auto& g : grups) {
        const FamiliaErrorWindows f = familia_error_windows(g);
        // The name is lowercased in the key, so two spellings of a program fall in the same row,
        // which shows the spelling of the first group.
        const QString clau = f.area + QChar(0) + f.name.toLower();
        auto it = index.constFind(clau);
        if (it == index.constEnd()) {
            Acumulat a;
            a.p.area = f.area;
            a.p.name = f.name;
            families.push_back(std::move(a));
            it = index.insert(clau, families.size() - 1);
        }
        Acumulat& a = families[*it];
        a.p.count += g.count;
        // One inexact count makes the total inexact, so the mark passes to the whole row.
        a.p.count_minimum = a.p.count_minimum || g.count_minimum;
        a.ids.insert(g.id);
        const double s = puntuacio_prioritat_error(g);
        // The first score is stored whatever its value; the flag avoids comparing it with the
        // score's initial value, which belongs to no group.
        if (!a.te_puntuacio || s > a.p.score) a.p.score = s;
        a.te_puntuacio = true;
    }
    std::vector<PrioritatErrorsWindows> sortida;
    for (auto& a : families) {
        a.p.ids.assign(a.ids.begin(), a.ids.end());
        a.p.explanation = explicacio_prioritat(a.p.area, a.p.name);
        sortida.push_back(std::move(a.p));
    }
    // Score first, then the number of events, then the name regardless of case, so equal rows keep
    // a predictable order.
    std::stable_sort(sortida.begin(), sortida.end(),
                     [](const PrioritatErrorsWindows& a, const PrioritatErrorsWindows& b) {
                         if (a.score != b.score) return a.score > b.score;
                         if (a.count != b.count) return a.count > b.count;
                         return a.name.toLower() < b.name.toLower();
                     });
    // At least one row is kept for a limit of zero or less; without the minimum, a negative number
    // would turn into a huge unsigned one and nothing would be cut.
    const size_t limit = static_cast<size_t>(std::max(1, maxim));
    if (sortida.size() > limit) sortida.resize(limit);
    // Positions are given after sorting and cutting, so they run from 1 without gaps.
    for (size_t i = 0; i < sortida.size(); ++i) sortida[i].priority = static_cast<int>(i + 1);
    return sortida;
}

// The limit includes the ellipsis: with maxim 5, "abcdefgh" becomes "abcd…". A limit below 1 is
// treated as 1, which leaves just the ellipsis for a longer text.
QString resum_error_windows(const GrupErrorsWindows& g, int maxim) {
    const QString text = col_lapsar_espais(g.summary);
    if (text.isEmpty()) return QStringLiteral("(sense missatge)");
    maxim = std::max(1, maxim);
    if (text.size() > maxim) return text.left(maxim - 1) + QStringLiteral("…");
    return text;
}

// One line for the list, with the most telling data first. Known events are worded from their
// fields, which do not depend on the language of Windows; the rest put the device, adapter or
// service before the shortened message. A hang reads "foo.exe · no respon · almenys 3 vegada/es".
QString resum_huma_error_windows(const GrupErrorsWindows& g) {
    const QString almenys = g.count_minimum ? QStringLiteral("almenys ") : QString();
    if (es_bugcheck(g.provider, g.id)) {
        const QString codi = codi_aturada(g.bugcheck);
        // Without a stop code there is nothing to add to the event's own text, so it goes on to
        // the general rules below.
        if (!codi.isEmpty())
            return QStringLiteral("Aturada greu (pantalla blava) · codi d'aturada %1").arg(codi);
    }
    if (es_penjada_aplicacio(g.provider, g.id) || es_excepcio_dotnet_1026(g.provider, g.id)) {
        const auto d = extreure_detalls_application_error(g);
        return QStringLiteral("%1 · %2 · %3%4 vegada/es")
            .arg(d.app && !d.app->isEmpty() ? *d.app : NOM_APLICACIO_NO_LLEGIDA,
                 es_penjada_aplicacio(g.provider, g.id) ? QStringLiteral("no respon")
                                                        : QStringLiteral("excepció .NET no gestionada"),
                 almenys)
            .arg(g.count);
    }
    if (es_application_error_1000(g.provider, g.id)) {
        const auto d = extreure_detalls_application_error(g);
        QStringList parts;
        parts << (d.app && !d.app->isEmpty() ? *d.app : NOM_APLICACIO_NO_LLEGIDA);
        if (g.count == 1) {
            parts << almenys + QStringLiteral("1 bloqueig");
        } else if (g.count > 1) {
            parts << almenys + QStringLiteral("%1 bloquejos").arg(g.count);
        }
        if (d.exception) {
            const auto explicacio = explicar_codi_excepcio(*d.exception);
            parts << (explicacio ? QStringLiteral("%1 (%2)").arg(*d.exception, *explicacio) : *d.exception);
        }
        return parts.join(QStringLiteral(" · "));
    }
    // A driver's group is its device's: the device leads, as a translated message may omit it.
    if (!g.device_name.isEmpty()) return g.device_name + QStringLiteral(" · ") + resum_error_windows(g, 140);
    if (!g.adapter.isEmpty())
        return QStringLiteral("Adaptador %1%2 · ")
                   .arg(g.adapter, g.device.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(g.device)) +
               resum_error_windows(g, 140);
    if (!g.device.isEmpty()) return g.device + QStringLiteral(" · ") + resum_error_windows(g, 140);
    if (!g.service.isEmpty()) return g.service + QStringLiteral(" · ") + resum_error_windows(g, 140);
    // Either value is enough, and the missing one is shown as a dash: "— · error 0x80070002". The
    // message is left out because title and code already say what failed.
    if (!g.update_title.isEmpty() || !g.update_error.isEmpty())
        return QStringLiteral("%1 · error %2").arg(guio_buit(g.update_title), guio_buit(g.update_error));
    return resum_error_windows(g);
}

}  // namespace vardel
