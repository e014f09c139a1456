#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/lector_windows.h"
#include "comu/valors.h"

// The Task Scheduler's tasks, read only: never run, enabled, disabled or deleted here.
// No state: every function may run on any thread; the reader never throws.
namespace vardel {

extern const TaulaCodis TASK_RESULT_TEXT;

// What the script prints; the reader and the tests share it.
extern const QString SCRIPT_TASQUES_PROGRAMADES;

struct TascaProgramada {
    QString name;
    QString path;
    QString state;
    QString author;
    bool enabled = false;
    bool hidden = false;
    QString action;
    std::optional<DataHoraIso> last;  // none for a task that never ran
    std::optional<DataHoraIso> next;
    std::optional<long long> last_result;
    bool microsoft = false;
    QString criterion;
};

struct LecturaTasquesProgramades : LecturaAmbErrors {
    std::vector<TascaProgramada> tasks;
};

QString _estat_tasca_cat(const QString& value);
// "—" for none; the Task Scheduler's text, or "Codi 0x" and eight hex digits of the low 32 bits.
QString _resultat_tasca_vardel(std::optional<long long> value);
QString _criteri_tasca_vardel(const TascaProgramada& item);

LecturaTasquesProgramades llegir_tasques_programades_windows();

// The task's whole path: its folder immediately followed by its name.
QString ruta_completa_tasca(const TascaProgramada& t);
// Local "yyyy-MM-dd HH:mm:ss", "—" for none.
QString text_moment_tasca(const std::optional<DataHoraIso>& moment);

}  // namespace vardel
