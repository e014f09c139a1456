#include "comu/maquinari_windows.h"

#include "comu/json.h"
#include "comu/text.h"

namespace vardel {

// A failed CIM query leaves its own fields empty or 0. The BIOS date is taken from WMI's
// own text (yyyyMMddHHmmss.ffffff±mmm) and written as round-trip text with that offset, so
// that no conversion to this machine's zone moves its day.
const QString SCRIPT_MAQUINARI = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
function Tx($v){ if($null -eq $v){ '' } else { [string]$v } }
function Nx($v){ try { [int]$v } catch { 0 } }
$cs=Get-CimInstance Win32_ComputerSystem | Select-Object -First 1
$os=Get-CimInstance Win32_OperatingSystem | Select-Object -First 1
$bb=Get-CimInstance Win32_BaseBoard | Select-Object -First 1
$bi=Get-CimInstance Win32_BIOS | Select-Object -First 1
$rd=''
try {
  $w=''
  try { $w=[string](Get-WmiObject Win32_BIOS | Select-Object -First 1).ReleaseDate } catch { $w='' }
  if($w -match '^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})\.(\d{6})([+-])(\d{3})'){
    $m=[int]$matches[9]
    $rd='{0}-{1}-{2}T{3}:{4}:{5}.{6}0{7}{8:00}:{9:00}' -f $matches[1],$matches[2],$matches[3],$matches[4],$matches[5],$matches[6],$matches[7],$matches[8],[math]::Floor($m/60),($m%60)
  } elseif($bi.ReleaseDate -is [datetime]){ $rd=$bi.ReleaseDate.ToString('o') }
  elseif($bi.ReleaseDate){ try { $rd=([Management.ManagementDateTimeConverter]::ToDateTime([string]$bi.ReleaseDate)).ToString('o') } catch { $rd=[string]$bi.ReleaseDate } }
} catch { $rd='' }
$cpu=@(foreach($p in @(Get-CimInstance Win32_Processor)){ [pscustomobject]@{Name=Tx $p.Name;Cores=Nx $p.NumberOfCores;Logical=Nx $p.NumberOfLogicalProcessors;MaxClockMHz=Nx $p.MaxClockSpeed} })
$mem=@(foreach($m in @(Get-CimInstance Win32_PhysicalMemory)){ $c=[uint64]0; try { $c=[uint64]$m.Capacity } catch { $c=[uint64]0 }; [pscustomobject]@{Bank=Tx $m.BankLabel;Manufacturer=Tx $m.Manufacturer;PartNumber=(Tx $m.PartNumber).Trim();Capacity=$c;Speed=Nx $m.Speed;ConfiguredClockSpeed=Nx $m.ConfiguredClockSpeed} })
$vid=@(foreach($v in @(Get-CimInstance Win32_VideoController)){ [pscustomobject]@{Name=Tx $v.Name;DriverVersion=Tx $v.DriverVersion;VideoProcessor=Tx $v.VideoProcessor;Width=Nx $v.CurrentHorizontalResolution;Height=Nx $v.CurrentVerticalResolution;RefreshRate=Nx $v.CurrentRefreshRate} })
[pscustomobject]@{
  Computer=[pscustomobject]@{Manufacturer=Tx $cs.Manufacturer;Model=Tx $cs.Model;SystemType=Tx $cs.SystemType}
  OperatingSystem=[pscustomobject]@{Caption=Tx $os.Caption;Version=Tx $os.Version;BuildNumber=Tx $os.BuildNumber;Architecture=Tx $os.OSArchitecture}
  BaseBoard=[pscustomobject]@{Manufacturer=Tx $bb.Manufacturer;Product=Tx $bb.Product;Version=Tx $bb.Version;SerialNumber=Tx $bb.SerialNumber}
  BIOS=[pscustomobject]@{Manufacturer=Tx $bi.Manufacturer;Version=Tx $bi.SMBIOSBIOSVersion;ReleaseDate=$rd}
  Processors=$cpu
  Memory=$mem
  Video=$vid
} | ConvertTo-Json -Depth 6 -Compress)PS");

namespace {

long long enter(const json& o, std::string_view clau) {
    return enter_json(o, clau).value_or(0);
}

DadesMaquinari dades_de(const json& v) {
    DadesMaquinari d;
    const json& c = camp_json(v, "Computer");
    d.Computer = {text_json(c, "Manufacturer"), text_json(c, "Model"), text_json(c, "SystemType")};
    const json& os = camp_json(v, "OperatingSystem");
    d.OperatingSystem = {text_json(os, "Caption"), text_json(os, "Version"), text_json(os, "BuildNumber"),
                         text_json(os, "Architecture")};
    const json& bb = camp_json(v, "BaseBoard");
    d.BaseBoard = {text_json(bb, "Manufacturer"), text_json(bb, "Product"), text_json(bb, "Version"),
                   text_json(bb, "SerialNumber")};
    const json& bi = camp_json(v, "BIOS");
    d.BIOS = {text_json(bi, "Manufacturer"), text_json(bi, "Version"), text_json(bi, "ReleaseDate")};
    for (const json& p : llista_json(camp_json(v, "Processors"))) {
        if (!p.is_object()) continue;
        d.Processors.push_back({text_json(p, "Name"), enter(p, "Cores"), enter(p, "Logical"), enter(p, "MaxClockMHz")});
    }
    for (const json& m : llista_json(camp_json(v, "Memory"))) {
        if (!m.is_object()) continue;
        const long long capacitat = enter(m, "Capacity");
        d.Memory.push_back({text_json(m, "Bank"), text_json(m, "Manufacturer"), text_json(m, "PartNumber").trimmed(),
                            capacitat > 0 ? static_cast<std::uint64_t>(capacitat) : 0, enter(m, "Speed"),
                            enter(m, "ConfiguredClockSpeed")});
    }
    for (const json& g : llista_json(camp_json(v, "Video"))) {
        if (!g.is_object()) continue;
        d.Video.push_back({text_json(g, "Name"), text_json(g, "DriverVersion"), text_json(g, "VideoProcessor"),
                           enter(g, "Width"), enter(g, "Height"), enter(g, "RefreshRate")});
    }
    return d;
}

}  // namespace

ResumMaquinari llegir_maquinari_windows() {
    ResumMaquinari r;
    try {
        // The script prints its object on every path: nothing back means it never ran, which
        // is no answer of another shape.
        const RespostaPowerShell resposta = _ps_objecte_readonly(SCRIPT_MAQUINARI, 35);
        if (resposta.error) {
            r.errors << *resposta.error;
        } else if (resposta.valor && resposta.valor->is_object()) {
            r.data = dades_de(*resposta.valor);
        } else {
            r.errors << TEXT_MAQUINARI_INESPERAT;
        }
    } catch (const std::exception& e) {
        r.data.reset();
        r.errors << qs(e.what());
    }
    return r;
}

}  // namespace vardel
