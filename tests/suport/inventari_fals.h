#pragma once

// The fakes of the inventory readers' tests besides PowerShell: an in-memory registry of
// uninstall keys, the battery of the information facility, the temporary folder, and a
// powercfg that writes its battery report where it is told.

#include <QFile>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "comu/text.h"
#include "plataforma/esborrat_segur.h"
#include "plataforma/programes_registrats.h"
#include "plataforma/registre.h"
#include "plataforma/sistema_info.h"
#include "suport/powershell_fals.h"

namespace vardel::proves {

inline plataforma::ValorRegistre valor_sz(const std::string& text) {
    plataforma::ValorRegistre v;
    v.tipus = plataforma::REG_TIPUS_SZ;
    v.text = text;
    return v;
}
inline plataforma::ValorRegistre valor_dword(std::uint64_t n) {
    plataforma::ValorRegistre v;
    v.tipus = plataforma::REG_TIPUS_DWORD;
    v.numero = n;
    return v;
}

// The uninstall keys of each area ("HKLM 64", "HKLM 32", "HKCU"), in memory; a key named
// "ILLEGIBLE" cannot be read and an area that is missing refuses access.
class RegistreProgramesFals : public plataforma::Registre {
public:
    using Valors = std::vector<plataforma::ValorAmbNom>;
    bool separades = true;
    std::map<std::string, std::vector<std::pair<std::string, Valors>>> arees;
    mutable std::vector<std::string> vistes_llegides;

    std::string no_disponible() const override { return {}; }
    bool vistes_separades() const override { return separades; }
    plataforma::ResultatRegistre<std::vector<std::string>> subclaus_vista(
        plataforma::ArrelRegistre arrel, const std::string& ruta, plataforma::VistaRegistre vista) const override {
        vistes_llegides.push_back(area(arrel, vista));
        if (ruta != plataforma::CLAU_DESINSTAL_LACIO) return {std::nullopt, plataforma::ErrorRegistre{2, "no", true}};
        const auto it = arees.find(area(arrel, vista));
        if (it == arees.end()) return {std::nullopt, plataforma::ErrorRegistre{5, "Access is denied.", true}};
        std::vector<std::string> noms;
        for (const auto& [nom, valors] : it->second) noms.push_back(nom);
        return {noms, std::nullopt};
    }
    plataforma::ResultatRegistre<Valors> valors_clau(plataforma::ArrelRegistre arrel, const std::string& ruta,
                                                     plataforma::VistaRegistre vista) const override {
        const auto it = arees.find(area(arrel, vista));
        const std::string nom = ruta.substr(ruta.rfind('\\') + 1);
        if (it == arees.end() || nom == "ILLEGIBLE") return {std::nullopt, plataforma::ErrorRegistre{5, "no", true}};
        for (const auto& [n, valors] : it->second) {
            if (n == nom) return {valors, std::nullopt};
        }
        return {std::nullopt, plataforma::ErrorRegistre{2, "no", true}};
    }

private:
    std::string area(plataforma::ArrelRegistre arrel, plataforma::VistaRegistre vista) const {
        if (arrel == plataforma::ArrelRegistre::CurrentUser) return "HKCU";
        // On a 32-bit Windows both views are one key.
        if (!separades) return "HKLM 32";
        return vista == plataforma::VistaRegistre::Bits32 ? "HKLM 32" : "HKLM 64";
    }
};

class SistemaBateriaFals : public plataforma::SistemaInfo {
public:
    plataforma::LecturaSistema<std::optional<plataforma::Bateria>> lectura{std::optional<plataforma::Bateria>{}, {}};
    plataforma::LecturaSistema<std::optional<plataforma::Bateria>> bateria() const override { return lectura; }
};

class TempFals : public plataforma::TempUsuari {
public:
    std::string carpeta;
    plataforma::LecturaTempUsuari ruta() const override {
        if (carpeta.empty()) return {{}, "sense carpeta temporal"};
        return {carpeta, {}};
    }
};

// powercfg on top of `ps`: the battery report written to the path after "/output" (unless
// `resposta_informe` fails or `informe` is empty), the plan and the sleep states from
// fixtures; every other request goes to `ps`.
struct PowercfgFals {
    std::string informe;
    plataforma::ResultatProces resposta_informe = acabat(0, "Battery life report saved to file path.");
    std::string pla;
    std::string estats;
    std::vector<std::string> rutes_informe;
    // Called with the report's path once it is written: what another program does meanwhile.
    std::function<void(const std::string&)> despres_d_escriure;

    void instal_lar(PowerShellFals& ps) {
        auto previ = ps.processos.respondre;
        ps.processos.respondre = [this, previ](const plataforma::PeticioProces& p) {
            if (p.args.size() > 1 && p.args[0].find("powercfg.exe") != std::string::npos) {
                if (p.args[1] == "/batteryreport" && p.args.size() > 3) {
                    rutes_informe.push_back(p.args[3]);
                    if (resposta_informe.estat == plataforma::ResultatProces::Estat::Acabat &&
                        resposta_informe.codi == 0 && !informe.empty()) {
                        QFile f(qs(p.args[3]));
                        if (f.open(QIODevice::WriteOnly)) f.write(informe.data(), static_cast<qint64>(informe.size()));
                    }
                    if (despres_d_escriure) despres_d_escriure(p.args[3]);
                    return resposta_informe;
                }
                if (p.args[1] == "/getactivescheme") return acabat(0, pla);
                if (p.args[1] == "/a") return acabat(0, estats);
            }
            return previ(p);
        };
    }
};

}  // namespace vardel::proves
