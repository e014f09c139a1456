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
                                 "Sort-Object TimeCreated -Descending",
                                 "BeyondLimit=$fora;Count=[int]$n}",
                                 "$k=[string]$e.LogName+'|'+[string]$e.ProviderName+'|'+[string]$e.Id+'|'+"
                                 "[string]$e.LevelDisplayName;",
                                 "Select-Object -First $maxim|ForEach-Object{VardelEvent $_ $false 1}",
                                 "foreach($e in @($tots|Select-Object -Skip $maxim)){$k=VardelClau $e;",
                                 "Sort-Object R,@{Expression='N';Descending=$true}|"
                                 "Select-Object -First $maxim|ForEach-Object{VardelEvent $_.E $true $_.N}"}) {
            if (!s.contains(QLatin1StringView(tros))) {
                ADD_FAILURE() << "the errors script no longer reads: " << tros;
                return acabat(1, "", "forma desconeguda");
            }
        }
        // Which property holds each value of a crash or hang, as the script's table says.
        static const QRegularExpression re_camps(QStringLiteral(
            R"(function VardelCamps\(\$e\)\{\$p=\[string\]\$e\.ProviderName;\$i=\$null;)"
            R"(if\(\$p -match '([^']*)'\)\{if\(\$e\.Id -eq 1000\)\{\$i=([-\d,]+)\}elseif\(\$e\.Id -eq 1001\)\{)"
            R"(\$r=VardelProp \$e (\d+);if\(\$r -eq 'APPCRASH'\)\{\$i=([-\d,]+)\}elseif\(\$r -eq 'BEX' -or \$r -eq 'BEX64'\)\{\$i=([-\d,]+)\}\}\})"
            R"(elseif\(\$p -match '([^']*)' -and \$e\.Id -eq 1002\)\{\$i=([-\d,]+)\};)"
            R"(if\(\$null -eq \$i\)\{\$null\}else\{\[ordered\]@\{App=\(VardelProp \$e \$i\[0\]\);AppVersion=\(VardelProp \$e \$i\[1\]\);)"
            R"(Module=\(VardelProp \$e \$i\[2\]\);ExceptionCode=\(VardelProp \$e \$i\[3\]\)\}\}\};)"));
        static const QRegularExpression re_app(QStringLiteral(
            R"(\$c=VardelCamps \$e;if\(\$null -ne \$c\)\{\$k\+='\|'\+\(\[string\]\$c\.App\)\.ToLowerInvariant\(\)\};\$k\})"));
        static const QLatin1StringView prop(
            "function VardelProp($e,$i){$t=$null;if($i -ge 0 -and $i -lt $e.Properties.Count){"
            "$v=$e.Properties[$i].Value;if($v -is [int] -or $v -is [uint32] -or $v -is [long]){$t='{0:x8}' -f ([long]$v -band 4294967295)}"
            "elseif($null -ne $v){$t=([string]$v).Trim()}};if($t){$t}else{$null}};");
        static const QLatin1StringView dispositiu(
            "function VardelDispositiu($e){$t=VardelProp $e 0;if($t -like '\\Device\\*'){$t}else{$null}};");
        static const QLatin1StringView impres(
            "Message=[string]$e.Message;App=$c.App;AppVersion=$c.AppVersion;Module=$c.Module;"
            "ExceptionCode=$c.ExceptionCode;Device=(VardelDispositiu $e);BeyondLimit=$fora;");
        const auto camps = re_camps.match(s);
        if (!camps.hasMatch() || !s.contains(prop) || !s.contains(impres) || !s.contains(dispositiu)) {
            ADD_FAILURE() << "the errors script's crash values are not the ones the fake emulates";
            return acabat(1, "", "forma desconeguda");
        }
        static const QRegularExpression re_rang(QStringLiteral(
            R"(function VardelRang\(\$e\)\{\$p=\[string\]\$e\.ProviderName;if\(\$e\.Level -eq 1 -or \(\$e\.Id -eq 41 -and \$p -match '([^']*)'\) -or \$p -match '([^']*)'\)\{0\}elseif\(\$p -match '([^']*)'\)\{1\}else\{2\}\})"));
        const auto app = re_app.match(s);
        const auto rang = re_rang.match(s);
        if (!app.hasMatch() || !rang.hasMatch()) {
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
        const auto indexos = [](const QString& llista) {
            std::vector<int> v;
            for (const QString& n : llista.split(u',')) v.push_back(n.toInt());
            return v;
        };
        // VardelProp: the property's text, trimmed; none out of range or empty.
        const auto propietat = [](const EsdevenimentRegistreFals& e, int i) -> nlohmann::json {
            if (i < 0 || i >= e.propietats.size()) return nullptr;
            const QString t = e.propietats[i].trimmed();
            return t.isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(t.toStdString());
        };
        const QString patro_error = camps.captured(1), patro_penjada = camps.captured(6);
        const int index_informe = camps.captured(3).toInt();
        const std::vector<int> i_1000 = indexos(camps.captured(2)), i_appcrash = indexos(camps.captured(4)),
                               i_bex = indexos(camps.captured(5)), i_penjada = indexos(camps.captured(7));
        // VardelCamps: none, or the four values of the event's own table.
        const auto valors = [&](const EsdevenimentRegistreFals& e) -> std::optional<std::vector<nlohmann::json>> {
            const std::vector<int>* i = nullptr;
            if (coincideix(e.provider_name, patro_error)) {
                if (e.id == 1000) {
                    i = &i_1000;
                } else if (e.id == 1001) {
                    const auto r = propietat(e, index_informe);
                    const QString nom = r.is_string() ? QString::fromStdString(r.get<std::string>()) : QString();
                    if (nom.compare(QLatin1StringView("APPCRASH"), Qt::CaseInsensitive) == 0) i = &i_appcrash;
                    else if (nom.compare(QLatin1StringView("BEX"), Qt::CaseInsensitive) == 0 ||
                             nom.compare(QLatin1StringView("BEX64"), Qt::CaseInsensitive) == 0)
                        i = &i_bex;
                }
            } else if (coincideix(e.provider_name, patro_penjada) && e.id == 1002) {
                i = &i_penjada;
            }
            if (!i || i->size() != 4) return std::nullopt;
            std::vector<nlohmann::json> v;
            for (int n : *i) v.push_back(propietat(e, n));
            return v;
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
                {"Device", e.propietats.isEmpty() ||
                                   !e.propietats[0].trimmed().startsWith(QLatin1StringView("\\Device\\"),
                                                                          Qt::CaseInsensitive)
                               ? nlohmann::json(nullptr)
                               : nlohmann::json(e.propietats[0].trimmed().toStdString())},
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
            if (const auto v = valors(e))
                clau += u'|' + ((*v)[0].is_string() ? QString::fromStdString((*v)[0].get<std::string>()) : QString())
                                   .toLower();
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
