/*
 * Drives the Windows errors window, the investigations it opens, and the boots and shutdowns
 * window through their own widgets, with scripted answers in place of real processes. A test
 * builds the fake environment first, opens a window, waits until a label or table shows that the
 * background reading has ended, and then compares rows, colours and status texts. Answers are
 * chosen by the text of the script requested, and requests are recorded so a test can check the
 * period sent. Message boxes are scripted and collected too, so none of them waits for a click.
 * Leaving a test closes its windows before the fakes go away.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "comu/finestra_modul.h"
#include "comu/json.h"
#include "comu/taula_vardel.h"
#include "health/obridors.h"
#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "suport/dialegs.h"
#include "suport/errors_windows_fals.h"
#include "suport/espera.h"
#include "suport/falsos.h"
#include "suport/formes_clau.h"
#include "suport/textos_finestra.h"

namespace vardel {
namespace {

using proves::acabat;
using proves::esperar_que;
using proves::fixture;

// Matches a fragment of the title, with case, among visible windows only, so one that was closed
// is not found again. If two visible titles hold the fragment, whichever the application lists
// first is returned; callers need a fragment that tells them apart.
QWidget* finestra_titulada(const QString& titol) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle().contains(titol)) return w;
    }
    return nullptr;
}

QPushButton* boto(QWidget* w, const QString& text) {
    // Searches nested children too, and the label must match in full.
    for (auto* b : w->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

// Under a real display, VARDEL_CAPTURES=<folder> keeps a picture of each window to look at.
void capturar(QWidget* w, const char* nom) {
    // An unset or empty variable means no picture. The folder must already exist, since saving
    // does not create it, and a failed save does not fail the test.
    const QByteArray carpeta = qgetenv("VARDEL_CAPTURES");
    if (!carpeta.isEmpty())
        w->grab().save(QString::fromLocal8Bit(carpeta) + u'/' + QLatin1StringView(nom) +
                       QStringLiteral(".png"));
}

// Order of declaration matters: the two substitutions are made from the fakes above them, so they
// are built after them and destroyed before them.
struct Entorn {
    proves::EntornFals entorn;
    proves::ProcessosFals processos;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
    proves::DialegsGuionats dialegs;
    // Joins title and text of each box seen so far with a bar, so one string comparison covers
    // both.
    std::vector<QString> caixes() const {
        std::vector<QString> v;
        for (const auto& d : dialegs.vistes()) v.push_back(d.titol + u'|' + d.text);
        return v;
    }
    // Both answers are looked up when a request arrives, not when the environment is built. A test
    // can therefore replace them between two readings and the next one gets the new text.
    std::string errors = fixture(QStringLiteral("health/errors_sistema_es.json"));
    std::string mapa = fixture(QStringLiteral("health/mapa_discos_es.json"));
    // The fake log answers its own script; the disk map, which the window reads for the
    // disks the events name, answers from `mapa`.
    // While it is false, the disk map's answer waits (a slow Get-Disk).
    std::atomic<bool> mapa_respon{true};
    // The log is captured by reference, so it must stay alive for as long as a window can still
    // send a request.
    void respondre_amb(const proves::RegistreErrorsFals& registre) {
        processos.respondre = [this, &registre](const plataforma::PeticioProces& p) {
            // The script is the last argument of the command, and this fragment of it marks the
            // disk map's reading.
            if (QString::fromStdString(p.args.back())
                    .contains(QStringLiteral("Get-Disk -ErrorAction Stop"))) {
                while (!mapa_respon) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return acabat(0, mapa);
            }
            return registre.respondre(p);
        };
    }
    Entorn() {
        // The first match answers, so a script with two of these fragments gets the upper one. The
        // program name is tested first because pnputil is run directly and its last argument is
        // not a script. What matches nothing is taken for the errors reading.
        processos.respondre = [this](const plataforma::PeticioProces& p) {
            const QString s = QString::fromStdString(p.args.back());
            if (QString::fromStdString(p.args[0]).endsWith(QStringLiteral("pnputil.exe")))
                return acabat(0, fixture(QStringLiteral("health/pnputil_propietats_en.txt")));
            if (s.contains(QStringLiteral("Get-Disk -ErrorAction Stop"))) return acabat(0, mapa);
            if (s.contains(QStringLiteral("Get-PnpDevice")))
                return acabat(0, fixture(QStringLiteral("health/pnp_dispositius.json")));
            if (s.contains(QStringLiteral("3502")))
                return acabat(0, fixture(QStringLiteral("health/deviceassociation_es.json")));
            if (s.contains(QStringLiteral("6008")))
                return acabat(0, fixture(QStringLiteral("health/arrencades_en.json")));
            return acabat(0, errors);
        };
    }
    // The members are still alive while this body runs. Closing the windows and then waiting 50 ms
    // on a condition that is never true lets pending events and late answers finish against fakes
    // that still exist.
    ~Entorn() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        esperar_que([] { return false; }, 50);
    }
};

// The errors window opened and its first reading ended; none when it did not.
QWidget* errors_llegits(QWidget& pare) {
    veure_errors_windows(&pare);
    QWidget* w = finestra_titulada(QStringLiteral("Errors de Windows"));
    if (!w) return nullptr;
    auto* estat = w->findChild<QLabel*>(QStringLiteral("estat"));
    // The phrase appears once a reading has succeeded, so a failed one runs into the time limit
    // and gives null, which callers check with ASSERT.
    if (!esperar_que([&] { return estat->text().contains(QStringLiteral("esdeveniments llegits")); })) return nullptr;
    return w;
}

TEST(FinestraErrorsWindows, LecturaFiltreIInvestigacions) {
    Entorn e;
    QWidget pare;
    QWidget* w = errors_llegits(pare);
    ASSERT_TRUE(w);
    auto* estat = w->findChild<QLabel*>(QStringLiteral("estat"));
    // The three priority levels add up to the groups: 2 + 0 + 1 = 3. Five events fall into those 3
    // groups, so groups are counted here and not events.
    EXPECT_EQ(estat->text(),
              QStringLiteral("5 esdeveniments llegits · 3 grups totals · mostrats: 3 · REVISAR: 2 · "
                             "VIGILAR: 0 · BAIXA PRIORITAT: 1"));
    auto* grups = w->findChild<TaulaVardel*>(QStringLiteral("grups"));
    auto* prioritats = w->findChild<TaulaVardel*>(QStringLiteral("prioritats"));
    ASSERT_EQ(grups->nombre_files(), 3);
    EXPECT_EQ(grups->etiqueta_color(1), QStringLiteral("vardel_error"));  // disk
    EXPECT_EQ(grups->etiqueta_color(2), QStringLiteral("vardel_note"));   // DCOM
    ASSERT_EQ(prioritats->nombre_files(), 3);
    EXPECT_EQ(prioritats->valor(0, QStringLiteral("problema")), QStringLiteral("Kernel-Power"));
    capturar(w, "errors");

    // The filter works on groups already in memory, so the table is checked at once without
    // waiting for a reading.
    w->findChild<QComboBox*>(QStringLiteral("filtre"))->setCurrentText(QStringLiteral("BAIXA PRIORITAT"));
    EXPECT_EQ(grups->nombre_files(), 1);
    EXPECT_EQ(estat->text(), QStringLiteral("3 grups totals · mostrats: 1 · filtre: BAIXA PRIORITAT"));
    // Filtering leaves the priorities table whole.
    EXPECT_EQ(prioritats->nombre_files(), 3);

    // Nothing is selected yet, so the button must ask for a selection in a box instead of opening
    // an investigation.
    boto(w, QStringLiteral("Investigar prioritat"))->click();
    ASSERT_EQ(e.caixes().size(), 1u);
    EXPECT_EQ(e.caixes()[0], QStringLiteral("Vardel|Selecciona primer una prioritat de la taula de dalt."));

    // The period chosen now does not change the investigation of the groups shown (7 days).
    w->findChild<QComboBox*>(QStringLiteral("periode"))->setCurrentText(QStringLiteral("30 dies"));
    prioritats->seleccionar_fila(0);
    boto(w, QStringLiteral("Investigar prioritat"))->click();
    QWidget* inv = finestra_titulada(QStringLiteral("Investigació del problema"));
    ASSERT_TRUE(inv);
    EXPECT_TRUE(boto(inv, QStringLiteral("ANAR A ARRENCADES / APAGADES")));
    auto* informe = inv->findChild<QPlainTextEdit*>(QStringLiteral("informe"));
    // The window opens before its data is ready; the heading of the report shows that the reading
    // behind it is done.
    ASSERT_TRUE(esperar_que(
        [&] { return informe->toPlainText().startsWith(QStringLiteral("INVESTIGACIÓ VARDEL")); }));
    EXPECT_TRUE(informe->toPlainText().contains(QStringLiteral("APAGADA O REINICI INESPERAT CONFIRMAT")));
    bool set_dies = false;
    for (const auto& p : e.processos.peticions) {
        if (QString::fromStdString(p.args.back()).contains(QStringLiteral("6008"))) {
            // True if any boots query carried 7 days. The combo already says 30, so a query built
            // from the combo instead of from the groups shown would fail here.
            for (const auto& [k, v] : p.entorn_extra) set_dies = set_dies || (k == "VARDEL_DIES" && v == "7");
        }
    }
    EXPECT_TRUE(set_dies);
    capturar(inv, "investigacio");
    inv->close();

    // A failed reading clears the groups and priorities of the previous one.
    e.errors = fixture(QStringLiteral("health/errors_acces_denegat_es.json"));
    boto(w, QStringLiteral("Analitzar errors"))->click();
    // The reason stays on the status line once the box is closed.
    ASSERT_TRUE(esperar_que([&] {
        return estat->text() ==
               QStringLiteral(
                   "No s'han pogut llegir els errors. · Intento de realizar una operación no autorizada.");
    }));
    EXPECT_EQ(grups->nombre_files(), 0);
    EXPECT_EQ(prioritats->nombre_files(), 0);
    // Takes the last box, because the one asking for a selection is still in the list.
    EXPECT_EQ(e.caixes().back(),
              QStringLiteral("Vardel - Errors Windows|Intento de realizar una operación no autorizada."));
}

TEST(FinestraErrorsWindows, DeviceAssociationPerDobleClic) {
    Entorn e;
    // A single event of this provider, so the priorities table has exactly one row to activate.
    e.errors =
        R"({"Events":[{"TimeCreated":"2026-10-01 14:22:05","Id":3502,"Level":"Error","LevelNum":2,"Provider":"Microsoft-Windows-DeviceAssociation","Log":"System","Message":"x"}]})";
    QWidget pare;
    veure_errors_windows(&pare);
    QWidget* w = finestra_titulada(QStringLiteral("Errors de Windows"));
    auto* prioritats = w->findChild<TaulaVardel*>(QStringLiteral("prioritats"));
    ASSERT_TRUE(esperar_que([&] { return prioritats->nombre_files() == 1; }));
    // Sends the signal a double click on the row would send.
    Q_EMIT prioritats->fila_activada(0);
    QWidget* da = finestra_titulada(QStringLiteral("Investigar DeviceAssociation"));
    ASSERT_TRUE(da);
    // This provider has its own window; the general investigation must not open beside it.
    EXPECT_FALSE(finestra_titulada(QStringLiteral("Investigació del problema")));
    auto* nota = da->findChild<QLabel*>(QStringLiteral("nota"));
    // The note gets this prefix after the PnPUtil answer is in, the later part of the reading.
    // Checking the rows earlier could see them incomplete.
    ASSERT_TRUE(esperar_que([&] { return nota->text().startsWith(QStringLiteral("PnPUtil:")); }));
    EXPECT_EQ(da->findChild<QLabel*>(QStringLiteral("estat"))->text(),
              QStringLiteral("4 errors 3502/3508 llegits · 3 identificadors/grups"));
    // Looked up by type alone, which works as long as this window has a single table.
    auto* taula = da->findChild<TaulaVardel*>();
    ASSERT_EQ(taula->nombre_files(), 3);
    EXPECT_EQ(taula->etiqueta_color(2), QStringLiteral("vardel_error"));  // status "Error"
    capturar(da, "deviceassociation");
    taula->seleccionar_fila(0);
    boto(da, QStringLiteral("Veure detall"))->click();
    QWidget* det = finestra_titulada(QStringLiteral("Detall DeviceAssociation"));
    ASSERT_TRUE(det);
    // A value Windows does not give is shown as a dash, not left blank.
    EXPECT_TRUE(det->findChild<QPlainTextEdit*>()->toPlainText().contains(QStringLiteral("FABRICANT: —")));
}

// A disk burst fills the newest 800 and 800 older ones: the WHEA 18 and the Kernel-Power 41
// behind it are in the tables, the counts are of the period, and the status says where the
// events read one by one stop, the filter's status too.
TEST(FinestraErrorsWindows, UnaLecturaTalladaHoDiuTambeAmbFiltre) {
    Entorn e;
    const QDateTime ara(QDate(2026, 12, 16), QTime(22, 0));
    const proves::RegistreErrorsFals registre = proves::rafega_disc_darrere_whea_i_kernel_power(ara);
    e.respondre_amb(registre);
    QWidget pare;
    QWidget* w = errors_llegits(pare);
    ASSERT_TRUE(w);
    auto* estat = w->findChild<QLabel*>(QStringLiteral("estat"));
    // The start of the events read one by one: 66 hours and 35 seconds before 22:00 on the 16th is
    // 03:59:25 on the 14th, shown as 03:59. The other figures add up as 800 + 930 = 1730.
    const QString abast = QStringLiteral("les 800 més recents, des del ") +
                          ara.addSecs(-66 * 3600 - 35).toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                          QStringLiteral(" · + 930 d'abans, comptats per grup");
    EXPECT_EQ(estat->text(), QStringLiteral("1730 esdeveniments llegits · ") + abast +
                                 QStringLiteral(" · 3 grups totals · mostrats: 3 · REVISAR: 3 · VIGILAR: 0 · "
                                                "BAIXA PRIORITAT: 0"));
    auto* grups = w->findChild<TaulaVardel*>(QStringLiteral("grups"));
    ASSERT_EQ(grups->nombre_files(), 3);
    // The two tables sort differently: Kernel-Power leads the groups, while the priorities below
    // start with the disk and its 1728 repetitions. The counts close as 1728 + 1 + 1 = 1730.
    EXPECT_EQ(grups->valor(0, QStringLiteral("origen")), QStringLiteral("Microsoft-Windows-Kernel-Power"));
    EXPECT_EQ(grups->valor(1, QStringLiteral("origen")), QStringLiteral("disk"));
    EXPECT_EQ(grups->valor(1, QStringLiteral("vegades")), QStringLiteral("1728"));
    EXPECT_EQ(grups->valor(2, QStringLiteral("origen")), QStringLiteral("Microsoft-Windows-WHEA-Logger"));
    auto* prioritats = w->findChild<TaulaVardel*>(QStringLiteral("prioritats"));
    ASSERT_EQ(prioritats->nombre_files(), 3);
    EXPECT_EQ(prioritats->valor(0, QStringLiteral("vegades")), QStringLiteral("1728"));
    EXPECT_EQ(prioritats->valor(1, QStringLiteral("problema")), QStringLiteral("WHEA"));
    EXPECT_EQ(prioritats->valor(2, QStringLiteral("problema")), QStringLiteral("Kernel-Power"));

    auto* filtre = w->findChild<QComboBox*>(QStringLiteral("filtre"));
    filtre->setCurrentText(QStringLiteral("VIGILAR"));
    EXPECT_EQ(grups->nombre_files(), 0);
    // With a filter the status drops the event total and the counts by level but keeps the reach
    // of the reading. An empty table must not pass for a complete reading with nothing in it.
    EXPECT_EQ(estat->text(), abast + QStringLiteral(" · 3 grups totals · mostrats: 0 · filtre: VIGILAR"));
    filtre->setCurrentText(QStringLiteral("REVISAR"));
    EXPECT_EQ(estat->text(), abast + QStringLiteral(" · 3 grups totals · mostrats: 3 · filtre: REVISAR"));
}

// More groups behind the newest 800 than the limit: a count that may be short reads "3+" in
// the tables and the message window, and the status says the events are at least so many.
TEST(FinestraErrorsWindows, ComptesQuePodenSerCurtsSonMinims) {
    Entorn e;
    const QDateTime ara(QDate(2026, 12, 16), QTime(22, 0));
    const proves::RegistreErrorsFals registre = proves::mes_grups_anteriors_que_el_limit(ara);
    e.respondre_amb(registre);
    QWidget pare;
    QWidget* w = errors_llegits(pare);
    ASSERT_TRUE(w);
    auto* estat = w->findChild<QLabel*>(QStringLiteral("estat"));
    // The minimum is 800 newest + 802 older = 1602, and it is worded as "at least" because groups
    // past the limit were not counted.
    EXPECT_TRUE(
        estat->text().startsWith(QStringLiteral("almenys 1602 esdeveniments llegits · les 800 més recents")))
        << estat->text().toStdString();
    EXPECT_TRUE(
        estat->text().contains(QStringLiteral(" · + almenys 802 d'abans, comptats en els 800 grups de més "
                                              "prioritat · 801 grups totals")));
    auto* grups = w->findChild<TaulaVardel*>(QStringLiteral("grups"));
    // The row is found by its source because its place among 801 groups is not fixed here. Without
    // the ASSERT below, a -1 would be used as a row number.
    int fila = -1;
    for (int i = 0; i < grups->nombre_files(); ++i)
        if (grups->valor(i, QStringLiteral("origen")) == QStringLiteral("Application Error")) fila = i;
    ASSERT_GE(fila, 0);
    EXPECT_EQ(grups->valor(fila, QStringLiteral("vegades")), QStringLiteral("3+"));
    EXPECT_EQ(grups->valor(0, QStringLiteral("origen")), QStringLiteral("Microsoft-Windows-Kernel-Power"));
    // A group whose count is known to be complete gets no plus sign, even in a reading that was
    // cut.
    EXPECT_EQ(grups->valor(0, QStringLiteral("vegades")), QStringLiteral("1"));
    grups->seleccionar_fila(fila);
    boto(w, QStringLiteral("Veure missatge"))->click();
    QWidget* m = finestra_titulada(QStringLiteral("Missatge d'error de Windows"));
    ASSERT_TRUE(m);
    // The message window must repeat the table's "3+", not a bare 3.
    EXPECT_TRUE(
        m->findChild<QPlainTextEdit*>()->toPlainText().contains(QStringLiteral("REPETICIONS:\n3+\n")));
}

TEST(FinestraArrencadesApagades, CartesITaula) {
    Entorn e;
    QWidget pare;
    obrir_arrencades_apagades(&pare);
    // The cast gives access to the cards, table and status label that module windows share. It
    // also gives null when no window was found, so one ASSERT covers both failures.
    auto* w = dynamic_cast<FinestraModul*>(finestra_titulada(QStringLiteral("Arrencades i apagades")));
    ASSERT_TRUE(w);
    ASSERT_TRUE(esperar_que(
        [&] { return w->etiqueta_estat()->text().startsWith(QStringLiteral("Lectura acabada")); }));
    EXPECT_EQ(w->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · 5 esdeveniment(s)."));
    // Card 2 holds unexpected shutdowns and card 3 planned ones.
    EXPECT_EQ(w->targeta(2)->valor()->text(), QStringLiteral("2"));
    EXPECT_EQ(w->targeta(3)->valor()->text(), QStringLiteral("1"));
    EXPECT_EQ(w->taula()->etiqueta_color(1), QStringLiteral("vardel_watch"));
    capturar(w, "arrencades");
    const size_t abans = e.processos.peticions.size();
    w->findChild<QComboBox*>(QStringLiteral("periode"))->setCurrentText(QStringLiteral("90 dies"));
    // Changing the period starts a reading by itself. Just after the change the window may not
    // look busy yet, so being idle is not enough: the number of requests must also have grown.
    ASSERT_TRUE(esperar_que([&] { return !w->ocupat() && e.processos.peticions.size() > abans; }));
    const auto& entorn = e.processos.peticions.back().entorn_extra;
    EXPECT_NE(std::find(entorn.begin(), entorn.end(), std::pair<std::string, std::string>("VARDEL_DIES", "90")),
              entorn.end());
}

// An event of the System log as the boot and shutdown script prints it.
nlohmann::json esdeveniment_sistema(const QDateTime& hora, int id) {
    // Any id outside those named gets EventLog as provider and the text of 1074, so extend both
    // chains when adding one.
    const char* proveidor = id == 41 ? "Microsoft-Windows-Kernel-Power" : id == 1074 ? "User32" : "EventLog";
    const char* missatge =
        id == 41     ? "The system has rebooted without cleanly shutting down first. This error could be caused if "
                       "the system stopped responding, crashed, or lost power unexpectedly."
        : id == 6008 ? "The previous system shutdown at 21:14:02 on 28/09/2026 was unexpected."
        : id == 6005 ? "The Event log service was started."
        : id == 6006 ? "The Event log service was stopped."
                     : "The process C:\\Windows\\system32\\winlogon.exe (PC-PROVA) has initiated the power off of "
                       "computer PC-PROVA on behalf of user PC-PROVA\\prova for the following reason: No title for "
                       "this reason could be found\r\n Reason Code: 0x500ff\r\n Shutdown Type: power off\r\n "
                       "Comment: ";
    // The time is written with its offset from UTC when the moment has a fixed one, which keeps it
    // the same instant on a machine in any zone.
    return {{"TimeCreated", hora.toString(Qt::ISODateWithMs).toStdString()},
            {"Id", id},
            {"Provider", proveidor},
            {"Level", id == 41 ? "Critical" : id == 6008 ? "Error" : "Information"},
            {"Message", missatge}};
}

// A PC in daily use logs about four starts and shutdowns a day: the newest 300 reach back 75
// days, and an unexpected shutdown of day 80 of a 90-day period is beyond them. Windows answers
// each query with its own newest 300.
TEST(FinestraArrencadesApagades, UnaApagadaInesperadaMesEnllaDelLimit) {
    Entorn e;
    const QDateTime ara(QDate(2026, 12, 16), QTime(22, 0), QTimeZone(3600));
    std::vector<nlohmann::json> altres;
    for (int i = 0; i < 300; ++i) {
        // Four events a day, 3 hours apart, going back from 22:00. The last one, i = 299, is 74
        // days back and 9 hours earlier: 3 October at 13:00, in the same +01:00 offset.
        const QDateTime dia = ara.addDays(-(i / 4)).addSecs(-(i % 4) * 3 * 3600);
        altres.push_back(esdeveniment_sistema(dia, std::array{1074, 6006, 6005, 6005}[static_cast<size_t>(i % 4)]));
    }
    const QDateTime dia80 = ara.addDays(-80);
    // The 6008 is written at the next start, here one minute after the 41, and comes first because
    // the lists run from newest to oldest.
    const std::vector<nlohmann::json> inesperades{esdeveniment_sistema(dia80.addSecs(60), 6008),
                                                  esdeveniment_sistema(dia80, 41)};
    const auto sobre = [](std::vector<nlohmann::json> events) {
        return nlohmann::json{{"Events", std::move(events)}, {"Error", nullptr}, {"ErrorId", nullptr}}.dump();
    };
    // The older pair goes in front of the newer 300, so the answer is out of time order and the
    // window has to sort the rows itself.
    std::vector<nlohmann::json> totes = inesperades;
    totes.insert(totes.end(), altres.begin(), altres.end());
    const std::string per_consulta = sobre(totes), sola = sobre(altres);
    // Only a script asking for 41 and 6008 on their own gets the pair. One query for everything
    // would return the newest 300 and lose the shutdown of day 80.
    e.processos.respondre = [&](const plataforma::PeticioProces& p) {
        return acabat(0, p.args.back().find("Id=@(41,6008);") != std::string::npos ? per_consulta : sola);
    };
    QWidget pare;
    obrir_arrencades_apagades(&pare);
    auto* w = dynamic_cast<FinestraModul*>(finestra_titulada(QStringLiteral("Arrencades i apagades")));
    ASSERT_TRUE(w);
    ASSERT_TRUE(esperar_que([&] { return !w->ocupat() && w->te_resultat(); }));
    // Converted to local time as the window does, so the expected text holds in whatever zone the
    // test runs.
    const QString des_de = QDateTime::fromString(QString::fromStdString(altres.back()["TimeCreated"]), Qt::ISODate)
                               .toLocalTime()
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // 300 from the cut list plus the 2 unexpected ones; the plus sign says there may be more
    // starts and shutdowns further back.
    EXPECT_EQ(w->targeta(1)->valor()->text(), QStringLiteral("302+"));
    EXPECT_EQ(w->targeta(1)->detall()->text(), QStringLiteral("les 300 més recents, des del ") + des_de);
    // No plus sign: this count comes from its own query, which did not reach the limit.
    EXPECT_EQ(w->targeta(2)->valor()->text(), QStringLiteral("2"));
    EXPECT_EQ(w->targeta(2)->detall()->text(), QStringLiteral("registres d'apagada inesperada"));
    // One event in four is a 1074: 300 / 4 = 75, a minimum because the list they come from was
    // cut.
    EXPECT_EQ(w->targeta(3)->valor()->text(), QStringLiteral("75+"));
    EXPECT_EQ(w->targeta(3)->detall()->text(), QStringLiteral("apagades/reinicis planificats, des del ") + des_de);
    EXPECT_EQ(w->etiqueta_estat()->text(),
              QStringLiteral("Lectura acabada · 302 esdeveniment(s) · inicis i apagades: les 300 més recents, des "
                             "del ") + des_de + u'.');
    ASSERT_EQ(w->taula()->nombre_files(), 302);
    // Row 301 is the last of 302, the oldest event: the 41 of day 80, a minute before its 6008.
    EXPECT_EQ(w->taula()->valor(301, QStringLiteral("id")), QStringLiteral("41"));
}

// The script keeps a message's first 700 characters: a cut inside a password leaves its first
// groups, which the window never shows, in the table, the selection or the detail.
TEST(FinestraArrencadesApagades, UnMissatgeTallatDinsUnaClauNoEnMostraCapGrup) {
    Entorn e;
    const QString inici = QStringLiteral(
        "The process C:\\Windows\\System32\\shutdown.exe (PC-PROVA) has initiated the restart of computer "
        "PC-PROVA on behalf of user PC-PROVA\\prova for the following reason: Other (Planned)\r\n Reason "
        "Code: "
        "0x80000000\r\n Shutdown Type: restart\r\n Comment: ");
    // Pads with dots between the comment and the ending so that the ending finishes exactly at
    // character 700, where the script cuts. The opening, the comment and the ending must fit in
    // 700 characters together.
    const auto tallat = [&](const QString& comentari, const QString& final) {
        QString m = inici + comentari;
        m += QString(700 - m.size() - final.size(), u'.') + final;
        return m;
    };
    // The cut falls at different points of the password: inside the second group, after the first
    // one, after its hyphen, and four digits into the first. A mask that looks for whole passwords
    // would miss these.
    const QStringList missatges{
        tallat(QStringLiteral("manage-bde -unlock D: -rp "), QStringLiteral(" -rp 111122-33")),
        tallat(QStringLiteral("Unlock-BitLocker"), QStringLiteral(" -RecoveryPassword 111122")),
        tallat(QStringLiteral("manage-bde"), QStringLiteral(" -rp 111122-")),
        tallat(QStringLiteral("manage-bde"), QStringLiteral(" -rp 1111")),
        // A whole password earlier: masked, the text is shorter than the cut, its end still cut.
        tallat(QStringLiteral("-rp ") + proves::CLAU_PROVA + QStringLiteral(" then "),
               QStringLiteral(" -rp 111122")),
    };
    nlohmann::json events = nlohmann::json::array();
    for (qsizetype i = 0; i < missatges.size(); ++i) {
        // Guards the setup: a text of another length would not look cut, and the test would pass
        // without proving anything.
        EXPECT_EQ(missatges[i].size(), 700);
        // The index is the second digit of the day, so this gives days 10 to 14 and works for up
        // to ten messages.
        events.push_back({{"TimeCreated", "2026-12-1" + std::to_string(i) + "T08:00:03.0000000+01:00"},
                          {"Id", 1074},
                          {"Provider", "User32"},
                          {"Level", "Information"},
                          {"Message", missatges[i].toStdString()}});
    }
    const std::string resposta =
        nlohmann::json{{"Events", events}, {"Error", nullptr}, {"ErrorId", nullptr}}.dump();
    e.processos.respondre = [resposta](const plataforma::PeticioProces&) { return acabat(0, resposta); };
    QWidget pare;
    obrir_arrencades_apagades(&pare);
    auto* w = dynamic_cast<FinestraModul*>(finestra_titulada(QStringLiteral("Arrencades i apagades")));
    ASSERT_TRUE(w);
    ASSERT_TRUE(esperar_que([&] { return !w->ocupat() && w->te_resultat(); }));
    ASSERT_EQ(w->taula()->nombre_files(), missatges.size());
    // Opens the detail of each row so that its text is among those collected below, along with the
    // table and the selection.
    for (int i = 0; i < w->taula()->nombre_files(); ++i) {
        w->taula()->seleccionar_fila(i);
        w->obrir_detall();
    }
    const QStringList textos = proves::textos_mostrats(w);
    // Comparing with an empty list instead of testing for emptiness makes a failure print the
    // texts that leaked.
    EXPECT_EQ(proves::textos_amb_grups(textos), QStringList());
    // What came before the cut stays.
    EXPECT_TRUE(textos.join(u'\n').contains(QStringLiteral("Shutdown Type: restart")));
}

// A driver's group names its disk by the map's disk of the number its device carries: model and
// letters, whatever the language of the message; a disk the map does not hold, or a map that
// could not be read, leaves the device path and says the disk could not be identified.
TEST(FinestraErrorsWindows, CadaDiscPelSeuModelILletres) {
    const QDateTime ara(QDate(2026, 12, 16), QTime(22, 0));
    for (const char* idioma : {"en", "ca"}) {
        for (const bool mapa_llegit : {true, false}) {
            SCOPED_TRACE(std::string(idioma) + (mapa_llegit ? " amb mapa" : " sense mapa"));
            // Built anew for each combination, so the windows of the previous one are closed
            // before the next title lookup.
            Entorn e;
            if (!mapa_llegit) e.mapa = R"({"Disks":[],"Error":"Acceso denegado. "})";
            proves::RegistreErrorsFals registre;
            registre.ara = ara;
            // Two events of disk 1 and one of disk 3 give two groups, with disk 1 in the first
            // row.
            for (int i = 0; i < 2; ++i)
                registre.events.push_back(proves::error_disc_numero(ara.addSecs(-60 - i), 1, idioma));
            registre.events.push_back(proves::error_disc_numero(ara.addSecs(-600), 3, idioma));
            e.respondre_amb(registre);
            // The map is read after the events, and the status says so while it is.
            e.mapa_respon = false;
            QWidget pare;
            veure_errors_windows(&pare);
            QWidget* w = finestra_titulada(QStringLiteral("Errors de Windows"));
            ASSERT_TRUE(w);
            auto* estat = w->findChild<QLabel*>(QStringLiteral("estat"));
            // The held answer keeps this text on screen long enough to be seen. EXPECT lets the
            // test go on to free that answer even if the text never came.
            EXPECT_TRUE(esperar_que([&] {
                return estat->text() == QStringLiteral("Identificant els discos que nomenen els errors...");
            }));
            e.mapa_respon = true;
            ASSERT_TRUE(
                esperar_que([&] { return estat->text().contains(QStringLiteral("esdeveniments llegits")); }));
            auto* grups = w->findChild<TaulaVardel*>(QStringLiteral("grups"));
            ASSERT_EQ(grups->nombre_files(), 2);
            const QString u = grups->valor(0, QStringLiteral("resum")),
                          tres = grups->valor(1, QStringLiteral("resum"));
            // With the map read, disk 1 is found in it and disk 3 is not, so one row gets model
            // and letter and the other its device path with the reason.
            if (mapa_llegit) {
                EXPECT_TRUE(u.startsWith(QStringLiteral("Disc 1 · ST1000LM035-1RK172 · D: · ")))
                    << u.toStdString();
                EXPECT_TRUE(
                    tres.startsWith(QStringLiteral("\\Device\\Harddisk3\\DR3 · disc no identificat (ara no "
                                                   "consta entre els discos presents) · ")))
                    << tres.toStdString();
            } else {
                // Without a map both rows give the other reason: the map could not be read. That
                // must not be confused with a disk that is absent from a map that was.
                for (const QString& r : {u, tres}) {
                    EXPECT_TRUE(r.contains(
                        QStringLiteral(" · disc no identificat (el mapa de discos no s'ha pogut llegir) · ")))
                        << r.toStdString();
                    EXPECT_FALSE(r.startsWith(QStringLiteral("Disc "))) << r.toStdString();
                }
                EXPECT_TRUE(u.startsWith(QStringLiteral("\\Device\\Harddisk1\\DR1 · ")));
            }
            // The message window reads as the row does.
            grups->seleccionar_fila(0);
            boto(w, QStringLiteral("Veure missatge"))->click();
            QWidget* m = finestra_titulada(QStringLiteral("Missatge d'error"));
            ASSERT_TRUE(m);
            // The whole summary of the row is looked for, disk name included, so the two views
            // cannot name the disk differently.
            EXPECT_TRUE(m->findChild<QPlainTextEdit*>()->toPlainText().contains(u))
                << m->findChild<QPlainTextEdit*>()->toPlainText().toStdString();
            m->close();
        }
    }
}

}  // namespace
}  // namespace vardel
