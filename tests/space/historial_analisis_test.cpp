/*
 * Checks the history of disk analyses, a JSON file with a list of snapshots per drive, where a new
 * snapshot is compared with the last one stored for its drive. Most tests record through
 * registrar_snapshot_i_comparar into a temporary directory and read the file back to see what was
 * really written. Damaged content is expected to be set aside whole and a new history begun, while
 * a file that can't be opened for now stays untouched and an error is returned. Later tests record
 * from two processes at once and change the data folder during saves.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <vector>

#include "comu/rellotge.h"
#include "plataforma/fitxers.h"
#include "space/historial_analisis.h"
#include "suport/bloqueig_no_fitxer.h"
#include "suport/carpeta_canviada.h"
#include "suport/falsos.h"
#include "suport/fills.h"
#include "suport/fixtures.h"
#include "suport/sense_dret_lectura.h"

namespace vardel {
namespace {

constexpr long long GiB = 1073741824LL;
constexpr long long MiB = 1048576LL;

// A clock that stands still until a test moves it, so that timestamps can be compared exactly.
class RellotgeFix : public Rellotge {
public:
    QDateTime moment{QDate(2026, 5, 4), QTime(18, 30, 5)};
    QDateTime ara() const override { return moment; }
};

// Gives each test an empty directory, a history path inside it and a fixed clock. The LurviaVardel
// folder in the path isn't created here, so the first record has to make it; a test that places
// something there itself must create it first.
class Historial : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ruta = dir.filePath(QStringLiteral("LurviaVardel/historial_analisis.json"));
    }
    // Returns an empty array when the file can't be opened, so a missing file and an empty one
    // look the same to the caller.
    QByteArray llegir() const {
        QFile f(ruta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole content, since WriteOnly truncates. A failed ASSERT leaves this helper
    // but not the test that called it.
    void escriure(const QByteArray& dades) {
        QDir().mkpath(QFileInfo(ruta).absolutePath());
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dades);
    }
    QTemporaryDir dir;
    QString ruta;
    RellotgeFix rellotge;
    // Declared after the clock it is built from: members are destroyed in reverse order, so the
    // substitution ends while the clock still exists.
    SubstitucioRellotge s{rellotge};
};

// Keeps the remaining figures constant, so two snapshots differ just in free space, used space and
// Recycle Bin. vss_used and reserved_bytes are left unset, which stands for figures that weren't
// read.
SnapshotAnalisi snapshot(long long lliure, long long usat, long long paperera = 0) {
    SnapshotAnalisi s;
    s.timestamp = QStringLiteral("t");
    s.volume_total = 500 * GiB;
    s.volume_free = lliure;
    s.volume_used = usat;
    s.files = 10;
    s.errors = 0;
    s.logical_total = 1;
    s.physical_total = 2;
    s.recycle_size = paperera;
    return s;
}

TEST_F(Historial, PrimeraISegonaAnalisiAmbClauNormalitzada) {
    ResultatAnalisiEspai r;
    r.is_volume_root = true;
    r.volume_total = 100;
    r.volume_used = 60;
    r.volume_free = 40;
    r.files = 7;
    const SnapshotAnalisi primer = crear_snapshot_analisi(r, 5);
    EXPECT_EQ(primer.timestamp, QStringLiteral("2026-05-04T18:30:05"));
    const RegistreSnapshot u = registrar_snapshot_i_comparar(QStringLiteral("c:\\"), primer, ruta);
    EXPECT_FALSE(u.error);
    EXPECT_FALSE(u.anterior);
    EXPECT_FALSE(u.comparacio);

    // The snapshot takes its timestamp from the clock when it is created, so the clock has to move
    // before the second one is made.
    rellotge.moment = rellotge.moment.addDays(1);
    r.volume_free = 30;
    const RegistreSnapshot d =
        registrar_snapshot_i_comparar(QStringLiteral("C:\\"), crear_snapshot_analisi(r, 5), ruta);
    ASSERT_TRUE(d.comparacio);
    EXPECT_EQ(d.comparacio->timestamp_abans, QStringLiteral("2026-05-04T18:30:05"));
    EXPECT_EQ(d.comparacio->timestamp_despres, QStringLiteral("2026-05-05T18:30:05"));
    // A change is after minus before: 30 - 40 = -10.
    EXPECT_EQ(d.comparacio->volume_free.canvi, -10);

    // The file: keys in order, two spaces, figures not read stored as null.
    const ordered_json j = ordered_json::parse(llegir().toStdString());
    ASSERT_TRUE(j["units"].contains("C:\\"));
    EXPECT_EQ(j["units"].size(), 1u);
    EXPECT_EQ(j["units"]["C:\\"].size(), 2u);
    const ordered_json& s = j["units"]["C:\\"][0];
    std::vector<std::string> claus;
    for (auto it = s.begin(); it != s.end(); ++it) claus.push_back(it.key());
    // ordered_json keeps the keys as they stand in the file; a plain json object would sort them
    // and the order couldn't be checked.
    EXPECT_EQ(claus, (std::vector<std::string>{"timestamp", "volume_total", "volume_used", "volume_free",
                                               "files", "errors", "logical_total", "physical_total",
                                               "recycle_size", "vss_used", "reserved_bytes"}));
    EXPECT_TRUE(s["vss_used"].is_null());
    EXPECT_TRUE(s["reserved_bytes"].is_null());
    EXPECT_EQ(s["recycle_size"], 5);
    // Compared as raw text because parsing hides the indentation. The drive's single backslash is
    // doubled once by JSON and once more by the C++ literal.
    EXPECT_TRUE(llegir().startsWith("{\n  \"version\": 1,\n  \"units\": {\n    \"C:\\\\\": [\n"));
}

TEST_F(Historial, GuardaLesTrentaMesNoves) {
    // One more than is kept: after 31 records the oldest, "1", has gone, and the list runs from
    // "2" to "31", oldest first.
    for (int i = 1; i <= 31; ++i) {
        SnapshotAnalisi s = snapshot(i, i);
        s.timestamp = QString::number(i);
        ASSERT_FALSE(registrar_snapshot_i_comparar(QStringLiteral("D:\\"), s, ruta).error);
    }
    const ordered_json j = ordered_json::parse(llegir().toStdString());
    const ordered_json& llista = j["units"]["D:\\"];
    ASSERT_EQ(llista.size(), 30u);
    EXPECT_EQ(llista.front()["timestamp"], "2");
    EXPECT_EQ(llista.back()["timestamp"], "31");
}

TEST_F(Historial, FitxerIllegibleEsGuardaApart) {
    // Nested 100,000 deep: nothing the program writes, and more than its stack holds.
    const QByteArray profund =
        R"({"units": {"C:\\": [)" + QByteArray(100000, '[') + QByteArray(100000, ']') + "]}}";
    // Four ways to be unusable: a list at the top level, text that isn't JSON, units that aren't
    // an object, and nesting that is too deep. In each case the record succeeds, with the old
    // bytes kept in another file.
    for (const QByteArray& dolent :
         {QByteArray("[1, 2]"), QByteArray("{no json"), QByteArray(R"({"units": []})"), profund}) {
        escriure(dolent);
        const RegistreSnapshot r =
            registrar_snapshot_i_comparar(QStringLiteral("C:\\"), snapshot(1, 1), ruta);
        EXPECT_FALSE(r.error);
        ASSERT_TRUE(r.apartat);
        QFile apartat(*r.apartat);
        ASSERT_TRUE(apartat.open(QIODevice::ReadOnly));
        EXPECT_EQ(apartat.readAll(), dolent);
        // Removed so that the next pass doesn't meet the copy left by this one.
        apartat.remove();
        const ordered_json j = ordered_json::parse(llegir().toStdString());
        EXPECT_EQ(j["units"]["C:\\"].size(), 1u);
    }
}

TEST_F(Historial, EntradaDUnaUnitatQueNoEsLlistaNomesLaSeva) {
    // Damage limited to one drive's entry doesn't condemn the file. C:'s object is replaced by a
    // new list of one snapshot, while D:'s list and the version 7 are written back as they were.
    escriure(
        R"({"version": 7, "units": {"C:\\": {"x": 1}, "D:\\": [{"timestamp": "vell", "volume_free": 3}]}})");
    const RegistreSnapshot r = registrar_snapshot_i_comparar(QStringLiteral("C:\\"), snapshot(1, 1), ruta);
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.apartat);
    EXPECT_FALSE(r.comparacio);
    const ordered_json j = ordered_json::parse(llegir().toStdString());
    EXPECT_EQ(j["version"], 7);
    EXPECT_EQ(j["units"]["C:\\"].size(), 1u);
    EXPECT_EQ(j["units"]["D:\\"][0]["timestamp"], "vell");
}

TEST(HistorialRuta, SenseLocalAppDataVaAlaCarpetaOcultaDelUsuari) {
    QTemporaryDir casa;
    proves::EntornFals entorn;
    entorn.usuari = casa.path().toStdString();
    // The substitution follows later changes to entorn, which is why the test can go on editing
    // its variables below and see the path change.
    plataforma::Substitucio<plataforma::Entorn> s(entorn);
    const QString esperada = QDir::toNativeSeparators(
        casa.path() + QStringLiteral("/.lurvia_vardel/LurviaVardel/historial_analisis.json"));
    EXPECT_EQ(ruta_historial_analisis(), esperada);
    // The temporary home began empty, so it was asking for the path that created the folder.
    EXPECT_TRUE(QFileInfo(QFileInfo(esperada).absolutePath()).isDir());
    // An empty LOCALAPPDATA counts as unset and leads to the hidden folder again.
    entorn.variables["LOCALAPPDATA"] = "";
    EXPECT_EQ(ruta_historial_analisis(), esperada);
    entorn.variables["LOCALAPPDATA"] = casa.filePath(QStringLiteral("local")).toStdString();
    EXPECT_EQ(ruta_historial_analisis(),
              QDir::toNativeSeparators(casa.path() +
                                       QStringLiteral("/local/LurviaVardel/historial_analisis.json")));
}

TEST(HistorialClau, MateixaUnitatEnMajuscules) {
    EXPECT_EQ(clau_unitat_historial(QStringLiteral("c:\\")), QStringLiteral("C:\\"));
    EXPECT_EQ(clau_unitat_historial(QStringLiteral("C:\\")), QStringLiteral("C:\\"));
    // A longer path is cut down to its drive: d:\Users\x gives D:\.
    EXPECT_EQ(clau_unitat_historial(QStringLiteral("d:\\Users\\x")), QStringLiteral("D:\\"));
}

TEST(AbansDespres, LiniesPerClasseDeCanvi) {
    struct Cas {
        long long lliure_abans, lliure_despres, usat_abans, usat_despres, paperera_abans, paperera_despres;
        const char* esperat;
    };
    // The class follows the change in free space: 0 and -10 bytes are normal, +100 MB is moderate,
    // -1 GB is important. Free and used changes are printed even when tiny, but the Recycle Bin
    // just from 1 MB on, in either direction: MiB - 1 is left out, MiB and -2 MiB are shown.
    const Cas casos[] = {
        {GiB, GiB, 5, 5, 0, 0, "ABANS / DESPRÉS · Activitat normal del sistema"},
        {GiB, GiB + 100 * MiB, 5, 5, 0, 0, "ABANS / DESPRÉS · Canvi moderat · lliure +100.0 MB"},
        {2 * GiB, GiB, 5, 5 + GiB, 0, 0,
         "ABANS / DESPRÉS · Canvi important · lliure -1.0 GB · ocupat +1.0 GB"},
        {GiB, GiB, 5, 5, 0, MiB - 1, "ABANS / DESPRÉS · Activitat normal del sistema"},
        {GiB, GiB, 5, 5, 0, MiB, "ABANS / DESPRÉS · Activitat normal del sistema · paperera +1.0 MB"},
        {GiB, GiB - 10, 5, 15, 2 * MiB, 0,
         "ABANS / DESPRÉS · Activitat normal del sistema · lliure -10.0 B · ocupat +10.0 B · paperera -2.0 "
         "MB"},
    };
    for (const Cas& c : casos) {
        const auto comp =
            calcular_comparacio_snapshots(snapshot(c.lliure_abans, c.usat_abans, c.paperera_abans),
                                          snapshot(c.lliure_despres, c.usat_despres, c.paperera_despres));
        ASSERT_TRUE(comp);
        EXPECT_EQ(linia_abans_despres(*comp), QString::fromUtf8(c.esperat));
    }
}

TEST(AbansDespres, XifraNoLlegidaNoEsZero) {
    // Elevated then not: the reserve was not read the second time, which is no fall to 0.
    SnapshotAnalisi abans = snapshot(GiB, GiB);
    // Set just in the earlier snapshot. Taking the missing later figure as 0 would report a fall
    // of 3 GB that nobody measured.
    abans.vss_used = 3 * GiB;
    abans.reserved_bytes = GiB;
    SnapshotAnalisi despres = snapshot(GiB, GiB);
    despres.volume_free.reset();  // the volume usage could not be read
    const auto c = calcular_comparacio_snapshots(abans, despres);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->vss_used.abans, 3 * GiB);
    EXPECT_EQ(c->vss_used.despres, std::nullopt);
    EXPECT_EQ(c->vss_used.canvi, std::nullopt);
    EXPECT_EQ(c->volume_free.canvi, std::nullopt);
    // Without a free-space change there is nothing to classify by, so the line says so instead of
    // calling the activity normal.
    EXPECT_EQ(linia_abans_despres(*c),
              QStringLiteral("ABANS / DESPRÉS · Sense dada d'espai lliure per comparar"));

    EXPECT_FALSE(calcular_comparacio_snapshots(std::nullopt, despres));
    // An object with none of the known fields isn't a snapshot, and neither is a list. One
    // readable field is enough, as the older form below shows: 0 stays 0, while null and a missing
    // key both become nullopt.
    EXPECT_FALSE(snapshot_de_json(ordered_json::object()));
    EXPECT_FALSE(snapshot_de_json(ordered_json::array()));
    // A stored snapshot of the older form keeps its zeros as zeros.
    const auto vell = snapshot_de_json(ordered_json::parse(R"({"volume_free": 0, "vss_used": null})"));
    ASSERT_TRUE(vell);
    EXPECT_EQ(vell->volume_free, 0);
    EXPECT_EQ(vell->vss_used, std::nullopt);
    EXPECT_EQ(vell->timestamp, std::nullopt);
}

}  // namespace
}  // namespace vardel

namespace vardel {
namespace {

TEST(HistorialGuardar, UnaFalladaEsRetornaINoEsCompara) {
    QTemporaryDir dir;
    // A regular file stands where the path needs a folder, so neither the folder nor the history
    // in it can be created.
    QFile fitxer(dir.filePath(QStringLiteral("no_es_carpeta")));
    ASSERT_TRUE(fitxer.open(QIODevice::WriteOnly));
    fitxer.close();
    const QString ruta = dir.filePath(QStringLiteral("no_es_carpeta/LurviaVardel/historial_analisis.json"));
    const RegistreSnapshot r = registrar_snapshot_i_comparar(QStringLiteral("C:\\"), SnapshotAnalisi{}, ruta);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_FALSE(r.error->isEmpty());
    // A snapshot that couldn't be saved gives no comparison, so the caller can't show a result
    // that rests on a failed record.
    EXPECT_FALSE(r.comparacio);
    EXPECT_FALSE(r.anterior);
}

}  // namespace
}  // namespace vardel

// Hostile and damaged history files: none crashes, hangs or exhausts the program, and each
// is set aside whole.
namespace vardel {
namespace {

class HistorialHostil : public Historial {
protected:
    // Records, expects the earlier file set aside, and the new history holding one snapshot.
    QString registrar_i_apartar() {
        const RegistreSnapshot r =
            registrar_snapshot_i_comparar(QStringLiteral("C:\\"), snapshot(1, 1), ruta);
        // These are EXPECT and not ASSERT because a fatal assertion can't be used in a function
        // that returns a value. With nothing set aside the result is an empty string, and the
        // caller's own check on that path then fails.
        EXPECT_FALSE(r.error) << r.error.value_or(QString()).toStdString();
        EXPECT_TRUE(r.apartat);
        EXPECT_FALSE(r.comparacio);
        const ordered_json j = ordered_json::parse(llegir().toStdString());
        EXPECT_EQ(j["units"].size(), 1u);
        EXPECT_EQ(j["units"]["C:\\"].size(), 1u);
        return r.apartat.value_or(QString());
    }
};

TEST_F(HistorialHostil, ProfundIEnormeEsGuardenApart) {
    // 60,000 levels deep: parses as JSON, but no copy of it may recurse that deep.
    QByteArray profund = R"({"version": 1, "units": {"C:\\": )";
    profund += QByteArray(60000, '[') + QByteArray(60000, ']') + "}}";
    escriure(profund);
    // Loading just reports the damage and hands back an empty history; the file stays in place
    // until the record below sets it aside.
    const CarregaHistorial c = carregar_historial_analisis(ruta);
    EXPECT_TRUE(c.malmes);
    EXPECT_FALSE(c.illegible);
    EXPECT_EQ(c.historial["units"].size(), 0u);
    QFile apartat(registrar_i_apartar());
    ASSERT_TRUE(apartat.open(QIODevice::ReadOnly));
    EXPECT_EQ(apartat.readAll(), profund);

    // A valid history, only far larger than any real one.
    QByteArray enorme = R"({"version": 1, "units": {}, "x": ")";
    // 9 MiB of filler exceeds the 8 MB that the program reads, so the file is refused for its size
    // though its JSON is valid.
    enorme += QByteArray(9 * 1024 * 1024, 'a') + "\"}";
    escriure(enorme);
    EXPECT_TRUE(carregar_historial_analisis(ruta).malmes);
    EXPECT_EQ(QFileInfo(registrar_i_apartar()).size(), enorme.size());
}

TEST_F(HistorialHostil, UnFitxerTallatDiuOnSAcabaSenseCitarLo) {
    const QByteArray tallat = R"({"version": 1, "units": {"C:\\": [{"timestamp": "D:\\Privat\\carta)";
    escriure(tallat);
    const CarregaHistorial c = carregar_historial_analisis(ruta);
    EXPECT_TRUE(c.malmes);
    // The end is placed one column past the last byte. The cut falls inside a path, and the
    // message must give the position without quoting it.
    EXPECT_EQ(c.error,
              QStringLiteral("JSON incomplet: s'acaba a la línia 1, columna %1.").arg(tallat.size() + 1));
    escriure("{\"version\": 1,\n \"units\": Privat}");
    // Column 11 of the second line is the P of Privat: one space, seven characters of "units" with
    // its quotes, a colon and another space come before it.
    EXPECT_EQ(carregar_historial_analisis(ruta).error,
              QStringLiteral("JSON no vàlid a la línia 2, columna 11."));
}

TEST_F(HistorialHostil, MoltesUnitatsEsLlegeixenEnOrdre) {
    QByteArray text = R"({"version": 1, "units": {)";
    for (int i = 0; i < 80000; ++i) text += "\"K" + QByteArray::number(i) + ":\\\\\": [], ";
    // K5 appears a second time, at the end: 80,001 entries make 80,000 keys. The text is under 1.4
    // MB, so the size limit plays no part.
    text += R"("K5:\\": [{"timestamp": "darrer", "volume_free": 9}]}, "extra": {"b": 1, "a": 2}})";
    escriure(text);
    const CarregaHistorial c = carregar_historial_analisis(ruta);
    ASSERT_FALSE(c.malmes) << c.error.toStdString();
    // ordered_json stores an object as a sequence of pairs. Reaching that sequence allows access
    // by position, where a lookup by key would search from the start.
    const auto& units = c.historial["units"].get_ref<const ordered_json::object_t&>();
    ASSERT_EQ(units.size(), 80000u);
    EXPECT_EQ(units.front().first, "K0:\\");
    EXPECT_EQ(units.back().first, "K79999:\\");
    // A repeated key keeps its place and takes the last value.
    EXPECT_EQ((units.begin() + 5)->first, "K5:\\");
    EXPECT_EQ((units.begin() + 5)->second[0]["timestamp"], "darrer");
    EXPECT_EQ(c.historial["extra"].begin().key(), "b");
}

TEST_F(HistorialHostil, XifresForaDeRangNoEsLlegeixen) {
    // A figure is read when it is a whole number from 0 to 2^63 - 1. So 2^64 - 1, 2^63 written as
    // a decimal, 1e300 and -4 count as not read, whereas 2^63 - 1 itself and 12.0 are accepted.
    escriure(
        R"({"units": {"C:\\": [{"timestamp": "a", "volume_free": 1e300, "volume_used": 99999999999999999999,
        "files": 18446744073709551615, "errors": -4, "logical_total": 9223372036854775807,
        "physical_total": 9223372036854775808.0, "recycle_size": 12.0}]}})");
    const RegistreSnapshot r = registrar_snapshot_i_comparar(QStringLiteral("C:\\"), snapshot(1, 1), ruta);
    ASSERT_FALSE(r.error);
    ASSERT_TRUE(r.anterior);
    EXPECT_EQ(r.anterior->volume_free, std::nullopt);
    EXPECT_EQ(r.anterior->volume_used, std::nullopt);
    EXPECT_EQ(r.anterior->files, std::nullopt);
    EXPECT_EQ(r.anterior->errors, std::nullopt);
    EXPECT_EQ(r.anterior->logical_total, 9223372036854775807LL);
    EXPECT_EQ(r.anterior->physical_total, std::nullopt);
    EXPECT_EQ(r.anterior->recycle_size, 12);
    ASSERT_TRUE(r.comparacio);
    EXPECT_EQ(r.comparacio->volume_free.canvi, std::nullopt);
    // The new snapshot has logical_total 1, and 1 - (2^63 - 1) still fits in a long long, so this
    // change is computed.
    EXPECT_EQ(r.comparacio->logical_total.canvi, 1 - 9223372036854775807LL);
    EXPECT_EQ(linia_abans_despres(*r.comparacio),
              QStringLiteral("ABANS / DESPRÉS · Sense dada d'espai lliure per comparar"));

    // A difference that does not fit is not computed.
    SnapshotAnalisi a = snapshot(1, 1);
    SnapshotAnalisi b = snapshot(1, 1);
    a.volume_free = std::numeric_limits<long long>::min();
    b.volume_free = std::numeric_limits<long long>::max();
    // From the smallest to the largest long long is 2^64 - 1, and a plain signed subtraction would
    // overflow, which is undefined behaviour.
    EXPECT_EQ(calcular_comparacio_snapshots(a, b)->volume_free.canvi, std::nullopt);
}

TEST_F(HistorialHostil, FifoIDispositiuNoEsperenIEsGuardenApart) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_FIFOS;
#else
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    // A FIFO nobody writes to: opening it for reading would wait for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(ruta).constData(), 0600), 0);
    EXPECT_TRUE(carregar_historial_analisis(ruta).malmes);
    const QString fifo = registrar_i_apartar();
    struct stat st {};
    // lstat looks at the entry itself without opening it, so the check can't block on the FIFO.
    // The entry was moved as it was, not copied.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A link to an endless device is judged by what it leads to.
    QFile::remove(ruta);
    // A link can't be made over an existing name, hence the removal just before of the history
    // that the previous record wrote.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), ruta));
    EXPECT_TRUE(carregar_historial_analisis(ruta).malmes);
    const QString enllac = registrar_i_apartar();
    EXPECT_EQ(QFileInfo(enllac).symLinkTarget(), QStringLiteral("/dev/zero"));
    // The link itself was moved away and a regular file took its place, so nothing was written
    // through it to the device.
    EXPECT_FALSE(QFileInfo(ruta).isSymLink());
#endif
}

// A device node without a driver does not even open: behind a link it is set aside like any
// other device, and said in Catalan.
TEST_F(HistorialHostil, EnllacAUnDispositiuQueNoS_obreEsGuardaApart) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_FIFOS;
#else
    const QString node = dir.filePath(QStringLiteral("sense_controlador"));
    // Creating a device node takes privileges that the user running the tests may not have; a
    // refusal skips the test instead of failing it.
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(240, 7)) != 0)
        GTEST_SKIP() << "no device node could be made here (mknod refused)";
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    ASSERT_TRUE(QFile::link(node, ruta));
    const CarregaHistorial c = carregar_historial_analisis(ruta);
    EXPECT_TRUE(c.malmes);
    // Being unable to open the device isn't reported as illegible, which would leave the link in
    // place and make this and later records fail.
    EXPECT_FALSE(c.illegible);
    EXPECT_EQ(c.error, QStringLiteral("no és un fitxer normal"));
    const QString enllac = registrar_i_apartar();
    EXPECT_EQ(QFileInfo(enllac).symLinkTarget(), node);
#endif
}

TEST_F(HistorialHostil, UnNulDespresDelValorNoEscurcaLHistorial) {
    // Taken as the end of the text, the NUL would leave out D:\ and the next save would lose it.
    const QByteArray text = QByteArray(R"({"version": 1, "units": {"C:\\": []}})") + QByteArray(1, '\0') +
                            R"(, "D:\\": [{"timestamp": "vell"}]}})";
    escriure(text);
    const CarregaHistorial c = carregar_historial_analisis(ruta);
    EXPECT_TRUE(c.malmes);
    // The JSON value before the NUL has 37 characters, so the NUL itself is the error, at column
    // 38.
    EXPECT_EQ(c.error, QStringLiteral("JSON no vàlid a la línia 1, columna 38."));
    QFile apartat(registrar_i_apartar());
    ASSERT_TRUE(apartat.open(QIODevice::ReadOnly));
    EXPECT_EQ(apartat.readAll(), text);
}

// Plays a file that another program holds without sharing, `ocupat` times in a row.
class FitxersOcupats : public plataforma::Fitxers {
public:
    // Busy answers still to give, counted down by one per read. Mutable, like the counter below,
    // because the reads it serves are const.
    mutable int ocupat = 0;
    mutable int obertures = 0;
    // Both ways of reading are intercepted, so the count holds whichever one the history uses. The
    // qualified call reaches the real read; an unqualified one would come back to this override.
    plataforma::LecturaFitxer llegir_regular(const std::string& ruta, std::uint64_t limit) const override {
        return llegir([&] { return plataforma::Fitxers::llegir_regular(ruta, limit); });
    }
    plataforma::LecturaFitxer llegir_a_carpeta(const plataforma::CarpetaDades& carpeta,
                                               const std::string& nom, std::uint64_t limit) const override {
        return llegir([&] { return plataforma::Fitxers::llegir_a_carpeta(carpeta, nom, limit); });
    }

private:
    template <class Llegir>
    plataforma::LecturaFitxer llegir(Llegir de_debo) const {
        // Counted before the busy check, so refused attempts are included.
        ++obertures;
        if (ocupat > 0) {
            --ocupat;
            plataforma::LecturaFitxer r;
            r.estat = plataforma::EstatObertura::Ocupat;
            return r;
        }
        return de_debo();
    }
};

// Notes the waits asked for and returns at once, so the retries can be checked without spending
// real time.
class RellotgeQueEspera : public RellotgeFix {
public:
    mutable std::vector<std::chrono::milliseconds> esperes;
    void dormir(std::chrono::milliseconds durada) const override { esperes.push_back(durada); }
};

TEST_F(HistorialHostil, ObertPerUnAltreProgramaEsReintentaIEsDeixa) {
    RellotgeQueEspera espera;
    SubstitucioRellotge sr(espera);
    FitxersOcupats fitxers;
    plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);
    const QByteArray original =
        R"({"version": 1, "units": {"C:\\": [{"timestamp": "vell", "volume_free": 5}]}})";
    escriure(original);

    // Held for good: a few tries a moment apart, then left whole and the user told.
    fitxers.ocupat = 1000;
    const RegistreSnapshot r = registrar_snapshot_i_comparar(QStringLiteral("C:\\"), snapshot(1, 1), ruta);
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->contains(QStringLiteral("un altre programa té obert el fitxer")));
    EXPECT_FALSE(r.apartat);
    // Five attempts with four waits between them: there is no wait after the last one, which would
    // just delay the error.
    EXPECT_EQ(fitxers.obertures, 5);
    ASSERT_EQ(espera.esperes.size(), 4u);
    EXPECT_GT(espera.esperes[0].count(), 0);
    // llegir uses QFile directly and not the replaced reader, so it sees the content even while
    // the reads still answer busy.
    EXPECT_EQ(llegir(), original);
    EXPECT_FALSE(QFileInfo::exists(ruta + QStringLiteral(".bad")));

    // Free again after two tries: read and recorded as usual.
    fitxers.ocupat = 2;
    // Reset because it still holds the 5 of the first part. Two busy answers and the real read
    // then make 3.
    fitxers.obertures = 0;
    const RegistreSnapshot d = registrar_snapshot_i_comparar(QStringLiteral("C:\\"), snapshot(1, 1), ruta);
    EXPECT_FALSE(d.error);
    ASSERT_TRUE(d.anterior);
    EXPECT_EQ(d.anterior->timestamp, QStringLiteral("vell"));
    EXPECT_EQ(fitxers.obertures, 3);
}

TEST_F(HistorialHostil, SenseDretDeLecturaEsDeixaTalComEra) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    escriure(R"({"units": {}})");
    ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), 0), 0);
    // Held outside the block below so that the result outlives it.
    std::optional<RegistreSnapshot> r;
    {
        // Root can read a file whatever its mode, so the chmod isn't enough by itself. The right
        // is given up just within this block, because restoring the mode and reading the file back
        // come after it.
        proves::SenseDretLectura sense_dret;
        r = registrar_snapshot_i_comparar(QStringLiteral("C:\\"), snapshot(1, 1), ruta);
    }
    ::chmod(QFile::encodeName(ruta).constData(), 0600);
    ASSERT_TRUE(r->error);
    // Catalan first, the system's own words after.
    EXPECT_TRUE(
        r->error->startsWith(QStringLiteral("l'historial existent no s'ha pogut obrir (el sistema diu: ")))
        << r->error->toStdString();
    EXPECT_FALSE(r->apartat);
    // The content is valid, so setting it aside or starting afresh would have lost a good history
    // over a matter of permissions.
    EXPECT_EQ(llegir(), QByteArray(R"({"units": {}})"));
#endif
}

constexpr int SNAPSHOTS_PER_COPIA = 50;

// The child: one analysis after another of drive C: in the history VARDEL_FILL_RUTA, each
// told by its count of files.
TEST(FillHistorial, DISABLED_Registra) {
    // The DISABLED_ prefix keeps this out of a normal run; the test below starts it by name in
    // separate processes and passes the path in the environment.
    const QString ruta = qEnvironmentVariable("VARDEL_FILL_RUTA");
    ASSERT_FALSE(ruta.isEmpty());
    const int copia = proves::index_fill();
    // Holds each copy until the parent gives the signal, so that their records really overlap.
    proves::esperar_senyal();
    for (int i = 0; i < SNAPSHOTS_PER_COPIA; ++i) {
        SnapshotAnalisi s = snapshot(1, 1);
        // Unique across the copies: copy 0 writes 0 to 49 and copy 1 writes 1000 to 1049, as long
        // as there are fewer than 1000 per copy.
        s.files = copia * 1000 + i;
        // The last argument raises the number of snapshots kept. With the usual 30, most of the
        // 100 would be dropped and the loss taken for a race.
        const RegistreSnapshot r = registrar_snapshot_i_comparar(QStringLiteral("C:\\"), s, ruta, 1000);
        ASSERT_FALSE(r.error) << r.error->toStdString();
    }
}

TEST_F(Historial, DuesCopiesAlhoraGuardenTotesLesAnalisis) {
    proves::FillsProva fills(QStringLiteral("FillHistorial.DISABLED_Registra"), 2,
                             {{QStringLiteral("VARDEL_FILL_RUTA"), ruta}});
    // Both children must be waiting before the signal is given, or one could finish before the
    // other starts.
    ASSERT_TRUE(fills.a_punt()) << fills.sortida();
    fills.comencar();
    EXPECT_TRUE(fills.acabar()) << fills.sortida();
    const CarregaHistorial c = carregar_historial_analisis(ruta);
    ASSERT_FALSE(c.malmes || c.illegible) << c.error.toStdString();
    std::vector<long long> vistos;
    ASSERT_EQ(c.historial["units"].size(), 1u);
    for (const auto& s : c.historial["units"].begin().value()) vistos.push_back(s["files"].get<long long>());
    // How the two copies interleave isn't fixed, so the values are sorted first. Comparing whole
    // lists then finds a lost snapshot as well as a repeated one.
    std::sort(vistos.begin(), vistos.end());
    std::vector<long long> esperats;
    for (int copia = 0; copia < 2; ++copia) {
        for (int i = 0; i < SNAPSHOTS_PER_COPIA; ++i) esperats.push_back(copia * 1000 + i);
    }
    EXPECT_EQ(vistos, esperats);
}

// A history its next load would refuse as damaged is never written: near its limit (keys of
// another program's kept), one more analysis is refused with the reason, the file stays as it
// was and is read again whole, every drive's references with it.
TEST_F(Historial, UnaAnalisiQueFariaLHistorialMassaGranNoEsDesaIElDeixaLlegible) {
    ordered_json h = ordered_json::object();
    h["version"] = 1;
    h["units"] = ordered_json::object();
    h["units"]["D:\\"] = ordered_json::array({snapshot_a_json(snapshot(7, 7))});
    h["nota"] = std::string(1000, 'n');
    ASSERT_FALSE(guardar_historial_analisis(h, ruta));
    // The first save, with 1000 n's, shows how large the rest is. Each further n adds one byte, so
    // adding MIDA_MAXIMA_HISTORIAL - 200 minus that size brings the file to exactly 200 bytes
    // below the limit, less than one more snapshot takes.
    h["nota"] = std::string(1000 + MIDA_MAXIMA_HISTORIAL - 200 - static_cast<std::uint64_t>(llegir().size()), 'n');
    ASSERT_FALSE(guardar_historial_analisis(h, ruta));
    ASSERT_EQ(static_cast<std::uint64_t>(llegir().size()), MIDA_MAXIMA_HISTORIAL - 200);
    const QByteArray abans = llegir();

    const RegistreSnapshot r = registrar_snapshot_i_comparar(QStringLiteral("C:\\"), snapshot(1, 1), ruta);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, QStringLiteral("%1 passaria de 8.0 MB, el màxim que Vardel en llegeix, i deixaria de "
                                       "poder-se llegir: no s'ha desat, i el fitxer s'ha deixat tal com era.")
                            .arg(QDir::toNativeSeparators(ruta)));
    EXPECT_FALSE(r.comparacio);
    EXPECT_EQ(llegir(), abans);
    const CarregaHistorial c = carregar_historial_analisis(ruta);
    EXPECT_FALSE(c.malmes || c.illegible) << c.error.toStdString();
    EXPECT_EQ(c.historial["units"]["D:\\"].size(), 1u);
    // Refusing the new snapshot isn't damage to the old file, so no copy is set aside.
    EXPECT_FALSE(QFileInfo::exists(ruta + QStringLiteral(".bad")));
}

#ifndef _WIN32
// A FIFO at the history's lock name, or a link to one, would hold the analysis' end for ever:
// the record is refused at once with the reason.
TEST_F(Historial, UnBloqueigQueNoEsUnFitxerNoAturaElRegistre) {
    // The lock lies beside the history, so the folder must exist before anything can be put at the
    // lock's name.
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    proves::amb_cada_bloqueig_que_no_es_un_fitxer(
        ruta + QStringLiteral(".lock"), dir.path(), "the history's record", "its lock",
        std::chrono::seconds(20), [&] {
            // Measures real time and hides the fixture's clock of the same name, which stands
            // still.
            QElapsedTimer rellotge;
            rellotge.start();
            const RegistreSnapshot r =
                registrar_snapshot_i_comparar(QStringLiteral("C:\\"), snapshot(1, 1), ruta);
            EXPECT_LT(rellotge.elapsed(), 1000);
            ASSERT_TRUE(r.error);
            EXPECT_TRUE(r.error->contains(QStringLiteral("(no és un fitxer normal)")))
                << r.error->toStdString();
        });
    // Without the lock nothing may be written, not even a first history.
    EXPECT_FALSE(QFileInfo::exists(ruta));
}
#endif

// The data folder moved, replaced by an older copy, or its link turned, at each step of a
// snapshot's turn: every snapshot acknowledged is in the history the user's folder holds.
TEST(HistorialCarpetaCanviada, CapSnapshotReconegutNoEsPerd) {
    QTemporaryDir dir;
    proves::MagatzemProvat m;
    // Each snapshot goes to a drive of its own, 0 to D:, 1 to E:, so one that is lost shows as a
    // missing key. No path is passed, so the default location is worked out anew on each save.
    m.desar = [](int i) -> std::optional<QString> {
        const RegistreSnapshot r =
            registrar_snapshot_i_comparar(QStringLiteral("%1:\\").arg(QChar(u'D' + i)), snapshot(i, 1));
        return r.error;
    };
    // Turns the drives found back into the numbers they were saved under, E: into 'E' - 'D' = 1. A
    // history without units gives an empty set.
    m.claus = [](const QString& dades) {
        std::set<int> claus;
        const CarregaHistorial c =
            carregar_historial_analisis(dades + QStringLiteral("/historial_analisis.json"));
        if (!c.historial.contains("units")) return claus;
        for (const auto& [unitat, llista] : c.historial["units"].items())
            if (!unitat.empty()) claus.insert(unitat[0] - 'D');
        return claus;
    };
    proves::provar_carpeta_canviada(dir.path(), m);
}

}  // namespace
}  // namespace vardel
