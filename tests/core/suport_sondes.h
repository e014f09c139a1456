#pragma once

// Fakes shared by the status-probe tests: a clock that moves only when told, the
// information facility with chosen facts, and a process launcher that answers the
// Defender script, the slow script and w32tm from fixtures.

#include <QFile>
#include <QString>
#include <chrono>
#include <string>

#include "comu/rellotge.h"
#include "core/instantanies_quadre.h"
#include "plataforma/sistema_info.h"
#include "suport/falsos.h"

namespace vardel::proves {

class RellotgeFals : public Rellotge {
public:
    std::chrono::steady_clock::time_point monotonic() const override { return base + avancat; }
    QDateTime ara() const override {
        return QDateTime::fromMSecsSinceEpoch(1741947300000LL).addMSecs(avancat.count());
    }
    // A pause moves the clock instead of holding the thread.
    void dormir(std::chrono::milliseconds durada) const override {
        dormit += durada;
        avancat += durada;
    }
    void avancar(double segons) {
        avancat += std::chrono::milliseconds(static_cast<long long>(segons * 1000.0));
    }

    std::chrono::steady_clock::time_point base{std::chrono::hours(1000)};
    mutable std::chrono::milliseconds avancat{0};
    mutable std::chrono::milliseconds dormit{0};
};

class SistemaInfoFals : public plataforma::SistemaInfo {
public:
    bool hi_es = true;
    plataforma::TempsCpu cpu{};
    std::optional<plataforma::Memoria> mem = plataforma::Memoria{8ULL << 30, 4ULL << 30, 4ULL << 30, 50.0};
    std::optional<plataforma::UsDisc> disc =
        plataforma::UsDisc{500ULL << 30, 200ULL << 30, 300ULL << 30, 40.0};
    std::optional<plataforma::ComptadorsXarxa> xarxa = plataforma::ComptadorsXarxa{1000, 500, 0, 0};
    std::optional<std::vector<plataforma::InterficieXarxa>> ifs;
    std::optional<plataforma::Bateria> bat;
    std::vector<plataforma::ProcesInfo> procs;
    std::vector<plataforma::Particio> parts;

    bool disponible() const override { return hi_es; }
    plataforma::LecturaSistema<plataforma::TempsCpu> temps_cpu() const override { return {cpu, {}}; }
    int processadors_logics() const override { return 8; }
    plataforma::LecturaSistema<plataforma::Memoria> memoria() const override {
        return {mem, mem ? "" : "sense memòria"};
    }
    plataforma::LecturaSistema<plataforma::UsDisc> us_disc(const std::string&) const override {
        return {disc, disc ? "" : "sense disc"};
    }
    plataforma::LecturaSistema<plataforma::ComptadorsXarxa> comptadors_xarxa() const override {
        return {xarxa, xarxa ? "" : "sense comptadors"};
    }
    plataforma::LecturaSistema<std::vector<plataforma::InterficieXarxa>> interficies() const override {
        return {ifs, ifs ? "" : "sense interfícies"};
    }
    plataforma::LecturaSistema<std::optional<plataforma::Bateria>> bateria() const override {
        return {std::optional<std::optional<plataforma::Bateria>>(bat), {}};
    }
    plataforma::LecturaSistema<std::vector<plataforma::ProcesInfo>> processos() const override {
        return {procs, {}};
    }
    plataforma::LecturaSistema<std::vector<plataforma::Particio>> particions(bool) const override {
        return {parts, {}};
    }
    plataforma::LecturaSistema<double> hora_arrencada() const override {
        return {1741947300.0 - 90061.0, {}};
    }
    plataforma::SistemaOperatiu sistema_operatiu() const override { return {"Windows", "11", "22631"}; }
    std::string nom_ordinador() const override { return "QUELT-PC"; }
};

inline plataforma::InterficieXarxa interficie(const std::string& nom, bool activa,
                                              plataforma::TipusInterficie tipus,
                                              std::vector<std::string> ipv4) {
    plataforma::InterficieXarxa i;
    i.nom = nom;
    i.activa = activa;
    i.tipus = tipus;
    i.ipv4 = std::move(ipv4);
    return i;
}

// A slow view where every fact is good.
inline VistaLentaQuadre lenta_bona() {
    VistaLentaQuadre s;
    s.defender = true;
    s.defender_state = QStringLiteral("ACTIVE");
    s.defender_detail = QStringLiteral("antivirus actiu · temps real actiu · mode Normal");
    s.firewall = true;
    s.pending_reboot = false;
    s.bitlocker = QStringLiteral("Protecció On · FullyEncrypted · 100%");
    s.disk_health = QStringLiteral("Healthy");
    s.device_errors = 0;
    s.time_sync = true;
    return s;
}

inline std::string fixture_core(const char* nom) {
    return fixture(QString(QStringLiteral("core/") + QString::fromUtf8(nom)));
}

inline bool es_script_defender(const plataforma::PeticioProces& p) {
    return p.args.size() > 1 && p.args.front().find("powershell.exe") != std::string::npos &&
           p.args.back().find("WinDefendService") != std::string::npos &&
           p.args.back().find("Get-NetFirewallProfile") == std::string::npos;
}

inline bool es_script_lent(const plataforma::PeticioProces& p) {
    return p.args.size() > 1 && p.args.back().find("Get-NetFirewallProfile") != std::string::npos;
}

inline bool es_w32tm(const plataforma::PeticioProces& p) {
    return !p.args.empty() && p.args.front().find("w32tm.exe") != std::string::npos;
}

}  // namespace vardel::proves
