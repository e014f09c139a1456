#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "comu/executors.h"

// What Windows knows of the computer's hardware, read with one PowerShell script: maker and
// model, Windows, motherboard, BIOS, processors, memory modules and video controllers. Here
// because the inventory's window and the health area's errors investigation both read it.
// Read only; any thread; the reader never throws.
namespace vardel {

struct OrdinadorMaquinari {
    QString Manufacturer, Model, SystemType;
};
struct SistemaMaquinari {
    QString Caption, Version, BuildNumber, Architecture;
};
struct PlacaMaquinari {
    QString Manufacturer, Product, Version, SerialNumber;
};
struct BiosMaquinari {
    QString Manufacturer, Version;
    QString ReleaseDate;  // round-trip text of the date as the firmware wrote it, or ""
};
struct ProcessadorMaquinari {
    QString Name;
    long long Cores = 0, Logical = 0, MaxClockMHz = 0;
};
struct ModulMemoria {
    QString Bank, Manufacturer, PartNumber;
    std::uint64_t Capacity = 0;
    long long Speed = 0, ConfiguredClockSpeed = 0;
};
struct ControladorVideo {
    QString Name, DriverVersion, VideoProcessor;
    long long Width = 0, Height = 0, RefreshRate = 0;
};

struct DadesMaquinari {
    OrdinadorMaquinari Computer;
    SistemaMaquinari OperatingSystem;
    PlacaMaquinari BaseBoard;
    BiosMaquinari BIOS;
    std::vector<ProcessadorMaquinari> Processors;
    std::vector<ModulMemoria> Memory;
    std::vector<ControladorVideo> Video;
};

// `data` is empty when the reading failed; `errors` then says why.
struct ResumMaquinari : LecturaAmbErrors {
    std::optional<DadesMaquinari> data;
};

extern const QString SCRIPT_MAQUINARI;
inline const QString TEXT_MAQUINARI_INESPERAT =
    QStringLiteral("Windows ha retornat un format de maquinari inesperat.");

ResumMaquinari llegir_maquinari_windows();

}  // namespace vardel
