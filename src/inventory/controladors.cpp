#include "inventory/controladors.h"

#include <QRegularExpression>
#include <algorithm>
#include <exception>

#include "comu/lector_windows.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

// The drivers go out in an envelope beside the query's failure, so that a query that failed,
// one that listed nothing and a script that never ran differ; a failure keeps the rows built
// so far. A date leaves as written: CIM hands it over moved to local time, so it goes back to
// UTC, the zone Windows writes driver dates in; a date that is not one stays raw text.
const QString SCRIPT_CONTROLADORS = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$err=$null
$out=New-Object System.Collections.Generic.List[object]
try {
  foreach($d in @(Get-CimInstance -ClassName Win32_PnPSignedDriver -ErrorAction Stop)){
    $data=''
    try {
      $v=$d.DriverDate
      if($v -is [datetime]){ $data=$v.ToUniversalTime().ToString('o') }
      elseif($null -ne $v){ $data=[string]$v }
    } catch { $data='' }
    $signat=$null
    try { if($null -ne $d.IsSigned){ $signat=[bool]$d.IsSigned } } catch { $signat=$null }
    $out.Add([pscustomobject]@{DeviceName=[string]$d.DeviceName;DeviceClass=[string]$d.DeviceClass;Manufacturer=[string]$d.Manufacturer;DriverProviderName=[string]$d.DriverProviderName;DriverVersion=[string]$d.DriverVersion;DriverDate=$data;IsSigned=$signat;Signer=[string]$d.Signer;InfName=[string]$d.InfName;DeviceID=[string]$d.DeviceID})
  }
} catch { $err=[string]$_.Exception.Message; if(-not $err){ $err='Get-CimInstance ha fallat.' } }
[pscustomobject]@{Drivers=@($out);Error=$err} | ConvertTo-Json -Depth 4 -Compress)PS");

const QStringList FILTRES_CONTROLADORS = {QStringLiteral("TOTS"), QStringLiteral("NO SIGNATS"),
                                          QStringLiteral("MICROSOFT"), QStringLiteral("DE TERCERS"),
                                          QStringLiteral("INFO INCOMPLETA")};
const QStringList ORDRES_CONTROLADORS = {QStringLiteral("NOM"), QStringLiteral("PROVEÏDOR"),
                                         QStringLiteral("CLASSE"), QStringLiteral("DATA"),
                                         QStringLiteral("VERSIÓ")};

namespace {

int comparar(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// The moment as written, for ordering: the written date and time, whatever the offset.
std::pair<QDate, qint64> clau_data(const DataHoraIso& d) {
    return {d.data, static_cast<qint64>(d.hora.msecsSinceStartOfDay()) * 1000 + d.microsegons};
}

}  // namespace

std::optional<DataHoraIso> _parse_data_wmi(const QString& value) {
    static const QRegularExpression forma(QStringLiteral(
        R"(^(\d{4})(\d{2})(\d{2})(\d{2}|\*\*)(\d{2}|\*\*)(\d{2}|\*\*)\.(\d{6}|\*{6})([+-])(\d{3}|\*{3})$)"));
    const QRegularExpressionMatch m = forma.match(value.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const auto part = [&m](int i) { return m.captured(i).startsWith(u'*') ? 0 : m.captured(i).toInt(); };
    DataHoraIso r;
    r.data = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!r.data.isValid() || !QTime::isValid(part(4), part(5), part(6), 0)) return std::nullopt;
    r.hora = QTime(part(4), part(5), part(6));
    r.microsegons = part(7);
    if (!m.captured(9).startsWith(u'*')) {
        const int minuts = m.captured(9).toInt();
        r.desplacament = (m.captured(8) == u"-" ? -60 : 60) * minuts;
    }
    return r;
}

bool _es_proveidor_microsoft(const QString& provider) {
    const QString p = provider.trimmed().toLower();
    if (p.isEmpty()) return false;
    return p.startsWith(QLatin1StringView("microsoft")) ||
           p.contains(QLatin1StringView("microsoft corporation")) ||
           p.contains(QLatin1StringView("microsoft windows"));
}

bool es_controlador_de_tercers(const Controlador& item) {
    return !item.microsoft && !item.provider.trimmed().isEmpty();
}

QString _criteri_controlador_vardel(const Controlador& item) {
    if (item.signed_ == false) return QStringLiteral("REVISAR");
    if (item.signed_ == true && item.device_name.trimmed().isEmpty()) return QStringLiteral("INFORMATIU");
    if (item.provider.trimmed().isEmpty() || item.version.trimmed().isEmpty())
        return QStringLiteral("INFO INCOMPLETA");
    return QStringLiteral("BÉ");
}

void _afegir_controladors(const json& valor, LecturaControladors& lectura) {
    const QString inesperat = QStringLiteral("Windows ha retornat un format de controladors inesperat.");
    const FilesAmbError sobre = files_amb_error(valor, "Drivers");
    const auto& files = sobre.files;
    if (!files) {
        lectura.errors << inesperat;
        return;
    }
    for (const json& e : *files) {
        if (!e.is_object()) continue;
        Controlador c;
        c.device_name = text_json(e, "DeviceName").trimmed();
        c.device_class = text_json(e, "DeviceClass").trimmed();
        c.manufacturer = text_json(e, "Manufacturer").trimmed();
        c.provider = text_json(e, "DriverProviderName").trimmed();
        c.version = text_json(e, "DriverVersion").trimmed();
        c.signer = text_json(e, "Signer").trimmed();
        c.inf = text_json(e, "InfName").trimmed();
        c.device_id = text_json(e, "DeviceID").trimmed();
        c.date_raw = text_json(e, "DriverDate").trimmed();
        c.date = _parse_iso_datetime(c.date_raw);
        if (!c.date) c.date = _parse_data_wmi(c.date_raw);
        c.signed_ = bool_json(e, "IsSigned");
        c.microsoft = _es_proveidor_microsoft(c.provider);
        c.criterion = _criteri_controlador_vardel(c);
        lectura.drivers.push_back(std::move(c));
    }
    std::stable_sort(lectura.drivers.begin(), lectura.drivers.end(),
                     [](const Controlador& a, const Controlador& b) {
                         if (const int c = comparar(a.device_name, b.device_name)) return c < 0;
                         return comparar(a.provider, b.provider) < 0;
                     });
    const QString error = text_json(valor, "Error").trimmed();
    if (!error.isEmpty())
        lectura.errors << error;
    else if (lectura.drivers.empty())
        // Every Windows lists drivers for its devices: none is a reading that failed.
        lectura.errors << QStringLiteral("Windows no ha retornat la llista de controladors.");
}

LecturaControladors llegir_controladors_windows() {
    LecturaControladors lectura;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            lectura.errors << NOMES_WINDOWS;
            return lectura;
        }
        const RespostaPowerShell r =
            executar_powershell_json(SCRIPT_CONTROLADORS, 40,
                                     sempre_objecte(regles_ps_propies(
                                         QStringLiteral("Windows ha trigat massa a llegir els controladors."),
                                         QStringLiteral("No s'han pogut interpretar els controladors: "))));
        if (r.error) {
            lectura.errors << *r.error;
            return lectura;
        }
        _afegir_controladors(r.valor.value_or(json()), lectura);
    } catch (const std::exception& e) {
        lectura.drivers.clear();
        lectura.errors = QStringList{qs(e.what())};
    }
    return lectura;
}

ResumControladors resum_controladors_vardel(const LecturaControladors* data) {
    ResumControladors r;
    if (data == nullptr) return r;
    for (const Controlador& c : data->drivers) {
        ++r.total;
        if (c.signed_ == true) ++r.signed_;
        if (c.signed_ == false) ++r.unsigned_;
        if (es_controlador_de_tercers(c)) ++r.third_party;
        if (c.criterion == QLatin1StringView("INFO INCOMPLETA")) ++r.incomplete;
    }
    return r;
}

QString data_controlador_text(const Controlador& item, bool amb_hora) {
    if (item.date) {
        QString text = item.date->data.toString(QStringLiteral("yyyy-MM-dd"));
        if (amb_hora) text += u' ' + item.date->hora.toString(QStringLiteral("HH:mm:ss"));
        return text;
    }
    return o_guio(item.date_raw);
}

std::vector<int> controladors_visibles(const std::vector<Controlador>& drivers, const QString& filtre,
                                       const QString& ordre) {
    std::vector<int> v;
    v.reserve(drivers.size());
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        const Controlador& c = drivers[i];
        bool passa = true;
        if (filtre == QLatin1StringView("NO SIGNATS"))
            passa = c.signed_ == false;
        else if (filtre == QLatin1StringView("MICROSOFT"))
            passa = c.microsoft;
        else if (filtre == QLatin1StringView("DE TERCERS"))
            passa = es_controlador_de_tercers(c);
        else if (filtre == QLatin1StringView("INFO INCOMPLETA"))
            passa = c.criterion == QLatin1StringView("INFO INCOMPLETA");
        if (passa) v.push_back(static_cast<int>(i));
    }
    const auto d = [&drivers](int i) -> const Controlador& { return drivers[static_cast<std::size_t>(i)]; };
    // Each order is a strict weak one and stable: equal drivers keep the reader's order.
    const auto per = [&](auto menor) { std::stable_sort(v.begin(), v.end(), menor); };
    if (ordre == QLatin1StringView("NOM")) {
        per([&](int a, int b) {
            if (const int c = comparar(d(a).device_name, d(b).device_name)) return c < 0;
            return comparar(d(a).provider, d(b).provider) < 0;
        });
    } else if (ordre == QStringLiteral("PROVEÏDOR")) {
        per([&](int a, int b) {
            if (const int c = comparar(d(a).provider, d(b).provider)) return c < 0;
            return comparar(d(a).device_name, d(b).device_name) < 0;
        });
    } else if (ordre == QLatin1StringView("CLASSE")) {
        per([&](int a, int b) {
            if (const int c = comparar(d(a).device_class, d(b).device_class)) return c < 0;
            return comparar(d(a).device_name, d(b).device_name) < 0;
        });
    } else if (ordre == QLatin1StringView("DATA")) {
        per([&](int a, int b) {
            const auto& da = d(a).date;
            const auto& db = d(b).date;
            if (da.has_value() != db.has_value()) return da.has_value();
            if (!da) return false;
            return clau_data(*da) > clau_data(*db);
        });
    } else if (ordre == QStringLiteral("VERSIÓ")) {
        // Text order on purpose: a version is compared character by character.
        per([&](int a, int b) {
            if (const int c = comparar(d(a).version, d(b).version)) return c > 0;
            return comparar(d(a).device_name, d(b).device_name) > 0;
        });
    }
    return v;
}

}  // namespace vardel
