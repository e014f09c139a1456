#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "comu/emmascarament.h"
#include "comu/executors.h"
#include "comu/json.h"
#include "comu/valors.h"

class QWidget;

// The BitLocker volumes and the recent events of its logs, read only: never enables,
// suspends, resumes or removes BitLocker, never asks Windows for a key, and masks every
// recovery password before a text leaves the reader. No state: any thread; the readers
// never throw.
namespace vardel {

extern const QString SCRIPT_VOLUMS_BITLOCKER;
extern const QString SCRIPT_ESDEVENIMENTS_BITLOCKER;

// How much of an event message is kept, after masking.
constexpr int LLARGADA_MISSATGE_BITLOCKER = 900;

struct VolumBitLocker {
    QString mount;
    QString volume_type;
    QString volume_status;
    QString protection;
    QString method;
    QString lock;
    QString protectors;  // the key protectors' types only, joined by ", "
    nlohmann::json percentage;
    nlohmann::json auto_unlock;
    QString criterion;
};

struct EsdevenimentBitLocker {
    std::optional<DataHoraIso> time;
    QString time_raw;
    long long id = 0;
    QString level;
    QString log;
    QString message;  // masked
};

struct LecturaBitLocker : LecturaAmbErrors {
    std::vector<VolumBitLocker> volumes;      // by the text of `mount`
    std::vector<EsdevenimentBitLocker> events;  // newest first
    // The reading stopped at its limit of events: the logs may hold more.
    bool events_limitats = false;
    // Not elevated: Windows shows BitLocker to an administrator only, so no volume is no answer.
    bool cal_administrador = false;
    // This Windows has no BitLocker command (an edition without it).
    bool sense_bitlocker = false;
};

LecturaBitLocker llegir_bitlocker_windows();
// What the two scripts printed (also used by the tests); `administrador`: the process runs
// elevated.
void _volums_bitlocker_de_json(const json& valor, LecturaBitLocker& l, bool administrador);
void _esdeveniments_bitlocker_de_json(const json& valor, LecturaBitLocker& l);

QString _criteri_bitlocker_vardel(const VolumBitLocker& item);
QString _bitlocker_protection_text(const QString& value);
QString _bitlocker_volume_text(const QString& value);
// The number with no decimals and "%", or "—".
QString _bitlocker_percentage_text(const json& value);
// Every recovery password replaced by CLAU_OCULTA, and every full product key reduced to its
// last group: `emmascarar_secrets` (comu/emmascarament.h).
QString _redactar_claus_bitlocker(const QString& text);
// Masked, then cut to `limit` characters; a cut that leaves the start of a password at the
// end masks that start too, and a cut through a mark keeps it whole (a little past `limit`).
QString _missatge_bitlocker_segur(const QString& text, int limit = LLARGADA_MISSATGE_BITLOCKER);
std::pair<QString, QStringList> _explicacio_bitlocker_vardel(const VolumBitLocker& item);

// Opens Windows' BitLocker page (settings, then the control panel); true when one opened.
// With a parent, failures are told in its boxes.
bool obrir_configuracio_bitlocker_vardel(QWidget* parent = nullptr);

}  // namespace vardel
