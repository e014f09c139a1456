#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// Moves `origen` over `desti` in one step, replacing it (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH on Windows, rename(2) elsewhere). A link
// at `desti` is itself replaced, never followed. Returns the system's text on failure, empty
// on success.
std::string reemplacar_fitxer(const std::string& origen, const std::string& desti);

// Writes `dades` to `desti` so that a crash leaves the old file or the new one whole:
// `<desti>.tmp` is created fresh and exclusively (whatever stood at that name, a link
// included, is removed first and never followed), written, flushed to disk and moved over
// `desti` in one replace. Returns the system's text on failure (the target then untouched and
// no temporary left), empty on success.
std::string escriure_fitxer_atomic(const std::string& desti, const std::string& dades);

// Renames `origen` to `desti` only when nothing is at `desti`; a link at `origen` is moved,
// not followed. 0 on success, else the system's code; `existeix` is set when `desti` was
// taken.
std::uint32_t moure_sense_reemplacar(const std::string& origen, const std::string& desti, bool& existeix);

// True when the path leads to a folder (links followed).
bool es_carpeta(const std::string& ruta);

enum class EstatObertura : std::uint8_t {
    Obert,
    NoExisteix,
    // Not a regular file once opened (a FIFO, device, socket or folder, also through a link).
    NoRegular,
    // Held by another program that shares it with nobody (Windows' sharing or lock
    // violation): worth a retry in a moment.
    Ocupat,
    Error,
};

// A regular file opened for reading. Opening never waits on what the path leads to (a FIFO
// with no writer does not block) and the kind of file is judged from the open handle, so it
// cannot change between the test and the read. One thread at a time.
class FitxerLectura {
public:
    FitxerLectura();
    ~FitxerLectura();
    FitxerLectura(FitxerLectura&&) noexcept;
    FitxerLectura& operator=(FitxerLectura&&) noexcept;
    FitxerLectura(const FitxerLectura&) = delete;
    FitxerLectura& operator=(const FitxerLectura&) = delete;

    // `compartir_escriptura`: for a log another program keeps open and appends to (Windows'
    // own logs); otherwise a program writing the file makes the open Ocupat.
    EstatObertura obrir(const std::string& ruta, bool compartir_escriptura = false);
    bool obert() const;
    // The size when it was opened.
    std::uint64_t mida() const;
    // Up to `n` bytes; 0 at the end; -1 on failure (see error()).
    long long llegir(char* desti, std::size_t n);
    // The system's text and code of the last failure.
    const std::string& error() const;
    std::uint32_t codi() const;

private:
    struct Dades;
    std::unique_ptr<Dades> d_;
};

struct LecturaFitxer {
    EstatObertura estat = EstatObertura::Error;
    bool massa_gran = false;  // opened, but above the limit: nothing kept
    std::string dades;
    std::string error;
};

// Reading the program's own files. Any thread.
class Fitxers : public Facilitat<Fitxers> {
public:
    // The whole of a regular file of at most `limit` bytes (see FitxerLectura).
    virtual LecturaFitxer llegir_regular(const std::string& ruta, std::uint64_t limit) const;
};

// Moves one file of the user's, never over something that already exists at `desti`.
// Across volumes it copies and then removes the original (MoveFileExW with
// MOVEFILE_COPY_ALLOWED on Windows); when the original cannot be removed the copy is taken
// back, so the file ends in exactly one place. Returns the system's text on failure (the
// file is then where it was), empty on success; when the copy cannot be taken back either,
// the text says so and names both places (`text_fitxer_a_dos_llocs`). Any thread.
class MovimentFitxers : public Facilitat<MovimentFitxers> {
public:
    virtual std::string moure(const std::string& origen, const std::string& desti) const;
};

// What a move across volumes says when neither the original could be removed nor its copy.
std::string text_fitxer_a_dos_llocs(const std::string& origen, const std::string& desti);

}  // namespace vardel::plataforma
