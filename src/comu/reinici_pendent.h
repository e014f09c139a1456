#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "comu/executors.h"

namespace vardel {

// One source/destination pair of the file operations Windows runs at the next start.
struct OperacioPendent {
    QString source_raw;       // as stored; empty when none
    QString destination_raw;  // as stored; empty when none or missing
    QString source;           // cleaned, "—" when it cleans to nothing
    QString destination;      // cleaned, "—" when it cleans to nothing
    QString
        operation;  // "Eliminar en reiniciar", "Moure / substituir en reiniciar", "Operació no identificada"
    bool replace_existing = false;  // the raw destination begins with "!"
    int registry_value_type = 0;    // 7 for a multi-string value; 0 when not given

    bool operator==(const OperacioPendent&) const = default;
};

// Whether Windows waits for a restart. `pending` has no value when nothing was found and
// some check failed: a read that was not completed never reads as "not pending".
struct EstatReiniciPendent {
    std::optional<bool> pending;
    QStringList signals;
    std::vector<OperacioPendent> pending_file_operations;
    bool read_complete = false;
    QStringList read_errors;
    bool sense_lectura = false;  // none of the signals could be read
};

inline constexpr const char16_t* SENYAL_CBS_REBOOT_PENDING = u"Component Based Servicing: RebootPending";
inline constexpr const char16_t* SENYAL_WU_REBOOT_REQUIRED = u"Windows Update: RebootRequired";
inline constexpr const char16_t* SENYAL_PENDING_FILE_RENAME = u"Session Manager: PendingFileRenameOperations";

// Reads the three signals from the registry (read only, 64-bit view). The error is the
// read errors joined by " · ", or none. Never throws; any thread.
ParellLectura<EstatReiniciPendent> llegir_reinici_pendent_windows();

// One pair without its registry type (the reader adds it).
OperacioPendent _classificar_pending_pair(const std::optional<QString>& origen_raw,
                                          const std::optional<QString>& desti_raw);

// A raw NT path of the pending operations as a readable Windows path: leading "!" gone,
// a "\??\" (or "\\??\") found within the first five characters cut with what precedes it,
// "\SystemRoot\" replaced by the SystemRoot folder. Empty for a blank value.
QString _netejar_ruta_pending_file(const QString& valor);

}  // namespace vardel
