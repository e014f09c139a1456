#pragma once

#include <QString>
#include <optional>
#include <tuple>
#include <vector>

#include "comu/executors.h"
#include "plataforma/versio_windows.h"

// The operating system's own activation state: what the activation script prints for its
// expiry and licence questions, and the Windows name, edition and build of the registry.
// Read only: never activates Windows, never changes a key. Of the key only the last five
// characters Windows itself prints are kept. No state: any thread; nothing here throws.
namespace vardel {

struct ActivacioWindows {
    QString name;
    QString description;
    std::optional<int> status;  // 1 activated, 0 not, 5 notification, 2 grace; none: not understood
    QString status_text;
    QString criterion;
    QString partial_key;  // five letters or digits, upper case, or ""
    QString raw;
    QString registry_product_name;
};

struct LecturaActivacio : LecturaAmbErrors {
    std::vector<ActivacioWindows> products;
};

struct InterpretacioSlmgr {
    std::optional<int> status;
    QString status_text;
    QString criterion;
};

// What the licensing service says of the Windows product with a key, as numbers in any language.
struct LlicenciaWindows {
    std::optional<long long> license_status;  // SoftwareLicensingProduct.LicenseStatus, 0..6
    std::optional<long long> grace_minutes;   // GracePeriodRemaining
};
// The licensing class's query; its answer is {"Products":[…],"Error":…}.
extern const QString SCRIPT_LLICENCIA_WINDOWS;
// The state those numbers give; none for a status Windows does not define.
std::optional<InterpretacioSlmgr> _interpretar_llicencia_windows(const LlicenciaWindows& llicencia);

LecturaActivacio llegir_activacio_windows();
// cscript //Nologo <system folder>\slmgr.vbs <arg>, its output through the console decoder.
// A failure is an error and no text: a time-out, a start that failed, a non-zero code, or
// an end with 0 after slmgr's own error lines ("Error: 0x...") or the script host's. The
// tool's words, masked and cut, follow "slmgr <arg>: ".
RespostaText _executar_slmgr_readonly(const QString& arg, double timeout = 12);
InterpretacioSlmgr _interpretar_slmgr_activacio(const QString& text);
// Lower case, without accents or runs of blanks, for matching Windows' wording in any form.
QString _slmgr_text_normalized(const QString& text);
QString _extreure_clau_parcial_slmgr(const QString& text);
// The record built from the version and the two answers (also used by the tests).
// The licensing service's numbers, when read, give the state; slmgr's words only without them.
ActivacioWindows _activacio_de(const plataforma::VersioWindows& versio, const QString& xpr,
                               const QString& dli,
                               const std::optional<LlicenciaWindows>& llicencia = std::nullopt);

}  // namespace vardel
