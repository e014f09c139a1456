#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "plataforma/esborrat_segur.h"
#include "plataforma/fitxers.h"

// This copy's own temporary folders. An elevated copy that writes in the user's TEMP writes
// where any program of the user's can swap a folder for a junction to one of administrators:
// a report would land there and the cleanup, listing through the link, would delete what is
// there. So an elevated copy on Windows makes, at start, a folder of its own under the Windows
// folder's Temp (where users may add entries but not rename or delete others'), under a random
// name created, never opened if it was there, born with a DACL of administrators and SYSTEM
// alone that inherits nothing, and held open without sharing its deletion while the copy runs.
// Its TEMP and TMP lead there, for it and every child (plataforma/elevacio.h). Every folder is
// removed without ever entering a link, junction or mount point (netejar_arbre).
namespace vardel::plataforma {

// Makes the elevated copy's own folder (above); its path, or empty with the reason. Only the
// first call makes one.
LecturaTempUsuari crear_temporals_copia_elevada();
// Removes it with everything in it, at the end; nothing when there is none.
void eliminar_temporals_copia();

// Where this copy's temporaries go: elevated on Windows, its own folder (an error when it
// could not be made, never the user's); otherwise the user's temporary folder (TempUsuari).
LecturaTempUsuari carpeta_temporals_copia();

// One temporary folder of this copy's, made in carpeta_temporals_copia() under `prefix` and a
// random name (created, never an existing one; elsewhere than Windows readable by this user
// alone). Removed with everything in it on destruction, only while its path still names the
// folder made: a folder swapped for a link or another folder is left alone, and so is what
// that leads to. One thread at a time.
class CarpetaTemporalPropia {
public:
    explicit CarpetaTemporalPropia(const std::string& prefix);
    ~CarpetaTemporalPropia();
    CarpetaTemporalPropia(const CarpetaTemporalPropia&) = delete;
    CarpetaTemporalPropia& operator=(const CarpetaTemporalPropia&) = delete;

    bool valida() const;
    // Why it could not be made (UTF-8).
    const std::string& error() const;
    // Its path, the system's separators.
    const std::string& ruta() const;
    // A regular file of it of at most `limit` bytes, opened without following a link, and only
    // while ruta() still names the folder made: otherwise Error with the reason.
    LecturaFitxer llegir(const std::string& nom, std::uint64_t limit) const;

private:
    struct Dades;
    std::unique_ptr<Dades> d_;
};

}  // namespace vardel::plataforma
