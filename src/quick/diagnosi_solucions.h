#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "comu/executors.h"
#include "comu/ordres_sonda.h"

// The quick check of one everyday problem: a short, read-only look at the machine or at a
// module's reading, answered as a person would (a criterion, an opinion, what was looked
// at). Runs on a worker thread, may take many seconds, never throws and never touches a
// widget.
namespace vardel {

// The five labels of the quick diagnosis, in order of concern.
inline const QString CRITERI_SOLUCIO_BE = QStringLiteral("BÉ");
inline const QString CRITERI_SOLUCIO_INFORMATIU = QStringLiteral("INFORMATIU");
inline const QString CRITERI_SOLUCIO_VIGILAR = QStringLiteral("VIGILAR");
inline const QString CRITERI_SOLUCIO_REVISAR = QStringLiteral("REVISAR");
inline const QString CRITERI_SOLUCIO_PROBLEMA = QStringLiteral("PROBLEMA");
// A check whose evidence did not come (the command answered, but not with what it reads):
// it did not run, and says so instead of judging.
inline const QString CRITERI_SOLUCIO_INCOMPLETA = QStringLiteral("INFO INCOMPLETA");
using CriteriSolucio = QString;

struct OpinioSolucio {
    CriteriSolucio criteri;
    QString opinio;
    QString detall;
    bool operator==(const OpinioSolucio&) const = default;
};

// The readings of other areas' modules that the checks reuse. The quick area may not call
// them itself: the program sets them once at start (`instal_lar_lectors_diagnosi_vardel`),
// and a check whose reader is not set could not check: INFO INCOMPLETA with LECTOR_DIAGNOSI_NO_DISPONIBLE.
struct EntradaArrencadaJutjada {
    QString nom;
    QString criteri;  // MANTENIR, OPCIONAL or REVISAR
};

struct LecturaDefenderDiagnosi {
    QString state;   // as the dashboard's reading classifies it
    QString detail;
};

struct FilaNetejaDiagnosi {
    QString name;
    bool authorized = false;
    bool is_protected = false;
    std::optional<long long> files;
    long long bytes = 0;
    long long errors = 0;
    QString message;
    // False when the location's own folder could not be read: `message` says why.
    bool readable = true;
    QStringList read_errors = {};  // "{path}: {reason}" of what could not be read
};

struct TemperaturaDiagnosi {
    std::optional<double> valor;  // °C
    QString text;                 // the source, or why there is none
};

// The error and critical events of a period, as the quick check counts them.
struct RecompteErrorsDiagnosi {
    int events = 0;
    bool minim = false;  // some were left out of the reading: `events` is a lower bound
};

struct LectorsDiagnosi {
    std::function<ParellLectura<std::vector<EntradaArrencadaJutjada>>()> arrencada;
    // May throw: a failure of the reading.
    std::function<LecturaDefenderDiagnosi()> defender;
    // Rows of the cleanup preview of files older than `dies`; throws when not even the
    // locations could be told.
    std::function<std::vector<FilaNetejaDiagnosi>(int dies)> neteja;
    // The error and critical events of the last `dies` days, the newest `maxim` read one by one.
    std::function<ParellLectura<RecompteErrorsDiagnosi>(int dies, int maxim)> errors_windows;
    std::function<TemperaturaDiagnosi()> temperatura;
    // The primary screen's width and height in pixels; 0 where unknown.
    std::function<QSize()> pantalla;
};

extern const QString LECTOR_DIAGNOSI_NO_DISPONIBLE;

LectorsDiagnosi& lectors_diagnosi_vardel();
// Defined by the program (src/lectors_diagnosi.cpp), above every area.
void instal_lar_lectors_diagnosi_vardel();

// Runs the one check of the problem. An identifier outside the catalogue gives INFORMATIU
// "Problema no reconegut." without running anything.
OpinioSolucio diagnosticar_solucio_rapida_vardel(std::string_view issue_id);

// The checks' runners: (exit code, text), -1 with the failure's text when nothing ran or
// the time ran out; off Windows (-1, "") at once. Console output goes through the console
// decoder.
ResultatSonda _quick_run_vardel(const QStringList& args, double timeout = 12);
ResultatSonda _quick_powershell_vardel(const QString& script, double timeout = 15);
// (running, raw text) of "sc.exe query <name>": running only with code 0 and its STATE line at
// 4; not running with another state, or when sc says there is no such service (1060); none when
// sc gave neither (nothing printed, another code, no start), which tells nothing of the service.
std::pair<std::optional<bool>, QString> _quick_service_running_vardel(const QString& service_name);

struct ComptatgeJson {
    std::optional<long long> count;
    QString raw;  // the value as text, the output when it is not a count, or why nothing came
};
ComptatgeJson _quick_count_json_vardel(const QString& script);
// The reading of a counting script's answer, apart from the run.
ComptatgeJson comptatge_de_resposta(const ResultatSonda& resposta);

}  // namespace vardel
