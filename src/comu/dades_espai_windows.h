#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "plataforma/unitats.h"

// What Windows says about a file's allocated size and a volume's reserve and shadow copies.
// No state: every function may run on any thread, and none lets an ordinary failure escape.
// The parsers work on captured text anywhere; the tools and Win32 calls exist only on Windows.
namespace vardel {

// What a console query gave. `codi` is -1 when the tool could not run or did not finish,
// and `fallada` says why.
struct ResultatConsultaWindows {
    enum class Fallada { Cap, NoTrobada, TempsEsgotat, Altra };
    int codi = -1;
    QString sortida;
    QString errors;
    Fallada fallada = Fallada::Cap;
};

struct TripletVss {
    std::optional<long long> vss_used;
    std::optional<long long> vss_allocated;
    std::optional<long long> vss_max;
};

// A drive's Windows reserve and shadow-copy figures; a figure Windows did not give stays
// without a value.
struct DadesEspaiWindows {
    std::optional<long long> reserved_bytes;
    std::optional<long long> vss_used;
    std::optional<long long> vss_allocated;
    std::optional<long long> vss_max;
    bool fsutil_ok = false;
    bool vss_ok = false;
};

// Cluster size of the volume holding `ruta`, or no value.
std::optional<long long> mida_cluster_windows(const QString& ruta);
// The Win32 extended form (\\?\) of a path; a relative one is made absolute first.
QString ruta_windows_extesa(const QString& ruta);
// (allocated bytes, 0), (none, the Win32 code or 0) or, without Win32, (none, none).
plataforma::LecturaAssignacio mida_fisica_fitxer_windows(const QString& ruta);

// Runs a console tool without a window, both streams captured and decoded. A bare tool name
// runs from the Windows system folder only. Blocks for up to `limit_segons`.
ResultatConsultaWindows executar_consulta_windows(const QStringList& ordre, double limit_segons = 30);

// The digits after the first ":" and before the first "(" of an fsutil line.
std::optional<long long> extreure_enter_bytes_de_linia(const QString& linia);
// Lower case, accents removed, blanks collapsed and trimmed.
QString normalitzar_text_windows(const QString& text);
// The first "<number> <unit>" (B to PB, base 1024) that stands as a word of its own. One
// "." or "," is the decimal mark; thousands groups are read whole ("1.234,5 GB").
std::optional<long long> extreure_mida_humana(const QString& text);
// Used, allocated and maximum shadow-copy storage from `vssadmin list shadowstorage`; a
// size counts only after its line's ":", so a volume's name never gives one.
TripletVss parsejar_vss_shadowstorage(const QString& sortida);
// The reserved bytes chosen among the lines of `fsutil volume diskfree`.
std::optional<long long> parsejar_reserva_fsutil(const QString& sortida);

QString descripcio_winerror(std::optional<long long> codi);
// The paging, swap and hibernation files, which Windows keeps open without sharing.
bool es_fitxer_sistema_bloquejat(const QString& ruta);

// A drive root fit to hand to the tools ("C:\"), or no value for anything else.
std::optional<QString> arrel_unitat_per_eines(const QString& ruta);
// The two tools' commands for a drive root (their program by absolute path).
QStringList ordre_vssadmin_shadowstorage(const QString& arrel);
QStringList ordre_fsutil_diskfree(const QString& arrel);

// fsutil and vssadmin on the drive of `ruta`, one after the other on the calling thread
// (up to 30 s each). Defaults off Windows or for a path without a drive letter.
DadesEspaiWindows consultar_dades_espai_windows(const QString& ruta);

}  // namespace vardel
