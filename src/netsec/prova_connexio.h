#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "netsec/xarxa.h"

// The connection test of the principal connection: PC → router → DNS → Internet, and one
// verdict that says where the road is cut. Only short probes (one echo, one name, at most
// two TCP connections closed at once); nothing is changed. Any thread; the probes block.
namespace vardel {

struct PasProvaConnexio {
    QString pas;     // "PC", "ROUTER", "DNS", "INTERNET"
    QString estat;   // "BÉ", "REVISAR", "NO RESPON"
    QString detall;
};

struct ResultatProvaConnexio {
    std::vector<PasProvaConnexio> resultats;
    QString conclusio;
    QString criteri;
};

struct RespostaSonda {
    bool ok = false;
    QString text;
};

// The three probes, the one seam tests replace.
struct SondesConnexio {
    std::function<RespostaSonda(const QString& ipv4)> ping;
    std::function<RespostaSonda(const QString& nom)> dns;
    std::function<RespostaSonda()> internet;
};

extern const QString DOMINI_PROVA_CONNEXIO;

// The real probes below.
SondesConnexio sondes_connexio_reals();

// One echo to `ip` (a dotted IPv4 literal): answered only when that address itself replies.
RespostaSonda ping_ipv4_windows(const QString& ip, int timeout_ms = 1800);
RespostaSonda prova_dns_vardel(const QString& host = DOMINI_PROVA_CONNEXIO);
RespostaSonda prova_internet_tcp_vardel(double timeout = 2.5);

// True for four dot-separated numbers 0-255 and nothing else.
bool es_ipv4_literal(const QString& text);

// Runs the four steps in order, handing each to `en_pas` as it ends. Never throws for a
// failed probe.
ResultatProvaConnexio fer_prova_connexio_vardel(const std::optional<AdaptadorXarxa>& principal,
                                                const SondesConnexio& sondes = sondes_connexio_reals(),
                                                const std::function<void(const PasProvaConnexio&)>& en_pas = {});

}  // namespace vardel
