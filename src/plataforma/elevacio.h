#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/shell.h"

namespace vardel::plataforma {

// What a copy elevated by the user's yes may not take from that user. The user's own programs
// can edit a shortcut's arguments, set variables, plant files and turn a folder of theirs into
// a junction: none of that may choose code this copy loads, a file it runs with its rights or
// a folder of administrators it writes in. Everything that opens a file or folder for the
// user, starts a child, or writes, moves or deletes under a folder the user owns asks here.
// Any thread.

// True when this copy runs elevated on Windows.
bool copia_elevada();

// The command-line options through which Qt loads code from another folder or chooses its
// platform plugin with options ("-platformpluginpath <folder>", "-platform <name:options>",
// also with "--"), taken out with their values; every other argument as it was.
std::vector<std::string> arguments_sense_carrega_qt(const std::vector<std::string>& arguments);
// The same for argv in place on Windows, before the toolkit reads it: argc shrinks, argv[argc]
// stays null. Nothing elsewhere (see below).
void treure_arguments_carrega_qt(int& argc, char** argv);
// Qt's variables that do the same (QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH,
// QT_QPA_PLATFORM).
const std::vector<std::string>& variables_carrega_qt();
// Takes them out of this process's environment on Windows, so that neither the toolkit nor an
// elevated copy started from here sees them. Nothing elsewhere, where the program is not
// elevated and tests choose the platform that way.
void treure_variables_carrega_qt();

// The environment of an elevated copy. Part of it comes from the user's own HKCU\Environment,
// which any program of the user's can write: COR_ENABLE_PROFILING with COR_PROFILER_PATH makes
// every .NET runtime load a DLL of theirs, QT_OPENGL_DLL makes Qt load one, and so would the
// next variable nobody thought of. So an elevated copy does not drop the names it knows of but
// keeps only those it names here, each with why it or its children need it, and gives each the
// value the system's own calls tell: the known folders, the Windows folder, the account's
// name, and the machine's own variables (HKLM\SYSTEM\CurrentControlSet\Control\Session
// Manager\Environment, never the user's) for Path and the machine's facts. The computer's
// name and the account's domain come from the keys Windows keeps them in; the OneDrive folders,
// which the program only reads, from the user's own HKCU\Environment.
struct VariableCopiaElevada {
    const char* nom;
    const char* motiu;
};
const std::vector<VariableCopiaElevada>& variables_copia_elevada();
// Those variables with their values, TEMP and TMP being `temporals`; a name whose value the
// system cannot tell is left out, never taken from the environment. The machine's
// expandable values are expanded with these values and the machine's own, never the user's.
// Under Wine, Wine's own variables (Entorn::variables_wine) too.
std::vector<std::pair<std::string, std::string>> entorn_copia_elevada(const std::string& temporals);
// First thing in main, before the toolkit, the .NET runtime or any child starts: when this copy
// is elevated on Windows, aplicar_entorn_copia_elevada. Nothing otherwise (tests off Windows
// choose the platform through variables, and an ordinary copy's variables are the user's to
// set).
void reduir_entorn_copia_elevada();
// Unconditionally: keeps the user's temporary folder for TempUsuari, makes the copy's own
// (crear_temporals_copia_elevada; the Windows folder's Temp when it cannot be made) and
// replaces this process's whole environment with entorn_copia_elevada of it.
void aplicar_entorn_copia_elevada();

// PSModulePath for every PowerShell child: only the system's module folders, the system
// folder's and Program Files', named by the system's calls, so that a module in the user's
// Documents never stands in for a system command. Empty off Windows.
std::string cami_moduls_powershell();

// The default action of a file, folder or address, as a double click. Elevated, the desktop's
// own shell does it with the user's ordinary rights; when that cannot be reached nothing is
// opened and `error` says why.
bool obrir_com_usuari(const std::string& adreca, std::string& error);
// `programa` (an absolute path) started with `parametres` (its command line as one text) in
// the same way: not elevated, Shell::executar's "open" as it answers; elevated, through the
// desktop's shell (a success is code 33) or not at all (not `cridat`, with the reason).
ResultatShell executar_com_usuari(const std::string& programa, const std::string& parametres);
// `programa` with `arguments`, each one argument (Shell::iniciar_programa); elevated, through
// Shell::iniciar_programa_com_escriptori or not at all. `error` is the shell's own text.
bool iniciar_com_usuari(const std::string& programa, const std::vector<std::string>& arguments,
                        std::string& error);

// Why `carpeta` may not be trusted as the folder it names: one of the folders below `base`
// (excluded) down to `carpeta` itself is a symbolic link, junction or mount point, read
// without following any. Compared as written, never resolved; "." and ".." refused. Nothing
// when `carpeta` lies inside `base` and none is. A part that is not there ends the walk (the
// rest cannot be).
std::optional<std::string> motiu_cami_amb_enllac(const std::string& base, const std::string& carpeta);

// The folder the check below reads `carpeta` from, and the names below it as written: the
// user's profile, or ProgramData, when `carpeta` lies inside it (the deeper of the two), else
// its root. Nothing when `carpeta` is not a whole path or holds "." or "..". A move that opens
// a folder without following links walks these (MovimentFitxers::moure).
struct CamiDesDeBase {
    std::string base;
    std::vector<std::string> noms;
};
std::optional<CamiDesDeBase> cami_des_de_base(const std::string& carpeta);

// The check above from cami_des_de_base's base: for the folders any copy moves the user's own
// files in (the Startup folders).
std::optional<std::string> motiu_carpeta_amb_enllac(const std::string& carpeta);
// Why an elevated copy may not write, move or delete in `carpeta`: the check just above.
// Nothing when not elevated, where a junction of the user's leads only where the user may go.
std::optional<std::string> motiu_carpeta_no_fiable(const std::string& carpeta);

// The program's own folder under ProgramData, "LurviaVardel", for what an elevated copy sets
// aside from a folder only administrators change (the all-users Startup folder): what it later
// puts back there must come from where only administrators write, never from the user's data
// folder. Made when missing (ProteccioCarpetes::crear_carpeta_administradors) and checked
// (ProteccioCarpetes::carpeta_administradors) on every call, so before each use. `ruta` empty
// with the Catalan reason when this copy is not elevated, or the folder cannot be made or is
// not the administrators' alone.
//
// Any program of the user's may make that name first (a folder of its own or one it may change,
// a file, a link), before the installer does or after an administrator deletes the folder.
// When `crear` (a disable, which the user asked for), what stands there so
// (ProteccioCarpetes::carpeta_administradors_presa) is moved aside whole, never followed, under
// "LurviaVardel (no és de Vardel, apartada <date>)" beside it, a folder of the administrators' is
// made in its place, and `avis` says so once: nothing there was written by this program, which
// never uses a folder that fails the check.
struct CarpetaAdministradors {
    std::string ruta;
    std::string error;
    std::string avis;
};
// Not `crear`: a folder not there yet is no error, and nothing is made (`ruta` and `error` empty).
CarpetaAdministradors carpeta_administradors_vardel(bool crear = true);

// True when `ruta` lies inside `base` (or is it), compared as written, case-insensitively on
// Windows.
bool ruta_dins_sense_resoldre(const std::string& base, const std::string& ruta);

}  // namespace vardel::plataforma
