#pragma once

#include <QApplication>
#include <QWidget>

#include "comu/finestra_modul.h"

namespace vardel::proves {

// The visible module window whose title ends with `titol` (the policy may have re-marked it).
inline FinestraModul* finestra_modul_oberta(const QString& titol) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* f = dynamic_cast<FinestraModul*>(w);
        if (f != nullptr && f->isVisible() && f->windowTitle().endsWith(titol)) return f;
    }
    return nullptr;
}

// The detail window that the module's "Veure detall" opens, or null.
inline FinestraDetall* obrir_detall_de(FinestraModul& f) {
    const QWidgetList abans = QApplication::topLevelWidgets();
    f.obrir_detall();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!abans.contains(w)) {
            if (auto* d = dynamic_cast<FinestraDetall*>(w)) return d;
        }
    }
    return nullptr;
}

}  // namespace vardel::proves
