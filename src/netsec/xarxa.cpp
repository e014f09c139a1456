#include "netsec/xarxa.h"

#include <QStringList>
#include <exception>

#include "comu/json.h"
#include "comu/lector_windows.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

// Each inner query is read once for every adapter and failing one is reported, so an
// adapter is never shown as "without DNS" because the DNS query broke.
const QString SCRIPT_XARXA = QStringLiteral(R"PS(
$ErrorActionPreference = 'Stop'
$errors = @()
$adapters = @(Get-NetAdapter -IncludeHidden)
$adapters = @($adapters | Sort-Object @{Expression = { if ([string]$_.Status -eq 'Up') { 0 } else { 1 } }}, @{Expression = { [string]$_.Name }})
$configs = @()
try { $configs = @(Get-NetIPConfiguration -All) } catch { $errors += ('Get-NetIPConfiguration: ' + $_.Exception.Message) }
$profiles = @()
try { $profiles = @(Get-NetConnectionProfile) } catch { $errors += ('Get-NetConnectionProfile: ' + $_.Exception.Message) }
$dnsAll = @()
try { $dnsAll = @(Get-DnsClientServerAddress -AddressFamily IPv4) } catch { $errors += ('Get-DnsClientServerAddress: ' + $_.Exception.Message) }
function Texts($values) { @($values | ForEach-Object { [string]$_ } | Where-Object { $_.Trim() -ne '' }) }
$out = @(foreach ($a in $adapters) {
  $idx = $a.ifIndex
  $cfg = $configs | Where-Object { $_.InterfaceIndex -eq $idx } | Select-Object -First 1
  $prof = $profiles | Where-Object { $_.InterfaceIndex -eq $idx } | Select-Object -First 1
  $ipv4 = @(); $ipv6 = @(); $gw = @()
  if ($cfg) {
    $ipv4 = Texts ($cfg.IPv4Address | ForEach-Object { $_.IPAddress })
    $ipv6 = @(Texts ($cfg.IPv6Address | ForEach-Object { $_.IPAddress }) | Where-Object { $_ -notlike 'fe80:*' })
    $gw = Texts ($cfg.IPv4DefaultGateway | ForEach-Object { $_.NextHop })
  }
  $dns = Texts ($dnsAll | Where-Object { $_.InterfaceIndex -eq $idx } | ForEach-Object { $_.ServerAddresses })
  [pscustomobject]@{
    Name = [string]$a.Name
    Description = [string]$a.InterfaceDescription
    Status = [string]$a.Status
    LinkSpeed = [string]$a.LinkSpeed
    MacAddress = [string]$a.MacAddress
    IfIndex = [int]$a.ifIndex
    HardwareInterface = [bool]$a.HardwareInterface
    ConnectorPresent = $a.ConnectorPresent
    MediaType = [string]$a.MediaType
    PhysicalMediaType = [string]$a.PhysicalMediaType
    IPv4 = ($ipv4 -join ', ')
    IPv6 = ($ipv6 -join ', ')
    Gateway4 = ($gw -join ', ')
    DNS4 = ($dns -join ', ')
    ProfileName = if ($prof) { [string]$prof.Name } else { '' }
    NetworkCategory = if ($prof) { [string]$prof.NetworkCategory } else { '' }
    IPv4Connectivity = if ($prof) { [string]$prof.IPv4Connectivity } else { '' }
    IPv6Connectivity = if ($prof) { [string]$prof.IPv6Connectivity } else { '' }
  }
})
[pscustomobject]@{ Adapters = $out; Errors = @($errors) } | ConvertTo-Json -Depth 5 -Compress
)PS");

namespace {

AdaptadorXarxa adaptador_de_json(const json& o) {
    AdaptadorXarxa a;
    a.name = text_json_net(o, "Name");
    a.description = text_json_net(o, "Description");
    a.status = text_json_net(o, "Status");
    a.link_speed = text_json_net(o, "LinkSpeed");
    a.mac = text_json_net(o, "MacAddress");
    a.if_index = enter_json(o, "IfIndex").value_or(0);
    a.hardware = bool_json(o, "HardwareInterface").value_or(false);
    a.connector_present = bool_json(o, "ConnectorPresent");
    a.media_type = text_json_net(o, "MediaType");
    a.physical_media_type = text_json_net(o, "PhysicalMediaType");
    a.ipv4 = text_json_net(o, "IPv4");
    a.ipv6 = text_json_net(o, "IPv6");
    a.gateway = text_json_net(o, "Gateway4");
    a.dns = text_json_net(o, "DNS4");
    a.profile = text_json_net(o, "ProfileName");
    a.category = text_json_net(o, "NetworkCategory");
    a.ipv4_connectivity = text_json_net(o, "IPv4Connectivity");
    a.ipv6_connectivity = text_json_net(o, "IPv6Connectivity");
    return a;
}

bool es_buit(const AdaptadorXarxa& a) {
    return a.name.isEmpty() && a.description.isEmpty() && a.status.isEmpty() && a.if_index == 0;
}

}  // namespace

ParellLectura<std::vector<AdaptadorXarxa>> llegir_xarxa_windows() {
    ParellLectura<std::vector<AdaptadorXarxa>> r;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.error = NOMES_WINDOWS;
            return r;
        }
        const RespostaPowerShell resposta = executar_powershell_json(
            SCRIPT_XARXA, 35,
            sempre_objecte(regles_ps_propies(
                QStringLiteral("Windows ha trigat massa a llegir la configuració de xarxa."),
                QStringLiteral("No s'ha pogut interpretar la configuració de xarxa: "))));
        if (resposta.error) {
            r.error = resposta.error;
            return r;
        }
        const json valor = resposta.valor.value_or(json());
        const auto files = files_amb_error(valor, "Adapters").files;
        if (!files) {
            r.error =
                QStringLiteral("No s'ha pogut interpretar la configuració de xarxa: resposta inesperada.");
            return r;
        }
        for (const json& fila : *files) {
            if (fila.is_object()) r.dades.push_back(adaptador_de_json(fila));
        }
        QStringList errors;
        for (const json& e : llista_json(camp_json(valor, "Errors"))) {
            const QString t = text_de_json(e).trimmed();
            if (!t.isEmpty()) errors << t;
        }
        if (!errors.isEmpty())
            r.error = QStringLiteral("Lectura incompleta de la configuració de xarxa: ") +
                      errors.join(QStringLiteral(" · "));
    } catch (const std::exception& e) {
        r.dades.clear();
        r.error = qs(e.what());
    }
    return r;
}

bool es_adaptador_actiu(const AdaptadorXarxa& a) {
    return a.status.trimmed().toLower() == QLatin1StringView("up");
}

bool es_ipv4_apipa(const QString& valor) {
    const QStringList peces = valor.split(u',');
    for (const QString& p : peces) {
        if (p.trimmed().startsWith(QLatin1StringView("169.254."))) return true;
    }
    return false;
}

bool es_adaptador_virtual_xarxa(const AdaptadorXarxa& a) {
    if (es_buit(a)) return false;
    if (!a.hardware) return true;
    static const char16_t* const PECES[] = {u"virtual", u"wi-fi direct", u"wifi direct", u"hyper-v", u"wsl",
                                            u"vpn",     u"tap-",         u"tun",         u"loopback", u"bluetooth"};
    const QString text = (a.name + u' ' + a.description).toLower();
    for (const char16_t* p : PECES) {
        if (text.contains(QStringView(p))) return true;
    }
    return false;
}

std::pair<QString, QString> criteri_xarxa_vardel(const AdaptadorXarxa& a) {
    const bool virtual_ = es_adaptador_virtual_xarxa(a);
    if (!es_adaptador_actiu(a)) {
        if (virtual_)
            return {QStringLiteral("SISTEMA / VIRTUAL"),
                    QStringLiteral("Adaptador virtual no actiu. No és necessàriament cap problema.")};
        return {QStringLiteral("DESCONNECTAT"),
                QStringLiteral("Adaptador físic no actiu. Només és un problema si esperaves estar-lo utilitzant.")};
    }
    if (virtual_)
        return {QStringLiteral("SISTEMA / VIRTUAL"),
                QStringLiteral("Adaptador virtual actiu. Pot donar servei intern a Windows o a una aplicació.")};
    if (es_ipv4_apipa(a.ipv4))
        return {QStringLiteral("REVISAR"),
                QStringLiteral(
                    "Adaptador actiu amb adreça 169.254.x.x; podria no haver rebut configuració del router.")};
    if (a.ipv4.trimmed().isEmpty())
        return {QStringLiteral("VIGILAR"), QStringLiteral("Adaptador actiu però Vardel no hi veu cap IPv4.")};
    if (a.gateway.trimmed().isEmpty())
        return {QStringLiteral("VIGILAR"),
                QStringLiteral("Adaptador físic actiu amb IPv4 però sense passarel·la predeterminada.")};
    if (a.dns.trimmed().isEmpty())
        return {QStringLiteral("VIGILAR"),
                QStringLiteral("Adaptador físic actiu amb xarxa però sense servidor DNS IPv4 visible.")};
    return {QStringLiteral("BÉ"), QStringLiteral("Adaptador físic actiu amb IPv4, passarel·la i DNS.")};
}

ResumXarxa resum_xarxa_vardel(const std::vector<AdaptadorXarxa>& adaptadors) {
    ResumXarxa r;
    r.total = static_cast<int>(adaptadors.size());
    for (const AdaptadorXarxa& a : adaptadors) {
        const bool actiu = es_adaptador_actiu(a);
        const bool virtual_ = es_adaptador_virtual_xarxa(a);
        if (actiu) ++r.actius;
        if (a.hardware && !virtual_) ++r.fisics;
        if (!r.principal && actiu && a.hardware && !virtual_ && !a.ipv4.trimmed().isEmpty() &&
            !a.gateway.trimmed().isEmpty())
            r.principal = a;
    }
    return r;
}

}  // namespace vardel
