#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "comu/dades_espai_windows.h"

// The space analyser's scan: the logical and allocated size of every file under one path,
// the 50 largest files, what could not be read and, at a drive root, the volume's figures.
// It never changes anything on the disk.
namespace vardel {

// One direct entry of the scanned path; `tipus` is "Fitxer" or "Carpeta".
struct FilaElementDirecte {
    long long mida = 0;
    QString ruta;
    QString tipus;
    long long fitxers = 0;
    long long errors = 0;
};

// Allocated size 0 when Windows did not give it.
struct FitxerGran {
    long long logica = 0;
    long long fisica = 0;
    QString ruta;
};

// A file whose allocated size Windows did not give, with its WinError code (0 for none).
struct FitxerSenseAllocacio {
    long long logica = 0;
    long long codi = 0;
    QString ruta;
};

// The result of one finished scan; the reserve and shadow-copy figures
// are read only at a drive root by an elevated process.
struct ResultatAnalisiEspai : DadesEspaiWindows {
    std::vector<FilaElementDirecte> entries;  // largest first; equal sizes in listing order
    std::vector<FitxerGran> largest;          // at most 50, largest first, equal sizes by path
    long long files = 0;
    long long errors = 0;
    long long logical_total = 0;
    long long physical_total = 0;
    long long physical_unknown = 0;
    long long physical_unknown_logical = 0;
    long long logical_with_physical = 0;
    std::vector<FitxerSenseAllocacio> allocation_unknown_files;  // largest first, then by path
    std::optional<long long> volume_used;
    std::optional<long long> volume_total;
    std::optional<long long> volume_free;
    std::optional<long long> cluster_size;
    QString root;
    bool is_volume_root = false;
};

// The scan's messages, in order: status lines, progress and pulses, then exactly one end
// (the result, a stop or a failure).
struct EstatAnalisiEspai {  // a status line
    QString text;
};
struct ProgresAnalisiEspai {  // after each direct entry
    long long idx = 0;
    long long total = 0;
    QString ruta;
    long long files = 0;
    long long errors = 0;
};
struct PulsAnalisiEspai {  // each time the file count passes a multiple of 250 in a walk
    QString ruta;
    long long files = 0;
    long long errors = 0;
};
struct AturadaAnalisiEspai {  // stopped by the user
    long long files = 0;      // the files counted
};
struct FatalAnalisiEspai {  // the scan could not be made
    QString text;
};
using MissatgeAnalisiEspai = std::variant<EstatAnalisiEspai, ProgresAnalisiEspai, PulsAnalisiEspai,
                                          AturadaAnalisiEspai, FatalAnalisiEspai, ResultatAnalisiEspai>;
// Called by one thread at a time (the scan's walkers take turns).
using SortidaAnalisiEspai = std::function<void(MissatgeAnalisiEspai)>;

// Buckets of the files without allocated size.
struct CubetaSenseAllocacio {
    long long fitxers = 0;
    long long bytes = 0;
};
struct CubetesSenseAllocacio {
    CubetaSenseAllocacio sistema_en_us;      // code 32, paging/swap/hibernation file
    CubetaSenseAllocacio altres_bloquejats;  // code 32, any other file
    CubetaSenseAllocacio acces_denegat;      // code 5
    CubetaSenseAllocacio altres;             // any other code, 0 included
};
CubetesSenseAllocacio cubetes_sense_allocacio(const std::vector<FitxerSenseAllocacio>& fitxers);

// A Windows path as it is when absolute; any other made absolute with the host's rules.
QString ruta_absoluta_espai(const QString& ruta);
// True when `ruta` is the drive root `unitat`: both made absolute, then compared as Windows
// paths (either separator, a final one ignored, no regard to case).
bool es_arrel_unitat(const QString& ruta, const QString& unitat);

// One scan of one path. Created by the window on the GUI thread for each scan and shared
// with the worker, so that a worker outliving its window writes only into its own state.
// The stop flag is the only thing another thread touches while `_scan_ruta` runs.
class EscaneigEspai {
public:
    // `unitat` is the analysed drive's root; `fils` the walkers (0: as many as
    // `fils_recorregut` gives).
    explicit EscaneigEspai(QString unitat, int fils = 0);
    ~EscaneigEspai();
    EscaneigEspai(const EscaneigEspai&) = delete;
    EscaneigEspai& operator=(const EscaneigEspai&) = delete;

    // The worker's body: scans `root` and reports only through `sortida`, ending with
    // exactly one result, stop or failure; `sortida` is not called once it returns. Never
    // throws.
    void _scan_ruta(const QString& root, const SortidaAnalisiEspai& sortida);
    // Asks the scan to stop; any thread.
    void aturar() { stop_event.store(true, std::memory_order_relaxed); }
    bool aturat() const { return stop_event.load(std::memory_order_relaxed); }

    // Offers one file to the min-heap of the largest: kept when there is room, or when it
    // beats the smallest kept (larger size, or equal size and a smaller path).
    static void _afegir_gran(std::vector<FitxerGran>& heap, long long mida, long long fisica,
                             const QString& ruta, size_t limit = 50);

    std::atomic<bool> stop_event{false};

private:
    struct Estat;
    std::unique_ptr<Estat> estat_;
};

}  // namespace vardel
