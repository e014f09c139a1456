#include "health/cbs_complet.h"

#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <numeric>

#include "comu/lector_windows.h"
#include "comu/reserva.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

using namespace Qt::Literals::StringLiterals;

namespace {

bool conte_algun(QStringView text, std::initializer_list<QLatin1StringView> trossos) {
    for (QLatin1StringView t : trossos) {
        if (text.contains(t)) return true;
    }
    return false;
}

// The servicing stack names its operations after what they look for ("Client specifies
// store corruption detect and repair", "Starting corruption detection"): a name is not a
// finding, so it is taken out before the words are looked for.
const std::initializer_list<QLatin1StringView> NOMS_OPERACIO = {
    "corruption detect and repair"_L1, "corruption detect/repair"_L1, "corruption detect or repair"_L1,
    "corruption repairing"_L1,         "corruption detection"_L1,      "storecorruptionrepair"_L1};

const QString CLASSE_FALLADA = QStringLiteral("FALLADA / NO REPARABLE");
const QString CLASSE_HASH = QStringLiteral("HASH / NO COINCIDEIX");
const QString CLASSE_CORRUPCIO = QStringLiteral("CORRUPCIÓ");
const QString CLASSE_AVIS = QStringLiteral("ERROR / AVÍS CBS");
const QString CLASSE_REPARACIO = QStringLiteral("REPARACIÓ / CSI");

// A store repair that ended well, as the servicing stack writes it.
bool es_reparacio_acabada(QStringView l) {
    return l.contains("all csi corruption was fixed"_L1, Qt::CaseInsensitive) ||
           l.contains("storecorruptionrepair transaction completed"_L1, Qt::CaseInsensitive);
}

struct Patrons {
    QRegularExpression zero_repair{QStringLiteral(R"(repairing\s+0+\s+(\(0x0+\)\s+)?components)")};
    // "Total Detected Corruption:\t0", "Count of times corruption detected: 0",
    // "Seconds between corruption and repair: -1": a count of none.
    QRegularExpression zero_compte{QStringLiteral(R"((corrupt|repair)[^:=]*[:=]\s*(0+|-1)\s*\.?\s*$)")};
    QRegularExpression zero_num{QStringLiteral(R"(numcorruptions\s*=\s*0+\b)")};
    // The store's corruption markers (the flag, CorruptionDetectedDuringAcr, the time it was
    // first found) that a finished repair clears or reads back, and the word of a failure to.
    QRegularExpression marca_netejada{
        QStringLiteral(R"(\b(clear|cleared|clearing|reset|resetting)\b[^.\[]*corrupt|)"
                       R"(corrupt\S*\s+(flag|mark|marker|state)\s+(is\s+|was\s+)?(clear|cleared|reset)\b)")};
    QRegularExpression marca_no_netejada{
        QStringLiteral(R"(\bfail(ed|ure)?\s+(to\s+)?(clear|clearing|delete|deleting|get|getting|read|reading|)"
                       R"(query|querying|reset|resetting|remove|removing)\b[^.\[]*corrupt)")};
    // How many times the store was ever found corrupt: a counter written after each check.
    QRegularExpression comptador{QStringLiteral(R"(count of times corruption detected\s*:\s*[1-9])"),
                                 QRegularExpression::CaseInsensitiveOption};
    QRegularExpression element_1{QStringLiteral(R"(member file\s+\[[^\]]*\]\s*["']([^"']+)["'])"),
                                 QRegularExpression::CaseInsensitiveOption};
    QRegularExpression element_2{QStringLiteral(R"(file member\s+\[[^\]]*\]\s*["']([^"']+)["'])"),
                                 QRegularExpression::CaseInsensitiveOption};
    QRegularExpression element_3{
        QStringLiteral(R"(([A-Za-z0-9 _().\-]*\.(?:dll|exe|sys|mui|cat|manifest|mum|json|xml)))"),
        QRegularExpression::CaseInsensitiveOption};
    QRegularExpression element_4{QStringLiteral(R"(package:\s*([^,\r\n]*))"),
                                 QRegularExpression::CaseInsensitiveOption};
    QRegularExpression element_5{QStringLiteral(R"(component:\s*([^,\r\n]*))"),
                                 QRegularExpression::CaseInsensitiveOption};
};

// Compiled once per borrower: readers of two windows may run at the same time.
Reserva<Patrons>::Prestec patrons() {
    static Reserva<Patrons> reserva;
    return reserva.prendre();
}

std::int64_t segons_marge(int margin) {
    return static_cast<std::int64_t>(std::max(0, margin));
}

}  // namespace

std::pair<QString, QString> _classificar_linia_cbs_completa(QStringView linia) {
    QString l = linia.toString().toLower();
    const auto prestec = patrons();
    const Patrons& p = *prestec;
    // A run's routine and closing lines, also of a clean run: no finding and no repair. The
    // directories two components own ("Warning: Overlap: Directory ... is owned twice") and
    // the language features a servicing pass skips are in every clean run.
    if (conte_algun(l, {"verify complete"_L1, "beginning verify and repair transaction"_L1,
                        "verification 100% complete"_L1, "the operation completed successfully"_L1,
                        "repair complete"_L1, "verify and repair transaction completed"_L1,
                        "client requests sfp repair object"_L1, "corruption flag is clear"_L1,
                        "mismatched locale"_L1}) ||
        (l.contains("overlap:"_L1) && l.contains("is owned twice"_L1)) || p.zero_repair.match(l).hasMatch())
        return {};
    // An item the repair fixed, or all of them.
    if (conte_algun(l, {"(fixed)"_L1, "was fixed"_L1})) return {CLASSE_REPARACIO, QStringLiteral("baixa")};
    for (QLatin1StringView nom : NOMS_OPERACIO) l.remove(nom);
    // "No corruption" and zero counts are not corruption.
    if (conte_algun(l, {"no corruption"_L1, "not corrupt"_L1, "without corruption"_L1,
                        "no component store corruption"_L1}) ||
        p.zero_compte.match(l).hasMatch() || p.zero_num.match(l).hasMatch())
        return {};
    // A finished repair clears the corruption markers; one that was never set cannot be
    // cleared or read ("Failed to clear CorruptionDetectedDuringAcr [HRESULT = 0x80070002 -
    // ERROR_FILE_NOT_FOUND]"): bookkeeping of a clean store. Failing for another reason is a
    // warning, still no finding.
    if (p.marca_no_netejada.match(l).hasMatch()) {
        if (conte_algun(l,
                        {"error_file_not_found"_L1, "error_not_found"_L1, "0x80070002"_L1, "0x80070490"_L1}))
            return {};
        return {CLASSE_AVIS, QStringLiteral("baixa")};
    }
    if (p.marca_netejada.match(l).hasMatch() && !l.contains("fail"_L1)) return {};
    // A package Windows could not open (CBS_E_INVALID_PACKAGE) is routine: a warning at most.
    if (conte_algun(l, {"cbs_e_invalid_package"_L1, "failed to internally open package"_L1}))
        return {CLASSE_AVIS, QStringLiteral("baixa")};
    if (conte_algun(l, {"cannot repair"_L1, "could not repair"_L1, "repair failed"_L1, "failed to repair"_L1,
                        "source file in store is also corrupted"_L1, "failed to resolve package"_L1,
                        "corruption detected"_L1}))
        return {CLASSE_FALLADA, QStringLiteral("alta")};
    if (conte_algun(l, {"hash mismatch"_L1, "hashes for file member"_L1, "do not match"_L1,
                        "does not match"_L1, "mismatch"_L1, "expected hash"_L1}))
        return {CLASSE_HASH, QStringLiteral("mitjana")};
    if (conte_algun(l, {"corrupt"_L1, "corruption"_L1, "damaged"_L1}))
        return {CLASSE_CORRUPCIO, QStringLiteral("mitjana")};
    if (conte_algun(l, {"warning"_L1, ", warn"_L1, "error"_L1, "failed"_L1, "failure"_L1, "0x800"_L1}))
        return {CLASSE_AVIS, QStringLiteral("baixa")};
    if (l.contains("repair"_L1) && conte_algun(l, {"[sr]"_L1, " csi "_L1, " cbs "_L1}))
        return {CLASSE_REPARACIO, QStringLiteral("baixa")};
    return {};
}

QString _extreure_possible_element_cbs(const QString& linia) {
    const auto prestec = patrons();
    const Patrons& p = *prestec;
    for (const QRegularExpression* re :
         {&p.element_1, &p.element_2, &p.element_3, &p.element_4, &p.element_5}) {
        const QRegularExpressionMatch m = re->match(linia);
        if (!m.hasMatch()) continue;
        const QString nom = m.captured(1).trimmed();
        if (!nom.isEmpty()) return nom;
    }
    return {};
}

// ---- RegistreCbs -----------------------------------------------------------------------

RegistreCbs::RegistreCbs(std::vector<LiniaCbs> linies, std::optional<MomentCbs> mes_antic,
                         std::optional<MomentCbs> mes_nou) {
    linies_.reserve(linies.size());
    for (LiniaCbs& l : linies) {
        if (l.moment) linies_.push_back(std::move(l));
    }
    bool en_ordre = true;
    for (std::size_t i = 1; i < linies_.size() && en_ordre; ++i)
        en_ordre = *linies_[i - 1].moment <= *linies_[i].moment;
    if (!en_ordre) {
        per_moment_.resize(linies_.size());
        std::iota(per_moment_.begin(), per_moment_.end(), 0u);
        std::stable_sort(per_moment_.begin(), per_moment_.end(), [this](std::uint32_t a, std::uint32_t b) {
            return *linies_[a].moment < *linies_[b].moment;
        });
    }
    mes_antic_ = mes_antic;
    mes_nou_ = mes_nou;
    for (const LiniaCbs& l : linies_) {
        if (!mes_antic && (!mes_antic_ || *l.moment < *mes_antic_)) mes_antic_ = l.moment;
        if (!mes_nou && (!mes_nou_ || *l.moment > *mes_nou_)) mes_nou_ = l.moment;
    }
}

RegistreCbs RegistreCbs::de_text(const QStringList& linies) {
    std::vector<LiniaCbs> v;
    v.reserve(static_cast<std::size_t>(linies.size()));
    for (const QString& l : linies) {
        QString net = l;
        while (!net.isEmpty() && net.back().isSpace()) net.chop(1);
        if (net.isEmpty()) continue;
        v.push_back({net, moment_linia_cbs(net)});
    }
    return RegistreCbs(std::move(v));
}

std::vector<std::size_t> RegistreCbs::dins(MomentCbs des_de, MomentCbs fins_a) const {
    std::vector<std::size_t> sortida;
    if (fins_a < des_de) return sortida;
    if (per_moment_.empty()) {
        const auto primer = std::lower_bound(linies_.begin(), linies_.end(), des_de,
                                             [](const LiniaCbs& l, MomentCbs m) { return *l.moment < m; });
        const auto darrer = std::upper_bound(primer, linies_.end(), fins_a,
                                             [](MomentCbs m, const LiniaCbs& l) { return m < *l.moment; });
        sortida.resize(static_cast<std::size_t>(darrer - primer));
        std::iota(sortida.begin(), sortida.end(), static_cast<std::size_t>(primer - linies_.begin()));
        return sortida;
    }
    const auto primer =
        std::lower_bound(per_moment_.begin(), per_moment_.end(), des_de,
                         [this](std::uint32_t i, MomentCbs m) { return *linies_[i].moment < m; });
    const auto darrer =
        std::upper_bound(primer, per_moment_.end(), fins_a,
                         [this](MomentCbs m, std::uint32_t i) { return m < *linies_[i].moment; });
    sortida.assign(primer, darrer);
    std::sort(sortida.begin(), sortida.end());
    return sortida;
}

// ---- Spans -----------------------------------------------------------------------------

FranjaCbs analitzar_cbs_finestra(const RegistreCbs& registre, const std::optional<MomentCbs>& start_dt,
                                 const std::optional<MomentCbs>& end_dt, int margin_seconds) {
    FranjaCbs f;
    f.start = start_dt;
    f.end = end_dt;
    if (!start_dt || !end_dt) {
        f.criterion = QStringLiteral("INFO INCOMPLETA");
        f.summary = QStringLiteral("La franja d'SFC no té hora vàlida.");
        return f;
    }
    const std::int64_t marge = segons_marge(margin_seconds);
    f.window_start = MomentCbs{start_dt->segons - marge};
    f.window_end = MomentCbs{end_dt->segons + marge};
    struct Classificada {
        const QString* text;
        QString classe;
        QString gravetat;
        bool acabada = false;     // a store repair that ended well
        bool comptador = false;  // the detection counter
    };
    std::vector<Classificada> classificades;
    for (const std::size_t i : registre.dins(*f.window_start, *f.window_end)) {
        const QString& text = registre.linies()[i].text;
        f.lines.append(text);
        auto [classe, gravetat] = _classificar_linia_cbs_completa(text);
        const bool fallada = classe == CLASSE_FALLADA;
        const bool acabada = (classe.isEmpty() || classe == CLASSE_REPARACIO) && es_reparacio_acabada(text);
        const bool comptador = fallada && patrons()->comptador.match(text).hasMatch();
        classificades.push_back({&text, std::move(classe), std::move(gravetat), acabada, comptador});
    }
    // A finding is judged by how its repair ended: the hash and corruption lines a store
    // repair then fixed, and the detection counter written after it, were repaired.
    const auto com_reparada = [](Classificada& c) {
        c.classe = CLASSE_REPARACIO;
        c.gravetat = QStringLiteral("baixa");
    };
    enum class Final { Cap, Be, Malament };
    Final seguent = Final::Cap;
    for (auto it = classificades.rbegin(); it != classificades.rend(); ++it) {
        if (it->acabada) {
            seguent = Final::Be;
        } else if (it->classe == CLASSE_FALLADA && !it->comptador) {
            seguent = Final::Malament;
        } else if (seguent == Final::Be && (it->classe == CLASSE_HASH || it->classe == CLASSE_CORRUPCIO)) {
            com_reparada(*it);
        }
    }
    Final anterior = Final::Cap;
    for (Classificada& c : classificades) {
        if (c.acabada) {
            anterior = Final::Be;
        } else if (c.comptador) {
            if (anterior == Final::Be) com_reparada(c);
        } else if (c.classe == CLASSE_FALLADA) {
            anterior = Final::Malament;
        }
    }
    QSet<QString> vists;
    for (Classificada& c : classificades) {
        if (c.classe.isEmpty()) continue;
        if (c.classe == CLASSE_FALLADA) {
            ++f.counts.fallada;
        } else if (c.classe == CLASSE_HASH) {
            ++f.counts.hash;
        } else if (c.classe == CLASSE_CORRUPCIO) {
            ++f.counts.corrupcio;
        } else if (c.classe == CLASSE_AVIS) {
            ++f.counts.avis;
        } else {
            ++f.counts.reparacio;
        }
        f.interesting.push_back({std::move(c.classe), std::move(c.gravetat), *c.text});
        afegir_nom_cbs(f.items, vists, _extreure_possible_element_cbs(*c.text));
    }
    const ComptesCbs& c = f.counts;
    if (c.fallada > 0) {
        f.criterion = QStringLiteral("VIGILAR");
        f.summary = QStringLiteral(
                        "El CBS complet conté %1 línia(es) de fallada o element no reparable dins la "
                        "franja d'SFC.")
                        .arg(c.fallada);
    } else if (c.hash > 0 || c.corrupcio > 0) {
        f.criterion = QStringLiteral("VIGILAR");
        f.summary = QStringLiteral(
                        "El CBS complet conté %1 discrepància(es) de hash i %2 línia(es) de corrupció "
                        "dins la franja d'SFC.")
                        .arg(c.hash)
                        .arg(c.corrupcio);
    } else if (!registre.mes_antic() || *start_dt < *registre.mes_antic()) {
        // The tail read does not reach the start of the run: what is missing may hold anything.
        f.criterion = QStringLiteral("INFO INCOMPLETA");
        f.summary = QStringLiteral(
            "La franja d'SFC comença abans de la línia més antiga llegida del CBS.log; el "
            "fragment llegit no la cobreix sencera.");
    } else if (f.lines.isEmpty() && (!registre.mes_nou() || *end_dt > *registre.mes_nou())) {
        // The log read stops before the span ends, and holds nothing of it.
        f.criterion = QStringLiteral("INFO INCOMPLETA");
        f.summary = QStringLiteral(
            "El CBS.log llegit acaba abans que la franja d'SFC i no en té cap línia datada.");
    } else if (c.avis > 0) {
        f.criterion = QStringLiteral("INFORMATIU");
        f.summary = QStringLiteral(
                        "Hi ha %1 error(s)/avís(os) CBS a la mateixa franja, però Vardel no els classifica "
                        "automàticament com a corrupció d'SFC.")
                        .arg(c.avis);
    } else if (!f.interesting.empty()) {
        f.criterion = QStringLiteral("INFORMATIU");
        f.summary = QStringLiteral(
            "Hi ha activitat CSI/CBS relacionada amb reparació, però cap senyal clar de corrupció o hash "
            "incorrecte.");
    } else {
        f.criterion = QStringLiteral("BÉ");
        f.summary = QStringLiteral(
            "En la franja completa del CBS.log no hi ha cap senyal clar de corrupció, hash "
            "incorrecte ni element no reparable.");
    }
    return f;
}

LecturaCbsComplet llegir_cbs_complet_franjes_fitxer(const QString& ruta, const std::vector<FranjaSfc>& spans,
                                                    int margin_seconds) {
    LecturaCbsComplet r;
    r.path = ruta;
    try {
        std::vector<FranjaSfc> valides;
        for (const FranjaSfc& s : spans) {
            if (s.start && s.end) valides.push_back(s);
        }
        if (valides.empty()) {
            r.errors.append(QStringLiteral("No hi ha franges d'SFC amb hora vàlida."));
            return r;
        }
        // Only lines inside some widened span are kept while reading.
        const std::int64_t marge = segons_marge(margin_seconds);
        std::vector<std::pair<std::int64_t, std::int64_t>> trams;
        for (const FranjaSfc& s : valides) trams.emplace_back(s.start->segons - marge, s.end->segons + marge);
        std::sort(trams.begin(), trams.end());
        std::vector<std::pair<std::int64_t, std::int64_t>> units;
        for (const auto& t : trams) {
            if (t.second < t.first) continue;
            if (!units.empty() && t.first <= units.back().second) {
                units.back().second = std::max(units.back().second, t.second);
            } else {
                units.push_back(t);
            }
        }
        CuaCbs cua = llegir_cua_cbs(ruta, CBS_COMPLET_LINIES_CUA, CBS_COMPLET_LINIES_CUA,
                                    [&units](std::string_view, const std::optional<MomentCbs>& moment) {
                                        if (!moment) return false;
                                        const auto it = std::upper_bound(
                                            units.begin(), units.end(), moment->segons,
                                            [](std::int64_t s, const auto& u) { return s < u.first; });
                                        return it != units.begin() && moment->segons <= std::prev(it)->second;
                                    });
        if (!cua.error.isEmpty()) {
            r.errors.append(cua.error);
            return r;
        }
        const RegistreCbs registre(std::move(cua.linies), cua.mes_antic, cua.mes_nou);
        for (std::size_t i = 0; i < valides.size(); ++i) {
            FranjaCbs f = analitzar_cbs_finestra(registre, valides[i].start, valides[i].end, margin_seconds);
            f.group_index = static_cast<int>(i);
            r.windows.push_back(std::move(f));
        }
    } catch (const std::exception& e) {
        r.windows.clear();
        r.errors.append(qs(e.what()));
    }
    return r;
}

LecturaCbsComplet llegir_cbs_complet_franjes_windows(const std::vector<FranjaSfc>& spans,
                                                     int margin_seconds) {
    if (!plataforma::Entorn::actual().es_windows()) {
        LecturaCbsComplet r;
        r.errors.append(NOMES_WINDOWS);
        return r;
    }
    const QString ruta = ruta_cbs_log_windows();
    if (ruta.isEmpty()) {
        LecturaCbsComplet r;
        r.errors.append(
            QStringLiteral("Windows no ha indicat la seva carpeta; no es pot trobar el CBS.log."));
        return r;
    }
    return llegir_cbs_complet_franjes_fitxer(ruta, spans, margin_seconds);
}

LecturaCbsComplet llegir_cbs_complet_franjes_windows(const std::vector<GrupCbsSr>& groups,
                                                     int margin_seconds) {
    std::vector<FranjaSfc> spans;
    spans.reserve(groups.size());
    for (const GrupCbsSr& g : groups) spans.push_back(franja_de(g));
    return llegir_cbs_complet_franjes_windows(spans, margin_seconds);
}

}  // namespace vardel
