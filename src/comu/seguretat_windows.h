#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "comu/defender_windows.h"
#include "comu/executors.h"

// What Windows reports about the computer's protection: Microsoft Defender, the antivirus
// products of the security centre and the firewall profiles, read only (never switches a
// protection, updates signatures or changes the firewall), and the summary that judges
// them. In comu because the security window and the quick solutions both read it.
// No state: any thread (the reader blocks for up to 30 s); nothing here throws.
namespace vardel {

extern const QString SCRIPT_SEGURETAT_WINDOWS;

struct PerfilTallafoc {
    QString name;
    bool enabled = false;  // as Windows enforces it (the active store)
    // The local settings' switch (the persistent store), none when not read.
    std::optional<bool> local_enabled;
    QString inbound;
    QString outbound;
};

struct LecturaSeguretat : LecturaAmbErrors {
    // Get-MpComputerStatus as the script printed it, Windows' field names kept; an empty
    // object when Defender gave nothing.
    nlohmann::json defender = nlohmann::json::object();
    std::vector<ProducteAntivirus> antivirus;
    std::vector<PerfilTallafoc> firewall;
};

struct ResumSeguretat {
    QString antivirus_criterion;
    QString realtime_criterion;
    QString signature_criterion;
    // "ACTIU", "ATURAT", "PASSIU", "PROTEGIT" (another product), "DETECTAT" or "DESCONEGUT".
    QString antivirus_state;
    std::optional<bool> antivirus_enabled;
    std::optional<bool> realtime_enabled;
    QStringList antivirus_names;  // "—" for a product without a name
    // The products other than Windows' own that are on, when Defender is off or passive
    // because of them (joined by ", "); empty otherwise.
    QString protected_by;
    bool defender_passive = false;
    std::optional<long long> signature_days;
    QString signature_version;
    int firewall_total = 0;
    int firewall_enabled = 0;
};

LecturaSeguretat llegir_seguretat_windows();
// The reading of what the script printed (also used by the tests).
LecturaSeguretat _seguretat_de_json(const nlohmann::json& valor);

ResumSeguretat resum_seguretat_vardel(const LecturaSeguretat& data);
QString _criteri_perfil_tallafoc_vardel(const PerfilTallafoc& perfil);
// A profile's `Enabled` as the scripts print it (Windows' True, False or NotConfigured as
// text): on only when Windows says True. Anything else has not been confirmed on, and the
// dashboard and the security overview both judge a profile by this.
bool perfil_tallafoc_actiu(const nlohmann::json& enabled);
// A policy sets the profile: what Windows enforces is not what its local settings say.
bool _perfil_fixat_per_politica(const PerfilTallafoc& perfil);

}  // namespace vardel
