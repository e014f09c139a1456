#include "health/salut_discos.h"

#include <QLocale>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <tuple>

#include "comu/format.h"
#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/temperatura_disc.h"

namespace vardel {

namespace {

QString proleg() {
    return QString::fromUtf8(PROLEG_UTF8_POWERSHELL.data(),
                             static_cast<qsizetype>(PROLEG_UTF8_POWERSHELL.size()));
}

// Each disk with its reliability counters; a failed counter query keeps its message.
const QString SCRIPT_SALUT =
    proleg() +
    QStringLiteral(
        "$ErrorActionPreference = 'Stop';"
        "$r = @(); $err = $null;"
        "try { $r = @(foreach ($d in @(Get-PhysicalDisk -ErrorAction Stop)) {"
        " $c = $null; $e = '';"
        " try { $c = $d | Get-StorageReliabilityCounter -ErrorAction Stop | Select-Object -First 1 }"
        " catch { $e = [string]$_.Exception.Message };"
        " [ordered]@{"
        "  FriendlyName = [string]$d.FriendlyName;"
        "  DeviceId = [string]$d.DeviceId;"
        "  SerialNumber = [string]$d.SerialNumber;"
        "  MediaType = [string]$d.MediaType;"
        "  BusType = [string]$d.BusType;"
        "  Size = [uint64]$d.Size;"
        "  HealthStatus = [string]$d.HealthStatus;"
        "  OperationalStatus = @($d.OperationalStatus | ForEach-Object { [string]$_ });"
        "  Temperature = $(if ($c) { $c.Temperature } else { $null });"
        "  PowerOnHours = $(if ($c) { $c.PowerOnHours } else { $null });"
        "  ReadErrorsTotal = $(if ($c) { $c.ReadErrorsTotal } else { $null });"
        "  WriteErrorsTotal = $(if ($c) { $c.WriteErrorsTotal } else { $null });"
        "  Wear = $(if ($c) { $c.Wear } else { $null });"
        "  ReliabilityError = $e"
        " }"
        "}) } catch { $err = [string]$_.Exception.Message; if (-not $err) { $err = 'Get-PhysicalDisk ha "
        "fallat.' } };"
        "[ordered]@{ Disks = $r; Error = $err } | ConvertTo-Json -Depth 5 -Compress");

// The map of disk numbers. A failure of Get-Disk itself is reported, never an empty map; a failed
// model or partition query is said on each disk it leaves short, never read as no model or no
// letters (a disk without partitions is no failure).
const QString SCRIPT_MAPA =
    proleg() +
    QStringLiteral(
        "$ErrorActionPreference = 'Stop';"
        "try { $discs = @(Get-Disk -ErrorAction Stop | Sort-Object Number) }"
        " catch { $m = [string]$_.Exception.Message; if (-not $m) { $m = 'Get-Disk ha fallat.' };"
        " [ordered]@{ Disks = @(); Error = $m } | ConvertTo-Json -Compress; exit 0 };"
        "$dd = @(); $em = $null;"
        "try { $dd = @(Get-CimInstance Win32_DiskDrive -ErrorAction Stop) }"
        " catch { $em = 'Win32_DiskDrive: ' + [string]$_.Exception.Message };"
        "$r = @(foreach ($d in $discs) {"
        " $el = $null; $lletres = @();"
        " try { $lletres = @(Get-Partition -DiskNumber $d.Number -ErrorAction Stop |"
        "  Where-Object { $_.DriveLetter } | ForEach-Object { [string]$_.DriveLetter + ':' }) }"
        " catch { if (-not ([string]$_.FullyQualifiedErrorId).StartsWith('CmdletizationQuery_NotFound')) {"
        "  $el = 'Get-Partition: ' + [string]$_.Exception.Message } };"
        " $w = $dd | Where-Object { $_.Index -eq $d.Number } | Select-Object -First 1;"
        " [ordered]@{"
        "  Number = $d.Number;"
        "  FriendlyName = [string]$d.FriendlyName;"
        "  Model = $(if ($w) { [string]$w.Model } else { '' });"
        "  SerialNumber = [string]$d.SerialNumber;"
        "  BusType = [string]$d.BusType;"
        "  HealthStatus = [string]$d.HealthStatus;"
        "  OperationalStatus = @($d.OperationalStatus | ForEach-Object { [string]$_ });"
        "  Size = [uint64]$d.Size;"
        "  IsBoot = [bool]$d.IsBoot;"
        "  IsSystem = [bool]$d.IsSystem;"
        "  DriveLetters = $lletres;"
        "  LettersError = $el;"
        "  ModelError = $em;"
        "  PNPDeviceID = $(if ($w) { [string]$w.PNPDeviceID } else { '' })"
        " }"
        "});"
        "[ordered]@{ Disks = $r; Error = $null } | ConvertTo-Json -Depth 5 -Compress");

// The drive gets its own limit: a driver that hangs must not hold the reading.
constexpr std::chrono::milliseconds LIMIT_CONSULTA_DIRECTA{5000};

QStringList llista_textos(const json& valor) {
    QStringList sortida;
    for (const json& element : llista_json(valor)) {
        const QString t = text_de_json(element).trimmed();
        if (!t.isEmpty()) sortida << t;
    }
    return sortida;
}

std::optional<long long> enter_o_res(const json& o, const char* clau) {
    return enter_json(o, clau);
}

std::uint16_t u16(const std::vector<std::uint8_t>& d, std::size_t i) {
    return static_cast<std::uint16_t>(d[i] | (d[i + 1] << 8));
}
std::int16_t i16(const std::vector<std::uint8_t>& d, std::size_t i) {
    return static_cast<std::int16_t>(u16(d, i));
}
std::uint32_t u32(const std::vector<std::uint8_t>& d, std::size_t i) {
    return static_cast<std::uint32_t>(d[i]) | (static_cast<std::uint32_t>(d[i + 1]) << 8) |
           (static_cast<std::uint32_t>(d[i + 2]) << 16) | (static_cast<std::uint32_t>(d[i + 3]) << 24);
}

std::optional<int> sense_zero(std::optional<int> v) {
    if (v && *v == 0) return std::nullopt;
    return v;
}

QString text_error_actual() {
    try {
        throw;
    } catch (const std::exception& e) {
        const QString t = qs(e.what()).trimmed();
        return t.isEmpty() ? QStringLiteral("Error desconegut") : t;
    } catch (...) {
        return QStringLiteral("Error desconegut");
    }
}

bool es_un_de(const QString& text, std::initializer_list<const char*> valors) {
    for (const char* v : valors) {
        if (text == QLatin1StringView(v)) return true;
    }
    return false;
}

std::optional<int> renormalitzar(std::optional<int> v) {
    if (!v) return std::nullopt;
    return normalitzar_valor_temperatura_windows(json(*v));
}

QString numero(long long n) {
    return QString::number(n);
}

}  // namespace

QString _normalitzar_llista_ps(const json& valor) {
    if (valor.is_null()) return {};
    if (valor.is_array()) {
        QStringList parts;
        for (const json& element : valor) {
            if (element.is_null()) continue;
            const QString t = text_de_json(element).trimmed();
            if (!t.isEmpty()) parts << t;
        }
        return parts.join(QStringLiteral(", "));
    }
    return text_de_json(valor).trimmed();
}

SalutDisc salut_disc_de_json(const json& o) {
    SalutDisc d;
    d.friendly_name = text_json_net(o, "FriendlyName");
    d.device_id = text_json_net(o, "DeviceId");
    d.serial_number = text_json_net(o, "SerialNumber");
    d.media_type = text_json_net(o, "MediaType");
    d.bus_type = text_json_net(o, "BusType");
    d.size = std::max(0LL, enter_json(o, "Size").value_or(0));
    d.health_status = text_json_net(o, "HealthStatus");
    d.operational_status = _normalitzar_llista_ps(camp_json(o, "OperationalStatus"));
    d.operational_statuses = llista_textos(camp_json(o, "OperationalStatus"));
    d.temperature = real_json(o, "Temperature");
    d.power_on_hours = enter_o_res(o, "PowerOnHours");
    d.read_errors_total = enter_o_res(o, "ReadErrorsTotal");
    d.write_errors_total = enter_o_res(o, "WriteErrorsTotal");
    d.wear = enter_o_res(o, "Wear");
    d.reliability_error = text_json_net(o, "ReliabilityError");
    return d;
}

DiscFisicWindows disc_fisic_de_json(const json& o) {
    DiscFisicWindows d;
    d.number = enter_json(o, "Number").value_or(0);
    d.friendly_name = text_json_net(o, "FriendlyName");
    d.model = text_json_net(o, "Model");
    d.serial_number = text_json_net(o, "SerialNumber");
    d.bus_type = text_json_net(o, "BusType");
    d.health_status = text_json_net(o, "HealthStatus");
    d.operational_status = llista_textos(camp_json(o, "OperationalStatus"));
    d.size = std::max(0LL, enter_json(o, "Size").value_or(0));
    d.is_boot = bool_json(o, "IsBoot").value_or(false);
    d.is_system = bool_json(o, "IsSystem").value_or(false);
    d.drive_letters = llista_textos(camp_json(o, "DriveLetters"));
    d.pnp_device_id = text_json_net(o, "PNPDeviceID");
    d.letters_error = text_json_net(o, "LettersError");
    d.model_error = text_json_net(o, "ModelError");
    return d;
}

ParellLectura<std::vector<SalutDisc>> llegir_salut_discos_windows() {
    ParellLectura<std::vector<SalutDisc>> r;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.error = NOMES_WINDOWS;
            return r;
        }
        r = llegir_sobre_llista_ps<SalutDisc>(
            regles_ps_propies(QStringLiteral("Windows ha trigat massa a respondre.")), SCRIPT_SALUT, 45,
            "Disks", QStringLiteral("Windows ha retornat un format de discos inesperat."),
            nomes_objectes<SalutDisc>(&salut_disc_de_json));
        std::stable_sort(r.dades.begin(), r.dades.end(), [](const SalutDisc& a, const SalutDisc& b) {
            return std::tuple(a.friendly_name.toLower(), a.serial_number.toLower()) <
                   std::tuple(b.friendly_name.toLower(), b.serial_number.toLower());
        });
    } catch (...) {
        r.dades.clear();
        r.error = text_error_actual();
    }
    return r;
}

ParellLectura<std::vector<DiscFisicWindows>> llegir_mapa_discos_errors_windows() {
    ParellLectura<std::vector<DiscFisicWindows>> r;
    try {
        r = llegir_sobre_llista_ps<DiscFisicWindows>(
            sempre_objecte(regles_ps_compartides(30)), SCRIPT_MAPA, 30, "Disks",
            QStringLiteral("Windows ha retornat un format de discos inesperat."),
            nomes_objectes<DiscFisicWindows>(&disc_fisic_de_json));
        // Get-Disk's own failure leaves no map at all: no number may be taken for none.
        if (r.error) r.dades.clear();
        std::stable_sort(
            r.dades.begin(), r.dades.end(),
            [](const DiscFisicWindows& a, const DiscFisicWindows& b) { return a.number < b.number; });
    } catch (...) {
        r.dades.clear();
        r.error = text_error_actual();
    }
    return r;
}

ParellLectura<std::vector<SalutDisc>> llegir_salut_discos_amb_temperatures() {
    auto r = llegir_salut_discos_windows();
    if (!r.error) enriquir_temperatures_directes(r.dades);
    return r;
}

// ---- Direct temperature ----------------------------------------------------------------

std::optional<int> normalitzar_valor_temperatura_windows(const json& valor) {
    const std::optional<long long> n = enter_de_json(valor);
    if (!n || *n == -32768 || *n < -100 || *n > 200) return std::nullopt;
    return static_cast<int>(*n);
}

std::optional<int> normalitzar_valor_temperatura_windows(std::optional<double> valor) {
    if (!valor || !std::isfinite(*valor)) return std::nullopt;
    return normalitzar_valor_temperatura_windows(json(*valor));
}

ParellLectura<std::optional<LecturaTemperaturaDisc>> descodificar_temperatura_disc(
    const std::vector<std::uint8_t>& d) {
    ParellLectura<std::optional<LecturaTemperaturaDisc>> r;
    if (d.size() < 24) {
        r.error = QStringLiteral("Windows ha retornat massa poques dades.");
        return r;
    }
    LecturaTemperaturaDisc l;
    l.version = u32(d, 0);
    l.size = u32(d, 4);
    const int critic = i16(d, 8);
    const int avis = i16(d, 10);
    const unsigned n = u16(d, 12);
    for (unsigned i = 0; i < n; ++i) {
        const std::size_t base = 24 + 16 * static_cast<std::size_t>(i);
        if (base + 16 > d.size()) break;
        l.sensors.push_back({u16(d, base), i16(d, base + 2), i16(d, base + 4), i16(d, base + 6)});
    }
    if (!l.sensors.empty()) {
        auto principal = std::find_if(l.sensors.begin(), l.sensors.end(),
                                      [](const SensorTemperaturaDisc& s) { return s.index == 0; });
        if (principal == l.sensors.end()) principal = l.sensors.begin();
        l.temperature = sense_zero(normalitzar_valor_temperatura_windows(json(principal->temperature)));
    }
    l.warning = sense_zero(normalitzar_valor_temperatura_windows(json(avis)));
    l.critical = sense_zero(normalitzar_valor_temperatura_windows(json(critic)));
    if (l.warning && l.critical && *l.critical < *l.warning) {
        l.warning.reset();
        l.critical.reset();
    }
    r.dades = l;
    return r;
}

ParellLectura<std::optional<LecturaTemperaturaDisc>> llegir_temperatura_directa_windows(
    const QString& device_id) {
    ParellLectura<std::optional<LecturaTemperaturaDisc>> r;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.error = NOMES_WINDOWS;
            return r;
        }
        bool ok = false;
        const uint n = device_id.trimmed().toUInt(&ok);
        if (!ok) {
            r.error = QStringLiteral("DeviceId no vàlid.");
            return r;
        }
        using Estat = plataforma::ConsultaTemperaturaDisc::Estat;
        const plataforma::ConsultaTemperaturaDisc c =
            plataforma::TemperaturaDisc::actual().consultar(n, LIMIT_CONSULTA_DIRECTA);
        switch (c.estat) {
            case Estat::Respost:
                return descodificar_temperatura_disc(c.dades);
            case Estat::NoObert:
                r.error = QStringLiteral("No s'ha pogut obrir %1. WinError %2.")
                              .arg(qs(plataforma::ruta_disc_fisic(n)))
                              .arg(c.codi);
                break;
            case Estat::NoSuportat:
                r.error = QStringLiteral("Consulta directa no suportada. WinError %1.").arg(c.codi);
                break;
            case Estat::TempsEsgotat:
                r.error =
                    QStringLiteral("El disc no ha respost a la consulta directa en %1 segons.")
                        .arg(
                            std::chrono::duration_cast<std::chrono::seconds>(LIMIT_CONSULTA_DIRECTA).count());
                break;
            case Estat::NoDisponible:
                r.error = NOMES_WINDOWS;
                break;
        }
    } catch (...) {
        r.dades.reset();
        r.error = text_error_actual();
    }
    return r;
}

std::vector<SalutDisc>& enriquir_temperatures_directes(std::vector<SalutDisc>& discs) {
    for (SalutDisc& d : discs) {
        const std::optional<int> comptador = sense_zero(normalitzar_valor_temperatura_windows(d.temperature));
        d.temperature_reliability = comptador;
        d.temperature = comptador ? std::optional<double>(*comptador) : std::nullopt;
        d.temperature_source = comptador ? FONT_COMPTADOR : FONT_NO_DISPONIBLE;
        d.temperature_direct.reset();
        d.temperature_warning.reset();
        d.temperature_critical.reset();
        d.temperature_note.clear();
        if (d.device_id.isEmpty()) {
            d.temperature_note = QStringLiteral("Sense DeviceId per contrastar.");
            continue;
        }
        const auto directa = llegir_temperatura_directa_windows(d.device_id);
        if (directa.error || !directa.dades) {
            d.temperature_note = directa.error.value_or(QString());
            continue;
        }
        const LecturaTemperaturaDisc& l = *directa.dades;
        d.temperature_direct = l.temperature;
        d.temperature_warning = l.warning;
        d.temperature_critical = l.critical;
        if (!l.temperature) continue;
        d.temperature = *l.temperature;
        d.temperature_source = FONT_CONSULTA_DIRECTA;
        if (!comptador) {
            d.temperature_note = QStringLiteral("Temperatura obtinguda per consulta directa.");
        } else if (std::abs(*comptador - *l.temperature) <= 2) {
            d.temperature_note =
                QStringLiteral("Coincideix amb el comptador Windows (%1 °C).").arg(*comptador);
        } else {
            d.temperature_note =
                QStringLiteral(
                    "NO coincideix amb el comptador Windows (%1 °C). Vardel prioritza la consulta directa.")
                    .arg(*comptador);
        }
    }
    return discs;
}

// ---- Criterion -------------------------------------------------------------------------

CriteriSalutDisc criteri_salut_disc(const SalutDisc& d) {
    const QString salut = d.health_status.trimmed().toLower();
    const bool saludable = es_un_de(salut, {"healthy", "ok"});
    // "Unknown" is Windows saying that it could not tell: as missing as no text at all.
    const bool salut_desconeguda = salut.isEmpty() || salut == QLatin1StringView("unknown");
    if (!salut_desconeguda && !saludable) {
        return {QStringLiteral("REVISAR"),
                QStringLiteral("Windows informa estat de salut «%1».").arg(d.health_status.trimmed())};
    }
    // Each item counts: "OK, Predictive Failure" is not OK.
    QStringList items = d.operational_statuses;
    if (items.isEmpty() && !d.operational_status.trimmed().isEmpty()) {
        items = d.operational_status.split(u',', Qt::SkipEmptyParts);
    }
    for (const QString& item : items) {
        const QString i = item.trimmed().toLower();
        if (!i.isEmpty() && !es_un_de(i, {"ok", "online", "healthy"})) {
            return {QStringLiteral("REVISAR"), QStringLiteral("Estat operatiu informat per Windows: %1.")
                                                   .arg(d.operational_status.trimmed())};
        }
    }
    const std::optional<int> t = normalitzar_valor_temperatura_windows(d.temperature);
    const std::optional<int> avis = renormalitzar(d.temperature_warning);
    const std::optional<int> critic = renormalitzar(d.temperature_critical);
    if (t && critic && *t >= *critic) {
        return {QStringLiteral("REVISAR"),
                QStringLiteral("Temperatura %1 °C al nivell crític informat pel disc (%2 °C).")
                    .arg(t.value_or(0))
                    .arg(critic.value_or(0))};
    }
    if (t && avis && *t >= *avis) {
        return {QStringLiteral("VIGILAR"),
                QStringLiteral("Temperatura %1 °C arriba al llindar d'avís del disc (%2 °C).")
                    .arg(t.value_or(0))
                    .arg(avis.value_or(0))};
    }
    if (d.read_errors_total && *d.read_errors_total > 0) {
        return {
            QStringLiteral("VIGILAR"),
            QStringLiteral("Windows informa %1 errors totals de lectura.").arg(numero(*d.read_errors_total))};
    }
    if (d.write_errors_total && *d.write_errors_total > 0) {
        return {QStringLiteral("VIGILAR"), QStringLiteral("Windows informa %1 errors totals d'escriptura.")
                                               .arg(numero(*d.write_errors_total))};
    }
    if (d.wear && *d.wear >= 90) {
        return {QStringLiteral("VIGILAR"),
                QStringLiteral("Indicador de desgast informat: %1.").arg(numero(*d.wear))};
    }
    if (saludable && t && !avis && !critic) {
        return {QStringLiteral("BÉ"),
                QStringLiteral(
                    "Windows informa que el disc està saludable. La temperatura es mostra, però no s'usa "
                    "sola per generar alarma perquè no tenim els llindars del dispositiu.")};
    }
    if (saludable)
        return {QStringLiteral("BÉ"), QStringLiteral("Windows informa que el disc està saludable.")};
    return {CRITERI_INFO_INCOMPLETA,
            QStringLiteral("Windows no dona prou dades per afirmar que el disc està bé.")};
}

}  // namespace vardel
