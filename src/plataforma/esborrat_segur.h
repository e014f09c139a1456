#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "plataforma/substitucio.h"

// The one place where the program deletes files for good: a walk of one authorised folder
// that never leaves it. Every folder is opened without following a link and checked through
// its own handle before it is listed; every file to delete is opened without following a
// link, checked again through that handle (still inside the folder, not a link, old enough,
// neither read-only nor a system file) and deleted through that same handle. Links,
// junctions, mount points and other reparse points are leaves: reported, never entered,
// never deleted. Folders are deleted only when asked (`esborrar_carpetes`).
namespace vardel::plataforma {

// Where the user's own temporary folder is, only as the system gives it: GetTempPath2W (else
// GetTempPathW) on Windows, in its long form, without its final separator; elsewhere the
// system's temporary folder ("/tmp"), never an environment variable. Empty with `error` when
// it cannot be told, and on Windows when it lies outside the user's profile (TMP and TEMP
// lead there) or, elevated, behind a link below it.
struct LecturaTempUsuari {
    std::string ruta;
    std::string error;
};

class TempUsuari : public Facilitat<TempUsuari> {
public:
    virtual LecturaTempUsuari ruta() const;
};

// Keeps the user's temporary folder as the system names it now, for TempUsuari once TMP and
// TEMP lead elsewhere (an elevated copy's own folder, plataforma/elevacio.h). Nothing off
// Windows.
void fixar_temp_usuari();

// The codes of the walk's own refusals, beside the system's error codes.
inline constexpr std::uint32_t CODI_NETEJA_NOMES_LECTURA = 0xFFFF0101u;  // read-only: never forced
inline constexpr std::uint32_t CODI_NETEJA_SISTEMA = 0xFFFF0102u;        // a system file
inline constexpr std::uint32_t CODI_NETEJA_FORA = 0xFFFF0103u;           // no longer inside the folder walked
inline constexpr std::uint32_t CODI_NETEJA_EN_US = 0xFFFF0104u;          // held by another program
// The folder's handle does not lead where it was authorised.
inline constexpr std::uint32_t CODI_NETEJA_ARREL_DIFERENT = 0xFFFF0105u;
// The file changed between the listing and its own check (became a link, a folder, newer).
inline constexpr std::uint32_t CODI_NETEJA_CANVIAT = 0xFFFF0106u;
inline constexpr std::uint32_t CODI_NETEJA_MASSA_PROFUND = 0xFFFF0107u;

enum class TipusFetNeteja : std::uint8_t {
    Fitxer,        // a regular file, with its facts as listed
    Enllac,        // a link, junction, mount point or other reparse point: not followed
    NoRegular,     // a FIFO, device or socket: left alone
    ErrorFets,     // an entry whose facts could not be read (`codi`)
    ErrorLlistat,  // a folder that could not be opened or listed (`codi`); the root is never one
    Esborrat,      // a file deleted (`mida` as checked before the deletion)
    NoEsborrat,    // a file to delete that stays: refused or failed (`codi`)
};

struct FetNeteja {
    TipusFetNeteja tipus = TipusFetNeteja::Fitxer;
    std::string ruta;  // UTF-8, the system's separators
    bool carpeta = false;
    std::uint64_t mida = 0;
    double modificacio = 0;  // last write, seconds since 1970-01-01 UTC
    double creacio = 0;      // creation (Windows) or last status change (elsewhere)
    std::uint32_t codi = 0;
};

struct PeticioNeteja {
    std::string arrel;       // the authorised folder, as it was checked
    std::string arrel_real;  // where its handle must say it is (its resolved path)
    // Deletes each regular file whose newer of modification and creation times is at or
    // before this; none: only reads.
    std::optional<double> tall_esborrat;
    // Every folder below the root that the walk emptied is removed too (a program's own
    // temporary folder), as checked and never through a link; one that is not empty stays.
    // The root stays: its caller holds it.
    bool esborrar_carpetes = false;
    std::function<bool()> aturat;  // a stop ends the walk early
    std::function<void(const FetNeteja&)> informar;
};

struct ResultatNetejaArbre {
    // 0 when the root was opened and walked; else the system's code or CODI_NETEJA_*
    // (nothing walked at all).
    std::uint32_t codi_arrel = 0;
    bool aturat = false;
};

ResultatNetejaArbre netejar_arbre(const PeticioNeteja& peticio);

// Tests: called between a file's last check and its deletion, with the file's path, so a test
// can swap a folder for a link there. The base does nothing.
class GanxoEsborrat : public Facilitat<GanxoEsborrat> {
public:
    virtual void abans_desvincular(const std::string& ruta) const;
};

}  // namespace vardel::plataforma
