#include "inventory/dispositius_usb.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <set>

#include "comu/json.h"
#include "comu/lector_windows.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

using namespace Qt::Literals::StringLiterals;

const QString SCRIPT_DISPOSITIUS_PNP = QStringLiteral(R"PS($ErrorActionPreference = 'Stop'
$tots = @(Get-PnpDevice -ErrorAction Stop)
$presents = @(Get-PnpDevice -PresentOnly -ErrorAction Stop)
$ids = New-Object 'System.Collections.Generic.HashSet[string]' ([System.StringComparer]::OrdinalIgnoreCase)
foreach ($p in $presents) { if ($p.InstanceId) { [void]$ids.Add([string]$p.InstanceId) } }
$entitats = @{}
$errEntitats = $null
try {
    foreach ($e in @(Get-CimInstance Win32_PnPEntity -ErrorAction Stop)) {
        if ($e.PNPDeviceID) { $entitats[[string]$e.PNPDeviceID] = $e }
    }
} catch { $errEntitats = [string]$_.Exception.Message; if (-not $errEntitats) { $errEntitats = 'Get-CimInstance ha fallat.' } }
$llista = foreach ($d in $tots) {
    $id = [string]$d.InstanceId
    $e = $null
    if ($id) { $e = $entitats[$id] }
    $codi = 0
    if ($e -and $e.ConfigManagerErrorCode -ne $null) { $codi = [int]$e.ConfigManagerErrorCode }
    [pscustomobject][ordered]@{
        Name = [string]$d.FriendlyName
        Class = [string]$d.Class
        Status = [string]$d.Status
        InstanceId = $id
        Present = [bool]($id -and $ids.Contains($id))
        Manufacturer = $(if ($e) { [string]$e.Manufacturer } else { '' })
        Service = $(if ($e) { [string]$e.Service } else { '' })
        ProblemCode = $codi
        Description = $(if ($e) { [string]$e.Description } else { '' })
        PNPClass = $(if ($e) { [string]$e.PNPClass } else { '' })
    }
}
[pscustomobject][ordered]@{
    KnownCount = $tots.Count
    PresentCount = $presents.Count
    Devices = @($llista)
    EntityError = $errEntitats
} | ConvertTo-Json -Depth 5 -Compress)PS");

// A USB disk behind UASP reports the SCSI interface; its storage bus type (7, USB) for
// the same disk number still tells it apart.
const QString SCRIPT_DISCS_USB = QStringLiteral(R"PS($ErrorActionPreference = 'Stop'
$busUsb = New-Object 'System.Collections.Generic.HashSet[uint32]'
$errBus = $null
try {
    foreach ($m in @(Get-CimInstance -Namespace root/Microsoft/Windows/Storage -ClassName MSFT_Disk -ErrorAction Stop)) {
        if ([int]$m.BusType -eq 7 -and $m.Number -ne $null) { [void]$busUsb.Add([uint32]$m.Number) }
    }
} catch { $errBus = [string]$_.Exception.Message; if (-not $errBus) { $errBus = 'Get-CimInstance ha fallat.' } }
$discs = @(Get-CimInstance Win32_DiskDrive -ErrorAction Stop | Where-Object {
    $_.InterfaceType -eq 'USB' -or ([string]$_.PNPDeviceID) -like 'USBSTOR*' -or
    ($_.Index -ne $null -and $busUsb.Contains([uint32]$_.Index))
})
$llista = foreach ($d in $discs) {
    [pscustomobject][ordered]@{
        Model = [string]$d.Model
        DeviceID = [string]$d.DeviceID
        InterfaceType = [string]$d.InterfaceType
        Size = [uint64]$(if ($d.Size) { $d.Size } else { 0 })
        SerialNumber = [string]$d.SerialNumber
        PNPDeviceID = [string]$d.PNPDeviceID
        Status = [string]$d.Status
        MediaType = [string]$d.MediaType
    }
}
[pscustomobject][ordered]@{ Disks = @($llista); BusError = $errBus } | ConvertTo-Json -Depth 4 -Compress)PS");

namespace {

// The script's object, in the reader's words when it failed. The script prints one object on
// every path: nothing back means nothing was read, never an empty list.
std::optional<json> executar_json(const QString& script, double timeout, const QString& text_temps,
                                  const QString& text_no_json, std::optional<QString>& error) {
    RespostaPowerShell r = executar_powershell_json(
        script, timeout, sempre_objecte(regles_ps_propies(text_temps, text_no_json)));
    if (r.error) {
        error = std::move(r.error);
        return std::nullopt;
    }
    return std::move(r.valor);
}

bool present_de(const json& o) {
    const json& v = camp_json(o, "Present");
    if (v.is_boolean()) return v.get<bool>();
    const QString t = text_de_json(v).trimmed().toLower();
    return t == u"true" || t == u"1" || t == u"yes" || t == u"sí" || t == u"si";
}

DispositiuPnP dispositiu_de(const json& o, bool detalls_llegits) {
    DispositiuPnP d;
    d.name = text_json_net(o, "Name");
    d.class_ = text_json_net(o, "Class");
    if (d.class_.isEmpty()) d.class_ = text_json_net(o, "PNPClass");
    d.status = text_json_net(o, "Status");
    d.instance_id = text_json_net(o, "InstanceId");
    d.present = present_de(o);
    d.manufacturer = text_json_net(o, "Manufacturer");
    d.service = text_json_net(o, "Service");
    d.problem_code = enter_json(o, "ProblemCode").value_or(0);
    d.details_read = detalls_llegits;
    d.description = text_json_net(o, "Description");
    d.family = _classe_dispositiu_vardel(d);
    const CriteriDispositiu c = criteri_dispositiu_vardel(d);
    d.criterion = c.criterion;
    d.explanation = c.explanation;
    return d;
}

DiscUsb disc_usb_de(const json& o) {
    DiscUsb d;
    d.model = text_json_net(o, "Model");
    d.device_id = text_json_net(o, "DeviceID");
    d.interface = text_json_net(o, "InterfaceType");
    d.size = static_cast<unsigned long long>(std::max<long long>(enter_json(o, "Size").value_or(0), 0));
    d.serial = text_json_net(o, "SerialNumber");
    d.pnp_id = text_json_net(o, "PNPDeviceID");
    d.status = text_json_net(o, "Status");
    d.media_type = text_json_net(o, "MediaType");
    return d;
}

bool conte_algun(const QString& text, std::initializer_list<QStringView> fragments) {
    return std::any_of(fragments.begin(), fragments.end(), [&](QStringView f) { return text.contains(f); });
}

}  // namespace

int ordre_criteri_dispositiu(const QString& c) {
    if (c == u"REVISAR") return 0;
    if (c == u"VIGILAR") return 1;
    if (c == u"BÉ") return 2;
    if (c == u"NO PRESENT") return 3;
    return 4;
}

ParellLectura<std::vector<DispositiuPnP>> llegir_dispositius_windows() {
    ParellLectura<std::vector<DispositiuPnP>> r;
    try {
        const auto valor = executar_json(SCRIPT_DISPOSITIUS_PNP, 50, u"Windows ha trigat massa a llegir els dispositius."_s,
                                         u"No s'ha pogut interpretar la llista de dispositius: "_s, r.error);
        if (!valor) return r;
        const auto files = files_amb_error(*valor, "Devices").files;
        if (!files) {
            r.error = u"Windows ha retornat un format inesperat de dispositius."_s;
            return r;
        }
        // Without the entities no device has a manufacturer, a service or a problem code: a
        // device whose driver failed would read as one without a problem.
        const QString entitats = text_json(*valor, "EntityError").trimmed();
        for (const json& fila : *files) {
            if (fila.is_object()) r.dades.push_back(dispositiu_de(fila, entitats.isEmpty()));
        }
        QStringList avisos;
        if (!entitats.isEmpty())
            avisos << u"Avís de lectura: no s'han pogut llegir el fabricant, el servei ni el codi de problema dels "
                      u"dispositius (Win32_PnPEntity): %1"_s.arg(entitats);
        const long long coneguts = enter_json(*valor, "KnownCount").value_or(0);
        const long long presents = enter_json(*valor, "PresentCount").value_or(0);
        const auto n = static_cast<long long>(r.dades.size());
        const auto creuats = static_cast<long long>(std::count_if(
            r.dades.begin(), r.dades.end(), [](const DispositiuPnP& d) { return d.present.value_or(false); }));
        if (coneguts != 0 && coneguts != n) {
            avisos << u"Avís de lectura: Windows informa %1 coneguts però Vardel n'ha rebut %2."_s.arg(coneguts).arg(n);
        } else if (presents != creuats) {
            avisos << u"Avís de lectura: Windows informa %1 presents però Vardel n'ha creuat %2."_s.arg(presents).arg(
                creuats);
        }
        if (!avisos.isEmpty()) r.error = avisos.join(u" · "_s);
    } catch (const std::exception& ex) {
        r.dades.clear();
        r.error = qs(ex.what());
    }
    return r;
}

ParellLectura<std::vector<DiscUsb>> llegir_discs_usb_windows() {
    return llegir_files_triades_ps<DiscUsb>(
        sempre_objecte(regles_ps_propies(u"Windows ha trigat massa a llegir els discos USB."_s,
                          u"No s'ha pogut interpretar la llista de discos USB: "_s)),
        SCRIPT_DISCS_USB, 25, u"Windows ha retornat un format inesperat de discos USB."_s,
        nomes_objectes<DiscUsb>(&disc_usb_de), SIZE_MAX, {}, [](const std::optional<json>& valor) {
            // Without the storage bus types a USB disk behind UASP, which says SCSI, is missed.
            FilesAmbError f = files_amb_error(valor, "Disks", "BusError");
            if (!f.error.isEmpty())
                f.error = u"Avís de lectura: no s'ha pogut llegir el bus dels discos (MSFT_Disk), i un disc USB "
                          u"que Windows presenta com SCSI pot faltar a la llista: %1"_s.arg(f.error);
            return f;
        });
}

QString _classe_dispositiu_vardel(const DispositiuPnP& info) {
    const QString classe = info.class_.trimmed();
    const QString id = info.instance_id.trimmed();
    const QString text = QStringList{classe, info.name.trimmed(), id}.join(QLatin1Char(' ')).toLower();
    const QString id_maj = id.toUpper();
    if (id_maj.startsWith(u"USB\\") || id_maj.startsWith(u"USBSTOR\\")) return u"USB"_s;
    if (conte_algun(text, {u"bluetooth", u"bthenum", u"bthusb"})) return u"BLUETOOTH"_s;
    if (conte_algun(text, {u"printer", u"printqueue", u"impressora", u"impresora", u"scanner", u"image", u"camera",
                           u"càmera", u"cámara"}))
        return u"IMPRESSIÓ / IMATGE"_s;
    if (conte_algun(text, {u"diskdrive", u"disk drive", u"storage", u"volum", u"volume"})) return u"EMMAGATZEMATGE"_s;
    if (conte_algun(text, {u"net", u"network", u"ethernet", u"wi-fi", u"wifi"})) return u"XARXA"_s;
    if (conte_algun(text, {u"hid", u"keyboard", u"mouse", u"ratón", u"ratoli", u"teclado", u"teclat"}))
        return u"ENTRADA"_s;
    if (conte_algun(text, {u"audio", u"sound", u"media"})) return u"ÀUDIO"_s;
    if (!classe.isEmpty()) return classe.toUpper();
    return u"ALTRE"_s;
}

CriteriDispositiu criteri_dispositiu_vardel(const DispositiuPnP& info) {
    const QString estat = info.status.trimmed().toUpper();
    // Windows gives every device it remembers but cannot see a problem code of its own (45,
    // not connected): that code says where the device is, not what is wrong with it.
    if (info.present.has_value() && !*info.present)
        return {u"NO PRESENT"_s, u"Windows coneix aquest dispositiu però ara mateix no el detecta connectat."_s};
    if (info.problem_code != 0)
        return {u"REVISAR"_s, u"Windows informa d'un codi de problema %1."_s.arg(info.problem_code)};
    if (estat == u"ERROR") return {u"REVISAR"_s, u"Windows marca l'estat del dispositiu com ERROR."_s};
    if (estat == u"DEGRADED")
        return {u"VIGILAR"_s, u"Windows el marca com Degraded, però no hi ha cap codi de problema. Cal observar-lo "
                              u"abans de considerar-lo una avaria."_s};
    if ((estat == u"OK" || estat == u"UNKNOWN" || estat.isEmpty()) && !info.details_read)
        return {u"INFO INCOMPLETA"_s, u"Windows el detecta present, però no n'ha donat el codi de problema: no puc "
                                      u"dir que estigui bé."_s};
    if (estat == u"OK" || estat == u"UNKNOWN" || estat.isEmpty())
        return {u"BÉ"_s, u"Windows el detecta present i sense codi de problema."_s};
    return {u"VIGILAR"_s, u"Windows informa de l'estat %1."_s.arg(estat)};
}

ResumDispositius resum_dispositius_vardel(const std::vector<DispositiuPnP>* items,
                                          const std::vector<DiscUsb>* usb_discs) {
    ResumDispositius r;
    if (items != nullptr) {
        r.total = static_cast<int>(items->size());
        for (const DispositiuPnP& d : *items) {
            const bool present = d.present.value_or(false);
            if (present) ++r.presents;
            if (d.criterion == u"REVISAR") ++r.revisar;
            if (d.criterion == u"VIGILAR") ++r.vigilar;
            if (present && d.family == u"USB") ++r.usb;
        }
    }
    if (usb_discs != nullptr) r.usb_discs = static_cast<int>(usb_discs->size());
    return r;
}

std::vector<GrupAvisosDispositius> agrupar_avisos_dispositius(const std::vector<DispositiuPnP>* items) {
    std::vector<GrupAvisosDispositius> grups;
    if (items == nullptr) return grups;
    QHash<QString, std::size_t> index;
    std::vector<std::set<long long>> codis;
    for (const DispositiuPnP& d : *items) {
        if (d.criterion != u"REVISAR" && d.criterion != u"VIGILAR") continue;
        QString fabricant = d.manufacturer.trimmed();
        if (fabricant.isEmpty()) fabricant = u"Fabricant no resolt"_s;
        QString familia = d.family.trimmed();
        if (familia.isEmpty()) familia = d.class_.trimmed();
        if (familia.isEmpty()) familia = u"ALTRE"_s;
        QString estat = d.status.trimmed();
        if (estat.isEmpty()) estat = u"—"_s;
        const QString clau = QStringList{d.criterion, fabricant.toLower(), familia.toLower(), estat.toLower()}.join(
            QChar(0x1F));
        auto it = index.constFind(clau);
        std::size_t i = 0;
        if (it == index.constEnd()) {
            i = grups.size();
            index.insert(clau, i);
            grups.push_back(GrupAvisosDispositius{d.criterion, fabricant, familia, estat, 0, {}, {}});
            codis.emplace_back();
        } else {
            i = *it;
        }
        GrupAvisosDispositius& g = grups[i];
        ++g.count;
        QString nom = d.name.trimmed();
        if (nom.isEmpty()) nom = d.description.trimmed();
        if (nom.isEmpty()) nom = u"(sense nom)"_s;
        if (!g.names.contains(nom)) g.names.append(nom);
        if (d.problem_code != 0) codis[i].insert(d.problem_code);
    }
    for (std::size_t i = 0; i < grups.size(); ++i) grups[i].problem_codes.assign(codis[i].begin(), codis[i].end());
    std::stable_sort(grups.begin(), grups.end(), [](const GrupAvisosDispositius& a, const GrupAvisosDispositius& b) {
        const int ca = ordre_criteri_dispositiu(a.criterion), cb = ordre_criteri_dispositiu(b.criterion);
        if (ca != cb) return ca < cb;
        if (a.count != b.count) return a.count > b.count;
        const int f = a.manufacturer.compare(b.manufacturer, Qt::CaseInsensitive);
        if (f != 0) return f < 0;
        return a.family.compare(b.family, Qt::CaseInsensitive) < 0;
    });
    return grups;
}

}  // namespace vardel
