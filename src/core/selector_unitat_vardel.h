#pragma once

#include <QStringList>

class QWidget;

namespace vardel {

// The modal drive chooser over the main window: lists `unitats` (the first selected) and
// opens the space analyser on the chosen one with `parent`. GUI thread.
void obrir_selector_unitat_vardel(QWidget* parent, const QStringList& unitats);

}  // namespace vardel
