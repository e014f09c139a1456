#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "comu/executors.h"
#include "comu/lectura_esdeveniments.h"

// The recent error and critical events of the System and Application logs, and what the
// program makes of them: groups, Application Error details, the cross-application mark,
// families, a conservative criterion, a score and the short list of priorities. Only
// llegir_errors_windows asks Windows; everything else is a plain function on plain records,
// any thread.
namespace vardel {

// What a crash or hang event carries as its own values (the script reads them by their index
// in the event's properties, in no language): empty when the event has none.
struct CampsAplicacio {
    QString app;
    QString app_version;
    QString module;
    QString exception;  // as the event carries it ("c0000409")
    bool operator==(const CampsAplicacio&) const = default;
};

struct EsdevenimentErrorWindows {
    QString time;  // local "yyyy-MM-dd HH:mm:ss"; empty when missing
    int id = 0;
    QString level;      // the level's display name, in the language of Windows
    int level_num = 0;  // the numeric level (1 critical, 2 error); 0 when missing
    QString provider;
    QString log;  // "System" or "Application"
    QString message;
    QString summary;  // the message with white space collapsed
    CampsAplicacio camps;  // Application Error 1000, Application Hang 1002, .NET Runtime 1026
    QString device;        // the first value when it is a device path ("\\Device\\Harddisk1\\DR1")
    // A network driver's adapter, as the event names it: the second value of a miniport's event
    // (after its "\\Device\\NDMPn"), or NDIS's AdapterName; Get-NetAdapter's InterfaceDescription.
    QString adapter;
    QString service;       // Service Control Manager: the service's display name, as the event carries it
    QString update_title;  // WindowsUpdateClient 20: the update's title
    QString update_error;  // and its error, "0x80240017"
    QString bugcheck;      // WER-SystemErrorReporting 1001: "0x0000009f (0x…, …)"
    // Older than the newest `maxim` of the period: the newest event of its group among the
    // older ones, which the script counted for it (`count`).
    bool beyond_limit = false;
    int count = 1;  // the events this record stands for
    // The last older group printed, when the script had more groups than it printed.
    bool more_groups = false;
};

struct GrupErrorsWindows {
    QString log;
    QString provider;
    int id = 0;
    QString level;
    int level_num = 0;
    // For the events that name their application (Application Error 1000, Application Hang 1002,
    // .NET Runtime 1026): the application, lower-cased, part of the key so that each application's
    // crashes are a group of their own.
    QString app_key;
    // What else the event names as its own value (device, service, update, stop code),
    // lower-cased: one group per device, service, update or stop code.
    QString subject_key;
    int count = 0;
    QString last_time;
    QString message;
    QString summary;
    CampsAplicacio camps;  // those of the event that set `message`
    QString device;        // the group's device path (part of its key)
    QString adapter;       // the network adapter its events name (part of its key)
    // The disk its device names ("HarddiskN") as the disk map knows it: "Disc 1 · ST1000LM035 · D:",
    // or the path and why it could not be identified. Empty until identificar_discos_errors.
    QString device_name;
    QString service, update_title, update_error,
        bugcheck;  // as the event's (the first three part of its key)
    std::optional<QString> _cross_app_exception;
    std::optional<int> _cross_app_count;
    // Its events older than the newest `maxim` were counted by the script.
    bool _counted_beyond = false;
    // The reading may have missed some of its events: `count` is a lower bound.
    bool count_minimum = false;
};

struct DetallsApplicationError {
    std::optional<QString> app;
    std::optional<QString> exception;  // lower-case "0x..."
    std::optional<QString> app_version;
    std::optional<QString> module;
};

struct FamiliaErrorWindows {
    QString area;
    QString name;
    bool operator==(const FamiliaErrorWindows&) const = default;
};

struct CriteriErrorWindows {
    QString label;  // "REVISAR", "VIGILAR", "BAIXA PRIORITAT"
    QString explanation;
};

struct PrioritatErrorsWindows {
    QString area;
    QString name;
    int count = 0;
    std::vector<int> ids;
    QString explanation;
    double score = 0;
    int priority = 0;
    bool count_minimum = false;  // one of its groups' counts is a lower bound
};

inline const QString CRITERI_ERRORS_REVISAR = QStringLiteral("REVISAR");
inline const QString CRITERI_ERRORS_VIGILAR = QStringLiteral("VIGILAR");
inline const QString CRITERI_ERRORS_BAIXA = QStringLiteral("BAIXA PRIORITAT");

// The script and its limits, for tests that recognise it among the requests.
extern const QString SCRIPT_ERRORS_WINDOWS;

// (the newest `maxim` events of the period, newest first, then one record per group of the
// older ones, with its count, at most `maxim`, the gravest first; error text or none). `dies`
// clamped to 1..30, `maxim` to 50..2000. Blocks for up to 45 s; never throws.
ParellLectura<std::vector<EsdevenimentErrorWindows>> llegir_errors_windows(int dies = 7, int maxim = 500);

// What a reading covered of its period.
struct AbastErrorsWindows {
    int events = 0;                  // the events it counted
    std::optional<TallLlista> tall;  // where the newest `maxim`, read one by one, stop
    int anteriors = 0;               // the older events, counted by group
    // The older groups reached the limit too: the lowest ranked are missing, and the counts of
    // the groups they belong to may be short.
    bool grups_tallats = false;
    bool operator==(const AbastErrorsWindows&) const = default;
};
AbastErrorsWindows abast_errors_windows(const std::vector<EsdevenimentErrorWindows>& events, int maxim);
// "les 800 més recents, des del … · + 930 d'abans, comptats per grup"; empty for a whole reading.
QString text_abast_errors_windows(const AbastErrorsWindows& abast);
// "{n} esdeveniments llegits", "almenys {n} …" when groups are missing.
QString text_esdeveniments_llegits(const AbastErrorsWindows& abast);
// Once the older groups were cut, a group that got no count of its older events may have lost some.
std::vector<GrupErrorsWindows>& marcar_recomptes_minims(std::vector<GrupErrorsWindows>& grups,
                                                        const AbastErrorsWindows& abast);
// A count as a column shows it: "50", or "50+" for a lower bound.
QString text_recompte(int count, bool minim);
// One element of the script's list as a record.
EsdevenimentErrorWindows esdeveniment_error_de_json(const nlohmann::json& element);

// "8024a105" or "0x8024A105" as "0x8024A105", as the Windows Update window shows a code; any
// other text as it is, trimmed.
QString codi_hexadecimal(const QString& valor);

// White space runs (line breaks included) as one blank, trimmed.
QString col_lapsar_espais(const QString& text);

bool es_application_error_1000(const QString& provider, int id);
bool es_penjada_aplicacio(const QString& provider, int id);
bool es_excepcio_dotnet_1026(const QString& provider, int id);
bool es_bugcheck(const QString& provider, int id);
// The stop code of a bugcheck's first value ("0x0000009f (0x3, …)" → "0x0000009f"); empty if none.
QString codi_aturada(const QString& bugcheck);
// The code any unhandled .NET exception ends a process with: the runtime's, no cause of its own.
inline const QString CODI_EXCEPCIO_DOTNET = QStringLiteral("0xe0434352");
// The events whose properties name the faulting application.
bool porta_camps_aplicacio(const QString& provider, int id);
bool es_grup_critic(const GrupErrorsWindows& grup);

std::vector<GrupErrorsWindows> agrupar_errors_windows(const std::vector<EsdevenimentErrorWindows>& events);
std::vector<GrupErrorsWindows>& marcar_patron_excepcions_aplicacions(std::vector<GrupErrorsWindows>& grups);

// From the message alone, by its English and Spanish markers.
DetallsApplicationError extreure_detalls_application_error(const QString& message);
// From the event's own values; the message's markers only for a value the event lacks.
DetallsApplicationError extreure_detalls_application_error(const CampsAplicacio& camps, const QString& message);
DetallsApplicationError extreure_detalls_application_error(const GrupErrorsWindows& grup);
std::optional<QString> explicar_codi_excepcio(const QString& codi);

FamiliaErrorWindows familia_error_windows(const GrupErrorsWindows& grup);
CriteriErrorWindows criteri_error_windows(const GrupErrorsWindows& grup);
double puntuacio_prioritat_error(const GrupErrorsWindows& grup);
std::vector<PrioritatErrorsWindows> construir_prioritats_errors(const std::vector<GrupErrorsWindows>& grups,
                                                                int maxim = 5);

// The one-line reading of the summary column and the reports.
QString resum_huma_error_windows(const GrupErrorsWindows& grup);
QString resum_error_windows(const GrupErrorsWindows& grup, int maxim = 180);

}  // namespace vardel
