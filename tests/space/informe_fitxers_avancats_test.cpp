/*
 * Checks the text report of the advanced file scan: the lines built in memory, the saved file and
 * its name, and the refusal to save when the stored decisions cannot be read. The tests share one
 * hand-made result with a single duplicate group and run under a fixed clock, so dates, sizes and
 * names can be compared exactly. The line builder receives its decisions and date as arguments,
 * while the saving function takes the date from the clock and the decisions from
 * decisions_duplicats.json in the target folder. That is why the tests of saving write this JSON
 * file first whenever a decision has to show.
 */
#include "space/informe_fitxers_avancats.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include "comu/rellotge.h"
#include "suport/fixtures.h"
#include "suport/lectura_fallida.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

// Gives the same moment at each call and UTC as the zone, so a file time of 0 prints as 1970-01-01
// 00:00 whatever the zone of the machine that runs the tests.
class RellotgeFix : public Rellotge {
public:
    // Two saves under this clock fall in the same second, and both get the stamp 20260222_192237
    // in their names.
    QDateTime moment{QDate(2026, 2, 22), QTime(19, 22, 37), QTimeZone::utc()};
    QDateTime ara() const override { return moment; }
    QTimeZone zona() const override { return QTimeZone::utc(); }
};

constexpr long long MiB = 1024 * 1024;

// The figures are set by hand and have to agree with each other: two copies of 1 MiB leave (2 - 1)
// x 1 MiB to reclaim, in the group and in the totals alike. The hash "aa" is what the tests use to
// attach decisions to this group.
ResultatFitxersAvancats resultat() {
    ResultatFitxersAvancats r;
    r.root = u"/dades"_s;
    r.files_scanned = 12345;
    r.dirs_scanned = 1200;
    // 3 x 1048576 bytes must print as "3.0 MB": the report divides by 1024 at each unit, as it
    // also does for 2048 bytes, "2.0 KB".
    r.bytes_seen = 3 * MiB;
    r.errors = 2;
    r.links_skipped = 1;
    r.remote_skipped = 1;
    r.remote_skipped_bytes = 2048;
    r.remote_examples = {u"/dades/nuvol"_s};
    r.old_app_skipped = 1;
    r.old_app_skipped_bytes = MiB;
    GrupDuplicatsAvancat g;
    g.group = 1;
    g.hash = u"aa"_s;
    g.size = MiB;
    g.count = 2;
    g.reclaimable = MiB;
    g.paths = {u"/dades/Documents/a.mp4"_s, u"/dades/Backup/a.mp4"_s};
    // Details repeat the group's paths in the same order; the report takes the type and criterion
    // of each copy from here.
    g.path_details = {{g.paths[0], 0, TIPUS_PERSONAL, u"REVISAR"_s, {}},
                      {g.paths[1], 0, TIPUS_COPIA, u"CONSERVAR / REVISAR"_s, {}}};
    g.criteri = u"REVISAR"_s;
    g.motiu = u"Hi ha una possible còpia de seguretat; duplicat no vol dir que sobri."_s;
    g.tipus_resum = u"PERSONAL · POSSIBLE CÒPIA / BACKUP"_s;
    r.duplicate_groups = {g};
    r.duplicate_files = 2;
    r.duplicate_reclaimable = MiB;
    // A time of 0 is the start of 1970, which the report prints but marks DATA SOSPITOSA.
    r.top_files = {{MiB, 0, u"/dades/Documents/a.mp4"_s, TIPUS_PERSONAL, u"REVISAR"_s, {}}};
    r.extensions = {{u".mp4"_s, 2, 2 * MiB}, {SENSE_EXTENSIO, 1, 10}};
    // 86400 seconds are one day, so this one reads 1970-01-02 00:00.
    r.old_large = {{MiB, 86400, u"/dades/Documents/vell.iso"_s, TIPUS_PERSONAL, u"REVISAR"_s, {}}};
    return r;
}

TEST(InformeFitxersAvancats, TextComplet) {
    RellotgeFix rellotge;
    // Declared after the clock, so it is destroyed before the clock it refers to.
    SubstitucioRellotge s{rellotge};
    DecisionsDuplicats d;
    // One copy of two is marked, so the group counts as INCOMPLET. Its 1.0 MB enters the size
    // marked as surplus, but the space of groups with a complete decision stays at 0.0 B.
    posar_decisio_duplicat_vardel(d, u"aa"_s, u"/dades/Backup/a.mp4"_s, DECISIO_SOBRANT);
    const QStringList l = linies_informe_fitxers_avancats(resultat(), d, u"2026-02-22 19:22:37"_s);
    // The whole report, blank lines included. Each section's underline is as long as its heading,
    // for example 26 dashes under "RESUM DE DECISIONS MANUALS"; the rule under the title is 72
    // wide.
    const QStringList esperat = {
        u"LURVIA VARDEL — FITXERS AVANÇATS"_s,
        QString(72, u'='),
        u"Data: 2026-02-22 19:22:37"_s,
        u"Arrel analitzada: /dades"_s,
        u"Fitxers llegits: 12.345"_s,
        u"Carpetes llegides: 1.200"_s,
        u"Mida total vista: 3.0 MB"_s,
        u"Errors lectura: 2"_s,
        u"Enllaços/reparse ignorats: 1"_s,
        u"Fitxers/directoris remots o virtuals omesos: 1"_s,
        u"Mida declarada de fitxers remots omesos: 2.0 KB"_s,
        u"Antics grans d'aplicació/sistema apartats de la pestanya: 1 · 1.0 MB"_s,
        QString(),
        u"RESUM DE DECISIONS MANUALS"_s,
        QString(26, u'-'),
        u"Grups complets: 0"_s,
        u"Grups parcials: 0"_s,
        u"Grups incomplets: 1"_s,
        u"Grups sense decidir: 0"_s,
        u"Fitxers marcats CONSERVAR: 0"_s,
        u"Fitxers marcats POSSIBLE SOBRANT: 1"_s,
        u"Mida marcada POSSIBLE SOBRANT: 1.0 MB"_s,
        u"Espai repetit dins de grups amb decisió completa: 0.0 B"_s,
        QString(),
        u"DUPLICATS REALS (SHA-256)"_s,
        QString(25, u'-'),
        u"Grups: 1"_s,
        u"Fitxers dins de grups duplicats: 2"_s,
        u"Espai potencial repetit: 1.0 MB"_s,
        QString(),
        u"EXEMPLES REMOTS/VIRTUALS OMESOS"_s,
        QString(31, u'-'),
        u"  • /dades/nuvol"_s,
        QString(),
        u"GRUP 1 · 2 còpies · 1.0 MB cadascuna · potencial 1.0 MB"_s,
        u"Criteri: REVISAR"_s,
        u"Tipus: PERSONAL · POSSIBLE CÒPIA / BACKUP"_s,
        u"Motiu: Hi ha una possible còpia de seguretat; duplicat no vol dir que sobri."_s,
        u"Assistent: CANDIDAT · confiança ALTA"_s,
        u"Candidat a conservar: /dades/Documents/a.mp4"_s,
        u"Decisió manual grup: INCOMPLET"_s,
        u"  • [PERSONAL · REVISAR · SENSE DECIDIR] /dades/Documents/a.mp4"_s,
        u"  • [POSSIBLE CÒPIA / BACKUP · CONSERVAR / REVISAR · POSSIBLE SOBRANT] /dades/Backup/a.mp4"_s,
        QString(),
        QString(),
        u"FITXERS MÉS GROSSOS"_s,
        QString(19, u'-'),
        u"1.0 MB · DATA SOSPITOSA · 1970-01-01 00:00 · PERSONAL · REVISAR · /dades/Documents/a.mp4"_s,
        QString(),
        u"EXTENSIONS QUE MÉS OCUPEN"_s,
        QString(25, u'-'),
        u".mp4 · 2 fitxers · 2.0 MB"_s,
        u"(sense extensió) · 1 fitxers · 10.0 B"_s,
        QString(),
        u"FITXERS GROSSOS ANTICS"_s,
        QString(22, u'-'),
        u"DATA SOSPITOSA · 1970-01-02 00:00 · 1.0 MB · PERSONAL · REVISAR · /dades/Documents/vell.iso"_s,
        QString(),
        u"IMPORTANT:"_s,
        u"Aquest informe és només informatiu."_s,
        u"Vardel no ha eliminat, mogut ni modificat cap fitxer."_s,
    };
    EXPECT_EQ(l, esperat);
}

TEST(InformeFitxersAvancats, SenseGrupsIAturada) {
    RellotgeFix rellotge;
    SubstitucioRellotge s{rellotge};
    ResultatFitxersAvancats r;
    r.cancelled = true;
    const QStringList l = linies_informe_fitxers_avancats(r, {}, u"x"_s);
    // The notice of a stopped scan goes in at index 2 and moves the rest down by one, so the root
    // is at index 4 here and at 3 in a finished report. An empty root prints as a dash.
    EXPECT_EQ(l[2], u"ANÀLISI ATURADA · resultats parcials"_s);
    EXPECT_EQ(l[4], u"Arrel analitzada: —"_s);
    EXPECT_TRUE(l.contains(u"Grups: 0"_s));
    // With no remote examples the section is left out whole, heading included.
    EXPECT_FALSE(l.contains(u"EXEMPLES REMOTS/VIRTUALS OMESOS"_s));
    const qsizetype espai = l.indexOf(u"Espai potencial repetit: 0.0 B"_s);
    // Without groups, two blank lines separate the duplicates' totals from the next heading.
    EXPECT_EQ(l[espai + 1], QString());
    EXPECT_EQ(l[espai + 2], QString());
    EXPECT_EQ(l[espai + 3], u"FITXERS MÉS GROSSOS"_s);
    r.cancelled = false;
    EXPECT_FALSE(
        linies_informe_fitxers_avancats(r, {}, u"x"_s).contains(u"ANÀLISI ATURADA · resultats parcials"_s));

    // 150 groups: 100 listed, all counted.
    ResultatFitxersAvancats molts = resultat();
    // Adds 149 groups to the one already there. Each is copied into a local before push_back,
    // which may move the stored elements.
    for (int i = 2; i <= 150; ++i) {
        GrupDuplicatsAvancat g = molts.duplicate_groups[0];
        g.group = i;
        molts.duplicate_groups.push_back(g);
    }
    const QStringList m = linies_informe_fitxers_avancats(molts, {}, u"x"_s);
    EXPECT_TRUE(m.contains(u"Grups: 150"_s));
    EXPECT_TRUE(m.contains(u"Grups sense decidir: 150"_s));
    // Counts group headings by their start, "GRUP" and a number. The limit of 100 cuts the listing
    // alone; the totals above still say 150.
    EXPECT_EQ(m.filter(QRegularExpression(u"^GRUP \\d+ · "_s)).size(), 100);
}

TEST(InformeFitxersAvancats, FitxerINomsDelMateixSegon) {
    RellotgeFix rellotge;
    SubstitucioRellotge s{rellotge};
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(u"fitxers_avancats"_s);
    // The folder does not exist yet, so saving has to create it.
    const QString primer = guardar_informe_fitxers_avancats(resultat(), carpeta);
    EXPECT_EQ(primer, QDir::toNativeSeparators(carpeta + u"/fitxers_avancats_20260222_192237.txt"_s));
    // Same second, same stamp: the second report takes the suffix _2 and the first one is kept.
    const QString segon = guardar_informe_fitxers_avancats(resultat(), carpeta);
    EXPECT_EQ(segon, QDir::toNativeSeparators(carpeta + u"/fitxers_avancats_20260222_192237_2.txt"_s));
    QFile f(primer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList linies = proves::linies_informe(f.readAll());
    EXPECT_EQ(linies.value(0), u"LURVIA VARDEL — FITXERS AVANÇATS"_s);
    EXPECT_TRUE(linies.value(1).startsWith(u"===="_s));
    EXPECT_EQ(linies.last(), u"Vardel no ha eliminat, mogut ni modificat cap fitxer."_s);
    EXPECT_TRUE(linies.contains(u"Data: 2026-02-22 19:22:37"_s));
    // Counted before the decisions file is added to this same folder.
    EXPECT_EQ(QDir(carpeta).entryList(QDir::Files).size(), 2);  // no temporary left

    // The stored decisions are the file's.
    DecisionsDuplicats d;
    posar_decisio_duplicat_vardel(d, u"aa"_s, u"/dades/Documents/a.mp4"_s, DECISIO_CONSERVAR);
    // A false result means that the decisions were stored.
    ASSERT_FALSE(guardar_decisions_duplicats_vardel(d, carpeta + u"/decisions_duplicats.json"_s));
    QFile tercer(guardar_informe_fitxers_avancats(resultat(), carpeta));
    ASSERT_TRUE(tercer.open(QIODevice::ReadOnly));
    // Searched as raw bytes, so the bullet and the middle dots must be encoded in the file as they
    // are in this literal.
    EXPECT_TRUE(tercer.readAll().contains("  • [PERSONAL · REVISAR · CONSERVAR] /dades/Documents/a.mp4"));

    // The parent is a regular file, so the folder cannot be made; the caller must get an exception
    // and not a path.
    EXPECT_THROW(guardar_informe_fitxers_avancats(resultat(), primer + u"/sota"_s), std::runtime_error);
}

// Decisions that cannot be read now may be there: no report calls every group undecided, and
// the reason reaches the window.
TEST(InformeFitxersAvancats, SenseLesDecisionsLlegiblesNoEsGuardaCapInforme) {
    RellotgeFix rellotge;
    SubstitucioRellotge s{rellotge};
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(u"fitxers_avancats"_s);
    DecisionsDuplicats d;
    posar_decisio_duplicat_vardel(d, u"aa"_s, u"/dades/Documents/a.mp4"_s, DECISIO_CONSERVAR);
    // No report has been saved here to create the folder, so the test makes it before storing the
    // decisions.
    ASSERT_TRUE(QDir().mkpath(carpeta));
    ASSERT_FALSE(guardar_decisions_duplicats_vardel(d, carpeta + u"/decisions_duplicats.json"_s));
    for (const proves::CasLecturaFallida& cas : proves::CASOS_LECTURA_FALLIDA) {
        SCOPED_TRACE(cas.error);
        // Built anew in each round, so one failure case does not carry over to the next.
        proves::LecturaFallida fitxers(u"decisions_duplicats.json"_s, cas.estat, cas.error);
        plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);
        try {
            guardar_informe_fitxers_avancats(resultat(), carpeta);
            // Reached if nothing was thrown. It records the failure and lets the remaining cases
            // run.
            ADD_FAILURE() << "a report was saved";
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(QString::fromUtf8(cas.motiu))) << e.what();
            EXPECT_TRUE(text.contains(u"l'informe donaria cada grup per no decidit"_s)) << e.what();
        }
        // The refusal has to come before anything is written, so no report may be left, not even a
        // partial one under that name.
        EXPECT_TRUE(QDir(carpeta).entryList({u"fitxers_avancats_*"_s}, QDir::Files).isEmpty());
    }
}

}  // namespace
}  // namespace vardel
