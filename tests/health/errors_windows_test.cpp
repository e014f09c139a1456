/*
 * Checks how Windows event log errors are read, grouped, judged and ranked, from hand-built groups
 * up to a simulated log. Raw events pass through agrupar_errors_windows, which folds them into
 * counted groups. The marking functions then annotate those groups in place, and
 * familia_error_windows, criteri_error_windows and the summary functions turn each group into a
 * name, a label and Catalan text, while construir_prioritats_errors merges groups into ranked
 * families. Marks live in the groups, so grouping again discards them and marking has to follow
 * it. The reader tests replace the environment and process seams with fakes, so no real PowerShell
 * runs, and the later ones let a fake log answer the reader's own request, which exercises the
 * limit on how many events come back one by one.
 */
#include <gtest/gtest.h>

#include "comu/lectura_esdeveniments.h"
#include "health/errors_windows.h"
#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "suport/errors_windows_fals.h"
#include "suport/falsos.h"

namespace vardel {
namespace {

using proves::acabat;
using proves::EntornFals;
using proves::fixture;
using proves::ProcessosFals;

// Builds a group as if grouping had already happened. The summary is derived from the message
// once, here, so a test that later assigns message or summary changes that field alone and can
// tell which of the two a function reads. No per-event application values are set, so any
// application or exception code found for such a group has to come from the message markers.
GrupErrorsWindows grup(const QString& provider, int id, int count, const QString& message = {},
                       const QString& level = QStringLiteral("Error"), int level_num = 2) {
    GrupErrorsWindows g;
    g.log = QStringLiteral("System");
    g.provider = provider;
    g.id = id;
    g.level = level;
    g.level_num = level_num;
    g.count = count;
    g.message = message;
    g.summary = message.simplified();
    g.last_time = QStringLiteral("2026-10-01 10:00:00");
    return g;
}

// Counterpart of grup for a single raw event, with the time left to the caller because grouping
// decides by it which message survives. The log is fixed to Application and no application values
// or device are filled in, so groups made from these events are told apart by provider, id, level
// name and what the message text reveals.
EsdevenimentErrorWindows event(const QString& provider, int id, const QString& time, const QString& message,
                               const QString& level = QStringLiteral("Error"), int level_num = 2) {
    EsdevenimentErrorWindows e;
    e.provider = provider;
    e.id = id;
    e.time = time;
    e.message = message;
    e.summary = message.simplified();
    e.level = level;
    e.level_num = level_num;
    e.log = QStringLiteral("Application");
    return e;
}

// A message with the English markers that the detail extraction looks for: the application name
// ends at the comma before the version, and the code stands on a line of its own.
QString crash(const QString& app, const QString& code) {
    // The two-argument form of arg fills both places in one pass, so a percent sign inside the
    // application name would not be taken for the second place.
    return QStringLiteral(
               "Faulting application name: %1, version: 1.0\r\nException code: %2\r\nFault offset: 0x1")
        .arg(app, code);
}

// Every expected score fits a family base plus a label bonus plus 5·log10(1 + count), rounded to
// two decimals. The bonus is 8 for REVISAR, 3 for VIGILAR and 0 for BAIXA PRIORITAT. WHEA with 5
// events: 110 + 8 + 3.89 = 121.89. Service Control Manager with 12: 70 + 3 + 5.57 = 78.57, and
// with 2: 70 + 3 + 2.39 = 75.39. A change to a base, a bonus or the logarithm therefore shows up
// in several rows at once.
TEST(ErrorsWindowsCriteri, TaulaDeCasos) {
    // The group under test with the four results expected of it. The texts are narrow UTF-8
    // strings with accents, which is why the loop converts them with fromUtf8 before comparing.
    struct Cas {
        GrupErrorsWindows g;
        const char* area;
        const char* nom;
        const char* etiqueta;
        double puntuacio;
    };
    // The rows also fix the fallbacks. A provider without a family of its own lands in Altres
    // under its own name, and an empty provider is named Altres as well. An application event
    // whose message names no program becomes "Aplicació no identificada". The id matters as much
    // as the provider: Application Error 1000 is VIGILAR at 52.51, while 1005 keeps the base of 48
    // but gets REVISAR and so 57.51.
    const Cas casos[] = {
        {grup(QStringLiteral("Microsoft-Windows-WHEA-Logger"), 17, 5), "Maquinari", "WHEA", "REVISAR",
         121.89},
        // Critical by its numeric level; the Spanish level name also says so.
        {grup(QStringLiteral("Microsoft-Windows-Kernel-Power"), 41, 1, {}, QStringLiteral("Crítico"), 1),
         "Sistema", "Kernel-Power", "REVISAR", 114.51},
        {grup(QStringLiteral("Microsoft-Windows-DistributedCOM"), 10016, 3), "DCOM", "DistributedCOM",
         "BAIXA PRIORITAT", 6.01},
        {grup(QStringLiteral("Application Error"), 1000, 1,
              crash(QStringLiteral("RDR.exe"), QStringLiteral("0xC0000005"))),
         "Aplicacions", "RDR.exe", "VIGILAR", 52.51},
        {grup(QStringLiteral("Proveidor Estrany"), 5, 1), "Altres", "Proveidor Estrany", "REVISAR", 44.51},
        // Kernel-Power other than 41: its family, base 35, judged by the general rules.
        {grup(QStringLiteral("Microsoft-Windows-Kernel-Power"), 109, 1), "Sistema", "Kernel-Power", "REVISAR",
         44.51},
        // Application Error other than 1000: base 48, criterion falls to the general rules.
        {grup(QStringLiteral("Application Error"), 1005, 1), "Aplicacions", "Aplicació no identificada",
         "REVISAR", 57.51},
        {grup(QStringLiteral("Service Control Manager"), 7000, 12), "Serveis", "Service Control Manager",
         "VIGILAR", 78.57},
        {grup(QStringLiteral("Service Control Manager"), 7000, 2), "Serveis", "Service Control Manager",
         "VIGILAR", 75.39},
        {grup(QStringLiteral("Ntfs"), 55, 1), "Disc / fitxers", "Ntfs", "REVISAR", 109.51},
        {grup(QStringLiteral("Microsoft-Windows-DeviceAssociation"), 3502, 25), "Dispositius",
         "DeviceAssociation", "VIGILAR", 98.07},
        {grup(QStringLiteral("Microsoft-Windows-HAL"), 12, 1), "Maquinari", "HAL", "REVISAR", 104.51},
        {grup(QStringLiteral("e1dexpress-NDIS"), 27, 1), "Xarxa", "Xarxa / NDIS", "REVISAR", 91.51},
        {grup(QStringLiteral("Microsoft-Windows-WindowsUpdateClient"), 20, 1), "Actualitzacions",
         "Windows Update", "REVISAR", 71.51},
        {grup(QStringLiteral("Application Hang"), 1002, 1), "Aplicacions", "Aplicació no identificada",
         "VIGILAR", 48.51},
        // A bugcheck's record: as grave as an unexpected restart.
        {grup(QStringLiteral("Microsoft-Windows-WER-SystemErrorReporting"), 1001, 1), "Sistema",
         "Aturada greu (BugCheck)", "REVISAR", 114.51},
        {grup(QStringLiteral(".NET Runtime"), 1026, 1), "Aplicacions", "Aplicació no identificada", "VIGILAR",
         52.51},
        {grup(QStringLiteral("Microsoft-Windows-CertificateServicesClient-AutoEnrollment"), 6, 1),
         "Certificats", "Certificats / SCEP", "REVISAR", 44.51},
        {grup(QStringLiteral("Microsoft-Windows-Defrag"), 264, 1), "Manteniment", "Microsoft-Windows-Defrag",
         "REVISAR", 44.51},
        {grup(QString(), 0, 1), "Altres", "Altres", "REVISAR", 44.51},
    };
    for (const Cas& c : casos) {
        // Provider and id identify the failing row. The two Service Control Manager rows share
        // this trace and differ in count alone, so there the expected score tells them apart.
        SCOPED_TRACE(c.g.provider.toStdString() + " " + std::to_string(c.g.id));
        const auto f = familia_error_windows(c.g);
        EXPECT_EQ(f.area, QString::fromUtf8(c.area));
        EXPECT_EQ(f.name, QString::fromUtf8(c.nom));
        EXPECT_EQ(criteri_error_windows(c.g).label, QString::fromUtf8(c.etiqueta));
        // EXPECT_DOUBLE_EQ tolerates a few units in the last place and no more, so the function
        // must return the rounded value: 5·log10(2) is 1.50515, and a score left unrounded would
        // miss the 1.51 built into these rows.
        EXPECT_DOUBLE_EQ(puntuacio_prioritat_error(c.g), c.puntuacio);
    }
}

TEST(ErrorsWindowsCriteri, Explicacions) {
    // One group is reused with its message replaced step by step: a known code, the .NET code, a
    // code without an application, then nothing. Since the summary keeps the first text, the
    // changing explanations show that criteri_error_windows reads the message.
    auto app = grup(QStringLiteral("Application Error"), 1000, 3,
                    crash(QStringLiteral("RDR.exe"), QStringLiteral("0xc0000409")));
    EXPECT_EQ(criteri_error_windows(app).explanation,
              QStringLiteral(
                  "RDR.exe s'ha bloquejat 3 vegades amb 0xc0000409 (protecció de seguretat / corrupció de "
                  "memòria detectada)."));
    // 0xe0434352 gets a sentence of its own because unrelated programs end with it. The ordinary
    // wording, a code followed by its meaning in brackets, would suggest a common cause.
    app.message = crash(QStringLiteral("RDR.exe"), QStringLiteral("0xe0434352"));
    EXPECT_EQ(criteri_error_windows(app).explanation,
              QStringLiteral(
                  "RDR.exe s'ha bloquejat 3 vegades amb 0xe0434352, el codi de qualsevol excepció .NET no "
                  "gestionada: no indica cap causa compartida amb altres aplicacions."));
    // With no application the sentence turns around and starts from the count, and the code with
    // its meaning is still added when it can be read. With the message cleared below, the sentence
    // simply ends after the application part.
    app.message = QStringLiteral("Exception code: 0xc0000005");
    EXPECT_EQ(
        criteri_error_windows(app).explanation,
        QStringLiteral("3 bloquejos d'una aplicació que Windows no ha identificat a l'esdeveniment, amb "
                       "0xc0000005 (accés de memòria no vàlid)."));
    app.message.clear();
    EXPECT_EQ(criteri_error_windows(app).explanation,
              QStringLiteral("3 bloquejos d'una aplicació que Windows no ha identificat a l'esdeveniment."));
    EXPECT_EQ(criteri_error_windows(grup(QStringLiteral("Service Control Manager"), 7000, 10)).explanation,
              QStringLiteral("S'ha repetit 10 vegades en el període analitzat."));
    // A level name that says nothing, without the numeric level, is an error.
    const auto kritisch = grup(QStringLiteral("Proveidor"), 1, 1, {}, QStringLiteral("Kritisch"), 0);
    // A level_num of 0 stands for a missing number, and then the name decides. The German name is
    // not among those recognised, so the group counts as an ordinary error.
    EXPECT_FALSE(es_grup_critic(kritisch));
    // With the number present the name is irrelevant: 1 is critical whatever the language of the
    // display name. The two lines below cover the opposite case, where the number is missing and a
    // recognised English or Catalan name is enough.
    EXPECT_TRUE(es_grup_critic(grup(QStringLiteral("Proveidor"), 1, 1, {}, QStringLiteral("Kritisch"), 1)));
    EXPECT_TRUE(es_grup_critic(grup(QStringLiteral("Proveidor"), 1, 1, {}, QStringLiteral("Critical"), 0)));
    EXPECT_TRUE(es_grup_critic(grup(QStringLiteral("Proveidor"), 1, 1, {}, QStringLiteral("Crític"), 0)));
}

// Covers the text markers, which matter when an event carries no values of its own. Application
// and code are extracted independently, so one can be found without the other.
TEST(ErrorsWindowsDetalls, MarcadorsEnDiversosIdiomes) {
    struct Cas {
        const char* message;
        std::optional<QString> app;
        std::optional<QString> code;
    };
    // Markers match whatever their case and with or without accents, and the value may sit on the
    // next line after spaces. An application name may contain spaces: "  a b.exe ,x" gives "a
    // b.exe", cut at the comma and trimmed. Codes come back in lower case, which lets later steps
    // compare them as plain strings. "0xZZ" has the marker but no hexadecimal digits and yields
    // nothing.
    const Cas casos[] = {
        {"Faulting application name: RDR.exe, version: 1.0\r\nException code: 0xC0000409",
         QStringLiteral("RDR.exe"), QStringLiteral("0xc0000409")},
        {"Nombre de la aplicación con errores: chrome.exe, versión: 120\nCódigo de excepción: 0x80000003",
         QStringLiteral("chrome.exe"), QStringLiteral("0x80000003")},
        {"Nombre de aplicacion con errores:\r\n   Teams.exe\r\nCodigo de excepcion: 0xc0000374",
         QStringLiteral("Teams.exe"), QStringLiteral("0xc0000374")},
        {"faulting APPLICATION name:  a b.exe ,x", QStringLiteral("a b.exe"), std::nullopt},
        {"Exception code: 0xZZ", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Cas& c : casos) {
        const auto d = extreure_detalls_application_error(QString::fromUtf8(c.message));
        // Both sides are optionals, so this compares presence as well as text: an empty string
        // returned where nothing was found would fail.
        EXPECT_EQ(d.app, c.app) << c.message;
        EXPECT_EQ(d.exception, c.code) << c.message;
    }
    // The lookup accepts capitals in the prefix and in the digits, so callers need not normalise
    // the code first. An unknown code gives nullopt instead of a generic text, which lets the
    // summaries leave out the brackets.
    EXPECT_EQ(explicar_codi_excepcio(QStringLiteral("0XC0000005")),
              QStringLiteral("accés de memòria no vàlid"));
    EXPECT_EQ(explicar_codi_excepcio(QStringLiteral("0xdeadbeef")), std::nullopt);
}

// The level's display name is part of the key beside provider and id, so "Error" and "Erreur" stay
// apart although their numeric level is the same. The message and last_time of a group come from
// its newest event, not from the first one met.
TEST(ErrorsWindowsAgrupar, ClauNivellIOrdre) {
    const std::vector<EsdevenimentErrorWindows> events = {
        event(QStringLiteral("Servei"), 7, QStringLiteral("2026-10-01 10:00:00"), QStringLiteral("vell")),
        event(QStringLiteral("Servei"), 7, QStringLiteral("2026-10-01 11:00:00"), QStringLiteral("nou")),
        event(QStringLiteral("Servei"), 7, QStringLiteral("2026-10-01 11:00:00"), QStringLiteral("nou bis")),
        // Another display name of the level: another group.
        event(QStringLiteral("Servei"), 7, QStringLiteral("2026-10-01 09:00:00"), QStringLiteral("altre"),
              QStringLiteral("Erreur")),
        event(QStringLiteral("Microsoft-Windows-Kernel-Power"), 41, QStringLiteral("2026-10-01 08:00:00"), {},
              QStringLiteral("Crítico"), 1),
    };
    // Five events give three groups: the critical one, the three "Error" events, and the single
    // "Erreur". After critical groups the larger count goes first, which is why the group of 3
    // precedes the group of 1.
    const auto grups = agrupar_errors_windows(events);
    ASSERT_EQ(grups.size(), 3u);
    EXPECT_EQ(grups[0].provider, QStringLiteral("Microsoft-Windows-Kernel-Power"));  // critical first
    EXPECT_EQ(grups[1].count, 3);
    EXPECT_EQ(grups[1].message, QStringLiteral("nou"));  // equal times: the first met stays
    EXPECT_EQ(grups[1].last_time, QStringLiteral("2026-10-01 11:00:00"));
    EXPECT_EQ(grups[2].level, QStringLiteral("Erreur"));

    // A critical group of one event before an error group of 50.
    std::vector<EsdevenimentErrorWindows> molts(50, event(QStringLiteral("A"), 1, QStringLiteral("t"), {}));
    molts.push_back(event(QStringLiteral("Z"), 9, QStringLiteral("t"), {}, QStringLiteral("Critical"), 1));
    EXPECT_EQ(agrupar_errors_windows(molts).front().provider, QStringLiteral("Z"));
}

// The cross-application mark depends on the number of distinct applications sharing a code, not on
// the number of events. The first half has three crashes but two applications, below the three
// needed; the second half adds a third application and the mark appears.
TEST(ErrorsWindowsAgrupar, AplicacionsDiferentsSonGrupsDiferentsIMarca) {
    const QString t = QStringLiteral("2026-10-01 10:00:00");
    std::vector<EsdevenimentErrorWindows> events = {
        event(QStringLiteral("Application Error"), 1000, t,
              crash(QStringLiteral("RDR.exe"), QStringLiteral("0xc0000409"))),
        event(QStringLiteral("Application Error"), 1000, t,
              crash(QStringLiteral("rdr.EXE"), QStringLiteral("0xc0000409"))),
        event(QStringLiteral("Application Error"), 1000, t,
              crash(QStringLiteral("explorer.exe"), QStringLiteral("0xc0000409"))),
    };
    auto grups = agrupar_errors_windows(events);
    ASSERT_EQ(grups.size(), 2u);  // one per application, whatever its case
    marcar_patron_excepcions_aplicacions(grups);
    // RDR.exe and rdr.EXE are one application, so this code has two owners. Counting spellings or
    // events instead would give 3 and mark the groups here.
    for (const auto& g : grups) EXPECT_FALSE(g._cross_app_count.has_value());

    // The code is written in capitals on purpose: it counts as the same exception only if codes
    // are normalised before they are compared.
    events.push_back(event(QStringLiteral("Application Error"), 1000, t,
                           crash(QStringLiteral("Teams.exe"), QStringLiteral("0xC0000409"))));
    // No application name: still marked when the code qualifies through the others.
    events.push_back(
        event(QStringLiteral("Application Error"), 1000, t, QStringLiteral("Exception code: 0xc0000409")));
    // Grouping runs again on the longer list and gives fresh, unmarked groups. There are four:
    // RDR.exe, explorer.exe, Teams.exe and the crash without a name, which has a group of its own
    // but does not raise the application count above 3.
    grups = agrupar_errors_windows(events);
    ASSERT_EQ(grups.size(), 4u);
    marcar_patron_excepcions_aplicacions(grups);
    for (const auto& g : grups) {
        // The count is checked for presence first, because the next lines dereference the
        // optionals.
        ASSERT_TRUE(g._cross_app_count.has_value()) << g.message.toStdString();
        EXPECT_EQ(*g._cross_app_count, 3);
        EXPECT_EQ(*g._cross_app_exception, QStringLiteral("0xc0000409"));
        const auto c = criteri_error_windows(g);
        EXPECT_EQ(c.label, QStringLiteral("REVISAR"));
        EXPECT_EQ(c.explanation,
                  QStringLiteral("La mateixa excepció 0xc0000409 apareix en 3 aplicacions diferents; ja "
                                 "no sembla un problema aïllat d'una sola aplicació."));
    }
    // Base 90: REVISAR +8, one event +1.51.
    EXPECT_DOUBLE_EQ(puntuacio_prioritat_error(grups[1]), 99.51);
}

// Groups that share a family are merged: counts are added, ids are collected in order, and
// application names are compared without regard to case.
TEST(ErrorsWindowsPrioritats, FamiliesIOrdre) {
    const std::vector<GrupErrorsWindows> grups = {
        grup(QStringLiteral("Microsoft-Windows-DistributedCOM"), 10016, 3),
        grup(QStringLiteral("Microsoft-Windows-WHEA-Logger"), 17, 5),
        grup(QStringLiteral("Microsoft-Windows-WHEA-Logger"), 19, 2),
        grup(QStringLiteral("Application Error"), 1000, 1,
             crash(QStringLiteral("RDR.exe"), QStringLiteral("0xc0000409"))),
        grup(QStringLiteral("Application Error"), 1000, 2,
             crash(QStringLiteral("rdr.exe"), QStringLiteral("0xc0000409"))),
    };
    const auto p = construir_prioritats_errors(grups);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].name, QStringLiteral("WHEA"));
    EXPECT_EQ(p[0].count, 7);
    EXPECT_EQ(p[0].ids, (std::vector<int>{17, 19}));
    // The family keeps the best score among its groups instead of computing one from the total.
    // WHEA 17 with 5 events gives 121.89 and WHEA 19 with 2 gives 120.39, so the result is 121.89;
    // a score taken from the sum of 7 would be 122.52.
    EXPECT_DOUBLE_EQ(p[0].score, 121.89);
    EXPECT_EQ(p[0].explanation,
              QStringLiteral("Possible incidència de maquinari; prioritat alta d'investigació."));
    EXPECT_EQ(p[1].name, QStringLiteral("RDR.exe"));  // spelled as first met
    EXPECT_EQ(p[1].count, 3);
    EXPECT_EQ(p[2].area, QStringLiteral("DCOM"));
    // The priority is the place in the result counted from 1, so the third family has 3.
    EXPECT_EQ(p[2].priority, 3);
    // A limit of 0 is raised to one family, so a caller with groups gets at least the most urgent.
    // An empty input still gives an empty result, and that is why the indexing in the HAL check
    // below relies on having passed one group.
    EXPECT_EQ(construir_prioritats_errors(grups, 0).size(), 1u);
    EXPECT_TRUE(construir_prioritats_errors({}).empty());
    EXPECT_EQ(
        construir_prioritats_errors({grup(QStringLiteral("Microsoft-Windows-HAL"), 1, 1)})[0].explanation,
        QStringLiteral("Errors de la capa de maquinari de Windows. Convé mirar-ne el detall abans que errors "
                       "d'aplicacions."));
}

// Covers the two short texts for a group: the plain cut of its summary, and the readable line that
// puts application, count and code together.
TEST(ErrorsWindowsResums, TallIAplicacions) {
    auto g = grup(QStringLiteral("X"), 1, 1, QString(181, u'a'));
    // The ellipsis counts towards the limit of 180 characters: 181 letters become 179 plus the
    // ellipsis, while exactly 180 pass uncut in the next check.
    EXPECT_EQ(resum_error_windows(g), QString(179, u'a') + QStringLiteral("…"));
    g.summary = QString(180, u'b');
    EXPECT_EQ(resum_error_windows(g), QString(180, u'b'));
    // The message still holds its 181 letters here, so the placeholder shows that an empty summary
    // is not filled in from the message.
    g.summary.clear();
    EXPECT_EQ(resum_error_windows(g), QStringLiteral("(sense missatge)"));
    auto app = grup(QStringLiteral("Application Error"), 1000, 1,
                    crash(QStringLiteral("RDR.exe"), QStringLiteral("0xc0000409")));
    EXPECT_EQ(
        resum_huma_error_windows(app),
        QStringLiteral(
            "RDR.exe · 1 bloqueig · 0xc0000409 (protecció de seguretat / corrupció de memòria detectada)"));
    app.count = 4;
    // 0x1234 has no known meaning, so the code is shown alone, without brackets. The count of 4
    // also switches the noun to the plural "bloquejos".
    app.message = QStringLiteral("Exception code: 0x1234");
    // The row says that the application could not be read, never the message's guess.
    EXPECT_EQ(resum_huma_error_windows(app),
              QStringLiteral("Aplicació no identificada · 4 bloquejos · 0x1234"));
    // With a count of 0 and no readable code, both parts are left out together with their
    // separators. The summary "res" does not take their place either.
    app.count = 0;
    app.message = QStringLiteral("res");
    app.summary = QStringLiteral("res");
    EXPECT_EQ(resum_huma_error_windows(app), QStringLiteral("Aplicació no identificada"));
}

// ---- The reader, end to end ------------------------------------------------------------

struct Lector {
    // The fakes have to be declared before the substitutions that refer to them. Members are built
    // in this order and destroyed in reverse, so s1 and s2 are gone before the objects they point
    // to.
    EntornFals entorn;
    ProcessosFals processos;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
    explicit Lector(std::string resposta) {
        // The response is moved into the lambda, which then owns the text and can return it for
        // any number of requests. By default each process ends with code 0 and this text as its
        // output.
        processos.respondre = [r = std::move(resposta)](const plataforma::PeticioProces&) {
            return acabat(0, r);
        };
    }
};

// Runs canned script answers through reading, grouping, marking and ranking. Each block has its
// own Lector, so no request or answer carries over to the next.
TEST(ErrorsWindowsLector, DesDeFixtures) {
    {
        Lector l(fixture(QStringLiteral("health/errors_application_error_en.json")));
        // Both arguments are out of range on purpose. The first is days and is lowered from 100 to
        // 30; the second is the number of events and is raised from 5 to 50, as the two
        // environment variables checked below show.
        const auto r = llegir_errors_windows(100, 5);
        // The message after the macro is evaluated only when the assertion fails, which is exactly
        // when the optional holds a value to dereference.
        ASSERT_FALSE(r.error) << r.error->toStdString();
        ASSERT_EQ(r.dades.size(), 3u);
        EXPECT_EQ(r.dades[0].log, QStringLiteral("Application"));
        // The expected text runs from the time stamp straight into "Faulting module": the summary
        // joins the message's lines with single spaces.
        EXPECT_TRUE(r.dades[0].summary.startsWith(
            QStringLiteral("Faulting application name: RDR.exe, version: 1.0.40.57107, time stamp: "
                           "0x6711591d Faulting module")));
        ASSERT_EQ(l.processos.peticions.size(), 1u);
        const auto& entorn = l.processos.peticions[0].entorn_extra;
        // Clamped values travel in the environment, never in the script.
        EXPECT_NE(
            std::find(entorn.begin(), entorn.end(), std::pair<std::string, std::string>("VARDEL_DIES", "30")),
            entorn.end());
        EXPECT_NE(std::find(entorn.begin(), entorn.end(),
                            std::pair<std::string, std::string>("VARDEL_MAXIM", "50")),
                  entorn.end());
        auto grups = agrupar_errors_windows(r.dades);
        marcar_patron_excepcions_aplicacions(grups);
        ASSERT_EQ(grups.size(), 2u);
        EXPECT_EQ(grups[0].count, 2);
        EXPECT_EQ(grups[0].message.contains(QStringLiteral("CodeRED")), true);  // the newer one
        // Two applications at most can be behind two groups, so the mark must be absent.
        EXPECT_FALSE(grups[0]._cross_app_count);
    }
    {
        Lector l(fixture(QStringLiteral("health/errors_sistema_es.json")));
        const auto r = llegir_errors_windows(7, 800);
        ASSERT_FALSE(r.error);
        auto grups = agrupar_errors_windows(r.dades);
        ASSERT_EQ(grups.size(), 3u);
        // Kernel-Power 41 comes before the disk group with its 3 events because critical groups
        // lead whatever their count. The ranking below agrees, though by score: in the table's
        // terms Kernel-Power gets 114.51 and a REVISAR disk group of 3 gets 100 + 8 + 3.01 =
        // 111.01.
        EXPECT_EQ(grups[0].id, 41);
        EXPECT_EQ(criteri_error_windows(grups[0]).explanation,
                  QStringLiteral("Windows l'ha registrat com a esdeveniment crític."));
        EXPECT_EQ(grups[1].provider, QStringLiteral("disk"));
        EXPECT_EQ(grups[1].count, 3);
        const auto p = construir_prioritats_errors(grups);
        EXPECT_EQ(p[0].area, QStringLiteral("Sistema"));
        EXPECT_EQ(p[1].area, QStringLiteral("Disc / fitxers"));
        EXPECT_EQ(p.back().area, QStringLiteral("DCOM"));
    }
    {
        // A period with a single event must still arrive as a list of one. This call also uses the
        // reader's default arguments.
        Lector l(fixture(QStringLiteral("health/errors_un_sol.json")));
        const auto r = llegir_errors_windows();
        ASSERT_EQ(r.dades.size(), 1u);
        EXPECT_EQ(
            r.dades[0].summary,
            QStringLiteral("A corrected hardware error has occurred. Reported by component: Processor Core"));
    }
}

// Keeps "no errors in the period" apart from "the period could not be read". Only the first may
// return an empty list without an error, since the user would otherwise be told that all is well
// when nothing was examined.
TEST(ErrorsWindowsLector, CapEsdevenimentContraFalladaReal) {
    {
        Lector l(fixture(QStringLiteral("health/errors_cap_esdeveniment_es.json")));
        const auto r = llegir_errors_windows();
        EXPECT_FALSE(r.error);
        EXPECT_TRUE(r.dades.empty());
    }
    {
        Lector l(fixture(QStringLiteral("health/errors_acces_denegat_es.json")));
        const auto r = llegir_errors_windows();
        ASSERT_TRUE(r.error);
        // Windows's own text is passed on in the language it came in, not replaced by a generic
        // message.
        EXPECT_EQ(*r.error, QStringLiteral("Intento de realizar una operación no autorizada."));
        EXPECT_TRUE(r.dades.empty());
    }
    // The inputs are nothing at all, a JSON null, an empty array and an array of events without
    // its envelope. The last two are valid JSON, so being able to parse the answer is not enough
    // to accept it.
    for (const char* sense_sobre : {"", "null\r\n", "[]", R"([{"Id":17}])"}) {
        // The script always prints its envelope: without it no log was read, and no period is
        // said to be without errors.
        Lector l(sense_sobre);
        const auto r = llegir_errors_windows();
        EXPECT_EQ(r.error, TEXT_SENSE_SOBRE_ESDEVENIMENTS) << sense_sobre;
        EXPECT_TRUE(r.dades.empty());
    }
    {
        Lector l("{no json");
        const auto r = llegir_errors_windows();
        ASSERT_TRUE(r.error);
        // Only the beginning is compared, because the rest is the JSON parser's own description of
        // the problem.
        EXPECT_TRUE(
            r.error->startsWith(QStringLiteral("No s'ha pogut interpretar la resposta de Windows: ")));
    }
    {
        // Events of the wrong shape are no clean empty period.
        Lector l(R"({"Events":"x","Error":null,"ErrorId":null})");
        const auto r = llegir_errors_windows();
        EXPECT_EQ(r.error, QStringLiteral("Windows ha retornat un format d'errors inesperat."));
    }
    {
        // The reader's own rules: a non-zero exit fails even with output; its own time-out text.
        Lector l("");
        const std::string events = fixture(QStringLiteral("health/errors_un_sol.json"));
        // The output is a valid reading, yet exit code 1 wins and the trimmed error output becomes
        // the message. The lambda refers to events instead of copying it, so it may be called only
        // while that string lives; the next assignment replaces it.
        l.processos.respondre = [&](const plataforma::PeticioProces&) { return acabat(1, events, "Error: x\r\n"); };
        EXPECT_EQ(llegir_errors_windows().error, QStringLiteral("Error: x"));
        // With no error output to quote, the message falls back to the exit code.
        l.processos.respondre = [](const plataforma::PeticioProces&) { return acabat(5, ""); };
        EXPECT_EQ(llegir_errors_windows().error, QStringLiteral("PowerShell ha retornat el codi 5."));
        l.processos.respondre = [](const plataforma::PeticioProces&) { return proves::temps_esgotat(); };
        EXPECT_EQ(llegir_errors_windows().error, QStringLiteral("Windows ha trigat massa a llegir els registres."));
    }
    {
        Lector l("");
        l.entorn.windows = false;
        const auto r = llegir_errors_windows();
        EXPECT_EQ(r.error, QStringLiteral("Aquesta funció només està disponible a Windows."));
        // The platform is checked before anything is launched: the error comes back and the fake
        // has recorded no request.
        EXPECT_TRUE(l.processos.peticions.empty());
    }
}

// ---- Readings that reach their limit --------------------------------------------------

struct LecturaDelRegistre {
    std::vector<EsdevenimentErrorWindows> events;
    AbastErrorsWindows abast;
    std::vector<GrupErrorsWindows> grups;
    // Returns the first match in group order. Several groups may share provider and id, such as
    // crashes of different programs, so this suits logs where the pair is unique. The pointer goes
    // into grups and is valid as long as that vector is neither changed nor destroyed.
    const GrupErrorsWindows* grup(const QString& provider, int id) const {
        for (const auto& g : grups)
            if (g.provider == provider && g.id == id) return &g;
        return nullptr;
    }
};

// The window's reading (7 days, 800) of what the fake log holds, grouped and marked as the
// window does.
LecturaDelRegistre llegir_del_registre(const proves::RegistreErrorsFals& registre) {
    Lector l("");
    // The request itself is handed to the fake log, so the days and the limit the reader put into
    // it shape the answer. The log is captured by reference and needs to outlive just this
    // function's call to the reader.
    l.processos.respondre = [&](const plataforma::PeticioProces& p) { return registre.respondre(p); };
    auto r = llegir_errors_windows(7, 800);
    EXPECT_FALSE(r.error) << r.error->toStdString();
    LecturaDelRegistre s;
    s.events = std::move(r.dades);
    // The scope must be computed with the same 800 that was requested, since that limit separates
    // events read one by one from those counted by group. It is needed before
    // marcar_recomptes_minims, which uses it to decide which counts are lower bounds.
    s.abast = abast_errors_windows(s.events, 800);
    s.grups = agrupar_errors_windows(s.events);
    marcar_patron_excepcions_aplicacions(s.grups);
    marcar_recomptes_minims(s.grups, s.abast);
    return s;
}

// A fixed present for the fake logs. Event ages and the dates expected in the texts are all
// computed from it, so results do not depend on when the tests run.
const QDateTime ARA(QDate(2026, 12, 16), QTime(22, 0));

// A disk burst fills the newest 800 and would fill 800 older ones too: the fatal WHEA 18 and
// the Kernel-Power 41 behind it are still read, and every count is of the whole period.
TEST(ErrorsWindowsLimit, UnaRafegaDeDiscNoTreuElWheaNiLaKernelPower41) {
    const auto s = llegir_del_registre(proves::rafega_disc_darrere_whea_i_kernel_power(ARA));
    const auto* whea = s.grup(QStringLiteral("Microsoft-Windows-WHEA-Logger"), 18);
    const auto* kp = s.grup(QStringLiteral("Microsoft-Windows-Kernel-Power"), 41);
    const auto* disc = s.grup(QStringLiteral("disk"), 7);
    ASSERT_TRUE(whea);
    ASSERT_TRUE(kp);
    ASSERT_TRUE(disc);
    EXPECT_EQ(whea->count, 1);
    // Six and a half days back is inside the seven-day window but far behind the newest 800
    // events, so this record can be found only through the older part of the reading.
    EXPECT_EQ(whea->last_time,
              ARA.addDays(-6).addSecs(-12 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_TRUE(whea->message.startsWith(QStringLiteral("A fatal hardware error has occurred.")));
    EXPECT_EQ(kp->count, 1);
    EXPECT_EQ(disc->count, 1728);
    EXPECT_EQ(disc->last_time, ARA.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The older events were counted by group and no group was dropped, so although the reading was
    // cut, each count is complete.
    for (const auto& g : s.grups) EXPECT_FALSE(g.count_minimum) << g.provider.toStdString();
    EXPECT_EQ(s.grups.front().provider, QStringLiteral("Microsoft-Windows-Kernel-Power"));  // critical first

    // The limit says where it stopped, and that the older events were counted by group.
    EXPECT_EQ(s.abast.events, 1730);
    ASSERT_TRUE(s.abast.tall);
    EXPECT_EQ(s.abast.anteriors, 930);
    EXPECT_FALSE(s.abast.grups_tallats);
    // The time of the 800th newest event. Twelve errors an hour, five seconds apart, put index 799
    // = 66 × 12 + 7 at 66 hours and 7 × 5 seconds before ARA.
    const QString des_de = ARA.addSecs(-66 * 3600 - 7 * 5).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(text_abast_errors_windows(s.abast), QStringLiteral("les 800 més recents, des del ") + des_de +
                                                      QStringLiteral(" · + 930 d'abans, comptats per grup"));
    EXPECT_EQ(text_esdeveniments_llegits(s.abast), QStringLiteral("1730 esdeveniments llegits"));

    // The order by score differs from the order of the groups. The critical Kernel-Power group
    // leads the list above, but here the 1728 disk errors lift that family over WHEA and
    // Kernel-Power, each with one event.
    const auto p = construir_prioritats_errors(s.grups);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].name, QStringLiteral("disk"));
    EXPECT_EQ(p[0].count, 1728);
    EXPECT_EQ(p[1].name, QStringLiteral("WHEA"));
    EXPECT_EQ(p[2].name, QStringLiteral("Kernel-Power"));
}

// 84 crashes in seven days under a DCOM flood: the application's count is of the period, not
// of the newest 800.
TEST(ErrorsWindowsLimit, BloquejosSotaUnaInundacioDcomEsCompten) {
    const auto s = llegir_del_registre(proves::bloquejos_sota_dcom(ARA));
    const auto* app = s.grup(QStringLiteral("Application Error"), 1000);
    const auto* dcom = s.grup(QStringLiteral("Microsoft-Windows-DistributedCOM"), 10016);
    ASSERT_TRUE(app);
    ASSERT_TRUE(dcom);
    EXPECT_EQ(app->count, 84);
    EXPECT_EQ(dcom->count, 1260);
    EXPECT_EQ(
        criteri_error_windows(*app).explanation,
        QStringLiteral("contoso.exe s'ha bloquejat 84 vegades amb 0xc0000005 (accés de memòria no vàlid)."));
    EXPECT_EQ(resum_huma_error_windows(*app),
              QStringLiteral("contoso.exe · 84 bloquejos · 0xc0000005 (accés de memòria no vàlid)"));
    EXPECT_EQ(criteri_error_windows(*dcom).label, CRITERI_ERRORS_BAIXA);
    // 84 crashes and 1260 DCOM records make 1344 events, so 544 lie behind the newest 800. The
    // crashes still rank first: the table's formula would give them about 48 + 3 + 9.65 = 60.65,
    // against 3 + 15.5 = 18.5 for the flood.
    EXPECT_EQ(s.abast.events, 1344);
    const auto p = construir_prioritats_errors(s.grups);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].name, QStringLiteral("contoso.exe"));
    EXPECT_EQ(p[0].count, 84);
    EXPECT_EQ(p[1].count, 1260);
}

// A Catalan or German Windows translates the message but not the event's values: the crashes
// merge by application and code whatever the language, as the English control does.
TEST(ErrorsWindowsIdiomes, ElsBloquejosEsJutgenPelsValorsDeLEsdeveniment) {
    for (const char* idioma : {"en", "ca", "de"}) {
        SCOPED_TRACE(idioma);
        const auto s = llegir_del_registre(proves::tres_programes_sota_dcom(ARA, idioma));
        // The pointers refer to groups inside s, which is const and lives to the end of the
        // iteration. Group order is kept, so the names and counts below can be compared by
        // position, with the larger counts first.
        std::vector<const GrupErrorsWindows*> bloquejos;
        for (const auto& g : s.grups)
            if (g.provider == QLatin1StringView("Application Error")) bloquejos.push_back(&g);
        ASSERT_EQ(bloquejos.size(), 3u);
        const char* noms[] = {"Editor.exe", "Joc.exe", "Navegador.exe"};
        const int comptes[] = {30, 30, 24};
        for (size_t i = 0; i < 3; ++i) {
            const GrupErrorsWindows& g = *bloquejos[i];
            EXPECT_EQ(familia_error_windows(g).name, QString::fromLatin1(noms[i]));
            EXPECT_EQ(g.count, comptes[i]);
            // The count is an optional, and comparing it directly with 3 also fails when the mark
            // is missing.
            EXPECT_EQ(g._cross_app_count, 3);
            const auto c = criteri_error_windows(g);
            EXPECT_EQ(c.label, CRITERI_ERRORS_REVISAR);
            EXPECT_EQ(c.explanation, QStringLiteral("La mateixa excepció 0xc0000409 apareix en 3 aplicacions "
                                                    "diferents; ja no sembla un problema aïllat d'una sola aplicació."));
            EXPECT_EQ(resum_huma_error_windows(g),
                      QStringLiteral("%1 · %2 bloquejos · 0xc0000409 (protecció de seguretat / corrupció de memòria "
                                     "detectada)")
                          .arg(QString::fromLatin1(noms[i]))
                          .arg(comptes[i]));
            // This overload takes the whole group and so can use the values the event carries.
            // Version and module must be the same in all three languages, which reading the
            // translated message could not ensure.
            const auto d = extreure_detalls_application_error(g);
            EXPECT_EQ(d.app_version, QStringLiteral("2.4.1.0"));
            EXPECT_EQ(d.module, QStringLiteral("ntdll.dll"));
        }
        const auto p = construir_prioritats_errors(s.grups);
        ASSERT_EQ(p.size(), 4u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(p[i].area, QStringLiteral("Aplicacions"));
            EXPECT_EQ(p[i].name, QString::fromLatin1(noms[i]));
        }
        EXPECT_EQ(p[3].area, QStringLiteral("DCOM"));
    }
}

// The message's markers stand in only for a value the event lacks; a hang names its application
// by its own values too.
TEST(ErrorsWindowsIdiomes, ValorsDeLEsdevenimentIMarcadorsDeReserva) {
    // The fields are application, version, module and exception, in that order. The code is given
    // the way an event may carry it, in capitals and without a prefix, and has to come out as
    // 0xc0000005. The message names another program and another code, so a wrong precedence shows
    // at once.
    CampsAplicacio camps{QStringLiteral("Joc.exe"), QStringLiteral("1.2"), QStringLiteral("d3d11.dll"),
                         QStringLiteral("C0000005")};
    const QString angles = crash(QStringLiteral("Altre.exe"), QStringLiteral("0xc0000409"));
    auto d = extreure_detalls_application_error(camps, angles);
    EXPECT_EQ(d.app, QStringLiteral("Joc.exe"));
    EXPECT_EQ(d.exception, QStringLiteral("0xc0000005"));
    // An empty code and an application made of spaces both count as missing, and each is then
    // taken from the message separately.
    camps.exception.clear();
    camps.app = QStringLiteral("  ");
    d = extreure_detalls_application_error(camps, angles);
    EXPECT_EQ(d.app, QStringLiteral("Altre.exe"));
    EXPECT_EQ(d.exception, QStringLiteral("0xc0000409"));
    // No value and a message without the English or Spanish markers: nothing made up.
    d = extreure_detalls_application_error(CampsAplicacio{},
                                           QStringLiteral("Ausnahmecode: 0xc0000409\r\nName der fehlerhaften "
                                                          "Anwendung: Joc.exe"));
    EXPECT_FALSE(d.app);
    EXPECT_FALSE(d.exception);
    // A value that is not hexadecimal is discarded instead of being shown as a code, and the empty
    // message offers nothing in its place.
    camps.exception = QStringLiteral("codi");  // not a code
    EXPECT_EQ(extreure_detalls_application_error(camps, QString()).exception, std::nullopt);

    proves::RegistreErrorsFals registre;
    registre.ara = ARA;
    // Application Hang 1002: AppName, AppVersion, ProcessId, StartTime, TerminationTime,
    // ExeFileName, ReportId, PackageFullName, PackageRelativeAppId, HangType.
    for (const char* app : {"Lightroom.exe", "Lightroom.exe", "Word.exe"})
        registre.events.push_back(
            {ARA.addSecs(-3600),
             1002,
             2,
             QStringLiteral("Error"),
             QStringLiteral("Application Hang"),
             QStringLiteral("Application"),
             QStringLiteral("El programa %1 versió 10.1.0.10 ha deixat d'interactuar amb "
                            "el Windows i s'ha tancat.")
                 .arg(QString::fromLatin1(app)),
             {QString::fromLatin1(app), QStringLiteral("10.1.0.10"), QStringLiteral("12c"),
              QStringLiteral("01d6d2987e67eaa7"), QStringLiteral("25"),
              QStringLiteral("C:\\Programs\\") + QString::fromLatin1(app),
              QStringLiteral("00000000-0000-0000-0000-000000000000"), QString(), QString(),
              QStringLiteral("Unknown")}});
    const auto s = llegir_del_registre(registre);
    // Three hangs at the same moment form two groups, since the application taken from the event's
    // first value is part of the key. A hang has no exception code, so none is reported for it.
    ASSERT_EQ(s.grups.size(), 2u);
    EXPECT_EQ(s.grups[0].count, 2);  // the hangs, by application
    EXPECT_EQ(extreure_detalls_application_error(s.grups[0]).app, QStringLiteral("Lightroom.exe"));
    EXPECT_EQ(extreure_detalls_application_error(s.grups[0]).exception, std::nullopt);
    EXPECT_EQ(familia_error_windows(s.grups[0]).name, QStringLiteral("Lightroom.exe"));
    EXPECT_EQ(familia_error_windows(s.grups[1]).name, QStringLiteral("Word.exe"));
}

// Exactly the limit is a whole reading: the script printed no older event, so nothing was cut;
// one more is a cut, said with its older event.
TEST(ErrorsWindowsLimit, ExactamentElLimitEsUnaLecturaSencera) {
    for (const int n : {800, 801}) {
        SCOPED_TRACE(n);
        proves::RegistreErrorsFals registre;
        registre.ara = ARA;
        // Events are one minute apart with the newest first, so the 800 newest span 799 minutes
        // and the event at index 800, when there is one, is the one left behind.
        for (int i = 0; i < n; ++i) registre.events.push_back(proves::dcom_10016(ARA.addSecs(-i * 60)));
        const auto s = llegir_del_registre(registre);
        EXPECT_EQ(s.abast.events, n);
        EXPECT_EQ(s.abast.anteriors, n - 800);
        if (n == 800) {
            EXPECT_FALSE(s.abast.tall);
            // A whole reading needs no remark about its reach, so the text is empty and the count
            // in the last check stands without "almenys".
            EXPECT_EQ(text_abast_errors_windows(s.abast), QString());
        } else {
            EXPECT_EQ(text_abast_errors_windows(s.abast),
                      QStringLiteral("les 800 més recents, des del ") +
                          ARA.addSecs(-799 * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                          QStringLiteral(" · + 1 d'abans, comptats per grup"));
        }
        EXPECT_EQ(text_esdeveniments_llegits(s.abast), QStringLiteral("%1 esdeveniments llegits").arg(n));
    }
}

// Behind the newest 800, more groups than the limit: the gravest are kept whatever their
// count, and a count that may have lost its older events reads as a lower bound.
TEST(ErrorsWindowsLimit, MesGrupsQueElLimitDonenRecomptesMinims) {
    const auto r = proves::mes_grups_anteriors_que_el_limit(ARA);
    const auto s = llegir_del_registre(r);
    const auto* kp = s.grup(QStringLiteral("Microsoft-Windows-Kernel-Power"), 41);
    ASSERT_TRUE(kp);
    EXPECT_EQ(kp->count, 1);
    EXPECT_FALSE(kp->count_minimum);  // its older events were counted
    const auto* app = s.grup(QStringLiteral("Application Error"), 1000);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->count, 3);
    // Its 3 crashes are among the newest events and no older group for it came back. Since groups
    // were dropped, older crashes may exist, and the count turns into "3+" or "almenys 3" in each
    // of the texts checked below.
    EXPECT_TRUE(app->count_minimum);
    EXPECT_EQ(text_recompte(app->count, app->count_minimum), QStringLiteral("3+"));
    EXPECT_EQ(
        criteri_error_windows(*app).explanation,
        QStringLiteral(
            "contoso.exe s'ha bloquejat almenys 3 vegades amb 0xc0000005 (accés de memòria no vàlid)."));
    EXPECT_EQ(resum_huma_error_windows(*app),
              QStringLiteral("contoso.exe · almenys 3 bloquejos · 0xc0000005 (accés de memòria no vàlid)"));
    EXPECT_TRUE(s.abast.grups_tallats);
    // One DCOM group, one Kernel-Power group and 798 single-event sources fill exactly the 800
    // groups allowed. Their events add up to 3 + 1 + 798 = 802, and with the newest 800 the total
    // is 1602, itself a lower bound.
    EXPECT_EQ(s.abast.anteriors, 802);  // 3 DCOM, the Kernel-Power 41 and 798 sources of one
    EXPECT_EQ(text_esdeveniments_llegits(s.abast), QStringLiteral("almenys 1602 esdeveniments llegits"));
    EXPECT_TRUE(text_abast_errors_windows(s.abast).endsWith(
        QStringLiteral(" · + almenys 802 d'abans, comptats en els 800 grups de més prioritat")));
    // A copy of the same crash group with its mark removed joins the marked one in a single
    // family. The family must carry the mark, because a sum with one uncertain part is uncertain
    // as a whole.
    auto sense_marca = *app;
    sense_marca.count_minimum = false;
    auto repetit = grup(QStringLiteral("Proveidor"), 5, 12);
    repetit.count_minimum = true;
    EXPECT_EQ(criteri_error_windows(repetit).explanation,
              QStringLiteral("S'ha repetit almenys 12 vegades en el període analitzat."));
    const auto p = construir_prioritats_errors({sense_marca, repetit, *app});
    for (const auto& f : p) EXPECT_TRUE(f.count_minimum) << f.name.toStdString();
}

// The reading of a fake log with the given limit, grouped and marked as the window does.
std::vector<GrupErrorsWindows> grups_del_registre(const proves::RegistreErrorsFals& registre, int maxim) {
    Lector l("");
    l.processos.respondre = [&](const plataforma::PeticioProces& p) { return registre.respondre(p); };
    auto r = llegir_errors_windows(7, maxim);
    EXPECT_FALSE(r.error);
    auto grups = agrupar_errors_windows(r.dades);
    marcar_patron_excepcions_aplicacions(grups);
    return grups;
}

// Finds a group by provider and by the application extracted from it, comparing the name exactly,
// capitals included. A group without an application matches no name. The pointer refers into the
// caller's vector, so the argument must be a vector that outlives it, not a temporary.
const GrupErrorsWindows* amb_app(const std::vector<GrupErrorsWindows>& grups, const QString& provider,
                                 const QString& app) {
    for (const auto& g : grups)
        if (g.provider == provider && extreure_detalls_application_error(g).app == app) return &g;
    return nullptr;
}

// A USB disk's burst of five days and the system disk's three errors of the last hour are two
// groups, each with its own count, whether the older ones reach the window one by one or by
// the script's groups.
TEST(ErrorsWindowsAgrupar, CadaDiscEsUnGrup) {
    for (const char* idioma : {"en", "ca"}) {
        // The log holds 50 + 3 = 53 errors. With a limit of 800 they all arrive one by one; with
        // 50, the three oldest arrive counted by group and must join the group of the same disk,
        // so both limits expect the same counts.
        for (int maxim : {800, 50}) {
            SCOPED_TRACE(std::string(idioma) + " " + std::to_string(maxim));
            const auto registre = proves::usb_i_disc_del_sistema(ARA, idioma);
            const auto grups = grups_del_registre(registre, maxim);
            ASSERT_EQ(grups.size(), 2u);
            EXPECT_EQ(grups[0].device, QStringLiteral("\\Device\\Harddisk1\\DR1"));
            EXPECT_EQ(grups[0].count, 50);
            EXPECT_EQ(grups[1].device, QStringLiteral("\\Device\\Harddisk0\\DR0"));
            EXPECT_EQ(grups[1].count, 3);
            EXPECT_TRUE(
                resum_huma_error_windows(grups[0]).startsWith(QStringLiteral("\\Device\\Harddisk1\\DR1 · ")));
            // One family for the source: the investigation tells the disks apart.
            const auto p = construir_prioritats_errors(grups);
            ASSERT_EQ(p.size(), 1u);
            // The ranking adds both disks up, 50 + 3 = 53, because the device separates groups but
            // not families.
            EXPECT_EQ(p[0].count, 53);
        }
    }
}

// Hangs in a German Windows are named and counted by the application they carry, and each
// program is a priority of its own.
TEST(ErrorsWindowsIdiomes, LesPenjadesEsNomenenICompten) {
    for (const char* idioma : {"de", "en"}) {
        SCOPED_TRACE(idioma);
        proves::RegistreErrorsFals registre;
        registre.ara = ARA;
        // 20 hangs of one program 3000 seconds apart and 5 of another 7000 seconds apart. The
        // extra 60 seconds keep the two series from ever sharing a time, and all of them fit
        // within the newest 800.
        for (int i = 0; i < 20; ++i)
            registre.events.push_back(
                proves::penjada(ARA.addSecs(-i * 3000), QStringLiteral("WINWORD.EXE"), idioma));
        for (int i = 0; i < 5; ++i)
            registre.events.push_back(
                proves::penjada(ARA.addSecs(-i * 7000 - 60), QStringLiteral("Lightroom.exe"), idioma));
        const auto grups = grups_del_registre(registre, 800);
        ASSERT_EQ(grups.size(), 2u);
        const auto* word = amb_app(grups, QStringLiteral("Application Hang"), QStringLiteral("WINWORD.EXE"));
        ASSERT_TRUE(word);
        EXPECT_EQ(word->count, 20);
        // A hang has its own wording, "ha deixat de respondre", in place of the crash sentence,
        // and its summary shows no code.
        EXPECT_EQ(criteri_error_windows(*word).explanation,
                  QStringLiteral("WINWORD.EXE ha deixat de respondre 20 vegades."));
        EXPECT_EQ(resum_huma_error_windows(*word), QStringLiteral("WINWORD.EXE · no respon · 20 vegada/es"));
        const auto p = construir_prioritats_errors(grups);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].name, QStringLiteral("WINWORD.EXE"));
        EXPECT_EQ(p[0].count, 20);
        EXPECT_EQ(p[1].name, QStringLiteral("Lightroom.exe"));
        EXPECT_EQ(p[1].count, 5);
    }
}

// .NET Runtime 1026 names its application on its value's first line, in the runtime's language;
// the 0xe0434352 every unhandled .NET exception ends with is no cause shared by three programs.
TEST(ErrorsWindowsIdiomes, ExcepcionsDotNetPerAplicacioSenseCausaCompartida) {
    for (const char* idioma : {"en", "de"}) {
        SCOPED_TRACE(idioma);
        proves::RegistreErrorsFals registre;
        registre.ara = ARA;
        int k = 0;
        for (const char* nom : {"Editor.exe", "Joc.exe", "Navegador.exe"}) {
            const QString app = QString::fromLatin1(nom);
            // The programs get 1, 2 and 3 pairs of records in turn, each pair being a runtime
            // record one second before the crash it belongs to. Different counts reveal a group
            // that took events from the wrong program.
            for (int i = 0; i <= k; ++i) {
                registre.events.push_back(
                    proves::excepcio_dotnet(ARA.addSecs(-k * 600 - i * 60 - 1), app, idioma));
                registre.events.push_back(proves::bloqueig_aplicacio(ARA.addSecs(-k * 600 - i * 60), app,
                                                                     idioma, QStringLiteral("e0434352")));
            }
            ++k;
        }
        const auto grups = grups_del_registre(registre, 800);
        // Three programs times two providers. The provider stays in the group key, so a program's
        // runtime records and its crashes are merged later, when families are built.
        ASSERT_EQ(grups.size(), 6u);
        const auto* runtime = amb_app(grups, QStringLiteral(".NET Runtime"), QStringLiteral("Navegador.exe"));
        ASSERT_TRUE(runtime);
        EXPECT_EQ(runtime->count, 3);
        EXPECT_EQ(criteri_error_windows(*runtime).explanation,
                  QStringLiteral("Navegador.exe ha acabat 3 vegades per una excepció .NET no gestionada."));
        const auto* crash = amb_app(grups, QStringLiteral("Application Error"), QStringLiteral("Joc.exe"));
        ASSERT_TRUE(crash);
        // Three programs share the code, which would earn the mark for any ordinary exception.
        // Leaving this one out keeps the label at VIGILAR and the text free of a common cause.
        EXPECT_FALSE(crash->_cross_app_count);
        const auto c = criteri_error_windows(*crash);
        EXPECT_EQ(c.label, CRITERI_ERRORS_VIGILAR);
        EXPECT_FALSE(c.explanation.contains(QStringLiteral("aplicacions diferents")));
        const auto p = construir_prioritats_errors(grups);
        ASSERT_EQ(p.size(), 3u);  // one per program, each with its crash and its runtime record
        for (const auto& f : p) EXPECT_EQ(f.ids, (std::vector<int>{1000, 1026})) << f.name.toStdString();
    }
}

// A crash that carries no value and whose message has no marker Vardel reads says so, and is
// joined to no other: three of one program and two of another are five crashes of programs
// unknown, never one program's five, neither among the newest events nor among the older ones
// the script counts by group.
TEST(ErrorsWindowsIdiomes, UnBloqueigSensePropietatsNoEsDonaUnNom) {
    for (const char* idioma : {"de", "ca"}) {
        for (const bool anteriors : {false, true}) {
            SCOPED_TRACE(std::string(idioma) + (anteriors ? " anteriors" : " recents"));
            proves::RegistreErrorsFals registre;
            registre.ara = ARA;
            for (int i = 0; i < 5; ++i) {
                auto e =
                    proves::bloqueig_aplicacio(ARA.addSecs(-3600 - i * 600),
                                               QString::fromLatin1(i < 3 ? "Editor.exe" : "Joc.exe"), idioma);
                // Without the values, all that is left is a German or Catalan message, which the
                // marker search does not understand. Three events belong to one program and two to
                // another, but nothing in them lets the code know.
                e.propietats.clear();
                registre.events.push_back(e);
            }
            // Newer errors that fill the newest 50: the crashes come counted by group.
            if (anteriors)
                for (int i = 0; i < 50; ++i) registre.events.push_back(proves::dcom_10016(ARA.addSecs(-i)));
            auto grups = grups_del_registre(registre, 50);
            // Drops the DCOM group when there is one, so the same expectations hold for both
            // variants.
            std::erase_if(grups, [](const GrupErrorsWindows& g) { return g.id != 1000; });
            ASSERT_EQ(grups.size(), 5u);
            for (const auto& g : grups) {
                EXPECT_EQ(g.count, 1);
                EXPECT_EQ(familia_error_windows(g).name, QStringLiteral("Aplicació no identificada"));
                EXPECT_EQ(criteri_error_windows(g).explanation,
                          QStringLiteral(
                              "Un bloqueig d'una aplicació que Windows no ha identificat a l'esdeveniment."));
                EXPECT_EQ(resum_huma_error_windows(g),
                          QStringLiteral("Aplicació no identificada · 1 bloqueig"));
            }
            // The ranking does gather the five under one "unidentified" entry, and its explanation
            // warns that they may be different programs, so the total of 5 is not read as one
            // program failing repeatedly.
            const auto p = construir_prioritats_errors(grups);
            ASSERT_EQ(p.size(), 1u);
            EXPECT_EQ(p[0].count, 5);
            EXPECT_EQ(p[0].explanation,
                      QStringLiteral("Windows no ha identificat l'aplicació en aquests esdeveniments; "
                                     "poden ser programes diferents."));
        }
    }
}

// The System log's record of a bugcheck is read by its stop code, in any language, one group
// per code.
TEST(ErrorsWindowsIdiomes, LAturadaGreuEsNomenaPelSeuCodi) {
    for (const char* idioma : {"en", "de", "ca"}) {
        SCOPED_TRACE(idioma);
        proves::RegistreErrorsFals registre;
        registre.ara = ARA;
        // Two stops with one code and a newer one with another. The older code has the larger
        // count and so comes first, which the indexes below rely on.
        registre.events.push_back(
            proves::aturada_greu(ARA.addDays(-2), QStringLiteral("0x0000009f"), idioma));
        registre.events.push_back(
            proves::aturada_greu(ARA.addDays(-1), QStringLiteral("0x0000009f"), idioma));
        registre.events.push_back(
            proves::aturada_greu(ARA.addSecs(-600), QStringLiteral("0x000000d1"), idioma));
        for (int maxim : {800, 50}) {
            // A copy is extended so that the DCOM records do not leak into the next limit. They
            // reach back 49 × 5 = 245 seconds, less than the 600 of the newest stop, so with a
            // limit of 50 all three stops are read through the script's groups.
            auto extra = registre;
            if (maxim == 50)
                for (int i = 0; i < 50; ++i) extra.events.push_back(proves::dcom_10016(ARA.addSecs(-i * 5)));
            const auto grups = grups_del_registre(extra, maxim);
            std::vector<const GrupErrorsWindows*> aturades;
            for (const auto& g : grups)
                if (es_bugcheck(g.provider, g.id)) aturades.push_back(&g);
            // DCOM groups have been filtered out by es_bugcheck, leaving one group per stop code
            // whichever way the events arrived.
            ASSERT_EQ(aturades.size(), 2u);
            EXPECT_EQ(aturades[0]->count, 2);
            EXPECT_EQ(codi_aturada(aturades[0]->bugcheck), QStringLiteral("0x0000009f"));
            EXPECT_EQ(resum_huma_error_windows(*aturades[0]),
                      QStringLiteral("Aturada greu (pantalla blava) · codi d'aturada 0x0000009f"));
            const auto c = criteri_error_windows(*aturades[1]);
            EXPECT_EQ(c.label, CRITERI_ERRORS_REVISAR);
            EXPECT_EQ(c.explanation,
                      QStringLiteral("Windows s'ha reiniciat després d'una aturada greu (pantalla blava) "
                                     "amb el codi d'aturada 0x000000d1."));
            EXPECT_EQ(familia_error_windows(*aturades[1]).area, QStringLiteral("Sistema"));
        }
    }
}

// Exactly as many older groups as the limit, all printed, are a whole count; one more is a cut,
// which only the script can tell.
TEST(ErrorsWindowsLimit, ElLimitDeGrupsElDiuElScript) {
    for (int n : {800, 801}) {
        SCOPED_TRACE(n);
        proves::RegistreErrorsFals registre;
        registre.ara = ARA;
        // These fill the newest 800 and reach back 799 minutes, a little over 13 hours. The
        // sources added next start two days back, so each is an older event and, with its own
        // provider name, a group of its own.
        for (int i = 0; i < 800; ++i) registre.events.push_back(proves::dcom_10016(ARA.addSecs(-i * 60)));
        for (int i = 0; i < n; ++i) {
            auto e = proves::dcom_10016(ARA.addDays(-2).addSecs(-i * 60));
            e.provider_name = QStringLiteral("Proveidor-%1").arg(i);
            e.id = 1;
            registre.events.push_back(e);
        }
        const auto s = llegir_del_registre(registre);
        // Both cases return 800 older groups and 1600 events, so the counts cannot reveal whether
        // something was dropped. For 801 the flag has to come from the script, and it turns the
        // totals into "almenys".
        EXPECT_EQ(s.abast.grups_tallats, n > 800);
        EXPECT_EQ(text_esdeveniments_llegits(s.abast),
                  n > 800 ? QStringLiteral("almenys 1600 esdeveniments llegits")
                          : QStringLiteral("1600 esdeveniments llegits"));
        EXPECT_TRUE(text_abast_errors_windows(s.abast).endsWith(
            n > 800 ? QStringLiteral(" · + almenys 800 d'abans, comptats en els 800 grups de més "
                                     "prioritat")
                    : QStringLiteral(" · + 800 d'abans, comptats per grup")))
            << text_abast_errors_windows(s.abast).toStdString();
    }
}

}  // namespace
}  // namespace vardel
