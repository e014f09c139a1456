#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "space/fitxers_avancats.h"

// What the user decides about each copy of a duplicate group of the advanced analysis: an
// orientative keep suggestion (never acted upon), the group assistant's text, and the store
// of manual decisions, one per copy, kept between runs. Nothing here deletes or moves a file.
namespace vardel {

inline const QString DECISIO_CONSERVAR = QStringLiteral("CONSERVAR");
inline const QString DECISIO_SOBRANT = QStringLiteral("POSSIBLE SOBRANT");
inline const QString DECISIO_SENSE = QStringLiteral("SENSE DECIDIR");
// The three manual decisions of a copy; "SENSE DECIDIR" is the absence of one.
const QStringList& dup_decisions_valides();

struct SenyalsRuta {
    int score = 0;
    QStringList reasons;
    bool blocked = false;  // an application/system copy
};

struct PuntuacioCopia {
    DetallCopiaDuplicat detail;
    int score = 0;
    QStringList reasons;
};

struct SuggerimentConservacio {
    QString action;      // "CANDIDAT", "NO TOCAR" or "NO HI HA PROU CRITERI"
    QString confidence;  // "ALTA", "MITJANA" or "BAIXA"
    QString candidate_path;
    QString reason;
    std::vector<PuntuacioCopia> ranking;  // best first; empty when the copies were not scored
};

struct DecisioDuplicat {
    QString decision;
    QString hash;     // as the window gave it
    QString path;     // as listed
    QString updated;  // local "yyyy-MM-ddTHH:mm:ss+HH:MM" (older entries: without the offset)
};
// Decision key → decision.
using DecisionsDuplicats = std::map<QString, DecisioDuplicat>;

struct ResumDecisionsGrup {
    int conservar = 0;
    int sobrant = 0;
    int sense = 0;
    QString state;
    QString note;
};

struct ResumGlobalDecisions {
    long long groups_total = 0;
    long long groups_complete = 0;
    long long groups_partial = 0;
    long long groups_incomplete = 0;
    long long groups_undecided = 0;
    long long groups_no_touch = 0;
    long long files_keep = 0;
    long long files_surplus = 0;
    long long files_undecided = 0;
    long long surplus_bytes_marked = 0;
    long long complete_reclaimable = 0;
};

struct FilaRevisioGuiada {
    int group = 0;
    int copies = 0;
    long long size = 0;
    long long reclaimable = 0;
    QString criterion;
    QString manual_state;
    QString assistant_action;
    QString assistant_confidence;
    QString candidate_path;
    QString reason;
};

// The note of a group decision state ("INCOMPLET", "REVISAR", "DECISIÓ COMPLETA", "PARCIAL",
// "SENSE DECIDIR").
QString nota_estat_decisio_vardel(const QString& estat);

bool _nom_camera_generica_vardel(const QString& name);
int _profunditat_ruta_vardel(const QString& path);
SenyalsRuta _senyals_ruta_duplicat_vardel(const DetallCopiaDuplicat& detail);
// Reads and changes no decision.
SuggerimentConservacio suggerir_conservacio_grup_vardel(const GrupDuplicatsAvancat& group);
std::pair<QString, SuggerimentConservacio> text_assistent_grup_vardel(const GrupDuplicatsAvancat& group);

// SHA-256 of the trimmed lower-case hash, a line feed and the copy's normalised real path (the
// case-folded absolute path when that cannot be worked out), as lower-case hex.
QString _clau_decisio_duplicat_vardel(const QString& file_hash, const QString& path);
QString llegir_decisio_duplicat_vardel(const DecisionsDuplicats& decisions, const QString& file_hash,
                                       const QString& path);
// Upper-cases the decision; "SENSE DECIDIR" removes the entry. Outside the three: "Decisió de
// duplicat no vàlida." and the map as it was. Writes nothing.
std::optional<QString> posar_decisio_duplicat_vardel(DecisionsDuplicats& decisions, const QString& file_hash,
                                                     const QString& path, const QString& decision);
ResumDecisionsGrup resum_decisions_grup_vardel(const GrupDuplicatsAvancat& group,
                                               const DecisionsDuplicats& decisions);
ResumGlobalDecisions resum_global_decisions_duplicats_vardel(const std::vector<GrupDuplicatsAvancat>& groups,
                                                             const DecisionsDuplicats& decisions);
std::vector<FilaRevisioGuiada> construir_revisio_guiada_duplicats_vardel(
    const std::vector<GrupDuplicatsAvancat>& groups, const DecisionsDuplicats& decisions);

// The folder "fitxers_avancats" of the data folder, created; throws when it cannot be.
QString carpeta_fitxers_avancats_vardel();
// "decisions_duplicats.json" in that folder.
QString _fitxer_decisions_duplicats_vardel();

struct CarregaDecisions {
    DecisionsDuplicats decisions;
    // What the user is told: a damaged file set aside, or one that could not be read.
    std::optional<QString> avis;
    // The file is there but could be neither read nor set aside: no save may replace it.
    bool bloquejat = false;
};
// `ruta` empty: the decisions file. A missing file is no decisions. A file read whole that
// does not parse (or whose top level is not an object), or that is not a regular file, is
// moved aside to `.bad` in the store's turn (left where it is when `apartar` is false or the
// turn is refused; `espera_torn` in place of the turn's usual wait). One that cannot be read
// now (held, no read right, an I/O error) may be whole: it stays as it is and blocks every
// save, `avis` saying why. Either way it reads as no decisions. A file another program holds
// is read up to `intents_lectura` times a moment apart (`llegir_magatzem`): more than once only
// off the GUI thread.
CarregaDecisions carregar_decisions_duplicats_vardel(
    const QString& ruta = {}, bool apartar = true,
    std::optional<std::chrono::milliseconds> espera_torn = std::nullopt, int intents_lectura = 1);
// Writes the whole map (a temporary file and one replace) in the store's turn; the failure's
// text (the turn refused included), or no value.
std::optional<QString> guardar_decisions_duplicats_vardel(const DecisionsDuplicats& data,
                                                          const QString& ruta = {});

// One window's decisions. Each change is merged into what is on disk at that moment (another
// window's or another running copy's decisions are kept; the user's change of a key wins over
// what the file held for it) and written at once, read and saved in one turn of the store; a
// change not applied or not saved (the turn refused included) is an error and leaves the map
// as it was. A window reads and saves on workers (`llegir`, `desar`) and takes their results on
// its GUI thread (`adoptar`).
class MagatzemDecisionsDuplicats {
public:
    explicit MagatzemDecisionsDuplicats(QString ruta = {});
    // The file as it is now, without waiting for the store's turn (a damaged file goes aside
    // only when nobody holds it now), and a file another program holds asked again for a
    // moment: for a worker. Touches no window's map. Any thread.
    static CarregaDecisions llegir(const QString& ruta);
    // A load's map becomes this one's, unless the file could not be read (`bloquejat`): then
    // the map stays as it was, and so does `llegides`. The text the user must be told, if any.
    // Taken by move, the map is not copied, and the one it replaces is freed on a worker: a
    // window's thread spends nothing on a store of any size.
    std::optional<QString> adoptar(const CarregaDecisions& carrega);
    std::optional<QString> adoptar(CarregaDecisions&& carrega);
    // `llegir` and `adoptar` at once, on this thread.
    std::optional<QString> carregar();
    // The map is what the file held at a load or a save: until then (a file that could not be
    // read) no copy's decision is known, and none may be shown as undecided.
    bool llegides() const { return llegides_; }
    const DecisionsDuplicats& decisions() const { return decisions_; }
    QString decisio(const QString& hash, const QString& path) const;
    struct Canvi {
        std::optional<QString> error;  // not saved: the map is as it was
        std::optional<QString> avis;   // saved, with something to tell (a damaged file set aside)
        DecisionsDuplicats decisions;  // saved: what the file holds now
    };
    // The change merged and saved in the store's turn, waiting for it as long as it takes, and
    // for a file another program holds a moment: for a worker. Touches no window's map
    // (`adoptar` takes the result). Any thread.
    static Canvi desar(const QString& ruta, const QString& hash, const QString& path,
                       const QString& decision);
    // A saved change's map becomes this one's; one not saved changes nothing. By move, as a
    // load's.
    void adoptar(const Canvi& canvi);
    void adoptar(Canvi&& canvi);
    // `desar` and `adoptar` at once, on this thread.
    Canvi decidir(const QString& hash, const QString& path, const QString& decision);
    const QString& ruta() const { return ruta_; }

private:
    void substituir(DecisionsDuplicats&& noves);

    QString ruta_;
    DecisionsDuplicats decisions_;
    bool llegides_ = false;
};

}  // namespace vardel
