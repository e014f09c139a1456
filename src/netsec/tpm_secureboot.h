#pragma once

#include <QString>
#include <optional>

#include "comu/executors.h"
#include "comu/json.h"

// The TPM and UEFI Secure Boot as Windows reports them, read only: never enters the
// firmware settings, never changes a key. No state: any thread; the reader never throws.
namespace vardel {

extern const QString SCRIPT_TPM_SECUREBOOT;

struct EstatTpm {
    std::optional<bool> present;
    std::optional<bool> ready;
    std::optional<bool> enabled;
    std::optional<bool> activated;
    std::optional<bool> owned;
    std::optional<bool> restart_pending;
    QString versions_tpm;  // the TPM versions the chip supports, as Windows lists them
    QString manufacturer_version;
    QString criterion;  // empty when nothing was read
};

struct LecturaTpmSecureBoot : LecturaAmbErrors {
    EstatTpm tpm;
    std::optional<bool> secure_boot;
    // The firmware does not boot through UEFI, so there is no Secure Boot to ask about.
    bool secure_boot_no_disponible = false;
};

LecturaTpmSecureBoot llegir_tpm_secureboot_windows();
// What the script printed, judged (also used by the tests).
LecturaTpmSecureBoot _tpm_secureboot_de_json(const json& valor);

QString _criteri_tpm_vardel(std::optional<bool> present, std::optional<bool> ready);
QString _criteri_secureboot_vardel(std::optional<bool> value);
// The Secure Boot label of a reading, "no disponible" included.
QString criteri_secureboot(const LecturaTpmSecureBoot& l);

}  // namespace vardel
