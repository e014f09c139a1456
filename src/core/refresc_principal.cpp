#include "core/refresc_principal.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "comu/ajudants_windows.h"
#include "comu/format.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "comu/treball.h"
#include "plataforma/entorn.h"

namespace vardel {

namespace {

QString percent_text(double valor) {
    return QString::number(static_cast<long long>(std::nearbyint(valor))) + QStringLiteral(" %");
}

bool te_opcio(const plataforma::Particio& p, const char* opcio) {
    return std::any_of(p.opcions.begin(), p.opcions.end(), [&](const std::string& o) {
        return QString::fromUtf8(o.c_str()).contains(QString::fromLatin1(opcio), Qt::CaseInsensitive);
    });
}

// The drives whose call has not returned yet: asking them again would only add a worker
// hung on the same drive.
struct UnitatsPenjades {
    std::mutex mutex;
    std::set<std::string> punts;
};

UnitatsPenjades& penjades() {
    static UnitatsPenjades u;
    return u;
}

struct LecturaUnitat {
    std::optional<plataforma::UsDisc> us;
    QString etiqueta;
};

// The drive's calls on a worker, waited for `limit` at most; no value when it did not answer
// (or is still hung from an earlier refresh).
std::optional<LecturaUnitat> llegir_unitat(const std::string& punt, bool amb_noms,
                                           std::chrono::milliseconds limit) {
    UnitatsPenjades& p = penjades();
    {
        const std::lock_guard<std::mutex> bloqueig(p.mutex);
        if (!p.punts.insert(punt).second) return std::nullopt;
    }
    const auto feina = [punt, amb_noms] {
        struct Alliberar {
            std::string punt;
            ~Alliberar() {
                UnitatsPenjades& p = penjades();
                const std::lock_guard<std::mutex> bloqueig(p.mutex);
                p.punts.erase(punt);
            }
        } alliberar{punt};
        LecturaUnitat l;
        const auto us = plataforma::SistemaInfo::actual().us_disc(punt);
        if (us.ok()) l.us = *us.valor;
        // The label reads the volume, which may hang as its usage does.
        if (amb_noms && l.us) l.etiqueta = nom_volum_vardel(qs(punt));
        return l;
    };
    try {
        return esperar_treball<LecturaUnitat>(QStringLiteral("VardelUnitat"), static_cast<int>(limit.count()),
                                              feina);
    } catch (...) {
        // No thread to be had, or the call failed: no usage, as a drive that cannot be read.
        const std::lock_guard<std::mutex> bloqueig(p.mutex);
        p.punts.erase(punt);
    }
    return LecturaUnitat{};
}

}  // namespace

std::vector<FilaProcesVardel> processos_mes_memoria(const std::vector<plataforma::ProcesInfo>& processos,
                                                    std::size_t n) {
    std::vector<FilaProcesVardel> files;
    files.reserve(processos.size());
    for (const plataforma::ProcesInfo& p : processos) {
        FilaProcesVardel f;
        f.nom = p.nom.empty() ? QStringLiteral("Sense nom") : qs(p.nom);
        f.pid = p.pid;
        if (p.memoria_resident) f.ram = static_cast<double>(*p.memoria_resident);
        files.push_back(std::move(f));
    }
    const std::size_t primers = std::min(n, files.size());
    // Sorted whole and stable, so that equal memory keeps the listing order.
    std::stable_sort(files.begin(), files.end(), [](const FilaProcesVardel& a, const FilaProcesVardel& b) {
        return a.ram.value_or(0) > b.ram.value_or(0);
    });
    files.resize(primers);
    return files;
}

std::vector<plataforma::Particio> particions_amb_targeta(const std::vector<plataforma::Particio>& particions,
                                                         bool windows) {
    std::vector<plataforma::Particio> resultat;
    std::vector<std::string> vistos;
    for (const plataforma::Particio& p : particions) {
        if (windows && (te_opcio(p, "cdrom") || p.sistema_fitxers.empty())) continue;
        if (std::find(vistos.begin(), vistos.end(), p.punt_muntatge) != vistos.end()) continue;
        vistos.push_back(p.punt_muntatge);
        resultat.push_back(p);
    }
    return resultat;
}

QString text_xarxa_refresc(const std::optional<std::vector<plataforma::InterficieXarxa>>& interficies,
                           const std::optional<plataforma::ComptadorsXarxa>& comptadors) {
    QStringList parts;
    if (interficies) {
        const auto actives =
            std::count_if(interficies->begin(), interficies->end(), [](const plataforma::InterficieXarxa& i) {
                return i.activa && plataforma::interficie_compta_com_a_xarxa(i);
            });
        if (actives > 0) parts << QString::number(actives) + QStringLiteral(" adaptador(s) actiu(s)");
    }
    if (comptadors) {
        parts << QStringLiteral("↓ ") + bytes_humans(static_cast<double>(comptadors->bytes_rebuts)) +
                     QStringLiteral("  ↑ ") + bytes_humans(static_cast<double>(comptadors->bytes_enviats));
    }
    return parts.isEmpty() ? QStringLiteral("No disponible") : parts.join(QStringLiteral(" · "));
}

DadesRefresc llegir_dades_refresc(std::chrono::milliseconds mostra_cpu,
                                  std::chrono::milliseconds limit_unitat) {
    DadesRefresc d;
    const plataforma::SistemaInfo& info = plataforma::SistemaInfo::actual();
    QString pas;
    try {
        if (!info.disponible()) {
            d.facilitat = false;
            return d;
        }
        const auto falla = [](const std::string& error) {
            throw std::runtime_error(error.empty() ? "lectura fallida" : error);
        };

        // CPU and memory.
        const auto cpu = plataforma::carrega_cpu(mostra_cpu);
        if (!cpu.ok()) falla(cpu.error);
        d.cpu = TextTargetaRefresc{percent_text(*cpu.valor), QString::number(info.processadors_logics()) +
                                                                 QStringLiteral(" processadors lògics")};
        const auto memoria = info.memoria();
        if (!memoria.ok()) falla(memoria.error);
        d.ram = TextTargetaRefresc{percent_text(memoria.valor->percentatge),
                                   bytes_humans(static_cast<double>(memoria.valor->usada)) +
                                       QStringLiteral(" de ") +
                                       bytes_humans(static_cast<double>(memoria.valor->total))};

        // System.
        const auto arrencada = info.hora_arrencada();
        if (!arrencada.ok()) falla(arrencada.error);
        const double ara = static_cast<double>(Rellotge::actual().ara().toMSecsSinceEpoch()) / 1000.0;
        const double en_marxa = std::max(0.0, std::floor(ara - *arrencada.valor));
        const plataforma::SistemaOperatiu so = info.sistema_operatiu();
        d.sistema = TextTargetaRefresc{
            qs(so.nom), qs(so.versio) + QStringLiteral(" · En marxa ") + temps_humans(en_marxa)};
        d.pc = qs(info.nom_ordinador());

        // Drives: a list that cannot be read is an empty list.
        const bool windows = plataforma::Entorn::actual().es_windows();
        const auto particions = info.particions();
        std::vector<DadesUnitatVardel> unitats;
        for (const plataforma::Particio& p : particions_amb_targeta(
                 particions.valor.value_or(std::vector<plataforma::Particio>{}), windows)) {
            const auto lectura = llegir_unitat(p.punt_muntatge, true, limit_unitat);
            if (lectura && !lectura->us) continue;
            DadesUnitatVardel u;
            u.punt_muntatge = qs(p.punt_muntatge);
            // The drive's type only, which does not wake it.
            u.tipus = tipus_unitat_vardel(u.punt_muntatge);
            u.sistema_fitxers = qs(p.sistema_fitxers);
            if (!lectura) {
                u.no_respon = true;
                unitats.push_back(std::move(u));
                continue;
            }
            u.etiqueta = lectura->etiqueta;
            u.total = static_cast<double>(lectura->us->total);
            u.usat = static_cast<double>(lectura->us->usat);
            u.lliure = static_cast<double>(lectura->us->lliure);
            u.percentatge = lectura->us->percentatge;
            unitats.push_back(std::move(u));
        }
        d.unitats = std::move(unitats);
        const auto sistema = llegir_unitat(u8(arrel_sistema_vardel()), false, limit_unitat);
        if (!sistema) {
            d.disc = TextTargetaRefresc{QStringLiteral("—"), QStringLiteral("La unitat no respon.")};
        } else if (sistema->us) {
            const auto& s = *sistema->us;
            const auto estat = estat_espai_unitat_vardel(static_cast<double>(s.lliure),
                                                         static_cast<double>(s.total), s.percentatge);
            d.disc = TextTargetaRefresc{
                percent_text(s.percentatge),
                bytes_humans(static_cast<double>(s.lliure)) + QStringLiteral(" lliures de ") +
                    bytes_humans(static_cast<double>(s.total)) + QStringLiteral(" · ") + estat.second};
        } else {
            d.disc = TextTargetaRefresc{QStringLiteral("—"), QStringLiteral("No disponible")};
        }

        // Processes.
        const auto processos = info.processos();
        if (!processos.ok()) falla(processos.error);
        d.processos = processos_mes_memoria(*processos.valor);

        // Network: each part is left out when it cannot be read.
        const auto interficies = info.interficies();
        const auto comptadors = info.comptadors_xarxa();
        d.xarxa = text_xarxa_refresc(interficies.valor, comptadors.valor);
    } catch (const std::exception& e) {
        d.error = qs(e.what());
    }
    return d;
}

}  // namespace vardel
