#pragma once

// A process and service list of a fake machine, for the processes and services readers and
// their window. Installs itself (with an EntornFals claiming Windows) for its own scope.
//
//     proves::ProcessosServeisFals fals;
//     fals.afegir({4, "System", 12.0, 0.5}, {...});   // first and second sample of one pid
//     fals.serveis = proves::serveis_de_fixture(u"inventory/serveis_scm.json");

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "comu/text.h"
#include "plataforma/sistema_info.h"
#include "plataforma/substitucio.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"

namespace vardel::proves {

// A service list shaped as Windows gives it: Get-Service's Name, DisplayName, Status and
// StartType (their enum numbers) with Win32_Service's PathName, StartName, ProcessId and
// Description; the numbers become the words of the service control manager's reading.
inline std::vector<plataforma::ServeiSistema> serveis_de_fixture(QStringView ruta) {
    const std::string text = fixture(ruta);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    std::vector<plataforma::ServeiSistema> llista;
    auto estat = [](int codi) -> std::string {
        switch (codi) {
            case 1: return "stopped";
            case 2: return "start_pending";
            case 3: return "stop_pending";
            case 4: return "running";
            case 5: return "continue_pending";
            case 6: return "pause_pending";
            case 7: return "paused";
            default: return {};
        }
    };
    auto inici = [](int codi) -> std::string {
        switch (codi) {
            case 0: return "boot";
            case 1: return "system";
            case 2: return "automatic";
            case 3: return "manual";
            case 4: return "disabled";
            default: return {};
        }
    };
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        plataforma::ServeiSistema s;
        s.nom = u8(o.value(u"Name").toString());
        s.nom_visible = u8(o.value(u"DisplayName").toString());
        s.estat = estat(o.value(u"Status").toInt(-1));
        s.inici = inici(o.value(u"StartType").toInt(-1));
        s.ordre = u8(o.value(u"PathName").toString());
        s.compte = u8(o.value(u"StartName").toString());
        s.pid = static_cast<std::uint32_t>(o.value(u"ProcessId").toInt(0));
        s.descripcio = u8(o.value(u"Description").toString());
        llista.push_back(std::move(s));
    }
    return llista;
}

class ProcessosServeisFals : public plataforma::SistemaInfo {
public:
    // Without `amb_entorn` the Windows of an outer fake (a PowerShellFals) stays in force.
    explicit ProcessosServeisFals(bool amb_entorn = true) {
        if (amb_entorn) s_entorn_.emplace(entorn);
    }
    ProcessosServeisFals(const ProcessosServeisFals&) = delete;
    ProcessosServeisFals& operator=(const ProcessosServeisFals&) = delete;

    EntornFals entorn;
    bool hi_es = true;
    int logics = 4;
    bool amb_serveis = true;
    std::string error_mostra;  // not empty: the first listing fails with it
    std::string error_serveis;
    std::vector<plataforma::ProcesInfo> mostra;
    std::map<std::uint32_t, plataforma::DetallProces> detalls;  // the second pass, by pid
    std::vector<plataforma::ServeiSistema> serveis_llista;
    mutable int passades = 0;

    // One process: its listing (name, CPU seconds) and its second pass (CPU seconds 0.35 s
    // later, memory, and the rest), or no second pass when it ended in between.
    void afegir(std::uint32_t pid, const std::string& nom, double cpu_abans,
                std::optional<plataforma::DetallProces> despres) {
        plataforma::ProcesInfo p;
        p.pid = pid;
        p.nom = nom;
        p.temps_cpu = cpu_abans;
        p.inici = 1700000000.0 + pid;
        mostra.push_back(p);
        if (despres) {
            despres->pid = pid;
            if (!despres->inici) despres->inici = p.inici;
            detalls[pid] = *despres;
        }
    }

    bool disponible() const override { return hi_es; }
    int processadors_logics() const override { return logics; }
    plataforma::LecturaSistema<plataforma::MostraProcessos> mostra_processos() const override {
        if (!error_mostra.empty()) return {std::nullopt, error_mostra};
        return {plataforma::MostraProcessos{mostra, 0.0}, {}};
    }
    std::vector<plataforma::DetallProces> detall_processos(const std::vector<std::uint32_t>& pids) const override {
        ++passades;
        std::vector<plataforma::DetallProces> r;
        for (const std::uint32_t pid : pids) {
            const auto it = detalls.find(pid);
            plataforma::DetallProces d;
            d.pid = pid;
            if (it != detalls.end()) d = it->second;
            r.push_back(d);
        }
        return r;
    }
    bool te_serveis() const override { return amb_serveis; }
    plataforma::LecturaSistema<std::vector<plataforma::ServeiSistema>> serveis() const override {
        if (!error_serveis.empty()) return {std::nullopt, error_serveis};
        return {serveis_llista, {}};
    }

private:
    plataforma::Substitucio<plataforma::SistemaInfo> s_{*this};
    std::optional<plataforma::Substitucio<plataforma::Entorn>> s_entorn_;
};

// A second pass 0.35 s after the listing, with `cpu` CPU seconds and `ram` bytes.
inline plataforma::DetallProces segona(double cpu, std::uint64_t ram, double moment = 0.35) {
    plataforma::DetallProces d;
    d.temps_cpu = cpu;
    d.memoria_resident = ram;
    d.moment = moment;
    return d;
}

}  // namespace vardel::proves
