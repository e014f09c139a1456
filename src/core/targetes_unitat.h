#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

class QWidget;

// The main window's drive cards: the type text, the volume label, the space rule and the
// card's texts. The rule and the texts are pure; any thread.
namespace vardel {

inline constexpr std::uint64_t GIB = 1024ULL * 1024 * 1024;
// The absolute floors judge only drives at least this big; a smaller drive is judged by its
// percentage alone, so that an empty memory stick is not "full".
inline constexpr std::uint64_t UNITAT_GRAN_BYTES = 100 * GIB;
inline constexpr std::uint64_t LLIURE_MINIM_ATENCIO = 10 * GIB;
inline constexpr std::uint64_t LLIURE_MINIM_VIGILAR = 25 * GIB;

// One drive as the refresh hands it to the main window.
struct DadesUnitatVardel {
    QString punt_muntatge;    // "C:\"
    QString tipus;            // tipus_unitat_vardel
    QString sistema_fitxers;  // "NTFS", or empty
    QString etiqueta;         // nom_volum_vardel
    std::optional<double> total;
    std::optional<double> usat;
    std::optional<double> lliure;
    std::optional<double> percentatge;  // used, 0..100
    // The drive did not answer in its time: no figures, and its card says so.
    bool no_respon = false;
};

// (level, badge text): ("ATENCIO", "MOLT PLE"), ("VIGILAR", "VIGILAR ESPAI"), ("OK", "BÉ") or
// ("INFO", "SENSE DADES") when a value is missing or the total is not above 0.
std::pair<QString, QString> estat_espai_unitat_vardel(std::optional<double> lliure,
                                                      std::optional<double> total,
                                                      std::optional<double> percentatge);

// "C:\  ·  SISTEMA"
QString text_capcalera_unitat_vardel(const QString& punt_muntatge, const QString& tipus);
// "NTFS · Dades", or "Sistema de fitxers: —" when both are empty.
QString text_metadades_unitat_vardel(const QString& sistema_fitxers, const QString& etiqueta);
// "42% ocupat  ·  ... utilitzats  ·  ... lliures  ·  Total ..."; "<1%" for a few bytes used;
// "La unitat no respon." for a drive that did not answer.
QString text_us_unitat_vardel(const DadesUnitatVardel& unitat);
// 0..100 for the usage bar.
int valor_barra_unitat_vardel(std::optional<double> percentatge);

// True when `punt_muntatge` is the system drive's root (SystemDrive, "C:" when unset).
bool es_unitat_sistema_vardel(const QString& punt_muntatge);
// "USB / EXTRAÏBLE", "SISTEMA", "DISC LOCAL", "XARXA", "CD / DVD", "RAMDISK"; off Windows or
// for any other answer, "SISTEMA" for the system drive and "UNITAT" otherwise.
QString tipus_unitat_vardel(const QString& punt_muntatge);
// The volume label without surrounding blanks; empty off Windows or on failure.
QString nom_volum_vardel(const QString& punt_muntatge);
// Explorer on the drive's root (as the folder opener does, never the drive's own shell verb);
// elsewhere the desktop's opener. The failure's text, or no value. GUI thread.
std::optional<QString> obrir_unitat_sense_avis_vardel(const QString& punt_muntatge);
// The same, with a failure shown in a warning box over `parent`.
void obrir_unitat_vardel(const QString& punt_muntatge, QWidget* parent);

}  // namespace vardel
