// The processes and services window: two tabs on the module frame, read on its worker.
#include <QDateTime>
#include <algorithm>

#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/parts_lectura.h"
#include "comu/valors.h"
#include "inventory/obridors.h"
#include "inventory/processos_serveis.h"

namespace vardel {

using namespace Qt::Literals::StringLiterals;

namespace {

struct LecturaProcessosServeis {
    std::vector<ProcesWindows> processos;
    std::vector<ServeiWindows> serveis;
    std::optional<QString> error_proc;
    std::optional<QString> error_srv;
};

// A reason both lists share is said once.
QStringList errors_lectura(const LecturaProcessosServeis& r) {
    return motius_per_parts({{u"els processos"_s, r.error_proc}, {u"els serveis"_s, r.error_srv}});
}

QString u_decimal(double v) {
    return QString::number(v, 'f', 1);
}

// The rows of the processes tab, in the filter's and the sort's order.
std::vector<int> processos_mostrats(const std::vector<ProcesWindows>& llista, const QString& filtre,
                                    const QString& ordre) {
    std::vector<int> index;
    for (int i = 0; i < static_cast<int>(llista.size()); ++i) {
        const ProcesWindows& p = llista[static_cast<std::size_t>(i)];
        if (filtre == u"APLICACIONS" && !p.type.startsWith(u"APLICACIÓ")) continue;
        if (filtre == u"SISTEMA WINDOWS" && p.type != u"SISTEMA WINDOWS") continue;
        if (filtre == u"CONSUM ALT ARA" && (p.is_idle || p.criterion != u"ALT ARA")) continue;
        index.push_back(i);
    }
    auto de = [&](int i) -> const ProcesWindows& { return llista[static_cast<std::size_t>(i)]; };
    if (ordre == u"RAM") {
        std::stable_sort(index.begin(), index.end(), [&](int a, int b) { return de(a).ram > de(b).ram; });
    } else if (ordre == u"NOM") {
        std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
            return de(a).name.compare(de(b).name, Qt::CaseInsensitive) < 0;
        });
    } else {
        std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
            const ProcesWindows& x = de(a);
            const ProcesWindows& y = de(b);
            if (x.is_idle != y.is_idle) return y.is_idle;
            if (x.cpu_coneguda != y.cpu_coneguda) return x.cpu_coneguda;
            if (x.cpu != y.cpu) return x.cpu > y.cpu;
            return x.ram > y.ram;
        });
    }
    return index;
}

QString nom_visible_servei(const ServeiWindows& s) {
    return s.display_name.isEmpty() ? s.name : s.display_name;
}

std::vector<int> serveis_mostrats(const std::vector<ServeiWindows>& llista, const QString& filtre) {
    std::vector<int> index;
    for (int i = 0; i < static_cast<int>(llista.size()); ++i) {
        const ServeiWindows& s = llista[static_cast<std::size_t>(i)];
        const QString estat = s.status.toLower();
        if (filtre == u"EN MARXA" && estat != u"running") continue;
        if (filtre == u"ATURATS" && estat != u"stopped") continue;
        if (filtre == u"AUTOMÀTICS" && !s.start_type.toLower().startsWith(u"auto")) continue;
        if (filtre == u"APLICACIONS" && s.type != u"APLICACIÓ") continue;
        if (filtre == u"SISTEMA WINDOWS" && s.type != u"SISTEMA WINDOWS") continue;
        index.push_back(i);
    }
    auto de = [&](int i) -> const ServeiWindows& { return llista[static_cast<std::size_t>(i)]; };
    std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
        const bool ra = de(a).status.toLower() == u"running";
        const bool rb = de(b).status.toLower() == u"running";
        if (ra != rb) return ra;
        return nom_visible_servei(de(a)).compare(nom_visible_servei(de(b)), Qt::CaseInsensitive) < 0;
    });
    return index;
}

QString text_cpu(const ProcesWindows& p) {
    if (!p.cpu_coneguda) return u"—"_s;
    return p.is_idle ? u_decimal(p.idle_percent) + u" % lliure"_s : u_decimal(p.cpu) + u" %"_s;
}

DetallModul detall_proces(const ProcesWindows& p) {
    DetallModul d;
    d.titol = u"Vardel - Detall de procés"_s;
    d.capcalera = u"DETALL DEL PROCÉS — NOMÉS LECTURA"_s;
    d.mida = {900, 650};
    d.mida_minima = {680, 500};
    LiniesDetall l;
    l.camp(u"PROCÉS"_s, p.name)
        .camp(u"PID"_s, QString::number(p.pid))
        .camp(u"TIPUS VARDEL"_s, p.type)
        .camp(u"CONSUM VARDEL"_s, p.criterion)
        .buida();
    auto percentatge = [&p](double valor) { return p.cpu_coneguda ? u_decimal(valor) + u" %"_s : u"—"_s; };
    if (p.is_idle)
        l.camp(u"CPU LLIURE ARA"_s, percentatge(p.idle_percent));
    else
        l.camp(u"CPU ARA"_s, percentatge(p.cpu));
    l.camp(u"CPU BRUTA "_s + NOM_FACILITAT_SISTEMA, percentatge(p.cpu_raw))
        .camp(u"RAM ARA"_s, bytes_humans(static_cast<double>(p.ram)))
        .camp(u"ESTAT"_s, p.status)
        .camp(u"FILS"_s, p.threads == 0 ? QString() : QString::number(p.threads))
        .camp(u"PROCÉS PARE (PPID)"_s, p.ppid == 0 ? QString() : QString::number(p.ppid))
        .camp(u"INICIAT"_s, p.create_time == 0
                                ? QString()
                                : QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(p.create_time * 1000))
                                      .toLocalTime()
                                      .toString(u"yyyy-MM-dd HH:mm:ss"_s))
        .buida()
        .camp(u"USUARI"_s, p.username)
        .camp(u"EXECUTABLE"_s, p.exe)
        .buida()
        .linia(u"ORDRE DE LLANÇAMENT:"_s)
        .linia(o_guio(p.cmdline))
        .nota(p.is_idle ? u"System Idle Process NO consumeix aquest percentatge: representa aproximadament la part de "
                          u"CPU que està lliure."_s
                        : u"El percentatge de CPU està normalitzat al total de processadors lògics, semblant al "
                          u"criteri del Gestor de tasques de Windows."_s)
        .linia(u"El consum és una fotografia del moment. Un pic de CPU o molta RAM pot ser normal segons el programa i "
               u"la feina que estigui fent."_s)
        .tancament(u"En aquesta pantalla Vardel NO pot finalitzar el procés."_s);
    d.linies = l.linies();
    return d;
}

DetallModul detall_servei(const ServeiWindows& s) {
    DetallModul d;
    d.titol = u"Vardel - Detall de servei"_s;
    d.capcalera = u"DETALL DEL SERVEI — NOMÉS LECTURA"_s;
    d.mida = {900, 630};
    d.mida_minima = {680, 480};
    d.linies = LiniesDetall()
                   .camp(u"NOM VISIBLE"_s, s.display_name)
                   .camp(u"NOM DEL SERVEI"_s, s.name)
                   .camp(u"TIPUS VARDEL"_s, s.type)
                   .camp(u"ESTAT"_s, s.state_vardel)
                   .camp(u"TIPUS D'INICI"_s, s.start_type)
                   .camp(u"PID"_s, s.pid == 0 ? QString() : QString::number(s.pid))
                   .buida()
                   .camp(u"USUARI DEL SERVEI"_s, s.username)
                   .camp(u"EXECUTABLE / ORDRE"_s, s.binpath)
                   .buida()
                   .linia(u"DESCRIPCIÓ:"_s)
                   .linia(o_guio(s.description))
                   .nota(u"Que un servei estigui ATURAT és normal en molts casos: Windows n'activa molts només quan "
                         u"els necessita."_s)
                   .tancament(u"En aquesta pantalla Vardel NO inicia, atura ni desactiva serveis."_s)
                   .linies();
    return d;
}

}  // namespace

void obrir_processos_serveis(QWidget* parent) {
    using R = LecturaProcessosServeis;
    DescripcioModul<R> d;
    d.titol = u"Vardel - Processos i serveis"_s;
    d.capcalera = u"PROCESSOS I SERVEIS — NOMÉS LECTURA"_s;
    d.subtitol = u"Vardel mostra què està funcionant, d'on sembla venir i quin consum té ara. No tanca processos, no "
                 u"atura serveis i no modifica l'arrencada."_s;
    d.mida = {1380, 800};
    d.mida_minima = {1060, 650};
    d.nom_fil = u"VardelProcessosServeis"_s;
    d.estil_pestanyes = u"Vardel.TNotebook"_s;
    d.targetes = {u"PROCESSOS"_s, u"MÉS CPU REAL ARA"_s, u"MÉS RAM ARA"_s, u"SERVEIS"_s};

    d.llegir_amb_estat = [](const std::function<void(const QString&)>& estat) {
        R r;
        estat(u"Llegint processos i mesurant CPU durant un instant..."_s);
        auto p = llegir_processos_vardel();
        r.processos = std::move(p.dades);
        r.error_proc = std::move(p.error);
        estat(u"Llegint serveis de Windows..."_s);
        auto s = llegir_serveis_vardel();
        r.serveis = std::move(s.dades);
        r.error_srv = std::move(s.error);
        return r;
    };
    d.valors_targetes = [](const R& r) {
        const ResumProcessosServeis c = resum_processos_serveis(&r.processos, &r.serveis);
        std::vector<ValorTargeta> v;
        const bool processos = !r.processos.empty() || !r.error_proc;
        v.push_back(targeta_comptador(processos, c.processos, u"processos llegits"_s));
        if (c.top_cpu)
            v.push_back({u_decimal(c.top_cpu->cpu) + u" %"_s, o_guio(c.top_cpu->name)});
        else
            v.push_back({u"—"_s, QString()});
        if (c.top_ram)
            v.push_back({bytes_humans(static_cast<double>(c.top_ram->ram)), o_guio(c.top_ram->name)});
        else
            v.push_back({u"—"_s, QString()});
        if (r.serveis.empty() && r.error_srv)
            v.push_back(targeta_no_llegida());
        else
            v.push_back({u"%1 / %2"_s.arg(c.serveis_running).arg(c.serveis), u"en marxa / totals"_s});
        return v;
    };
    d.errors = &errors_lectura;
    d.no_ha_llegit_res = [](const R& r) {
        return r.processos.empty() && r.error_proc && r.serveis.empty() && r.error_srv;
    };
    d.estat_final = [](const R& r) {
        const QStringList errors = errors_lectura(r);
        if (!errors.isEmpty()) return u"Lectura parcial · "_s + errors.join(u" · "_s);
        return u"%1 processos · %2 serveis · només lectura."_s.arg(r.processos.size()).arg(r.serveis.size());
    };

    PestanyaModul<R> proc;
    proc.titol = u"Processos"_s;
    proc.controls = {{u"Filtre:"_s, {u"TOTS"_s, u"APLICACIONS"_s, u"SISTEMA WINDOWS"_s, u"CONSUM ALT ARA"_s}, 0},
                     {u"Ordenar:"_s, {u"CPU"_s, u"RAM"_s, u"NOM"_s}, 0}};
    proc.text_controls_inicial = u"Consum actual: una lectura alta no significa necessàriament una avaria."_s;
    proc.columnes = {{u"criteri"_s, u"Consum Vardel"_s, 115, Alineacio::Centre},
                     {u"tipus"_s, u"Tipus"_s, 145, Alineacio::Centre},
                     {u"nom"_s, u"Procés"_s, 240, Alineacio::Esquerra},
                     {u"pid"_s, u"PID"_s, 70, Alineacio::Centre},
                     {u"cpu"_s, u"CPU"_s, 80, Alineacio::Dreta},
                     {u"ram"_s, u"RAM"_s, 105, Alineacio::Dreta},
                     {u"usuari"_s, u"Usuari"_s, 240, Alineacio::Esquerra},
                     {u"estat"_s, u"Estat"_s, 105, Alineacio::Centre}};
    proc.text_seleccio_inicial = u"Selecciona un procés per veure què és."_s;
    proc.text_sense_seleccio = u"Selecciona primer un procés."_s;
    proc.files = [](const R& r, const QStringList& triats) {
        std::vector<FilaTaula> files;
        for (const int i : processos_mostrats(r.processos, triats.value(0), triats.value(1))) {
            const ProcesWindows& p = r.processos[static_cast<std::size_t>(i)];
            FilaTaula f;
            f.valors = {o_guio(p.criterion), o_guio(p.type),     o_guio(p.name),
                        QString::number(p.pid),   text_cpu(p),             bytes_humans(static_cast<double>(p.ram)),
                        o_guio(p.username),  o_guio(p.status)};
            // A row without a CPU figure sorts below every measured one.
            f.crus = {p.criterion, p.type, p.name, p.pid,
                      !p.cpu_coneguda ? -1.0 : p.is_idle ? p.idle_percent : p.cpu, p.ram, p.username, p.status};
            f.registre = i;
            files.push_back(std::move(f));
        }
        return files;
    };
    proc.llegida = [](const R& r, const QStringList&) { return !r.processos.empty() || !r.error_proc; };
    proc.text_controls = [](const R& r, const QStringList&, int mostrades) {
        return u"%1 processos mostrats de %2 · CPU normalitzada 0-100%. System Idle = CPU lliure."_s.arg(mostrades).arg(
            r.processos.size());
    };
    proc.text_seleccio = [](const R& r, int i) {
        const ProcesWindows& p = r.processos.at(static_cast<std::size_t>(i));
        if (p.is_idle)
            return u"System Idle Process · CPU LLIURE · %1% de CPU lliure aproximada."_s.arg(u_decimal(p.idle_percent));
        return QStringList{o_guio(p.name), p.type, p.criterion,
                           u"CPU "_s + (p.cpu_coneguda ? u_decimal(p.cpu) + u"%"_s : u"—"_s),
                           u"RAM "_s + bytes_humans(static_cast<double>(p.ram))}
            .join(u" · "_s);
    };
    proc.detall = [](const R& r, int i) { return std::optional(detall_proces(r.processos.at(static_cast<std::size_t>(i)))); };

    PestanyaModul<R> srv;
    srv.titol = u"Serveis Windows"_s;
    srv.controls = {{u"Filtre:"_s,
                     {u"TOTS"_s, u"EN MARXA"_s, u"ATURATS"_s, u"AUTOMÀTICS"_s, u"APLICACIONS"_s, u"SISTEMA WINDOWS"_s},
                     0}};
    srv.text_controls_inicial = u"Un servei aturat no és necessàriament un problema; molts s'activen només quan cal."_s;
    srv.columnes = {{u"tipus"_s, u"Tipus"_s, 145, Alineacio::Centre},
                    {u"estat"_s, u"Estat"_s, 110, Alineacio::Centre},
                    {u"inici"_s, u"Inici"_s, 115, Alineacio::Centre},
                    {u"nom"_s, u"Nom visible"_s, 300, Alineacio::Esquerra},
                    {u"servei"_s, u"Servei"_s, 230, Alineacio::Esquerra},
                    {u"pid"_s, u"PID"_s, 70, Alineacio::Centre},
                    {u"usuari"_s, u"Usuari"_s, 220, Alineacio::Esquerra}};
    srv.text_seleccio_inicial = u"Selecciona un servei per veure què és."_s;
    srv.text_sense_seleccio = u"Selecciona primer un servei."_s;
    srv.files = [](const R& r, const QStringList& triats) {
        std::vector<FilaTaula> files;
        for (const int i : serveis_mostrats(r.serveis, triats.value(0))) {
            const ServeiWindows& s = r.serveis[static_cast<std::size_t>(i)];
            FilaTaula f;
            f.valors = {o_guio(s.type),         o_guio(s.state_vardel), o_guio(s.start_type),
                        o_guio(s.display_name), o_guio(s.name),
                        s.pid == 0 ? u"—"_s : QString::number(s.pid), o_guio(s.username)};
            f.registre = i;
            files.push_back(std::move(f));
        }
        return files;
    };
    srv.text_seleccio = [](const R& r, int i) {
        const ServeiWindows& s = r.serveis.at(static_cast<std::size_t>(i));
        return QStringList{o_guio(nom_visible_servei(s)), s.type, s.state_vardel,
                           u"inici "_s + o_guio(s.start_type)}
            .join(u" · "_s);
    };
    srv.detall = [](const R& r, int i) { return std::optional(detall_servei(r.serveis.at(static_cast<std::size_t>(i)))); };

    srv.llegida = [](const R& r, const QStringList&) { return !r.serveis.empty() || !r.error_srv; };
    srv.text_controls = [](const R& r, const QStringList&, int mostrades) {
        return u"%1 serveis mostrats de %2 · ATURAT no vol dir avaria."_s.arg(mostrades).arg(r.serveis.size());
    };
    d.pestanyes = {std::move(proc), std::move(srv)};
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
