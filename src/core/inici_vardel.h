#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// The program's own start-up services: the administrator test, the elevated re-launch, the
// resources shipped beside the program and the one way out. GUI thread unless said otherwise.
namespace vardel {

inline const QString APP_TITLE = QStringLiteral("Lurvia Vardel - Quelt");

// GetDriveTypeW's codes.
inline constexpr int DRIVE_UNKNOWN = 0;
inline constexpr int DRIVE_NO_ROOT_DIR = 1;
inline constexpr int DRIVE_REMOVABLE = 2;
inline constexpr int DRIVE_FIXED = 3;
inline constexpr int DRIVE_REMOTE = 4;
inline constexpr int DRIVE_CDROM = 5;
inline constexpr int DRIVE_RAMDISK = 6;

// Where the installer says, under HKLM, which folder it installed the program into (the value
// "Carpeta", a REG_SZ): the start tells an installed copy whose folder lost its protection how
// to repair it instead of asking it to install.
inline constexpr const char* CLAU_INSTAL_LACIO_VARDEL = "Software\\Lurvia\\Lurvia Vardel";

// True when the process runs elevated; off Windows and on any failure, false. Any thread.
bool es_administrador_windows();

// The command line for the elevated copy: the given arguments (the program's own, after its
// name) without Qt's options that load code from a folder, joined by the Microsoft C runtime
// rules.
std::string parametres_reobertura_vardel(const std::vector<std::string>& arguments);
// Why this copy may not be reopened as administrator from where it runs, in plain Catalan for
// its user: its folder, or something in it, can be changed by others than administrators, so
// any program of the user's could have put a DLL, a plugin or qt.conf there that the elevated
// copy would load before a line of its own runs. Empty when it may, and off Windows.
QString motiu_sense_reobertura_vardel();
// What a copy already elevated (started "as administrator" by hand, or by a scheduled task)
// says once at start when its folder is not protected: its files were loaded before any check
// and could have been replaced by any program of its user's. Empty otherwise, and off Windows.
QString avis_copia_elevada_desprotegida();
// What an elevated copy says once at start when the user's shell folders redirect its AppData
// (plataforma::Entorn::carpeta_redirigida): where it keeps its data instead, and why. Empty
// otherwise.
QString avis_dades_redirigides();
// What the start says once on Windows while Vardel keeps Startup entries disabled (the records it
// can read: the user's, and elevated every account's too): how many, that an uninstall leaves
// them disabled, and where to restore them first. Empty when there are none, and off Windows.
QString avis_arrencada_desactivada_vardel();
// Asks Windows ("runas") to start an elevated copy of this executable with `arguments`, only
// when its folder is protected (motiu_sense_reobertura_vardel empty): the executable's final
// path (Entorn::executable_final) is both what is checked and what Windows is given. True when Windows
// accepted; false off Windows, from a folder that is not protected, when refused or
// cancelled, or on any failure. Never ends this process: the caller does.
bool reobrir_programa_com_administrador(const std::vector<std::string>& arguments);
// The same with every argument this process was started with (Entorn::arguments_propis).
bool reobrir_programa_com_administrador();

// A resource shipped beside the executable: its folder joined with `parts`
// ({"assets", "vardel_entrada.png"}).
QString ruta_recurs_vardel(const QStringList& parts);

// The farewell picture for a screen: the small one below 1500 x 850.
QString imatge_comiat_vardel(QSize pantalla);
// The screen assumed for the farewell when none can be read.
inline constexpr QSize PANTALLA_COMIAT_PER_DEFECTE{1920, 1080};

// Closes the hardware-monitor library before the program ends; a failure is ignored. Every way
// out calls it first; calling it again does nothing more.
void tancar_biblioteca_maquinari_vardel() noexcept;

}  // namespace vardel
