#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// The advanced file analysis: one walk of a folder that answers four questions at once (real
// duplicates confirmed by SHA-256, the largest files, the space per extension, the large old
// files) and the role of each file judged from its path. It only reads: metadata of every
// entry and the content of the duplicate candidates. No widget here.
namespace vardel {

// Windows file attribute bits that mean the content is not on this disk.
inline constexpr std::uint32_t FILE_ATTRIBUTE_OFFLINE_VARDEL = 0x1000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_RECALL_ON_OPEN_VARDEL = 0x40000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_PINNED_VARDEL = 0x80000;  // local: read
inline constexpr std::uint32_t FILE_ATTRIBUTE_UNPINNED_VARDEL = 0x100000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS_VARDEL = 0x400000;
inline constexpr std::uint32_t REMOTE_CONTENT_MASK_VARDEL =
    FILE_ATTRIBUTE_OFFLINE_VARDEL | FILE_ATTRIBUTE_RECALL_ON_OPEN_VARDEL | FILE_ATTRIBUTE_UNPINNED_VARDEL |
    FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS_VARDEL;

inline constexpr long long MIN_DUPLICATS_VARDEL = 10485760;
inline constexpr long long MIN_ANTICS_VARDEL = 104857600;
inline constexpr int DIES_ANTICS_VARDEL = 730;
inline constexpr int MAX_TOP_VARDEL = 150;
inline constexpr int MAX_EXEMPLES_REMOTS_VARDEL = 30;
inline constexpr int MAX_EXTENSIONS_VARDEL = 250;
inline constexpr long long MOSTRA_HASH_PARCIAL_VARDEL = 131072;

// Path types.
inline const QString TIPUS_APLICACIO = QStringLiteral("APLICACIÓ / SISTEMA");
inline const QString TIPUS_COPIA = QStringLiteral("POSSIBLE CÒPIA / BACKUP");
inline const QString TIPUS_RESULTAT = QStringLiteral("RESULTAT / EXPORTACIÓ");
inline const QString TIPUS_TREBALL = QStringLiteral("TREBALL / PROJECTE");
inline const QString TIPUS_PERSONAL = QStringLiteral("PERSONAL");
inline const QString TIPUS_ALTRE = QStringLiteral("ALTRE");
inline const QString SENSE_EXTENSIO = QStringLiteral("(sense extensió)");

struct ClassificacioRutaFitxer {
    QString tipus;
    QString criteri;
    QString nota;
};

struct FitxerAvancat {
    long long size = 0;
    double mtime = 0;
    QString path;
    QString tipus;
    QString criteri;
    QString nota;
};

struct EstadisticaExtensio {
    QString extension;
    long long count = 0;
    long long bytes = 0;
};

struct DetallCopiaDuplicat {
    QString path;
    double mtime = 0;  // 0 when it could not be read
    QString tipus;
    QString criteri;
    QString nota;
};

struct GrupDuplicatsAvancat {
    int group = 0;
    QString hash;
    long long size = 0;
    int count = 0;
    long long reclaimable = 0;
    QStringList paths;  // by lower-case text
    std::map<QString, double> mtimes;
    std::vector<DetallCopiaDuplicat> path_details;  // in the order of `paths`
    QString criteri;
    QString motiu;
    QString tipus_resum;
};

struct ResultatFitxersAvancats {
    QString root;
    long long files_scanned = 0;
    long long dirs_scanned = 0;
    long long bytes_seen = 0;
    long long errors = 0;
    long long links_skipped = 0;
    long long remote_skipped = 0;
    long long remote_skipped_bytes = 0;
    QStringList remote_examples;
    bool cancelled = false;
    std::vector<FitxerAvancat> top_files;
    std::vector<FitxerAvancat> old_large;
    std::vector<EstadisticaExtensio> extensions;
    std::vector<GrupDuplicatsAvancat> duplicate_groups;
    long long duplicate_files = 0;
    long long duplicate_reclaimable = 0;
    long long duplicate_errors = 0;
    long long old_app_skipped = 0;
    long long old_app_skipped_bytes = 0;
};

struct ProgresFitxersAvancats {
    QString stage;
    long long files = 0;
    long long dirs = 0;
    long long bytes = 0;
    long long errors = 0;
    long long remote_skipped = 0;
};

// The failures of the two hashes, told apart by the passes.
class AnalisiAturadaVardel : public std::runtime_error {
public:
    AnalisiAturadaVardel() : std::runtime_error("Anàlisi aturada.") {}
};
class FitxerRemotVardel : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the attribute word has a bit of the remote-content mask; an empty text counts as 0
// and one that is not a whole number gives false.
bool _atributs_requereixen_dades_remotes_vardel(std::uint32_t attrs);
bool _atributs_requereixen_dades_remotes_vardel(const QString& attrs);
// (remote, attributes) from the entry's own metadata, links not followed; (false, 0) off
// Windows and on any failure.
std::pair<bool, std::uint32_t> _fitxer_remot_o_placeholder_vardel(const QString& path,
                                                                  std::optional<std::uint32_t> atributs = {});
// Throws FitxerRemotVardel ("Fitxer remot/virtual omès per Vardel (atributs 0x…)") for a
// remote entry.
void _assegurar_fitxer_local_vardel(const QString& path, std::optional<std::uint32_t> atributs = {});

// Both hashes throw AnalisiAturadaVardel when `aturat` answers true (before opening and before
// every read), FitxerRemotVardel for a remote file and std::runtime_error when it cannot be read.
QString _sha256_fitxer_vardel(const QString& path, std::size_t chunk_size = 4194304,
                              const std::function<bool()>& aturat = {});
// SHA-256 of the size as decimal text, the first `sample_size` bytes and, above twice that,
// the last `sample_size` bytes. Narrows candidates only; never proof of equality.
QString _hash_parcial_fitxer_vardel(const QString& path, long long size,
                                    long long sample_size = MOSTRA_HASH_PARCIAL_VARDEL,
                                    const std::function<bool()>& aturat = {});

// Absolute, "/" turned into "\", lower case: what every path marker is matched against.
QString _ruta_text_vardel(const QString& path);
ClassificacioRutaFitxer _classificar_ruta_fitxer_vardel(const QString& path);
// "YYYY-MM-DD HH:MM" in local time, "—" when it cannot be converted; up to 1995 prefixed
// "DATA TÈCNICA · " (application/system) or "DATA SOSPITOSA · ".
QString _data_fitxer_vardel(double mtime, const QString& tipus = {});
std::pair<QString, QString> _criteri_grup_duplicats_vardel(const std::vector<DetallCopiaDuplicat>& details);
// From the last "." of the name, dot included, lower case, trimmed at the end; a name whose
// dots all lead it has none (empty text), "nom." gives ".".
QString extensio_fitxer_vardel(const QString& nom);

// One analysis, answered on the caller's thread (the duplicate candidates are hashed on up to
// 8 threads, counted in order there). Throws std::invalid_argument ("La carpeta o unitat
// seleccionada no existeix.") when `root` is not an existing folder; nothing else leaves it.
// `aturat` is asked before each folder, file, candidate and block, from the hashing threads
// too, so it must be safe to call from several at once; a stopped analysis returns what it
// has with `cancelled` true. `progres` is called on the caller's thread; a failure inside it
// is ignored.
ResultatFitxersAvancats analitzar_fitxers_avancats(
    const QString& root, long long min_duplicate_bytes = MIN_DUPLICATS_VARDEL,
    long long old_min_bytes = MIN_ANTICS_VARDEL, int old_days = DIES_ANTICS_VARDEL,
    int max_top = MAX_TOP_VARDEL, const std::function<bool()>& aturat = {},
    const std::function<void(const ProgresFitxersAvancats&)>& progres = {});

}  // namespace vardel
