#include "inventory/impressores.h"

#include <algorithm>

#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

// The spooler's state travels with the list: with the service stopped Win32_Printer lists
// nothing, and a failed query says why instead of looking like no printer.
const QString SCRIPT_IMPRESSORES = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$cua=$null
try { $cua=[string](Get-Service -Name Spooler -ErrorAction Stop).Status } catch { $cua=$null }
$err=$null
$out=New-Object System.Collections.Generic.List[object]
try {
  foreach($p in @(Get-CimInstance -ClassName Win32_Printer -ErrorAction Stop)){
    $out.Add([pscustomobject]@{Name=[string]$p.Name;DriverName=[string]$p.DriverName;PortName=[string]$p.PortName;Default=[bool]$p.Default;Network=[bool]$p.Network;Local=[bool]$p.Local;Shared=[bool]$p.Shared;ShareName=[string]$p.ShareName;WorkOffline=[bool]$p.WorkOffline;PrinterStatus=[int]$p.PrinterStatus;DetectedErrorState=[int]$p.DetectedErrorState;Location=[string]$p.Location;Comment=[string]$p.Comment})
  }
} catch { $err=[string]$_.Exception.Message }
[pscustomobject]@{Spooler=$cua;Error=$err;Printers=@($out)} | ConvertTo-Json -Depth 4 -Compress)PS");

const TaulaCodis PRINTER_STATUS_TEXT = {
    {1, u"Altres"},    {2, u"Desconegut"},        {3, u"En espera"},     {4, u"Imprimint"},
    {5, u"Escalfant"}, {6, u"Impressió aturada"}, {7, u"Fora de línia"},
};

const TaulaCodis PRINTER_ERROR_TEXT = {
    {0, u"Cap incidència informada"},
    {1, u"Altres"},
    {2, u"Sense error"},
    {3, u"Poc paper"},
    {4, u"Sense paper"},
    {5, u"Poc tòner"},
    {6, u"Sense tòner"},
    {7, u"Porta oberta"},
    {8, u"Paper encallat"},
    {9, u"Fora de línia"},
    {10, u"Requereix servei"},
    {11, u"Safata de sortida plena"},
};

const QString TEXT_CUA_IMPRESSIO_ATURADA = QStringLiteral("El servei de cua d'impressió no respon");

QString _printer_status_text(const QString& value) {
    return text_codi_llegit(PRINTER_STATUS_TEXT, value, u"Estat %1");
}
QString _printer_error_text(const QString& value) {
    return text_codi_llegit(PRINTER_ERROR_TEXT, value, u"Codi %1");
}
QString _printer_status_text(long long value) {
    return text_codi(PRINTER_STATUS_TEXT, value, u"Estat %1");
}
QString _printer_error_text(long long value) {
    return text_codi(PRINTER_ERROR_TEXT, value, u"Codi %1");
}

QString _criteri_impressora_vardel(const Impressora& item) {
    if (item.work_offline) return QStringLiteral("VIGILAR");
    if (item.error_state != 0 && item.error_state != 1 && item.error_state != 2)
        return QStringLiteral("VIGILAR");
    if (item.status == 6 || item.status == 7) return QStringLiteral("VIGILAR");
    return QStringLiteral("BÉ");
}

void _afegir_impressores(const json& valor, LecturaImpressores& lectura) {
    const FilesAmbError sobre = files_amb_error(valor, "Printers");
    const auto& files = sobre.files;
    if (!files) {
        lectura.errors << QStringLiteral("Windows ha retornat un format d'impressores inesperat.");
        return;
    }
    const QString cua = text_json(valor, "Spooler").trimmed();
    if (!cua.isEmpty() && cua.compare(QLatin1StringView("Running"), Qt::CaseInsensitive) != 0)
        lectura.errors << TEXT_CUA_IMPRESSIO_ATURADA;
    else if (!sobre.error.isEmpty())
        lectura.errors << QStringLiteral("Impressores: ") + sobre.error;
    const auto veritat = [](const json& e, const char* clau) {
        const json& v = camp_json(e, clau);
        if (const auto b = bool_de_json(v)) return *b;
        return enter_de_json(v).value_or(0) != 0;
    };
    for (const json& e : *files) {
        if (!e.is_object()) continue;
        Impressora p;
        p.name = text_json(e, "Name").trimmed();
        p.driver = text_json(e, "DriverName").trimmed();
        p.port = text_json(e, "PortName").trimmed();
        p.share_name = text_json(e, "ShareName").trimmed();
        p.location = text_json(e, "Location").trimmed();
        p.comment = text_json(e, "Comment").trimmed();
        p.default_ = veritat(e, "Default");
        p.network = veritat(e, "Network");
        p.local = veritat(e, "Local");
        p.shared = veritat(e, "Shared");
        p.work_offline = veritat(e, "WorkOffline");
        p.status = enter_json(e, "PrinterStatus").value_or(0);
        p.error_state = enter_json(e, "DetectedErrorState").value_or(0);
        p.status_text = _printer_status_text(p.status);
        p.error_text = _printer_error_text(p.error_state);
        p.criterion = _criteri_impressora_vardel(p);
        lectura.printers.push_back(std::move(p));
    }
    std::stable_sort(lectura.printers.begin(), lectura.printers.end(),
                     [](const Impressora& a, const Impressora& b) {
                         if (a.default_ != b.default_) return a.default_;
                         return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
                     });
}

LecturaImpressores llegir_impressores_windows() {
    LecturaImpressores lectura;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            lectura.errors << NOMES_WINDOWS;
            return lectura;
        }
        const RespostaPowerShell r = _ps_objecte_readonly(SCRIPT_IMPRESSORES, 30);
        if (r.error) {
            lectura.errors << *r.error;
            return lectura;
        }
        _afegir_impressores(r.valor.value_or(json()), lectura);
    } catch (const std::exception& e) {
        lectura.printers.clear();
        lectura.errors = QStringList{qs(e.what())};
    }
    return lectura;
}

}  // namespace vardel
