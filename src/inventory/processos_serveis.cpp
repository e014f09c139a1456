#include "inventory/processos_serveis.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <unordered_map>

#include "comu/rellotge.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/sistema_info.h"

namespace vardel {

using namespace Qt::Literals::StringLiterals;

namespace {

using plataforma::SistemaInfo;

const QString TEXT_FALTA_FACILITAT = QStringLiteral("Falta %1.").arg(NOM_FACILITAT_SISTEMA);

constexpr long long DOS_GIB = 2147483648LL;
constexpr long long MITJA_BYTES = 786432000LL;

bool conte_algun(const QString& text, std::initializer_list<QStringView> fragments) {
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](QStringView f) { return text.contains(f); });
}

QString ruta_normalitzada(const QString& ruta) {
    QString r = ruta.trimmed().toLower();
    r.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return r;
}

bool ruta_de_windows(const QString& ruta) {
    return ruta.contains(u"\\windows\\system32\\") || ruta.contains(u"\\windows\\syswow64\\") ||
           ruta.startsWith(u"c:\\windows\\");
}

bool ruta_d_aplicacio(const QString& ruta) {
    return conte_algun(ruta, {u"\\program files\\", u"\\program files (x86)\\", u"\\users\\", u"\\appdata\\"});
}

}  // namespace

bool es_proces_windows_conegut(const QString& nom) {
    static const QSet<QString> coneguts{
        u"dwm.exe"_s,
        u"smss.exe"_s,
        u"csrss.exe"_s,
        u"lsass.exe"_s,
        u"sihost.exe"_s,
        u"audiodg.exe"_s,
        u"msmpeng.exe"_s,
        u"spoolsv.exe"_s,
        u"svchost.exe"_s,
        u"wininit.exe"_s,
        u"services.exe"_s,
        u"winlogon.exe"_s,
        u"secure system"_s,
        u"taskhostw.exe"_s,
        u"searchhost.exe"_s,
        u"fontdrvhost.exe"_s,
        u"memory compression"_s,
        u"shellexperiencehost.exe"_s,
        u"securityhealthservice.exe"_s,
        u"securityhealthsystray.exe"_s,
        u"startmenuexperiencehost.exe"_s,
        u"system"_s,
        u"registry"_s,
        u"explorer.exe"_s,
        u"system idle process"_s,
    };
    return coneguts.contains(nom);
}

bool es_system_idle_process(const ProcesWindows& info) {
    const QString nom = info.name.trimmed().toLower();
    return nom == u"system idle process" || (info.pid == 0 && nom.contains(u"idle"));
}

QString tipus_proces_vardel(const ProcesWindows& info) {
    if (info.pid == static_cast<long long>(QCoreApplication::applicationPid())) return u"VARDEL"_s;
    const QString nom = info.name.trimmed().toLower();
    const QString ruta = ruta_normalitzada(info.exe);
    const QString compte = info.username.trimmed().toLower();
    if (es_proces_windows_conegut(nom)) return u"SISTEMA WINDOWS"_s;
    if (ruta_de_windows(ruta)) return u"SISTEMA WINDOWS"_s;
    if (conte_algun(compte, {u"\\system", u"nt authority\\system", u"local service", u"network service",
                             u"servicio local", u"servicio de red", u"sistema"}))
        return u"SISTEMA WINDOWS"_s;
    if (ruta_d_aplicacio(ruta)) return u"APLICACIÓ"_s;
    if (!ruta.isEmpty()) return u"APLICACIÓ / ALTRE"_s;
    return u"NO RESOLT"_s;
}

double normalitzar_cpu_proces(double cpu_raw, std::optional<int> cpu_logics) {
    double valor = std::isfinite(cpu_raw) && cpu_raw > 0 ? cpu_raw : 0.0;
    int n = cpu_logics ? *cpu_logics : SistemaInfo::actual().processadors_logics();
    if (n < 1) n = 1;
    return std::min(valor / n, 100.0);
}

QString criteri_consum_proces(double cpu_percent, long long ram_bytes, bool es_idle) {
    const double cpu = std::isfinite(cpu_percent) ? cpu_percent : 0.0;
    if (es_idle) return u"CPU LLIURE"_s;
    if (cpu >= 50.0 || ram_bytes >= DOS_GIB) return u"ALT ARA"_s;
    if (cpu >= 15.0 || ram_bytes >= MITJA_BYTES) return u"MITJÀ ARA"_s;
    return u"NORMAL ARA"_s;
}

ParellLectura<std::vector<ProcesWindows>> llegir_processos_vardel(double interval) {
    ParellLectura<std::vector<ProcesWindows>> r;
    const SistemaInfo& info = SistemaInfo::actual();
    if (!info.disponible()) {
        r.error = TEXT_FALTA_FACILITAT;
        return r;
    }
    int logics = info.processadors_logics();
    if (logics < 1) logics = 1;

    // First sample: the whole list with each process's CPU time, which starts its interval.
    const auto mostra = info.mostra_processos();
    if (!mostra.ok()) {
        r.error = qs(mostra.error);
        return r;
    }
    struct Primera {
        double temps;
        std::optional<double> inici;
        std::string nom;
    };
    std::vector<std::uint32_t> pids;
    std::unordered_map<std::uint32_t, Primera> primeres;
    const double moment_mostra = mostra.valor->moment;
    pids.reserve(mostra.valor->processos.size());
    for (const auto& p : mostra.valor->processos) {
        if (!p.temps_cpu) continue;  // ended, or refused: dropped
        if (!primeres.emplace(p.pid, Primera{*p.temps_cpu, p.inici, p.nom}).second) continue;
        pids.push_back(p.pid);
    }

    if (!std::isfinite(interval)) interval = 0.35;
    interval = std::clamp(interval, 0.15, 0.8);
    Rellotge::actual().dormir(std::chrono::milliseconds(std::lround(interval * 1000)));

    // Second pass: every attribute of a process together, a missing one left at its default.
    const auto detalls = info.detall_processos(pids);
    r.dades.reserve(detalls.size());
    for (const auto& d : detalls) {
        const auto it = primeres.find(d.pid);
        if (it == primeres.end()) continue;
        const Primera& primera = it->second;
        // A pid reused in between is another process: the first sample's CPU time and name
        // are not its own. Start (creation) times are exact on both systems, and a new
        // process can take a freed pid within a second of the old one's start.
        const bool mateix = !d.inici || !primera.inici || std::abs(*d.inici - *primera.inici) < 1e-3;
        ProcesWindows p;
        p.pid = d.pid;
        const std::string& nom = d.nom && !d.nom->empty() ? *d.nom : mateix ? primera.nom : std::string();
        p.name = nom.empty() ? u"Sense nom"_s : qs(nom);
        p.cpu_coneguda = mateix;
        if (mateix && d.temps_cpu) {
            const double segons = d.moment - moment_mostra;
            const double delta = *d.temps_cpu - primera.temps;
            p.cpu_raw = segons > 0 && delta > 0 ? delta / segons * 100.0 : 0.0;
        }
        p.cpu = normalitzar_cpu_proces(p.cpu_raw, logics);
        p.ram = static_cast<long long>(std::min<std::uint64_t>(d.memoria_resident.value_or(0), LLONG_MAX));
        p.username = qs(d.usuari.value_or(std::string())).trimmed();
        p.exe = qs(d.executable.value_or(std::string())).trimmed();
        p.status = qs(d.estat.value_or(std::string()));
        p.create_time = d.inici.value_or(0.0);
        p.threads = static_cast<int>(d.fils.value_or(0));
        p.ppid = d.ppid.value_or(0);
        if (d.arguments) {
            QStringList parts;
            parts.reserve(static_cast<qsizetype>(d.arguments->size()));
            for (const std::string& a : *d.arguments) parts.append(qs(a));
            p.cmdline = parts.join(QLatin1Char(' '));
        }
        p.type = tipus_proces_vardel(p);
        p.is_idle = es_system_idle_process(p);
        p.idle_percent = p.is_idle ? p.cpu : 0.0;
        p.criterion = criteri_consum_proces(p.cpu, p.ram, p.is_idle);
        r.dades.push_back(std::move(p));
    }
    return r;
}

QString tipus_servei_vardel(const ServeiWindows& info) {
    const QString ruta = ruta_normalitzada(info.binpath);
    const QString compte = info.username.trimmed().toLower();
    const QString nom = info.name.trimmed().toLower();
    const QString visible = info.display_name.trimmed().toLower();
    if (ruta_de_windows(ruta) ||
        conte_algun(compte, {u"localsystem", u"localservice", u"networkservice", u"nt authority\\system",
                             u"servicio local", u"servicio de red"}) ||
        nom.startsWith(u"wuauserv") || nom.startsWith(u"winmgmt") || nom.startsWith(u"eventlog") ||
        nom.startsWith(u"rpcss") || (visible.contains(u"windows") && ruta.contains(u"microsoft")))
        return u"SISTEMA WINDOWS"_s;
    if (ruta_d_aplicacio(ruta)) return u"APLICACIÓ"_s;
    if (!ruta.isEmpty()) return u"ALTRE"_s;
    return u"NO RESOLT"_s;
}

QString estat_servei_vardel(const QString& status) {
    const QString s = status.trimmed().toLower();
    if (s.isEmpty()) return u"—"_s;
    if (s == u"running") return u"EN MARXA"_s;
    if (s == u"stopped") return u"ATURAT"_s;
    if (s == u"paused") return u"PAUSAT"_s;
    return s.toUpper();
}

ParellLectura<std::vector<ServeiWindows>> llegir_serveis_vardel() {
    ParellLectura<std::vector<ServeiWindows>> r;
    const SistemaInfo& info = SistemaInfo::actual();
    if (!info.disponible()) {
        r.error = TEXT_FALTA_FACILITAT;
        return r;
    }
    if (!plataforma::Entorn::actual().es_windows() || !info.te_serveis()) {
        r.error = u"La lectura de serveis d'aquesta pantalla és només per Windows."_s;
        return r;
    }
    const auto llista = info.serveis();
    if (!llista.ok()) {
        r.error = qs(llista.error).trimmed();
        if (r.error->isEmpty()) r.error = u"No s'ha pogut llegir la llista de serveis."_s;
        return r;
    }
    r.dades.reserve(llista.valor->size());
    for (const auto& s : *llista.valor) {
        ServeiWindows w;
        w.name = qs(s.nom).trimmed();
        w.display_name = qs(s.nom_visible).trimmed();
        w.status = qs(s.estat).trimmed();
        w.start_type = qs(s.inici).trimmed();
        w.binpath = qs(s.ordre).trimmed();
        w.username = qs(s.compte).trimmed();
        w.pid = s.pid;
        w.description = qs(s.descripcio).trimmed();
        w.type = tipus_servei_vardel(w);
        w.state_vardel = estat_servei_vardel(w.status);
        r.dades.push_back(std::move(w));
    }
    return r;
}

ResumProcessosServeis resum_processos_serveis(const std::vector<ProcesWindows>* processos,
                                              const std::vector<ServeiWindows>* serveis) {
    ResumProcessosServeis r;
    if (processos != nullptr) {
        r.processos = static_cast<int>(processos->size());
        const ProcesWindows* cpu = nullptr;
        const ProcesWindows* ram = nullptr;
        for (const ProcesWindows& p : *processos) {
            if (ram == nullptr || p.ram > ram->ram) ram = &p;
            if (p.is_idle || p.type == u"VARDEL" || !p.cpu_coneguda) continue;
            if (cpu == nullptr || p.cpu > cpu->cpu) cpu = &p;
        }
        if (cpu != nullptr) r.top_cpu = *cpu;
        if (ram != nullptr) r.top_ram = *ram;
    }
    if (serveis != nullptr) {
        r.serveis = static_cast<int>(serveis->size());
        r.serveis_running = static_cast<int>(std::count_if(serveis->begin(), serveis->end(), [](const ServeiWindows& s) {
            return s.status.toLower() == u"running";
        }));
    }
    return r;
}

}  // namespace vardel
