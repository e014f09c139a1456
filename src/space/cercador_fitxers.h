#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The file and folder finder's engine: name normalisation and matching, the places offered,
// the search walk and the result actions. It reads names, types, sizes and dates only and
// changes nothing. No widget here.
namespace vardel {

inline constexpr int MAX_RESULTATS_CERCA = 2000;

// Extensions (lower case, with the dot) whose files can run commands: opening one asks first.
const QStringList& extensions_avis_cerca_vardel();
bool cal_avis_obrir_fitxer_vardel(const QString& ruta);

// Full case folding, NFKD, combining marks dropped, every run of anything but a-z and 0-9
// to one blank, trimmed: "Factura_Març-23.PDF" gives "factura marc 23 pdf".
QString _normalitzar_nom_cerca_vardel(const QString& text);
// Every word of the query inside the name, in any order; else the query without blanks
// inside the name without blanks. Never with an empty side.
bool _nom_coincideix_cerca_vardel(const QString& nom, const QString& consulta);

// A query prepared once for many names. Thread-safe: each walker passes its own scratch
// space, so that after the first names a match allocates nothing.
class ConsultaCerca {
public:
    struct Rascunys {
        std::string normalitzat;
        std::string compacte;
    };
    explicit ConsultaCerca(const QString& consulta);
    // Fewer than 2 significant characters: a search would match almost everything.
    bool massa_curta() const { return compacta_.size() < 2; }
    bool coincideix(std::string_view nom_utf8, Rascunys& r) const;

private:
    std::vector<std::string> paraules_;
    std::string compacta_;
};

// Places for the combo box: the preferred path and its drive root, the drives, the mounted
// partitions; each once (case-folded, final separators ignored), each existing. A drive that may
// be slow (a share, a removable or remote drive) is asked on a thread of its own for a short
// while only. Call it off the GUI thread.
QStringList _unitats_disponibles_cerca_vardel(const QString& ruta_preferida = {});

// Explorer with the file selected; (ok, error text).
std::pair<bool, QString> _mostrar_fitxer_explorador_vardel(const QString& path);
// The shell's default action for a file; (ok, error text).
std::pair<bool, QString> obrir_fitxer_predeterminat_vardel(const QString& path);

// What `iniciar` asks of a place before a search: whether it is an existing folder. A slow
// drive is asked on a thread of its own and waited for a short while only; no value when it
// did not answer.
std::optional<bool> es_carpeta_existent_cerca_vardel(const QString& ruta);

// The type column of a file: its extension in lower case without the dot, "fitxer" without one.
QString tipus_fitxer_cerca_vardel(const QString& nom);

// What a search posts while it runs, and how it ended.
struct ResultatCerca {  // one name found
    QString ruta;
    QString nom;
    std::optional<long long> mida;  // files only, when it could be read
    QString modificat;              // "%d/%m/%Y %H:%M" local, "—" when unread
};
struct ProgresCerca {  // now and then
    long long examinats = 0;
    long long trobats = 0;
    long long sense_acces = 0;
    QString carpeta;
};
struct FinalCerca {
    long long examinats = 0;
    long long trobats = 0;
    long long sense_acces = 0;
    bool aturada = false;
    bool limit = false;
};

// The status line for a finished search.
QString text_final_cerca_vardel(const FinalCerca& f);
QString text_progres_cerca_vardel(const ProgresCerca& p);

using MissatgeCerca = std::variant<ResultatCerca, ProgresCerca>;
// Called by one thread at a time (the search's walkers take turns).
using SortidaCerca = std::function<void(MissatgeCerca)>;

// One search under `arrel` for names matching `consulta`: files, or folders when `carpetes`.
// Posts results and progress to `sortida` and returns how it ended; `sortida` is not called
// once it returns. Symbolic links are neither listed nor entered; a junction is a folder for
// matching but is not entered. Walks with `fils` threads (0: as many as `fils_recorregut` gives).
// Blocks until done or stopped; never throws.
FinalCerca _worker_cerca(const QString& arrel, const QString& consulta, bool carpetes,
                         const std::atomic<bool>& stop, const SortidaCerca& sortida, int fils = 0);

}  // namespace vardel
