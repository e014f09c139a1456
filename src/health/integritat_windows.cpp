#include "health/integritat_windows.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <vector>

#include "comu/nucli_executor.h"
#include "comu/rellotge.h"
#include "comu/text.h"

namespace vardel {

namespace {

const QString BE = QStringLiteral("BÉ");
const QString VIGILAR = QStringLiteral("VIGILAR");
const QString INFO_INCOMPLETA = QStringLiteral("INFO INCOMPLETA");
const QString INFORMATIU = QStringLiteral("INFORMATIU");

const std::vector<TipusIntegritat>& tipus() {
    static const std::vector<TipusIntegritat> t{
        {QStringLiteral("DISM"),
         {QStringLiteral("DISM.exe"), QStringLiteral("/Online"), QStringLiteral("/Cleanup-Image"),
          QStringLiteral("/CheckHealth"), QStringLiteral("/NoRestart")},
         180,
         QStringLiteral("DISM CheckHealth")},
        {QStringLiteral("DISM_SCAN"),
         {QStringLiteral("DISM.exe"), QStringLiteral("/Online"), QStringLiteral("/Cleanup-Image"),
          QStringLiteral("/ScanHealth"), QStringLiteral("/NoRestart")},
         1800,
         QStringLiteral("DISM ScanHealth")},
        {QStringLiteral("SFC"),
         {QStringLiteral("sfc.exe"), QStringLiteral("/verifyonly")},
         1800,
         QStringLiteral("SFC VerifyOnly")},
        {QStringLiteral("SFC_REPAIR"),
         {QStringLiteral("sfc.exe"), QStringLiteral("/scannow")},
         3600,
         QStringLiteral("SFC Scannow")},
    };
    return t;
}

// A phrase list, normalised once.
struct Frases {
    std::vector<std::pair<QString, QString>> formes;
    explicit Frases(std::initializer_list<const char16_t*> frases) {
        for (const char16_t* f : frases)
            formes.push_back(_normalitzar_integritat_text(QString::fromUtf16(f)));
    }
    bool en(const std::pair<QString, QString>& text) const {
        for (const auto& [plegada, junta] : formes) {
            if ((!plegada.isEmpty() && text.first.contains(plegada)) ||
                (!junta.isEmpty() && text.second.contains(junta)))
                return true;
        }
        return false;
    }
};

const Frases& reparacio_incompleta() {
    static const Frases f{
        u"Windows Resource Protection found corrupt files but was unable to fix some of them",
        u"Windows Resource Protection found corrupt files and was unable to fix some of them",
        u"Protección de recursos de Windows encontró archivos dañados pero no pudo reparar algunos de ellos",
        u"no pudo reparar algunos",
    };
    return f;
}

const Frases& reparacio_feta() {
    static const Frases f{
        u"Windows Resource Protection found corrupt files and successfully repaired them",
        u"Protección de recursos de Windows encontró archivos dañados y los reparó correctamente",
        u"los reparó correctamente",
    };
    return f;
}

const Frases& reparacio_innecessaria() {
    static const Frases f{
        u"Windows Resource Protection did not find any integrity violations",
        u"Protección de recursos de Windows no encontró ninguna infracción de integridad",
    };
    return f;
}

const Frases& problema_trobat() {
    static const Frases f{
        u"The component store is repairable",
        u"The component store can be repaired",
        u"The component store has been corrupted",
        u"El almacén de componentes puede repararse",
        u"Windows Resource Protection found integrity violations",
        u"Windows Resource Protection found corrupt files",
        u"Protección de recursos de Windows encontró infracciones de integridad",
        u"Protección de recursos de Windows encontró archivos dañados",
    };
    return f;
}

const Frases& cap_problema() {
    static const Frases f{
        u"No component store corruption detected",
        u"No se detectaron daños en el almacén de componentes",
        u"Windows Resource Protection did not find any integrity violations",
        u"Protección de recursos de Windows no encontró ninguna infracción de integridad",
    };
    return f;
}

QString text_codi_retorn(const QString& prefix, std::optional<int> codi) {
    return codi ? QStringLiteral("%1 %2.").arg(prefix).arg(*codi) : prefix + QStringLiteral(" desconegut.");
}

// ---- The lock ---------------------------------------------------------------------------

std::mutex& mutex_reserva() {
    static std::mutex m;
    return m;
}
// Guarded by mutex_reserva().
std::optional<QString>& en_curs() {
    static std::optional<QString> e;
    return e;
}

ResultatIntegritat desconeguda(const QString& kind) {
    ResultatIntegritat r;
    r.kind = kind;
    r.label = kind;
    r.criterion = INFO_INCOMPLETA;
    r.summary = QStringLiteral("Comprovació desconeguda");
    return r;
}

ResultatIntegritat executar(const TipusIntegritat& t) {
    ResultatIntegritat r;
    r.kind = t.kind;
    r.label = t.label;
    const Rellotge& rellotge = Rellotge::actual();
    r.started_at = rellotge.ara();
    const auto inici = rellotge.monotonic();
    const auto acabar = [&] {
        r.ended_at = rellotge.ara();
        r.duration_seconds = std::chrono::duration<double>(rellotge.monotonic() - inici).count();
    };
    try {
        OrdreFill ordre;
        ordre.args = t.args;
        ordre.timeout = t.timeout;
        ordre.descodificacio = Descodificacio::Consola;
        const ResultatFill fill = executar_fill(ordre);
        acabar();
        switch (fill.estat) {
            case ResultatFill::Estat::Acabat:
            case ResultatFill::Estat::SortidaTallada: {
                QStringList parts;
                if (!fill.sortida.trimmed().isEmpty()) parts << fill.sortida;
                if (!fill.errors.trimmed().isEmpty()) parts << fill.errors;
                r.text = parts.join(QLatin1Char('\n')).trimmed();
                r.returncode = fill.codi;
                std::tie(r.criterion, r.summary) = _interpretar_integritat_vardel(t.kind, fill.codi, r.text);
                // Output past the cap lost its end, where the verdict is printed.
                if (fill.estat == ResultatFill::Estat::SortidaTallada) {
                    r.text += QStringLiteral("\n") + fill.error;
                    if (r.criterion == BE) {
                        r.criterion = INFO_INCOMPLETA;
                        r.summary = fill.error;
                    }
                }
                break;
            }
            case ResultatFill::Estat::TempsEsgotat:
                r.text = fill.sortida.trimmed();
                r.criterion = VIGILAR;
                r.summary = QStringLiteral("La comprovació ha superat %1 segons i Vardel l'ha aturat.")
                                .arg(static_cast<long long>(t.timeout));
                break;
            case ResultatFill::Estat::NoTrobat:
            case ResultatFill::Estat::NoIniciat:
                r.criterion = INFO_INCOMPLETA;
                r.summary = fill.error.trimmed().isEmpty()
                                ? QStringLiteral("No s'ha pogut iniciar %1.").arg(t.label)
                                : fill.error.trimmed();
                break;
        }
    } catch (const std::exception& e) {
        if (!r.ended_at) acabar();
        r.criterion = INFO_INCOMPLETA;
        r.summary = qs(e.what());
        r.text.clear();
        r.returncode.reset();
    } catch (...) {
        if (!r.ended_at) acabar();
        r.criterion = INFO_INCOMPLETA;
        r.summary = QStringLiteral("Error desconegut");
        r.text.clear();
        r.returncode.reset();
    }
    return r;
}

}  // namespace

std::optional<TipusIntegritat> tipus_integritat(const QString& kind) {
    const QString k = kind.trimmed().toUpper();
    for (const TipusIntegritat& t : tipus()) {
        if (t.kind == k) return t;
    }
    return std::nullopt;
}

std::pair<QString, QString> _normalitzar_integritat_text(const QString& text) {
    QString sense_nul = text;
    sense_nul.remove(QChar(u'\0'));
    const QString descomposta = sense_nul.normalized(QString::NormalizationForm_KD);
    QString plegada;
    QString junta;
    plegada.reserve(descomposta.size());
    junta.reserve(descomposta.size());
    bool espai = false;
    for (const QChar c : descomposta) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
            cat == QChar::Mark_Enclosing)
            continue;
        if (c.isSpace()) {
            espai = true;
            continue;
        }
        if (espai && !plegada.isEmpty()) plegada.append(QLatin1Char(' '));
        espai = false;
        const QChar baixa = c.toLower();
        plegada.append(baixa);
        junta.append(baixa);
    }
    return {plegada, junta};
}

bool _integritat_conte(const QString& text, const QString& phrase) {
    const auto [plegada, junta] = _normalitzar_integritat_text(phrase);
    const auto t = _normalitzar_integritat_text(text);
    return (!plegada.isEmpty() && t.first.contains(plegada)) ||
           (!junta.isEmpty() && t.second.contains(junta));
}

std::pair<QString, QString> _interpretar_integritat_vardel(const QString& kind, std::optional<int> returncode,
                                                           const QString& text) {
    const QString k = kind.trimmed().toUpper();
    const auto t = _normalitzar_integritat_text(text);
    const bool net = returncode && *returncode == 0;
    // A tool that wrote nothing gave no evidence either way, whatever its code.
    if (t.second.isEmpty())
        return {INFO_INCOMPLETA,
                returncode ? QStringLiteral("No s'ha pogut comprovar: l'eina ha acabat amb el codi %1 sense "
                                            "escriure cap resultat.")
                                 .arg(*returncode)
                           : QStringLiteral("No s'ha pogut comprovar: l'eina ha acabat sense escriure cap resultat.")};
    if (k == QLatin1StringView("SFC_REPAIR")) {
        const QString codi = text_codi_retorn(QStringLiteral("SFC /scannow ha retornat el codi"), returncode);
        if (reparacio_incompleta().en(t))
            return {VIGILAR, QStringLiteral(
                                 "SFC ha intentat reparar, però Windows informa que no ha pogut reparar tots "
                                 "els fitxers.")};
        if (reparacio_feta().en(t)) {
            if (!net) return {VIGILAR, codi};
            return {BE, QStringLiteral("SFC ha trobat fitxers danyats i Windows informa que els ha reparat "
                                       "correctament.")};
        }
        if (reparacio_innecessaria().en(t)) {
            if (!net) return {VIGILAR, codi};
            return {BE, QStringLiteral("SFC no ha trobat cap infracció d'integritat que calgués reparar.")};
        }
        if (net)
            return {
                INFORMATIU,
                QStringLiteral("SFC /scannow ha acabat, però Vardel no reconeix una frase final prou clara "
                               "per classificar-la.")};
        return {VIGILAR, codi};
    }
    const QString codi = text_codi_retorn(QStringLiteral("La comprovació ha retornat el codi"), returncode);
    if (problema_trobat().en(t)) {
        if (k.startsWith(QLatin1StringView("SFC")))
            return {VIGILAR, QStringLiteral("SFC ha trobat problemes d'integritat. No s'ha reparat res.")};
        return {VIGILAR, QStringLiteral(
                             "DISM informa que el magatzem de components necessita revisió. No s'ha reparat "
                             "res.")};
    }
    if (cap_problema().en(t)) {
        if (!net) return {VIGILAR, codi};
        return {BE, QStringLiteral("No s'han detectat problemes d'integritat.")};
    }
    if (net)
        return {INFORMATIU,
                QStringLiteral("Comprovació acabada; Windows no ha retornat una frase que Vardel pugui "
                               "classificar amb seguretat.")};
    return {VIGILAR, codi};
}

QString motiu_integritat(const ResultatIntegritat& r) {
    if (!r.returncode) return {};
    const auto t = _normalitzar_integritat_text(r.text);
    const bool decidit =
        r.kind.trimmed().toUpper() == QLatin1StringView("SFC_REPAIR")
            ? reparacio_incompleta().en(t) || reparacio_feta().en(t) || reparacio_innecessaria().en(t)
            : problema_trobat().en(t) || cap_problema().en(t);
    if (decidit) return {};
    QString text = r.text;
    text.remove(QChar(u'\0'));
    return text.simplified();
}

// ---- ReservaIntegritat -------------------------------------------------------------------

std::optional<ReservaIntegritat> ReservaIntegritat::prendre(const QString& que) {
    std::lock_guard<std::mutex> bloqueig(mutex_reserva());
    if (en_curs()) return std::nullopt;
    en_curs() = que;
    ReservaIntegritat r;
    r.activa_ = true;
    return r;
}

ReservaIntegritat::ReservaIntegritat(ReservaIntegritat&& altra) noexcept : activa_(altra.activa_) {
    altra.activa_ = false;
}

ReservaIntegritat& ReservaIntegritat::operator=(ReservaIntegritat&& altra) noexcept {
    if (this != &altra) {
        if (activa_) {
            std::lock_guard<std::mutex> bloqueig(mutex_reserva());
            en_curs().reset();
        }
        activa_ = altra.activa_;
        altra.activa_ = false;
    }
    return *this;
}

ReservaIntegritat::~ReservaIntegritat() {
    if (!activa_) return;
    std::lock_guard<std::mutex> bloqueig(mutex_reserva());
    en_curs().reset();
}

std::optional<QString> integritat_en_curs() {
    std::lock_guard<std::mutex> bloqueig(mutex_reserva());
    return en_curs();
}

ResultatIntegritat integritat_ocupada(const QString& kind, const QString& que) {
    ResultatIntegritat r;
    const auto t = tipus_integritat(kind);
    r.kind = t ? t->kind : kind.trimmed().toUpper();
    r.label = t ? t->label : r.kind;
    r.criterion = INFO_INCOMPLETA;
    r.summary = QStringLiteral(
                    "Ja hi ha una comprovació d'integritat en marxa (%1). Espera que acabi abans de "
                    "començar-ne una altra.")
                    .arg(que);
    return r;
}

ResultatIntegritat executar_integritat_windows(const QString& kind) {
    const auto t = tipus_integritat(kind);
    if (!t) return desconeguda(kind.trimmed().toUpper());
    std::optional<ReservaIntegritat> reserva = ReservaIntegritat::prendre(t->label);
    if (!reserva)
        return integritat_ocupada(t->kind, integritat_en_curs().value_or(QStringLiteral("una altra")));
    return executar(*t);
}

ResultatIntegritat executar_integritat_windows(const QString& kind, const ReservaIntegritat&) {
    const auto t = tipus_integritat(kind);
    if (!t) return desconeguda(kind.trimmed().toUpper());
    return executar(*t);
}

}  // namespace vardel
