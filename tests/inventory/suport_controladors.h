#pragma once

// What the drivers, printers and virtual-memory tests share: the module window a call
// opened, waited until its reading ended, and a clock west of Greenwich.

#include <QApplication>
#include <QTimeZone>

#include "comu/finestra_modul.h"
#include "comu/rellotge.h"
#include "suport/espera.h"

namespace vardel::proves {

// The visible module window whose title ends with `nom` (the window policy renames it once
// shown), once it is idle; nullptr when none shows up.
inline FinestraModul* finestra_modul_llegida(const QString& nom) {
    FinestraModul* trobada = nullptr;
    esperar_que([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* f = dynamic_cast<FinestraModul*>(w);
            if (f != nullptr && f->isVisible() && f->windowTitle().endsWith(nom) && !f->ocupat()) trobada = f;
        }
        return trobada != nullptr;
    });
    return trobada;
}

// The detail window a module window opened (its own child window).
inline FinestraDetall* detall_obert(const QWidget& finestra) {
    for (QWidget* w : finestra.findChildren<QWidget*>()) {
        if (auto* d = dynamic_cast<FinestraDetall*>(w); d != nullptr && d->isVisible()) return d;
    }
    return nullptr;
}

// Under a real display, VARDEL_CAPTURES=<folder> keeps a picture of the window to look at.
inline void capturar(QWidget* w, const char* nom) {
    const QByteArray carpeta = qgetenv("VARDEL_CAPTURES");
    if (!carpeta.isEmpty())
        w->grab().save(QString::fromLocal8Bit(carpeta) + u'/' + QLatin1StringView(nom) +
                       QStringLiteral(".png"));
}

inline void tancar_finestres() {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    esperar_treballs();
    processar_esdeveniments();
}

// Local time is Los Angeles: a date moved from UTC to local time loses a day at midnight.
class RellotgeOest : public Rellotge {
public:
    QTimeZone zona() const override { return QTimeZone(QByteArrayLiteral("America/Los_Angeles")); }
};

}  // namespace vardel::proves
