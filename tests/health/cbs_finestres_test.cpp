#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "comu/finestra_modul.h"
#include "comu/text.h"
#include "health/cbs_sr.h"
#include "health/obridors.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"
#include "windows_temporal_cbs.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

const QString TITOL_SR = QStringLiteral("Vardel - Detall SFC al CBS.log");
const QString TITOL_COMPLET = QStringLiteral("Vardel - CBS complet al voltant d'SFC");

// The CBS windows also answer their message boxes from a script.
struct WindowsTemporalAmbCaixes : WindowsTemporal {
    DialegsGuionats caixes;
};

FinestraModul* finestra(const QString& titol) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == titol && w->isVisible()) {
            if (auto* f = dynamic_cast<FinestraModul*>(w)) return f;
        }
    }
    return nullptr;
}

bool esperar_lectura(FinestraModul* f) {
    QPointer<FinestraModul> p(f);
    return esperar_que([&] { return p && !p->ocupat(); });
}

void tancar_tot() {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    esperar_treballs();
    processar_esdeveniments();
}

QString text_linies(FinestraModul* f) {
    return f->findChild<QPlainTextEdit*>(QStringLiteral("linies"))->toPlainText();
}

QPushButton* boto(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

std::string registre_de(const QStringList& linies) {
    return linies.join(QStringLiteral("\r\n")).toStdString() + "\r\n";
}

}  // namespace

TEST(FinestraCbsSr, GrupsTargetesIVistes) {
    WindowsTemporalAmbCaixes w;
    w.escriure(fixture(u"health/cbs_dues_passades.log"));
    obrir_cbs_sfc_windows(nullptr);
    FinestraModul* f = finestra(TITOL_SR);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(esperar_lectura(f));

    EXPECT_EQ(
        f->etiqueta_estat()->text(),
        QStringLiteral("VIGILAR · L'últim grup [SR] no mostra una incidència clara, però Vardel ha trobat un "
                       "grup recent anterior que sí que demana revisió."));
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("2"));
    EXPECT_EQ(f->targeta(0)->detall()->text(), QStringLiteral("1 grup(s) amb incidències"));
    ASSERT_EQ(f->taula()->nombre_files(), 2);
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("hora")),
              QStringLiteral("14/12/2026 10:00:02 → 14/12/2026 10:00:09"));
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("fallades")), QStringLiteral("1"));
    EXPECT_EQ(f->taula()->etiqueta_color(0), QStringLiteral("vardel_watch"));
    EXPECT_EQ(f->taula()->valor(1, QStringLiteral("criteri")), QStringLiteral("BÉ"));
    EXPECT_EQ(f->taula()->etiqueta_color(1), QString());
    // The newest group needing attention is shown first.
    EXPECT_EQ(f->taula()->fila_seleccionada(), 0);
    EXPECT_EQ(f->targeta(1)->valor()->text(), QStringLiteral("4"));
    EXPECT_EQ(f->targeta(1)->detall()->text(), QStringLiteral("hash: 0 · corrupció: 1 · no reparables: 1"));
    EXPECT_EQ(f->targeta(2)->valor()->text(), QStringLiteral("3"));
    EXPECT_EQ(f->targeta(2)->detall()->text(), QStringLiteral("2 fitxer(s) · 1 component(s)"));
    EXPECT_EQ(f->targeta(3)->valor()->text(), QStringLiteral("VIGILAR"));
    auto* llista = f->findChild<QListWidget*>(QStringLiteral("elements"));
    ASSERT_EQ(llista->count(), 3);
    EXPECT_EQ(llista->item(2)->text(),
              QStringLiteral("COMPONENT: Microsoft-Windows-WindowsUpdateClient-Core"));
    const QString text = text_linies(f);
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("CRITERI VARDEL: VIGILAR\nRESUM: 1 línia(es) indiquen que Windows no ha pogut reparar "
                       "o reproyectar algun "
                       "element.\nINICI: 14/12/2026 10:00:02\nFINAL: 14/12/2026 10:00:09\nFITXER: ")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(w.ruta() + QStringLiteral("\n\nIMPORTANT:\nVardel només ha llegit el registre.")));
    EXPECT_TRUE(text.contains(QString(95, u'=') + QStringLiteral("\n\n[NO REPARABLE / FALLADA]\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("[SR] Verify complete")));
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("titol_linies"))->text(),
              QStringLiteral("LÍNIES SOSPITOSES DEL GRUP"));

    // All lines, then another row: back to the suspicious view.
    auto* vista = f->findChild<QPushButton*>(QStringLiteral("vista"));
    vista->click();
    EXPECT_EQ(vista->text(), QStringLiteral("Veure només sospitoses"));
    EXPECT_TRUE(text_linies(f).contains(QStringLiteral("[SR] Verify complete")));
    f->taula()->seleccionar_fila(1);
    EXPECT_EQ(vista->text(), QStringLiteral("Veure totes [SR]"));
    EXPECT_TRUE(
        text_linies(f).contains(QStringLiteral("(Vardel no ha trobat cap línia sospitosa en aquest grup.)")));
    EXPECT_EQ(f->targeta(3)->valor()->text(), QStringLiteral("BÉ"));
    EXPECT_EQ(llista->count(), 0);

    // A failed reading after a good one shows nothing of it.
    QFile::remove(w.ruta());
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_lectura(f));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura parcial · No s'ha trobat CBS.log"));
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), QStringLiteral("—")) << i;
    EXPECT_EQ(text_linies(f), QStringLiteral("Selecciona un grup [SR]."));
    vista->click();
    EXPECT_EQ(text_linies(f), QStringLiteral("Selecciona un grup [SR]."));
    // With no group there is no full-log window to open.
    boto(f, QStringLiteral("CBS complet de les franges"))->click();
    ASSERT_EQ(w.caixes.vistes().size(), 1u);
    EXPECT_EQ(w.caixes.vistes()[0].text,
              QStringLiteral("Primer cal que Vardel hagi separat els grups [SR]."));
    EXPECT_EQ(finestra(TITOL_COMPLET), nullptr);
    tancar_tot();
}

TEST(FinestraCbsSr, ObreElCbsCompletDelsSeusGrups) {
    WindowsTemporalAmbCaixes w;
    w.escriure(fixture(u"health/cbs_dues_passades.log"));
    obrir_cbs_sfc_windows(nullptr);
    FinestraModul* f = finestra(TITOL_SR);
    ASSERT_NE(f, nullptr);
    // Before the first reading has finished the window holds no group yet.
    boto(f, QStringLiteral("CBS complet de les franges"))->click();
    EXPECT_EQ(w.caixes.vistes().size(), 1u);
    ASSERT_TRUE(esperar_lectura(f));

    boto(f, QStringLiteral("CBS complet de les franges"))->click();
    FinestraModul* c = finestra(TITOL_COMPLET);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(esperar_lectura(c));
    EXPECT_EQ(c->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · 2 franja(es)."));
    EXPECT_EQ(c->targeta(0)->valor()->text(), QStringLiteral("2"));
    ASSERT_EQ(c->taula()->nombre_files(), 2);
    EXPECT_EQ(c->taula()->valor(0, QStringLiteral("hora")),
              QStringLiteral("14/12/2026 09:59:17 → 14/12/2026 10:00:54"));
    EXPECT_EQ(c->taula()->valor(0, QStringLiteral("criteri")), QStringLiteral("VIGILAR"));
    EXPECT_EQ(c->taula()->valor(1, QStringLiteral("criteri")), QStringLiteral("BÉ"));
    EXPECT_EQ(c->taula()->etiqueta_color(1), QString());
    EXPECT_EQ(c->taula()->fila_seleccionada(), 0);
    EXPECT_EQ(c->targeta(1)->detall()->text(),
              QStringLiteral("fallades 1 · hash 1 · corrupció 1 · avisos 1"));
    const QString text = text_linies(c);
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("CRITERI VARDEL: VIGILAR\nRESUM: El CBS complet conté 1 línia(es) de "
                       "fallada o element no reparable dins la franja d'SFC.\nFRANJA SFC: "
                       "14/12/2026 10:00:02 → 14/12/2026 10:00:09\nFRANJA CBS LLEGIDA: "
                       "14/12/2026 09:59:17 → 14/12/2026 10:00:54\nLÍNIES CBS DINS FRANJA: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ELEMENTS DETECTATS:\n  • wuaueng.dll\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("LÍNIES INTERESSANTS:\n\n[")));
    c->taula()->seleccionar_fila(1);
    EXPECT_EQ(c->targeta(3)->valor()->text(), QStringLiteral("BÉ"));
    tancar_tot();
}

TEST(FinestraCbsComplet, FranjaMostradaIFranjesSenseHora) {
    WindowsTemporalAmbCaixes w;
    const auto sr = [](const char* hora, const char* text) {
        return QStringLiteral("%1, Info                  CSI    00000006 [SR] %2")
            .arg(QString::fromLatin1(hora), QString::fromLatin1(text));
    };
    // Three runs: clean, broken, broken. The oldest needing attention is shown first.
    w.escriure(registre_de({
        sr("2026-12-10 10:00:00", "Beginning Verify and Repair transaction"),
        sr("2026-12-10 10:00:00", "Verify complete"),
        sr("2026-12-11 10:00:00", "Cannot repair member file [l:10]'a.dll' of A, version 1"),
        sr("2026-12-12 10:00:00", "Cannot repair member file [l:10]'b.dll' of B, version 1"),
    }));
    const LecturaCbsSr lectura = llegir_cbs_sfc_windows();
    ASSERT_EQ(lectura.analysis.group_count, 3);
    // In the [SR] window a group within one second shows one moment.
    obrir_cbs_sfc_windows(nullptr);
    FinestraModul* f = finestra(TITOL_SR);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(esperar_lectura(f));
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("hora")), QStringLiteral("10/12/2026 10:00:00"));
    EXPECT_EQ(f->taula()->fila_seleccionada(), 2);
    tancar_tot();
    obrir_cbs_complet_sfc(nullptr, lectura.analysis.groups);
    FinestraModul* c = finestra(TITOL_COMPLET);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(esperar_lectura(c));
    EXPECT_EQ(c->taula()->valor(0, QStringLiteral("criteri")), QStringLiteral("BÉ"));
    EXPECT_EQ(c->taula()->fila_seleccionada(), 1);
    // One second of [SR] lines still reads a 90-second span.
    EXPECT_EQ(c->taula()->valor(0, QStringLiteral("hora")),
              QStringLiteral("10/12/2026 09:59:15 → 10/12/2026 10:00:45"));
    tancar_tot();

    // All clean: the last row.
    w.escriure(registre_de(
        {sr("2026-12-10 10:00:00", "Verify complete"), sr("2026-12-11 10:00:00", "Verify complete")}));
    obrir_cbs_complet_sfc(nullptr, llegir_cbs_sfc_windows().analysis.groups);
    c = finestra(TITOL_COMPLET);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(esperar_lectura(c));
    EXPECT_EQ(c->taula()->fila_seleccionada(), 1);
    tancar_tot();

    // No dates at all: the one group has no span.
    w.escriure(registre_de({QStringLiteral("[SR] Verify complete"), QStringLiteral("[SR] Repair complete")}));
    const auto sense = llegir_cbs_sfc_windows();
    ASSERT_EQ(sense.analysis.group_count, 1);
    obrir_cbs_sfc_windows(nullptr);
    f = finestra(TITOL_SR);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(esperar_lectura(f));
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("hora")), QStringLiteral("—"));
    EXPECT_EQ(f->targeta(3)->valor()->text(), QStringLiteral("BÉ"));
    tancar_tot();
    obrir_cbs_complet_sfc(nullptr, sense.analysis.groups);
    c = finestra(TITOL_COMPLET);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(esperar_lectura(c));
    EXPECT_EQ(c->etiqueta_estat()->text(),
              QStringLiteral("Lectura parcial · No hi ha franges d'SFC amb hora vàlida."));
    EXPECT_EQ(c->taula()->nombre_files(), 0);
    EXPECT_EQ(c->targeta(0)->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(c->targeta(3)->detall()->text(), QStringLiteral("No hi ha franges per analitzar."));
    tancar_tot();
}
