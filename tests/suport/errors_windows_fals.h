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
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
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
    QString propietat0;  // Properties[0].Value: an Application Error's application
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
        static const QRegularExpression re_app(QStringLiteral(
            R"(\$e\.Id -eq 1000 -and \[string\]\$e\.ProviderName -match '([^']*)'\)\{\$a='';if\(\$e\.Properties\.Count -gt 0\)\{\$a=\(\[string\]\$e\.Properties\[0\]\.Value\)\.ToLowerInvariant\(\)\};\$k\+='\|'\+\$a\})"));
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
        const QString patro_app = app.captured(1), patro_kp = rang.captured(1), patro_greu = rang.captured(2),
                      patro_prioritari = rang.captured(3);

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
        nlohmann::json sortida = nlohmann::json::array();
        const auto registre = [](const EsdevenimentRegistreFals& e, bool fora, int n) {
            return nlohmann::json{
                {"TimeCreated", e.time_created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()},
                {"Id", e.id},
                {"Level", e.level_display_name.toStdString()},
                {"LevelNum", e.level},
                {"Provider", e.provider_name.toStdString()},
                {"Log", e.log_name.toStdString()},
                {"Message", e.message.toStdString()},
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
            if (e.id == 1000 && coincideix(e.provider_name, patro_app)) clau += u'|' + e.propietat0.toLower();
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
                      nlohmann::json{{"Events", sortida}, {"Error", nullptr}, {"ErrorId", nullptr}}.dump());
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
            QString()};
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
            QString()};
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
            QString()};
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
            QString()};
}
inline EsdevenimentRegistreFals bloqueig_aplicacio(const QDateTime& t, const QString& app) {
    return {
        t,
        1000,
        2,
        QStringLiteral("Error"),
        QStringLiteral("Application Error"),
        QStringLiteral("Application"),
        QStringLiteral("Faulting application name: %1, version: 2.4.1.0, time stamp: 0x6711591d\r\n"
                       "Faulting module name: ntdll.dll, version: 10.0.19041.3636, time stamp: 0x81cf5d89\r\n"
                       "Exception code: 0xc0000005\r\nFault offset: 0x000000000007286e\r\n"
                       "Faulting process id: 0x7904")
            .arg(app),
        app};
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
