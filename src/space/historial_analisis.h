#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "comu/json.h"
#include "space/analitzador_espai.h"

// The per-drive history of whole-drive analyses and the before/after comparison of the last
// two. GUI thread (one analyser after another); each change takes the store's turn
// (`TornMagatzem`), so that two running copies of the program both keep their snapshots.
namespace vardel {

// The figures of one root analysis. A figure the analysis did not have is no value here and
// null in the file: it is never taken for 0.
struct SnapshotAnalisi {
    std::optional<QString> timestamp;
    std::optional<long long> volume_total;
    std::optional<long long> volume_used;
    std::optional<long long> volume_free;
    std::optional<long long> files;
    std::optional<long long> errors;
    std::optional<long long> logical_total;
    std::optional<long long> physical_total;
    std::optional<long long> recycle_size;
    std::optional<long long> vss_used;
    std::optional<long long> reserved_bytes;
};

struct CanviCamp {
    std::optional<long long> abans;
    std::optional<long long> despres;
    std::optional<long long> canvi;  // despres - abans, when both are known
};

struct ComparacioSnapshots {
    std::optional<QString> timestamp_abans;
    std::optional<QString> timestamp_despres;
    CanviCamp volume_used;
    CanviCamp volume_free;
    CanviCamp files;
    CanviCamp errors;
    CanviCamp logical_total;
    CanviCamp physical_total;
    CanviCamp recycle_size;
    CanviCamp vss_used;
    CanviCamp reserved_bytes;
};

// A real history holds at most 30 snapshots of a few hundred bytes per drive: the limit stands
// far above that and only keeps a hostile or broken file from taking the program down. No
// history above it is read, nor written.
inline constexpr std::uint64_t MIDA_MAXIMA_HISTORIAL = 8ull * 1024 * 1024;

// The history file: LOCALAPPDATA (or the home folder's ".lurvia_vardel" when it is unset or
// empty) / "LurviaVardel" / "historial_analisis.json"; the folder is created on each call.
QString ruta_historial_analisis();

struct CarregaHistorial {
    ordered_json historial;  // {"version": ..., "units": {...}}
    // The file opened but is not a history: not JSON, not shaped as one, or refused by the
    // limits (not a regular file, too large, nested too deep). It is to be set aside.
    bool malmes = false;
    // The file exists but could not be opened or read, even after a few tries a moment apart
    // (held by another program): it is to be left as it is.
    bool illegible = false;
    QString error;
};
// Never fails: a missing file is an empty history; a damaged or unreadable one is an empty
// history with `malmes` or `illegible` set, and the file is left where it is. Never waits on
// what the path leads to (a FIFO, a device) and never holds more than a few MB.
CarregaHistorial carregar_historial_analisis(const QString& ruta = {});
// Writes the whole history in one replace, in the store's turn; the failure's text (the turn
// refused, or a history above MIDA_MAXIMA_HISTORIAL, included), or no value.
std::optional<QString> guardar_historial_analisis(const ordered_json& historial, const QString& ruta = {});

// The drive root in upper case ("C:\"); a path without a drive letter, absolute, upper case.
QString clau_unitat_historial(const QString& unitat);
// A snapshot of a root result, stamped now (local time, to the second, no offset).
SnapshotAnalisi crear_snapshot_analisi(const ResultatAnalisiEspai& r, long long recycle_size = 0);
ordered_json snapshot_a_json(const SnapshotAnalisi& s);
// No value for anything but a non-empty object.
std::optional<SnapshotAnalisi> snapshot_de_json(const ordered_json& j);
std::optional<ComparacioSnapshots> calcular_comparacio_snapshots(
    const std::optional<SnapshotAnalisi>& abans, const std::optional<SnapshotAnalisi>& despres);

struct RegistreSnapshot {
    std::optional<SnapshotAnalisi> anterior;
    std::optional<ComparacioSnapshots> comparacio;
    std::optional<QString> error;    // nothing was recorded
    std::optional<QString> apartat;  // where an unreadable earlier file was kept
};
// Appends the snapshot to the drive's list (keeping the newest `maxim`), saves, and compares
// with the drive's previous snapshot, all in one turn of the store. A damaged existing file is moved aside
// first; when it cannot be moved, or when the existing file cannot be opened at all, nothing is written.
RegistreSnapshot registrar_snapshot_i_comparar(const QString& unitat, const SnapshotAnalisi& nou,
                                               const QString& ruta = {}, int maxim = 30);

// The analyser's line: "ABANS / DESPRÉS · ..." for a comparison.
QString linia_abans_despres(const ComparacioSnapshots& c);

}  // namespace vardel
