#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "plataforma/sistema_info.h"

// Every TCP and UDP socket of the computer with the process that holds it, its ends, its
// state and whether the remote address is outside the local and reserved ranges. Read-only:
// nothing is closed, blocked or contacted. QtCore only; any thread.
namespace vardel {

struct ConnexioXarxa {
    QString protocol;   // "TCP", "UDP"
    QString local;      // endpoint text
    QString remote;     // endpoint text, "—" when there is none
    QString remote_ip;  // "" when there is none
    bool remote_external = false;
    QString status;     // "ESTABLISHED", "LISTEN", ...; "NONE" without state
    long long pid = 0;  // 0 when unknown
    QString process;
    QString criterion;  // "INFORMATIU", "BÉ", "INFO INCOMPLETA"
};

struct LecturaConnexions : LecturaAmbErrors {
    std::vector<ConnexioXarxa> connections;
};

// "—" without an end; "host:port" ("[v6]:port" for IPv6); the host alone for port 0.
QString _endpoint_text(const std::optional<plataforma::ExtremSocket>& extrem);
// A valid IPv4 or IPv6 address (zone allowed, brackets removed) outside the private,
// loopback, link-local, multicast, reserved and unspecified ranges. An IPv4-mapped IPv6
// address is judged by its IPv4 part.
bool _ip_es_externa(const QString& ip_text);
QString _criteri_connexio_vardel(const ConnexioXarxa& item);
// "Establerta", "Escoltant", ...; another state as it is; "—" for none.
QString text_estat_connexio(const QString& estat);

// All sockets, established first, then by process name (any case) and local end. One name
// lookup per process. Never throws.
LecturaConnexions llegir_connexions_vardel();

}  // namespace vardel
