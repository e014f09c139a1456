#pragma once

// A fake System and Application log that answers the Windows errors script as it is written:
// its period and limit (VARDEL_DIES, VARDEL_MAXIM), its newest-first sort, its -First/-Skip,
// its groups of the older events and their ranking by the script's own -match lists, each
// record printed as its ConvertTo-Json -Compress does. A test gives the events Windows holds;
// the fake never answers a shortcut of them.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/processos.h"
#include "suport/falsos.h"

namespace vardel::proves {

// One event as Get-WinEvent gives it (an EventLogRecord's fields the script reads).
struct EsdevenimentRegistreFals;
// The names ToXml() gives an event's EventData items: its provider's manifest template for the
// event (none for a classic provider's, whose items have no name).
inline QStringList noms_dades_esdeveniment(const QString& provider, int id) {
    if (provider == QLatin1StringView("Microsoft-Windows-NDIS") && id == 10317)
        return {QStringLiteral("IfGuid"), QStringLiteral("IfIndex"), QStringLiteral("IfLuid"),
                QStringLiteral("AdapterName"), QStringLiteral("MiniportEventEnum")};
    return {};
}

struct EsdevenimentRegistreFals {
    QDateTime time_created;  // local
    int id = 0;
    int level = 2;  // 1 critical, 2 error, 3 warning, 4 information
    QString level_display_name = QStringLiteral("Error");
    QString provider_name;
    QString log_name = QStringLiteral("System");
    QString message;
    QStringList propietats;  // Properties[i].Value, as the event carries them
};

class RegistreErrorsFals {
public:
    QDateTime ara;  // what Get-Date gives
    std::vector<EsdevenimentRegistreFals> events;

    plataforma::ResultatProces respondre(const plataforma::PeticioProces& p) const {
        const std::string& script = p.args.back();
        std::string dies, maxim;
        for (const auto& [k, v] : p.entorn_extra) {
            if (k == "VARDEL_DIES") dies = v;
            if (k == "VARDEL_MAXIM") maxim = v;
        }
        const QString s = QString::fromStdString(script);
        // What the fake emulates must be what the script says; a script reshaped without it
        // fails here instead of being answered by an older selection.
        for (const char* tros : {"LogName=@('System','Application');Level=@(1,2);StartTime=$inici}",
                                 "Sort-Object TimeCreated -Descending", "BeyondLimit=$fora;Count=[int]$n}",
                                 "$k=[string]$e.LogName+'|'+[string]$e.ProviderName+'|'+[string]$e.Id+'|'+"
                                 "[string]$e.LevelDisplayName;",
                                 "Select-Object -First $maxim|ForEach-Object{VardelEvent $_ $false 1}",
                                 "foreach($e in @($tots|Select-Object -Skip $maxim)){$k=VardelClau $e;",
                                 "Sort-Object R,@{Expression='N';Descending=$true}|"
                                 "Select-Object -First $maxim|ForEach-Object{VardelEvent $_.E $true $_.N});"
                                 "if($grups.Count -gt $maxim){$vardel_events[-1]['MoreGroups']=$true}"}) {
            if (!s.contains(QLatin1StringView(tros))) {
                ADD_FAILURE() << "the errors script no longer reads: " << tros;
                return acabat(1, "", "forma desconeguda");
            }
        }
        // The script's tables of values, which the fake below emulates.
        static const QLatin1StringView camps_script(
            "function VardelCamps($e){$p=[string]$e.ProviderName;$i=$null;"
            "if($p -match 'application error' -and $e.Id -eq 1000){$i=0,1,3,6}"
            "elseif($p -match 'application hang' -and $e.Id -eq 1002){$i=0,1,-1,-1}"
            "elseif($p -eq '.NET Runtime' -and $e.Id -eq 1026){$a=$null;$t=VardelProp $e 0;"
            "if($t -match '^[^:\\r\\n]*:[ \\t]*([^\\r\\n]+)'){$a=$matches[1].Trim()};"
            "return [ordered]@{App=$a;AppVersion=$null;Module=$null;ExceptionCode=$null}};"
            "if($null -eq $i){$null}else{[ordered]@{App=(VardelProp $e $i[0]);AppVersion=(VardelProp $e "
            "$i[1]);"
            "Module=(VardelProp $e $i[2]);ExceptionCode=(VardelProp $e $i[3])}}};");
        static const QLatin1StringView valors_script(
            "function VardelValors($e){$p=[string]$e.ProviderName;$s=$null;$u=$null;$x=$null;$b=$null;"
            "if($p -eq 'Service Control Manager'){$s=VardelProp $e $(switch($e.Id){7009 {1} 7011 {1} 7032 "
            "{2} "
            "7005 {-1} 7006 {-1} 7026 {-1} default {0}})}"
            "elseif($p -eq 'Microsoft-Windows-WindowsUpdateClient' -and $e.Id -eq 20){$x=VardelProp $e "
            "0;$u=VardelProp $e 1}"
            "elseif($p -eq 'Microsoft-Windows-WER-SystemErrorReporting' -and $e.Id -eq 1001){$b=VardelProp "
            "$e 0};"
            "[ordered]@{Service=$s;UpdateTitle=$u;UpdateError=$x;BugCheck=$b}};");
        static const QLatin1StringView clau_script(
            "$c=VardelCamps $e;if($null -ne $c){$k+='|'+$(if($c.App){([string]$c.App).ToLowerInvariant()}"
            "else{'#'+[string]$e.RecordId})};"
            "$v=VardelValors $e;foreach($t in @((VardelDispositiu $e),(VardelAdaptador "
            "$e),$v.Service,$v.UpdateTitle,"
            "(([string]$v.BugCheck) -replace '[ (].*$',''))){$k+='|'+([string]$t).ToLowerInvariant()};$k};");
        static const QLatin1StringView prop(
            "function VardelProp($e,$i){$t=$null;if($i -ge 0 -and $i -lt $e.Properties.Count){"
            "$v=$e.Properties[$i].Value;if($v -is [int] -or $v -is [uint32] -or $v -is [long]){$t='{0:x8}' -f ([long]$v -band 4294967295)}"
            "elseif($null -ne $v){$t=([string]$v).Trim()}};if($t){$t}else{$null}};");
        static const QLatin1StringView dispositiu(
            "function VardelDispositiu($e){$t=VardelProp $e 0;if($t -like '\\Device\\*'){$t}else{$null}};");
        static const QLatin1StringView adaptador(
            "function VardelAdaptador($e){$a=$null;if((VardelDispositiu $e) -like "
            "'\\Device\\NDMP*'){$a=VardelProp $e 1}"
            "elseif([string]$e.ProviderName -eq 'Microsoft-Windows-NDIS'){foreach($d in "
            "@(([xml]$e.ToXml()).Event.EventData.Data)){"
            "if($d.Name -eq 'AdapterName'){$t=([string]$d.'#text').Trim();if($t){$a=$t}}}};$a};");
        static const QLatin1StringView impres(
            "Message=[string]$e.Message;App=$c.App;AppVersion=$c.AppVersion;Module=$c.Module;"
            "ExceptionCode=$c.ExceptionCode;Device=(VardelDispositiu $e);Adapter=(VardelAdaptador "
            "$e);Service=$v.Service;"
            "UpdateTitle=$v.UpdateTitle;UpdateError=$v.UpdateError;BugCheck=$v.BugCheck;BeyondLimit=$fora;");
        if (!s.contains(camps_script) || !s.contains(valors_script) || !s.contains(clau_script) ||
            !s.contains(prop) || !s.contains(impres) || !s.contains(dispositiu) || !s.contains(adaptador)) {
            ADD_FAILURE() << "the errors script's values are not the ones the fake emulates";
            return acabat(1, "", "forma desconeguda");
        }
        static const QRegularExpression re_rang(QStringLiteral(
            R"(function VardelRang\(\$e\)\{\$p=\[string\]\$e\.ProviderName;if\(\$e\.Level -eq 1 -or \(\$e\.Id -eq 41 -and \$p -match '([^']*)'\) -or \$p -match '([^']*)'\)\{0\}elseif\(\$p -match '([^']*)'\)\{1\}else\{2\}\})"));
        const auto rang = re_rang.match(s);
        if (!rang.hasMatch()) {
            ADD_FAILURE() << "the errors script's key or ranking is not the one the fake emulates";
            return acabat(1, "", "forma desconeguda");
        }
        // PowerShell's -match ignores case.
        const auto coincideix = [](const QString& text, const QString& patro) {
            return QRegularExpression(patro, QRegularExpression::CaseInsensitiveOption)
                .match(text)
                .hasMatch();
        };
        const QString patro_kp = rang.captured(1), patro_greu = rang.captured(2),
                      patro_prioritari = rang.captured(3);
        // VardelProp: the property's text, trimmed; none out of range or empty.
        const auto propietat = [](const EsdevenimentRegistreFals& e, int i) -> nlohmann::json {
            if (i < 0 || i >= e.propietats.size()) return nullptr;
            const QString t = e.propietats[i].trimmed();
            return t.isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(t.toStdString());
        };
        // Properties[i].Value as VardelProp prints it: an integer in hexadecimal, anything else as text.
        const auto text_propietat = [&](const EsdevenimentRegistreFals& e, int i) {
            const auto v = propietat(e, i);
            return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
        };
        // VardelCamps: none, or the four values of the event's own table.
        const auto valors =
            [&](const EsdevenimentRegistreFals& e) -> std::optional<std::vector<nlohmann::json>> {
            const auto de = [&](std::initializer_list<int> i) {
                std::vector<nlohmann::json> v;
                for (int n : i) v.push_back(propietat(e, n));
                return v;
            };
            if (coincideix(e.provider_name, QStringLiteral("application error")) && e.id == 1000)
                return de({0, 1, 3, 6});
            if (coincideix(e.provider_name, QStringLiteral("application hang")) && e.id == 1002)
                return de({0, 1, -1, -1});
            if (e.provider_name.compare(QLatin1StringView(".NET Runtime"), Qt::CaseInsensitive) == 0 &&
                e.id == 1026) {
                static const QRegularExpression re(QStringLiteral("^[^:\\r\\n]*:[ \\t]*([^\\r\\n]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
                const auto m = re.match(text_propietat(e, 0));
                std::vector<nlohmann::json> v(4, nullptr);
                if (m.hasMatch()) v[0] = m.captured(1).trimmed().toStdString();
                return v;
            }
            return std::nullopt;
        };
        // VardelValors: Service, UpdateTitle, UpdateError, BugCheck.
        const auto altres = [&](const EsdevenimentRegistreFals& e) {
            std::vector<nlohmann::json> v(4, nullptr);
            const auto es = [&](const char* p) {
                return e.provider_name.compare(QLatin1StringView(p), Qt::CaseInsensitive) == 0;
            };
            if (es("Service Control Manager")) {
                v[0] = propietat(e, e.id == 7009 || e.id == 7011                   ? 1
                                    : e.id == 7032                                 ? 2
                                    : e.id == 7005 || e.id == 7006 || e.id == 7026 ? -1
                                                                                   : 0);
            } else if (es("Microsoft-Windows-WindowsUpdateClient") && e.id == 20) {
                v[2] = propietat(e, 0);
                v[1] = propietat(e, 1);
            } else if (es("Microsoft-Windows-WER-SystemErrorReporting") && e.id == 1001) {
                v[3] = propietat(e, 0);
            }
            return v;
        };
        const auto dispositiu_de = [&](const EsdevenimentRegistreFals& e) {
            const QString t = text_propietat(e, 0);
            return t.startsWith(QLatin1StringView("\\Device\\"), Qt::CaseInsensitive)
                       ? nlohmann::json(t.toStdString())
                       : nlohmann::json(nullptr);
        };
        // VardelAdaptador: a miniport's second value after its NDMP device, or NDIS's AdapterName.
        const auto adaptador_de = [&](const EsdevenimentRegistreFals& e) -> nlohmann::json {
            if (text_propietat(e, 0).startsWith(QLatin1StringView("\\Device\\NDMP"), Qt::CaseInsensitive))
                return propietat(e, 1);
            if (e.provider_name.compare(QLatin1StringView("Microsoft-Windows-NDIS"), Qt::CaseInsensitive) ==
                0) {
                nlohmann::json a = nullptr;
                const QStringList noms = noms_dades_esdeveniment(e.provider_name, e.id);
                for (qsizetype i = 0; i < noms.size() && i < e.propietats.size(); ++i)
                    if (noms[i] == QLatin1StringView("AdapterName") && !e.propietats[i].trimmed().isEmpty())
                        a = e.propietats[i].trimmed().toStdString();
                return a;
            }
            return nullptr;
        };
        const auto text_de = [](const nlohmann::json& j) {
            return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString();
        };

        const int n_dies = std::stoi(dies), n_maxim = std::stoi(maxim);
        const QDateTime inici = ara.addDays(-n_dies);
        std::vector<const EsdevenimentRegistreFals*> tots;
        for (const auto& e : events) {
            if ((e.log_name == QLatin1StringView("System") ||
                 e.log_name == QLatin1StringView("Application")) &&
                (e.level == 1 || e.level == 2) && e.time_created >= inici)
                tots.push_back(&e);
        }
        std::stable_sort(tots.begin(), tots.end(),
                         [](const auto* a, const auto* b) { return a->time_created > b->time_created; });
        nlohmann::ordered_json sortida = nlohmann::ordered_json::array();
        const auto registre = [&](const EsdevenimentRegistreFals& e, bool fora, int n) {
            const auto v = valors(e).value_or(std::vector<nlohmann::json>(4, nullptr));
            const auto a = altres(e);
            return nlohmann::ordered_json{
                {"TimeCreated", e.time_created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()},
                {"Id", e.id},
                {"Level", e.level_display_name.toStdString()},
                {"LevelNum", e.level},
                {"Provider", e.provider_name.toStdString()},
                {"Log", e.log_name.toStdString()},
                {"Message", e.message.toStdString()},
                {"App", v[0]},
                {"AppVersion", v[1]},
                {"Module", v[2]},
                {"ExceptionCode", v[3]},
                {"Device", dispositiu_de(e)},
                {"Adapter", adaptador_de(e)},
                {"Service", a[0]},
                {"UpdateTitle", a[1]},
                {"UpdateError", a[2]},
                {"BugCheck", a[3]},
                {"BeyondLimit", fora},
                {"Count", n}};
        };
        const size_t primers = std::min(tots.size(), static_cast<size_t>(n_maxim));
        for (size_t i = 0; i < primers; ++i) sortida.push_back(registre(*tots[i], false, 1));

        struct Grup {
            const EsdevenimentRegistreFals* primer;
            int n;
            int rang;
        };
        std::vector<Grup> grups;
        QHash<QString, size_t> index;  // a Dictionary[string,object]: keys compared as written
        for (size_t i = primers; i < tots.size(); ++i) {
            const auto& e = *tots[i];
            QString clau = e.log_name + u'|' + e.provider_name + u'|' + QString::number(e.id) + u'|' +
                           e.level_display_name;
            // $e.RecordId: the event's place in the log, one of its own.
            if (const auto v = valors(e))
                clau += u'|' + (text_de((*v)[0]).isEmpty() ? u'#' + QString::number(&e - events.data())
                                                           : text_de((*v)[0]).toLower());
            const auto a = altres(e);
            for (const QString& t :
                 {text_de(dispositiu_de(e)), text_de(adaptador_de(e)), text_de(a[0]), text_de(a[1]),
                  text_de(a[3]).remove(QRegularExpression(QStringLiteral("[ (].*$")))})
                clau += u'|' + t.toLower();
            const auto it = index.constFind(clau);
            if (it != index.constEnd()) {
                ++grups[*it].n;
                continue;
            }
            const int r = (e.level == 1 || (e.id == 41 && coincideix(e.provider_name, patro_kp)) ||
                           coincideix(e.provider_name, patro_greu))
                              ? 0
                          : coincideix(e.provider_name, patro_prioritari) ? 1
                                                                          : 2;
            index.insert(clau, grups.size());
            grups.push_back({&e, 1, r});
        }
        std::stable_sort(grups.begin(), grups.end(), [](const Grup& a, const Grup& b) {
            if (a.rang != b.rang) return a.rang < b.rang;
            return a.n > b.n;
        });
        for (size_t i = 0; i < grups.size() && i < static_cast<size_t>(n_maxim); ++i)
            sortida.push_back(registre(*grups[i].primer, true, grups[i].n));
        // $vardel_events[-1]['MoreGroups']=$true: the ordered record gains the key at its end.
        if (grups.size() > static_cast<size_t>(n_maxim)) sortida.back()["MoreGroups"] = true;
        return acabat(0,
                      nlohmann::ordered_json{{"Events", sortida}, {"Error", nullptr}, {"ErrorId", nullptr}}.dump());
    }
};

// Events as an English Windows logs them.
inline EsdevenimentRegistreFals error_disc(const QDateTime& t) {
    return {t,
            7,
            2,
            QStringLiteral("Error"),
            QStringLiteral("disk"),
            QStringLiteral("System"),
            QStringLiteral("The device, \\Device\\Harddisk0\\DR0, has a bad block."),
            {QStringLiteral("\\Device\\Harddisk0\\DR0")}};
}
inline EsdevenimentRegistreFals whea_18(const QDateTime& t) {
    return {t,
            18,
            2,
            QStringLiteral("Error"),
            QStringLiteral("Microsoft-Windows-WHEA-Logger"),
            QStringLiteral("System"),
            QStringLiteral(
                "A fatal hardware error has occurred.\r\n\r\nReported by component: Processor Core\r\n"
                "Error Source: Machine Check Exception\r\nError Type: Cache Hierarchy Error\r\n"
                "Processor APIC ID: 0\r\n\r\nThe details view of this entry contains further information."),
            {}};
}
inline EsdevenimentRegistreFals kernel_power_41(const QDateTime& t) {
    return {t,
            41,
            1,
            QStringLiteral("Critical"),
            QStringLiteral("Microsoft-Windows-Kernel-Power"),
            QStringLiteral("System"),
            QStringLiteral(
                "The system has rebooted without cleanly shutting down first. This error could be caused if "
                "the system stopped responding, crashed, or lost power unexpectedly."),
            {}};
}
inline EsdevenimentRegistreFals dcom_10016(const QDateTime& t) {
    return {t,
            10016,
            2,
            QStringLiteral("Error"),
            QStringLiteral("Microsoft-Windows-DistributedCOM"),
            QStringLiteral("System"),
            QStringLiteral(
                "The application-specific permission settings do not grant Local Activation permission for "
                "the COM Server application with CLSID \r\n{2593F8B9-4EAF-457C-B68A-50F6B8EA6B54}\r\n and "
                "APPID \r\n{15C20B67-12E7-4BB6-92BB-7AFF07997402}\r\n to the user NT AUTHORITY\\LOCAL "
                "SERVICE SID (S-1-5-19) from address LocalHost (Using LRPC)."),
            {}};
}
// An Application Error 1000 as Windows logs it: its fifteen values (AppName, AppVersion,
// AppTimeStamp, ModuleName, ModuleVersion, ModuleTimeStamp, ExceptionCode, FaultingOffset,
// ProcessId, ProcessCreationTime, AppPath, ModulePath, IntegratorReportId, PackageFullName,
// PackageRelativeAppId) and its message in the language of Windows ("en", "de", "ca").
inline EsdevenimentRegistreFals bloqueig_aplicacio(const QDateTime& t, const QString& app, const char* idioma = "en",
                                                   const QString& codi = QStringLiteral("c0000005")) {
    const QString idi = QString::fromLatin1(idioma);
    const char16_t* plantilla =
        idi == u"de" ? u"Name der fehlerhaften Anwendung: %1, Version: 2.4.1.0, Zeitstempel: 0x6711591d\r\n"
                       u"Name des fehlerhaften Moduls: ntdll.dll, Version: 10.0.19041.3636, Zeitstempel: 0x81cf5d89\r\n"
                       u"Ausnahmecode: 0x%2\r\nFehleroffset: 0x000000000007286e\r\n"
                       u"ID des fehlerhaften Prozesses: 0x7904"
        : idi == u"ca"
            ? u"Nom de l'aplicació amb errors: %1, versió: 2.4.1.0, marca de temps: 0x6711591d\r\n"
              u"Nom del mòdul amb errors: ntdll.dll, versió: 10.0.19041.3636, marca de temps: 0x81cf5d89\r\n"
              u"Codi d'excepció: 0x%2\r\nDesplaçament de l'error: 0x000000000007286e\r\n"
              u"Identificador del procés amb errors: 0x7904"
            : u"Faulting application name: %1, version: 2.4.1.0, time stamp: 0x6711591d\r\n"
              u"Faulting module name: ntdll.dll, version: 10.0.19041.3636, time stamp: 0x81cf5d89\r\n"
              u"Exception code: 0x%2\r\nFault offset: 0x000000000007286e\r\nFaulting process id: 0x7904";
    return {t,
            1000,
            2,
            idi == u"de" ? QStringLiteral("Fehler") : QStringLiteral("Error"),
            QStringLiteral("Application Error"),
            QStringLiteral("Application"),
            QString::fromUtf16(plantilla).arg(app, codi),
            {app, QStringLiteral("2.4.1.0"), QStringLiteral("6711591d"), QStringLiteral("ntdll.dll"),
             QStringLiteral("10.0.19041.3636"), QStringLiteral("81cf5d89"), codi, QStringLiteral("000000000007286e"),
             QStringLiteral("0x7904"), QStringLiteral("0x01dceb41c532a99c"), QStringLiteral("C:\\Programs\\") + app,
             QStringLiteral("C:\\WINDOWS\\SYSTEM32\\ntdll.dll"), QStringLiteral("ea07752d-0d21-4294-8331-689f2941d549"),
             QString(), QString()}};
}

// A disk 7 as Windows logs it: the device path is its first value, whatever the language.
inline EsdevenimentRegistreFals error_disc_numero(const QDateTime& t, int numero, const char* idioma = "en") {
    const QString dispositiu = QStringLiteral("\\Device\\Harddisk%1\\DR%1").arg(numero);
    const QString idi = QString::fromLatin1(idioma);
    return {t,
            7,
            2,
            QStringLiteral("Error"),
            QStringLiteral("disk"),
            QStringLiteral("System"),
            (idi == u"ca" ? QStringLiteral("El dispositiu, %1, té un bloc defectuós.")
                          : QStringLiteral("The device, %1, has a bad block."))
                .arg(dispositiu),
            {dispositiu}};
}

// A network miniport's error as NDIS writes it for its driver (Netwtw10 5005, mtkwlex 5002):
// its first value the miniport's device, its second the adapter's description, which the message
// repeats first in every language. `adaptador` empty: a driver that wrote its device alone.
inline EsdevenimentRegistreFals error_adaptador(const QDateTime& t, const QString& dispositiu,
                                                const QString& adaptador, const char* idioma = "en",
                                                const QString& proveidor = QStringLiteral("Netwtw10"),
                                                int id = 5005) {
    const bool ca = QLatin1StringView(idioma) == QLatin1StringView("ca");
    const QString qui = adaptador.isEmpty() ? dispositiu : adaptador;
    EsdevenimentRegistreFals e{
        t,
        id,
        2,
        QStringLiteral("Error"),
        proveidor,
        QStringLiteral("System"),
        ca ? qui + QStringLiteral(" : ha trobat un error intern i ha fallat.")
           : qui + QStringLiteral(" : Has encountered an internal error and has failed."),
        {dispositiu}};
    if (!adaptador.isEmpty()) e.propietats << adaptador;
    return e;
}

// NDIS's own record of a miniport's fatal error (Microsoft-Windows-NDIS 10317): its values,
// named by noms_dades_esdeveniment, and a message in the language of Windows.
inline EsdevenimentRegistreFals ndis_10317(const QDateTime& t, const QString& adaptador, const QString& guid,
                                           int index, const char* idioma = "en") {
    const bool ca = QLatin1StringView(idioma) == QLatin1StringView("ca");
    EsdevenimentRegistreFals e{
        t,
        10317,
        2,
        QStringLiteral("Error"),
        QStringLiteral("Microsoft-Windows-NDIS"),
        QStringLiteral("System"),
        ca ? QStringLiteral(
                 "El minipont %1, %2, ha tingut l'esdeveniment Error greu: el minipont ha detectat un "
                 "error intern")
                 .arg(adaptador, guid)
           : QStringLiteral(
                 "Miniport %1, %2, had event Fatal error: The miniport has detected an internal error")
                 .arg(adaptador, guid),
        {guid, QString::number(index), QStringLiteral("19985273102270464"), adaptador, QStringLiteral("71")}};
    return e;
}

// A USB disk's fifty errors, one to five days old, and the system disk's three of the last hour.
inline RegistreErrorsFals usb_i_disc_del_sistema(const QDateTime& ara, const char* idioma) {
    RegistreErrorsFals r;
    r.ara = ara;
    for (int i = 0; i < 50; ++i)
        r.events.push_back(error_disc_numero(ara.addDays(-1).addSecs(-i * 6912), 1, idioma));
    for (int i = 0; i < 3; ++i) r.events.push_back(error_disc_numero(ara.addSecs(-i * 900), 0, idioma));
    return r;
}

// Service Control Manager 7031: param1 the service's display name (in the language of Windows),
// param2 how many times, param3 the delay, param4 the action's number, param5 its text.
inline EsdevenimentRegistreFals servei_acabat(const QDateTime& t, const QString& visible,
                                              const char* idioma = "en") {
    const QString idi = QString::fromLatin1(idioma);
    return {t,
            7031,
            2,
            QStringLiteral("Error"),
            QStringLiteral("Service Control Manager"),
            QStringLiteral("System"),
            (idi == u"ca"
                 ? QStringLiteral("El servei %1 s'ha acabat inesperadament. Ha passat 1 vegada. L'acció "
                                  "correctiva següent es farà d'aquí a 60000 mil·lisegons: Reinicia el "
                                  "servei.")
                 : QStringLiteral("The %1 service terminated unexpectedly.  It has done this 1 time(s).  The "
                                  "following corrective action will be taken in 60000 milliseconds: "
                                  "Restart the service."))
                .arg(visible),
            {visible, QStringLiteral("1"), QStringLiteral("60000"), QStringLiteral("1"),
             idi == u"ca" ? QStringLiteral("Reinicia el servei") : QStringLiteral("Restart the service")}};
}

// WindowsUpdateClient 20: errorCode (an integer, which the script prints in hexadecimal),
// updateTitle, updateGuid, updateRevisionNumber, serviceGuid.
inline EsdevenimentRegistreFals actualitzacio_fallada(const QDateTime& t, const QString& titol,
                                                      const char* idioma = "en") {
    const QString idi = QString::fromLatin1(idioma);
    return {t,
            20,
            2,
            QStringLiteral("Error"),
            QStringLiteral("Microsoft-Windows-WindowsUpdateClient"),
            QStringLiteral("System"),
            (idi == u"ca"
                 ? QStringLiteral("Error d'instal·lació: el Windows no ha pogut instal·lar l'actualització "
                                  "següent amb l'error 0x80240017: %1.")
                 : QStringLiteral("Installation Failure: Windows failed to install the following update "
                                  "with error 0x80240017: %1."))
                .arg(titol),
            {QStringLiteral("80240017"), titol, QStringLiteral("{4f2d3f5a-7d44-4b19-a3c4-2a2b40e1b8f1}"),
             QStringLiteral("1"), QStringLiteral("{7971f918-a847-4430-9279-4a52d1efe18d}")}};
}

// WER-SystemErrorReporting 1001, the record of a bugcheck: param1 the stop code and its
// parameters, param2 the dump, param3 the report.
inline EsdevenimentRegistreFals aturada_greu(const QDateTime& t, const QString& codi,
                                             const char* idioma = "en") {
    const QString idi = QString::fromLatin1(idioma);
    const QString valor = codi + QStringLiteral(
                                     " (0x0000000000000003, 0xffffc30b7ee08060, 0xfffff80255a87850, "
                                     "0xffffc30b8a6f9010)");
    return {t,
            1001,
            2,
            idi == u"de" ? QStringLiteral("Fehler") : QStringLiteral("Error"),
            QStringLiteral("Microsoft-Windows-WER-SystemErrorReporting"),
            QStringLiteral("System"),
            (idi == u"de" ? QStringLiteral(
                                "Der Computer wurde nach einem schwerwiegenden Fehler neu gestartet. Der "
                                "Fehlercode war: %1. Ein Abbild wurde gespeichert in: "
                                "C:\\WINDOWS\\MEMORY.DMP. Berichts-ID: 8f1b2c3d-0000-0000-0000-1a2b3c4d5e6f.")
             : idi == u"ca"
                 ? QStringLiteral("L'ordinador s'ha reiniciat després d'una comprovació d'errors. La "
                                  "comprovació d'errors ha estat: %1. S'ha desat un abocament a: "
                                  "C:\\WINDOWS\\MEMORY.DMP. Identificador de l'informe: "
                                  "8f1b2c3d-0000-0000-0000-1a2b3c4d5e6f.")
                 : QStringLiteral("The computer has rebooted from a bugcheck.  The bugcheck was: %1. A dump "
                                  "was saved in: C:\\WINDOWS\\MEMORY.DMP. Report Id: "
                                  "8f1b2c3d-0000-0000-0000-1a2b3c4d5e6f."))
                .arg(valor),
            {valor, QStringLiteral("C:\\WINDOWS\\MEMORY.DMP"),
             QStringLiteral("8f1b2c3d-0000-0000-0000-1a2b3c4d5e6f")}};
}

// Application Hang 1002: AppName, AppVersion, ProcessId, StartTime, TerminationTime, ExeFileName,
// ReportId, PackageFullName, PackageRelativeAppId, HangType; the message in German or English.
inline EsdevenimentRegistreFals penjada(const QDateTime& t, const QString& app, const char* idioma = "en") {
    const QString idi = QString::fromLatin1(idioma);
    return {
        t,
        1002,
        2,
        idi == u"de" ? QStringLiteral("Fehler") : QStringLiteral("Error"),
        QStringLiteral("Application Hang"),
        QStringLiteral("Application"),
        (idi == u"de"
             ? QStringLiteral("Programm %1 Version 16.0.18227.20162 hat die Interaktion mit Windows "
                              "beendet und wurde geschlossen.")
             : QStringLiteral("The program %1 version 16.0.18227.20162 stopped interacting with Windows "
                              "and was closed."))
            .arg(app),
        {app, QStringLiteral("16.0.18227.20162"), QStringLiteral("2f0c"), QStringLiteral("01db4f2a9c3e1d20"),
         QStringLiteral("4294967295"), QStringLiteral("C:\\Program Files\\") + app,
         QStringLiteral("5d3c1b2a-9e8f-4a7b-b6c5-d4e3f2a1b0c9"), QString(), QString(),
         QStringLiteral("Unknown")}};
}

// .NET Runtime 1026: one value, the runtime's own text, its labels in the runtime's language.
inline EsdevenimentRegistreFals excepcio_dotnet(const QDateTime& t, const QString& app,
                                                const char* idioma = "en") {
    const QString idi = QString::fromLatin1(idioma);
    const QString text =
        (idi == u"de"
             ? QStringLiteral(
                   "Anwendung: %1\r\nFrameworkversion: v4.0.30319\r\nBeschreibung: Der Prozess "
                   "wurde aufgrund einer unbehandelten Ausnahme beendet.\r\nAusnahmeinformationen: "
                   "System.NullReferenceException\r\n   bei App.Main()")
             : QStringLiteral("Application: %1\r\nFramework Version: v4.0.30319\r\nDescription: The process "
                              "was terminated due to an unhandled exception.\r\nException Info: "
                              "System.NullReferenceException\r\n   at App.Main()"))
            .arg(app);
    return {t,
            1026,
            2,
            idi == u"de" ? QStringLiteral("Fehler") : QStringLiteral("Error"),
            QStringLiteral(".NET Runtime"),
            QStringLiteral("Application"),
            text,
            {text}};
}

// A failing disk logs id 7 in bursts: twelve an hour for the last six days (1728), which fill
// the newest 800 and the 800 older ones too; behind them, six and a half days ago, a fatal
// WHEA 18 and the Kernel-Power 41 of the restart that followed it.
inline RegistreErrorsFals rafega_disc_darrere_whea_i_kernel_power(const QDateTime& ara) {
    RegistreErrorsFals r;
    r.ara = ara;
    for (int h = 0; h < 6 * 24; ++h)
        for (int i = 0; i < 12; ++i) r.events.push_back(error_disc(ara.addSecs(-h * 3600 - i * 5)));
    const QDateTime fallada = ara.addDays(-6).addSecs(-12 * 3600);
    r.events.push_back(whea_18(fallada));
    r.events.push_back(kernel_power_41(fallada.addSecs(95)));
    return r;
}

// contoso.exe crashes every two hours for seven days (84) under a DCOM 10016 every eight
// minutes (1260), which fills the newest 800 in under four and a half days.
inline RegistreErrorsFals bloquejos_sota_dcom(const QDateTime& ara) {
    RegistreErrorsFals r;
    r.ara = ara;
    for (int i = 0; i < 7 * 24 * 60 / 8; ++i) r.events.push_back(dcom_10016(ara.addSecs(-i * 8 * 60 - 30)));
    for (int i = 0; i < 84; ++i)
        r.events.push_back(
            bloqueig_aplicacio(ara.addSecs(-i * 2 * 3600 - 100), QStringLiteral("contoso.exe")));
    return r;
}

// Three programs crash with the same code, 30 + 30 + 24 times in seven days, under a DCOM 10016
// every eight minutes; their messages in the language of Windows.
inline RegistreErrorsFals tres_programes_sota_dcom(const QDateTime& ara, const char* idioma) {
    RegistreErrorsFals r;
    r.ara = ara;
    for (int i = 0; i < 7 * 24 * 60 / 8; ++i) r.events.push_back(dcom_10016(ara.addSecs(-i * 8 * 60 - 30)));
    const std::pair<const char*, int> programes[] = {{"Editor.exe", 30}, {"Joc.exe", 30}, {"Navegador.exe", 24}};
    int k = 0;
    for (const auto& [nom, n] : programes) {
        for (int i = 0; i < n; ++i)
            r.events.push_back(bloqueig_aplicacio(ara.addSecs(-i * 5 * 3600 - 100 - 7 * k), QString::fromLatin1(nom),
                                                  idioma, QStringLiteral("c0000409")));
        ++k;
    }
    return r;
}

// Behind 800 DCOM errors and three crashes of the last thirteen hours, 900 sources of one error
// each two days ago, then a fourth crash and, oldest of all, a Kernel-Power 41: more groups
// than the limit behind the newest 800.
inline RegistreErrorsFals mes_grups_anteriors_que_el_limit(const QDateTime& ara) {
    RegistreErrorsFals r;
    r.ara = ara;
    for (int i = 0; i < 800; ++i) r.events.push_back(dcom_10016(ara.addSecs(-i * 60)));
    for (int i = 0; i < 3; ++i)
        r.events.push_back(bloqueig_aplicacio(ara.addSecs(-i * 60 - 20), QStringLiteral("contoso.exe")));
    const QDateTime abans = ara.addDays(-2);
    for (int i = 0; i < 900; ++i) {
        auto e = dcom_10016(abans.addSecs(-i * 60));
        e.provider_name = QStringLiteral("Proveidor-%1").arg(i);
        e.id = 1;
        r.events.push_back(e);
    }
    r.events.push_back(bloqueig_aplicacio(ara.addDays(-5), QStringLiteral("contoso.exe")));
    r.events.push_back(kernel_power_41(ara.addDays(-6)));
    return r;
}

}  // namespace vardel::proves
