#include "core/sondes_estat.h"

#include <chrono>
#include <cmath>
#include <mutex>

#include "comu/format.h"
#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

namespace {

struct MarcaDefender {
    std::mutex mutex;
    // When the current run of doubtful readings began (the program's monotonic clock, so
    // that a clock resync cannot stretch or cut the wait).
    std::optional<std::chrono::steady_clock::time_point> pendent_des_de;
    // The doubtful state the last wait confirmed; it stays confirmed until another state.
    std::optional<QString> confirmat;
};

MarcaDefender& marca() {
    static MarcaDefender m;
    return m;
}

constexpr int ESPERA_CONFIRMACIO_MS = 8000;
constexpr int REINTENT_MINIM_MS = 500;

}  // namespace

const QString SCRIPT_DEFENDER = QStringLiteral(
    "$r=[ordered]@{Status=$null;WinDefendService=$null;AntivirusProducts=$null;AntivirusError=$null};"
    "try{$s=Get-MpComputerStatus -ErrorAction Stop;"
    "if($s){$r.Status=[ordered]@{AntivirusEnabled=$s.AntivirusEnabled;"
    "RealTimeProtectionEnabled=$s.RealTimeProtectionEnabled;AMServiceEnabled=$s.AMServiceEnabled;"
    "AMRunningMode=[string]$s.AMRunningMode}}}catch{};"
    "try{$r.WinDefendService=[string](Get-Service -Name WinDefend -ErrorAction Stop).Status}catch{};"
    "try{$r.AntivirusProducts=@(Get-CimInstance -Namespace root/SecurityCenter2 -ClassName AntiVirusProduct "
    "-ErrorAction Stop|ForEach-Object{[ordered]@{displayName=[string]$_.displayName;"
    "productState=$_.productState;pathToSignedProductExe=[string]$_.pathToSignedProductExe}})}"
    "catch{$r.AntivirusError=[string]$_.Exception.Message;if(-not $r.AntivirusError){"
    "$r.AntivirusError='Get-CimInstance ha fallat.'}};"
    "$r|ConvertTo-Json -Depth 4 -Compress");

namespace {

// Windows PowerShell may wrap a list as {"value": [...], "Count": n}; a lone product may
// come unwrapped.
std::vector<ProducteAntivirus> productes_de_json(const nlohmann::json& productes) {
    const json* llista = &productes;
    if (productes.is_object() && camp_json(productes, "value").is_array()) llista = &productes["value"];
    std::vector<ProducteAntivirus> sortida;
    if (!llista->is_array() && !llista->is_object()) return sortida;
    for (const json& p : llista_json(*llista)) {
        if (!p.is_object()) continue;
        ProducteAntivirus producte;
        producte.name = text_json(p, "displayName");
        producte.product_state = enter_json(p, "productState").value_or(0);
        producte.product_exe = text_json(p, "pathToSignedProductExe");
        sortida.push_back(std::move(producte));
    }
    return sortida;
}

}  // namespace

QStringList _dash_altres_antivirus_actius(const nlohmann::json& productes) {
    try {
        return altres_antivirus_actius(productes_de_json(productes));
    } catch (const std::exception&) {
        return {};
    }
}

LecturaDefender _dash_classificar_defender_windows(const nlohmann::json& data) {
    try {
        if (!data.is_object()) return {};
        FetsDefender fets;
        fets.servei = text_json(data, "WinDefendService").trimmed();
        const json& status = camp_json(data, "Status");
        fets.estat_llegit = status.is_object();
        fets.mode = text_json(status, "AMRunningMode").trimmed();
        fets.antivirus = bool_json(status, "AntivirusEnabled");
        fets.temps_real = bool_json(status, "RealTimeProtectionEnabled");
        fets.servei_antimalware = bool_json(status, "AMServiceEnabled");
        fets.productes = productes_de_json(camp_json(data, "AntivirusProducts"));
        LecturaDefender l = classificar_fets_defender(fets);
        // Defender off is no fault while another product protects; unread, that stays unknown.
        if (!text_json(data, "AntivirusError").trimmed().isEmpty() && l.state != DEFENDER_ACTIVE &&
            l.state != DEFENDER_OTHER_ANTIVIRUS)
            l.detail += QStringLiteral(" · Centre de seguretat no llegit");
        return l;
    } catch (const std::exception&) {
        return {};
    }
}

LecturaDefender _dash_llegir_defender_windows() {
    LecturaDefender inici;
    try {
        if (!plataforma::Entorn::actual().es_windows()) return inici;
        const ResultatSonda r = _dash_powershell(SCRIPT_DEFENDER, 12);
        if (r.codi != 0 || r.text.isEmpty()) return inici;
        const QByteArray utf8 = r.text.toUtf8();
        const auto valor = analitzar_json_entre_text(utf8);
        if (!valor) return inici;
        return _dash_classificar_defender_windows(*valor);
    } catch (const std::exception&) {
        return inici;
    }
}

LecturaDefenderConfirmada _dash_defender_confirmat_windows() {
    LecturaDefenderConfirmada resposta;
    LecturaDefender lectura;
    try {
        // The child runs before the lock is taken: the lock never waits for PowerShell.
        lectura = _dash_llegir_defender_windows();
    } catch (const std::exception&) {
        lectura = LecturaDefender{};
    }
    static_cast<LecturaDefender&>(resposta) = lectura;
    MarcaDefender& m = marca();
    const std::lock_guard<std::mutex> bloqueig(m.mutex);
    if (lectura.state == DEFENDER_ACTIVE || lectura.state == DEFENDER_OTHER_ANTIVIRUS) {
        m.pendent_des_de.reset();
        m.confirmat.reset();
        return resposta;
    }
    if (m.confirmat) {
        if (*m.confirmat == lectura.state) {
            resposta.retried = true;
            return resposta;
        }
        m.confirmat.reset();
        m.pendent_des_de.reset();
    }
    const auto ara = Rellotge::actual().monotonic();
    LecturaDefenderConfirmada esperant;
    esperant.ok = std::nullopt;
    esperant.state = DEFENDER_STARTING;
    esperant.detail = QStringLiteral("pendent de confirmar · Vardel ho tornarà a mirar");
    esperant.retry_needed = true;
    esperant.retry_after_ms = ESPERA_CONFIRMACIO_MS;
    esperant.first_state = lectura.state;
    if (!m.pendent_des_de) {
        m.pendent_des_de = ara;
        return esperant;
    }
    const double passat_ms =
        std::max(0.0, std::chrono::duration<double, std::milli>(ara - *m.pendent_des_de).count());
    if (passat_ms < ESPERA_CONFIRMACIO_MS) {
        const auto resta = static_cast<long long>(std::floor(ESPERA_CONFIRMACIO_MS - passat_ms));
        esperant.retry_after_ms = static_cast<int>(std::max<long long>(REINTENT_MINIM_MS, resta));
        return esperant;
    }
    m.pendent_des_de.reset();
    m.confirmat = lectura.state;
    resposta.retried = true;
    return resposta;
}

void _dash_reiniciar_confirmacio_defender() {
    MarcaDefender& m = marca();
    const std::lock_guard<std::mutex> bloqueig(m.mutex);
    m.pendent_des_de.reset();
    m.confirmat.reset();
}

}  // namespace vardel
