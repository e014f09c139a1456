#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

enum class TipusEntrada : std::uint8_t { Fitxer, Carpeta, EnllacSimbolic, Altre };

// One entry of a folder listing, as cheap as the system gives it.
struct EntradaCarpeta {
    std::string nom;  // UTF-8, no separator
    TipusEntrada tipus = TipusEntrada::Altre;
    // False when the entry's facts could not be read (the type may still be known from the
    // listing); `codi_error` then holds the system's code.
    bool llegida = true;
    std::uint32_t codi_error = 0;
    std::uint64_t mida_logica = 0;
    // A file's allocated size: Windows' AllocationSize as the folder's listing gives it (one
    // metadata-only open per file where the file system refuses that listing), st_blocks
    // elsewhere. No value with `codi_assignacio` the system's code (0 when it set none) when
    // it was refused.
    std::optional<std::uint64_t> mida_assignada;
    std::uint32_t codi_assignacio = 0;
    // Identity of the file (volume, file within it) and its hard-link count, the identity
    // filled for files with more than one link or an unknown count (folders need none: a
    // folder on another device is told apart when it is listed). Windows' listing does not
    // give the count: it is 0 there and the identity tells two names of one file apart.
    std::uint64_t dispositiu = 0;
    std::uint64_t identitat = 0;
    std::uint32_t enllacos = 1;
    // A folder that leads elsewhere: a junction or volume mount point (Windows), a folder on
    // another device than the one listed (elsewhere).
    bool unio = false;
    // A file's last write, in seconds since 1970-01-01 UTC; no value when not read.
    std::optional<double> modificacio;
    // Windows' attribute word as the listing gives it; no value elsewhere.
    std::optional<std::uint32_t> atributs;
};

// Where a folder really is, following junctions and mounts.
struct DestiCarpeta {
    std::uint64_t dispositiu = 0;  // the device (elsewhere) or volume serial (Windows)
    std::uint64_t identitat = 0;   // the inode or file id
    std::string ruta_real;         // final path, without the \\?\ prefix
    std::uint64_t muntatge = 0;    // the mount's id (Linux); 0 when unknown
};

// What `llistar` gives for a folder on another device or mount than the one asked for, and
// for a folder its caller had already walked.
inline constexpr std::uint32_t CODI_ALTRE_VOLUM = 0xFFFF0001u;
inline constexpr std::uint32_t CODI_JA_RECORREGUDA = 0xFFFF0002u;

// What a listing checks on the folder itself once it is open and before any entry is read,
// so that what is listed is what was judged.
struct ControlLlistat {
    // Another device (volume serial on Windows) than this: CODI_ALTRE_VOLUM.
    std::optional<std::uint64_t> dispositiu;
    // Another mount than this (Linux's mount id; a bind mount has its own): CODI_ALTRE_VOLUM.
    // Not checked where the system does not tell it.
    std::optional<std::uint64_t> muntatge;
    // Called with the folder's own (device, identity); false: not listed, CODI_JA_RECORREGUDA.
    std::function<bool(std::uint64_t dispositiu, std::uint64_t identitat)> admetre;
};

// Called once per entry ("." and ".." never); the entry is valid only during the call.
// Returning false ends the listing there, which then counts as read whole.
using VisitaEntrada = std::function<bool(const EntradaCarpeta&)>;

// Folder listings for the space scan. Any thread; several threads may list at once.
class Directoris : public Facilitat<Directoris> {
public:
    // Lists one folder and reads each entry's facts without following a final link. Returns
    // 0 when the whole listing was read, else the system's error code; entries met before a
    // failure part-way have been visited. `control` is checked on the open folder first.
    // A path of any length is listed (beyond the system's limit, opened relative to a
    // folder above it).
    virtual std::uint32_t llistar(const std::string& carpeta, const VisitaEntrada& visitar,
                                  const ControlLlistat& control = {}) const;
    // Names and types only, for a search by name: no further call per entry, so a file's
    // size, time and identity stay unread (Windows gives the sizes and time with the listing,
    // and they are kept), and a folder's `unio` is told only where the listing carries it
    // (Windows' tags). An entry whose type the listing does not give is asked on its own; when
    // that fails `llegida` is false. Returns as `llistar`.
    virtual std::uint32_t llistar_noms(const std::string& carpeta, const VisitaEntrada& visitar) const;
    // The folder's real place, or no value when it cannot be opened.
    virtual std::optional<DestiCarpeta> desti_carpeta(const std::string& carpeta) const;
    // Mount points strictly inside `arrel` (elsewhere than Windows, where junctions are told
    // by the listing itself), with the separators of the system.
    virtual std::vector<std::string> punts_muntatge_dins(const std::string& arrel) const;
};

// What the listings of this process have opened so far, for the tests that count them: the
// folders listed and the single files opened for a fact their folder's listing lacked
// (Windows only; elsewhere the listing opens no file).
struct OberturesLlistat {
    std::uint64_t carpetes = 0;
    std::uint64_t fitxers = 0;
};
OberturesLlistat obertures_llistat();

// The separator that joins a folder and an entry's name on this system.
char separador_ruta();
// Whether `c` separates the parts of a path here: "/" everywhere, "\" only on Windows
// (elsewhere it is a character of a name).
inline bool es_separador_ruta(char c) {
    return c == '/' || (c == '\\' && separador_ruta() == '\\');
}
// True where names differ only by case name the same file (Windows).
bool rutes_sense_majuscules();
// `carpeta` joined with `nom`, without doubling a final separator.
std::string unir_ruta(const std::string& carpeta, const std::string& nom);
// `ruta` made absolute and resolved through links, junctions and mounts as far as it exists,
// the rest appended with "." and ".." taken away; the system's separators, no "\\?\"
// prefix. Empty when not even its root can be resolved.
std::string ruta_resolta(const std::string& ruta);
// The system's text for one of its error codes (UTF-8).
std::string text_error_sistema(std::uint32_t codi);

}  // namespace vardel::plataforma
