#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <string>

#include "comu/rellotge.h"
#include "plataforma/registre.h"
#include "plataforma/unitats.h"
#include "suport/falsos.h"

namespace vardel::proves {

// A clock stopped at one moment in a known zone, whatever the machine's.
class RellotgeFix : public Rellotge {
public:
    QTimeZone zona_fixa{QByteArrayLiteral("Europe/Madrid")};
    QDateTime moment;
    explicit RellotgeFix(const QString& iso = QStringLiteral("2026-12-15T12:00:00+01:00"))
        : moment(QDateTime::fromString(iso, Qt::ISODate)) {}
    QDateTime ara() const override { return moment.toTimeZone(zona_fixa); }
    QTimeZone zona() const override { return zona_fixa; }
};

// Drive types by root; every other question goes to the real file system.
class UnitatsFalses : public plataforma::Unitats {
public:
    plataforma::TipusUnitat per_defecte = plataforma::TipusUnitat::Fixa;
    std::map<std::string, plataforma::TipusUnitat> tipus_per_arrel;
    mutable std::vector<std::string> preguntes;
    plataforma::TipusUnitat tipus(const std::string& arrel) const override {
        preguntes.push_back(arrel);
        const auto it = tipus_per_arrel.find(arrel);
        return it == tipus_per_arrel.end() ? per_defecte : it->second;
    }
};

// The pending-reboot signals: which of the three keys exist and the queued operations
// (source and destination strings in turn, as the multi-string value holds them).
class RegistreFals : public plataforma::Registre {
public:
    bool cbs = false;
    bool wu = false;
    std::vector<std::string> operacions;  // empty: the value is absent

    std::string no_disponible() const override { return {}; }
    plataforma::ResultatRegistre<bool> existeix_clau(plataforma::ArrelRegistre,
                                                     const std::string& ruta) const override {
        if (ruta.find("Component Based Servicing") != std::string::npos) return {cbs, std::nullopt};
        if (ruta.find("RebootRequired") != std::string::npos) return {wu, std::nullopt};
        return {true, std::nullopt};
    }
    plataforma::ResultatRegistre<plataforma::ValorRegistre> llegir_valor(plataforma::ArrelRegistre,
                                                                         const std::string&,
                                                                         const std::string&) const override {
        if (operacions.empty()) return {std::nullopt, plataforma::ErrorRegistre{2, "no hi és", false}};
        plataforma::ValorRegistre v;
        v.tipus = plataforma::REG_TIPUS_MULTI_SZ;
        v.textos = operacions;
        return {v, std::nullopt};
    }
};

inline bool es_powershell(const plataforma::PeticioProces& p) {
    return !p.args.empty() && p.args[0].find("powershell.exe") != std::string::npos;
}
inline bool es_eina(const plataforma::PeticioProces& p, const char* eina) {
    return !p.args.empty() && p.args[0].find(eina) != std::string::npos;
}
inline std::string script_de(const plataforma::PeticioProces& p) {
    return p.args.empty() ? std::string() : p.args.back();
}
inline std::string entorn_de(const plataforma::PeticioProces& p, const std::string& nom) {
    for (const auto& [n, v] : p.entorn_extra) {
        if (n == nom) return v;
    }
    return "<absent>";
}

}  // namespace vardel::proves
