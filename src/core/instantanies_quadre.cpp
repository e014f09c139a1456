#include "core/instantanies_quadre.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "comu/ajudants_windows.h"
#include "comu/emmascarament.h"
#include "comu/format.h"
#include "comu/hora_w32tm.h"
#include "comu/json.h"
#include "comu/reinici_pendent.h"
#include "comu/rellotge.h"
#include "comu/seguretat_windows.h"
#include "comu/text.h"
#include "core/sondes_estat.h"
#include "plataforma/entorn.h"
#include "plataforma/sistema_info.h"

namespace vardel {

namespace {

QString text_volum_bitlocker(const json& valor) {
    // Enums may arrive as their numbers when the script could not turn them into names.
    if (const auto n = enter_de_json(valor); n && !valor.is_string()) {
        switch (*n) {
            case 0:
                return QStringLiteral("FullyDecrypted");
            case 1:
                return QStringLiteral("FullyEncrypted");
            case 2:
                return QStringLiteral("EncryptionInProgress");
            case 3:
                return QStringLiteral("DecryptionInProgress");
            case 4:
                return QStringLiteral("EncryptionPaused");
            case 5:
                return QStringLiteral("DecryptionPaused");
            default:
                return QString::number(*n);
        }
    }
    return text_de_json(valor).trimmed();
}

QString text_proteccio_cmdlet(const json& valor) {
    if (const auto n = enter_de_json(valor); n && !valor.is_string()) {
        switch (*n) {
            case 0:
                return QStringLiteral("Off");
            case 1:
                return QStringLiteral("On");
            default:
                return QStringLiteral("Unknown");
        }
    }
    return text_de_json(valor).trimmed();
}

QString paraula_conversio(std::optional<long long> codi) {
    switch (codi.value_or(-1)) {
        case 0:
            return QStringLiteral("Desxifrat complet");
        case 1:
            return QStringLiteral("Xifrat complet");
        case 2:
            return QStringLiteral("Xifrant");
        case 3:
            return QStringLiteral("Desxifrant");
        case 4:
            return QStringLiteral("Xifrat en pausa");
        case 5:
            return QStringLiteral("Desxifrat en pausa");
        default:
            return QStringLiteral("Estat de xifrat desconegut");
    }
}

QString text_percentatge(const json& valor) {
    const auto r = real_de_json(valor);
    if (!r) return {};
    return QStringLiteral(" · ") + numero_curt(*r) + u'%';
}

double segons_rellotge() {
    return static_cast<double>(Rellotge::actual().ara().toMSecsSinceEpoch()) / 1000.0;
}

long long arrodonit(double v) {
    return static_cast<long long>(std::nearbyint(v));
}

bool es_lletra_o_xifra(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

}  // namespace

QString text_nivell_quadre(NivellQuadre nivell) {
    switch (nivell) {
        case NivellQuadre::OK:
            return QStringLiteral("OK");
        case NivellQuadre::VIGILAR:
            return QStringLiteral("VIGILAR");
        case NivellQuadre::ATENCIO:
            return QStringLiteral("ATENCIO");
        case NivellQuadre::INCOMPLET:
            return QStringLiteral("INCOMPLET");
    }
    return QStringLiteral("INCOMPLET");
}

const QString SCRIPT_ESTAT_LENT = QStringLiteral(
    "$r=[ordered]@{Defender=$null;Firewall=$null;PendingReboot=$false;BitLocker=$null;DiskHealth=$null;"
    "Devices=$null};"
    "try{$m=Get-MpComputerStatus -ErrorAction Stop;"
    "if($m){$r.Defender=[bool]($m.AntivirusEnabled -eq $true -and $m.RealTimeProtectionEnabled -eq "
    "$true)}}catch{};"
    "try{$p=@(Get-NetFirewallProfile -PolicyStore ActiveStore -ErrorAction Stop);"
    "if($p.Count -gt 0){$r.Firewall=@($p|ForEach-Object{[ordered]@{Name=[string]$_.Name;"
    "Enabled=[string]$_.Enabled}})}}catch{};"
    "try{if((Test-Path -LiteralPath 'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based "
    "Servicing\\RebootPending')"
    " -or (Test-Path -LiteralPath 'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto "
    "Update\\RebootRequired'))"
    "{$r.PendingReboot=$true}else{$v=(Get-ItemProperty -LiteralPath "
    "'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager'"
    " -Name PendingFileRenameOperations -ErrorAction SilentlyContinue).PendingFileRenameOperations;"
    "if($v){$r.PendingReboot=$true}}}catch{};"
    "$d=$env:SystemDrive;"
    "try{$b=Get-BitLockerVolume -MountPoint $d -ErrorAction Stop|Select-Object -First 1;"
    "if($b){$r.BitLocker=[ordered]@{Source='cmdlet';ProtectionStatus=[string]$b.ProtectionStatus;"
    "VolumeStatus=[string]$b.VolumeStatus;EncryptionPercentage=$b.EncryptionPercentage}}}catch{};"
    "if($null -eq $r.BitLocker){try{$e=Get-CimInstance -Namespace "
    "root/CIMV2/Security/MicrosoftVolumeEncryption"
    " -ClassName Win32_EncryptableVolume -ErrorAction Stop|Where-Object{$_.DriveLetter -eq $d}|Select-Object "
    "-First 1;"
    "if($e){$ps=Invoke-CimMethod -InputObject $e -MethodName GetProtectionStatus -ErrorAction Stop;"
    "$cs=Invoke-CimMethod -InputObject $e -MethodName GetConversionStatus -ErrorAction Stop;"
    "$r.BitLocker=[ordered]@{Source='cim';ProtectionStatus=$ps.ProtectionStatus;ConversionStatus=$cs."
    "ConversionStatus;"
    "EncryptionPercentage=$cs.EncryptionPercentage}}}catch{}};"
    "try{$k=@(Get-PhysicalDisk -ErrorAction Stop);if($k.Count -gt 0){"
    "$x=@($k|Where-Object{[string]$_.HealthStatus -ne 'Healthy'}|ForEach-Object{[string]$_.HealthStatus});"
    "if($x.Count -eq 0){$r.DiskHealth='Healthy'}else{$r.DiskHealth=$x -join ', '}}}catch{};"
    "try{$r.Devices=@(Get-CimInstance -ClassName Win32_PnPEntity -ErrorAction Stop|ForEach-Object{"
    "[ordered]@{Present=$_.Present;ConfigManagerErrorCode=$_.ConfigManagerErrorCode}})}catch{};"
    "$r|ConvertTo-Json -Depth 4 -Compress");

namespace {

std::optional<QString> text_bitlocker(const json& valor) {
    if (valor.is_string()) {
        const QString text = text_de_json(valor).trimmed();
        if (text.isEmpty()) return std::nullopt;
        return text;
    }
    if (!valor.is_object()) return std::nullopt;
    const QString proteccio = QStringLiteral("Protecció ");
    if (text_json(valor, "Source") == QStringLiteral("cim") || valor.contains("ConversionStatus")) {
        const auto p = enter_json(valor, "ProtectionStatus");
        const QString paraula = p == 0   ? QStringLiteral("OFF")
                                : p == 1 ? QStringLiteral("ON")
                                         : QStringLiteral("DESCONEGUDA");
        return proteccio + paraula + QStringLiteral(" · ") +
               paraula_conversio(enter_json(valor, "ConversionStatus")) +
               text_percentatge(camp_json(valor, "EncryptionPercentage"));
    }
    const QString p = text_proteccio_cmdlet(camp_json(valor, "ProtectionStatus"));
    const QString v = text_volum_bitlocker(camp_json(valor, "VolumeStatus"));
    if (p.isEmpty() && v.isEmpty()) return std::nullopt;
    return proteccio + p + QStringLiteral(" · ") + v +
           text_percentatge(camp_json(valor, "EncryptionPercentage"));
}

}  // namespace

// What the script printed may hold anything: no recovery password or product key leaves.
std::optional<QString> _dash_text_bitlocker(const json& valor) {
    const auto text = text_bitlocker(valor);
    if (!text) return std::nullopt;
    return emmascarar_secrets(*text);
}

void _dash_aplicar_json_lent(const json& valor, InstantaniaLenta& slow) {
    if (!valor.is_object()) return;
    slow.defender = bool_json(valor, "Defender");
    slow.firewall = _dash_tallafoc_actiu(camp_json(valor, "Firewall"));
    slow.firewall_off = _dash_tallafoc_desactivat(camp_json(valor, "Firewall"));
    slow.pending_reboot = bool_json(valor, "PendingReboot");
    slow.bitlocker = _dash_text_bitlocker(camp_json(valor, "BitLocker"));
    const QString salut = text_json(valor, "DiskHealth").trimmed();
    slow.disk_health = salut.isEmpty() ? std::nullopt : std::optional<QString>(salut);
    slow.device_errors = _dash_errors_dispositius(camp_json(valor, "Devices"));
}

std::optional<bool> _dash_tallafoc_actiu(const json& perfils) {
    if (!perfils.is_array() && !perfils.is_object()) return std::nullopt;
    const std::vector<json> llista = llista_json(perfils);
    if (llista.empty()) return std::nullopt;
    return std::all_of(llista.begin(), llista.end(),
                       [](const json& p) { return perfil_tallafoc_actiu(camp_json(p, "Enabled")); });
}

bool _dash_tallafoc_desactivat(const json& perfils) {
    if (!perfils.is_array() && !perfils.is_object()) return false;
    const std::vector<json> llista = llista_json(perfils);
    return std::any_of(llista.begin(), llista.end(), [](const json& p) {
        const json& e = camp_json(p, "Enabled");
        return e.is_string() && text_de_json(e).trimmed().compare(u"False", Qt::CaseInsensitive) == 0;
    });
}

// Win32_PnPEntity also lists every device Windows remembers but cannot see now (Present false,
// code 45): only a device that is there can be a device with an error.
std::optional<long long> _dash_errors_dispositius(const json& dispositius) {
    if (!dispositius.is_array() && !dispositius.is_object()) return std::nullopt;
    const std::vector<json> llista = llista_json(dispositius);
    // A computer without a single Plug and Play device has not been read.
    if (llista.empty()) return std::nullopt;
    long long n = 0;
    for (const json& d : llista) {
        if (bool_json(d, "Present") == false) continue;
        if (enter_json(d, "ConfigManagerErrorCode").value_or(0) != 0) ++n;
    }
    return n;
}

InstantaniaLenta _dash_slow_status_windows() {
    InstantaniaLenta slow;
    if (!plataforma::Entorn::actual().es_windows()) return slow;

    try {
        const ResultatSonda r = _dash_powershell(SCRIPT_ESTAT_LENT, 25);
        if (r.codi == 0 && !r.text.isEmpty()) {
            const QByteArray utf8 = r.text.toUtf8();
            if (const auto valor = analitzar_json_entre_text(utf8)) {
                _dash_aplicar_json_lent(*valor, slow);
            }
        }
    } catch (const std::exception&) {
        // Nothing else is filled yet: drop whatever the script half gave.
        slow = InstantaniaLenta{};
    }

    try {
        const auto reinici = llegir_reinici_pendent_windows();
        slow.pending_reboot = reinici.dades.pending;
        slow.pending_reboot_signals = reinici.dades.signals;
        slow.pending_reboot_read_errors = reinici.dades.read_errors;
    } catch (const std::exception& e) {
        slow.pending_reboot = std::nullopt;
        slow.pending_reboot_signals.clear();
        slow.pending_reboot_read_errors = QStringList{qs(e.what())};
    }

    try {
        const QStringList w32tm{qs(plataforma::ruta_eina_sistema("w32tm.exe")), QStringLiteral("/query"),
                                QStringLiteral("/status")};
        if (!w32tm.front().isEmpty()) {
            const ResultatSonda primera = _dash_run(w32tm, 10);
            if (primera.codi == 0 && !primera.text.isEmpty()) {
                // A text that is no status report leaves the clock unread, not good.
                std::optional<bool> sincronitzada = hora_sincronitzada_w32tm(primera.text);
                if (sincronitzada == false) {
                    Rellotge::actual().dormir(std::chrono::milliseconds(1500));
                    const ResultatSonda segona = _dash_run(w32tm, 10);
                    if (segona.codi == 0 && !segona.text.isEmpty()) {
                        if (const auto de_nou = hora_sincronitzada_w32tm(segona.text)) sincronitzada = de_nou;
                    }
                }
                slow.time_sync = sincronitzada;
            }
        }
    } catch (const std::exception&) {
        slow.time_sync = std::nullopt;
    }

    try {
        const LecturaDefenderConfirmada d = _dash_defender_confirmat_windows();
        slow.defender = d.ok;
        slow.defender_state = d.state.isEmpty() ? QStringLiteral("NO_DATA") : d.state;
        slow.defender_detail = d.detail.isEmpty() ? QStringLiteral("sense dada") : d.detail;
        slow.defender_retried = d.retried;
        slow.defender_retry_needed = d.retry_needed;
        slow.defender_retry_after_ms = d.retry_after_ms;
        slow.defender_other_antivirus = d.other_antivirus;
    } catch (const std::exception&) {
        const InstantaniaLenta buida;
        slow.defender = buida.defender;
        slow.defender_state = buida.defender_state;
        slow.defender_detail = buida.defender_detail;
    }
    return slow;
}

namespace {

std::mutex& mutex_cpu_viu() {
    static std::mutex m;
    return m;
}

plataforma::MostrejadorCpu& mostrejador_viu() {
    static plataforma::MostrejadorCpu m;
    return m;
}

}  // namespace

InstantaniaViva _dash_live_snapshot(
    std::optional<std::pair<unsigned long long, unsigned long long>> previous_net,
    std::optional<double> previous_time) {
    InstantaniaViva live;
    live.net_time = segons_rellotge();
    const plataforma::SistemaInfo& info = plataforma::SistemaInfo::actual();
    // Without the facility nothing was read, the network included: unknown, not absent.
    try {
        if (!info.disponible()) {
            live.net_error = true;
            return live;
        }
    } catch (const std::exception&) {
        live.net_error = true;
        return live;
    }

    try {
        const std::lock_guard<std::mutex> bloqueig(mutex_cpu_viu());
        live.cpu = mostrejador_viu().mostrejar();
    } catch (const std::exception&) {
    }
    try {
        if (const auto m = info.memoria(); m.ok()) live.ram = m.valor->percentatge;
    } catch (const std::exception&) {
    }
    try {
        const std::string arrel = u8(arrel_sistema_vardel());
        if (const auto u = info.us_disc(arrel); u.ok()) {
            live.disk_total = static_cast<long long>(u.valor->total);
            live.disk_free = static_cast<long long>(u.valor->lliure);
            // Used over used plus free: on Windows that is (total - free) / total, and where
            // a file system keeps space that is neither (reserved blocks, shared hosts) it
            // still matches what the main window and df show.
            live.disk_percent = u.valor->total > 0 ? u.valor->percentatge : 0.0;
        }
    } catch (const std::exception&) {
    }
    try {
        if (const auto b = info.bateria(); b.ok() && b.valor->has_value()) {
            live.battery = (*b.valor)->percentatge;
            live.plugged = (*b.valor)->endollat;
        }
    } catch (const std::exception&) {
    }
    try {
        if (const auto c = info.comptadors_xarxa(); c.ok()) {
            live.net_counter = std::make_pair(static_cast<unsigned long long>(c.valor->bytes_rebuts),
                                              static_cast<unsigned long long>(c.valor->bytes_enviats));
            if (previous_net && previous_time) {
                const double interval = std::max(0.2, live.net_time - *previous_time);
                const auto [rebuts, enviats] = *live.net_counter;
                const double baixada =
                    rebuts >= previous_net->first ? static_cast<double>(rebuts - previous_net->first) : 0.0;
                const double pujada = enviats >= previous_net->second
                                          ? static_cast<double>(enviats - previous_net->second)
                                          : 0.0;
                live.net_down = baixada / interval;
                live.net_up = pujada / interval;
            }
        }
    } catch (const std::exception&) {
    }
    try {
        const auto interficies = info.interficies();
        if (!interficies.ok()) {
            live.net_error = true;
        } else {
            for (const auto& i : *interficies.valor) {
                if (!i.activa || !plataforma::interficie_compta_com_a_xarxa(i)) continue;
                if (std::any_of(i.ipv4.begin(), i.ipv4.end(), plataforma::ipv4_util)) {
                    live.net_active = true;
                    break;
                }
            }
        }
    } catch (const std::exception&) {
        live.net_error = true;
        live.net_active = false;
    }
    return live;
}

bool _dash_bitlocker_off(const std::optional<QString>& value) {
    if (!value) return false;
    const QString baix = value->trimmed().toLower();
    for (const char16_t* marca :
         {u"protecció off", u"proteccio off", u"protection off", u"protectionstatus off",
          u"protectionstatusoff", u"desactivado", u"desactivat", u"suspended", u"suspesa", u"suspendida"}) {
        if (baix.contains(QString::fromUtf16(marca))) return true;
    }
    for (qsizetype pos = baix.indexOf(QStringLiteral("off")); pos >= 0;
         pos = baix.indexOf(QStringLiteral("off"), pos + 1)) {
        const bool abans = pos > 0 && es_lletra_o_xifra(baix[pos - 1]);
        const bool despres = pos + 3 < baix.size() && es_lletra_o_xifra(baix[pos + 3]);
        if (!abans && !despres) return true;
    }
    QString net;
    for (QChar c : baix) {
        if (es_lletra_o_xifra(c)) net += c;
    }
    return net == QStringLiteral("off") || net == QStringLiteral("0") ||
           net == QStringLiteral("protectionoff") || net == QStringLiteral("protectionstatusoff");
}

AvaluacioQuadre avaluar_quadre_vardel(const InstantaniaViva& live, const VistaLentaQuadre& slow,
                                      int cpu_high_count) {
    const QString atencio = QStringLiteral("ATENCIO");
    const QString vigilar = QStringLiteral("VIGILAR");
    std::vector<AvisQuadre> avisos;
    const auto afegir = [&](const QString& nivell, const QString& text, const char* modul) {
        avisos.push_back({nivell, text, QString::fromLatin1(modul)});
    };

    if (slow.temperature && std::isfinite(*slow.temperature)) {
        const double t = *slow.temperature;
        if (t >= 95) {
            afegir(atencio, QStringLiteral("Temperatura molt alta: %1 °C").arg(arrodonit(t)), "maquinari");
        } else if (t >= 85) {
            afegir(vigilar, QStringLiteral("Temperatura alta: %1 °C").arg(arrodonit(t)), "maquinari");
        }
    }
    if (live.ram && *live.ram >= 92) {
        afegir(vigilar, QStringLiteral("Memòria RAM molt carregada: %1%").arg(arrodonit(*live.ram)),
               "processos");
    }
    if (live.disk_free && live.disk_total && *live.disk_total > 0) {
        const double lliure = static_cast<double>(*live.disk_free);
        const double total = static_cast<double>(*live.disk_total);
        if (lliure < total * 0.07 || lliure < 10737418240.0) {
            afegir(
                atencio,
                QStringLiteral("Queda poc espai a C: ") + bytes_humans(lliure) + QStringLiteral(" lliures"),
                "espai");
        } else if (lliure < total * 0.15 || lliure < 26843545600.0) {
            afegir(vigilar,
                   QStringLiteral("Espai de C: per vigilar: ") + bytes_humans(lliure) +
                       QStringLiteral(" lliures"),
                   "espai");
        }
    }
    if (live.battery && *live.battery <= 15 && live.plugged != true) {
        afegir(vigilar, QStringLiteral("Bateria baixa: %1%").arg(arrodonit(*live.battery)), "bateria");
    }
    if (cpu_high_count >= 5 && live.cpu) {
        afegir(vigilar, QStringLiteral("CPU alta de manera sostinguda: %1%").arg(arrodonit(*live.cpu)),
               "processos");
    }
    const QString estat = slow.defender_state.trimmed().toUpper();
    if (estat == DEFENDER_PASSIVE) {
        afegir(vigilar, QStringLiteral("Defender està en mode passiu"), "seguretat");
    } else if (estat == DEFENDER_REALTIME_OFF) {
        afegir(atencio, QStringLiteral("Defender té la protecció en temps real desactivada"), "seguretat");
    } else if (estat == DEFENDER_SERVICE_STOPPED) {
        afegir(atencio, QStringLiteral("El servei principal de Defender no està actiu"), "seguretat");
    } else if (estat == DEFENDER_DISABLED) {
        afegir(atencio, QStringLiteral("Microsoft Defender Antivirus apareix desactivat"), "seguretat");
    }
    if (slow.firewall == false)
        afegir(atencio,
               slow.firewall_off ? QStringLiteral("Hi ha algun perfil del tallafoc desactivat")
                                 : QStringLiteral("Hi ha algun perfil del tallafoc que Windows no confirma actiu"),
               "seguretat");
    if (_dash_bitlocker_off(slow.bitlocker)) {
        afegir(vigilar, QStringLiteral("BitLocker: protecció desactivada o suspesa"), "bitlocker_detall");
    }
    if (slow.pending_reboot == true)
        afegir(vigilar, QStringLiteral("Windows té un reinici pendent"), "reinici");
    if (slow.time_sync == false)
        afegir(vigilar, QStringLiteral("L'hora de Windows no està ben sincronitzada"), "hora");
    if (slow.disk_health && !slow.disk_health->trimmed().isEmpty() &&
        slow.disk_health->trimmed().toLower() != QStringLiteral("healthy")) {
        afegir(atencio, QStringLiteral("Salut física del disc: ") + *slow.disk_health, "salut_disc");
    }
    if (slow.device_errors && *slow.device_errors > 0) {
        afegir(vigilar, QStringLiteral("Dispositius amb codi d'error: %1").arg(*slow.device_errors),
               "dispositius");
    }
    // A network reading that failed is unknown, not "no network".
    if (!live.net_active && !live.net_error) {
        afegir(vigilar, QStringLiteral("No es veu cap interfície de xarxa activa amb IPv4"), "xarxa");
    }

    AvaluacioQuadre resultat;
    const bool hi_ha_atencio =
        std::any_of(avisos.begin(), avisos.end(), [&](const AvisQuadre& a) { return a.level == atencio; });
    if (hi_ha_atencio) {
        resultat.level = NivellQuadre::ATENCIO;
        resultat.summary = QStringLiteral("ATENCIÓ · Hi ha alguna cosa que convé mirar.");
        resultat.alerts = std::move(avisos);
        return resultat;
    }
    if (!avisos.empty()) {
        resultat.level = NivellQuadre::VIGILAR;
        resultat.summary = QStringLiteral("%1 cosa/es per revisar · Cap canvi automàtic.").arg(avisos.size());
        resultat.alerts = std::move(avisos);
        return resultat;
    }
    const bool falta = !slow.defender || !slow.firewall || !slow.pending_reboot || !slow.disk_health ||
                       slow.disk_health->trimmed().isEmpty() || !slow.device_errors || !slow.time_sync ||
                       live.net_error;
    if (falta) {
        resultat.level = NivellQuadre::INCOMPLET;
        resultat.summary = QStringLiteral("COMPROVACIÓ INCOMPLETA · Encara no puc dir que tot està bé.");
        return resultat;
    }
    resultat.level = NivellQuadre::OK;
    resultat.summary = QStringLiteral("PC EN BON ESTAT · Jo ho deixaria així.");
    return resultat;
}

}  // namespace vardel
