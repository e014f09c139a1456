#include "inventory/tasques_programades.h"

#include <algorithm>
#include <cstdint>

#include "comu/json.h"

namespace vardel {

const TaulaCodis TASK_RESULT_TEXT = {
    {0, u"Correcte"},
    {0x41300, u"Preparada per executar-se"},
    {0x41301, u"En execució"},
    {0x41302, u"Desactivada"},
    {0x41303, u"Encara no s'ha executat"},
    {0x41304, u"No té més execucions programades"},
    {0x41305, u"No està programada"},
    {0x41306, u"L'última execució es va finalitzar"},
    {0x41307, u"Sense desencadenadors vàlids"},
    {0x41308, u"Activada per esdeveniment"},
    {0x4131B, u"Alguns desencadenadors no funcionen"},
    {0x4131C, u"Possible problema d'inici de sessió per lots"},
    {0x41325, u"En cua"},
    {0x8004130A, u"Falten propietats necessàries per executar-la"},
    {0x80041315, u"El servei del Programador de tasques no està en marxa"},
    {0x8004131F, u"Ja hi ha una instància en execució"},
    {0x80041320, u"L'usuari requerit no ha iniciat sessió"},
    {0x80041322, u"Servei del Programador no disponible"},
    {0x80041323, u"Servei del Programador massa ocupat"},
    {0x80041324, u"La tasca no s'ha executat per una restricció"},
    {0x80041326, u"La tasca està desactivada"},
};

// Get-ScheduledTask's own failure (the Schedule service stopped, no rights) is caught and
// printed, so that it never looks like a machine without tasks.
const QString SCRIPT_TASQUES_PROGRAMADES = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$err=$null
$tasks=@()
try { $tasks=@(Get-ScheduledTask -ErrorAction Stop) } catch { $err=[string]$_.Exception.Message; if(-not $err){ $err='Get-ScheduledTask ha fallat.' } }
$rows=@(foreach($t in $tasks){
  $info=$null
  try { $info=$t | Get-ScheduledTaskInfo -ErrorAction Stop } catch { $info=$null }
  $acc=@(foreach($a in @($t.Actions)){
    if($a.Execute){ ([string]$a.Execute+' '+[string]$a.Arguments).Trim() }
    elseif($a.ClassId){ 'COM '+[string]$a.ClassId }
  }) -join ' | '
  $last=''; $next=''; $res=$null
  if($info){
    if($info.LastRunTime -and $info.LastRunTime.Year -gt 1900){ $last=$info.LastRunTime.ToString('o') }
    if($info.NextRunTime -and $info.NextRunTime.Year -gt 1900){ $next=$info.NextRunTime.ToString('o') }
    $res=[int64]$info.LastTaskResult
  }
  [pscustomobject]@{Name=[string]$t.TaskName;Path=[string]$t.TaskPath;State=[string]$t.State;Author=[string]$t.Author;Enabled=[bool]$t.Settings.Enabled;Hidden=[bool]$t.Settings.Hidden;Action=[string]$acc;LastRunTime=$last;NextRunTime=$next;LastTaskResult=$res}
})
[pscustomobject]@{Tasks=$rows;Error=$err} | ConvertTo-Json -Depth 5 -Compress)PS");

namespace {

constexpr long long NO_EXECUTADA = 0x41303;

std::optional<long long> baixos_32(std::optional<long long> v) {
    if (!v) return std::nullopt;
    return static_cast<long long>(static_cast<std::uint32_t>(static_cast<unsigned long long>(*v) & 0xFFFFFFFFull));
}

TascaProgramada tasca_de(const json& fila) {
    TascaProgramada t;
    t.name = text_json(fila, "Name").trimmed();
    t.path = text_json(fila, "Path").trimmed();
    t.state = text_json(fila, "State").trimmed();
    t.author = text_json(fila, "Author").trimmed();
    t.enabled = bool_json(fila, "Enabled").value_or(false);
    t.hidden = bool_json(fila, "Hidden").value_or(false);
    t.action = text_json(fila, "Action").trimmed();
    t.last = _parse_iso_datetime(text_json(fila, "LastRunTime"));
    t.next = _parse_iso_datetime(text_json(fila, "NextRunTime"));
    t.last_result = enter_json(fila, "LastTaskResult");
    // A task that never ran carries the scheduler's placeholder (1999-11-30): no run at all.
    if (t.last && (t.last->data.year() < 2000 || baixos_32(t.last_result) == NO_EXECUTADA)) t.last.reset();
    t.microsoft = t.path.toLower().startsWith(QLatin1StringView("\\microsoft\\"));
    t.criterion = _criteri_tasca_vardel(t);
    return t;
}

}  // namespace

QString _estat_tasca_cat(const QString& value) {
    static const std::vector<std::pair<QLatin1StringView, QStringView>> estats = {
        {QLatin1StringView("Ready"), u"Preparada"},      {QLatin1StringView("Running"), u"En marxa"},
        {QLatin1StringView("Disabled"), u"Desactivada"}, {QLatin1StringView("Queued"), u"En cua"},
        {QLatin1StringView("Unknown"), u"Desconegut"},
    };
    const QString v = value.trimmed();
    if (v.isEmpty()) return QStringLiteral("—");
    for (const auto& [clau, text] : estats) {
        if (v == clau) return text.toString();
    }
    return v;
}

QString _resultat_tasca_vardel(std::optional<long long> value) {
    const auto codi = baixos_32(value);
    if (!codi) return QStringLiteral("—");
    for (const CodiText& c : TASK_RESULT_TEXT) {
        if (c.codi == *codi) return c.text.toString();
    }
    return QStringLiteral("Codi 0x") + QStringLiteral("%1").arg(*codi, 8, 16, QLatin1Char('0')).toUpper();
}

QString _criteri_tasca_vardel(const TascaProgramada& item) {
    if (item.name.trimmed().isEmpty()) return QStringLiteral("INFO INCOMPLETA");
    if (!item.enabled) return QStringLiteral("DESACTIVADA");
    if (!item.microsoft && item.action.trimmed().isEmpty()) return QStringLiteral("INFO INCOMPLETA");
    return QStringLiteral("BÉ");
}

LecturaTasquesProgramades llegir_tasques_programades_windows() {
    LecturaTasquesProgramades lectura;
    try {
        const RespostaPowerShell r = _ps_objecte_readonly(SCRIPT_TASQUES_PROGRAMADES, 50);
        if (r.error) {
            lectura.errors << *r.error;
            return lectura;
        }
        const FilesAmbError sobre = files_amb_error(r.valor, "Tasks");
        if (!sobre.error.isEmpty()) {
            lectura.errors << QStringLiteral("Get-ScheduledTask: %1").arg(sobre.error);
            return lectura;
        }
        if (!sobre.files) {
            lectura.errors << QStringLiteral("Format de tasques inesperat.");
            return lectura;
        }
        for (const json& fila : *sobre.files) {
            if (fila.is_object()) lectura.tasks.push_back(tasca_de(fila));
        }
    } catch (const std::exception& e) {
        lectura.tasks.clear();
        lectura.errors << qs(e.what());
    }
    std::stable_sort(lectura.tasks.begin(), lectura.tasks.end(),
                     [](const TascaProgramada& a, const TascaProgramada& b) {
                         const int p = a.path.toLower().compare(b.path.toLower());
                         if (p != 0) return p < 0;
                         return a.name.toLower() < b.name.toLower();
                     });
    return lectura;
}

QString ruta_completa_tasca(const TascaProgramada& t) {
    return t.path + t.name;
}

QString text_moment_tasca(const std::optional<DataHoraIso>& moment) {
    if (!moment) return QStringLiteral("—");
    const QDateTime local = hora_local_vardel(*moment);
    if (!local.isValid()) return QStringLiteral("—");
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace vardel
