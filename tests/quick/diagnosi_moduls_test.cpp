/*
 * Runs quick checks from problem id to verdict and compares the verdict (criteri), the opinion and
 * the detail text. The readings come from a global table of readers: a test either puts its own
 * lambda there or installs the program's readers and feeds them through a fake PowerShell,
 * registry, environment or folder tree. Since that table is shared by the whole process, the
 * fixtures clear it before and after each test. A recurring rule is that a reading that failed or
 * never ran must not end in "BÉ".
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <map>
#include <stdexcept>

#include "comu/json.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "core/sondes_estat.h"
#include "plataforma/registre.h"
#include "quick/diagnosi_solucions.h"
#include "space/suport_temporals.h"
#include "suport/powershell_fals.h"
#include "suport/sense_dret_lectura.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using proves::acabat;
using proves::e;
using proves::fixture;

namespace {

// Adds up the requested sleeps instead of waiting, so a check that pauses finishes at once and the
// test can still read how long it would have taken. The counter is mutable because dormir is
// const, and atomic so that a sleep on another thread is counted too.
class RellotgeFals : public Rellotge {
public:
    mutable std::atomic<long long> dormit_ms{0};
    void dormir(std::chrono::milliseconds durada) const override { dormit_ms += durada.count(); }
};

class DiagnosiModuls : public ::testing::Test {
protected:
    // Assigning an empty value removes every reader, so a test starts with none and has to set or
    // install those it needs.
    void SetUp() override { lectors_diagnosi_vardel() = {}; }
    void TearDown() override { lectors_diagnosi_vardel() = {}; }

    // The order of the members matters: the substitution refers to the clock, so it is declared
    // after it and destroyed before it.
    proves::PowerShellFals ps;
    RellotgeFals rellotge;
    SubstitucioRellotge r_{rellotge};
};

// Builds startup entries already judged, in the order keep, optional, review. The first entry to
// review has no name, so a list of names must cope with an empty one.
std::vector<EntradaArrencadaJutjada> entrades(int mantenir, int opcional, int revisar) {
    std::vector<EntradaArrencadaJutjada> v;
    for (int i = 0; i < mantenir; ++i) v.push_back({u"M%1"_s.arg(i), u"MANTENIR"_s});
    for (int i = 0; i < opcional; ++i) v.push_back({u"O%1"_s.arg(i), u"OPCIONAL"_s});
    for (int i = 0; i < revisar; ++i) v.push_back({i == 0 ? QString() : u"R%1"_s.arg(i), u"REVISAR"_s});
    return v;
}

}  // namespace

TEST_F(DiagnosiModuls, ArrencadaPerComptes) {
    struct Cas {
        int mantenir, opcional, revisar;
        const char* id;
        QString criteri;
    };
    // For the slow-start check, 3 entries to review with 4 optional ones are still good, while 4
    // to review alone, or 6 optional with 2 to review, are worth watching. Entries to keep do not
    // count against the PC. The other problem reads the same entries but stays informative even
    // with 9 and 9.
    const Cas casos[] = {
        {2, 4, 3, "arrencada_lenta", u"BÉ"_s},           {0, 0, 4, "arrencada_lenta", u"VIGILAR"_s},
        {0, 6, 2, "arrencada_lenta", u"VIGILAR"_s},      {5, 0, 0, "arrencada_lenta", u"BÉ"_s},
        {0, 9, 9, "programa_arrenca_sol", u"INFORMATIU"_s},
    };
    for (const Cas& c : casos) {
        // The lambda holds the case by reference, which is sound because the check runs it within
        // the same turn of the loop.
        lectors_diagnosi_vardel().arrencada = [&] {
            return ParellLectura<std::vector<EntradaArrencadaJutjada>>{entrades(c.mantenir, c.opcional, c.revisar), {}};
        };
        EXPECT_EQ(diagnosticar_solucio_rapida_vardel(c.id).criteri, c.criteri)
            << c.mantenir << "/" << c.opcional << "/" << c.revisar << " " << c.id;
    }
    // The entry with an unknown verdict raises the total to 1 + 12 + 1 = 14 but appears in none of
    // the three counts. Of the 12 to review the detail names the first eight, with a dash for the
    // one without a name.
    lectors_diagnosi_vardel().arrencada = [] {
        auto v = entrades(1, 0, 12);
        v.push_back({u"Altre"_s, u"DESCONEGUT"_s});
        return ParellLectura<std::vector<EntradaArrencadaJutjada>>{v, {}};
    };
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("arrencada_lenta").detall,
              u"Entrades detectades: 14\nMANTENIR: 1\nOPCIONAL: 0\nREVISAR: 12\n\n"
              u"Primeres per revisar: —, R1, R2, R3, R4, R5, R6, R7"_s);
}

TEST_F(DiagnosiModuls, ArrencadaDelLectorReal) {
    // Must come after SetUp, which leaves the table empty; from here the check goes through the
    // program's own reader and down to the fake PowerShell.
    instal_lar_lectors_diagnosi_vardel();
    ps.respondre("Win32_StartupCommand", acabat(0, fixture(u"health/arrencada_en.json")));
    OpinioSolucio r = diagnosticar_solucio_rapida_vardel("programa_arrenca_sol");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_TRUE(r.detall.startsWith(u"Entrades detectades: "_s)) << r.detall.toStdString();
    // A reader that fails is said for both problems, never counted as no entries.
    ps.respondre("Win32_StartupCommand", acabat(1, "", "Get-CimInstance : Acceso denegado"));
    for (const char* id : {"arrencada_lenta", "programa_arrenca_sol"}) {
        r = diagnosticar_solucio_rapida_vardel(id);
        EXPECT_EQ(r.criteri, u"INFORMATIU"_s) << id;
        EXPECT_EQ(r.opinio, u"No he pogut llegir tota l'arrencada de Windows."_s) << id;
        EXPECT_TRUE(r.detall.contains(u"Acceso denegado"_s)) << id;
    }
}

// The program's startup and Windows-errors readers answered by a PowerShell that ran nothing:
// neither check says "BÉ" from a reading that produced nothing, and both give the reason.
// A failing script's printed data is no error text either.
TEST_F(DiagnosiModuls, SenseRespostaDeWindowsCapComprovacioDiuBe) {
    instal_lar_lectors_diagnosi_vardel();
    // Three answers end with code 0 but hold no reading: no text, a null and a bare empty list.
    // The fourth prints valid startup data and then fails, so its exit code has to outweigh its
    // output.
    const std::vector<plataforma::ResultatProces> respostes = {
        acabat(0, ""), acabat(0, "null"), acabat(0, "[]"),
        acabat(1, fixture(u"health/arrencada_en.json"), "Get-CimInstance : Acceso denegado.")};
    for (const plataforma::ResultatProces& resposta : respostes) {
        ps.respondre("", resposta);
        for (const char* id : {"arrencada_lenta", "windows_error"}) {
            // The first 20 characters are enough to tell the answers apart when a check fails,
            // without printing the whole fixture.
            SCOPED_TRACE(std::string(id) + " answered «" + resposta.sortida.substr(0, 20) + "»");
            const OpinioSolucio r = diagnosticar_solucio_rapida_vardel(id);
            // The errors check that could not read says its reading is incomplete.
            EXPECT_EQ(r.criteri,
                      std::string_view(id) == "windows_error" ? u"INFO INCOMPLETA"_s : u"INFORMATIU"_s);
            EXPECT_FALSE(r.detall.contains(u"Entrades detectades"_s)) << r.detall.toStdString();
            EXPECT_FALSE(r.detall.contains(u"OneDrive"_s)) << r.detall.toStdString();
            // The reason depends on how the script ended. With code 0 there is no error text, so
            // the detail has to say what was missing; with code 1 it must quote what the script
            // wrote as its error.
            EXPECT_TRUE(r.detall.contains(resposta.codi == 0 ? u"sense "_s : u"Acceso denegado."_s))
                << r.detall.toStdString();
        }
    }
}

TEST_F(DiagnosiModuls, DefenderConfirmaAbansDAcusar) {
    instal_lar_lectors_diagnosi_vardel();
    // Each case holds the answers PowerShell gives in turn, the expected verdict and the total
    // sleep the check should have asked for.
    struct Cas {
        const char* nom;
        std::vector<const char16_t*> fixtures;
        QString criteri;
        long long espera_ms;
    };
    // An active first reading is accepted at once, with no sleep. Anything else is read again
    // after 8000 ms and the second reading decides: no data followed by active gives "BÉ", not a
    // false alarm. Where a case lists one fixture, that fixture answers both readings.
    const Cas casos[] = {
        {"actiu a la primera", {u"core/defender_actiu.json"}, u"BÉ"_s, 0},
        {"sense dades i després actiu", {u"core/defender_sense_estat.json", u"core/defender_actiu.json"}, u"BÉ"_s, 8000},
        {"temps real apagat dues vegades", {u"core/defender_temps_real_off.json"}, u"PROBLEMA"_s, 8000},
        {"passiu", {u"core/defender_passiu.json"}, u"VIGILAR"_s, 8000},
        {"sense dades", {u"core/defender_sense_estat.json"}, u"INFORMATIU"_s, 8000},
    };
    for (const Cas& c : casos) {
        std::vector<plataforma::ResultatProces> respostes;
        for (const char16_t* f : c.fixtures) respostes.push_back(acabat(0, fixture(f)));
        ps.respondre(u8(SCRIPT_DEFENDER), respostes);
        // The clock is shared by all the cases, so without this reset the 8000 ms of one case
        // would be added to the next.
        rellotge.dormit_ms = 0;
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("defender_avis");
        EXPECT_EQ(r.criteri, c.criteri) << c.nom;
        EXPECT_EQ(rellotge.dormit_ms.load(), c.espera_ms) << c.nom;
        if (c.criteri == u"PROBLEMA"_s) {
            EXPECT_TRUE(r.detall.startsWith(u"Estat: REALTIME_OFF\n"_s)) << c.nom;
        }
    }
    // The return type is written out because a lambda that only throws would be deduced as
    // returning void and would not fit the reader's type. The check has to catch the exception and
    // show its text as the detail.
    lectors_diagnosi_vardel().defender = []() -> LecturaDefenderDiagnosi { throw std::runtime_error("WMI caigut"); };
    const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("defender_avis");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_EQ(r.opinio, u"No he pogut confirmar l'estat de Defender."_s);
    EXPECT_EQ(r.detall, u"WMI caigut"_s);
}

TEST_F(DiagnosiModuls, SospitaDeSeguretat) {
    // Active protection gives "BÉ" here, yet the opinion has to go on with a "però": the user
    // reported a suspicion, and an active Defender does not settle it.
    lectors_diagnosi_vardel().defender = [] { return LecturaDefenderDiagnosi{u"ACTIVE"_s, u"temps real: sí"_s}; };
    OpinioSolucio r = diagnosticar_solucio_rapida_vardel("seguretat_sospita");
    EXPECT_EQ(r.criteri, u"BÉ"_s);
    EXPECT_TRUE(r.opinio.startsWith(u"Defender està actiu en aquesta comprovació, però"_s));
    EXPECT_EQ(r.detall, u"temps real: sí\n\nVardel no ha executat ni obert cap fitxer sospitós."_s);
    // The state is given in lower case on purpose, since it must be recognised whatever its
    // capitals. The empty detail has to be shown as "sense dada", not as a blank.
    lectors_diagnosi_vardel().defender = [] { return LecturaDefenderDiagnosi{u"passive"_s, {}}; };
    r = diagnosticar_solucio_rapida_vardel("seguretat_sospita");
    EXPECT_EQ(r.criteri, u"VIGILAR"_s);
    EXPECT_TRUE(r.opinio.startsWith(u"Defender està en mode passiu."_s));
    EXPECT_EQ(r.detall, u"sense dada\n\nVardel no ha executat ni obert cap fitxer sospitós."_s);
}

TEST_F(DiagnosiModuls, NetejaDeRestes) {
    // Makes one row of the cleanup preview. The two flags are authorised and protected, in that
    // order, followed by files, bytes, read errors and the reason; the last two default to none.
    const auto fila = [](QString nom, bool autoritzada, bool protegida, long long fitxers, long long bytes,
                         long long errors = 0, QString missatge = {}) {
        return FilaNetejaDiagnosi{std::move(nom), autoritzada, protegida, fitxers, bytes, errors, std::move(missatge)};
    };
    struct Cas {
        const char* nom;
        std::vector<FilaNetejaDiagnosi> files;
        QString criteri;
    };
    // The limit is 250 MiB, which is 262,144,000 bytes, and it is inclusive. One byte less stays
    // informative, while 200,000,000 + 62,144,000 reaches it exactly, which also shows that the
    // rows are added up before comparing. "BÉ" needs at least one authorised row that was read
    // without errors.
    const Cas casos[] = {
        {"res", {fila(u"Temp usuari"_s, true, false, 0, 0)}, u"BÉ"_s},
        {"un byte menys de 250 MiB", {fila(u"Temp usuari"_s, true, false, 3, 262'143'999)}, u"INFORMATIU"_s},
        {"250 MiB justos", {fila(u"Temp usuari"_s, true, false, 3, 200'000'000), fila(u"Temp Windows"_s, true, false, 1, 62'144'000)},
         u"VIGILAR"_s},
        {"les no autoritzades no compten",
         {fila(u"Temp usuari"_s, true, false, 0, 0), fila(u"Prefetch"_s, false, true, 900, 900'000'000)},
         u"BÉ"_s},
        // Nothing was measured: no location listed, or none authorised.
        {"cap ubicació", {}, u"INFORMATIU"_s},
        {"cap autoritzada",
         {fila(u"Prefetch"_s, false, true, 900, 900'000'000),
          fila(u"Temp usuari"_s, false, false, 0, 0, 0, u"La ruta és un enllaç."_s)},
         u"INFORMATIU"_s},
        // Nothing found where the listing failed is not a clean result.
        {"zero bytes amb errors", {fila(u"Temp usuari"_s, true, false, 0, 0, 2, u"Accés denegat"_s)}, u"INFORMATIU"_s},
    };
    for (const Cas& c : casos) {
        // The reader also checks its argument: the check must ask for files older than 30 days,
        // the age that its detail text announces.
        lectors_diagnosi_vardel().neteja = [&](int dies) {
            EXPECT_EQ(dies, 30);
            return c.files;
        };
        EXPECT_EQ(diagnosticar_solucio_rapida_vardel("neteja_restes").criteri, c.criteri) << c.nom;
    }
    // Only the authorised row adds to the totals, so its 3 × 1024 × 1024 bytes are shown as 3.0
    // MB. Prefetch is counted as the one protected place. The last row is neither authorised nor
    // protected, so its 5 files and 999 bytes appear nowhere.
    lectors_diagnosi_vardel().neteja = [&](int) {
        return std::vector<FilaNetejaDiagnosi>{fila(u"Temp usuari"_s, true, false, 12, 3 * 1024 * 1024, 1),
                                               fila(u"Prefetch"_s, false, true, 5, 999),
                                               fila(u"Windows Temp"_s, false, false, 5, 999)};
    };
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("que_puc_esborrar").detall,
              u"NETEJA CONTROLADA (>30 dies):\nFitxers candidats en rutes autoritzades: 12\nEspai potencial: 3.0 MB\n"
              u"Ubicacions protegides/no netejables aquí: 1\nErrors de lectura: 1\n\n• Temp usuari: 12 fitxers · 3.0 MB\n\n"
              u"MIRAR ABANS: Descàrregues, vídeos, ZIP, duplicats i carpetes personals.\n"
              u"NO TOCAR A MÀ: Windows, Program Files, controladors, registre i rutes desconegudes."_s);
    // With no authorised row there is nothing to add up, so the detail lists the place with the
    // reason it was not measured, and the opinion makes clear that nothing was deleted.
    lectors_diagnosi_vardel().neteja = [&](int) {
        return std::vector<FilaNetejaDiagnosi>{
            fila(u"Temp usuari"_s, false, false, 0, 0, 0, u"La ruta és un enllaç."_s)};
    };
    const OpinioSolucio cap = diagnosticar_solucio_rapida_vardel("neteja_restes");
    EXPECT_EQ(cap.opinio, u"No he pogut completar la previsualització de restes. No s'ha esborrat res."_s);
    EXPECT_EQ(
        cap.detall,
        u"Cap ubicació temporal autoritzada s'ha pogut mesurar.\n• Temp usuari: La ruta és un enllaç."_s);
    lectors_diagnosi_vardel().neteja = [](int) -> std::vector<FilaNetejaDiagnosi> {
        throw std::runtime_error("sense carpeta temporal");
    };
    const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("neteja_restes");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_EQ(r.detall, u"sense carpeta temporal"_s);
}

// The program's cleanup preview over a tiny machine where TEMP Windows cannot be read: never
// "nothing to clean" from what was not looked at, and the reason is given in the system's words.
class NetejaDelLectorReal : public proves::MaquinaTemporals {
protected:
    // The base class has to be set up explicitly, because this override replaces its SetUp; the
    // program's readers are installed once the small machine is there for them to read.
    void SetUp() override {
        MaquinaTemporals::SetUp();
        instal_lar_lectors_diagnosi_vardel();
    }
    void TearDown() override { lectors_diagnosi_vardel() = {}; }
};

TEST_F(NetejaDelLectorReal, UnaUbicacioQueNoEsPotLlegirEsDiuAmbElMotiu) {
#ifdef _WIN32
    // The test takes folders away with POSIX mode bits, so it does not run on Windows and says why
    // it was skipped.
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    // The system's wording is asked for at run time because it changes with the platform. Its
    // final full stops are cut, since the expected sentence closes the bracket and adds its own.
    QString sistema = QString::fromStdString(plataforma::text_error_sistema(EACCES)).trimmed();
    while (sistema.endsWith(u'.')) sistema.chop(1);
    const QString motiu =
        u"• TEMP Windows: No s'ha pogut llegir la carpeta (el sistema diu: "_s + sistema + u")."_s;
    const QString sense_res =
        u"No he pogut llegir TEMP Windows, així que no puc dir que no hi hagi temporals "
        u"antics per netejar. No s'ha esborrat res."_s;
    struct Cas {
        const char* nom;
        QString tancada;
        bool vell;  // an old file in TEMP usuari
        QString opinio;
    };
    // The case with an old file comes last because the file stays in the folder and the first two
    // cases expect nothing to be found. Its 3000 bytes are 2.93 KB, shown as 2.9, and its 40 days
    // put it beyond the 30 that the check asks for.
    const Cas casos[] = {
        {"la seva carpeta", windows + u"/Temp"_s, false, sense_res},
        // Out of reach, not absent: never left out as a folder that is not there.
        {"la carpeta que la conté", windows, false, sense_res},
        // What was found stands; what was not read is said beside it.
        {"amb temporals antics en una altra", windows + u"/Temp"_s, true,
         u"Hi ha 2.9 KB de temporals antics que es podrien netejar. És poca cosa; jo només ho faria si vols "
         u"fer manteniment. No he pogut llegir TEMP Windows: hi pot haver més espai antic del que dic."_s},
    };
    for (const Cas& c : casos) {
        if (c.vell) fitxer(temp + u"/vell.tmp"_s, 3000, 40);
        // Stops the test if the folder could not be closed, because the check would then read it
        // and the case would prove nothing. The mode is put back after the diagnosis, and the
        // third case needs that: it changes a folder inside the one that the second case closed.
        ASSERT_EQ(::chmod(e(c.tancada).c_str(), 0), 0) << c.nom;
        OpinioSolucio r;
        {
            // The guard covers the diagnosis alone and ends with the block, before the folder is
            // opened again. The result is declared outside so that it outlives the block.
            proves::SenseDretLectura sense;
            r = diagnosticar_solucio_rapida_vardel("neteja_restes");
        }
        ::chmod(e(c.tancada).c_str(), 0755);
        EXPECT_EQ(r.criteri, u"INFORMATIU"_s) << c.nom;
        EXPECT_EQ(r.opinio, c.opinio) << c.nom;
        EXPECT_TRUE(r.detall.endsWith(u"\n\nNO S'HA POGUT LLEGIR:\n"_s + motiu))
            << c.nom << ": " << e(r.detall);
    }
    EXPECT_TRUE(QFile::exists(temp + u"/vell.tmp"_s)) << "a check deletes nothing";
#endif
}

TEST_F(DiagnosiModuls, ErrorsWindowsDelLectorReal) {
    instal_lar_lectors_diagnosi_vardel();
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        QString criteri;
        QString opinio_comenca;
    };
    // Both refusals come with exit code 0, the failure being told inside the JSON, so the code
    // alone does not prove that the log was read. They are given in Spanish and in English because
    // the verdict must not depend on the language of Windows.
    const Cas casos[] = {
        {"errors", acabat(0, fixture(u"health/errors_sistema_es.json")), u"INFORMATIU"_s, u"Windows té "_s},
        {"cap", acabat(0, fixture(u"health/errors_cap_esdeveniment_es.json")), u"BÉ"_s,
         u"No veig errors recents"_s},
        {"accés denegat", acabat(0, fixture(u"health/errors_acces_denegat_es.json")), u"INFO INCOMPLETA"_s,
         u"No he pogut llegir bé els errors recents."_s},
        {"access denied", acabat(0, fixture(u"health/errors_acces_denegat_en.json")), u"INFO INCOMPLETA"_s,
         u"No he pogut llegir bé els errors recents."_s},
    };
    for (const Cas& c : casos) {
        ps.respondre("LogName=@('System','Application')", c.resposta);
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("windows_error");
        EXPECT_EQ(r.criteri, c.criteri) << c.nom;
        EXPECT_TRUE(r.opinio.startsWith(c.opinio_comenca)) << c.nom << ": " << r.opinio.toStdString();
    }
    // The check has to ask for one day and at most 120 events. The reader gives a count together
    // with an error, as when one of the logs could not be read, so the 3 is announced as a minimum
    // and the verdict is incomplete.
    lectors_diagnosi_vardel().errors_windows = [](int dies, int maxim) {
        EXPECT_EQ(dies, 1);
        EXPECT_EQ(maxim, 120);
        return ParellLectura<RecompteErrorsDiagnosi>{{3, false}, u"Application: cap accés"_s};
    };
    const OpinioSolucio parcial = diagnosticar_solucio_rapida_vardel("windows_error");
    EXPECT_EQ(parcial.criteri, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(parcial.detall,
              u"Esdeveniments retornats en les últimes 24 h: almenys 3.\nLectura incompleta: "
              u"Application: cap accés\nVardel no ha reparat res."_s);
    // The script reads critical and error events only.
    lectors_diagnosi_vardel().errors_windows = [](int, int) {
        // The same count without an error is exact: the opinion says 3, with no "almenys" before
        // it.
        return ParellLectura<RecompteErrorsDiagnosi>{{3, false}, std::nullopt};
    };
    const OpinioSolucio llegit = diagnosticar_solucio_rapida_vardel("windows_error");
    EXPECT_EQ(llegit.criteri, u"INFORMATIU"_s);
    EXPECT_TRUE(llegit.opinio.startsWith(u"Windows té 3 esdeveniment(s) d'error recents"_s))
        << llegit.opinio.toStdString();
    // Only critical and error events are read, so the opinion must not speak of warnings.
    EXPECT_FALSE(llegit.opinio.contains(u"avís"_s));
}

// A day as the errors script prints it: the newest VARDEL_MAXIM events one by one, then the
// older ones counted by group, at most VARDEL_MAXIM groups. With more groups than that the
// count is a lower bound, and the check says so.
TEST_F(DiagnosiModuls, ErrorsWindowsAmbGrupsTallatsEsUnMinim) {
    instal_lar_lectors_diagnosi_vardel();
    // Ten more than the 120 groups that the script may print, so that the list of groups is sure
    // to be cut.
    static constexpr int GRUPS = 130;
    ps.processos.respondre = [](const plataforma::PeticioProces& p) {
        int maxim = 0;
        // The limit is taken from the environment of the request, so the fake obeys whatever the
        // reader asks for, as the real script would.
        for (const auto& [nom, valor] : p.entorn_extra)
            if (nom == "VARDEL_MAXIM") maxim = std::stoi(valor);
        json events = json::array();
        // The minutes are counted from 10:00, so 600 becomes 20:00 and 300 becomes 15:00. With 120
        // events in each block the newest ones end at 18:01, later than all of the grouped ones.
        const auto event = [](int minut, const std::string& font, bool fora, int n) {
            return json{{"TimeCreated", "2026-12-17 " + std::to_string(10 + minut / 60) + ":" +
                                            (minut % 60 < 10 ? "0" : "") + std::to_string(minut % 60) + ":00"},
                        {"Id", 10016},  {"Level", "Error"},  {"LevelNum", 2},
                        {"Provider", font}, {"Log", "System"}, {"Message", "x"},
                        {"BeyondLimit", fora}, {"Count", n}};
        };
        // A DCOM flood fills the newest events; each older one is of a source of its own.
        for (int i = 0; i < maxim; ++i) events.push_back(event(600 - i, "Microsoft-Windows-DistributedCOM", false, 1));
        // With a limit of 120 this adds 120 groups of one event to the 120 newest, which gives the
        // 240 expected below. The other 10 groups are announced only by the MoreGroups mark on the
        // last event, and that mark is what turns 240 into "almenys 240".
        for (int i = 0; i < std::min(GRUPS, maxim); ++i)
            events.push_back(event(300 - i, "Font" + std::to_string(i), true, 1));
        // The script says that it had more groups than it printed.
        if (GRUPS > maxim) events.back()["MoreGroups"] = true;
        return acabat(0, json{{"Events", events}, {"Error", nullptr}, {"ErrorId", nullptr}}.dump());
    };
    const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("windows_error");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_TRUE(r.opinio.startsWith(u"Windows té almenys 240 esdeveniment(s)"_s)) << r.opinio.toStdString();
    EXPECT_EQ(r.detall, u"Esdeveniments retornats en les últimes 24 h: almenys 240.\nVardel no ha reparat res."_s);
}

namespace {

// The registry of the pending-reboot signals: the keys present, or the error of opening one.
class RegistreReiniciFals : public plataforma::Registre {
public:
    // Three states in one map: a path that is not in it is a key that does not exist, a path with
    // no error is a key that exists, and a path with an error is a key that could not be opened.
    std::map<std::string, std::optional<plataforma::ErrorRegistre>> claus;

    std::string no_disponible() const override { return {}; }
    plataforma::ResultatRegistre<bool> existeix_clau(plataforma::ArrelRegistre, const std::string& ruta) const override {
        const auto it = claus.find(ruta);
        if (it == claus.end()) return {false, std::nullopt};
        if (it->second) return {std::nullopt, it->second};
        return {true, std::nullopt};
    }
    plataforma::ResultatRegistre<plataforma::ValorRegistre> llegir_valor(plataforma::ArrelRegistre, const std::string&,
                                                                       const std::string&) const override {
        // Every value is reported as not found, so in this test a pending reboot can be signalled
        // only by the keys above.
        return {std::nullopt, plataforma::ErrorRegistre{2, "El sistema no troba el fitxer (codi 2)", false}};
    }
};

}  // namespace

TEST_F(DiagnosiModuls, ReiniciPendentDelRegistre) {
    const std::string wu = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired";
    const std::string cbs = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending";
    RegistreReiniciFals registre;
    // Declared after the fake registry, so the substitution ends before the object it points to is
    // destroyed.
    plataforma::Substitucio<plataforma::Registre> s{registre};
    OpinioSolucio r = diagnosticar_solucio_rapida_vardel("reinici_pendent");
    EXPECT_EQ(r.criteri, u"BÉ"_s);
    EXPECT_EQ(r.detall, u"Reinici pendent detectat: NO."_s);

    // An empty optional stands for a key that is there, not for one that is missing.
    registre.claus[wu] = std::nullopt;
    r = diagnosticar_solucio_rapida_vardel("reinici_pendent");
    EXPECT_EQ(r.criteri, u"VIGILAR"_s);
    EXPECT_EQ(r.detall, u"Reinici pendent detectat: SÍ.\nIndicadors trobats:\n• Windows Update: RebootRequired"_s);

    // A check that could not be read is not "no reboot pending".
    registre.claus.clear();
    // The map was cleared first so that the unreadable key is the only thing to report; with the
    // other key still present, that finding could decide the verdict.
    registre.claus[cbs] = plataforma::ErrorRegistre{5, "Accés denegat (codi 5)", true};
    r = diagnosticar_solucio_rapida_vardel("reinici_pendent");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_TRUE(r.detall.startsWith(u"Component Based Servicing: "_s)) << r.detall.toStdString();
}

TEST_F(DiagnosiModuls, Navegadors) {
    QTemporaryDir arbre;
    ASSERT_TRUE(arbre.isValid());
    const QString pf = arbre.filePath(u"Program Files"_s);
    // The install folders all point inside a temporary tree, and PATH is set as well, so the
    // browsers of the computer that runs the test do not get into the result.
    ps.entorn.variables["ProgramFiles"] = u8(pf);
    ps.entorn.variables["ProgramFiles(x86)"] = u8(arbre.filePath(u"Program Files (x86)"_s));
    ps.entorn.variables["LOCALAPPDATA"] = u8(arbre.filePath(u"Local"_s));
    ps.entorn.variables["PATH"] = "";
    OpinioSolucio r = diagnosticar_solucio_rapida_vardel("navegador");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_TRUE(r.detall.startsWith(u"Navegadors localitzats: cap a les rutes habituals\n"_s)) << r.detall.toStdString();
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("cookies").detall, u"No s'ha esborrat cap dada de navegador."_s);

    // Empty files are enough, because the check looks for each browser at its usual path and does
    // not run it. The two are expected under their display names, separated by a comma.
    for (const char* exe : {"Microsoft/Edge/Application/msedge.exe", "Mozilla Firefox/firefox.exe"}) {
        const QString ruta = QDir(pf).filePath(QString::fromLatin1(exe));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ruta).absolutePath()));
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    r = diagnosticar_solucio_rapida_vardel("cookies");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_TRUE(r.detall.startsWith(u"Navegadors localitzats: Microsoft Edge, Mozilla Firefox\n\n"_s))
        << r.detall.toStdString();
    EXPECT_TRUE(diagnosticar_solucio_rapida_vardel("navegador")
                    .detall.startsWith(u"Navegadors localitzats: Microsoft Edge, Mozilla Firefox\n"_s));
}

TEST_F(DiagnosiModuls, CopiesAlNuvol) {
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    const std::string ruta = u8(QDir::toNativeSeparators(carpeta.path()));
    // The first two variables name the same folder, one with spaces around it, and the third names
    // a folder that does not exist. One line in the detail shows that values are trimmed, repeated
    // folders are merged and missing ones are left out.
    ps.entorn.variables["OneDrive"] = ruta;
    ps.entorn.variables["OneDriveConsumer"] = " " + ruta + " ";
    ps.entorn.variables["OneDriveCommercial"] = ruta + "/no_hi_es";
    OpinioSolucio r = diagnosticar_solucio_rapida_vardel("copies_nuvol");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_EQ(r.detall, u"OneDrive detectat:\n• %1\n\nNo s'ha mogut ni esborrat cap fitxer."_s.arg(qs(ruta)));
    ps.entorn.variables.clear();
    r = diagnosticar_solucio_rapida_vardel("copies_nuvol");
    EXPECT_EQ(r.detall, u"No s'ha modificat cap còpia de seguretat."_s);
}

TEST_F(DiagnosiModuls, GuiesSenseLectura) {
    // These problems are answered with fixed advice, so no reader is set and the verdict stays
    // informative. The request list is checked at the end: an empty one shows that none of these
    // answers started a process.
    for (const char* id : {"usb", "updates", "pc_no_arrenca", "fitxers_carpetes", "no_puc_esborrar", "zip_problem",
                           "programa_no_funciona", "desinstal_lar", "teclat", "ratoli", "predeterminades",
                           "notificacions"}) {
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel(id);
        EXPECT_EQ(r.criteri, u"INFORMATIU"_s) << id;
        EXPECT_FALSE(r.opinio.isEmpty()) << id;
    }
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("pc_no_arrenca").detall.split(u'\n').size(), 5);
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("zip_problem").detall,
              diagnosticar_solucio_rapida_vardel("fitxers_carpetes").detall);
    EXPECT_TRUE(ps.processos.peticions.empty());
}

TEST_F(DiagnosiModuls, LectorNoInstal_latNoEsUnaRespostaNeta) {
    // SetUp left the table empty and nothing is installed here. A missing reader has to show as an
    // incomplete reading with its own text, never as a check that found nothing wrong.
    for (const char* id : {"arrencada_lenta", "defender_avis", "neteja_restes", "windows_error"}) {
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel(id);
        EXPECT_EQ(r.criteri, u"INFO INCOMPLETA"_s) << id;
        EXPECT_EQ(r.detall, LECTOR_DIAGNOSI_NO_DISPONIBLE) << id;
    }
}
