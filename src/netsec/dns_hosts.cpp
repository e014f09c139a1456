#include "netsec/dns_hosts.h"

#include <exception>

#include "comu/json.h"
#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

// Each query in its own try: a failed one is printed beside the other's rows, never taken
// for an empty list.
const QString SCRIPT_DNS = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$ad=New-Object System.Collections.Generic.List[object]
$ca=New-Object System.Collections.Generic.List[object]
$ea=$null
$ec=$null
try{
  foreach($i in @(Get-DnsClientServerAddress -ErrorAction Stop)){
    foreach($s in @($i.ServerAddresses)){
      if([string]::IsNullOrWhiteSpace([string]$s)){ continue }
      $ad.Add([pscustomobject]@{InterfaceAlias=[string]$i.InterfaceAlias;InterfaceIndex=[int]$i.InterfaceIndex;AddressFamily=[string]$i.AddressFamily;Server=[string]$s})
    }
  }
}catch{ $ea=[string]$_.Exception.Message }
try{
  foreach($c in @(Get-DnsClientCache -ErrorAction Stop | Select-Object -First 500)){
    $ca.Add([pscustomobject]@{Entry=[string]$c.Entry;Data=[string]$c.Data;Type=[string]$c.Type;Status=[string]$c.Status;TimeToLive=[int64]$c.TimeToLive})
  }
}catch{ $ec=[string]$_.Exception.Message }
[pscustomobject]@{Adapters=$ad.ToArray();Cache=$ca.ToArray();AdaptersError=$ea;CacheError=$ec} | ConvertTo-Json -Depth 6 -Compress)PS");

namespace {

const TaulaCodis FAMILIES = {{2, u"IPv4"}, {23, u"IPv6"}};
const TaulaCodis TIPUS_REGISTRE = {{1, u"A"},   {2, u"NS"},   {5, u"CNAME"}, {6, u"SOA"},  {12, u"PTR"},
                                   {15, u"MX"}, {16, u"TXT"}, {28, u"AAAA"}, {33, u"SRV"}, {65, u"HTTPS"}};
const TaulaCodis ESTATS_CAU = {{0, u"Success"}, {9003, u"NotExist"}, {9701, u"NoRecords"}};

// A value Windows may print as its enum's name or its number; a missing one stays "".
QString nom_codi(const TaulaCodis& taula, const json& fila, std::string_view clau) {
    const QString text = text_json(fila, clau).trimmed();
    return text.isEmpty() ? text : text_codi_llegit(taula, text, u"%1");
}

// True when the part was not read: its query failed, or the answer lacks its rows.
bool afegir_errors(const FilesAmbError& part, const QString& nom, LecturaDnsHosts& l) {
    if (!part.error.isEmpty())
        l.errors << nom + QStringLiteral(": ") + part.error;
    else if (!part.files)
        l.errors << nom + QStringLiteral(": Windows ha retornat un format inesperat.");
    return !part.error.isEmpty() || !part.files;
}

void afegir_dns(const json& valor, LecturaDnsHosts& l) {
    if (!valor.is_object()) {
        l.servidors_no_llegits = l.cau_no_llegida = true;
        l.errors << QStringLiteral("DNS i memòria cau: Windows ha retornat un format inesperat.");
        return;
    }
    const FilesAmbError servidors = files_amb_error(valor, "Adapters", "AdaptersError");
    for (const json& e : servidors.files.value_or(std::vector<json>{})) {
        if (!e.is_object()) continue;
        l.adapters.push_back(
            {text_json(e, "InterfaceAlias").trimmed(), enter_json(e, "InterfaceIndex").value_or(0),
             nom_codi(FAMILIES, e, "AddressFamily"), text_json(e, "Server").trimmed(), QStringLiteral("BÉ")});
    }
    const FilesAmbError cau = files_amb_error(valor, "Cache", "CacheError");
    for (const json& e : cau.files.value_or(std::vector<json>{})) {
        if (!e.is_object()) continue;
        l.cache.push_back({text_json(e, "Entry").trimmed(), text_json(e, "Data").trimmed(),
                           nom_codi(TIPUS_REGISTRE, e, "Type"), nom_codi(ESTATS_CAU, e, "Status"),
                           enter_json(e, "TimeToLive").value_or(0), QStringLiteral("INFORMATIU")});
    }
    l.servidors_no_llegits = afegir_errors(servidors, QStringLiteral("Servidors DNS"), l);
    l.cau_no_llegida = afegir_errors(cau, QStringLiteral("Memòria cau DNS"), l);
}

}  // namespace

QString ruta_hosts_windows() {
    const auto variable = plataforma::Entorn::actual().variable("SystemRoot");
    QString arrel = variable ? qs(*variable).trimmed() : QString();
    if (arrel.isEmpty()) arrel = QStringLiteral("C:\\Windows");
    // A folder written with "/" (as tests give) keeps its own separator.
    const QChar sep = !arrel.contains(u'\\') && arrel.contains(u'/') ? u'/' : u'\\';
    while (arrel.size() > 1 && (arrel.endsWith(u'\\') || arrel.endsWith(u'/'))) arrel.chop(1);
    return arrel + sep + QStringLiteral("System32") + sep + QStringLiteral("drivers") + sep +
           QStringLiteral("etc") + sep + QStringLiteral("hosts");
}

QString ruta_hosts_sistema() {
    // Off Windows, the Windows path would be a name relative to the working folder.
    return plataforma::Entorn::actual().es_windows() ? ruta_hosts_windows() : QStringLiteral("/etc/hosts");
}

LecturaDnsHosts llegir_dns_hosts_vardel() {
    LecturaDnsHosts l;
    try {
        if (plataforma::Entorn::actual().es_windows()) {
            const RespostaPowerShell r = _ps_objecte_readonly(SCRIPT_DNS, 30);
            if (r.error) {
                l.servidors_no_llegits = l.cau_no_llegida = true;
                l.errors << QStringLiteral("DNS i memòria cau: ") + *r.error;
            } else if (r.valor) {
                afegir_dns(*r.valor, l);
            }
        } else {
            l.servidors_no_llegits = l.cau_no_llegida = true;
            l.errors << NOMES_WINDOWS;
        }
    } catch (const std::exception& e) {
        l.adapters.clear();
        l.cache.clear();
        l.servidors_no_llegits = l.cau_no_llegida = true;
        l.errors << QStringLiteral("DNS i memòria cau: ") + qs(e.what());
    }
    l.hosts_path = ruta_hosts_sistema();
    auto [entrades, errors] = _parse_hosts_vardel(l.hosts_path);
    l.hosts = std::move(entrades);
    l.hosts_no_llegit = !errors.isEmpty();
    l.errors << errors;
    return l;
}

}  // namespace vardel
