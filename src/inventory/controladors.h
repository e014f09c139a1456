#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/json.h"
#include "comu/valors.h"

// The drivers Windows associates with the devices (Win32_PnPSignedDriver), read only. An old
// driver is not a problem in itself: only one Windows reports unsigned is for review.
// No state: every function may run on any thread; the reader never throws.
namespace vardel {

extern const QString SCRIPT_CONTROLADORS;

struct Controlador {
    QString device_name;
    QString device_class;
    QString manufacturer;
    QString provider;
    QString version;
    QString signer;
    QString inf;
    QString device_id;
    QString date_raw;
    // The date and time as Windows wrote them; shown and sorted as written, never moved to
    // another zone (a driver dated 1 January keeps its day west of Greenwich).
    std::optional<DataHoraIso> date;
    std::optional<bool> signed_;  // as Windows reports it; none when not reported
    bool microsoft = false;
    QString criterion;
};

struct LecturaControladors : LecturaAmbErrors {
    std::vector<Controlador> drivers;
};

struct ResumControladors {
    int total = 0;
    int signed_ = 0;
    int unsigned_ = 0;
    int third_party = 0;
    int incomplete = 0;
};

// The window's filter and sort choices, in their order.
extern const QStringList FILTRES_CONTROLADORS;  // "TOTS", "NO SIGNATS", ...
extern const QStringList ORDRES_CONTROLADORS;   // "NOM", "PROVEÏDOR", ...

LecturaControladors llegir_controladors_windows();
// Turns the script's envelope, {"Drivers": rows, "Error": the query's failure or null}, into
// the reading: the records, judged and sorted, beside the query's failure; no driver and no
// failure is the error "Windows no ha retornat la llista de controladors.", any other answer
// the error text of an unexpected shape.
void _afegir_controladors(const json& valor, LecturaControladors& lectura);

QString _criteri_controlador_vardel(const Controlador& item);
bool _es_proveidor_microsoft(const QString& provider);
// Not Microsoft and with a provider.
bool es_controlador_de_tercers(const Controlador& item);
ResumControladors resum_controladors_vardel(const LecturaControladors* data);
inline ResumControladors resum_controladors_vardel(const LecturaControladors& data) {
    return resum_controladors_vardel(&data);
}

// A date as WMI writes it ("20230101000000.000000-000", asterisks for unknown parts), to
// the microsecond; none when it does not read.
std::optional<DataHoraIso> _parse_data_wmi(const QString& value);

// The driver's date as written: "yyyy-MM-dd" (or with the time); without one the raw text,
// "—" when empty.
QString data_controlador_text(const Controlador& item, bool amb_hora = false);

// The positions of the drivers shown under `filtre` in the order `ordre` asks; an unknown
// choice shows every driver in the reader's order. Every driver passing the filter is
// there once.
std::vector<int> controladors_visibles(const std::vector<Controlador>& drivers, const QString& filtre,
                                       const QString& ordre);

}  // namespace vardel
