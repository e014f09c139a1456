#pragma once

#include <QString>
#include <vector>

#include "comu/executors.h"
#include "netsec/hosts.h"

// Where the computer's names are resolved: the DNS servers of each interface, the local DNS
// client cache and the hosts file, read only (no query leaves the computer). The reader
// may run on any thread and never throws.
namespace vardel {

struct ServidorDnsInterficie {
    QString alias;
    long long index = 0;
    QString family;  // "IPv4" / "IPv6" (Windows prints the family's number)
    QString server;
    QString criterion;  // "BÉ"
};

struct EntradaCauDns {
    QString entry;
    QString data;
    QString type;    // the record type's name ("A", "AAAA", ...) for the numbers Windows prints
    QString status;  // "Success", "NoRecords", ...
    long long ttl = 0;
    QString criterion;  // "INFORMATIU"
};

struct LecturaDnsHosts : LecturaAmbErrors {
    std::vector<ServidorDnsInterficie> adapters;
    std::vector<EntradaCauDns> cache;
    std::vector<EntradaHosts> hosts;
    QString hosts_path;
    // Which parts could not be read: their counts are unknown, not zero.
    bool servidors_no_llegits = false;
    bool cau_no_llegida = false;
    bool hosts_no_llegit = false;
};

extern const QString SCRIPT_DNS;

// System32\drivers\etc\hosts under %SystemRoot%, else under C:\Windows.
QString ruta_hosts_windows();
// The hosts file this system reads: the one above on Windows, /etc/hosts elsewhere.
QString ruta_hosts_sistema();
LecturaDnsHosts llegir_dns_hosts_vardel();

}  // namespace vardel
