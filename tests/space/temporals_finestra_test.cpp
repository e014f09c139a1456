/*
 * Drives two windows over a scratch machine: the module that measures the known temporary
 * locations and the one that cleans files older than 30 days from the ticked ones. Measuring and
 * cleaning go on after the call that starts them returns, so a test waits for the window to be
 * idle before it reads cards, rows or notes. Dialogs are recorded and answered from a queue filled
 * before the click. The rule behind most figures is that a failed or refused reading shows a dash,
 * while an empty or absent folder shows zero. Before a test ends it closes its windows, waits
 * until they are deleted and lets pending jobs finish, because the folders go away with the
 * fixture.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <cerrno>

#include "comu/finestra_modul.h"
#include "plataforma/directoris.h"
#include "space/obridors.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/fixtures.h"
#include "suport/sense_dret_lectura.h"
#include "suport_temporals.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::e;
using Finestres = proves::MaquinaTemporals;

// Hidden windows are passed over, since one that was closed may still exist for a while under the
// same title. Gives null when none is shown.
QWidget* finestra_titulada(const QString& titol) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == titol) return w;
    }
    return nullptr;
}

// The caption must match exactly, so a change of wording in a window has to be made here too.
QPushButton* boto(QWidget* f, const QString& text) {
    for (QPushButton* b : f->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

// A missing label gives "(cap)", so the comparison fails with a readable text and no null pointer
// is followed.
QString text_de(QWidget* f, const QString& nom) {
    auto* l = f->findChild<QLabel*>(nom);
    return l ? l->text() : u"(cap)"_s;
}

// Joins the figure and the small text of a card so that one comparison covers both, as in "3 / 2
// fitxer(s) · 3.9 KB".
QString valor_targeta(QWidget* f, const QString& titol) {
    auto* t = f->findChild<TargetaResum*>(u"targeta:"_s + titol);
    return t ? t->valor()->text() + u" / "_s + t->detall()->text() : u"(cap)"_s;
}

// The cleaning button is disabled while the window works. It stays enabled with nothing ticked, so
// it tells about work and not about the selection.
bool ocupada(QWidget* f) {
    return !boto(f, u"NETEJAR SELECCIONATS"_s)->isEnabled();
}

TEST_F(Finestres, ElModulDeTemporalsMesuraIObreLaNeteja) {
    // The two ages fall on either side of the 30-day limit: both files are counted, but just the
    // 2048 bytes of this one appear as old.
    fitxer(temp + u"/vell.tmp"_s, 2048, 40);
    fitxer(windows + u"/Temp/nou.tmp"_s, 10, 1);
    proves::DialegsGuionats caixes;
    // Turns null when the window is deleted, which is how the end of the test knows that closing
    // it really destroyed it.
    QPointer<FinestraModul> f;
#ifdef _WIN32  // CrashDumps cannot be closed there (no POSIX permission bits)
    obrir_temporals_vardel(nullptr);
    f = qobject_cast<FinestraModul*>(finestra_titulada(u"Vardel - Temporals"_s));
    ASSERT_TRUE(f);
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
#else
    ASSERT_EQ(::chmod(e(local + u"/CrashDumps"_s).c_str(), 0), 0);
    {
        // Must last until the measuring ends. The permissions are given back after this block,
        // since an earlier return would let the reading succeed.
        proves::SenseDretLectura sense;
        obrir_temporals_vardel(nullptr);
        f = qobject_cast<FinestraModul*>(finestra_titulada(u"Vardel - Temporals"_s));
        ASSERT_TRUE(f);
        ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    }
    ::chmod(e(local + u"/CrashDumps"_s).c_str(), 0755);
    // Compared by its start, because what follows is the system's own wording.
    EXPECT_TRUE(f->etiqueta_estat()->text().startsWith(
        u"Anàlisi parcial · CrashDumps: No s'ha pogut llegir la carpeta (el sistema diu: "_s))
        << e(f->etiqueta_estat()->text());
#endif
    // The fixture creates all seven folders. CrashDumps is closed but known to be there, so it
    // still counts.
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"7"_s);
    EXPECT_EQ(f->targeta(0)->detall()->text(), u"7 ubicacions conegudes"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"2"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"2.0 KB"_s);
    TaulaVardel* t = f->taula();
    ASSERT_EQ(t->nombre_files(), 7);
    EXPECT_EQ(t->valor(0, u"criteri"_s), u"OPCIONAL"_s);
    EXPECT_EQ(t->valor(0, u"dies30"_s), u"2.0 KB"_s);
    // A file is there, but it is one day old, so nothing calls for cleaning.
    EXPECT_EQ(t->valor(1, u"criteri"_s), u"BÉ"_s);
#ifndef _WIN32
    EXPECT_EQ(t->valor(2, u"criteri"_s), u"INFO INCOMPLETA"_s) << "never BÉ with 0 B";
#endif
    t->seleccionar_fila(0);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"TEMP usuari · 2.0 KB · 1 fitxer"_s);
    f->obrir_detall();
    auto* detall = dynamic_cast<FinestraDetall*>(finestra_titulada(u"Vardel - Detall temporals"_s));
    ASSERT_NE(detall, nullptr);
    // Later checks go by line number, so adding a line to the detail text means moving these
    // indexes.
    const QStringList linies = detall->text()->toPlainText().split(u'\n');
    EXPECT_EQ(linies.value(0), u"CRITERI VARDEL: OPCIONAL"_s);
    EXPECT_EQ(linies.value(2), u"LLOC: TEMP usuari"_s);
    EXPECT_EQ(linies.value(4), u"EXISTEIX: SÍ"_s);
    EXPECT_EQ(linies.value(7), u"MÉS DE 7 DIES: 2.0 KB"_s);
    // The heading counts what it lists.
    EXPECT_EQ(linies.value(11), u"1 FITXER MÉS GRAN:"_s);
    EXPECT_TRUE(linies.value(12).startsWith(u"• 2.0 KB · "_s));
    EXPECT_TRUE(linies.value(12).endsWith(u" · "_s + proves::nativa(temp + u"/vell.tmp"_s))) << e(linies.value(12));
    EXPECT_EQ(linies.value(14), u"IMPORTANT:"_s);
    detall->close();

    // The cleanup window over it; each cleanup asks the module to measure again.
    boto(f, u"NETEJA CONTROLADA >30 DIES"_s)->click();
    QWidget* n = finestra_titulada(u"Vardel - Neteja controlada de temporals"_s);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->parentWidget(), f.data());
    // The cleaning window starts with a preview of its own; it is left to finish before the window
    // is closed.
    ASSERT_TRUE(proves::esperar_que([&] { return !ocupada(n); }));
    n->close();
    f->close();
    ASSERT_TRUE(proves::esperar_que([&] { return f.isNull(); }));
    // The fixture removes its folder after this, so no job may still be reading it.
    EXPECT_TRUE(proves::esperar_treballs());
    EXPECT_TRUE(caixes.empty());
#ifdef _WIN32
    GTEST_SKIP() << "the folder that cannot be read: " << proves::MOTIU_SENSE_PERMISOS;
#endif
}

// Two locations under a folder that refuses are failed readings: no figures, never "BÉ", named
// in the status line; a location simply not there keeps its clean zero.
TEST_F(Finestres, ElModulDeTemporalsNoPrenUnaUbicacioInabastablePerAbsent) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    // The expected reason is built from the system's message for this error. Final dots are cut
    // because the sentence adds its own after the bracket.
    QString text = QString::fromStdString(plataforma::text_error_sistema(EACCES)).trimmed();
    while (text.endsWith(u'.')) text.chop(1);
    const QString motiu = u"No s'ha pogut llegir la carpeta (el sistema diu: "_s + text + u")."_s;
    const QString wer = program_data + u"/Microsoft/Windows/WER"_s;
    // An old file that would give figures if the folder could be read; none of it may show.
    fitxer(wer + u"/ReportQueue/informe.wer"_s, 100, 90);
    // One location is really absent, to be told apart from the two that cannot be reached.
    ASSERT_TRUE(QDir(local + u"/CrashDumps"_s).removeRecursively());
    proves::DialegsGuionats caixes;
    QPointer<FinestraModul> f;
    // Closing the parent hides both report folders at once, without touching their own
    // permissions.
    ASSERT_EQ(::chmod(e(wer).c_str(), 0), 0);
    {
        proves::SenseDretLectura sense;
        obrir_temporals_vardel(nullptr);
        f = qobject_cast<FinestraModul*>(finestra_titulada(u"Vardel - Temporals"_s));
        ASSERT_TRUE(f);
        ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    }
    ::chmod(e(wer).c_str(), 0755);
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"Anàlisi parcial · WER en cua: "_s + motiu + u" · WER arxivat: "_s + motiu);
    // Seven known, less the absent CrashDumps and the two WER folders, leaves 4.
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"4"_s) << "whether they are there could not be told";
    EXPECT_EQ(f->targeta(0)->detall()->text(), u"7 ubicacions conegudes"_s);
    TaulaVardel* t = f->taula();
    ASSERT_EQ(t->nombre_files(), 7);
    EXPECT_EQ(t->valor(2, u"lloc"_s), u"CrashDumps"_s);
    // Absent is a sure answer, so this row has a zero and a good grade.
    EXPECT_EQ(t->valor(2, u"criteri"_s), u"BÉ"_s);
    EXPECT_EQ(t->valor(2, u"fitxers"_s), u"0"_s);
    // Rows 3 and 4 are the two WER folders; each has one error and no figures.
    for (int fila : {3, 4}) {
        EXPECT_EQ(t->valor(fila, u"criteri"_s), u"INFO INCOMPLETA"_s) << fila;
        EXPECT_EQ(t->valor(fila, u"fitxers"_s), u"—"_s) << fila << ": never a clean zero";
        EXPECT_EQ(t->valor(fila, u"mida"_s), u"—"_s) << fila;
        EXPECT_EQ(t->valor(fila, u"dies30"_s), u"—"_s) << fila;
        EXPECT_EQ(t->valor(fila, u"errors"_s), u"1"_s) << fila;
    }
    t->seleccionar_fila(3);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"WER en cua · "_s + motiu);
    f->obrir_detall();
    auto* detall = dynamic_cast<FinestraDetall*>(finestra_titulada(u"Vardel - Detall temporals"_s));
    ASSERT_NE(detall, nullptr);
    const QStringList linies = detall->text()->toPlainText().split(u'\n');
    // Whether the folder exists is a dash as well, because the refusal came from its parent.
    EXPECT_EQ(linies.mid(0, 11),
              (QStringList{u"CRITERI VARDEL: INFO INCOMPLETA"_s, QString(), u"LLOC: WER en cua"_s,
                           u"RUTA: "_s + wer + u"/ReportQueue"_s, u"EXISTEIX: —"_s, u"FITXERS: —"_s,
                           u"MIDA TOTAL: —"_s, u"MÉS DE 7 DIES: —"_s, u"MÉS DE 30 DIES: —"_s,
                           u"ERRORS DE LECTURA: 1"_s, u"INFORMACIÓ INCOMPLETA: "_s + motiu}))
        << e(linies.join(u'|'));
    detall->close();
    f->close();
    ASSERT_TRUE(proves::esperar_que([&] { return f.isNull(); }));
    EXPECT_TRUE(proves::esperar_treballs());
    EXPECT_TRUE(caixes.empty());
#endif
}

// The user's temporary folder refused and every other location empty: a total of none would
// be a finding the reading does not have.
TEST_F(Finestres, AmbUnaUbicacioNoLlegidaCapTargetaDonaZero) {
    // With an error set, the fake gives this reason and no path, so there is no folder to measure.
    temp_usuari.error = "la carpeta és fora del perfil de l'usuari";
    proves::DialegsGuionats caixes;
    obrir_temporals_vardel(nullptr);
    QPointer<FinestraModul> f = qobject_cast<FinestraModul*>(finestra_titulada(u"Vardel - Temporals"_s));
    ASSERT_TRUE(f);
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    EXPECT_TRUE(f->etiqueta_estat()->text().contains(u"TEMP usuari: la carpeta és fora del perfil"_s))
        << e(f->etiqueta_estat()->text());
    // Card 0 counts locations and is left out; the other three are totals, which would claim too
    // much if they said 0.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), u"—"_s) << i;
    // Something found is still shown, as a part of the whole.
    fitxer(windows + u"/Temp/nou.tmp"_s, 10, 1);
    f->boto_actualitzar()->click();
    // The new figure is awaited along with the idle state, so that the old dash is not read as the
    // result of this second measuring.
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat() && f->targeta(1)->valor()->text() == u"1"_s; }));
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"10.0 B"_s);
    // The file found is one day old, so the old size found so far is nothing, and with a location
    // unread that is not shown as 0.
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"—"_s);
    f->close();
    ASSERT_TRUE(proves::esperar_que([&] { return f.isNull(); }));
    EXPECT_TRUE(proves::esperar_treballs());
}

TEST_F(Finestres, LaNetejaDemanaConfirmacioAmbLesRutesIEsborraNomesEnDirSi) {
    // Of the five files, three are candidates: this one, the shader cache and the archived report.
    // The one-day file is too new, and the dump is old but lies in a protected location.
    fitxer(temp + u"/vell.tmp"_s, 3000, 40);
    fitxer(temp + u"/nou.tmp"_s, 10, 1);
    fitxer(local + u"/D3DSCache/cau.bin"_s, 1024, 35);
    fitxer(program_data + u"/Microsoft/Windows/WER/ReportArchive/informe.wer"_s, 100, 90);
    fitxer(local + u"/CrashDumps/app.dmp"_s, 500, 90);
    int refrescos = 0;
    proves::DialegsGuionats caixes;
    obrir_neteja_temporals_controlada(nullptr, [&] {
        ++refrescos;
        // The opener's callback fails on purpose: the cleaning must still finish, with its result
        // shown and no extra dialog.
        throw std::runtime_error("ignored");
    });
    QPointer<QWidget> n = finestra_titulada(u"Vardel - Neteja controlada de temporals"_s);
    ASSERT_TRUE(n);
    EXPECT_TRUE(ocupada(n)) << "the first preview is under way";
    // Pressed while it runs: no second preview.
    boto(n, u"Tornar a analitzar"_s)->click();
    // The button is disabled during the preview, so this click does nothing, as the empty list of
    // dialogs confirms below.
    boto(n, u"NETEJAR SELECCIONATS"_s)->click();
    ASSERT_TRUE(proves::esperar_que([&] { return !ocupada(n); }));
    EXPECT_TRUE(caixes.empty());
    EXPECT_EQ(text_de(n, u"estat"_s), u"Anàlisi acabada. Encara no s'ha esborrat res."_s);

    const auto casella = [&](const QString& nom) { return n->findChild<QCheckBox*>(u"netejar:"_s + nom); };
    EXPECT_TRUE(casella(u"TEMP usuari"_s)->isChecked());
    EXPECT_TRUE(casella(u"TEMP Windows"_s)->isChecked());
    EXPECT_TRUE(casella(u"D3D Shader Cache"_s)->isChecked());
    // Cleanable, but left for the user to tick.
    EXPECT_FALSE(casella(u"WER arxivat"_s)->isChecked());
    EXPECT_TRUE(casella(u"WER arxivat"_s)->isEnabled());
    for (const QString& p : {u"CrashDumps"_s, u"WER en cua"_s, u"Minidumps Windows"_s}) {
        EXPECT_FALSE(casella(p)->isEnabled()) << e(p);
        EXPECT_FALSE(casella(p)->isChecked()) << e(p);
        // CrashDumps holds a 90-day file, yet a protected location gives no count.
        EXPECT_EQ(text_de(n, u"fitxers:"_s + p), u"—"_s);
    }
    EXPECT_EQ(text_de(n, u"nota:CrashDumps"_s),
              u"PROTEGIT · Pot ser útil per diagnosticar bloquejos de programes."_s);
    EXPECT_EQ(text_de(n, u"fitxers:TEMP usuari"_s), u"1"_s);
    // Read and found empty, hence a true zero and not a dash.
    EXPECT_EQ(text_de(n, u"mida:TEMP Windows"_s), u"0.0 B"_s);
    // Counts the three cleanable files, with the unticked WER archive among them.
    EXPECT_EQ(valor_targeta(n, u"CANDIDATS"_s), u"3 / fitxers de >30 dies en ubicacions netejables"_s);
    // Three locations ticked and two files in them: 3000 + 1024 = 4024 bytes, which is 3.9 KB.
    EXPECT_EQ(valor_targeta(n, u"SELECCIONATS"_s), u"3 / 2 fitxer(s) · 3.9 KB"_s);
    EXPECT_EQ(valor_targeta(n, u"PROTEGITS"_s), u"3 / ubicacions de diagnòstic no netejables aquí"_s);
    EXPECT_EQ(text_de(n, u"seleccio"_s), u"Seleccionats: TEMP usuari, TEMP Windows, D3D Shader Cache"_s);

    // Nothing ticked: told, nothing asked.
    for (const QString& nom : {u"TEMP usuari"_s, u"TEMP Windows"_s, u"D3D Shader Cache"_s})
        casella(nom)->setChecked(false);
    EXPECT_EQ(text_de(n, u"seleccio"_s), u"Seleccionats: cap"_s);
    boto(n, u"NETEJAR SELECCIONATS"_s)->click();
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].text, u"No hi ha cap ubicació seleccionada."_s);
    // A selection whose preview counted nothing: told, nothing asked.
    casella(u"TEMP Windows"_s)->setChecked(true);
    boto(n, u"NETEJAR SELECCIONATS"_s)->click();
    ASSERT_EQ(caixes.size(), 2u);
    EXPECT_EQ(caixes[1].text,
              u"En les ubicacions seleccionades no hi ha cap fitxer de més de 30 dies per netejar."_s);

    // "No": nothing goes.
    casella(u"TEMP usuari"_s)->setChecked(true);
    // The answer is queued before the click, because the question is put and answered while the
    // click is being handled.
    caixes.respondre(false);
    boto(n, u"NETEJAR SELECCIONATS"_s)->click();
    ASSERT_EQ(caixes.size(), 3u);
    EXPECT_EQ(caixes[2].titol, u"Vardel - Confirmar neteja"_s);
    const QStringList pregunta = caixes[2].text.split(u'\n');
    EXPECT_EQ(pregunta.value(0),
              u"Aquesta acció ESBORRARÀ PERMANENTMENT fitxers temporals de més de 30 dies."_s);
    EXPECT_EQ(pregunta.value(2), u"Ubicacions: TEMP usuari, TEMP Windows"_s);
    EXPECT_EQ(pregunta.value(3), u"  • TEMP usuari: "_s + temp) << "each location's full path";
    EXPECT_EQ(pregunta.value(4), u"  • TEMP Windows: "_s + windows + proves::nativa(u"/Temp"_s));
    // The figures are those of the ticked locations: one file of 3000 bytes, or 2.9 KB. The shader
    // cache is no longer ticked and does not add to them.
    EXPECT_EQ(pregunta.value(5), u"Candidats ara: 1 fitxer(s) · 2.9 KB"_s);
    EXPECT_EQ(pregunta.last(), u"Vols continuar?"_s);
    EXPECT_EQ(text_de(n, u"estat"_s), u"Cancel·lat. No s'ha esborrat res."_s);
    EXPECT_TRUE(QFile::exists(temp + u"/vell.tmp"_s));

    // "Sí": the run, its outcome and report, the follow-up preview, the opener asked to measure.
    caixes.respondre(true);
    boto(n, u"NETEJAR SELECCIONATS"_s)->click();
    EXPECT_TRUE(ocupada(n));
    // Both conditions are needed: the callback shows that the cleaning ran, and the window stays
    // busy until the preview that follows it has ended.
    ASSERT_TRUE(proves::esperar_que([&] { return refrescos == 1 && !ocupada(n); }));
    EXPECT_FALSE(QFile::exists(temp + u"/vell.tmp"_s));
    EXPECT_TRUE(QFile::exists(temp + u"/nou.tmp"_s));
    EXPECT_TRUE(QFile::exists(local + u"/D3DSCache/cau.bin"_s)) << "not ticked";
    EXPECT_TRUE(QFile::exists(local + u"/CrashDumps/app.dmp"_s));
    // A file of 400 days in Documents: age by itself must not make anything a candidate.
    EXPECT_TRUE(QFile::exists(canari));
    const QStringList resultat = n->findChild<QPlainTextEdit*>(u"resultat"_s)->toPlainText().split(u'\n');
    EXPECT_EQ(resultat.value(0), u"NETEJA ACABADA"_s);
    EXPECT_EQ(resultat.value(2), u"Fitxers eliminats: 1"_s);
    EXPECT_EQ(resultat.value(3), u"Mida eliminada segons fitxers: 2.9 KB"_s);
    EXPECT_TRUE(resultat.contains(u"  Ruta: "_s + temp));
    const qsizetype informe = resultat.indexOf(u"INFORME DESAT:"_s);
    ASSERT_GE(informe, 0);
    EXPECT_TRUE(QFile::exists(resultat.value(informe + 1)));
    EXPECT_EQ(resultat.last(), u"Vardel no ha seguit enllaços, junctions ni reparse points."_s);
    EXPECT_EQ(text_de(n, u"estat"_s),
              u"Neteja acabada · 1 fitxer(s) eliminats · 2.9 KB. Candidats tornats a comptar."_s);
    EXPECT_EQ(text_de(n, u"fitxers:TEMP usuari"_s), u"0"_s);
    // The two ticks survive the cleaning, so the card says 2 locations with nothing left in them.
    EXPECT_EQ(valor_targeta(n, u"SELECCIONATS"_s), u"2 / 0 fitxer(s) · 0.0 B"_s);
    // Two notices and two confirmations; neither the end of the cleaning nor the failing callback
    // opened another.
    EXPECT_EQ(caixes.size(), 4u);

    n->close();
    ASSERT_TRUE(proves::esperar_que([&] { return n.isNull(); }));
    EXPECT_TRUE(proves::esperar_treballs());
}

TEST_F(Finestres, UnaUbicacioRefusadaOIncompletaEsDiuAlaNotaIALEstat) {
    // The user's temporary folder is not named as one: never cleaned, and said so.
    const QString dades = base + u"/Dades"_s;
    // Old enough to be deleted, so it survives because its folder is refused and for no other
    // reason.
    fitxer(dades + u"/vell.tmp"_s, 10, 90);
    temp_usuari.ruta_temp = e(dades);
    proves::DialegsGuionats caixes;
    obrir_neteja_temporals_controlada(nullptr);
    QPointer<QWidget> n = finestra_titulada(u"Vardel - Neteja controlada de temporals"_s);
    ASSERT_TRUE(n);
    ASSERT_TRUE(proves::esperar_que([&] { return !ocupada(n); }));
    EXPECT_TRUE(text_de(n, u"estat"_s).startsWith(u"Anàlisi acabada amb errors o ubicacions refusades"_s));
    EXPECT_TRUE(
        text_de(n, u"nota:TEMP usuari"_s).startsWith(u"NO ES NETEJARÀ · La carpeta no es diu «Temp»"_s))
        << e(text_de(n, u"nota:TEMP usuari"_s));
    // Nothing was listed there: no figure, and nothing of it in the totals.
    EXPECT_EQ(text_de(n, u"fitxers:TEMP usuari"_s), u"—"_s);
    EXPECT_EQ(text_de(n, u"mida:TEMP usuari"_s), u"—"_s);
    // The other cleanable locations were listed and are empty, so the total is a real 0. The next
    // test has none listed and expects a dash.
    EXPECT_EQ(valor_targeta(n, u"CANDIDATS"_s), u"0 / fitxers de >30 dies en ubicacions netejables"_s);
    // Preselected by name, but refused: it cannot be ticked and the selection leaves it out.
    auto* casella = n->findChild<QCheckBox*>(u"netejar:TEMP usuari"_s);
    ASSERT_TRUE(casella);
    // A screen reader hears which location each box deletes from.
    for (QCheckBox* c : n->findChildren<QCheckBox*>(QRegularExpression(u"^netejar:"_s))) {
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(c);
        ASSERT_NE(i, nullptr);
        // mid(8) drops the 8 characters of "netejar:" and leaves the name of the location.
        EXPECT_EQ(i->text(QAccessible::Name), u"Netejar "_s + c->objectName().mid(8)) << e(c->objectName());
    }
    EXPECT_FALSE(casella->isChecked());
    EXPECT_FALSE(casella->isEnabled());
    EXPECT_EQ(text_de(n, u"seleccio"_s), u"Seleccionats: TEMP Windows, D3D Shader Cache"_s);
    EXPECT_EQ(valor_targeta(n, u"SELECCIONATS"_s), u"2 / 0 fitxer(s) · 0.0 B"_s);
    EXPECT_TRUE(QFile::exists(dades + u"/vell.tmp"_s));
    n->close();
    ASSERT_TRUE(proves::esperar_que([&] { return n.isNull(); }));
    EXPECT_TRUE(proves::esperar_treballs());
    EXPECT_TRUE(caixes.empty());
}

// Every cleanable location refused before anything was listed (each names a folder of the
// user's): the totals are no finding either; a folder that is not there counts as empty.
TEST_F(Finestres, SenseCapUbicacioLlistadaLesTargetesNoDonenXifra) {
    const QString perfil = base + u"/perfil"_s;
    fitxer(perfil + u"/vell.tmp"_s, 10, 90);
    // The profile folder itself is given as the temporary one, which would put the user's whole
    // profile within reach of the cleaning.
    temp_usuari.ruta_temp = e(perfil);
    // This and the two assignments after it declare the remaining cleanable folders to be the
    // user's desktop, downloads and pictures, so that they are refused too.
    carpetes.rutes[plataforma::CarpetaUsuari::Escriptori] = e(windows + u"/Temp"_s);
    carpetes.rutes[plataforma::CarpetaUsuari::Descarregues] = e(local + u"/D3DSCache"_s);
    carpetes.rutes[plataforma::CarpetaUsuari::Imatges] =
        e(program_data + u"/Microsoft/Windows/WER/ReportArchive"_s);
    proves::DialegsGuionats caixes;
    obrir_neteja_temporals_controlada(nullptr);
    QPointer<QWidget> n = finestra_titulada(u"Vardel - Neteja controlada de temporals"_s);
    ASSERT_TRUE(n);
    ASSERT_TRUE(proves::esperar_que([&] { return !ocupada(n); }));
    EXPECT_TRUE(text_de(n, u"nota:TEMP usuari"_s)
                    .startsWith(u"NO ES NETEJARÀ · La ruta és o conté la carpeta de l'usuari"_s))
        << e(text_de(n, u"nota:TEMP usuari"_s));
    for (const QString& lloc :
         {u"TEMP usuari"_s, u"TEMP Windows"_s, u"WER arxivat"_s, u"D3D Shader Cache"_s}) {
        EXPECT_TRUE(text_de(n, u"nota:"_s + lloc).startsWith(u"NO ES NETEJARÀ · "_s)) << e(lloc);
        EXPECT_EQ(text_de(n, u"fitxers:"_s + lloc), u"—"_s) << e(lloc);
        EXPECT_EQ(text_de(n, u"mida:"_s + lloc), u"—"_s) << e(lloc);
    }
    EXPECT_EQ(valor_targeta(n, u"CANDIDATS"_s), u"— / fitxers de >30 dies en ubicacions netejables"_s);
    EXPECT_EQ(valor_targeta(n, u"MIDA CANDIDATA"_s), u"— / mida candidata, abans de seleccionar"_s);
    EXPECT_EQ(text_de(n, u"seleccio"_s), u"Seleccionats: cap"_s);

    // A folder that is not there was looked at: nothing to clean in it.
    carpetes.rutes.erase(plataforma::CarpetaUsuari::Descarregues);
    ASSERT_TRUE(QDir(local + u"/D3DSCache"_s).removeRecursively());
    boto(n, u"Tornar a analitzar"_s)->click();
    ASSERT_TRUE(proves::esperar_que([&] { return !ocupada(n); }));
    // The note still says that it will not be cleaned, but with figures of zero, unlike the
    // refused ones.
    EXPECT_EQ(text_de(n, u"nota:D3D Shader Cache"_s), u"NO ES NETEJARÀ · La carpeta no existeix."_s);
    EXPECT_EQ(text_de(n, u"fitxers:D3D Shader Cache"_s), u"0"_s);
    EXPECT_EQ(text_de(n, u"mida:D3D Shader Cache"_s), u"0.0 B"_s);
    // One location that was looked at is enough for the totals to change from a dash to zero,
    // although the other three are still refused.
    EXPECT_EQ(valor_targeta(n, u"CANDIDATS"_s), u"0 / fitxers de >30 dies en ubicacions netejables"_s);
    EXPECT_EQ(valor_targeta(n, u"MIDA CANDIDATA"_s), u"0.0 B / mida candidata, abans de seleccionar"_s);
    EXPECT_TRUE(QFile::exists(perfil + u"/vell.tmp"_s));
    n->close();
    ASSERT_TRUE(proves::esperar_que([&] { return n.isNull(); }));
    EXPECT_TRUE(proves::esperar_treballs());
    EXPECT_TRUE(caixes.empty());
}

// A location that could not be read shows no count, cannot be ticked and is named in the status
// line, at the preview and after a cleanup that met it closed.
TEST_F(Finestres, UnaUbicacioQueNoEsPotLlegirNoEsOfereixIEsDiu) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    QString text = QString::fromStdString(plataforma::text_error_sistema(EACCES)).trimmed();
    while (text.endsWith(u'.')) text.chop(1);
    const QString motiu = u"No s'ha pogut llegir la carpeta (el sistema diu: "_s + text + u")."_s;
    const QString temp_windows = windows + u"/Temp"_s;
    fitxer(temp + u"/vell.tmp"_s, 3000, 40);
    // The sizes differ, so the amount deleted later tells which file went: 3000 bytes print as 2.9
    // KB.
    fitxer(temp_windows + u"/vell.tmp"_s, 500, 40);
    // Takes the window as an argument because the pointer is filled later.
    const auto casella = [](QWidget* n) { return n->findChild<QCheckBox*>(u"netejar:TEMP Windows"_s); };
    proves::DialegsGuionats caixes;
    QPointer<QWidget> n;
    // Closed before the window opens, since the first preview starts at once.
    ASSERT_EQ(::chmod(e(temp_windows).c_str(), 0), 0);
    {
        proves::SenseDretLectura sense;
        obrir_neteja_temporals_controlada(nullptr);
        n = finestra_titulada(u"Vardel - Neteja controlada de temporals"_s);
        ASSERT_TRUE(n);
        ASSERT_TRUE(proves::esperar_que([&] { return !ocupada(n); }));
    }
    ::chmod(e(temp_windows).c_str(), 0755);
    EXPECT_EQ(text_de(n, u"estat"_s),
              u"Anàlisi acabada amb errors. No s'han pogut llegir: TEMP Windows (vegeu la nota). Encara no "
              u"s'ha esborrat res."_s);
    EXPECT_EQ(text_de(n, u"fitxers:TEMP Windows"_s), u"—"_s) << "never a clean zero";
    EXPECT_EQ(text_de(n, u"mida:TEMP Windows"_s), u"—"_s);
    EXPECT_EQ(text_de(n, u"nota:TEMP Windows"_s), u"NO ES NETEJARÀ · "_s + motiu);
    EXPECT_FALSE(casella(n)->isChecked());
    EXPECT_FALSE(casella(n)->isEnabled());
    // The unreadable location leaves the selection by itself; the two others stay ticked.
    EXPECT_EQ(text_de(n, u"seleccio"_s), u"Seleccionats: TEMP usuari, D3D Shader Cache"_s);

    // Readable again, it can be counted and ticked; closed again before the run, the run says so.
    boto(n, u"Tornar a analitzar"_s)->click();
    ASSERT_TRUE(proves::esperar_que([&] { return !ocupada(n); }));
    EXPECT_EQ(text_de(n, u"fitxers:TEMP Windows"_s), u"1"_s);
    EXPECT_TRUE(casella(n)->isEnabled());
    casella(n)->setChecked(true);
    caixes.respondre(true);
    // Closed after the count and before the run: the question is built on a count that no longer
    // holds, and the run has to find that out by itself.
    ASSERT_EQ(::chmod(e(temp_windows).c_str(), 0), 0);
    {
        proves::SenseDretLectura sense;
        boto(n, u"NETEJAR SELECCIONATS"_s)->click();
        // The text is awaited too, as it marks the end of the preview that follows the run. The
        // folder must stay closed until then, or that preview would count the file again.
        ASSERT_TRUE(proves::esperar_que([&] {
            return !ocupada(n) && text_de(n, u"estat"_s).endsWith(u"Candidats tornats a comptar."_s);
        }));
    }
    ::chmod(e(temp_windows).c_str(), 0755);
    // One file of 3000 bytes went from the user's folder. The closed location is named without
    // stopping the cleaning of the other.
    EXPECT_EQ(text_de(n, u"estat"_s),
              u"Neteja acabada amb errors · 1 fitxer(s) eliminats · 2.9 KB. No s'han pogut llegir: TEMP "
              u"Windows; no s'hi ha esborrat res. Candidats tornats a comptar."_s);
    // The saved reason appears under its location in the result as an indented item.
    EXPECT_TRUE(n->findChild<QPlainTextEdit*>(u"resultat"_s)->toPlainText().contains(u"    • "_s + motiu));
    EXPECT_EQ(text_de(n, u"fitxers:TEMP Windows"_s), u"—"_s);
    EXPECT_FALSE(casella(n)->isEnabled());
    EXPECT_TRUE(QFile::exists(temp_windows + u"/vell.tmp"_s));
    EXPECT_FALSE(QFile::exists(temp + u"/vell.tmp"_s));
    // Just the confirmation: the failed reading is told in the status line and the result, not in
    // a dialog.
    EXPECT_EQ(caixes.size(), 1u);
    n->close();
    ASSERT_TRUE(proves::esperar_que([&] { return n.isNull(); }));
    EXPECT_TRUE(proves::esperar_treballs());
#endif
}

}  // namespace
}  // namespace vardel
