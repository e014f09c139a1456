#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "comu/executors.h"
#include "health/cbs_log.h"
#include "health/cbs_sr.h"

// The whole of CBS.log around SFC runs: for each time span, every dated line within the span
// widened by a margin, classified, counted and named, and the span judged. The tail is read
// once per request, each line's moment parsed once, and each span found by binary search.
// Read only. QtCore and comu only; any thread; nothing here throws for a failed read.
namespace vardel {

// A span to analyse: local moments as the log writes them. A `GrupCbsSr` gives one with
// `franja_de`; the verification run's own moments with `MomentCbs::de`.
struct FranjaSfc {
    std::optional<MomentCbs> start;
    std::optional<MomentCbs> end;
};
inline FranjaSfc franja_de(const GrupCbsSr& grup) {
    return {grup.start, grup.end};
}

// The lines of each class.
struct ComptesCbs {
    int fallada = 0;    // "FALLADA / NO REPARABLE"
    int hash = 0;       // "HASH / NO COINCIDEIX"
    int corrupcio = 0;  // "CORRUPCIÓ"
    int avis = 0;       // "ERROR / AVÍS CBS"
    int reparacio = 0;  // "REPARACIÓ / CSI"
};

struct FranjaCbs {
    std::optional<MomentCbs> start;  // the span received
    std::optional<MomentCbs> end;
    std::optional<MomentCbs> window_start;  // widened by the margin; none without a valid span
    std::optional<MomentCbs> window_end;
    QStringList lines;  // dated lines inside the widened span, in log order
    std::vector<LiniaSospitosaCbs> interesting;
    QStringList items;  // element names, case-insensitive, first form kept
    ComptesCbs counts;
    QString criterion;  // "VIGILAR", "INFORMATIU", "BÉ" or "INFO INCOMPLETA"
    QString summary;
    int group_index = 0;  // position among the valid spans of the request
};

// `path` is the file read; `windows` the spans analysed, in the order of the valid spans.
struct LecturaCbsComplet : LecturaAmbErrors {
    QString path;
    std::vector<FranjaCbs> windows;
};

inline constexpr std::size_t CBS_COMPLET_LINIES_CUA = 300000;
inline constexpr int CBS_MARGE_PER_DEFECTE = 45;

// The dated lines of a tail in log order, each with its moment read once, and the earliest
// moment the tail reaches. Built once, then any number of spans are cut from it.
class RegistreCbs {
public:
    RegistreCbs() = default;
    // Undated lines are dropped. `mes_antic`: how far back the read went (none: the
    // earliest dated line given).
    // `mes_nou`: the latest moment read (none: the latest dated line given).
    explicit RegistreCbs(std::vector<LiniaCbs> linies, std::optional<MomentCbs> mes_antic = std::nullopt,
                         std::optional<MomentCbs> mes_nou = std::nullopt);
    static RegistreCbs de_text(const QStringList& linies);

    const std::vector<LiniaCbs>& linies() const { return linies_; }
    const std::optional<MomentCbs>& mes_antic() const { return mes_antic_; }
    const std::optional<MomentCbs>& mes_nou() const { return mes_nou_; }
    // Positions of the lines whose moment lies in [des_de, fins_a], in log order.
    std::vector<std::size_t> dins(MomentCbs des_de, MomentCbs fins_a) const;

private:
    std::vector<LiniaCbs> linies_;
    // Positions sorted by moment, kept only when the log goes back in time somewhere.
    std::vector<std::uint32_t> per_moment_;
    std::optional<MomentCbs> mes_antic_;
    std::optional<MomentCbs> mes_nou_;
};

// Reads the log's tail once and analyses each span that has both moments. Off Windows:
// `NOMES_WINDOWS`; with no valid span: "No hi ha franges d'SFC amb hora vàlida." and
// nothing is read. Blocking (worker threads).
LecturaCbsComplet llegir_cbs_complet_franjes_windows(const std::vector<FranjaSfc>& spans,
                                                     int margin_seconds = CBS_MARGE_PER_DEFECTE);
LecturaCbsComplet llegir_cbs_complet_franjes_windows(const std::vector<GrupCbsSr>& groups,
                                                     int margin_seconds = CBS_MARGE_PER_DEFECTE);
// The same over a given file (the tests' and the bench's way in).
LecturaCbsComplet llegir_cbs_complet_franjes_fitxer(const QString& ruta, const std::vector<FranjaSfc>& spans,
                                                    int margin_seconds = CBS_MARGE_PER_DEFECTE);

// One span over the prepared lines. A span that starts before the earliest line read is
// not covered by the tail: "INFO INCOMPLETA", unless its lines already show a problem; one
// inside the tail (up to its latest line) without any line is "BÉ", one after it without
// any line "INFO INCOMPLETA". A hash or corruption line that a completed store
// repair follows (before any failure), and the detection counter written after one, count
// as repairs.
FranjaCbs analitzar_cbs_finestra(const RegistreCbs& registre, const std::optional<MomentCbs>& start_dt,
                                 const std::optional<MomentCbs>& end_dt,
                                 int margin_seconds = CBS_MARGE_PER_DEFECTE);

// (class, severity) of any log line, or ("", "") when it is not interesting. Benign lines,
// a clean run's closing and routine lines (directories owned twice, skipped locales, the
// servicing stack's operation names, a repair's clearing of the corruption markers, also when
// the marker was never set), "no corruption" lines and zero counts are tested before the
// failure patterns; an item marked fixed is a repair; the routine CBS_E_INVALID_PACKAGE and a
// marker that could not be cleared for another reason are warnings at most.
std::pair<QString, QString> _classificar_linia_cbs_completa(QStringView line);
QString _extreure_possible_element_cbs(const QString& line);
inline std::optional<MomentCbs> _parse_cbs_any_datetime(QStringView line) {
    return moment_linia_cbs(line);
}

}  // namespace vardel
