#include "inventory/memoria_virtual.h"

#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/hibernacio.h"
#include "plataforma/sistema_info.h"

namespace vardel {

// The page files go out in an envelope beside the query's failure: a machine without a page
// file lists none, and only a script that never ran prints nothing.
const QString SCRIPT_MEMORIA_VIRTUAL = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$err=$null
$out=New-Object System.Collections.Generic.List[object]
try {
  foreach($p in @(Get-CimInstance -ClassName Win32_PageFileUsage -ErrorAction Stop)){
    $out.Add([pscustomobject]@{Name=[string]$p.Name;AllocatedBaseSize=[int64]$p.AllocatedBaseSize;CurrentUsage=[int64]$p.CurrentUsage;PeakUsage=[int64]$p.PeakUsage;TempPageFile=[bool]$p.TempPageFile})
  }
} catch { $err=[string]$_.Exception.Message; if(-not $err){ $err='Get-CimInstance ha fallat.' } }
[pscustomobject]@{PageFiles=@($out);Error=$err} | ConvertTo-Json -Depth 4 -Compress)PS");

EnergiaVardel _llegir_registre_power_vardel() {
    const plataforma::EstatHibernacio e = plataforma::llegir_estat_hibernacio();
    return {e.hibernacio, e.inici_rapid, e.fitxer_hibernacio};
}

std::optional<bool> inici_rapid_actiu(const EnergiaVardel& power) {
    if (power.hibernate_enabled == false) return false;
    return power.fast_startup;
}

QString motiu_inici_rapid(const EnergiaVardel& power) {
    if (power.hibernate_enabled != false) return {};
    if (power.fast_startup == true)
        return QStringLiteral("activat a la configuració, però sense hibernació no pot actuar");
    return QStringLiteral("sense hibernació no pot actuar");
}

void _afegir_fitxers_paginacio(const json& valor, LecturaMemoriaVirtual& lectura) {
    const FilesAmbError sobre = files_amb_error(valor, "PageFiles");
    const auto& files = sobre.files;
    if (!files) {
        lectura.errors << QStringLiteral("Windows ha retornat un format de fitxers de paginació inesperat.");
        return;
    }
    for (const json& e : *files) {
        if (!e.is_object()) continue;
        FitxerPaginacio f;
        f.name = text_json(e, "Name").trimmed();
        f.allocated_mb = enter_json(e, "AllocatedBaseSize").value_or(0);
        f.used_mb = enter_json(e, "CurrentUsage").value_or(0);
        f.peak_mb = enter_json(e, "PeakUsage").value_or(0);
        const json& temporal = camp_json(e, "TempPageFile");
        f.temporary = bool_de_json(temporal).value_or(enter_de_json(temporal).value_or(0) != 0);
        lectura.pagefiles.push_back(std::move(f));
    }
    if (!sobre.error.isEmpty()) lectura.errors << QStringLiteral("Fitxers de paginació: ") + sobre.error;
}

LecturaMemoriaVirtual llegir_memoria_virtual_vardel() {
    LecturaMemoriaVirtual l;
    l.power = _llegir_registre_power_vardel();
    try {
        const plataforma::SistemaInfo& info = plataforma::SistemaInfo::actual();
        if (info.disponible()) {
            const plataforma::LecturaSistema<plataforma::Intercanvi> s = info.intercanvi();
            if (s.valor) {
                l.swap = IntercanviVardel{s.valor->total, s.valor->usat, s.valor->percentatge};
            } else {
                l.errors << QStringLiteral("Memòria virtual: ") +
                                (s.error.empty() ? QStringLiteral("sense resposta") : qs(s.error));
            }
        }
    } catch (const std::exception& e) {
        l.swap.reset();
        l.errors << QStringLiteral("Memòria virtual: ") + qs(e.what());
    }
    try {
        // The paging files and the power settings are Windows' own: without them the
        // reading is partial, never a clean one with nothing configured.
        if (!plataforma::Entorn::actual().es_windows()) {
            l.errors << NOMES_WINDOWS;
            return l;
        }
        const RespostaPowerShell r = _ps_objecte_readonly(SCRIPT_MEMORIA_VIRTUAL, 20);
        if (r.error) {
            l.errors << *r.error;
        } else {
            _afegir_fitxers_paginacio(r.valor.value_or(json()), l);
        }
    } catch (const std::exception& e) {
        l.pagefiles.clear();
        l.errors << qs(e.what());
    }
    return l;
}

}  // namespace vardel
