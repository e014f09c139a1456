#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/valors.h"
#include "health/arrencades_apagades.h"
#include "health/errors_windows.h"
#include "health/salut_discos.h"

// The read-only investigation of one priority of the Windows errors window: what Windows
// recorded, what the present state of the family's area says, a conclusion, the steps to take
// and the modules where the user can act. The report is a plain function of the related
// groups and of what the area's readers return; the readers are given as a table so that the
// report is built the same way from fakes.
namespace vardel {

// What the report reads of other modules' records; their readers give these fields.
struct DiscInvestigat {
    int number = -1;
    QString friendly_name, model, bus_type;
    QStringList drive_letters;
    QString health_status;
    QStringList operational_status;
    QString serial_number;
    QString letters_error, model_error;  // the query that left the letters or the model unread
};

struct AdaptadorInvestigat {
    QString name, description, status, link_speed, ipv4;
};

struct ServeiInvestigat {
    QString name, display_name, status, start_type;
    std::optional<long long> pid;
};

struct ActualitzacioInvestigada {
    int result_code = 0;
    std::optional<DataHoraIso> date;
    QString date_raw, title;
    std::optional<long long> hresult;
};

struct ProcessadorInvestigat {
    QString name;
    std::optional<long long> cores, logical;
};

struct MaquinariInvestigat : LecturaAmbErrors {
    QString manufacturer, model, bios_manufacturer, bios_version;
    std::vector<ProcessadorInvestigat> processors;
};

struct LectorsInvestigacio {
    std::function<ParellLectura<std::vector<DiscInvestigat>>()> mapa_discos;
    // The disk-health window's own reading, judged as it judges it (criteri_salut_disc).
    std::function<ParellLectura<std::vector<SalutDisc>>()> salut_discos;
    std::function<ParellLectura<std::vector<AdaptadorInvestigat>>()> xarxa;
    std::function<ParellLectura<std::vector<ServeiInvestigat>>()> serveis;
    std::function<ParellLectura<std::vector<ActualitzacioInvestigada>>(int limit)> actualitzacions;
    std::function<MaquinariInvestigat()> maquinari;
    std::function<LecturaArrencadesApagades(int dies)> arrencades;
};

// The number of the disk a device path names ("\\Device\\Harddisk1\\DR1" → 1: Get-Disk's Number,
// whatever its DR counter says); none for any other device.
std::optional<long long> numero_disc_dispositiu(const QString& device);
bool algun_grup_de_disc(const std::vector<GrupErrorsWindows>& grups);
// Names each group's disk by the disk of the map that has its number: model and letters; where
// the map could not be read or has no such disk, its device path and that it could not be
// identified (`device_name`).
std::vector<GrupErrorsWindows>& identificar_discos_errors(
    std::vector<GrupErrorsWindows>& grups, const ParellLectura<std::vector<DiscInvestigat>>& mapa);

// The program's readers: health's own (the disk map and health, the update history, the
// hardware summary, the boots and shutdowns) and those the program installed.
LectorsInvestigacio lectors_investigacio_vardel();

// The readers that other areas own, which health may not call (the services, the network): the
// program sets them once at start, before any window opens
// (`instal_lar_lectors_investigacio_vardel`), and lectors_investigacio_vardel uses every one set
// in place of its own.
LectorsInvestigacio& lectors_externs_investigacio();
// Defined by the program (src/lectors_investigacio.cpp), above every area.
void instal_lar_lectors_investigacio_vardel();

// What an investigation starts from, copied on the GUI thread when its window opens.
struct EntradaInvestigacio {
    QString area;
    QString name;
    std::vector<GrupErrorsWindows> related;
    int dies = 7;  // the period of the reading the groups come from
};

// The focus group first, then every current group of the same area and, when the name is
// not empty, the same name (any case); the focus group is not repeated.
std::vector<GrupErrorsWindows> grups_relacionats(const QString& area, const QString& name,
                                                 const std::optional<GrupErrorsWindows>& focus,
                                                 const std::vector<GrupErrorsWindows>& grups);

// Builds the report, calling `progres` with each check's progress text (any thread).
QString construir_informe_investigacio(const EntradaInvestigacio& entrada, const LectorsInvestigacio& lectors,
                                       const std::function<void(const QString&)>& progres = {});

struct RutaPrioritat {
    QString label;        // "ANAR A SALUT DISCOS"
    QString opener_name;  // the opener's name in the name table ("veure_salut_discos")
};

// The buttons of a priority's area (and, for "Sistema", its family name), in table order.
std::vector<RutaPrioritat> rutes_prioritat(const QString& area, const QString& name);
// True for the family that opens the device-association investigation.
bool es_familia_deviceassociation(const QString& area, const QString& name);

}  // namespace vardel
