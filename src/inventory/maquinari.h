#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "comu/maquinari_windows.h"

// The hardware window's texts, from the shared record of comu/maquinari_windows.h.
namespace vardel {

// Maker and model, trimmed; "—" when both are empty.
QString text_model_maquinari(const DadesMaquinari& d);
std::uint64_t memoria_total_maquinari(const DadesMaquinari& d);
// The BIOS date as the firmware wrote it (dd/MM/yyyy, never moved to another zone's day);
// the BIOS maker when the date does not read.
QString detall_bios_maquinari(const BiosMaquinari& b);
// The table's rows: area, element, value, detail.
std::vector<QStringList> files_maquinari(const DadesMaquinari& d);

}  // namespace vardel
