#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <utility>

#include "comu/ginys.h"
#include "comu/treball.h"

class QPlainTextEdit;

// The frame the investigation windows over the Windows errors window share: a secondary
// window with its heading and subtitle, a status line and a busy bar, and the investigation
// run on a worker whose status lines reach that status line.
namespace vardel {

struct FinestraInvestigacio {
    QWidget* finestra = nullptr;
    QVBoxLayout* arrel = nullptr;  // the caller adds its content and its foot
    QLabel* estat = nullptr;       // object name "estat"
    QProgressBar* barra = nullptr;
};

FinestraInvestigacio crear_finestra_investigacio(QWidget* pare, const QString& titol_finestra, QSize mida,
                                                 QSize minima, const QString& capcalera,
                                                 const QString& subtitol);

// What the investigation says while it works.
using EstatInvestigacio = std::function<void(const QString&)>;

// Runs `feina` on the worker `nom_fil`; its status lines go to the status line. On a failure
// (what `feina` throws, or no worker) the busy bar stops and `en_error` gets the text.
template <class T, class F>
void iniciar_investigacio(const FinestraInvestigacio& f, const QString& nom_fil, F feina,
                          std::function<void(T)> en_fet, std::function<void(const QString&)> en_error) {
    // Status lines are taken a little less often than a module window's.
    constexpr int PERIODE_MS = 120;
    iniciar_treball<T, QString>(
        f.finestra, nom_fil, PERIODE_MS,
        [feina = std::move(feina)](CanalTreball<QString>& canal) -> T {
            return feina(EstatInvestigacio([&canal](const QString& t) { canal.progres(t); }));
        },
        {.en_progres = [estat = f.estat](const QString& t) { estat->setText(t); },
         .en_fet = std::move(en_fet),
         .en_error =
             [barra = f.barra, en_error = std::move(en_error)](const QString& text) {
                 barra->setRange(0, 1);
                 en_error(text);
             }});
}

}  // namespace vardel
