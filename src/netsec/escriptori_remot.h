#pragma once

#include <QString>
#include <optional>

#include "comu/executors.h"
#include "comu/json.h"

// Whether this computer accepts Remote Desktop: the setting, TermService, NLA, the
// listener on TCP 3389 and the sessions quser reports. Read only: never enables or
// disables Remote Desktop, never opens a port. No state: any thread; the reader never throws.
namespace vardel {

extern const QString SCRIPT_ACCES_REMOT;

struct LecturaAccesRemot : LecturaAmbErrors {
    std::optional<bool> allow_rdp;  // none: Windows did not tell
    QString service_status;
    QString service_start;
    std::optional<bool> nla;
    QString security_layer;
    QString min_encryption;
    std::optional<bool> listen_3389;  // none: not read, which is not "not listening"
    QString sessions_raw;
    QString criterion = QStringLiteral("INFO INCOMPLETA");
    QString summary;
};

LecturaAccesRemot llegir_acces_remot_windows();
// Fills the fields from what the script printed (also used by the tests); another value
// than one object leaves them as they were.
void _afegir_acces_remot(const json& valor, LecturaAccesRemot& lectura);
std::pair<QString, QString> _criteri_acces_remot_vardel(const LecturaAccesRemot& data);
// The report text of the window, line by line.
QString informe_acces_remot(const LecturaAccesRemot& data);

}  // namespace vardel
