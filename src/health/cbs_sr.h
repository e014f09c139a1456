#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

#include "comu/executors.h"
#include "health/cbs_log.h"

// The system file checker's own lines of CBS.log (marked "[SR]"): the recent ones split into
// groups by time (one SFC run as a rule), each line classified, counted and named, each group
// judged, and the group to show first chosen. Read only. QtCore and comu only; any thread;
// nothing here throws for a failed read.
namespace vardel {

// One classified line. `category` is the class; `severity` "alta", "mitjana" or "baixa".
struct LiniaSospitosaCbs {
    QString category;
    QString severity;
    QString line;
};

struct GrupCbsSr {
    QStringList lines;  // the group's [SR] lines, in log order
    int total_lines = 0;
    std::vector<LiniaSospitosaCbs> suspicious_lines;
    int suspicious_count = 0;
    QStringList files;       // distinct (case-insensitive), first form kept, from classified lines
    QStringList components;  // by the same rule
    QStringList items;       // "FITXER: " + each file, then "COMPONENT: " + each component
    int cannot_repair = 0;   // "NO REPARABLE / FALLADA"
    int hash_mismatch = 0;   // "HASH / NO COINCIDEIX"
    int corruption = 0;      // "CORRUPCIÓ"
    int repair_actions = 0;  // "REPARACIÓ REGISTRADA"
    bool verify_complete = false;
    std::optional<MomentCbs> start;  // least and greatest moment of its lines; none without dates
    std::optional<MomentCbs> end;
    QString criterion;  // "VIGILAR", "INFORMATIU", "BÉ" or "INFO INCOMPLETA"
    QString summary;
};

struct AnalisiCbsSr {
    std::vector<GrupCbsSr> groups;  // oldest first
    int group_count = 0;
    int selected_index = -1;  // the newest "VIGILAR" group, else the last; -1 with no group
    QString criterion;        // the selected group's ("INFO INCOMPLETA" with no group)
    QString summary;
    int recent_suspicious_groups = 0;  // groups judged "VIGILAR"
};

// The [SR] reading. `path` is the file read (empty when none could be told); `analysis` is
// empty when the read failed, and then `errors` says why.
struct LecturaCbsSr : LecturaAmbErrors {
    QString path;
    AnalisiCbsSr analysis;
};

// How much of the log the [SR] reading looks at: its last lines, and of their [SR] lines
// the last ones.
inline constexpr std::size_t CBS_SR_LINIES_CUA = 260000;
inline constexpr std::size_t CBS_SR_MAXIM = 16000;

// Reads the tail of CBS.log and analyses its [SR] lines. Off Windows:
// `NOMES_WINDOWS`. Blocking (worker threads).
LecturaCbsSr llegir_cbs_sfc_windows();
// The same over a given file (the tests' and the bench's way in).
LecturaCbsSr llegir_cbs_sfc_fitxer(const QString& ruta);

// The analysis of [SR] lines in log order (lines without "[SR]" are dropped).
AnalisiCbsSr analitzar_linias_cbs_sr(const std::vector<LiniaCbs>& lines);
AnalisiCbsSr analitzar_linias_cbs_sr(const QStringList& lines);

// The groups: a dated line more than `gap_minutes` after the last dated one opens a new
// group (exactly the gap does not); an undated line joins the current group. With no date
// at all, one group of the last 1,500 lines. At most the newest `max_groups`.
std::vector<std::vector<LiniaCbs>> _agrupar_sessions_cbs_sr(const std::vector<LiniaCbs>& lines,
                                                            int gap_minutes = 10, int max_groups = 14);
GrupCbsSr _analitzar_grup_cbs_sr(const std::vector<LiniaCbs>& group_lines);

// (class, severity) of an [SR] line, or ("", "") when it is not suspicious. A clean run's
// closing lines ("Repair complete", "... successfully repaired") record no repair.
std::pair<QString, QString> _classificar_linia_cbs_sr(QStringView line);
// A file or component name of a line, or "".
QString _extreure_fitxer_cbs(const QString& line);
QString _extreure_component_cbs(const QString& line);
inline std::optional<MomentCbs> _parse_cbs_sr_datetime(QStringView line) {
    return moment_linia_cbs(line);
}

// Appends `nom` trimmed unless it is empty or its lower-case form is in `vists`: names that
// differ only in letter case count once, in their first form.
void afegir_nom_cbs(QStringList& noms, QSet<QString>& vists, const QString& nom);

}  // namespace vardel
