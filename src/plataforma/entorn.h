#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// What the running system is and where its own folders lie. Any thread.
enum class CarpetaConeguda {
    Windows,          // GetSystemWindowsDirectoryW
    Programes,        // Program Files
    DadesPrograma,    // ProgramData
    DadesLocals,      // the user's AppData\Local
    DadesItinerants,  // the user's AppData\Roaming
    ProgramesX86,        // Program Files (x86)
    ProgramesComuns,     // Program Files\Common Files
    ProgramesComunsX86,  // Program Files (x86)\Common Files
};

class Entorn : public Facilitat<Entorn> {
public:
    // True on Windows; a test may claim it elsewhere to run Windows readers end to end.
    virtual bool es_windows() const;
    // True when the process runs elevated (Windows) or as root (elsewhere never claimed:
    // false off Windows, so nothing is offered as if it had administrator rights).
    virtual bool es_administrador() const;
    // An environment variable as UTF-8; unset gives no value (an empty one stays "").
    virtual std::optional<std::string> variable(const std::string& nom) const;
    // The Windows system folder (GetSystemDirectoryW), without a final separator;
    // empty where there is none.
    virtual std::string carpeta_sistema() const;
    // The user's home folder: on Windows the profile the system names, not USERPROFILE;
    // elevated, carpeta_perfil_maquina when it can be told.
    virtual std::string carpeta_usuari() const;
    // A folder as the system's own calls name it, never from a variable the user can set;
    // without a final separator, empty where there is none (always off Windows). Elevated, the
    // user's AppData (local and roaming) is its default place under carpeta_perfil_maquina,
    // never where the user's shell folders (HKCU, any program of theirs can set them) redirect
    // it: the copy writes, moves and deletes there with its rights. Empty when that profile
    // cannot be told.
    virtual std::string carpeta_coneguda(CarpetaConeguda carpeta) const;
    // Elevated, where the user's shell folders lead `carpeta` when that is not carpeta_coneguda:
    // only to be named to the user, never written in. Nothing otherwise.
    virtual std::optional<std::string> carpeta_redirigida(CarpetaConeguda carpeta) const;
    // The profile folder the machine names for this process's account: ProfileImagePath of its
    // SID in HKLM's ProfileList, only %SystemDrive% and %SystemRoot% expanded (from the
    // system's calls). Empty when it cannot be told, or off Windows.
    virtual std::string carpeta_perfil_maquina() const;
    // Takes a variable out of this process's environment (and the C runtime's copy of it).
    virtual void treure_variable(const std::string& nom);
    // Replaces this process's whole environment with `variables`: the system's block (also the
    // hidden "=C:" entries) and the C runtime's copy, which Qt reads. Every child started
    // afterwards inherits only these.
    virtual void substituir_entorn(const std::vector<std::pair<std::string, std::string>>& variables);
    // Under Wine, the variables it keeps its own state in (names beginning with "WINE": its
    // loader, prefix and Unix user), as this process has them; none on Windows or elsewhere.
    virtual std::vector<std::pair<std::string, std::string>> variables_wine() const;
    // The account this process runs as, as the system names it (GetUserNameW, the password
    // database elsewhere), never from a variable; empty when it cannot be told.
    virtual std::string nom_usuari() const;
    // The running executable's own path, or empty.
    virtual std::string executable_propi() const;
    // The path an elevated copy of this executable is checked at and started from. The elevated
    // copy runs in a logon session of its own, where the letters this user defined (subst,
    // DefineDosDevice) do not exist: on Windows it is the final path of the running image, read
    // by its handle, its volume named by the letter the mount manager gives it, and leading here
    // to that same file. `ruta` empty with the Catalan reason, one per cause and each with what to
    // do (a network or removable drive, a volume with no letter of the mount manager's, a
    // substituted drive, a name that no longer leads to the running file, a path that cannot be
    // told). Elsewhere the executable's own path.
    struct RutaExecutable {
        std::string ruta;
        std::string motiu;
    };
    virtual RutaExecutable executable_final() const;
    // Every argument the process was started with, after the program's name, as UTF-8:
    // on Windows its own command line (GetCommandLineW split by CommandLineToArgvW), so
    // nothing a library took from argv is missing; elsewhere the argv saved by
    // desar_arguments_originals (or /proc/self/cmdline when none was saved).
    virtual std::vector<std::string> arguments_propis() const;
};

// First thing in main, before any library sees argv: keeps a copy of the arguments for
// Entorn::arguments_propis off Windows (Windows reads its own command line).
void desar_arguments_originals(int argc, const char* const* argv);

// Absolute path of a Windows tool in the system folder ("w32tm.exe" gives
// C:\Windows\System32\w32tm.exe; "powershell.exe" lives in WindowsPowerShell\v1.0 and
// "explorer.exe" in the Windows folder).
// Never a bare name, never a PATH search: empty when the system folder is unknown.
// A bare name without an extension gets ".exe" ("sfc" gives ...\\sfc.exe).
// Anything but a plain file name or a fixed relative path below the system folder (a
// component "." or "..", a drive, a root, an empty component) gives empty.
std::string ruta_eina_sistema(const std::string& eina);

// The program with ".exe" added when its last component has no extension: CreateProcessW
// takes lpApplicationName as it is and assumes no extension.
std::string amb_extensio_executable(const std::string& programa);

}  // namespace vardel::plataforma

namespace vardel::plataforma {

// First thing in main: on Windows, DLLs only from the system folder and the program's
// own, and no critical-error pop-ups. Nothing elsewhere.
void endurir_proces();

// True when a graphical display can be reached (always on Windows).
bool hi_ha_pantalla();

}  // namespace vardel::plataforma
