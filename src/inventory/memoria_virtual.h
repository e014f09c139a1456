#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/json.h"

// Virtual memory, the page files and hibernation with fast start-up, read only: never
// changes a size, turns hibernation off or deletes hiberfil.sys. No state: any thread; the
// reader never throws.
namespace vardel {

extern const QString SCRIPT_MEMORIA_VIRTUAL;

struct FitxerPaginacio {
    QString name;
    long long allocated_mb = 0;
    long long used_mb = 0;
    long long peak_mb = 0;
    bool temporary = false;
    QString criterion = QStringLiteral("BÉ");
};

struct IntercanviVardel {
    std::uint64_t total = 0;
    std::uint64_t used = 0;
    double percent = 0;
};

struct EnergiaVardel {
    std::optional<bool> hibernate_enabled;
    std::optional<bool> fast_startup;  // as configured (HiberbootEnabled)
    std::optional<bool> hiberfile_present;
};

struct LecturaMemoriaVirtual : LecturaAmbErrors {
    std::vector<FitxerPaginacio> pagefiles;
    std::optional<IntercanviVardel> swap;  // none: the facility is missing or failed
    EnergiaVardel power;
};

LecturaMemoriaVirtual llegir_memoria_virtual_vardel();
EnergiaVardel _llegir_registre_power_vardel();
// Adds the script's envelope, {"PageFiles": rows, "Error": the query's failure or null}, to the
// reading: its page files (none is a machine without one) and the query's failure; any other
// answer is the error of an unexpected shape.
void _afegir_fitxers_paginacio(const json& valor, LecturaMemoriaVirtual& lectura);

// Fast start-up as it acts: it rests on hibernation, so with hibernation off it is off
// whatever is configured.
std::optional<bool> inici_rapid_actiu(const EnergiaVardel& power);
// Why fast start-up is shown off against its setting; empty when it is not.
QString motiu_inici_rapid(const EnergiaVardel& power);

}  // namespace vardel
