#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "health/errors_windows.h"

class QWidget;

// The two investigation windows opened over the Windows errors window.
namespace vardel {

// The report of one priority; `grups` and `dies` are the current groups of the errors window
// and the period they were read for, copied here.
QWidget* obrir_investigacio_prioritat(QWidget* finestra_errors, const QString& area, const QString& name,
                                      const std::optional<GrupErrorsWindows>& focus,
                                      const std::vector<GrupErrorsWindows>& grups, int dies);
QWidget* obrir_investigacio_deviceassociation(QWidget* finestra_errors, int dies);

}  // namespace vardel
