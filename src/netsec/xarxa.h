#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "comu/executors.h"

// The network adapters as Windows configures them: one PowerShell reading of every adapter
// (hidden ones too) with its IP configuration, IPv4 DNS servers and connection profile, the
// criterion of each adapter and the principal connection. Nothing here changes an adapter
// or sends a probe. QtCore only; any thread.
namespace vardel {

// One adapter. Every text trimmed; a missing value is "".
struct AdaptadorXarxa {
    QString name, description, status, link_speed, mac;
    long long if_index = 0;
    bool hardware = false;
    std::optional<bool> connector_present;
    QString media_type, physical_media_type;
    QString ipv4, ipv6, gateway, dns;  // several addresses joined by ", "
    QString profile, category, ipv4_connectivity, ipv6_connectivity;
};

struct ResumXarxa {
    int actius = 0;
    int fisics = 0;
    int total = 0;
    std::optional<AdaptadorXarxa> principal;
};

// The script: adapters that are up first, then by name; one object {Adapters, Errors}.
extern const QString SCRIPT_XARXA;

// Every adapter in the script's order. A failed reading gives an empty list and its text;
// a failed inner query (IP configuration, profiles, DNS servers) keeps the adapters and
// says which part is missing in the error. Never throws. Blocking, up to 35 s.
ParellLectura<std::vector<AdaptadorXarxa>> llegir_xarxa_windows();

bool es_adaptador_actiu(const AdaptadorXarxa& a);
// Any comma-separated piece beginning "169.254.".
bool es_ipv4_apipa(const QString& valor);
bool es_adaptador_virtual_xarxa(const AdaptadorXarxa& a);
// (label, explanation).
std::pair<QString, QString> criteri_xarxa_vardel(const AdaptadorXarxa& a);
ResumXarxa resum_xarxa_vardel(const std::vector<AdaptadorXarxa>& adaptadors);

}  // namespace vardel
