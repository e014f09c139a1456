#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/lector_windows.h"
#include "comu/valors.h"

// The system restore points and the shadow-copy figures of the system drive, read only.
// No state: every function may run on any thread; the reader never throws for a failed read.
namespace vardel {

extern const TaulaCodis RESTORE_POINT_TYPE_TEXT;
extern const TaulaCodis RESTORE_EVENT_TYPE_TEXT;

struct PuntRestauracio {
    long long sequence = 0;
    QString description;
    QString creation_raw;
    std::optional<DataHoraIso> creation;
    long long restore_type = 0;
    long long event_type = 0;
    QString restore_type_text;
    QString event_type_text;
    QString criterion;
};

struct VssRestauracio {
    std::optional<long long> vss_used;
    std::optional<long long> vss_allocated;
    std::optional<long long> vss_max;
    bool vss_ok = false;
};

inline constexpr const char16_t* TEXT_CAL_ADMINISTRADOR = u"INFO INCOMPLETA · cal administrador";

struct LecturaRestauracio : LecturaAmbErrors {
    std::vector<PuntRestauracio> points;
    VssRestauracio vss;
    // The drive the shadow-copy figures belong to ("C:"); empty when it could not be told.
    QString system_drive;
    // Windows gives no point to an unelevated process and says nothing about it: such a
    // read is incomplete, never "no point".
    bool needs_admin = false;
    bool punts_llegits = false;  // Windows answered the list of points, even with none
};

struct ResumRestauracio {
    int count = 0;
    std::optional<PuntRestauracio> latest;
    std::optional<long long> latest_days;
    std::optional<long long> vss_used;
    std::optional<long long> vss_allocated;
    std::optional<long long> vss_max;
    bool vss_ok = false;
};

// A code to its text; a value that does not read as an integer comes back as its own text,
// "—" when empty.
QString _restore_point_type_text(const QString& codi);
QString _restore_event_type_text(const QString& codi);
QString _restore_point_type_text(long long codi);
QString _restore_event_type_text(long long codi);

// "BÉ" up to 30 whole days old, "VIGILAR" beyond, "INFO INCOMPLETA" without a usable time.
QString _criteri_punt_restauracio(const std::optional<DataHoraIso>& creacio);

// The system drive ("C:") from %SystemDrive%, else from the system folder; none when
// neither tells it.
std::optional<QString> unitat_sistema_windows();

LecturaRestauracio llegir_restauracio_windows();
// Parses what the script printed (also used by the tests).
void _afegir_punts_restauracio(const nlohmann::json& valor, LecturaRestauracio& lectura);

ResumRestauracio resum_restauracio_vardel(const LecturaRestauracio* lectura);
inline ResumRestauracio resum_restauracio_vardel(const LecturaRestauracio& lectura) {
    return resum_restauracio_vardel(&lectura);
}

}  // namespace vardel
