#pragma once

#include <QString>
#include <QStringList>

#include "comu/executors.h"

// The probes' own runners: what the status probes and the quick checks ask Windows with.
// Both run on worker threads and never throw.
namespace vardel {

// (exit code, text): the code is -1 when nothing could be run; the text is standard
// output, then standard error on its own line when there is any, trimmed.
struct ResultatSonda {
    int codi = -1;
    QString text;
};

// Runs a console tool through the runner core (comu/nucli_executor.h): a bare name runs
// from the Windows system folder only, never through PATH. Output is decoded as a console
// tool's (UTF-16, UTF-8 or the console code pages). A failure gives (-1, its text).
// Off Windows: (-1, "") without running anything. `timeout` in seconds.
ResultatSonda _dash_run(const QStringList& args, double timeout = 18, const EntornFill& entorn = {});

// Runs a script with the system's powershell.exe (-NoProfile -ExecutionPolicy Bypass
// -Command); the script gets the UTF-8 output prologue when it lacks it and its output
// is read as UTF-8. Values from outside travel in `entorn`.
ResultatSonda _dash_powershell(const QString& script, double timeout = 25, const EntornFill& entorn = {});

}  // namespace vardel
