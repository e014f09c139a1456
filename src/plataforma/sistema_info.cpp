#include "plataforma/sistema_info.h"

#include <thread>

namespace vardel::plataforma {

ComptadorsXarxa& operator+=(ComptadorsXarxa& total, const ComptadorsXarxa& part) {
    total.bytes_rebuts += part.bytes_rebuts;
    total.bytes_enviats += part.bytes_enviats;
    total.paquets_rebuts += part.paquets_rebuts;
    total.paquets_enviats += part.paquets_enviats;
    return total;
}

bool interficie_compta_com_a_xarxa(const InterficieXarxa& interficie) {
    switch (interficie.tipus) {
        case TipusInterficie::Bucle:
        case TipusInterficie::Tunel:
        case TipusInterficie::Filtre:
            return false;
        default:
            return true;
    }
}

bool ipv4_util(const std::string& adreca) {
    if (adreca.empty()) return false;
    if (adreca.rfind("127.", 0) == 0) return false;
    if (adreca.rfind("169.254.", 0) == 0) return false;
    return true;
}

std::optional<double> carrega_entre(const TempsCpu& abans, const TempsCpu& despres) {
    const double total = despres.total - abans.total;
    if (!(total > 0)) return std::nullopt;
    double inactiu = despres.inactiu - abans.inactiu;
    if (inactiu < 0) inactiu = 0;
    double carrega = (1.0 - inactiu / total) * 100.0;
    if (carrega < 0) carrega = 0;
    if (carrega > 100) carrega = 100;
    return carrega;
}

LecturaSistema<double> carrega_cpu(std::chrono::milliseconds interval) {
    LecturaSistema<double> resultat;
    const SistemaInfo& info = SistemaInfo::actual();
    const auto abans = info.temps_cpu();
    if (!abans.ok()) {
        resultat.error = abans.error;
        return resultat;
    }
    if (interval.count() > 0) std::this_thread::sleep_for(interval);
    const auto despres = info.temps_cpu();
    if (!despres.ok()) {
        resultat.error = despres.error;
        return resultat;
    }
    // A sample too short for the counters to move reads as idle rather than as no value.
    resultat.valor = carrega_entre(*abans.valor, *despres.valor).value_or(0.0);
    return resultat;
}

LecturaSistema<std::map<std::uint32_t, double>> carrega_cpu_processos(std::chrono::milliseconds interval) {
    LecturaSistema<std::map<std::uint32_t, double>> resultat;
    const SistemaInfo& info = SistemaInfo::actual();
    const auto inici = std::chrono::steady_clock::now();
    const auto abans = info.processos();
    if (!abans.ok()) {
        resultat.error = abans.error;
        return resultat;
    }
    if (interval.count() > 0) std::this_thread::sleep_for(interval);
    const auto despres = info.processos();
    const double segons = std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
    if (!despres.ok()) {
        resultat.error = despres.error;
        return resultat;
    }
    std::map<std::uint32_t, std::pair<double, std::optional<double>>> previs;
    for (const ProcesInfo& p : *abans.valor) {
        if (p.temps_cpu) previs[p.pid] = {*p.temps_cpu, p.inici};
    }
    std::map<std::uint32_t, double> carregues;
    for (const ProcesInfo& p : *despres.valor) {
        if (!p.temps_cpu) continue;
        const auto it = previs.find(p.pid);
        // A pid reused in between is another process: skip it rather than mix the two.
        if (it == previs.end() || it->second.second != p.inici) continue;
        const double delta = *p.temps_cpu - it->second.first;
        carregues[p.pid] = segons > 0 && delta > 0 ? delta / segons * 100.0 : 0.0;
    }
    resultat.valor = std::move(carregues);
    return resultat;
}

std::optional<double> MostrejadorCpu::mostrejar() {
    const auto ara = SistemaInfo::actual().temps_cpu();
    if (!ara.ok()) return std::nullopt;
    std::optional<double> carrega;
    if (anterior_) carrega = carrega_entre(*anterior_, *ara.valor).value_or(0.0);
    anterior_ = *ara.valor;
    return carrega;
}

}  // namespace vardel::plataforma
