/*
 * Limits what the user's own programs can influence in a copy running as administrator on Windows.
 * Qt's loading options are dropped from the command line, and the process environment is replaced
 * by one built from system calls and named registry keys. Opening files and starting programs
 * branch on copia_elevada: elevated, the request goes to the desktop's shell, with no fallback to
 * a direct start. The folder checks split a path into a root and names, compare these as written,
 * and look for links below a base. The administrators' folder under ProgramData is created,
 * checked and, on request, taken back from whatever holds its name.
 */
#include "plataforma/elevacio.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <string_view>
#include <system_error>
#include <utility>

#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/esborrat_segur.h"
#include "plataforma/fitxers.h"
#include "plataforma/proteccio.h"
#include "plataforma/registre.h"
#include "plataforma/shell.h"
#include "plataforma/temporals.h"
#include "plataforma/unitats.h"

namespace vardel::plataforma {

namespace {

// Qt's options that take the next argument as their value.
constexpr std::string_view OPCIONS_CARREGA_QT[] = {"platformpluginpath", "platform"};

// Matches the whole name after one or two dashes: "-platform" and "--platform" both leave
// "platform", while "-platforms" matches nothing. Callers rely on a match meaning that the next
// argument belongs to the option.
bool es_opcio_carrega_qt(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    // arg[1] exists because shorter text was refused above. A bare "--" becomes an empty name,
    // which is not in the list.
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    return std::find(std::begin(OPCIONS_CARREGA_QT), std::end(OPCIONS_CARREGA_QT), arg) !=
           std::end(OPCIONS_CARREGA_QT);
}

// Works byte by byte on its own copy. The lambda takes an unsigned char because std::tolower is
// undefined for negative values, which bytes above 127 would be where char is signed.
std::string minuscules(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool mateix_nom(const std::string& a, const std::string& b) {
    return rutes_sense_majuscules() ? minuscules(a) == minuscules(b) : a == b;
}

// An absolute path as its root and the names below it, as written.
struct Parts {
    // For a drive it is rebuilt with a backslash, so "C:/Users" and "C:\Users" share the root
    // "C:\". A network root is kept as written, separators included.
    std::string arrel;
    // Never holds an empty name, "." or "..", so two lists can be compared position by position
    // without resolving anything.
    std::vector<std::string> noms;
};

// Cuts the root off first, then splits the rest at separators. "C:\Users\x\" gives the root "C:\"
// and the names "Users" and "x". Nothing comes back for a relative path, or for one with a "." or
// ".." part, since comparing names as written would mean little there.
std::optional<Parts> separar(const std::string& ruta) {
    Parts p;
    std::size_t i = 0;
    if (separador_ruta() == '\\') {
        std::string_view resta(ruta);
        std::string prefix;
        // The longer prefix is tested first because "\\?\" also begins "\\?\UNC\"; the other way
        // round, a network path would be taken for a drive path and refused.
        if (resta.starts_with("\\\\?\\UNC\\")) {
            prefix = "\\\\?\\UNC\\";
            resta.remove_prefix(prefix.size());
        } else if (resta.starts_with("\\\\?\\")) {
            prefix = "\\\\?\\";
            resta.remove_prefix(prefix.size());
        }
        // The separator after the colon is required: "C:dir" is relative to the drive's current
        // folder, so it falls through to the refusal.
        if (resta.size() >= 3 && std::isalpha(static_cast<unsigned char>(resta[0])) && resta[1] == ':' &&
            es_separador_ruta(resta[2])) {
            p.arrel = prefix + std::string(resta.substr(0, 2)) + "\\";
            // Skips the prefix and the three characters of "C:\". For "\\?\C:\x" that is 4 + 3 =
            // 7, the position of "x".
            i = prefix.size() + 3;
        } else if (prefix == "\\\\?\\UNC\\" ||
                   (prefix.empty() && resta.size() > 2 && es_separador_ruta(resta[0]) && es_separador_ruta(resta[1]))) {
            // \\server\share: both names belong to the root.
            std::size_t j = prefix.empty() ? 2 : prefix.size();
            // Each round moves j past one name and its separator. In "\\server\share\dir", j goes
            // from 2 to 9 to 15, so the root is "\\server\share\" and "dir" is the first name
            // below it.
            for (int nom = 0; nom < 2; ++nom) {
                const std::size_t fi = ruta.find_first_of("\\/", j);
                // A separator right at j means an empty server or share name, which gives no
                // usable root.
                if (fi == j) return std::nullopt;
                j = fi == std::string::npos ? ruta.size() : fi + 1;
            }
            p.arrel = ruta.substr(0, j);
            i = j;
        } else {
            return std::nullopt;
        }
    } else {
        if (ruta.empty() || ruta[0] != '/') return std::nullopt;
        p.arrel.assign(1, '/');
        i = 1;
    }
    while (i < ruta.size()) {
        std::size_t fi = i;
        while (fi < ruta.size() && !es_separador_ruta(ruta[fi])) ++fi;
        const std::string nom = ruta.substr(i, fi - i);
        // Only a whole part counts: "a..b" is an ordinary name and passes.
        if (nom == "." || nom == "..") return std::nullopt;
        // Doubled and trailing separators yield empty parts, dropped here so that "/a//b/" and
        // "/a/b" compare equal.
        if (!nom.empty()) p.noms.push_back(nom);
        i = fi + 1;
    }
    return p;
}

// How many names of `ruta` lie at or above `base`, when `ruta` is inside it.
std::optional<std::size_t> noms_de_base(const Parts& base, const Parts& ruta) {
    // Roots are compared as text, so "\\?\C:\" and "C:\" count as different places even though
    // both name the same drive.
    if (!mateix_nom(base.arrel, ruta.arrel) || base.noms.size() > ruta.noms.size()) return std::nullopt;
    // Compares whole names, not characters: "C:\Users\ab" is not inside "C:\Users\a", though its
    // text begins the same way.
    for (std::size_t i = 0; i < base.noms.size(); ++i)
        if (!mateix_nom(base.noms[i], ruta.noms[i])) return std::nullopt;
    // Zero is a valid answer, when the base is a bare root, so callers must test whether there is
    // a value and not whether the number is zero.
    return base.noms.size();
}

std::string text_ruta_insegura(const std::string& ruta) {
    return "La ruta " + ruta + " no és una ruta completa i directa.";
}

std::string text_sense_escriptori(const std::string& motiu) {
    return "Vardel s'executa com a administrador i només obre fitxers i carpetes amb els drets del teu "
           "usuari, a través de l'escriptori de Windows, que no ha respost (" +
           motiu + "). No s'ha obert res: obre-ho tu mateix des de l'Explorador.";
}

}  // namespace

// The administrator question is reached only on Windows, so an administrator account on another
// system never counts as elevated.
bool copia_elevada() {
    const Entorn& entorn = Entorn::actual();
    return entorn.es_windows() && entorn.es_administrador();
}

// Looks at each element from the first one on, so a program name in front is examined like the
// rest. {"-platform", "x", "file"} gives {"file"}.
std::vector<std::string> arguments_sense_carrega_qt(const std::vector<std::string>& arguments) {
    std::vector<std::string> resta;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (es_opcio_carrega_qt(arguments[i])) {
            // When the option is the last argument, this steps past the end and the loop simply
            // stops.
            ++i;  // its value
            continue;
        }
        resta.push_back(arguments[i]);
    }
    return resta;
}

// Compacts the array in place and allocates nothing; desti never runs ahead of i, so no pointer is
// overwritten before it is read. {"v", "-platform", "x", "f"} with argc 4 becomes {"v", "f", null,
// null} with argc 2.
void treure_arguments_carrega_qt(int& argc, char** argv) {
    if (argv == nullptr || argc < 1 || !Entorn::actual().es_windows()) return;
    // Writing starts at 1 because argv[0], the program's name, is kept without being examined.
    int desti = 1;
    for (int i = 1; i < argc; ++i) {
        // The null test comes first because a string_view cannot be built from a null pointer.
        if (argv[i] != nullptr && es_opcio_carrega_qt(argv[i])) {
            ++i;
            continue;
        }
        argv[desti++] = argv[i];
    }
    // Clears the slots left over at the end, which still hold pointers already moved down or
    // dropped. It also makes argv[argc] null for the new, smaller argc.
    for (int i = desti; i < argc; ++i) argv[i] = nullptr;
    argc = desti;
}

const std::vector<std::string>& variables_carrega_qt() {
    static const std::vector<std::string> noms{"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_PLATFORM"};
    return noms;
}

void treure_variables_carrega_qt() {
    Entorn& entorn = Entorn::actual();
    if (!entorn.es_windows()) return;
    for (const std::string& nom : variables_carrega_qt()) entorn.treure_variable(nom);
}

// Holds names and reasons only. entorn_copia_elevada does not read it and spells out each name
// itself, so a variable added or removed here must be added or removed there too.
const std::vector<VariableCopiaElevada>& variables_copia_elevada() {
    static const std::vector<VariableCopiaElevada> llista{
        {"SystemRoot", "the system's DLLs, Winsock and COM find Windows by it"},
        {"windir", "older tools and scripts name the Windows folder by it"},
        {"SystemDrive", "scripts and tools name the system's drive by it"},
        {"ComSpec", "the C runtime and tools start the command interpreter by it"},
        {"Path", "children find the system's own tools by name: the machine's, none of the user's folders"},
        {"PATHEXT", "PowerShell and cmd resolve a command's name by it"},
        {"PSModulePath", "only the system's module folders (cami_moduls_powershell)"},
        {"TEMP", "temporaries in the copy's own folder, where no program of the user's can swap an entry"},
        {"TMP", "the same, read first by GetTempPath"},
        {"USERPROFILE", "PowerShell and .NET find the profile by it"},
        {"APPDATA", "PowerShell and .NET keep the user's settings there"},
        {"LOCALAPPDATA", "PowerShell keeps its module cache there"},
        {"ProgramData", ".NET and PowerShell read the machine's settings there"},
        {"ALLUSERSPROFILE", "older tools name ProgramData so"},
        {"ProgramFiles", "registered COM servers and the registry's expandable paths name it"},
        {"ProgramFiles(x86)", "the same, for 32-bit programs"},
        {"ProgramW6432", "the same, the 64-bit folder as 32-bit children see it"},
        {"CommonProgramFiles", "registered COM servers name it"},
        {"CommonProgramFiles(x86)", "the same, for 32-bit programs"},
        {"CommonProgramW6432", "the same, the 64-bit folder as 32-bit children see it"},
        {"DriverData", "the drivers' own DLLs, loaded in-process, find their data by it"},
        {"NUMBER_OF_PROCESSORS", ".NET and PowerShell read the machine by it"},
        {"PROCESSOR_ARCHITECTURE", "PowerShell, .NET and installers tell the machine's kind by it"},
        {"OS", "scripts tell Windows NT by it"},
        {"USERNAME", "the list of local accounts marks the one in use"},
        {"COMPUTERNAME", "the Startup list names an account's entries \"<computer>\\<user>\""},
        {"USERDOMAIN", "the same, for an account of a domain"},
        {"OneDrive", "the OneDrive folder: measured, listed and kept out of a cleanup"},
        {"OneDriveConsumer", "the same, a personal account's"},
        {"OneDriveCommercial", "the same, a work or school account's"},
    };
    return llista;
}

namespace {

constexpr const char* CLAU_ENTORN_MAQUINA = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// The name in use now; a rename waiting for a restart is kept under a separate key.
constexpr const char* CLAU_NOM_EQUIP = "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName";
// The user's own variables, and those Windows sets at sign-in.
constexpr const char* CLAU_ENTORN_USUARI = "Environment";
constexpr const char* CLAU_ENTORN_SESSIO = "Volatile Environment";

using Variables = std::vector<std::pair<std::string, std::string>>;

// The text values of a key; none when it cannot be read.
Variables textos_clau(ArrelRegistre arrel, const char* clau) {
    Variables r;
    if (const auto valors = Registre::actual().valors_clau(arrel, clau, VistaRegistre::Bits64);
        valors.valor) {
        // Values of other types, such as numbers and binary data, are skipped. Plain and
        // expandable text come out alike, so the caller decides whether to run expandir.
        for (const ValorAmbNom& v : *valors.valor)
            if (v.valor.tipus == REG_TIPUS_SZ || v.valor.tipus == REG_TIPUS_EXPAND_SZ)
                r.emplace_back(v.nom, v.valor.text);
    }
    return r;
}

// Ignores case, as Windows does for variable names, and returns the first match. The pointer leads
// into `variables`, so it must not be used after that list grows or goes away.
const std::string* valor_de(const Variables& variables, const std::string& nom) {
    for (const auto& [n, v] : variables)
        if (minuscules(n) == minuscules(nom)) return &v;
    return nullptr;
}

// "%NAME%" replaced by the first of the lists that holds NAME; a reference none holds stays as
// written, as Windows leaves it.
std::string expandir(const std::string& text, const Variables& primer, const Variables& despres) {
    // Goes once from left to right, and an inserted value is not scanned again, so a value that
    // names itself cannot loop. With SystemRoot as "C:\Windows", "%SystemRoot%\a;%X%" becomes
    // "C:\Windows\a;%X%" when neither list holds X.
    std::string r;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t obre = text.find('%', i);
        const std::size_t tanca = obre == std::string::npos ? std::string::npos : text.find('%', obre + 1);
        // No pair of percent signs is left, so the remainder is copied as it is, a lone "%"
        // included.
        if (tanca == std::string::npos) {
            r += text.substr(i);
            break;
        }
        r += text.substr(i, obre - i);
        const std::string nom = text.substr(obre + 1, tanca - obre - 1);
        const std::string* valor = nom.empty() ? nullptr : valor_de(primer, nom);
        if (valor == nullptr && !nom.empty()) valor = valor_de(despres, nom);
        if (valor != nullptr) {
            r += *valor;
            i = tanca + 1;
        } else {
            // Copies the opening sign and the name but not the closing sign, which may open the
            // next reference. In "%b%OS%" with b unknown, "%b" is copied and "%OS%" is then
            // expanded. Since tanca lies beyond i, the loop still moves forward.
            r += text.substr(obre, tanca - obre);
            i = tanca;
        }
    }
    return r;
}

}  // namespace

// The order of the steps matters: the known folders go into `r` first, because the registry values
// further down are expanded against `r` before the machine's own list. A folder told by the system
// thus wins over a registry value of the same name.
std::vector<std::pair<std::string, std::string>> entorn_copia_elevada(const std::string& temporals) {
    const Entorn& entorn = Entorn::actual();
    const Variables maquina = textos_clau(ArrelRegistre::LocalMachine, CLAU_ENTORN_MAQUINA);
    Variables r;
    const auto posar = [&](const std::string& nom, const std::string& valor) {
        // An empty value means the system gave no answer; the name is then left out instead of
        // being set to nothing.
        if (!valor.empty()) r.emplace_back(nom, valor);
    };
    const std::string windows = entorn.carpeta_coneguda(CarpetaConeguda::Windows);
    const std::string sistema = entorn.carpeta_sistema();
    posar("SystemRoot", windows);
    posar("windir", windows);
    // Takes the drive from the Windows folder: "C:\Windows" gives "C:". A path that does not start
    // with a drive letter and colon leaves SystemDrive out.
    if (windows.size() >= 2 && windows[1] == ':') posar("SystemDrive", windows.substr(0, 2));
    if (!sistema.empty()) {
        posar("ComSpec", sistema + "\\cmd.exe");
        posar("DriverData", sistema + "\\Drivers\\DriverData");
    }
    posar("PSModulePath", cami_moduls_powershell());
    posar("TEMP", temporals);
    posar("TMP", temporals);
    posar("USERPROFILE", entorn.carpeta_usuari());
    posar("APPDATA", entorn.carpeta_coneguda(CarpetaConeguda::DadesItinerants));
    posar("LOCALAPPDATA", entorn.carpeta_coneguda(CarpetaConeguda::DadesLocals));
    const std::string dades = entorn.carpeta_coneguda(CarpetaConeguda::DadesPrograma);
    posar("ProgramData", dades);
    posar("ALLUSERSPROFILE", dades);
    const std::string programes = entorn.carpeta_coneguda(CarpetaConeguda::Programes);
    const std::string comuns = entorn.carpeta_coneguda(CarpetaConeguda::ProgramesComuns);
    posar("ProgramFiles", programes);
    posar("ProgramFiles(x86)", entorn.carpeta_coneguda(CarpetaConeguda::ProgramesX86));
    posar("CommonProgramFiles", comuns);
    posar("CommonProgramFiles(x86)", entorn.carpeta_coneguda(CarpetaConeguda::ProgramesComunsX86));
    // A 64-bit program's own Program Files is the 64-bit one.
    if constexpr (sizeof(void*) == 8) {
        posar("ProgramW6432", programes);
        posar("CommonProgramW6432", comuns);
    }
    posar("USERNAME", entorn.nom_usuari());
    // Needs the folders already in `r`, since the machine's Path commonly refers to %SystemRoot%.
    // Each value is added as soon as it is expanded, so a later name in this list can refer to an
    // earlier one.
    for (const char* nom : {"Path", "PATHEXT", "NUMBER_OF_PROCESSORS", "PROCESSOR_ARCHITECTURE", "OS"})
        if (const std::string* valor = valor_de(maquina, nom)) posar(nom, expandir(*valor, r, maquina));
    const Variables equip = textos_clau(ArrelRegistre::LocalMachine, CLAU_NOM_EQUIP);
    if (const std::string* valor = valor_de(equip, "ComputerName")) posar("COMPUTERNAME", *valor);
    const Variables sessio = textos_clau(ArrelRegistre::CurrentUser, CLAU_ENTORN_SESSIO);
    if (const std::string* valor = valor_de(sessio, "USERDOMAIN")) posar("USERDOMAIN", *valor);
    // Folders the program only reads and keeps out of a cleanup, never code it loads: the
    // user's own values, where OneDrive writes them.
    const Variables usuari = textos_clau(ArrelRegistre::CurrentUser, CLAU_ENTORN_USUARI);
    // A value such as "%USERPROFILE%\OneDrive" is expanded with the profile folder the system
    // told. A reference to some other variable of the user's stays as written, because the user's
    // list is not passed to expandir.
    for (const char* nom : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"})
        if (const std::string* valor = valor_de(usuari, nom)) posar(nom, expandir(*valor, r, maquina));
    // Wine's own system calls read these (its random numbers fail without WINEUSERNAME), and
    // it adds them to every process it starts anyway; Windows has none.
    for (const auto& [nom, valor] : entorn.variables_wine())
        if (valor_de(r, nom) == nullptr) posar(nom, valor);
    return r;
}

void aplicar_entorn_copia_elevada() {
    // Must come before the environment is replaced, since TEMP and TMP name a different folder
    // afterwards.
    fixar_temp_usuari();
    std::string temporals = crear_temporals_copia_elevada().ruta;
    if (temporals.empty()) {
        // The machine's own TEMP: no program of the user's can replace what another made there.
        const std::string windows = Entorn::actual().carpeta_coneguda(CarpetaConeguda::Windows);
        // If the Windows folder is unknown too, `temporals` stays empty and entorn_copia_elevada
        // leaves out both TEMP and TMP.
        if (!windows.empty()) temporals = windows + "\\Temp";
    }
    // The new list is complete before the call starts, so what entorn_copia_elevada asks of Entorn
    // is answered while the old environment is still in place.
    Entorn::actual().substituir_entorn(entorn_copia_elevada(temporals));
}

void reduir_entorn_copia_elevada() {
    if (copia_elevada()) aplicar_entorn_copia_elevada();
}

// Either folder may be missing without spoiling the other: the ";" is written only when the
// system's part is already there. Both unknown gives an empty text, which entorn_copia_elevada
// then leaves out.
std::string cami_moduls_powershell() {
    const Entorn& entorn = Entorn::actual();
    if (!entorn.es_windows()) return {};
    std::string cami;
    // Against the machine's own order (Program Files first) on purpose: Windows PowerShell
    // adds the user's Documents folder to a path equal to the machine's.
    if (const std::string sistema = entorn.carpeta_sistema(); !sistema.empty())
        cami = sistema + "\\WindowsPowerShell\\v1.0\\Modules";
    if (const std::string programes = entorn.carpeta_coneguda(CarpetaConeguda::Programes); !programes.empty()) {
        if (!cami.empty()) cami += ';';
        cami += programes + "\\WindowsPowerShell\\Modules";
    }
    return cami;
}

bool obrir_com_usuari(const std::string& adreca, std::string& error) {
    Shell& shell = Shell::actual();
    if (!copia_elevada()) return shell.obrir_predeterminat(adreca, error);
    std::string motiu;
    // There is no second try through obrir_predeterminat on failure, because that would open the
    // address with this copy's administrator rights.
    if (shell.executar_com_escriptori(adreca, {}, motiu)) return true;
    error = text_sense_escriptori(motiu);
    return false;
}

ResultatShell executar_com_usuari(const std::string& programa, const std::string& parametres) {
    Shell& shell = Shell::actual();
    if (!copia_elevada()) return shell.executar("open", programa, parametres);
    ResultatShell r;
    std::string motiu;
    if (shell.executar_com_escriptori(programa, parametres, motiu)) {
        r.cridat = true;
        // ShellExecuteW reports success with values above 32, so a caller can apply the same test
        // to either branch.
        r.codi = 33;  // ShellExecuteW's least success
    } else {
        r.error = text_sense_escriptori(motiu);
    }
    return r;
}

// Unlike the two functions above, it passes the shell's error on unchanged, without the text about
// the desktop not responding.
bool iniciar_com_usuari(const std::string& programa, const std::vector<std::string>& arguments,
                        std::string& error) {
    Shell& shell = Shell::actual();
    return copia_elevada() ? shell.iniciar_programa_com_escriptori(programa, arguments, error)
                           : shell.iniciar_programa(programa, arguments, error);
}

namespace {

// Now, local time, in a form every system takes in a file's name.
std::string data_hora_per_a_nom() {
    const std::time_t ara = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#if defined(_WIN32)
    // Both variants fill the caller's own structure, unlike std::localtime, whose result is shared
    // between calls. Their arguments come in opposite orders.
    localtime_s(&local, &ara);
#else
    localtime_r(&ara, &local);
#endif
    char text[32] = {};
    // Dots separate the hours, minutes and seconds because Windows does not allow ":" in a file
    // name. The text takes 19 characters and a terminator, well within the 32.
    std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
    return text;
}

// Sets only the error: an empty `ruta` tells the caller there is no folder to use.
CarpetaAdministradors refus(std::string motiu) {
    return {{}, std::move(motiu), {}};
}

}  // namespace

// Creates the folder, then believes only the separate check. If that fails and `crear` is set, it
// moves aside what stands there, creates the folder again and checks again. A caller must read
// `ruta` first: with `crear` false, both `ruta` and `error` can be empty, which just means nothing
// is there yet.
CarpetaAdministradors carpeta_administradors_vardel(bool crear) {
    if (!copia_elevada())
        return refus(
            "Només Vardel obert com a administrador pot fer servir la seva carpeta d'administradors.");
    const std::string dades = Entorn::actual().carpeta_coneguda(CarpetaConeguda::DadesPrograma);
    if (dades.empty()) return refus("Windows no diu quina és la carpeta ProgramData.");
    const std::string ruta = unir_ruta(dades, "LurviaVardel");
    const ProteccioCarpetes& proteccio = ProteccioCarpetes::actual();
    // Has to come before the creation below, which would otherwise make the folder during a mere
    // listing or restore.
    if (!crear && !Unitats::actual().info_fitxer(ruta)) return {};
    if (const std::string error = proteccio.crear_carpeta_administradors(ruta); !error.empty())
        return refus("No s'ha pogut crear la carpeta " + ruta + ": " + error);
    // Decides whether the folder can be used; an empty error from the creation step is not taken
    // as proof that it belongs to the administrators.
    if (proteccio.carpeta_administradors(ruta)) return {ruta, {}, {}};
    const std::string no_es_seva = "La carpeta " + ruta +
                                   " no és només dels administradors: algú altre la pot canviar, o és un "
                                   "fitxer o un enllaç. Vardel no hi guarda ni en restaura res.";
    if (!proteccio.carpeta_administradors_presa(ruta)) {
        // Something above it can be changed by others: a folder of ours there would be no safer.
        return refus(no_es_seva +
                     " Tampoc no la pot recuperar, perquè una carpeta que la conté la pot canviar algú "
                     "que no és administrador.");
    }
    // Taken back only by a disable, which the user asked for: a listing or a restore changes nothing.
    if (!crear) {
        return refus(
            no_es_seva +
            " Quan desactivis una entrada de tots els usuaris, Vardel l'apartarà sense esborrar-ne res "
            "i en crearà una de seva.");
    }
    // Vardel uses no folder that fails the check, so nothing in it is its own: all of it goes
    // aside, the name itself moved, never what it leads to.
    const std::string nom_apartada = "LurviaVardel (no és de Vardel, apartada " + data_hora_per_a_nom();
    // Another elevated copy may have just taken it back: its new folder stays.
    if (proteccio.carpeta_administradors(ruta)) return {ruta, {}, {}};
    std::string apartada;
    std::uint32_t codi = 0;
    // Tries another name only when the last one was already taken; success or a different error
    // ends the loop. After 100 taken names `codi` still holds the last error, so the refusal below
    // applies.
    for (int n = 1; n <= 100; ++n) {
        // The closing bracket is added here so that the number falls inside it: the first name
        // ends in "<time>)" and the second in "<time>, 2)".
        apartada = unir_ruta(dades, nom_apartada + (n == 1 ? std::string() : ", " + std::to_string(n)) + ")");
        bool existeix = false;
        codi = moure_sense_reemplacar(ruta, apartada, existeix);
        if (codi == 0 || !existeix) break;
    }
    if (codi != 0) {
        return refus(no_es_seva + " No s'ha pogut apartar per recuperar-la (el sistema diu: " +
                     std::system_category().message(static_cast<int>(codi)) + ").");
    }
    // Between the move and this call another program may take the name again, so the new folder
    // goes through the same check before it is returned.
    if (const std::string error = proteccio.crear_carpeta_administradors(ruta); !error.empty())
        return refus(no_es_seva + " S'ha apartat a " + apartada +
                     ", però no se n'ha pogut crear una de nova: " + error);
    if (!proteccio.carpeta_administradors(ruta)) return refus(no_es_seva);
    // The one result that fills `avis`, so the user is told only when something was actually moved
    // aside.
    return {
        ruta,
        {},
        "Algun altre programa havia posat a " + ruta +
            " una carpeta, un fitxer o un enllaç que no era només dels administradors. Vardel l'ha apartat, "
            "sense esborrar-ne res, a " +
            apartada + " i hi ha creat la seva carpeta. Res del que hi havia no era de Vardel."};
}

// False also covers a path that separar refuses, so it does not prove that `ruta` lies elsewhere.
// A base that is a bare root matches with zero names, hence the has_value.
bool ruta_dins_sense_resoldre(const std::string& base, const std::string& ruta) {
    const auto b = separar(base);
    const auto r = separar(ruta);
    return b && r && noms_de_base(*b, *r).has_value();
}

// Rebuilds the path name by name and examines only the part below the base. With base "C:\Users\x"
// and folder "C:\Users\x\a\b", the first two names are skipped, then "C:\Users\x\a" and
// "C:\Users\x\a\b" are read. When both paths are the same folder, nothing is read and no reason is
// given.
std::optional<std::string> motiu_cami_amb_enllac(const std::string& base, const std::string& carpeta) {
    const auto b = separar(base);
    const auto c = separar(carpeta);
    if (!b) return text_ruta_insegura(base);
    if (!c) return text_ruta_insegura(carpeta);
    const auto desde = noms_de_base(*b, *c);
    if (!desde) return "La carpeta " + carpeta + " no és dins de " + base + ".";
    std::string ruta = c->arrel;
    for (std::size_t i = 0; i < c->noms.size(); ++i) {
        ruta = unir_ruta(ruta, c->noms[i]);
        // Names up to the base are still joined to `ruta` above, because the later ones need the
        // full path, but they are not examined.
        if (i < *desde) continue;
        const auto info = Unitats::actual().info_fitxer(ruta);
        if (!info) break;
        // The first link found ends the walk with a reason, so nothing beyond it is looked at.
        if (info->es_enllac_simbolic || info->es_unio) {
            return "La carpeta " + ruta +
                   " és un enllaç, una unió o un punt de muntatge que porta a un altre lloc. Vardel no "
                   "hi escriu ni en mou res, perquè qualsevol programa del teu usuari pot fer-la apuntar "
                   "a una carpeta que només poden tocar els administradors.";
        }
    }
    return std::nullopt;
}

// Starts from the root with no names covered and lets each candidate that contains the folder take
// over. With the profile at "C:\Users\x", "C:\Users\x\a\b" gives that base and the names "a" and
// "b".
std::optional<CamiDesDeBase> cami_des_de_base(const std::string& carpeta) {
    const auto c = separar(carpeta);
    if (!c) return std::nullopt;
    const Entorn& entorn = Entorn::actual();
    CamiDesDeBase cami{c->arrel, {}};
    std::size_t noms_base = 0;
    for (const std::string& candidata :
         {entorn.carpeta_usuari(), entorn.carpeta_coneguda(CarpetaConeguda::DadesPrograma)}) {
        const auto b = separar(candidata);
        // A folder the system could not tell is an empty text, which separar refuses, so that
        // candidate is passed over.
        if (!b) continue;
        // The candidate covering more names wins, whichever order they come in. Equality is
        // allowed so that a candidate that is itself a bare root can replace the initial root.
        if (const auto n = noms_de_base(*b, *c); n && *n >= noms_base) {
            cami.base = candidata;
            noms_base = *n;
        }
    }
    // noms_base never exceeds the folder's own count, because noms_de_base refuses a longer base.
    // When the folder is the base itself, the list is empty.
    cami.noms.assign(c->noms.begin() + static_cast<std::ptrdiff_t>(noms_base), c->noms.end());
    return cami;
}

// The base comes from the folder itself and so always contains it. Outside the profile and
// ProgramData it is the root, and every folder on the way down is examined.
std::optional<std::string> motiu_carpeta_amb_enllac(const std::string& carpeta) {
    const auto cami = cami_des_de_base(carpeta);
    if (!cami) return text_ruta_insegura(carpeta);
    return motiu_cami_amb_enllac(cami->base, carpeta);
}

std::optional<std::string> motiu_carpeta_no_fiable(const std::string& carpeta) {
    if (!copia_elevada()) return std::nullopt;
    return motiu_carpeta_amb_enllac(carpeta);
}

}  // namespace vardel::plataforma
