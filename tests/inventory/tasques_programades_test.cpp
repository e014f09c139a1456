/*
 * Runs the scheduled tasks reading and its window against scripted PowerShell answers, so the
 * results do not depend on the tasks of the machine running the tests. Each test first gives the
 * fake its answer for "Get-ScheduledTask". It then either calls the reader and compares the lists
 * it returns, or opens the window and compares the texts on show. The answer has to be in place
 * before the reading starts, and a window has to stop being busy before its table is used. Tests
 * that open a window close it and wait for the background jobs while the fake still exists.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "comu/finestra_modul.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "inventory/obridors.h"
#include "inventory/tasques_programades.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/formes_clau.h"
#include "suport/powershell_fals.h"
#include "suport/textos_finestra.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

// The window of one answer of the tasks script, read, each row selected and its detail opened;
// what it shows, boxes included. Null when the window does not open or never ends its reading.
FinestraModul* obrir_tasques_i_veure_tot(QWidget& pare) {
    // The window is found as a child of `pare`, so each call needs a fresh parent: with a reused
    // one, findChild could give back an earlier window.
    obrir_tasques_programades_windows(&pare);
    auto* f = pare.findChild<FinestraModul*>();
    if (f == nullptr || !esperar_que([&] { return !f->ocupat(); })) return nullptr;
    // Selection comes first because the detail is that of the selected row. With no rows the loop
    // does nothing and the window is still returned, which the failure cases rely on. The details
    // stay open so that callers can collect their texts.
    for (int i = 0; i < f->taula()->nombre_files(); ++i) {
        f->taula()->seleccionar_fila(i);
        f->obrir_detall();
    }
    return f;
}

// First task with exactly this name; an empty `ruta` accepts any folder. An empty name is a valid
// search, as one task of the fixture has none. The pointer goes into `l.tasks`, so it is good only
// while `l` lives unchanged.
const TascaProgramada* per_nom(const LecturaTasquesProgramades& l, const QString& nom,
                               const QString& ruta = {}) {
    for (const auto& t : l.tasks) {
        if (t.name == nom && (ruta.isEmpty() || t.path == ruta)) return &t;
    }
    return nullptr;
}

}  // namespace

TEST(TasquesProgramades, CriterisResultatsIOrdreDeLaLectura) {
    PowerShellFals ps;
    ps.respondre_fixture("Get-ScheduledTask", u"inventory/tasques.json");
    const LecturaTasquesProgramades l = llegir_tasques_programades_windows();
    ASSERT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    // Fatal on a wrong count, because the fixed positions read below would be out of range on a
    // shorter list.
    ASSERT_EQ(l.tasks.size(), 9u);
    // Sorted by folder, then name, without regard to case.
    EXPECT_EQ(l.tasks.front().path, QStringLiteral("\\"));
    // With case ignored, both folders are equal up to "\Windows\", and then "Servicing" comes
    // before "WindowsUpdate".
    EXPECT_EQ(l.tasks[1].path, QStringLiteral("\\MICROSOFT\\Windows\\Servicing\\"));
    EXPECT_EQ(l.tasks[2].path, QStringLiteral("\\Microsoft\\Windows\\WindowsUpdate\\"));

    // Criterion and last result are expected separately because they need not agree: "Codi" is BÉ
    // although its last run gave code 1, and the task without a name is INFO INCOMPLETA although
    // its last run was Correcte.
    struct Cas {
        QString nom;
        QString criteri;
        QString resultat;
        bool microsoft;
    };
    const std::vector<Cas> casos = {
        {QStringLiteral("Scheduled Start"), QStringLiteral("BÉ"), QStringLiteral("Correcte"), true},
        {QStringLiteral("Updater"), QStringLiteral("INFO INCOMPLETA"), QStringLiteral("—"), false},
        {QStringLiteral("OldBackup"), QStringLiteral("DESACTIVADA"), QStringLiteral("Desactivada"), false},
        {QString(), QStringLiteral("INFO INCOMPLETA"), QStringLiteral("Correcte"), false},
        {QStringLiteral("Refresh"), QStringLiteral("BÉ"), QStringLiteral("La tasca està desactivada"), false},
        {QStringLiteral("SentriKat Agent"), QStringLiteral("BÉ"), QStringLiteral("Encara no s'ha executat"),
         false},
        {QStringLiteral("Cleanup"), QStringLiteral("BÉ"), QStringLiteral("En execució"), true},
        {QStringLiteral("Starter"), QStringLiteral("BÉ"),
         QStringLiteral("Ja hi ha una instància en execució"), false},
        {QStringLiteral("Codi"), QStringLiteral("BÉ"), QStringLiteral("Codi 0x00000001"), false},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom.toStdString());
        const TascaProgramada* t = per_nom(l, c.nom);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->criterion, c.criteri);
        EXPECT_EQ(_resultat_tasca_vardel(t->last_result), c.resultat);
        EXPECT_EQ(t->microsoft, c.microsoft);
    }
    // A task that never ran shows no last run, never the scheduler's 1999 placeholder.
    const TascaProgramada* mai = per_nom(l, QStringLiteral("SentriKat Agent"));
    // Last and next run are independent optionals: a task that has not run yet can still have its
    // next run planned.
    EXPECT_FALSE(mai->last.has_value());
    EXPECT_EQ(text_moment_tasca(mai->last), QStringLiteral("—"));
    EXPECT_TRUE(mai->next.has_value());
    EXPECT_NE(text_moment_tasca(per_nom(l, QStringLiteral("Refresh"))->last), QStringLiteral("—"));
    // Several actions share one text, joined by " | ". Environment variables stay unexpanded and a
    // COM action is shown by its class id.
    EXPECT_EQ(
        per_nom(l, QStringLiteral("Cleanup"))->action,
        QStringLiteral(
            "%windir%\\system32\\cleanmgr.exe /autoclean | COM {47F9C4B0-6B2E-4AAE-8F5D-4AE1D9E4A7F1}"));
    EXPECT_EQ(ruta_completa_tasca(*per_nom(l, QStringLiteral("Refresh"))),
              QStringLiteral("\\Proveidor\\Refresh"));

    // Only the exact spelling is translated: "running" in lower case and the unlisted "Starting"
    // come back unchanged, while an empty state becomes a dash.
    EXPECT_EQ(_estat_tasca_cat(QStringLiteral("Running")), QStringLiteral("En marxa"));
    EXPECT_EQ(_estat_tasca_cat(QStringLiteral("running")), QStringLiteral("running"));
    EXPECT_EQ(_estat_tasca_cat(QStringLiteral("Starting")), QStringLiteral("Starting"));
    EXPECT_EQ(_estat_tasca_cat(QString()), QStringLiteral("—"));
    // 267011 is 0x00041303, the Task Scheduler code for a task that has not run yet. A missing
    // result is a different case and gives the dash.
    EXPECT_EQ(_resultat_tasca_vardel(267011), QStringLiteral("Encara no s'ha executat"));
    EXPECT_EQ(_resultat_tasca_vardel(std::nullopt), QStringLiteral("—"));
}

// An empty task list alone would not tell "there are no tasks" from "they could not be read", so
// each failure must also leave its one error; only the true empty list has none.
TEST(TasquesProgramades, CadaFallaEsUnErrorIMaiUnaLlistaBuida) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        QString error;  // empty: no error and no task
    };
    // Exit code 0 is not enough for success: empty output is a failure, and so is "42", which is
    // valid JSON but not the expected object. With a non-zero code, the text of the error stream
    // becomes the error.
    const std::vector<Cas> casos = {
        {"servei aturat", acabat(0, fixture(u"inventory/tasques_servei_aturat.json")),
         QStringLiteral(
             "Get-ScheduledTask: The service cannot be started, either because it is disabled or because "
             "it has no enabled devices associated with it.")},
        {"sense resposta", acabat(0, ""), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {"llista buida", acabat(0, R"({"Tasks":[],"Error":null})"), QString()},
        {"forma inesperada", acabat(0, "42"), QStringLiteral("Format de tasques inesperat.")},
        {"codi de sortida", acabat(1, "", "Access is denied."), QStringLiteral("Access is denied.")},
        {"temps esgotat", temps_esgotat(), QStringLiteral("La consulta ha superat el límit de 50 segons.")},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        PowerShellFals ps;
        ps.respondre("Get-ScheduledTask", c.resposta);
        const LecturaTasquesProgramades l = llegir_tasques_programades_windows();
        EXPECT_TRUE(l.tasks.empty());
        if (c.error.isEmpty()) {
            EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
        } else {
            EXPECT_EQ(l.errors, QStringList{c.error});
        }
    }
}

TEST(TasquesProgramades, FinestraComptaFiltraIDiuQuantesMostra) {
    PowerShellFals ps;
    ps.respondre_fixture("Get-ScheduledTask", u"inventory/tasques.json");
    QWidget pare;
    obrir_tasques_programades_windows(&pare);
    auto* f = pare.findChild<FinestraModul*>();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · 9 tasca(es)."));
    // Expected card values, by card position. The 7 agrees with the third-party filter below: nine
    // tasks less the two that the first test expects to be flagged as Microsoft's.
    const QStringList valors = {QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("2"),
                                QStringLiteral("7"), QStringLiteral("2")};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), valors[i]) << i;
    EXPECT_EQ(f->etiqueta_controls()->text(),
              QStringLiteral("9 mostrades de 9 · desactivada no vol dir avariada."));
    // On a combo box that is not editable, setCurrentText changes nothing unless an item has
    // exactly this text, so these strings must follow the filter's items.
    f->control(0)->setCurrentText(QStringLiteral("EN MARXA"));
    ASSERT_EQ(f->taula()->files_visibles(), 1);
    // Row 0 is counted among the rows the filter leaves, not among the nine that were read.
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("nom")), QStringLiteral("Cleanup"));
    EXPECT_EQ(f->etiqueta_controls()->text(),
              QStringLiteral("1 mostrades de 9 · desactivada no vol dir avariada."));
    f->control(0)->setCurrentText(QStringLiteral("DE TERCERS"));
    EXPECT_EQ(f->taula()->files_visibles(), 7);
    // Still one query after two filter changes: filtering works on the rows already read.
    EXPECT_EQ(ps.crides("Get-ScheduledTask"), 1);
    f->close();
    esperar_treballs();
}

// A task that unlocks a data drive carries its recovery password in its action, and Windows may
// quote one in the failure it gives: no text of the window shows a group of it.
TEST(TasquesProgramades, LaFinestraNoMostraCapGrupDUnaClauDeRecuperacio) {
    // The same key with its hyphens as decimal character references (45 is the hyphen), the way
    // XML text may carry them.
    const QString grups_xml = CLAU_PROVA.split(u'-').join(QStringLiteral("&#45;"));
    // The key arrives by different routes: in a task's action, in the JSON error, and in the error
    // stream as CLIXML, with line-end escapes between its groups, or with hyphens written as
    // references. The last case has only three groups, joined by a hyphen and a non-breaking
    // hyphen.
    const std::vector<std::pair<const char*, plataforma::ResultatProces>> casos = {
        {"accions que desbloquegen", acabat(0, fixture(u"inventory/tasques_desbloqueig.json"))},
        {"error del sobre",
         acabat(0, R"({"Tasks":[],"Error":"The task action manage-bde.exe -unlock D: -rp )" + u8(CLAU_PROVA) +
                       R"( failed with 0x80310000."})")},
        {"flux d'error CLIXML",
         acabat(1, "",
                u8(flux_error_clixml(
                    {QStringLiteral("Get-ScheduledTask : manage-bde -unlock D: -rp ") + grups_xml,
                     QStringLiteral("At line:1 char:1"),
                     QStringLiteral("+ Get-ScheduledTask -ErrorAction Stop")})))},
        {"grups partits per escapes",
         acabat(1, "", u8(CLAU_PROVA.split(u'-').join(QStringLiteral("_x000D__x000A_"))))},
        {"referències de guions",
         acabat(1, "", "Unlock-BitLocker : 111122&#x2D;333344&#8209;555566 is not valid.")},
    };
    for (const auto& [nom, resposta] : casos) {
        SCOPED_TRACE(nom);
        PowerShellFals ps;
        ps.respondre("Get-ScheduledTask", resposta);
        // Created before the window opens, so that message boxes shown while it reads or opens
        // details are recorded too.
        DialegsGuionats caixes;
        QWidget pare;
        FinestraModul* f = obrir_tasques_i_veure_tot(pare);
        ASSERT_NE(f, nullptr);
        QStringList textos = textos_mostrats(f);
        for (const auto& c : caixes.vistes()) textos << c.titol << c.text;
        // Compared with an empty list rather than tested for emptiness, so that a failure prints
        // the offending texts.
        EXPECT_EQ(textos_amb_grups(textos), QStringList());
        // What failed is said in words: the message, never the XML it came in.
        for (const QString& t : textos) {
            EXPECT_FALSE(t.contains(QStringLiteral("_x000D_")) || t.contains(QStringLiteral("<Objs")) ||
                         t.contains(QStringLiteral("&#")))
                << u8(t);
        }
        // Masking must take the key and leave the words around it, or the user could not tell
        // which command failed. The string_view compares contents; two plain char pointers would
        // compare addresses.
        if (std::string_view(nom) == "flux d'error CLIXML") {
            EXPECT_TRUE(f->etiqueta_estat()->text().contains(
                QStringLiteral("Get-ScheduledTask : manage-bde -unlock D: -rp [CLAU DE RECUPERACIÓ OCULTA]")))
                << u8(f->etiqueta_estat()->text());
        }
        f->close();
        esperar_treballs();
    }
}

// Sizes, dates, ids and Windows' own numbers in an action are shown as they came, cell and detail.
TEST(TasquesProgramades, LaFinestraMostraLesXifresCorrentsTalQualSon) {
    // The counterpart of the test above: masking must not touch ordinary numbers.
    const QStringList xifres = nombres_corrents();
    json tasques = json::array();
    for (qsizetype i = 0; i < xifres.size(); ++i) {
        // The two-digit number ties a row to its source, whatever order the table uses: "Xifres
        // 07" without its first seven characters is "07", entry 7.
        tasques.push_back({{"Name", u8(QStringLiteral("Xifres %1").arg(i, 2, 10, QLatin1Char('0')))},
                           {"Path", "\\"},
                           {"State", "Ready"},
                           {"Author", "PC\\prova"},
                           {"Enabled", true},
                           {"Hidden", false},
                           {"Action", u8(xifres[i])},
                           {"LastRunTime", ""},
                           {"NextRunTime", ""},
                           {"LastTaskResult", 0}});
    }
    PowerShellFals ps;
    ps.respondre("Get-ScheduledTask", acabat(0, json{{"Tasks", tasques}, {"Error", nullptr}}.dump()));
    QWidget pare;
    FinestraModul* f = obrir_tasques_i_veure_tot(pare);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->taula()->nombre_files(), xifres.size());
    // A plain text keeps line ends as "\n".
    QString detalls;
    // One joined text of all the open details is enough, since each action is searched for with
    // its "ACCIÓ: " label.
    for (const QPlainTextEdit* d : f->findChildren<QPlainTextEdit*>()) detalls += d->toPlainText();
    detalls.remove(u'\r');
    for (int i = 0; i < f->taula()->nombre_files(); ++i) {
        const QString xifra = xifres[f->taula()->valor(i, QStringLiteral("nom")).mid(7).toInt()].trimmed();
        EXPECT_EQ(f->taula()->valor(i, QStringLiteral("accio")), xifra);
        // The copy is needed because remove() edits in place. Carriage returns are dropped on this
        // side as well, to match the joined details.
        EXPECT_TRUE(detalls.contains(QStringLiteral("ACCIÓ: ") + QString(xifra).remove(u'\r'))) << u8(xifra);
    }
    f->close();
    esperar_treballs();
}
