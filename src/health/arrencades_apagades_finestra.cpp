// The boot and shutdown events window: a period choice, four cards and one table.
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <atomic>
#include <memory>

#include "comu/accessibilitat.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/rellotge.h"
#include "comu/valors.h"
#include "health/arrencades_apagades.h"
#include "health/obridors.h"

namespace vardel {

namespace {

// The result with the period it was read for, so a period chosen meanwhile is read next.
struct LecturaFinestraArrencades : LecturaArrencadesApagades {
    // en_acabat compares this with the period chosen in the combo to decide whether another
    // reading is needed.
    int dies = 30;
};

// Matches the number together with its space, so the texts must keep the form "7 dies" that
// construir puts in the combo. Any text that is neither "7 " nor "90 " gives 30, and a new period
// therefore needs a line here too.
int dies_de_periode(const QString& text) {
    if (text.startsWith(QLatin1StringView("7 "))) return 7;
    if (text.startsWith(QLatin1StringView("90 "))) return 90;
    return 30;
}

// The top bar's layout (the one holding the status line).
QBoxLayout* barra_superior(FinestraModul& f) {
    // indexOf gives -1 for a layout that does not hold the label directly, so an outer layout that
    // merely contains the bar is passed over.
    for (QBoxLayout* l : f.findChildren<QBoxLayout*>()) {
        if (l->indexOf(f.etiqueta_estat()) >= 0) return l;
    }
    // construir accepts this and leaves the window without a period choice.
    return nullptr;
}

// A count over a list that reached its limit is a lower bound, and its detail says from when.
template <class F>
ValorTargeta comptador(bool llegit, long long n, const QString& detall, const std::optional<TallLlista>& tall,
                       F detall_tallat) {
    // Without a limit, or when nothing was read, the plain counter card is used. With one, 300 is
    // shown as "300+" and the detail is built from the limit by the function passed in.
    if (!llegit || !tall) return targeta_comptador(llegit, n, detall);
    return {QString::number(n) + u'+', detall_tallat(*tall)};
}

}  // namespace

// Fills a description with callbacks and hands it to obrir_finestra_modul. The callbacks work on
// the result they are given; the one thing they share is the chosen period.
void obrir_arrencades_apagades(QWidget* parent) {
    // Shared by the reading, the combo and the end-of-reading check, which each hold a copy of the
    // pointer because they outlive this function. Atomic, so the reading may run on another thread
    // than the combo.
    auto dies = std::make_shared<std::atomic<int>>(30);
    DescripcioModul<LecturaFinestraArrencades> d;
    d.titol = QStringLiteral("Vardel - Arrencades i apagades");
    d.capcalera = QStringLiteral("ARRENCADES I APAGADES — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix els últims inicis, apagades i reinicis que Windows ha registrat. No reinicia ni "
        "apaga "
        "l'ordinador.");
    d.mida = {1450, 820};
    d.mida_minima = {1080, 640};
    d.nom_fil = QStringLiteral("VardelArrencadesApagades");
    d.targetes = {QStringLiteral("ARRENCADA ACTUAL"), QStringLiteral("ESDEVENIMENTS"),
                  QStringLiteral("INESPERADES"), QStringLiteral("PLANIFICADES")};
    // The cells built in d.files follow this same order, so a column added or moved here must be
    // added or moved there.
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 125, Alineacio::Centre},
                  {QStringLiteral("data"), QStringLiteral("Data"), 180, Alineacio::Centre},
                  {QStringLiteral("id"), QStringLiteral("ID"), 80, Alineacio::Centre},
                  {QStringLiteral("tipus"), QStringLiteral("Què ha passat"), 390, Alineacio::Esquerra},
                  {QStringLiteral("origen"), QStringLiteral("Origen"), 300, Alineacio::Esquerra},
                  {QStringLiteral("nivell"), QStringLiteral("Nivell"), 120, Alineacio::Centre}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona un esdeveniment per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer un esdeveniment.");

    // The period is loaded once, so the status text, the query and r.dies agree even if the combo
    // changes during the reading.
    d.llegir_amb_estat = [dies](const std::function<void(const QString&)>& estat) {
        const int n = dies->load();
        estat(QStringLiteral("Llegint els últims %1 dies...").arg(n));
        LecturaFinestraArrencades r;
        // Assigns just the base part of the result; dies belongs to the derived struct and is set
        // separately on the next line.
        static_cast<LecturaArrencadesApagades&>(r) = llegir_arrencades_apagades_windows(n);
        r.dies = n;
        return r;
    };
    // Looks at the events alone: a reading that found the boot time but no events still counts as
    // having read nothing.
    d.no_ha_llegit_res = [](const LecturaFinestraArrencades& r) { return r.events.empty(); };
    d.valors_targetes = [](const LecturaFinestraArrencades& r) {
        int inesperades = 0, planificades = 0;
        // Events of other kinds count in the total card alone. One event 41 and two events 1074
        // give 3 events, 1 unexpected and 2 planned.
        for (const auto& e : r.events) {
            if (es_apagada_inesperada(e.id)) ++inesperades;
            if (e.id == 1074) ++planificades;
        }
        // An empty list is a real zero only when there were no errors; with errors and no events,
        // the counters are passed on as not read.
        const bool llegits = !r.events.empty() || r.errors.isEmpty();
        // The total mixes both queries, so a limit on either makes it a lower bound. When both
        // were cut, the date shown is that of the starts and planned shutdowns.
        const std::optional<TallLlista>& tall = r.limit_altres ? r.limit_altres : r.limit_inesperades;
        // One value for each title in d.targetes, in the same order. The unexpected and planned
        // counters each use the limit of the query that supplies their events.
        return std::vector<ValorTargeta>{
            {r.boot_time ? r.boot_time->toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("—"),
             detall_arrencada_actual(r.boot_time, Rellotge::actual().ara())},
            comptador(llegits, static_cast<long long>(r.events.size()), QStringLiteral("entrades del període"), tall,
                      text_tall_llista),
            comptador(llegits, inesperades, QStringLiteral("registres d'apagada inesperada"), r.limit_inesperades,
                      text_tall_llista),
            comptador(llegits, planificades, QStringLiteral("apagades/reinicis planificats"), r.limit_altres,
                      [](const TallLlista& t) {
                          return QStringLiteral("apagades/reinicis planificats, des del ") + t.des_de;
                      })};
    };
    d.files = [](const LecturaFinestraArrencades& r, const QStringList&) {
        std::vector<FilaTaula> files;
        for (size_t i = 0; i < r.events.size(); ++i) {
            const auto& e = r.events[i];
            FilaTaula f;
            // In the order of d.columnes. An id of 0 is the struct's default, so it is shown as a
            // dash instead of as a number.
            f.valors = {o_guio(e.criterion),
                        text_data_arrencada(e),
                        e.id == 0 ? QStringLiteral("—") : QString::number(e.id),
                        o_guio(e.event_text),
                        o_guio(e.provider),
                        o_guio(e.level)};
            // The row carries its position in r.events, the index that text_seleccio and detall
            // check and use to find the event again.
            f.registre = static_cast<int>(i);
            files.push_back(std::move(f));
        }
        return files;
    };
    d.text_acabat = [](const LecturaFinestraArrencades& r) {
        QString text = QStringLiteral("%1 esdeveniment(s)").arg(r.events.size());
        // The two limits are reported apart because each query stops at its own date.
        if (r.limit_inesperades)
            text += QStringLiteral(" · apagades inesperades: ") + text_tall_llista(*r.limit_inesperades);
        if (r.limit_altres) text += QStringLiteral(" · inicis i apagades: ") + text_tall_llista(*r.limit_altres);
        return text + u'.';
    };
    d.text_seleccio = [](const LecturaFinestraArrencades& r, int i) {
        if (i < 0 || static_cast<size_t>(i) >= r.events.size()) return QString();
        const auto& e = r.events[static_cast<size_t>(i)];
        return QStringLiteral("%1 · ID %2 · %3").arg(text_data_arrencada(e)).arg(e.id).arg(e.event_text);
    };
    d.detall = [](const LecturaFinestraArrencades& r, int i) -> std::optional<DetallModul> {
        // An index outside the list gives no detail, so no event is read out of range.
        if (i < 0 || static_cast<size_t>(i) >= r.events.size()) return std::nullopt;
        const auto& e = r.events[static_cast<size_t>(i)];
        DetallModul det;
        det.titol = QStringLiteral("Vardel - Detall arrencada/apagada");
        det.capcalera = QStringLiteral("DETALL D'ARRENCADA / APAGADA — NOMÉS LECTURA");
        det.mida = {1000, 680};
        det.linies = LiniesDetall()
                         .camp(QStringLiteral("CRITERI VARDEL"), e.criterion)
                         .camp(QStringLiteral("DATA"), text_data_arrencada(e))
                         .camp(QStringLiteral("ID"), QString::number(e.id))
                         .camp(QStringLiteral("TIPUS"), e.event_text)
                         .camp(QStringLiteral("ORIGEN"), e.provider)
                         .camp(QStringLiteral("NIVELL"), e.level)
                         .buida()
                         .linia(QStringLiteral("MISSATGE DE WINDOWS:"))
                         .linia(e.message.isEmpty() ? QStringLiteral("(sense missatge)") : e.message)
                         .nota(QStringLiteral(
                             "Una apagada inesperada registrada fa dies no significa que el PC estigui "
                             "fallant ara. Serveix per veure si es repeteix."))
                         .linies();
        return det;
    };
    d.construir = [dies](FinestraModul& f) {
        QBoxLayout* barra = barra_superior(f);
        // Without the bar the window still works, with the period fixed at its initial 30 days.
        if (!barra) return;
        auto* combo = new QComboBox(&f);
        combo->setObjectName(QStringLiteral("periode"));
        combo->setEditable(false);
        combo->addItems({QStringLiteral("7 dies"), QStringLiteral("30 dies"), QStringLiteral("90 dies")});
        // Index 1 is "30 dies", matching the initial value of the shared period. It is set before
        // the signal is connected, so opening the window does not ask for a second reading.
        combo->setCurrentIndex(1);
        const int i = barra->indexOf(f.etiqueta_estat());
        QLabel* etiqueta =
            etiqueta_vardel(QStringLiteral("Període:"), QStringLiteral("CardSmall.TLabel"), &f);
        anomenar_per_etiqueta(etiqueta, combo);
        // The label and the combo go right after the status line, label first.
        barra->insertWidget(i + 1, etiqueta);
        barra->insertWidget(i + 2, combo);
        // With the window as context object, the connection ends when the window is destroyed, so
        // the captured pointer is not used after that. The period is stored before the refresh, so
        // the reading it starts sees the new value.
        QObject::connect(combo, &QComboBox::currentTextChanged, &f, [dies, ff = &f](const QString& text) {
            dies->store(dies_de_periode(text));
            ff->actualitzar();  // while a reading runs, the new period is read when it ends
        });
    };
    d.en_acabat = [dies](FinestraModul& f) {
        // A reading that started with 30 days and ends after 90 was chosen is followed by another
        // one. The chain stops once the result's period equals the chosen one.
        if (f.resultat<LecturaFinestraArrencades>().dies != dies->load()) f.actualitzar();
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
