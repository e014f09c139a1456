#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/lectura_esdeveniments.h"
#include "comu/valors.h"

// When the computer started and the starts, shutdowns and restarts that Windows recorded in
// the System log, the unexpected ones marked. The reader asks Windows; the rest are plain
// functions, any thread.
namespace vardel {

struct EsdevenimentArrencadaApagada {
    std::optional<DataHoraIso> time;  // with its offset; none when the text does not read
    QString time_raw;
    int id = 0;
    QString provider;
    QString level;
    QString message;
    QString event_text;
    QString criterion;
};

// The most events each of the reader's two queries reads: the unexpected shutdowns (41,
// 6008), and the starts and planned shutdowns.
inline constexpr int LIMIT_ARRENCADES = 300;

struct LecturaArrencadesApagades : LecturaAmbErrors {
    std::vector<EsdevenimentArrencadaApagada> events;  // newest first
    std::optional<QDateTime> boot_time;                // local, without offset
    // Set when a query reached its limit: its events before that date were not read.
    std::optional<TallLlista> limit_inesperades;
    std::optional<TallLlista> limit_altres;
};

extern const QString SCRIPT_ARRENCADES_APAGADES;

// The event's Catalan text ("Esdeveniment {id}" for an id outside the table).
QString text_boot_event(int id);
// "VIGILAR" for 41 and 6008, "INFORMATIU" otherwise.
QString _criteri_boot_event_vardel(int event_id);
bool es_apagada_inesperada(int id);

// `dies` clamped to 1..365; at most the LIMIT_ARRENCADES newest events of each query; 35 s.
// Never throws.
LecturaArrencadesApagades llegir_arrencades_apagades_windows(int dies = 30);
EsdevenimentArrencadaApagada esdeveniment_arrencada_de_json(const nlohmann::json& element);

// The date as the table shows it: local "yyyy-MM-dd HH:mm:ss", else the raw text, else "—".
QString text_data_arrencada(const EsdevenimentArrencadaApagada& event);
// The "ARRENCADA ACTUAL" card's detail: "fa {d} d {h} h" from the whole seconds until `ara`,
// never below 0; "sessió actual" when it cannot be computed; "no disponible" without boot.
QString detall_arrencada_actual(const std::optional<QDateTime>& boot, const QDateTime& ara);

}  // namespace vardel
