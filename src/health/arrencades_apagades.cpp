#include "health/arrencades_apagades.h"

#include <algorithm>
#include <cmath>

#include "comu/emmascarament.h"
#include "comu/json.h"
#include "comu/lectura_esdeveniments.h"
#include "plataforma/entorn.h"
#include "plataforma/sistema_info.h"

namespace vardel {

// The script's cut of a message (its Substring).
constexpr qsizetype LLARGADA_MISSATGE_ARRENCADA = 700;

// The unexpected shutdowns are asked for apart from the starts and planned shutdowns, each
// its newest LIMIT_ARRENCADES: a PC in daily use logs a few starts a day, and they must not
// push an unexpected shutdown of the period out of the list. Each query runs with Stop
// inside its own try, so that a failed read is told from a period without such events
// (Get-WinEvent's NoMatchingEventsFound), and the first failure ends the reading.
const QString SCRIPT_ARRENCADES_APAGADES =
    QString::fromLatin1(PROLEG_UTF8_POWERSHELL) +
    QStringLiteral(
        "$ErrorActionPreference='SilentlyContinue';"
        "$vardel_events=@();$vardel_error=$null;$vardel_error_id=$null;"
        "$dies=[int]$env:VARDEL_DIES;$inici=(Get-Date).AddDays(-$dies);") +
    consultes_sistema_per_ids(
        {u"41,6008", u"6005,6006,1074"},
        QStringLiteral("-MaxEvents %1 -ErrorAction Stop|ForEach-Object{"
                       "$m='';try{$m=[string]$_.Message;if($m.Length -gt 700){$m=$m.Substring(0,700)}}catch{$m=''};"
                       "[ordered]@{TimeCreated=$_.TimeCreated.ToString('o');Id=[int]$_.Id;"
                       "Provider=[string]$_.ProviderName;Level=[string]$_.LevelDisplayName;Message=$m}}")
            .arg(LIMIT_ARRENCADES)) +
    final_consultes_esdeveniments(4);

QString text_boot_event(int id) {
    switch (id) {
        case 41:
            return QStringLiteral("Apagada o reinici inesperat");
        case 6005:
            return QStringLiteral("Windows ha iniciat el registre d'esdeveniments");
        case 6006:
            return QStringLiteral("Windows ha tancat el registre d'esdeveniments");
        case 6008:
            return QStringLiteral("L'apagada anterior va ser inesperada");
        case 1074:
            return QStringLiteral("Apagada o reinici planificat");
        default:
            return QStringLiteral("Esdeveniment %1").arg(id);
    }
}

bool es_apagada_inesperada(int id) {
    return id == 41 || id == 6008;
}

QString _criteri_boot_event_vardel(int event_id) {
    return es_apagada_inesperada(event_id) ? QStringLiteral("VIGILAR") : QStringLiteral("INFORMATIU");
}

EsdevenimentArrencadaApagada esdeveniment_arrencada_de_json(const nlohmann::json& e) {
    EsdevenimentArrencadaApagada ev;
    ev.time_raw = text_json(e, "TimeCreated").trimmed();
    ev.time = _parse_iso_datetime(ev.time_raw);
    ev.id = static_cast<int>(enter_json(e, "Id").value_or(0));
    ev.provider = text_json(e, "Provider").trimmed();
    ev.level = text_json(e, "Level").trimmed();
    // The script keeps a message's first characters: one it cut may end part way through a
    // password, which the masking of the whole text cannot tell from a number. One the masking
    // already shortened may have been cut too.
    const QString missatge = text_json(e, "Message");
    const bool tallat = missatge.size() >= LLARGADA_MISSATGE_ARRENCADA || missatge.contains(CLAU_OCULTA);
    ev.message = (tallat ? emmascarar_secrets_tallat_abans(missatge) : missatge).trimmed();
    ev.event_text = text_boot_event(ev.id);
    ev.criterion = _criteri_boot_event_vardel(ev.id);
    return ev;
}

namespace {

// Where the query of the unexpected shutdowns (or of the other events) reached its limit: the
// oldest of its events, which the list sorted newest first holds last.
std::optional<TallLlista> tall_de(const std::vector<EsdevenimentArrencadaApagada>& events, bool inesperades) {
    int n = 0;
    const EsdevenimentArrencadaApagada* darrer = nullptr;
    for (const auto& e : events) {
        if (es_apagada_inesperada(e.id) != inesperades) continue;
        ++n;
        darrer = &e;
    }
    if (n < LIMIT_ARRENCADES || !darrer) return std::nullopt;
    return TallLlista{LIMIT_ARRENCADES, text_data_arrencada(*darrer).left(16)};
}

}  // namespace

LecturaArrencadesApagades llegir_arrencades_apagades_windows(int dies) {
    LecturaArrencadesApagades r;
    try {
        const auto arrencada = plataforma::SistemaInfo::actual().hora_arrencada();
        if (arrencada.valor && std::isfinite(*arrencada.valor) && *arrencada.valor > 0) {
            const QDateTime local =
                QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*arrencada.valor * 1000.0)));
            r.boot_time = QDateTime(local.date(), local.time());
        }
    } catch (const std::exception&) {
        r.boot_time.reset();
    }
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.errors << NOMES_WINDOWS;
            return r;
        }
        dies = std::clamp(dies, 1, 365);
        const auto resposta = llegir_esdeveniments_ps(
            SCRIPT_ARRENCADES_APAGADES, 35, {{QStringLiteral("VARDEL_DIES"), QString::number(dies)}});
        if (resposta.error) {
            r.errors << *resposta.error;
            return r;
        }
        if (resposta.forma_inesperada) {
            r.errors << QStringLiteral("Windows ha retornat un format d'arrencades inesperat.");
            return r;
        }
        for (const auto& e : resposta.elements) {
            if (e.is_object()) r.events.push_back(esdeveniment_arrencada_de_json(e));
        }
        std::stable_sort(r.events.begin(), r.events.end(),
                         [](const EsdevenimentArrencadaApagada& a, const EsdevenimentArrencadaApagada& b) {
                             if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
                             if (!a.time) return false;
                             return a.time->a_qdatetime() > b.time->a_qdatetime();
                         });
        r.limit_inesperades = tall_de(r.events, true);
        r.limit_altres = tall_de(r.events, false);
    } catch (const std::exception& e) {
        r.events.clear();
        r.errors << QString::fromUtf8(e.what());
    }
    return r;
}

QString text_data_arrencada(const EsdevenimentArrencadaApagada& e) {
    if (e.time) {
        const QDateTime dt = e.time->a_qdatetime();
        if (dt.isValid()) return dt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return e.time_raw.isEmpty() ? QStringLiteral("—") : e.time_raw;
}

QString detall_arrencada_actual(const std::optional<QDateTime>& boot, const QDateTime& ara) {
    if (!boot) return QStringLiteral("no disponible");
    if (!boot->isValid() || !ara.isValid()) return QStringLiteral("sessió actual");
    const qint64 segons = std::max<qint64>(0, boot->secsTo(ara));
    return QStringLiteral("fa %1 d %2 h").arg(segons / 86400).arg((segons % 86400) / 3600);
}

}  // namespace vardel
