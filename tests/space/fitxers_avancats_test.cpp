/*
 * Pins down what the advanced file scan reports: exact counts and bytes, duplicate groups, largest
 * and old files, extension totals, remote files and stop handling. Tests on the ArbreAvancat
 * fixture write a small tree into a temporary folder, run analitzar_fitxers_avancats over it and
 * check the result, while the plain TEST cases call the path, date, extension and grouping helpers
 * directly. Ages are set against a fixed clock that the fixture puts in place. Duplicates pass
 * through equal size, then a partial hash, then a full SHA-256, and the progress and stop
 * callbacks let a test interrupt a chosen stage.
 */
#include "space/fitxers_avancats.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>
#include <cmath>
#include <set>

#include "comu/rellotge.h"
#include "plataforma/entorn.h"
#include "plataforma/unitats.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

constexpr long long KiB = 1024;
constexpr long long MiB = 1024 * 1024;

// Time stands still at `moment`, and the zone is UTC, so age limits and formatted dates give the
// same answer on any machine and day.
class RellotgeFix : public Rellotge {
public:
    QDateTime moment{QDate(2026, 6, 1), QTime(12, 0, 0), QTimeZone::utc()};
    QDateTime ara() const override { return moment; }
    QTimeZone zona() const override { return QTimeZone::utc(); }
};

// Makes repeatable pseudo-random bytes: the same size and seed give identical content, which is
// how the tests create duplicates. Two sizes with the same seed share their common prefix, so
// files meant to differ use another seed or are edited afterwards.
QByteArray contingut(long long mida, char llavor) {
    QByteArray b(static_cast<qsizetype>(mida), Qt::Uninitialized);
    // The cast to unsigned char keeps the seed the same whether plain char is signed or not, and
    // unsigned arithmetic makes the overflow wrap in a defined way.
    unsigned x = static_cast<unsigned char>(llavor) * 2654435761u + 1;
    for (qsizetype i = 0; i < b.size(); ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23 because the low bits of this kind of generator repeat after very
        // short cycles.
        b[i] = static_cast<char>(x >> 16);
    }
    return b;
}

class ArbreAvancat : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString ruta(const QString& relativa) const { return dir.filePath(relativa); }

    // Creates the parent folders as needed and replaces an existing file. The ASSERT macros need a
    // function returning void, and a failure leaves only this helper: the calling test is marked
    // as failed but goes on. The file is flushed and closed when `f` goes out of scope, before the
    // scan can look at it.
    void escriure(const QString& relativa, const QByteArray& dades) {
        const QString r = ruta(relativa);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(r).absolutePath()));
        QFile f(r);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(dades), dades.size());
    }

    // The file's modification time, `dies` days before the test's clock (seconds added).
    void envellir(const QString& relativa, double segons_abans) {
        // The offset is in seconds, so callers multiply days by 86400: 730.0 * 86400 puts the file
        // exactly 730 days before the fixed moment.
        const double t = static_cast<double>(rellotge.moment.toSecsSinceEpoch()) - segons_abans;
        QFile f(ruta(relativa));
        // ReadWrite keeps the content written earlier, where WriteOnly alone would truncate it.
        // The file must be open for its time to be set.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t), QTimeZone::utc()),
                                  QFileDevice::FileModificationTime));
    }

    QTemporaryDir dir;
    RellotgeFix rellotge;
    // Must stay declared after `rellotge`, which it is built from: members are destroyed in
    // reverse order, so the clock outlives the substitution.
    SubstitucioRellotge s{rellotge};
};

// One tree feeds all the lists of the result, so a file added here changes several totals below.
// Each file sits on one side of a limit: size threshold, old size, age or folder type.
TEST_F(ArbreAvancat, LesQuatreRespostesAmbXifresExactes) {
    const QByteArray x = contingut(3 * MiB, 'x');
    escriure(u"Documents/informe.mp4"_s, x);
    escriure(u"Backup/informe.mp4"_s, x);
    escriure(u"altres/IMG_0001.MP4"_s, x);
    // Same size, different only in the middle: one partial hash, two full hashes.
    QByteArray m1 = contingut(2 * MiB, 'm');
    QByteArray m2 = m1;
    // Flips bits in a single byte at offset 1 MiB of a 2 MiB file. The partial hash samples only
    // 128 KiB at each end, so it sees the two files as equal and only the full hash can separate
    // them.
    m2[static_cast<qsizetype>(MiB)] = static_cast<char>(m2[static_cast<qsizetype>(MiB)] ^ 0x55);
    escriure(u"Documents/mig1.dat"_s, m1);
    escriure(u"Documents/mig2.dat"_s, m2);
    // Identical but under the threshold.
    escriure(u"petit1.txt"_s, contingut(1000, 'p'));
    escriure(u"petit2.txt"_s, contingut(1000, 'p'));
    // Exactly at the threshold: a candidate.
    escriure(u"llindar/a.bin"_s, contingut(MiB, 'l'));
    escriure(u"llindar/b.bin"_s, contingut(MiB, 'l'));
    // Old files: exactly at the cut-off and at the old size, one inside AppData, one recent.
    escriure(u"Documents/vell.iso"_s, contingut(2 * MiB, 'v'));
    envellir(u"Documents/vell.iso"_s, 730.0 * 86400);
    escriure(u"AppData/Local/vell.cab"_s, contingut(2 * MiB + 5, 'a'));
    envellir(u"AppData/Local/vell.cab"_s, 900.0 * 86400);
    escriure(u"Documents/nou.iso"_s, contingut(2 * MiB + 7, 'n'));
    envellir(u"Documents/nou.iso"_s, 729.0 * 86400);
    escriure(u"Documents/gairebe.iso"_s, contingut(2 * MiB - 1, 'g'));
    envellir(u"Documents/gairebe.iso"_s, 1000.0 * 86400);
#ifdef _WIN32
    constexpr int enllacos = 0;  // Wine makes no symbolic links
#else
    // The link points to a folder. Following it would count the contents of Documents twice, so
    // the test expects it to be skipped and counted once in links_skipped.
    constexpr int enllacos = 1;
    ASSERT_EQ(::symlink(ruta(u"Documents"_s).toLocal8Bit().constData(),
                        ruta(u"enllac_docs"_s).toLocal8Bit().constData()),
              0);
#endif

    QStringList etapes;
    // The limits are 1 MiB for duplicates, 2 MiB and 730 days for old files, and 20 entries for
    // the largest files. The empty argument means no stop callback.
    const ResultatFitxersAvancats r = analitzar_fitxers_avancats(
        dir.path(), MiB, 2 * MiB, 730, 20, {}, [&](const ProgresFitxersAvancats& p) { etapes << p.stage; });

    EXPECT_EQ(r.root, QDir::toNativeSeparators(dir.path()));
    EXPECT_EQ(r.files_scanned, 13);
    EXPECT_EQ(r.dirs_scanned, 7);  // root, Documents, Backup, altres, llindar, AppData, AppData/Local
    // Adds up, in order, the three videos, the two .dat files, the two small texts, the threshold
    // pair and the four files of the old-file cases: 21 MiB + 2011 bytes. The small texts count
    // here although they are too small to be duplicate candidates.
    const long long total =
        3 * 3 * MiB + 2 * 2 * MiB + 2000 + 2 * MiB + 2 * MiB + (2 * MiB + 5) + (2 * MiB + 7) + (2 * MiB - 1);
    EXPECT_EQ(r.bytes_seen, total);
    EXPECT_EQ(r.links_skipped, enllacos);
    EXPECT_EQ(r.errors, 0);
    EXPECT_FALSE(r.cancelled);

    // Duplicates: the three copies first (largest reclaimable), then the threshold pair.
    ASSERT_EQ(r.duplicate_groups.size(), 2u);
    const GrupDuplicatsAvancat& g = r.duplicate_groups[0];
    EXPECT_EQ(g.group, 1);
    EXPECT_EQ(g.count, 3);
    EXPECT_EQ(g.size, 3 * MiB);
    // One copy is kept, so the gain is size times (count - 1): 3 MiB * 2 = 6 MiB. The pair at the
    // threshold adds 1 MiB, which gives the total of 7 MiB checked further down.
    EXPECT_EQ(g.reclaimable, 6 * MiB);
    EXPECT_EQ(g.hash, QString::fromLatin1(QCryptographicHash::hash(x, QCryptographicHash::Sha256).toHex()));
    ASSERT_EQ(g.paths.size(), 3);
    // Paths are ordered without regard to case: altres, Backup, Documents. A plain character
    // comparison would put the capitals first and break the indexes used below.
    EXPECT_TRUE(g.paths[0].endsWith(proves::nativa(u"altres/IMG_0001.MP4"_s)));
    EXPECT_TRUE(g.paths[1].endsWith(proves::nativa(u"Backup/informe.mp4"_s)));
    EXPECT_TRUE(g.paths[2].endsWith(proves::nativa(u"Documents/informe.mp4"_s)));
    ASSERT_EQ(g.path_details.size(), 3u);
    EXPECT_EQ(g.path_details[1].tipus, TIPUS_COPIA);
    EXPECT_EQ(g.path_details[2].tipus, TIPUS_PERSONAL);
    EXPECT_GT(g.mtimes.at(g.paths[0]), 0.0);
    // The copy inside Backup decides the advice for the whole group, even though the other two
    // copies have types of their own.
    EXPECT_EQ(g.criteri, u"REVISAR"_s);
    EXPECT_EQ(g.motiu, u"Hi ha una possible còpia de seguretat; duplicat no vol dir que sobri."_s);
    EXPECT_EQ(g.tipus_resum, u"ALTRE · PERSONAL · POSSIBLE CÒPIA / BACKUP"_s);
    EXPECT_EQ(r.duplicate_groups[1].group, 2);
    EXPECT_EQ(r.duplicate_groups[1].size, MiB);
    EXPECT_EQ(r.duplicate_files, 5);
    EXPECT_EQ(r.duplicate_reclaimable, 7 * MiB);
    EXPECT_EQ(r.duplicate_errors, 0);

    // Largest files: size first, then the later time.
    ASSERT_EQ(r.top_files.size(), 13u);
    EXPECT_EQ(r.top_files[0].size, 3 * MiB);
    // The 3 MiB videos take places 0 to 2, then nou.iso with 2 MiB + 7 comes ahead of vell.cab
    // with 2 MiB + 5.
    EXPECT_EQ(r.top_files[3].size, 2 * MiB + 7);
    EXPECT_EQ(r.top_files.back().size, 1000);

    // Old files: the one at the cut-off is old, the AppData one is set aside.
    ASSERT_EQ(r.old_large.size(), 1u);
    EXPECT_TRUE(r.old_large[0].path.endsWith(proves::nativa(u"Documents/vell.iso"_s)));
    EXPECT_EQ(r.old_large[0].tipus, TIPUS_PERSONAL);
    EXPECT_EQ(r.old_app_skipped, 1);
    EXPECT_EQ(r.old_app_skipped_bytes, 2 * MiB + 5);

    // Extensions: biggest total first.
    ASSERT_EQ(r.extensions.size(), 6u);
    // IMG_0001.MP4 is counted under .mp4, so extensions are grouped without regard to case: three
    // files of 3 MiB each.
    EXPECT_EQ(r.extensions[0].extension, u".mp4"_s);
    EXPECT_EQ(r.extensions[0].count, 3);
    EXPECT_EQ(r.extensions[0].bytes, 9 * MiB);
    EXPECT_EQ(r.extensions[1].extension, u".iso"_s);
    EXPECT_EQ(r.extensions[1].count, 3);
    EXPECT_EQ(r.extensions.back().extension, u".txt"_s);

    EXPECT_EQ(etapes.first(), u"Explorant fitxers"_s);
    EXPECT_TRUE(etapes.contains(u"Comparant possibles duplicats"_s));
    // Seven files reach the full hash: three videos, two .dat files and the threshold pair.
    // vell.iso shares its 2 MiB size with the .dat files but drops out at the partial hash.
    EXPECT_TRUE(etapes.contains(u"Calculant SHA-256 · 7/7"_s));
    EXPECT_EQ(etapes.last(), u"Acabat"_s);
}

// The threshold is inclusive: two 1 MiB files form a group at MiB and none at MiB + 1. With 0, the
// pair of one-byte files becomes a second group.
TEST_F(ArbreAvancat, ElLlindarDecideixQuinsSonCandidats) {
    escriure(u"a.bin"_s, contingut(MiB, 'a'));
    escriure(u"b.bin"_s, contingut(MiB, 'a'));
    EXPECT_EQ(analitzar_fitxers_avancats(dir.path(), MiB).duplicate_groups.size(), 1u);
    EXPECT_EQ(analitzar_fitxers_avancats(dir.path(), MiB + 1).duplicate_groups.size(), 0u);
    // A threshold below 1 behaves as 1.
    escriure(u"c.txt"_s, "z");
    escriure(u"d.txt"_s, "z");
    EXPECT_EQ(analitzar_fitxers_avancats(dir.path(), 0).duplicate_groups.size(), 2u);
}

// Two names for the same data on disk free no space when one is deleted, so the second name counts
// as a skipped link and adds neither a file nor bytes.
TEST_F(ArbreAvancat, UnParellEnllacatEsUnSolFitxer) {
    escriure(u"original.bin"_s, contingut(2 * MiB, 'h'));
    ASSERT_TRUE(proves::enllac_dur(ruta(u"original.bin"_s), ruta(u"segon_nom.bin"_s)));
    const ResultatFitxersAvancats r = analitzar_fitxers_avancats(dir.path(), MiB);
    EXPECT_TRUE(r.duplicate_groups.empty());
    EXPECT_EQ(r.files_scanned, 1);
    EXPECT_EQ(r.bytes_seen, 2 * MiB);
    EXPECT_EQ(r.links_skipped, 1);
}

TEST_F(ArbreAvancat, AturarDurantElRecorregutIElHash) {
    for (int i = 0; i < 5; ++i) escriure(QStringLiteral("c%1/f.bin").arg(i), contingut(MiB, 'q'));
    // During the walk: what was seen so far, no groups.
    int preguntes = 0;
    // The stop callback answers true from the fifth question on. The test asks only for fewer than
    // five files, so it does not depend on how often the walk asks.
    QStringList etapes;
    const ResultatFitxersAvancats a = analitzar_fitxers_avancats(
        dir.path(), MiB, MIN_ANTICS_VARDEL, 730, 150, [&] { return ++preguntes > 4; },
        [&](const ProgresFitxersAvancats& p) { etapes << p.stage; });
    EXPECT_TRUE(a.cancelled);
    EXPECT_LT(a.files_scanned, 5);
    // With room for 150 entries, nothing seen is cut from the list, so its length must match the
    // number of files scanned before the stop.
    EXPECT_EQ(static_cast<long long>(a.top_files.size()), a.files_scanned);
    EXPECT_TRUE(a.duplicate_groups.empty());
    EXPECT_EQ(etapes.last(), u"Cancel·lat"_s);

    // During the hashing: complete lists, no groups.
    std::atomic<bool> aturat{false};
    etapes.clear();
    const ResultatFitxersAvancats b = analitzar_fitxers_avancats(
        dir.path(), MiB, MIN_ANTICS_VARDEL, 730, 150, [&] { return aturat.load(); },
        [&](const ProgresFitxersAvancats& p) {
            etapes << p.stage;
            // Raising the flag from the progress callback places the stop after the walk and
            // before any group is confirmed. That is why all five files are listed but no group
            // is.
            if (p.stage == u"Comparant possibles duplicats") aturat = true;
        });
    EXPECT_TRUE(b.cancelled);
    EXPECT_EQ(b.files_scanned, 5);
    EXPECT_EQ(b.top_files.size(), 5u);
    EXPECT_TRUE(b.duplicate_groups.empty());
    EXPECT_EQ(etapes.last(), u"Cancel·lat"_s);
}

// Stops inside the full-hash stage. Twelve identical files are enough for a progress report to
// arrive before the last one, and the report of 10/12 must be followed directly by the cancelled
// stage, with no half-confirmed group in the result.
TEST_F(ArbreAvancat, AturarDurantLaPassadaCompleta) {
    for (int i = 0; i < 12; ++i) escriure(QStringLiteral("c%1.bin").arg(i), contingut(MiB, 'w'));
    std::atomic<bool> aturat{false};
    QStringList etapes;
    const ResultatFitxersAvancats r = analitzar_fitxers_avancats(
        dir.path(), MiB, MIN_ANTICS_VARDEL, 730, 150, [&] { return aturat.load(); },
        [&](const ProgresFitxersAvancats& p) {
            etapes << p.stage;
            if (p.stage.startsWith(u"Calculant SHA-256"_s)) aturat = true;
        });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.top_files.size(), 12u);
    EXPECT_TRUE(r.duplicate_groups.empty());
    EXPECT_EQ(etapes.mid(etapes.size() - 2), (QStringList{u"Calculant SHA-256 · 10/12"_s, u"Cancel·lat"_s}));
}

// A missing folder and an empty path both throw std::invalid_argument instead of returning an
// empty result. FAIL() catches the case where nothing is thrown.
TEST_F(ArbreAvancat, CarpetaInexistent) {
    try {
        analitzar_fitxers_avancats(ruta(u"no_hi_es"_s));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "La carpeta o unitat seleccionada no existeix.");
    }
    EXPECT_THROW(analitzar_fitxers_avancats(QString()), std::invalid_argument);
}

// Windows as far as the attribute word goes: the fake gives remote bits to chosen paths.
class UnitatsRemotes : public plataforma::Unitats {
public:
    // Path endings, not full paths, because the temporary folder's name changes on each run. The
    // leading slash makes an entry match whole names only.
    std::set<std::string> remots;
    // A path that ends in one of `remots` gets the recall bit plus 0x20; the rest get their real
    // attributes from the base class. "/nuvol" matches the folder but not "/nuvol/a.bin", which
    // needs its own entry.
    std::optional<std::uint32_t> atributs(const std::string& demanada) const override {
        const std::string ruta = proves::amb_barres(demanada);
        for (const std::string& r : remots) {
            if (ruta.size() >= r.size() && ruta.compare(ruta.size() - r.size(), r.size(), r) == 0)
                return FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS_VARDEL | 0x20u;
        }
        return plataforma::Unitats::atributs(ruta);
    }
};

TEST_F(ArbreAvancat, RemotsComptatsINoLlegits) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a file's attributes come with its folder's listing, not from the drive "
                    "reader this fake plays";
#endif
    // Each fake is declared before the substitution built on it, so it is destroyed later.
    // `remots` is filled after `su` exists and still takes effect, so the substitution works on
    // this very object.
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> se{entorn};
    UnitatsRemotes unitats;
    plataforma::Substitucio<plataforma::Unitats> su{unitats};
    unitats.remots = {"/nuvol/a.bin", "/nuvol", "/local/remot.bin"};
    escriure(u"nuvol/a.bin"_s, contingut(MiB, 'r'));
    escriure(u"local/remot.bin"_s, contingut(MiB, 'r'));
    escriure(u"local/b.bin"_s, contingut(MiB, 'r'));
    const ResultatFitxersAvancats r = analitzar_fitxers_avancats(dir.path(), MiB);
    // The folder is skipped whole: a.bin inside it adds neither to the count nor to the bytes, so
    // the 1 MiB comes from remot.bin alone. Only b.bin is scanned, and with its twins unread there
    // is no group.
    EXPECT_EQ(r.remote_skipped, 2);  // the folder and one file
    EXPECT_EQ(r.remote_skipped_bytes, MiB);
    ASSERT_EQ(r.remote_examples.size(), 2);
    EXPECT_EQ(r.files_scanned, 1);
    EXPECT_TRUE(r.duplicate_groups.empty());

    // Only thirty examples are kept.
    unitats.remots.clear();
    // One file more than the limit on examples: the count must reach 31 while the list stops at
    // 30.
    for (int i = 0; i < 31; ++i) {
        const std::string nom = "/r" + std::to_string(i) + ".dat";
        unitats.remots.insert(nom);
        escriure(QStringLiteral("r%1.dat").arg(i), "x");
    }
    const ResultatFitxersAvancats m = analitzar_fitxers_avancats(dir.path(), MiB);
    EXPECT_EQ(m.remote_skipped, 31);
    EXPECT_EQ(m.remote_examples.size(), 30);

    try {
        _assegurar_fitxer_local_vardel(ruta(u"r1.dat"_s));
        FAIL();
    } catch (const FitxerRemotVardel& e) {
        // The message carries the attribute word as eight hex digits: 0x400000 | 0x20 from the
        // fake gives 0x00400020.
        EXPECT_STREQ(e.what(), "Fitxer remot/virtual omès per Vardel (atributs 0x00400020)");
    }
}

TEST(FitxersAvancats, AtributsRemots) {
    EXPECT_TRUE(_atributs_requereixen_dades_remotes_vardel(0x1000u));
    EXPECT_TRUE(_atributs_requereixen_dades_remotes_vardel(0x40000u));
    EXPECT_FALSE(_atributs_requereixen_dades_remotes_vardel(0x80000u));  // pinned: local
    EXPECT_TRUE(_atributs_requereixen_dades_remotes_vardel(0x100000u));
    EXPECT_TRUE(_atributs_requereixen_dades_remotes_vardel(0x400000u));
    EXPECT_FALSE(_atributs_requereixen_dades_remotes_vardel(0x20u));
    // The mask is the sum of the four values accepted above: 0x1000 + 0x40000 + 0x100000 +
    // 0x400000. One matching bit is enough to count as remote.
    EXPECT_EQ(REMOTE_CONTENT_MASK_VARDEL, 0x541000u);
    EXPECT_FALSE(_atributs_requereixen_dades_remotes_vardel(QString()));
    EXPECT_FALSE(_atributs_requereixen_dades_remotes_vardel(u"no"_s));
    // Attributes may also come as decimal text: 4198400 is 0x401000, which has two bits of the
    // mask. Text that is empty or not a number counts as not remote.
    EXPECT_TRUE(_atributs_requereixen_dades_remotes_vardel(u"4198400"_s));
#ifdef _WIN32
    EXPECT_EQ(_fitxer_remot_o_placeholder_vardel(u"C:\\x"_s, 0x400000u),
              (std::pair<bool, std::uint32_t>{true, 0x400000u}));
#else
    // Off Windows nothing is remote.
    EXPECT_EQ(_fitxer_remot_o_placeholder_vardel(u"/tmp"_s, 0x400000u),
              (std::pair<bool, std::uint32_t>{false, 0}));
#endif
}

TEST(FitxersAvancats, TaulaExtensions) {
    // Surrounding rules: final blanks are dropped first, leading dots do not start an extension,
    // and the last remaining dot does. So ".bashrc" has none, ".a.B" gives ".b", and "x. " becomes
    // "x." and gives a lone dot. Lower-casing covers accented letters too.
    const std::vector<std::pair<QString, QString>> casos = {
        {u"Foto.JPG "_s, u".jpg"_s}, {u"a.tar.gz"_s, u".gz"_s}, {u"nom."_s, u"."_s},
        {u".bashrc"_s, QString()},   {u"..ocult"_s, QString()}, {u"sense"_s, QString()},
        {u".a.B"_s, u".b"_s},        {u"Ç.ÀÉ"_s, u".àé"_s},     {u"x. "_s, u"."_s},
    };
    for (const auto& [nom, ext] : casos) EXPECT_EQ(extensio_fitxer_vardel(nom), ext) << nom.toStdString();
}

TEST_F(ArbreAvancat, ExtensionsDelRecorregut) {
    for (const char* nom : {"Foto.JPG ", "b.jpg", ".bashrc", "..ocult", "nom.", "a.tar.gz", "cap"})
        escriure(QString::fromUtf8(nom), "12");
    const ResultatFitxersAvancats r = analitzar_fitxers_avancats(dir.path());
    // Copying into a map keyed by extension leaves the order of the result out of the comparison.
    // Names without an extension appear under SENSE_EXTENSIO, not under an empty key.
    std::map<QString, long long> vist;
    for (const EstadisticaExtensio& e : r.extensions) vist[e.extension] = e.count;
#ifdef _WIN32  // Windows drops a name's final dots and blanks: "nom." is "nom"
    EXPECT_EQ(vist, (std::map<QString, long long>{{u".jpg"_s, 2}, {SENSE_EXTENSIO, 4}, {u".gz"_s, 1}}));
#else
    EXPECT_EQ(vist, (std::map<QString, long long>{
                        {u".jpg"_s, 2}, {SENSE_EXTENSIO, 3}, {u"."_s, 1}, {u".gz"_s, 1}}));
#endif
}

TEST_F(ArbreAvancat, NomesLesPrimeres250Extensions) {
    // File i has i + 1 bytes and an extension of its own, so the order by total bytes is known:
    // .e259 with 260 bytes is first, and .e10 with 11 bytes is the 250th and last kept.
    for (int i = 0; i < 260; ++i) escriure(QStringLiteral("f.e%1").arg(i), QByteArray(i + 1, 'x'));
    const ResultatFitxersAvancats r = analitzar_fitxers_avancats(dir.path());
    ASSERT_EQ(r.extensions.size(), 250u);
    EXPECT_EQ(r.extensions.front().extension, u".e259"_s);
    EXPECT_EQ(r.extensions.back().extension, u".e10"_s);
    // The limit shortens only the list: the ten dropped extensions still count in the files and
    // bytes, 1 + 2 + ... + 260 = 33930.
    EXPECT_EQ(r.files_scanned, 260);
    EXPECT_EQ(r.bytes_seen, 260 * 261 / 2);
}

TEST(FitxersAvancats, ClassificacioDeRutes) {
    // The first and third rows fix the precedence: an application folder wins over a backup folder
    // inside it, and a backup folder wins over the personal folder around it. Slashes of both
    // kinds must be understood.
    const std::vector<std::pair<QString, QString>> casos = {
        {u"C:\\Users\\anna\\AppData\\Local\\backup\\x.bin"_s, TIPUS_APLICACIO},
        {u"C:/Windows/System32/a.dll"_s, TIPUS_APLICACIO},
        {u"C:\\Users\\anna\\Documents\\Backup\\x.bin"_s, TIPUS_COPIA},
        {u"D:\\Videos Acabats\\final.mp4"_s, TIPUS_RESULTAT},
        {u"D:\\feina\\Projectes\\tall.mov"_s, TIPUS_TREBALL},
        {u"C:\\Users\\anna\\Música\\a.mp3"_s, TIPUS_PERSONAL},
        {u"E:\\coses\\a.bin"_s, TIPUS_ALTRE},
    };
    for (const auto& [ruta, tipus] : casos)
        EXPECT_EQ(_classificar_ruta_fitxer_vardel(ruta).tipus, tipus) << ruta.toStdString();
    EXPECT_EQ(_classificar_ruta_fitxer_vardel(u"C:\\Windows\\a"_s).criteri, u"NO TOCAR"_s);
    EXPECT_EQ(_ruta_text_vardel(u"C:/Users/Anna/X.TXT"_s), u"c:\\users\\anna\\x.txt"_s);
}

TEST(FitxersAvancats, TextDeData) {
    RellotgeFix rellotge;
    SubstitucioRellotge s{rellotge};
    const double t1990 =
        static_cast<double>(QDateTime(QDate(1990, 3, 4), QTime(5, 6), QTimeZone::utc()).toSecsSinceEpoch());
    const double t1996 =
        static_cast<double>(QDateTime(QDate(1996, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
    // The same early date is worded by file type: suspicious for a personal file, technical for an
    // application file. By 1996 the date is shown plain, time zero falls among the suspicious
    // ones, and NaN gives only a dash.
    EXPECT_EQ(_data_fitxer_vardel(t1990, TIPUS_PERSONAL), u"DATA SOSPITOSA · 1990-03-04 05:06"_s);
    EXPECT_EQ(_data_fitxer_vardel(t1990, TIPUS_APLICACIO), u"DATA TÈCNICA · 1990-03-04 05:06"_s);
    EXPECT_EQ(_data_fitxer_vardel(t1996), u"1996-01-01 00:00"_s);
    EXPECT_EQ(_data_fitxer_vardel(0), u"DATA SOSPITOSA · 1970-01-01 00:00"_s);
    EXPECT_EQ(_data_fitxer_vardel(std::nan("")), u"—"_s);
}

TEST(FitxersAvancats, CriteriDeGrup) {
    // Builds a group in which only the types differ, so the advice checked below can depend on
    // nothing else.
    const auto criteri = [](std::vector<QString> tipus) {
        std::vector<DetallCopiaDuplicat> d;
        for (const QString& t : tipus) d.push_back({u"x"_s, 0, t, {}, {}});
        return _criteri_grup_duplicats_vardel(d);
    };
    // The cases run from the strongest rule to the weakest: an application copy, then a backup,
    // then work together with result, then differing types, then the general text.
    EXPECT_EQ(criteri({TIPUS_PERSONAL, TIPUS_APLICACIO}).first, u"NO TOCAR AUTOMÀTICAMENT"_s);
    EXPECT_EQ(criteri({TIPUS_COPIA, TIPUS_PERSONAL}).second,
              u"Hi ha una possible còpia de seguretat; duplicat no vol dir que sobri."_s);
    EXPECT_EQ(criteri({TIPUS_TREBALL, TIPUS_RESULTAT}).second,
              u"Pot ser la mateixa peça en fase de treball i com a resultat/exportació."_s);
    EXPECT_EQ(criteri({TIPUS_PERSONAL, QString()}).second,
              u"Les còpies són idèntiques però tenen papers o carpetes diferents."_s);
    // An empty type is treated as TIPUS_ALTRE: paired with it, the types count as equal and the
    // general text appears, while paired with TIPUS_PERSONAL above they count as different.
    EXPECT_EQ(criteri({TIPUS_ALTRE, QString()}).second,
              u"Contingut idèntic confirmat per SHA-256; cal decidir quina funció té cada còpia."_s);
}

TEST_F(ArbreAvancat, HashParcialIHashComplet) {
    const QByteArray petit = contingut(200 * KiB, 's');
    escriure(u"p.bin"_s, petit);
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The digest starts with the file size as decimal text, followed by the first 128 KiB. At 200
    // KiB the file is shorter than two samples, so no tail is added, and its last 72 KiB are left
    // to the full hash.
    h.addData(QByteArrayLiteral("204800"));
    h.addData(petit.left(128 * KiB));
    EXPECT_EQ(_hash_parcial_fitxer_vardel(ruta(u"p.bin"_s), petit.size()),
              QString::fromLatin1(h.result().toHex()));

    const QByteArray gran = contingut(300 * KiB, 'g');
    escriure(u"g.bin"_s, gran);
    QCryptographicHash h2(QCryptographicHash::Sha256);
    h2.addData(QByteArrayLiteral("307200"));
    h2.addData(gran.left(128 * KiB));
    // At 300 KiB both ends are sampled. The tail starts at 172 KiB, so the 44 KiB between the
    // samples do not affect this digest.
    h2.addData(gran.right(128 * KiB));
    EXPECT_EQ(_hash_parcial_fitxer_vardel(ruta(u"g.bin"_s), gran.size()),
              QString::fromLatin1(h2.result().toHex()));
    EXPECT_EQ(_sha256_fitxer_vardel(ruta(u"g.bin"_s)),
              QString::fromLatin1(QCryptographicHash::hash(gran, QCryptographicHash::Sha256).toHex()));

    // A stop request leaves both hash functions by exception, so a caller cannot mistake an
    // unfinished digest for a real one. A missing file raises std::runtime_error instead, which
    // keeps the two cases apart.
    EXPECT_THROW(_sha256_fitxer_vardel(ruta(u"g.bin"_s), 4096, [] { return true; }), AnalisiAturadaVardel);
    EXPECT_THROW(
        _hash_parcial_fitxer_vardel(ruta(u"g.bin"_s), 1, MOSTRA_HASH_PARCIAL_VARDEL, [] { return true; }),
        AnalisiAturadaVardel);
    EXPECT_THROW(_sha256_fitxer_vardel(ruta(u"no_hi_es"_s)), std::runtime_error);
}

// Sizes run from 1 to 25 bytes and five entries are requested. The limit rises to 20, so the list
// holds sizes 25 down to 6.
TEST_F(ArbreAvancat, MaxTopIUnLlistatQueFalla) {
    for (int i = 0; i < 25; ++i) escriure(QStringLiteral("f%1.bin").arg(i), QByteArray(i + 1, 'x'));
    const ResultatFitxersAvancats r = analitzar_fitxers_avancats(dir.path(), MiB, MiB, 730, 5);
    ASSERT_EQ(r.top_files.size(), 20u);  // below 20 behaves as 20
    EXPECT_EQ(r.top_files.front().size, 25);
    EXPECT_EQ(r.top_files.back().size, 6);
}

}  // namespace
}  // namespace vardel
