/*
 * Checks how the Windows Update history is read and how a file left pending is investigated, with
 * the operating system replaced by fakes. A test that launches commands builds a fixture first,
 * sets the lambda that answers them, calls the function under test and then reads the recorded
 * requests back. The investigation tests also create real files in a temporary directory, so
 * existence, size, hash and links come from the disk while PowerShell and tasklist answers are
 * canned. Recorded requests pile up during a test unless it clears them, so checks look at the
 * last one or compare counts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "health/actualitzacions.h"
#include "health/actualitzacions_vista.h"
#include "suport_salut.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

// The order of the members matters. The fakes are declared before the substitutions built from
// them, so they are constructed first and, as C++ destroys members in reverse, outlive them. With
// the order swapped, a substitution would be given a fake that does not exist yet and would still
// be in place after that fake was gone.
struct Windows {
    EntornFals entorn;
    ProcessosFals processos;
    RellotgeFix rellotge;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
    SubstitucioRellotge s3{rellotge};
};

}  // namespace

TEST(HistorialWindowsUpdate, EntradesDelFixtureEnLOrdreDeLAgent) {
    Windows w;
    // The request is ignored, so whatever command is launched gets the same output. The test
    // therefore has to inspect the recorded request separately to know what was really asked.
    w.processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(0, fixture(QStringLiteral("health/historial_wu.json")));
    };
    const auto r = llegir_historial_windows_update();
    EXPECT_EQ(r.error, std::nullopt);
    // An ASSERT and not an EXPECT, because the lines below index up to position 4 and would read
    // past the end of a shorter vector.
    ASSERT_EQ(r.dades.size(), 5u);
    const EntradaHistorialActualitzacio& fallada = r.dades[0];
    EXPECT_EQ(fallada.date_raw, QStringLiteral("2026-12-14T07:45:10.0000000Z"));
    ASSERT_TRUE(fallada.date.has_value());
    EXPECT_EQ(fallada.date->desplacament, 0);
    EXPECT_EQ(fallada.result_code, 4);
    EXPECT_EQ(fallada.result_text, QStringLiteral("Fallada"));
    EXPECT_EQ(fallada.criterion, QStringLiteral("REVISAR"));
    // The code is compared in its hexadecimal form, which does not depend on whether the number
    // was stored as signed or unsigned.
    EXPECT_EQ(_hresult_hex(fallada.hresult), QStringLiteral("0x80240017"));
    EXPECT_EQ(fallada.operation_text, QStringLiteral("Instal·lació"));
    EXPECT_EQ(fallada.client, QStringLiteral("UpdateOrchestrator"));
    EXPECT_EQ(fallada.update_id, QStringLiteral("8e3c9f1a-2b7d-4c55-9a61-0f2e4d8b7c10"));
    EXPECT_EQ(fallada.revision, 1);
    EXPECT_EQ(fallada.history_total, 5);
    EXPECT_EQ(r.dades[2].title,
              QStringLiteral("Aktualizacja systemu Windows 7 dla komputerów z procesorami x64 (KB2607047)"));
    EXPECT_EQ(_hresult_hex(r.dades[2].hresult), QStringLiteral("0x80242014"));
    // A missing revision stays nullopt, while the entry at index 3 has a revision of 0. The two
    // must not be merged: zero is a value that was read, nullopt means there was none.
    EXPECT_EQ(r.dades[2].revision, std::nullopt);
    EXPECT_EQ(r.dades[2].criterion, QStringLiteral("VIGILAR"));
    // An entry without a usable date is kept with an empty date, so the list still has five
    // elements and the later ones keep their positions.
    EXPECT_EQ(r.dades[3].date, std::nullopt);
    EXPECT_EQ(r.dades[3].operation_text, QStringLiteral("Desinstal·lació"));
    EXPECT_EQ(r.dades[3].criterion, QStringLiteral("BAIXA PRIORITAT"));
    EXPECT_EQ(r.dades[3].revision, 0);
    // Codes without a known label keep their number in the text, here 7 and 3, so the reader still
    // sees what was returned. The criterion then falls to INFO INCOMPLETA, and the absent HRESULT
    // is shown as a dash.
    EXPECT_EQ(r.dades[4].result_text, QStringLiteral("Resultat 7"));
    EXPECT_EQ(r.dades[4].operation_text, QStringLiteral("Operació 3"));
    EXPECT_EQ(r.dades[4].criterion, QStringLiteral("INFO INCOMPLETA"));
    EXPECT_EQ(_hresult_hex(r.dades[4].hresult), QStringLiteral("—"));

    // Only the history is asked for, its dates leave marked as UTC, the limit is 300.
    ASSERT_EQ(w.processos.peticions.size(), 1u);
    const plataforma::PeticioProces& p = w.processos.peticions[0];
    EXPECT_EQ(p.args[0], "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_EQ(p.limit, std::chrono::seconds(45));
    const std::string script = script_de(p);
    EXPECT_NE(script.find("[Console]::OutputEncoding"), std::string::npos);
    EXPECT_NE(script.find("QueryHistory(0,$n)"), std::string::npos);
    EXPECT_NE(script.find("[Math]::Min($total,300)"), std::string::npos);
    EXPECT_NE(script.find("[DateTimeKind]::Utc"), std::string::npos);
    // The script has to remain a pure reading of the history, so words that would search,
    // download, install or write to the registry must not appear in it. The match is on plain text
    // and is case sensitive. The parenthesis in "Search(" forbids the call but still allows a
    // longer name such as a searcher object.
    for (const char* prohibit : {"Search(", "Download", "Install", "Set-ItemProperty", "New-ItemProperty"}) {
        EXPECT_EQ(script.find(prohibit), std::string::npos) << prohibit;
    }
}

TEST(HistorialWindowsUpdate, LimitsUnaEntradaSolaIHistorialBuit) {
    Windows w;
    std::string resposta = fixture(QStringLiteral("health/historial_wu_un.json"));
    // The lambda holds resposta by reference, so assigning a new text to it later changes the next
    // answer without installing another lambda.
    w.processos.respondre = [&resposta](const plataforma::PeticioProces&) { return acabat(0, resposta); };
    // The requested limit is clamped before it goes into the script: 0 becomes 1 and 5000 becomes
    // 1000. The number is visible only in the script text, since the fake returns one entry
    // whatever is asked.
    const auto un = llegir_historial_windows_update(0);
    ASSERT_EQ(un.dades.size(), 1u);
    EXPECT_EQ(un.dades[0].title, QStringLiteral("Una"));
    EXPECT_NE(script_de(w.processos.peticions.back()).find("[Math]::Min($total,1)"), std::string::npos);
    (void)llegir_historial_windows_update(5000);
    EXPECT_NE(script_de(w.processos.peticions.back()).find("[Math]::Min($total,1000)"), std::string::npos);
    // Text is accepted as a limit too. What is not a number gives the default of 300, whereas a
    // number out of range is clamped, so "-4" gives 1 and not 300.
    EXPECT_EQ(_limit_historial(QStringLiteral("molts")), 300);
    EXPECT_EQ(_limit_historial(QStringLiteral("-4")), 1);
    EXPECT_EQ(_limit_historial(QStringLiteral("42")), 42);

    resposta = fixture(QStringLiteral("health/historial_wu_buit.json"));
    const auto buit = llegir_historial_windows_update();
    // A history that was read and has no entries gives an empty list and no error. The caller can
    // tell it from a failed read, which also has an empty list, only by looking at error.
    EXPECT_TRUE(buit.dades.empty());
    EXPECT_EQ(buit.error, std::nullopt);
    // The script prints its object or fails: nothing back is no history read, never an empty one.
    resposta.clear();
    EXPECT_EQ(llegir_historial_windows_update().error, TEXT_POWERSHELL_SENSE_RESPOSTA);
}

TEST(HistorialWindowsUpdate, UnaFalladaDinsDelScriptEsUnErrorMaiUnHistorialBuit) {
    Windows w;
    struct Cas {
        plataforma::ResultatProces resposta;
        const char* error;
    };
    // The cases fix which reason wins. A timeout or a failed start has its own sentence; with a
    // nonzero code the error text is used, without its final line break, and if there is none the
    // code is named. JSON on standard output does not rescue a run that ended with 1. In the last
    // case the JSON is valid and the code is 0, but the top level is an array instead of an
    // object.
    const Cas casos[] = {
        {temps_esgotat(), "Windows ha trigat massa a llegir l'historial d'actualitzacions."},
        {no_iniciat("Accés denegat"), "No s'ha pogut iniciar powershell.exe: Accés denegat"},
        {acabat(1, "",
                "Windows Update no ha pogut donar l'historial: El servei no s'ha iniciat. (0x80070422)\r\n"),
         "Windows Update no ha pogut donar l'historial: El servei no s'ha iniciat. (0x80070422)"},
        {acabat(1, "{\"TotalHistoryCount\":1}\r\n"), "PowerShell ha retornat el codi 1."},
        {acabat(3, ""), "PowerShell ha retornat el codi 3."},
        {acabat(0, "[{\"Date\":\"\"}]"), "Windows Update ha retornat un format inesperat."},
    };
    for (const Cas& c : casos) {
        w.processos.respondre = [&c](const plataforma::PeticioProces&) { return c.resposta; };
        const auto r = llegir_historial_windows_update();
        EXPECT_TRUE(r.dades.empty());
        EXPECT_EQ(r.error, QString::fromUtf8(c.error));
    }
    // The JSON is cut short, so parsing itself fails, unlike the valid array above. Only the fixed
    // start of the message is compared, which leaves the detail after the colon free to change.
    w.processos.respondre = [](const plataforma::PeticioProces&) { return acabat(0, "{\"Entries\":"); };
    const auto r = llegir_historial_windows_update();
    ASSERT_TRUE(r.error.has_value());
    EXPECT_TRUE(
        r.error->startsWith(QStringLiteral("No s'ha pogut interpretar l'historial de Windows Update: ")));

    // The lambda still answers with broken JSON, so receiving this other error shows that the
    // platform check takes precedence over interpreting any answer.
    w.entorn.windows = false;
    EXPECT_EQ(llegir_historial_windows_update().error,
              QStringLiteral("Aquesta funció només està disponible a Windows."));
}

TEST(HistorialWindowsUpdate, TextsHresultCriterisIResum) {
    // The same HRESULT can arrive signed or unsigned, and both must print alike. Taking the low 32
    // bits of -2145124329 is adding 4294967296, which gives 2149842967, or 0x80240017. Zero is
    // printed with its eight digits, because it is a value and not an absence.
    EXPECT_EQ(_hresult_hex(std::optional<long long>(-2145124329)), QStringLiteral("0x80240017"));
    EXPECT_EQ(_hresult_hex(std::optional<long long>(2149842967LL)), QStringLiteral("0x80240017"));
    EXPECT_EQ(_hresult_hex(std::optional<long long>(-1)), QStringLiteral("0xFFFFFFFF"));
    EXPECT_EQ(_hresult_hex(std::optional<long long>(0)), QStringLiteral("0x00000000"));
    EXPECT_EQ(_hresult_hex(std::nullopt), QStringLiteral("—"));
    // Text that is not a whole number is returned as it came, while text holding an integer goes
    // through the same 32-bit conversion: "-2145116140" becomes 0x80242014.
    EXPECT_EQ(_hresult_hex(QStringLiteral("1.5")), QStringLiteral("1.5"));
    EXPECT_EQ(_hresult_hex(QStringLiteral("-2145116140")), QStringLiteral("0x80242014"));

    EXPECT_EQ(_wua_result_text(QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(_wua_result_text(QStringLiteral(" ")), QStringLiteral("—"));
    EXPECT_EQ(_wua_result_text(3), QStringLiteral("Correcta amb errors"));
    EXPECT_EQ(_wua_operation_text(QStringLiteral("")), QStringLiteral("—"));

    // The known codes run from 0 to 5. Anything outside, above as 7 or below as -1, must end as
    // INFO INCOMPLETA and not be taken for a good or a failed update.
    const std::pair<long long, const char*> criteris[] = {
        {2, "BÉ"},      {3, "VIGILAR"}, {4, "REVISAR"},         {5, "BAIXA PRIORITAT"},
        {0, "VIGILAR"}, {1, "VIGILAR"}, {7, "INFO INCOMPLETA"}, {-1, "INFO INCOMPLETA"}};
    std::vector<EntradaHistorialActualitzacio> entrades;
    for (const auto& [codi, criteri] : criteris) {
        EntradaHistorialActualitzacio e;
        e.result_code = codi;
        EXPECT_EQ(criteri_actualitzacio_vardel(e), QString::fromUtf8(criteri)) << codi;
    }
    // The counts expected below come from this list: the two 2s are successes, 3 and 0 are the two
    // warnings, 4 is the failure and 5 is the aborted one. That makes 2 + 2 + 1 + 1 = 6, so no
    // entry is lost or counted twice.
    for (long long codi : {2, 2, 3, 4, 5, 0}) {
        EntradaHistorialActualitzacio e;
        e.result_code = codi;
        entrades.push_back(e);
    }
    const ResumActualitzacions r = resum_actualitzacions_vardel(entrades);
    EXPECT_EQ(r.total, 6);
    EXPECT_EQ(r.success, 2);
    EXPECT_EQ(r.warnings, 2);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.aborted, 1);
    // A null argument is accepted and summed up as an empty history.
    EXPECT_EQ(resum_actualitzacions_vardel(nullptr).total, 0);
}

TEST(FitxerPendent, TokensDeServei) {
    // The token comes from the last part of the path, with either kind of slash and without regard
    // to the case of the extension. For foo_bar2.sys the extension, the underscore and the digit
    // go, leaving foobar. A numeric ending after the extension is dropped as well, so
    // component.dll.123 gives component. The endings "helper" and "client" are removed from longer
    // names, but syncclient stays whole instead of being cut to sync, and abc12 gives no token
    // because just abc would remain.
    const std::pair<const char*, const char*> casos[] = {
        {"C:\\Windows\\System32\\drivers\\foo_bar2.sys", "foobar"},
        {"updatehelper.dll", "update"},
        {"C:/x/photoviewerclient.DLL", "photoviewer"},
        {"syncclient.dll", "syncclient"},
        {"component.dll.123", "component"},
        {"abc12.exe", ""},
        {"C:\\Windows\\System32\\gamingservicesproxy_e.dll.0", "gamingservicesproxye"},
        {"C:\\Program Files\\Google\\Chrome\\Temp\\scoped_dir16328_1967781880\\old_chrome.exe", "oldchrome"},
    };
    for (const auto& [ruta, token] : casos) {
        EXPECT_EQ(_token_servei_des_de_fitxer(QString::fromUtf8(ruta)), QString::fromUtf8(token)) << ruta;
    }
}

TEST(FitxerPendent, ProcessosAmbElModulCarregat) {
    Windows w;
    std::string sortida = fixture(QStringLiteral("health/tasklist_m.csv"));
    int codi = 0;
    w.processos.respondre = [&](const plataforma::PeticioProces&) { return acabat(codi, sortida); };
    // The result is a pair: the processes found and the number of failed checks. Both are needed,
    // because an empty list means "no process" only when the second value is 0.
    auto [processos, errors] = _processos_que_tenen_fitxer_carregat(
        QStringLiteral("C:\\Windows\\System32\\gamingservicesproxy_e.dll"));
    EXPECT_EQ(errors, 0);
    ASSERT_EQ(processos.size(), 3u);
    EXPECT_EQ(processos[0].name, QStringLiteral("explorer.exe"));
    EXPECT_EQ(processos[1].name, QStringLiteral("GamingServices.exe"));
    EXPECT_EQ(processos[1].pid, 4321);
    EXPECT_EQ(processos[2].name, QStringLiteral("svchost.exe"));
    EXPECT_EQ(processos[2].found_by, QStringLiteral("mòdul carregat (TASKLIST /M)"));
    // The full path goes in, but tasklist is given the bare file name, since its /M option matches
    // modules by name.
    EXPECT_EQ(w.processos.peticions.back().args,
              (std::vector<std::string>{"C:\\Windows\\System32\\tasklist.exe", "/M",
                                        "gamingservicesproxy_e.dll", "/FO", "CSV", "/NH"}));

    // Nothing matching is tasklist's line of information with code 0; any other code is a
    // failure with its reason, never "no process".
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        int fallades;
        const char* motiu;
    };
    // The exit code decides, not the text: the same information line is an empty result with code
    // 0 and a failure with code 1. A failure takes its reason from the text that was written, with
    // line breaks turned into plain \n, and falls back to naming the code when nothing was.
    const Cas casos[] = {
        {"cap procés", acabat(0, fixture(QStringLiteral("health/tasklist_m_cap.txt"))), 0, ""},
        {"res escrit", acabat(0, ""), 0, ""},
        {"argument refusat",
         acabat(1, "", "ERROR: Invalid argument/option - '/M'.\r\nType \"TASKLIST /?\" for usage.\r\n"), 1,
         "ERROR: Invalid argument/option - '/M'.\nType \"TASKLIST /?\" for usage."},
        {"codi 1 sense text", acabat(1, ""), 1, "tasklist.exe ha retornat el codi 1."},
        {"codi 1 amb la línia d'informació", acabat(1, fixture(QStringLiteral("health/tasklist_m_cap.txt"))),
         1, "INFO: No tasks are running which match the specified criteria."},
        {"codi 2", acabat(2, "", "ERROR: The RPC server is unavailable.\r\n"), 1,
         "ERROR: The RPC server is unavailable."},
        {"temps esgotat", temps_esgotat(), 1, "tasklist ha trigat massa a respondre."},
    };
    for (const Cas& c : casos) {
        w.processos.respondre = [&c](const plataforma::PeticioProces&) { return c.resposta; };
        QString motiu;
        const auto r = _processos_que_tenen_fitxer_carregat(QStringLiteral("x.dll"), &motiu);
        EXPECT_TRUE(r.first.empty()) << c.nom;
        EXPECT_EQ(r.second, c.fallades) << c.nom;
        EXPECT_EQ(motiu, QString::fromUtf8(c.motiu)) << c.nom;
    }
    // The count is saved here and compared at the end of the test, which proves that none of the
    // four calls in between launched tasklist. A path without a file name and a name with a
    // wildcard are skipped quietly, with no failure counted.
    const std::size_t abans = w.processos.peticions.size();
    EXPECT_EQ(_processos_que_tenen_fitxer_carregat(QStringLiteral("C:\\")).second, 0);
    EXPECT_EQ(_processos_que_tenen_fitxer_carregat(QStringLiteral("C:\\x\\*.dll")).second, 0);
    // A name that tasklist would take for one of its options is not asked, and says why.
    for (const char* ruta : {"C:\\Temp\\-FI", "C:\\Temp\\-S x.dll"}) {
        QString motiu;
        EXPECT_EQ(_processos_que_tenen_fitxer_carregat(QString::fromUtf8(ruta), &motiu).second, 1) << ruta;
        EXPECT_TRUE(motiu.startsWith(QStringLiteral("Vardel no pregunta a tasklist per "))) << motiu.toStdString();
    }
    EXPECT_EQ(w.processos.peticions.size(), abans);
}

TEST(FitxerPendent, MetadadesPerLEntornMaiDinsDelScript) {
    Windows w;
    std::string sortida = fixture(QStringLiteral("health/metadades_fitxer.json"));
    w.processos.respondre = [&](const plataforma::PeticioProces&) { return acabat(0, sortida); };
    // The name contains quotes and a command on purpose. Pasted into the script, the first quote
    // would close the string and the rest would run as PowerShell. The path must travel as an
    // environment variable, so it arrives unchanged there and "Remove-Item" does not show up in
    // the script.
    const QString ruta = QStringLiteral("C:\\Windows\\System32\\gaming'; Remove-Item C:\\ ;'.dll");
    const MetadadesFitxer m = _powershell_metadades_fitxer(ruta, QStringLiteral("gamingservices"));
    EXPECT_EQ(m.error, QString());
    EXPECT_EQ(m.company, QStringLiteral("Microsoft Corporation"));
    EXPECT_EQ(m.original_filename, QStringLiteral("gamingservicesproxy.dll"));
    EXPECT_EQ(m.signature_status, QStringLiteral("Valid"));
    ASSERT_EQ(m.services.size(), 1u);
    EXPECT_EQ(m.services[0].name, QStringLiteral("GamingServices"));
    EXPECT_EQ(m.services[0].pid, 4321);
    const plataforma::PeticioProces& p = w.processos.peticions.back();
    EXPECT_EQ(entorn_de(p, "VARDEL_PENDING_FILE"), u8(ruta));
    EXPECT_EQ(entorn_de(p, "VARDEL_SERVICE_TOKEN"), "gamingservices");
    EXPECT_EQ(script_de(p).find("Remove-Item"), std::string::npos);
    EXPECT_EQ(p.limit, std::chrono::seconds(20));

    // Partial answers are still used. An empty signature status becomes a readable text, and a
    // failure to list the services is reported with its own prefix, although the rest of the JSON
    // was read.
    sortida = R"({"Company":"","SignatureStatus":"","Services":[],"ServiceError":"Access denied"})";
    const MetadadesFitxer buida = _powershell_metadades_fitxer(ruta, QString());
    EXPECT_EQ(buida.signature_status, QStringLiteral("No disponible"));
    EXPECT_EQ(buida.error, QStringLiteral("Serveis: Access denied"));

    sortida = "no json";
    EXPECT_TRUE(_powershell_metadades_fitxer(ruta, QString())
                    .error.startsWith(QStringLiteral("No s'han pogut interpretar les metadades: ")));
    w.processos.respondre = [](const plataforma::PeticioProces&) { return temps_esgotat(); };
    EXPECT_EQ(_powershell_metadades_fitxer(ruta, QString()).error,
              QStringLiteral("La consulta de metadades ha trigat massa."));
    w.entorn.windows = false;
    EXPECT_EQ(_powershell_metadades_fitxer(ruta, QString()).error,
              QStringLiteral("Només disponible a Windows."));
}

namespace {

// Real files made by the test; PowerShell and tasklist answered from fixtures.
struct Investigacio : Windows {
    // Declared before its substitution for the same reason as the fakes in the base, whose
    // substitutions are already active when these members are built.
    UnitatsFalses unitats;
    plataforma::Substitucio<plataforma::Unitats> s4{unitats};
    QTemporaryDir dir;
    QStringList progres;

    Investigacio() {
        // The answer depends on the command, because one investigation launches both. A test that
        // replaces this lambda has to make the same distinction, or one of the programs gets the
        // other's format.
        processos.respondre = [](const plataforma::PeticioProces& p) {
            if (es_powershell(p)) return acabat(0, fixture(QStringLiteral("health/metadades_fitxer.json")));
            return acabat(0, fixture(QStringLiteral("health/tasklist_m.csv")));
        };
    }
    // The file object closes when the function returns, which flushes the bytes to disk before the
    // investigation measures and hashes them.
    QString fitxer(const QString& nom, const QByteArray& dades) {
        const QString ruta = dir.filePath(nom);
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dades);
        return ruta;
    }
    InvestigacioFitxerPendent investigar(const QString& ruta, const std::atomic<bool>* aturar = nullptr) {
        // Cleared on every call, so the list describes the last investigation only and its size
        // can be compared exactly.
        progres.clear();
        return investigar_fitxer_pendent_vardel(
            ruta, [this](const QString& t) { progres << t; },
            [aturar] { return aturar != nullptr && aturar->load(); });
    }
    ::testing::AssertionResult ha_passat_la_ruta_a_powershell(const QString& ruta) const {
        // Looks through every PowerShell request still recorded and succeeds at the first match.
        // The paths that did not match are gathered so that a failing test prints what was passed
        // instead.
        std::string passades;
        for (const auto& p : processos.peticions) {
            if (!es_powershell(p)) continue;
            if (entorn_de(p, "VARDEL_PENDING_FILE") == u8(ruta)) return ::testing::AssertionSuccess();
            passades += " «" + entorn_de(p, "VARDEL_PENDING_FILE") + "»";
        }
        return ::testing::AssertionFailure() << "PowerShell got" << passades;
    }
};

}  // namespace

TEST(FitxerPendent, UnFitxerPresentEsMesuraIEsResumeix) {
    Investigacio t;
    const QString ruta = t.fitxer(QStringLiteral("gamingservicesproxy_e.dll"), QByteArray("abc"));
    // The path is given with a prefix in front, and the investigation must strip it: the result
    // carries the plain path, and the file would not be found on disk otherwise.
    const InvestigacioFitxerPendent r = t.investigar(QStringLiteral("*1\\??\\") + ruta);
    EXPECT_EQ(r.path, ruta);
    EXPECT_TRUE(r.exists);
    EXPECT_TRUE(r.not_opened.isEmpty());
    EXPECT_EQ(r.size, 3);
    ASSERT_TRUE(r.modified.has_value());
    EXPECT_EQ(r.modified->timeZone(), t.rellotge.zona());
    // This is the well-known SHA-256 of the three bytes "abc", so the value can be checked with
    // any other tool.
    EXPECT_EQ(r.sha256, QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(r.hash_error, QString());
    EXPECT_EQ(r.metadata.company, QStringLiteral("Microsoft Corporation"));
    EXPECT_EQ(r.processes.size(), 3u);
    EXPECT_EQ(r.criterion, QStringLiteral("VIGILAR"));
    EXPECT_TRUE(r.summary.startsWith(QStringLiteral("El fitxer existeix i Vardel ha trobat algun procés")));
    EXPECT_EQ(t.progres,
              (QStringList{QStringLiteral("1/4 · Comprovant si el fitxer existeix..."),
                           QStringLiteral("2/4 · Calculant SHA-256..."),
                           QStringLiteral("3/4 · Llegint versió, signatura i serveis relacionats..."),
                           QStringLiteral("4/4 · Mirant si algun procés té carregat aquest mòdul..."),
                           QStringLiteral("Investigació acabada.")}));
    // Qt builds paths with forward slashes, while the command gets the native form; on Windows the
    // comparison would fail without this conversion.
    EXPECT_TRUE(t.ha_passat_la_ruta_a_powershell(QDir::toNativeSeparators(ruta)));

    // No process with it loaded.
    t.processos.respondre = [](const plataforma::PeticioProces& p) {
        if (es_powershell(p)) return acabat(0, "{}");
        return acabat(0, fixture(QStringLiteral("health/tasklist_m_cap.txt")));
    };
    const InvestigacioFitxerPendent sol = t.investigar(ruta);
    EXPECT_TRUE(sol.processes.empty());
    EXPECT_EQ(sol.process_scan_errors, 0);
    EXPECT_TRUE(
        sol.summary.startsWith(QStringLiteral("El fitxer existeix, però Vardel no ha detectat cap procés")));
    EXPECT_TRUE(informe_investigacio_fitxer(sol).contains(
        QStringLiteral("Cap procés detectat amb aquest mòdul carregat en la comprovació ràpida.")));

    // tasklist failing: the conclusion and the report say the check could not be made, and why.
    t.processos.respondre = [](const plataforma::PeticioProces& p) {
        if (es_powershell(p)) return acabat(0, "{}");
        return acabat(1, "", "ERROR: Invalid argument/option - '/M'.\r\nType \"TASKLIST /?\" for usage.\r\n");
    };
    const InvestigacioFitxerPendent fallat = t.investigar(ruta);
    EXPECT_EQ(fallat.process_scan_errors, 1);
    EXPECT_EQ(fallat.criterion, QStringLiteral("VIGILAR"));
    // The reason from tasklist has two lines, but the summary quotes just the first, so the
    // conclusion remains one sentence. The criterion is still VIGILAR, because the file was found
    // and could be measured.
    EXPECT_EQ(fallat.summary,
              QStringLiteral(
                  "El fitxer existeix, però Vardel no ha pogut comprovar si algun procés té aquest mòdul "
                  "carregat (ERROR: Invalid argument/option - '/M'.). Cal mirar metadades i serveis."));
    const QString informe = informe_investigacio_fitxer(fallat);
    EXPECT_FALSE(informe.contains(QStringLiteral("Cap procés detectat")));
    EXPECT_TRUE(
        informe.contains(QStringLiteral("PROCESSOS QUE VARDEL L'HA TROBAT UTILITZANT:\nNo s'ha pogut "
                                        "comprovar: ERROR: Invalid argument/option - "
                                        "'/M'.")));
}

TEST(FitxerPendent, UnFitxerQueJaNoHiEsEsUnaEntradaResidual) {
    Investigacio t;
    // filePath only composes the name and creates nothing, so the file is really absent.
    const QString ruta = t.dir.filePath(QStringLiteral("old_chrome.exe"));
    const InvestigacioFitxerPendent r = t.investigar(ruta);
    EXPECT_FALSE(r.exists);
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(r.sha256, QString());
    EXPECT_EQ(r.criterion, QStringLiteral("VIGILAR"));
    EXPECT_EQ(r.summary,
              QStringLiteral("L'entrada pendent continua registrada, però el fitxer ja no existeix a la ruta "
                             "indicada. Pot ser una entrada residual; Vardel no l'esborra."));
    // With no file there is nothing to hash, so step 2 changes its message but the remaining steps
    // go on. That is why five messages are still expected.
    EXPECT_EQ(t.progres.value(1),
              QStringLiteral("2/4 · El fitxer no existeix ara; continuo amb la informació disponible..."));
    EXPECT_EQ(t.progres.size(), 5);

    // A path of blanks ends the investigation before the first step, so there is no progress at
    // all.
    const InvestigacioFitxerPendent buit = t.investigar(QStringLiteral("  "));
    EXPECT_EQ(buit.criterion, QStringLiteral("INFO INCOMPLETA"));
    EXPECT_EQ(buit.summary, QStringLiteral("No hi ha una ruta de fitxer utilitzable."));
    EXPECT_TRUE(t.progres.isEmpty());
}

TEST(FitxerPendent, UnaRutaDeXarxaEsNomenaSenseObrirLa) {
    Investigacio t;
    t.unitats.tipus_per_arrel["Z:\\"] = plataforma::TipusUnitat::Remota;
    t.unitats.tipus_per_arrel["E:\\"] = plataforma::TipusUnitat::Extraible;
    // Each form has to be refused without touching the disk: shares written in four ways, letters
    // of a network and a removable drive, a device, and a relative name, which does not say which
    // folder it belongs to.
    const char* rutes[] = {"\\\\servidor\\recurs\\setup.dll",
                           "\\??\\UNC\\servidor\\recurs\\setup.dll",
                           "//servidor/recurs/setup.dll",
                           "\\\\?\\UNC\\servidor\\recurs\\setup.dll",
                           "Z:\\dades\\setup.dll",
                           "E:\\setup.dll",
                           "\\\\.\\PhysicalDrive0",
                           "setup.dll"};
    for (const char* text : rutes) {
        // Emptied for each path, so that the loop below judges only the requests of this one.
        t.processos.peticions.clear();
        const InvestigacioFitxerPendent r = t.investigar(QString::fromUtf8(text));
        EXPECT_FALSE(r.not_opened.isEmpty()) << text;
        EXPECT_FALSE(r.exists) << text;
        EXPECT_EQ(r.sha256, QString()) << text;
        EXPECT_EQ(r.criterion, QStringLiteral("INFO INCOMPLETA")) << text;
        EXPECT_TRUE(r.summary.startsWith(r.not_opened)) << text;
        // PowerShell gets the name's token only, never the path.
        for (const auto& p : t.processos.peticions) {
            if (es_powershell(p)) {
                EXPECT_EQ(entorn_de(p, "VARDEL_PENDING_FILE"), "") << text;
            }
        }
    }
    // A share's name never reaches the drive-type question either: it is refused by its form.
    for (const std::string& arrel : t.unitats.preguntes) EXPECT_EQ(arrel.find("servidor"), std::string::npos);
}

TEST(FitxerPendent, UnEnllacDeCarpetaAlMigEsJutjaPerOnAcabaLaRuta) {
#ifdef _WIN32
    GTEST_SKIP() << "QFile::link makes a shell shortcut on Windows, which no path goes through; "
                    "Windows links are tested in tests/windows";
#endif
    Investigacio t;
    ASSERT_TRUE(QDir(t.dir.path()).mkpath(QStringLiteral("recurs")));
    // The folder is resolved first because the temporary directory may itself be reached through a
    // link. The fake is keyed by this exact text, so an unresolved path would not match and the
    // file would pass for local.
    const QString real = QDir(t.dir.path()).canonicalPath() + QStringLiteral("/recurs/setup.dll");
    t.fitxer(QStringLiteral("recurs/setup.dll"), QByteArray("abc"));
    ASSERT_TRUE(QFile::link(t.dir.filePath(QStringLiteral("recurs")), t.dir.filePath(QStringLiteral("pont"))));
    // Where the path really ends is a share's drive; the path as written looks local.
    t.unitats.tipus_per_arrel[real.toStdString()] = plataforma::TipusUnitat::Remota;
    const QString escrita = t.dir.filePath(QStringLiteral("pont/setup.dll"));
    const InvestigacioFitxerPendent r = t.investigar(escrita);
    EXPECT_EQ(r.not_opened,
              QStringLiteral("La ruta és d'una unitat de xarxa; Vardel no l'obre per no connectar-se a cap altra "
                             "màquina."));
    EXPECT_FALSE(r.exists);
    EXPECT_EQ(r.sha256, QString());
    EXPECT_EQ(r.criterion, QStringLiteral("INFO INCOMPLETA"));
    // Both spellings are checked, the one through the link and the resolved one, because passing
    // either to PowerShell would make it open the file on the share.
    EXPECT_FALSE(t.ha_passat_la_ruta_a_powershell(escrita));
    EXPECT_FALSE(t.ha_passat_la_ruta_a_powershell(real));

    // Leading to a local file, it is read where it really is.
    t.unitats.tipus_per_arrel.clear();
    const InvestigacioFitxerPendent local = t.investigar(escrita);
    EXPECT_TRUE(local.not_opened.isEmpty()) << local.not_opened.toStdString();
    EXPECT_EQ(local.sha256, QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // PowerShell receives the resolved path, not the one through "pont", so it reads the same file
    // that was judged and hashed.
    EXPECT_TRUE(t.ha_passat_la_ruta_a_powershell(real));
}

TEST(FitxerPendent, MassaGranEnllacIAturada) {
    Investigacio t;
    const QString gran = t.dir.filePath(QStringLiteral("gran.bin"));
    // The temporary object creates an empty file and closes it at the end of the statement;
    // resize_file needs the file to exist. It is then extended to one byte over the limit without
    // writing the contents, the smallest size that must be refused.
    QFile(gran).open(QIODevice::WriteOnly);
    std::filesystem::resize_file(std::filesystem::path(gran.toStdString()),
                                 static_cast<std::uintmax_t>(LIMIT_SHA256_INVESTIGACIO) + 1);
    const InvestigacioFitxerPendent r = t.investigar(gran);
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.size, LIMIT_SHA256_INVESTIGACIO + 1);
    EXPECT_EQ(r.sha256, QString());
    // Both figures read 256.0 MB because the single extra byte disappears when rounding to one
    // decimal.
    EXPECT_EQ(
        r.hash_error,
        QStringLiteral("El fitxer és massa gran per calcular-ne ara el SHA-256 (256.0 MB; límit 256.0 MB)."));
    EXPECT_EQ(r.criterion, QStringLiteral("VIGILAR"));

    const QString desti = t.fitxer(QStringLiteral("real.dll"), QByteArray("x"));
#ifndef _WIN32  // a shell shortcut on Windows
    const QString enllac = t.dir.filePath(QStringLiteral("enllac.dll"));
    ASSERT_TRUE(QFile::link(desti, enllac));
    // Here the last part of the path is itself the link, and it is not opened even though its
    // target is an ordinary local file. A link in a folder along the way is followed and judged by
    // where it ends.
    const InvestigacioFitxerPendent e = t.investigar(enllac);
    EXPECT_FALSE(e.not_opened.isEmpty());
    EXPECT_EQ(e.sha256, QString());
#endif

    // The flag is already set before the call, so the stop is seen at the hash step: the first two
    // messages have been sent, the hash stays empty with its reason, and the result is marked as
    // incomplete.
    std::atomic<bool> aturar{true};
    const InvestigacioFitxerPendent a = t.investigar(desti, &aturar);
    EXPECT_TRUE(a.stopped);
    EXPECT_EQ(a.sha256, QString());
    EXPECT_EQ(a.hash_error, QStringLiteral("Càlcul aturat."));
    EXPECT_EQ(a.criterion, QStringLiteral("INFO INCOMPLETA"));
    EXPECT_EQ(t.progres.size(), 2);  // stopped before the metadata step
}
