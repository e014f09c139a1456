#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// Allocated size of one file: (bytes, 0) on success; (none, the system's error code, 0 when
// it set none) on failure; (none, none) where the call does not exist.
struct LecturaAssignacio {
    std::optional<std::uint64_t> bytes;
    std::optional<std::uint32_t> codi_error;
};

enum class TipusUnitat { Desconegut, SenseArrel, Extraible, Fixa, Remota, CdRom, Ram };

struct EspaiUnitat {
    std::uint64_t lliure = 0;  // free bytes for the caller
    std::uint64_t total = 0;
};

struct InfoFitxer {
    std::uint64_t mida_logica = 0;
    std::uint64_t mida_assignada = 0;  // bytes the file system allocated to it
    std::uint32_t atributs = 0;        // Windows FILE_ATTRIBUTE_* bits (posix: 0x10 for folders)
    bool es_carpeta = false;
    bool es_enllac = false;           // symbolic link, junction or other reparse point
    bool es_enllac_simbolic = false;  // a symbolic link (Windows' symlink or WSL link tags)
    // A folder that leads to another place: a junction or mount point (Windows' mount-point
    // tag), a folder on another device or mount than the folder holding it (elsewhere; a bind
    // mount on the same device is one).
    bool es_unio = false;
    // Neither a regular file, a folder nor a link: a FIFO, device or socket (a device or pipe
    // handle on Windows). Never a copy of anything.
    bool es_especial = false;
    std::uint64_t dispositiu = 0;  // volume identity
    std::uint64_t identitat = 0;   // file identity within the volume
    std::uint32_t enllacos = 1;    // hard link count
    double modificacio = 0;        // last write, seconds since 1970-01-01 UTC
    // Creation (Windows) or last status change (elsewhere): a file just copied or extracted
    // with an old write time is new by this.
    double canvi = 0;
};

// Drives and files. Any thread; a remote or removable drive may block, so never call it
// on the GUI thread for those.
class Unitats : public Facilitat<Unitats> {
public:
    // Drive roots such as "C:\\" on Windows; mount points elsewhere.
    virtual std::vector<std::string> arrels() const;
    virtual TipusUnitat tipus(const std::string& arrel) const;
    // Volume label; empty when there is none or it cannot be read.
    virtual std::string etiqueta(const std::string& arrel) const;
    virtual std::optional<EspaiUnitat> espai(const std::string& arrel) const;
    // Bytes per cluster (Windows) or the file system's fragment size.
    virtual std::optional<std::uint64_t> mida_cluster(const std::string& arrel) const;
    // A file's facts without following a final link; no value when it cannot be read.
    virtual std::optional<InfoFitxer> info_fitxer(const std::string& ruta) const;
    // Windows: one open that requests no access right, then FileStandardInfo's
    // AllocationSize. Elsewhere st_blocks.
    virtual LecturaAssignacio mida_assignada(const std::string& ruta) const;
    // GetFileAttributesW's bits, or no value.
    virtual std::optional<std::uint32_t> atributs(const std::string& ruta) const;
};

}  // namespace vardel::plataforma
