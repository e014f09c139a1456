#include "health/cbs_sr.h"

#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "comu/lector_windows.h"
#include "comu/reserva.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int MAXIM_SENSE_DATES = 1500;

bool conte_algun(QStringView text, std::initializer_list<QLatin1StringView> trossos) {
    for (QLatin1StringView t : trossos) {
        if (text.contains(t)) return true;
    }
    return false;
}

const QRegularExpression::PatternOptions SENSE_CAS = QRegularExpression::CaseInsensitiveOption;

// Compiled once per borrower: readers of two windows may run at the same time.
QString primera_captura(const QString& text, std::initializer_list<const char*> patrons) {
    using Cau = std::vector<std::pair<std::string, QRegularExpression>>;
    static Reserva<Cau> reserva;
    const auto prestec = reserva.prendre();
    Cau& cau = *prestec;
    for (const char* patro : patrons) {
        const QRegularExpression* re = nullptr;
        for (const auto& [clau, r] : cau) {
            if (clau == patro) {
                re = &r;
                break;
            }
        }
        if (re == nullptr) {
            cau.emplace_back(patro, QRegularExpression(QString::fromLatin1(patro), SENSE_CAS));
            re = &cau.back().second;
        }
        const QRegularExpressionMatch m = re->match(text);
        if (!m.hasMatch()) continue;
        QString nom = m.captured(1).trimmed();
        if (!nom.isEmpty()) return nom;
    }
    return {};
}

// A file name's tail that begins with white space and "[" is the log's annotation.
QString sense_annotacio(QString nom) {
    nom = nom.trimmed();
    for (qsizetype i = 1; i < nom.size(); ++i) {
        if (nom.at(i) == QLatin1Char('[') && nom.at(i - 1).isSpace()) {
            nom.truncate(i);
            break;
        }
    }
    return nom.trimmed();
}

struct ReReparant {
    QRegularExpression re{QStringLiteral(R"(repairing\s+([0-9]+)\s+(\(0x[0-9a-f]+\)\s+)?components)")};
};
Reserva<ReReparant>::Prestec re_reparant_components() {
    static Reserva<ReReparant> reserva;
    return reserva.prendre();
}

bool es_linia_sr(QStringView linia) {
    return linia.contains(QLatin1StringView("[SR]"));
}

std::optional<MomentCbs> min_opcional(std::optional<MomentCbs> a, std::optional<MomentCbs> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}
std::optional<MomentCbs> max_opcional(std::optional<MomentCbs> a, std::optional<MomentCbs> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

}  // namespace

void afegir_nom_cbs(QStringList& noms, QSet<QString>& vists, const QString& nom) {
    const QString net = nom.trimmed();
    if (net.isEmpty()) return;
    const QString clau = net.toLower();
    if (vists.contains(clau)) return;
    vists.insert(clau);
    noms.append(net);
}

std::pair<QString, QString> _classificar_linia_cbs_sr(QStringView linia) {
    const QString l = linia.toString().toLower();
    if (conte_algun(l, {"cannot repair member file"_L1, "could not repair"_L1, "repair failed"_L1,
                        "could not reproject corrupted file"_L1, "source file in store is also corrupted"_L1,
                        "not repaired"_L1}))
        return {QStringLiteral("NO REPARABLE / FALLADA"), QStringLiteral("alta")};
    if (conte_algun(l, {"hashes for file member"_L1, "hash mismatch"_L1, "do not match"_L1,
                        "does not match"_L1, "mismatch"_L1}))
        return {QStringLiteral("HASH / NO COINCIDEIX"), QStringLiteral("mitjana")};
    if (conte_algun(l,
                    {"corrupted file"_L1, "corrupt file"_L1, "payload corrupt"_L1, "manifest corrupt"_L1})) {
        if (conte_algun(l, {"not corrupt"_L1, "no corruption"_L1})) return {};
        return {QStringLiteral("CORRUPCIÓ"), QStringLiteral("mitjana")};
    }
    // Only a line that records a repair counts: a clean run also ends with "Repair complete"
    // and "... have been successfully repaired", and announces "Repairing 0 components".
    if (l.contains("repaired file"_L1))
        return {QStringLiteral("REPARACIÓ REGISTRADA"), QStringLiteral("baixa")};
    const QRegularExpressionMatch m = re_reparant_components()->re.match(l);
    if (m.hasMatch() && m.captured(1).toLongLong() > 0)
        return {QStringLiteral("REPARACIÓ REGISTRADA"), QStringLiteral("baixa")};
    return {};
}

QString _extreure_fitxer_cbs(const QString& linia) {
    const QString nom = primera_captura(
        linia, {
                   R"(file member\s+\[[^\]]*\]\s*["']([^"']+)["'])",
                   R"(member file\s+\[[^\]]*\]\s*["']([^"']+)["'])",
                   R"(member file\s+["']([^"']+)["'])",
                   R"(cannot repair member file.*?["']([^"']+)["'])",
                   R"(corrupted file\s+\\\?\?\\([^;,\r\n]+))",
                   R"(corrupted file\s+([A-Za-z]:\\[^;,\r\n]*))",
                   R"(\b([A-Za-z0-9 _().\-]*\.(?:dll|exe|sys|mui|cat|manifest|mum|json|xml))\b)",
               });
    return sense_annotacio(nom);
}

QString _extreure_component_cbs(const QString& linia) {
    return primera_captura(linia, {
                                      R"(\bof\s+([^,\r\n]+),\s*version\s)",
                                      R"(\bof\s+([^,\r\n]+),\s*processorArchitecture\s)",
                                      R"(\bcomponent\s+["']([^"']+)["'])",
                                  });
}

std::vector<std::vector<LiniaCbs>> _agrupar_sessions_cbs_sr(const std::vector<LiniaCbs>& linies,
                                                            int gap_minutes, int max_groups) {
    std::vector<const LiniaCbs*> sr;
    bool alguna_data = false;
    for (const LiniaCbs& l : linies) {
        if (l.text.trimmed().isEmpty() || !es_linia_sr(l.text)) continue;
        sr.push_back(&l);
        alguna_data = alguna_data || l.moment.has_value();
    }
    std::vector<std::vector<LiniaCbs>> grups;
    if (sr.empty()) return grups;
    if (!alguna_data) {
        const std::size_t inici = sr.size() > MAXIM_SENSE_DATES ? sr.size() - MAXIM_SENSE_DATES : 0;
        grups.emplace_back();
        for (std::size_t i = inici; i < sr.size(); ++i) grups.back().push_back(*sr[i]);
        return grups;
    }
    const std::int64_t buit = static_cast<std::int64_t>(gap_minutes) * 60;
    std::optional<MomentCbs> darrer;
    std::vector<LiniaCbs> actual;
    for (const LiniaCbs* l : sr) {
        if (l->moment) {
            if (darrer && l->moment->segons - darrer->segons > buit && !actual.empty()) {
                grups.push_back(std::move(actual));
                actual.clear();
            }
            darrer = l->moment;
        }
        actual.push_back(*l);
    }
    if (!actual.empty()) grups.push_back(std::move(actual));
    const std::size_t maxim = static_cast<std::size_t>(std::max(0, max_groups));
    if (grups.size() > maxim) grups.erase(grups.begin(), grups.end() - static_cast<std::ptrdiff_t>(maxim));
    return grups;
}

GrupCbsSr _analitzar_grup_cbs_sr(const std::vector<LiniaCbs>& group_lines) {
    GrupCbsSr g;
    std::vector<const LiniaCbs*> linies;
    for (const LiniaCbs& l : group_lines) {
        if (!l.text.trimmed().isEmpty() && es_linia_sr(l.text)) linies.push_back(&l);
    }
    if (linies.empty()) {
        g.criterion = QStringLiteral("INFO INCOMPLETA");
        g.summary = QStringLiteral("Grup [SR] buit.");
        return g;
    }
    QSet<QString> fitxers_vists;
    QSet<QString> components_vists;
    for (const LiniaCbs* l : linies) {
        g.lines.append(l->text);
        g.start = min_opcional(g.start, l->moment);
        g.end = max_opcional(g.end, l->moment);
        const QString baixa = l->text.toLower();
        if (conte_algun(baixa, {"verify complete"_L1, "verification complete"_L1,
                                "verify and repair transaction completed"_L1}))
            g.verify_complete = true;
        auto [classe, gravetat] = _classificar_linia_cbs_sr(l->text);
        if (classe.isEmpty()) continue;
        if (classe == QLatin1StringView("NO REPARABLE / FALLADA")) {
            ++g.cannot_repair;
        } else if (classe == QLatin1StringView("HASH / NO COINCIDEIX")) {
            ++g.hash_mismatch;
        } else if (classe == QStringLiteral("CORRUPCIÓ")) {
            ++g.corruption;
        } else {
            ++g.repair_actions;
        }
        g.suspicious_lines.push_back({std::move(classe), std::move(gravetat), l->text});
        afegir_nom_cbs(g.files, fitxers_vists, _extreure_fitxer_cbs(l->text));
        afegir_nom_cbs(g.components, components_vists, _extreure_component_cbs(l->text));
    }
    g.total_lines = static_cast<int>(g.lines.size());
    g.suspicious_count = static_cast<int>(g.suspicious_lines.size());
    for (const QString& f : g.files) g.items.append(QStringLiteral("FITXER: ") + f);
    for (const QString& c : g.components) g.items.append(QStringLiteral("COMPONENT: ") + c);

    if (g.cannot_repair > 0) {
        g.criterion = QStringLiteral("VIGILAR");
        g.summary = QString::number(g.cannot_repair) +
                    QStringLiteral(
                        " línia(es) indiquen que Windows no ha pogut reparar o reproyectar algun element.");
    } else if (g.hash_mismatch > 0 || g.corruption > 0) {
        g.criterion = QStringLiteral("VIGILAR");
        g.summary = QString::number(g.suspicious_count) +
                    QStringLiteral(" línia(es) descriuen una discrepància de hash, contingut o corrupció.");
    } else if (g.repair_actions > 0) {
        g.criterion = QStringLiteral("INFORMATIU");
        g.summary = QStringLiteral("Windows registra %1 acció(ns) de reparació en aquest grup.")
                        .arg(g.repair_actions);
    } else if (g.verify_complete) {
        g.criterion = QStringLiteral("BÉ");
        g.summary = QStringLiteral(
            "En aquest grup [SR] no hi ha cap línia clara de corrupció, hash incorrecte o element no "
            "reparable.");
    } else {
        g.criterion = QStringLiteral("INFO INCOMPLETA");
        g.summary = QStringLiteral(
            "El grup conté línies [SR], però no hi ha prou informació per classificar-lo amb seguretat.");
    }
    return g;
}

AnalisiCbsSr analitzar_linias_cbs_sr(const std::vector<LiniaCbs>& linies) {
    AnalisiCbsSr a;
    const auto grups = _agrupar_sessions_cbs_sr(linies);
    if (grups.empty()) {
        a.criterion = QStringLiteral("INFO INCOMPLETA");
        a.summary = QStringLiteral("No s'han trobat línies [SR] d'SFC al fragment disponible del CBS.log.");
        return a;
    }
    for (const auto& g : grups) {
        a.groups.push_back(_analitzar_grup_cbs_sr(g));
        if (a.groups.back().criterion == QLatin1StringView("VIGILAR")) ++a.recent_suspicious_groups;
    }
    a.group_count = static_cast<int>(a.groups.size());
    a.selected_index = a.group_count - 1;
    for (int i = a.group_count - 1; i >= 0; --i) {
        if (a.groups[static_cast<std::size_t>(i)].criterion == QLatin1StringView("VIGILAR")) {
            a.selected_index = i;
            break;
        }
    }
    const GrupCbsSr& triat = a.groups[static_cast<std::size_t>(a.selected_index)];
    a.criterion = triat.criterion;
    a.summary = a.selected_index != a.group_count - 1
                    ? QStringLiteral(
                          "L'últim grup [SR] no mostra una incidència clara, però Vardel ha trobat un grup "
                          "recent anterior que sí que demana revisió.")
                    : triat.summary;
    return a;
}

AnalisiCbsSr analitzar_linias_cbs_sr(const QStringList& lines) {
    std::vector<LiniaCbs> linies;
    linies.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& l : lines) {
        QString net = l;
        while (!net.isEmpty() && net.back().isSpace()) net.chop(1);
        linies.push_back({net, moment_linia_cbs(net)});
    }
    return analitzar_linias_cbs_sr(linies);
}

LecturaCbsSr llegir_cbs_sfc_fitxer(const QString& ruta) {
    LecturaCbsSr r;
    r.path = ruta;
    try {
        CuaCbs cua = llegir_cua_cbs(ruta, CBS_SR_LINIES_CUA, CBS_SR_MAXIM,
                                    [](std::string_view linia, const std::optional<MomentCbs>&) {
                                        return linia.find("[SR]") != std::string_view::npos;
                                    });
        if (!cua.error.isEmpty()) {
            r.errors.append(cua.error);
            return r;
        }
        r.analysis = analitzar_linias_cbs_sr(cua.linies);
    } catch (const std::exception& e) {
        r.analysis = {};
        r.errors.append(qs(e.what()));
    }
    return r;
}

LecturaCbsSr llegir_cbs_sfc_windows() {
    if (!plataforma::Entorn::actual().es_windows()) {
        LecturaCbsSr r;
        r.errors.append(NOMES_WINDOWS);
        return r;
    }
    const QString ruta = ruta_cbs_log_windows();
    if (ruta.isEmpty()) {
        LecturaCbsSr r;
        r.errors.append(
            QStringLiteral("Windows no ha indicat la seva carpeta; no es pot trobar el CBS.log."));
        return r;
    }
    return llegir_cbs_sfc_fitxer(ruta);
}

}  // namespace vardel
