/*
 * Runs the disk space scan from start to finish and checks the messages it sends and the totals it
 * reports. A helper drives the scanner, labels what its callback receives and stores it in order,
 * so a test first checks how the scan ended and then reads the result held by the last message.
 * Some tests build real trees in temporary folders, while others put a scripted listing in place
 * of the system's to play junctions, mounts, refused sizes and broken listings. A substitution
 * must stay in scope for the whole scan, and the fake behind it must outlive it. Cases that need
 * POSIX calls are skipped on Windows.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "comu/ruta_bytes.h"
#include "plataforma/directoris.h"
#include "plataforma/sistema_info.h"
#include "space/analitzador_espai.h"
#include "suport/espai_muntatge.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"
#include "suport/sense_dret_lectura.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;
using plataforma::EntradaCarpeta;
using plataforma::TipusEntrada;

// One message of the scan with the kind it stands for.
struct Missatge {
    QString tipus;  // "status", "progress", "pulse", "stopped", "fatal" or "done"
    // A variant whose active alternative decides `tipus`; escanejar derives the label from its
    // index.
    MissatgeAnalisiEspai dades;
    // Only the status and fatal alternatives carry text, so any other kind gives an empty string.
    QString text() const {
        if (const auto* e = std::get_if<EstatAnalisiEspai>(&dades)) return e->text;
        if (const auto* f = std::get_if<FatalAnalisiEspai>(&dades)) return f->text;
        return {};
    }
};

// Holds the messages in order of arrival. The pointer from ultim() points into the vector, so
// adding a message can invalidate it.
struct Final {
    std::vector<Missatge> missatges;
    const Missatge* ultim() const { return missatges.empty() ? nullptr : &missatges.back(); }
    int quants(const QString& tipus) const {
        return static_cast<int>(std::count_if(missatges.begin(), missatges.end(),
                                              [&](const Missatge& m) { return m.tipus == tipus; }));
    }
    // Needs at least one message, and the last must be the result: std::get throws
    // std::bad_variant_access when the scan ended as "stopped" or "fatal".
    const ResultatAnalisiEspai& resultat() const { return std::get<ResultatAnalisiEspai>(ultim()->dades); }
};

// Messages are returned as soon as _scan_ruta comes back, so the scan must have finished by then.
// `unitat` is the path that the scanned one is compared with to decide whether it is a volume
// root; tests that don't want the volume figures pass an unrelated path.
Final escanejar(const QString& ruta, const QString& unitat, int fils = 4,
                const std::function<void(EscaneigEspai&)>& abans = {}) {
    // Indexed by the variant's position, so the order must match the alternatives of
    // MissatgeAnalisiEspai. Reordering them without changing this table would mislabel messages
    // with no compile error.
    static const char* const TIPUS[] = {"status", "progress", "pulse", "stopped", "fatal", "done"};
    Final f;
    EscaneigEspai escaneig(unitat, fils);
    // Runs after construction and before the scan, which lets a test keep a pointer to the scanner
    // or stop it in advance.
    if (abans) abans(escaneig);
    escaneig._scan_ruta(ruta, [&](MissatgeAnalisiEspai m) {
        // Braced initialisers are evaluated left to right, so the index is read before the message
        // is moved. The vector has no lock: with several threads this relies on the scan not
        // running two callbacks at once.
        f.missatges.push_back({QString::fromLatin1(TIPUS[m.index()]), std::move(m)});
    });
    return f;
}

// Writes `mida` bytes of 'x'; a size of 0 still creates the file. ASSERT_TRUE returns from this
// helper only, so after a failed open the calling test goes on with its next statement.
void escriure(const QString& ruta, qint64 mida) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(mida, 'x'));
}

#ifndef _WIN32
// Bytes allocated on disk, not the length: st_blocks counts units of 512 bytes whatever the file
// system's block size. lstat measures a link itself rather than its target, and the zeroed struct
// makes a failed call give 0.
long long assignat(const QString& ruta) {
    struct stat st {};
    lstat(QFile::encodeName(ruta).constData(), &st);
    return static_cast<long long>(st.st_blocks) * 512;
}
#endif

// Finds a row by the last part of its path. The "/" in front of the name keeps "b.bin" from
// matching "ab.bin". The pointer belongs to `r` and is null when no row matches; the attribute is
// needed because the calls are in code left out on Windows.
[[maybe_unused]] const FilaElementDirecte* fila(const ResultatAnalisiEspai& r, const QString& nom) {
    for (const FilaElementDirecte& f : r.entries) {
        if (f.ruta.endsWith(u'/' + nom)) return &f;
    }
    return nullptr;
}

// A real tree with every kind of entry the scan must tell apart.
class ArbreReal : public ::testing::Test {
protected:
    // Order matters here: the files are written first, then the links are made, and permission is
    // taken from "tancada" last, since nothing could be created in it afterwards.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        a = dir.path();
        QDir(a).mkpath(QStringLiteral("dir1/sub"));
        QDir(a).mkpath(QStringLiteral("dir2"));
        QDir(a).mkpath(QStringLiteral("buida"));
        QDir(a).mkpath(QStringLiteral("tancada"));
        escriure(a + QStringLiteral("/a.bin"), 1000);
        escriure(a + QStringLiteral("/b.bin"), 5000);
        escriure(a + QStringLiteral("/dir1/c.bin"), 3);
        escriure(a + QStringLiteral("/dir1/d.bin"), 70000);
        escriure(a + QStringLiteral("/dir1/sub/e.bin"), 12345);
        // Written while the folder is still open. Its 10 bytes must stay out of the totals, so
        // they would show up if the scan got inside.
        escriure(a + QStringLiteral("/tancada/x.bin"), 10);
        // A second name of e.bin, in another folder: counted once.
        ASSERT_TRUE(proves::enllac_dur(a + QStringLiteral("/dir1/sub/e.bin"), a + QStringLiteral("/dir2/e_enllac.bin")));
#ifndef _WIN32
        // A sparse file: 10 MiB of content, a few KiB on disk.
        const int fd = ::open(QFile::encodeName(a + QStringLiteral("/dir2/dispers.img")).constData(),
                              O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "dades", 5, 0), 5);
        // Extends the length to 10,485,760 bytes without writing them, which leaves a hole after
        // the first five bytes.
        ASSERT_EQ(::ftruncate(fd, 10 * 1048576), 0);
        ::close(fd);
        // Links are never followed nor counted.
        ASSERT_EQ(
            ::symlink("../dir1", QFile::encodeName(a + QStringLiteral("/dir2/enllac_carpeta")).constData()),
            0);
        // These two links sit directly under the root, unlike the one in dir2, so they also test
        // that a direct entry that is a link gets no row.
        ASSERT_EQ(::symlink("a.bin", QFile::encodeName(a + QStringLiteral("/enllac_fitxer")).constData()), 0);
        ASSERT_EQ(::symlink("dir1", QFile::encodeName(a + QStringLiteral("/enllac_directe")).constData()), 0);
        ::chmod(QFile::encodeName(a + QStringLiteral("/tancada")).constData(), 0);
        sense_dret.emplace();
        // A privileged process can open a folder whatever its mode, so the refusal is tried here
        // instead of being assumed. Without it the expected error count would not hold.
        const int prova =
            ::open(QFile::encodeName(a + QStringLiteral("/tancada")).constData(), O_RDONLY | O_DIRECTORY);
        // Closed before the assertion, which returns from SetUp on failure and would leak the
        // descriptor.
        if (prova >= 0) ::close(prova);
        ASSERT_LT(prova, 0) << "the folder without permission must be refused";
#endif
    }
#ifndef _WIN32
    void TearDown() override {
        // The guard goes first, then the mode is restored. Both must happen before `dir` is
        // destroyed, because QTemporaryDir has to enter "tancada" to delete x.bin.
        sense_dret.reset();
        ::chmod(QFile::encodeName(a + QStringLiteral("/tancada")).constData(), 0755);
    }
    // Optional so that it can start in the middle of SetUp, after the tree is built, and end in
    // TearDown before the fixture's members are destroyed.
    std::optional<proves::SenseDretLectura> sense_dret;
#endif

    // Removes the tree when the fixture is destroyed, which GoogleTest does after TearDown.
    QTemporaryDir dir;
    QString a;
};

TEST_F(ArbreReal, ComptesExactes) {
#ifdef _WIN32
    GTEST_SKIP() << "the tree's links, sparse file and closed folder are POSIX ones; "
                 << proves::MOTIU_SENSE_ENLLACOS;
#else
    // The totals must be the same with one thread as with four, whatever order the folders are
    // walked in.
    for (int fils : {1, 4}) {
        // The parent folder is passed as the unit, so the scanned path is not a volume root and
        // the volume figures stay empty.
        const Final f = escanejar(a, QFileInfo(a).path(), fils);
        ASSERT_NE(f.ultim(), nullptr);
        ASSERT_EQ(f.ultim()->tipus, QStringLiteral("done"));
        const ResultatAnalisiEspai& r = f.resultat();

        // The six are a.bin, b.bin, c.bin, d.bin, e.bin and dispers.img. The second name of e.bin
        // adds nothing, and x.bin cannot be reached.
        EXPECT_EQ(r.files, 6) << fils;
        EXPECT_EQ(r.logical_total, 1000 + 5000 + 3 + 70000 + 12345 + 10 * 1048576);
        // The one error is the closed folder "tancada"; links and the repeated hard link are not
        // errors.
        EXPECT_EQ(r.errors, 1);
        long long fisic = 0;
        for (const char16_t* nom : {u"/a.bin", u"/b.bin", u"/dir1/c.bin", u"/dir1/d.bin", u"/dir1/sub/e.bin",
                                    u"/dir2/dispers.img"}) {
            fisic += assignat(a + QString::fromUtf16(nom));
        }
        EXPECT_EQ(r.physical_total, fisic);
        // Confirms that the file system really kept the file sparse. Otherwise allocated and
        // logical sizes would be close, and the physical total would prove little.
        EXPECT_LT(assignat(a + QStringLiteral("/dir2/dispers.img")), 1048576);
        EXPECT_EQ(r.logical_with_physical, r.logical_total);
        EXPECT_EQ(r.physical_unknown, 0);
        EXPECT_TRUE(r.allocation_unknown_files.empty());
        EXPECT_FALSE(r.is_volume_root);
        EXPECT_FALSE(r.volume_used.has_value());
        EXPECT_TRUE(r.cluster_size.has_value());

        // Rows: links have none; sizes largest first; the hard link counts in one folder only.
        ASSERT_EQ(r.entries.size(), 6u);
        EXPECT_TRUE(std::is_sorted(r.entries.begin(), r.entries.end(),
                                   [](const auto& x, const auto& y) { return x.mida > y.mida; }));
        const FilaElementDirecte* d1 = fila(r, QStringLiteral("dir1"));
        const FilaElementDirecte* d2 = fila(r, QStringLiteral("dir2"));
        ASSERT_TRUE(d1 && d2);
        EXPECT_EQ(d1->tipus, QStringLiteral("Carpeta"));
        // The sum is checked, not each folder, so the figures hold whichever of the two is
        // credited with the 12345 shared bytes. The four files are c.bin, d.bin, e.bin and
        // dispers.img.
        EXPECT_EQ(d1->mida + d2->mida, 3 + 70000 + 12345 + 10 * 1048576);
        EXPECT_EQ(d1->fitxers + d2->fitxers, 4);
        EXPECT_EQ(fila(r, QStringLiteral("b.bin"))->fitxers, 1);
        EXPECT_EQ(fila(r, QStringLiteral("b.bin"))->tipus, QStringLiteral("Fitxer"));
        EXPECT_EQ(fila(r, QStringLiteral("buida"))->mida, 0);
        const FilaElementDirecte* t = fila(r, QStringLiteral("tancada"));
        // A folder that cannot be listed keeps its row, with no bytes and no files, and carries
        // its own error; "buida" has the same zeros without one.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->mida, 0);
        EXPECT_EQ(t->fitxers, 0);
        EXPECT_EQ(t->errors, 1);
        EXPECT_EQ(fila(r, QStringLiteral("enllac_directe")), nullptr);
        EXPECT_EQ(fila(r, QStringLiteral("enllac_fitxer")), nullptr);

        // Largest files, and one progress message per direct entry that is not a link.
        ASSERT_EQ(r.largest.size(), 6u);
        std::vector<long long> mides;
        for (const FitxerGran& g : r.largest) mides.push_back(g.logica);
        EXPECT_EQ(mides, (std::vector<long long>{10 * 1048576, 70000, 12345, 5000, 1000, 3}));
        EXPECT_EQ(proves::nativa(r.largest[0].ruta), proves::nativa(a + QStringLiteral("/dir2/dispers.img")));
        EXPECT_EQ(r.largest[0].fisica, assignat(a + QStringLiteral("/dir2/dispers.img")));
        EXPECT_EQ(proves::nativa(r.largest[1].ruta), proves::nativa(a + QStringLiteral("/dir1/d.bin")));
        EXPECT_TRUE(r.largest[2].ruta.endsWith(u"e.bin"));
        EXPECT_EQ(proves::nativa(r.largest[5].ruta), proves::nativa(a + QStringLiteral("/dir1/c.bin")));
        EXPECT_EQ(f.quants(QStringLiteral("progress")), 6);
        long long idx_anterior = 0;
        for (const Missatge& m : f.missatges) {
            if (m.tipus != u"progress") continue;
            const auto& p = std::get<ProgresAnalisiEspai>(m.dades);
            // Starting from 0, this requires the first index to be at least 1 and each later one
            // to be greater. Gaps are allowed, since links take up places without sending a
            // message.
            EXPECT_GT(p.idx, idx_anterior);
            // The total counts the two direct links as well: six entries with rows plus
            // enllac_fitxer and enllac_directe make 8, while six progress messages arrive.
            EXPECT_EQ(p.total, 8);
            idx_anterior = p.idx;
        }
    }
#endif
}

// An empty folder is a normal scan that ends with empty lists, while a missing one ends in a fatal
// message.
TEST_F(ArbreReal, ArrelBuidaIRutaInexistent) {
    const Final buida = escanejar(a + QStringLiteral("/buida"), a);
    ASSERT_EQ(buida.ultim()->tipus, QStringLiteral("done"));
    EXPECT_TRUE(buida.resultat().entries.empty());
    EXPECT_TRUE(buida.resultat().largest.empty());
    EXPECT_EQ(buida.resultat().files, 0);

    const Final cap = escanejar(a + QStringLiteral("/no_existeix"), a);
    // The fatal message is the only one: no progress and no result come with it. Its text must
    // name the path that failed.
    ASSERT_EQ(cap.missatges.size(), 1u);
    EXPECT_EQ(cap.ultim()->tipus, QStringLiteral("fatal"));
    EXPECT_TRUE(cap.ultim()->text().contains(QStringLiteral("no_existeix")));
}

// Answers with fixed volume figures and remembers the path it was asked about, so the test doesn't
// depend on the real disk.
class SistemaInfoFals : public plataforma::SistemaInfo {
public:
    plataforma::LecturaSistema<plataforma::UsDisc> us_disc(const std::string& ruta) const override {
        demanat = ruta;
        plataforma::LecturaSistema<plataforma::UsDisc> r;
        r.valor = plataforma::UsDisc{1000000, 600000, 400000, 60};
        return r;
    }
    // Mutable because us_disc is const. It keeps the last path asked for, not a list.
    mutable std::string demanat;
};

TEST_F(ArbreReal, ArrelAmbXifresDelVolumIDadesDeWindowsNomesElevat) {
    proves::EntornFals usuari;  // not elevated: no tools asked
    // The fake is declared before its substitution, so it is destroyed after it and the
    // substitution never refers to a dead object.
    plataforma::Substitucio<plataforma::Entorn> s0(usuari);
    SistemaInfoFals info;
    plataforma::Substitucio<plataforma::SistemaInfo> s(info);
    // The root is given with a trailing "/" and the unit without one; they must still be taken as
    // the same place.
    Final f = escanejar(a + QStringLiteral("/"), a);
    ASSERT_EQ(f.ultim()->tipus, QStringLiteral("done"));
    const ResultatAnalisiEspai& r = f.resultat();
    EXPECT_TRUE(r.is_volume_root);
    // The volume is asked about without the trailing "/" that the scan was given.
    EXPECT_EQ(info.demanat, a.toStdString());
    EXPECT_EQ(r.volume_total, 1000000);
    EXPECT_EQ(r.volume_used, 600000);
    EXPECT_EQ(r.volume_free, 400000);
    EXPECT_FALSE(r.fsutil_ok);
    EXPECT_EQ(r.vss_used, std::nullopt);
    EXPECT_EQ(f.quants(QStringLiteral("status")), 0);

    proves::EntornFals entorn;
    entorn.administrador = true;
    entorn.windows = false;  // elevated, but the tools exist only on Windows
    plataforma::Substitucio<plataforma::Entorn> s2(entorn);
    f = escanejar(a, a);
    // The status message depends on being elevated and not on the system: it is sent once although
    // `windows` is false, and the scan still ends normally.
    EXPECT_EQ(f.quants(QStringLiteral("status")), 1);
    EXPECT_EQ(f.ultim()->tipus, QStringLiteral("done"));
}

// The same tree on every system, through this system's own listing: a file with two names in
// two folders is counted once, and the rows' paths are in the system's form.
TEST(Escaneig, ArbreRealAmbUnEnllacDurPelLlistatDelSistema) {
    QTemporaryDir dir;
    const QString a = dir.path();
    QDir(a).mkpath(QStringLiteral("u/v"));
    QDir(a).mkpath(QStringLiteral("w"));
    escriure(a + QStringLiteral("/arrel.bin"), 700);
    escriure(a + QStringLiteral("/u/v/doble.bin"), 40000);
    escriure(a + QStringLiteral("/w/unic.bin"), 3);
    ASSERT_TRUE(proves::enllac_dur(a + QStringLiteral("/u/v/doble.bin"), a + QStringLiteral("/w/doble2.bin")));
    for (int fils : {1, 3}) {
        // "/x" has nothing to do with the temporary folder, so this is not treated as a volume
        // root.
        const Final f = escanejar(proves::nativa(a), QStringLiteral("/x"), fils);  // as the window gives it
        ASSERT_EQ(f.ultim()->tipus, QStringLiteral("done")) << fils;
        const ResultatAnalisiEspai& r = f.resultat();
        // arrel.bin, unic.bin and the file called both doble.bin and doble2.bin, which counts
        // once.
        EXPECT_EQ(r.files, 3) << fils;
        EXPECT_EQ(r.logical_total, 700 + 40000 + 3);
        EXPECT_EQ(r.errors, 0);
        EXPECT_EQ(r.physical_unknown, 0);
        EXPECT_GT(r.physical_total, 0);
        ASSERT_EQ(r.entries.size(), 3u);
        long long carpetes = 0;
        for (const FilaElementDirecte& e : r.entries) {
            EXPECT_TRUE(e.ruta.startsWith(proves::nativa(a + u'/'))) << e.ruta.toStdString();
            if (e.tipus == u"Carpeta") carpetes += e.mida;
        }
        // Only folder rows are added, so the 700 bytes of arrel.bin are left out. The sum holds
        // whether "u" or "w" is credited with the 40000 bytes.
        EXPECT_EQ(carpetes, 40000 + 3);
        ASSERT_EQ(r.largest.size(), 3u);
        // The path kept is that of the name reached first, and that depends on the listing order
        // and the threads.
        EXPECT_TRUE(r.largest[0].ruta.endsWith(u"doble.bin") || r.largest[0].ruta.endsWith(u"doble2.bin"));
    }
}

TEST(Escaneig, PulsosCadaDosCentsCinquantaDinsDUnRecorregut) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("carpeta/interior"));
    // Empty files are enough here because the pulse follows the number of files, not their bytes.
    for (int i = 0; i < 250; ++i) escriure(dir.path() + QStringLiteral("/directe_%1").arg(i), 0);
    for (int i = 0; i < 500; ++i) escriure(dir.path() + QStringLiteral("/carpeta/interior/f_%1").arg(i), 1);
    for (int fils : {1, 6}) {
        const Final f = escanejar(dir.path(), dir.path() + QStringLiteral("x"), fils);
        ASSERT_EQ(f.ultim()->tipus, QStringLiteral("done"));
        EXPECT_EQ(f.resultat().files, 750);
        // Three multiples of 250 are passed; whatever the listing order, the walk's 500
        // files pass exactly two of them, and one reached by direct files posts nothing.
        int pulsos = 0;
        // For example, with all 250 direct files first, they reach 250 silently and the walk
        // passes 500 and 750. With 100 direct files first, the walk runs from 101 to 600 and
        // passes 250 and 500, and the remaining direct files reach 750 silently.
        for (const Missatge& m : f.missatges) {
            if (m.tipus != u"pulse") continue;
            ++pulsos;
            EXPECT_TRUE(std::get<PulsAnalisiEspai>(m.dades).ruta.endsWith(u"interior"));
        }
        EXPECT_EQ(pulsos, 2) << fils;
    }
}

TEST(Escaneig, ArrelDeLaUnitat) {
    struct Cas {
        const char* ruta;
        const char* unitat;
        bool arrel;
    };
    // The comparison ignores letter case, treats "/" and "\" alike in a drive path and drops
    // repeated or trailing separators. A folder below the unit or another drive is not a root.
    for (const Cas& c :
         {Cas{"C:\\", "C:\\", true}, Cas{"c:\\", "C:\\", true}, Cas{"C:/", "C:\\", true},
          Cas{"C:\\\\", "c:\\", true}, Cas{"C:\\Users", "C:\\", false}, Cas{"D:\\", "C:\\", false},
          Cas{"/tmp/x/", "/tmp/x", true}, Cas{"/tmp/x/y", "/tmp/x", false}})
        EXPECT_EQ(es_arrel_unitat(QString::fromUtf8(c.ruta), QString::fromUtf8(c.unitat)), c.arrel)
            << c.ruta << " " << c.unitat;
    // A Windows path written with "/" is taken in the system's form.
    EXPECT_EQ(ruta_absoluta_espai(u"C:/Users/x"_s), proves::nativa(u"C:/Users/x"_s));
}

TEST(Escaneig, MillorsCinquantaAmbEmpatsPerRuta) {
    std::vector<FitxerGran> heap;
    // Padding to two digits makes text order agree with number order: b09 comes before b10, so b49
    // is the last path of the fifty.
    for (int i = 0; i < 50; ++i)
        EscaneigEspai::_afegir_gran(heap, 10, 0, QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0')));
    EscaneigEspai::_afegir_gran(heap, 10, 0, QStringLiteral("z"));  // same size, later path: kept out
    EXPECT_EQ(heap.size(), 50u);
    EXPECT_TRUE(std::none_of(heap.begin(), heap.end(), [](const FitxerGran& g) { return g.ruta == u"z"; }));
    EscaneigEspai::_afegir_gran(heap, 11, 0,
                                QStringLiteral("gran"));  // one byte larger: replaces the weakest
    EXPECT_EQ(heap.size(), 50u);
    EXPECT_TRUE(std::any_of(heap.begin(), heap.end(), [](const FitxerGran& g) { return g.ruta == u"gran"; }));
    // Among equal sizes the weakest is the one with the last path, so the 11-byte entry pushes out
    // b49 and the other 10-byte entries stay.
    EXPECT_TRUE(std::none_of(heap.begin(), heap.end(), [](const FitxerGran& g) { return g.ruta == u"b49"; }));
    // Smaller than everything held, so a full list refuses it.
    EscaneigEspai::_afegir_gran(heap, 9, 0, QStringLiteral("petit"));
    EXPECT_TRUE(
        std::none_of(heap.begin(), heap.end(), [](const FitxerGran& g) { return g.ruta == u"petit"; }));

    // Through a real scan: 60 files of one size keep the 50 first paths, in path order.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("c"));
    // Files f00 to f59 all have 7 bytes, so the path alone decides: f00 to f49 stay and f50 to f59
    // drop out.
    for (int i = 0; i < 60; ++i)
        escriure(dir.path() + QStringLiteral("/c/f%1").arg(i, 2, 10, QLatin1Char('0')), 7);
    const Final f = escanejar(dir.path(), dir.path() + QStringLiteral("x"));
    const auto& grans = f.resultat().largest;
    ASSERT_EQ(grans.size(), 50u);
    // The front and back can be checked because the final list is sorted, by size and then path,
    // unlike the heap used above.
    EXPECT_EQ(proves::nativa(grans.front().ruta), proves::nativa(dir.path() + QStringLiteral("/c/f00")));
    EXPECT_EQ(proves::nativa(grans.back().ruta), proves::nativa(dir.path() + QStringLiteral("/c/f49")));
}

// A listing facility that plays what Windows does: refused allocation sizes, junctions.
class DirectorisFals : public plataforma::Directoris {
public:
    // Folder path to its entries. Keys in these maps use "/", because the lookups pass paths
    // through amb_barres first. A folder that is missing here fails to list.
    std::map<std::string, std::vector<EntradaCarpeta>> carpetes;
    // Code returned after the folder's entries have been delivered, which plays a listing that
    // breaks part-way.
    std::map<std::string, std::uint32_t> fallades;
    // Where a folder really leads: device, identity and resolved path. A path that is absent plays
    // a target that cannot be opened.
    std::map<std::string, plataforma::DestiCarpeta> destins;
    std::set<std::string> altres_volums;
    // The (device, identity) a folder's own open gives, as a bind mount shows one folder twice.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> identitats;
    // Mount points found below a root, keyed by the root path that is asked for.
    std::map<std::string, std::vector<std::string>> muntatges;
    // Called at the start of each listing, before any check, so a test can act at an exact moment
    // of the scan.
    std::function<void(const std::string&)> en_llistar;

    // The checks run in a fixed order: the hook, another volume, a folder already walked, a folder
    // that is missing. No entry is delivered unless all of them pass. Tests running several
    // threads may enter this at the same time, so the maps must be filled before the scan.
    std::uint32_t llistar(const std::string& ruta, const plataforma::VisitaEntrada& v,
                          const plataforma::ControlLlistat& control) const override {
        const std::string c = proves::amb_barres(ruta);
        if (en_llistar) en_llistar(c);
        if (altres_volums.count(c) > 0) return plataforma::CODI_ALTRE_VOLUM;
        // Asks the caller only when the folder has a scripted identity and the caller supplied
        // `admetre`. A refusal means that the same device and identity was met before under
        // another path.
        if (const auto id = identitats.find(c); id != identitats.end() && control.admetre &&
                                                !control.admetre(id->second.first, id->second.second))
            return plataforma::CODI_JA_RECORREGUDA;
        const auto it = carpetes.find(c);
        if (it == carpetes.end()) return 3;
        for (const EntradaCarpeta& e : it->second) {
            // A visitor that returns false ends the listing with 0: stopping on request is not an
            // error, and a code in `fallades` is then not returned.
            if (!v(e)) return 0;
        }
        const auto f = fallades.find(c);
        return f == fallades.end() ? 0 : f->second;
    }
    std::optional<plataforma::DestiCarpeta> desti_carpeta(const std::string& c) const override {
        const auto it = destins.find(proves::amb_barres(c));
        if (it == destins.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> punts_muntatge_dins(const std::string& arrel) const override {
        const auto it = muntatges.find(proves::amb_barres(arrel));
        return it == muntatges.end() ? std::vector<std::string>{} : it->second;
    }
};

// An empty `assignada` means that the allocated size could not be obtained, and `codi` is the
// reason given for it.
EntradaCarpeta fitxer(const char* nom, std::uint64_t mida, std::optional<std::uint64_t> assignada,
                      std::uint32_t codi = 0) {
    EntradaCarpeta e;
    e.nom = nom;
    e.tipus = TipusEntrada::Fitxer;
    e.mida_logica = mida;
    e.mida_assignada = assignada;
    e.codi_assignacio = codi;
    return e;
}

// `unio` marks a folder that leads elsewhere, so the scan has to look up its destination before
// deciding whether to walk it.
EntradaCarpeta carpeta(const char* nom, bool unio = false) {
    EntradaCarpeta e;
    e.nom = nom;
    e.tipus = TipusEntrada::Carpeta;
    e.unio = unio;
    return e;
}

TEST(EscaneigWindows, SenseAllocacioUnionsIEnllacosDurs) {
    DirectorisFals d;
    // The root's own device and identity. The destinations below are judged against them: inside
    // the root, on another device, or outside it on the same one.
    d.destins["/V"] = {7, 1, "/V"};
    d.destins["/V/Documents and Settings"] = {7, 50, "/V/Users"};  // junction inside the root
    d.destins["/V/Altre volum"] = {9, 60, "/mnt/d"};               // a volume mounted in a folder
    d.destins["/V/Dades/fora"] = {7, 70, "/Fora"};                 // outside the scanned path
    d.destins["/V/Dades/fora2"] = {7, 70, "/Fora"};                // the same place again
    d.carpetes["/V"] = {fitxer("pagefile.sys", 8000, std::nullopt, 32),
                        fitxer("hiberfil.sys", 6000, std::nullopt, 32),
                        fitxer("secret.dat", 500, std::nullopt, 5),
                        fitxer("obert.log", 700, std::nullopt, 32),
                        fitxer("estrany.bin", 300, std::nullopt, 0),
                        carpeta("Users"),
                        carpeta("Documents and Settings", true),
                        carpeta("Altre volum", true),
                        carpeta("Perduda", true),
                        carpeta("Dades"),
                        carpeta("proc")};
    d.altres_volums = {"/V/proc", "/V/Users/montat"};
    // One entry placed in two folders. With a link count above 1, device 7 and identity 99 are
    // what show that both names are the same file.
    EntradaCarpeta enllacat = fitxer("dur.bin", 4000, 4096);
    enllacat.enllacos = 2;
    enllacat.dispositiu = 7;
    enllacat.identitat = 99;
    d.carpetes["/V/Users"] = {fitxer("u.txt", 100, 4096), enllacat, carpeta("montat"),
                              carpeta("Bucle", true)};
    d.destins["/V/Users/Bucle"] = {7, 80, "/"};  // a loop back to an ancestor of the root
    d.carpetes["/V/Users/Bucle"] = {fitxer("repetit.bin", 1000, 4096)};
    // "trencada" has no listing of its own, so trying to walk it fails. "fora" and "fora2" lead to
    // the same place and together count once.
    d.carpetes["/V/Dades"] = {enllacat, carpeta("fora", true), carpeta("fora2", true), carpeta("trencada")};
    d.fallades["/V/Dades"] = 5;  // the listing broke part-way
    d.carpetes["/V/Dades/fora"] = {fitxer("f.txt", 10, 4096)};
    d.carpetes["/V/Dades/fora2"] = {fitxer("f.txt", 10, 4096)};
    plataforma::Substitucio<plataforma::Directoris> s(d);

    const Final f = escanejar(QStringLiteral("/V"), QStringLiteral("/x"));
    ASSERT_EQ(f.ultim()->tipus, QStringLiteral("done"));
    const ResultatAnalisiEspai& r = f.resultat();
    // pagefile, hiberfil, secret, obert, estrany, u.txt, dur.bin once, fora/f.txt once.
    EXPECT_EQ(r.files, 8);
    // The five files without an allocated size add up to 15500 bytes, and u.txt, dur.bin and f.txt
    // add 4110, which gives 19610.
    EXPECT_EQ(r.logical_total, 8000 + 6000 + 500 + 700 + 300 + 100 + 4000 + 10);
    // Only u.txt, dur.bin and f.txt have a known allocation, 4096 bytes each. Files with an
    // unknown one are left out instead of being estimated from their length.
    EXPECT_EQ(r.physical_total, 3 * 4096);
    EXPECT_EQ(r.physical_unknown, 5);
    EXPECT_EQ(r.physical_unknown_logical, 15500);
    EXPECT_EQ(r.logical_with_physical + r.physical_unknown_logical, r.logical_total);
    // "Perduda" cannot be opened (1), "/Dades" broke part-way (1), "trencada" cannot be listed (1).
    EXPECT_EQ(r.errors, 3);

    ASSERT_EQ(r.allocation_unknown_files.size(), 5u);
    EXPECT_EQ(proves::nativa(r.allocation_unknown_files[0].ruta), proves::nativa(QStringLiteral("/V/pagefile.sys")));
    EXPECT_EQ(r.allocation_unknown_files[0].codi, 32);
    EXPECT_EQ(proves::nativa(r.allocation_unknown_files[4].ruta), proves::nativa(QStringLiteral("/V/estrany.bin")));
    // The code alone doesn't pick the group: pagefile.sys, hiberfil.sys and obert.log all have 32,
    // but the first two count as system files in use (8000 + 6000) and the third as another locked
    // file. Code 5 goes to denied access and 0 to the rest.
    const CubetesSenseAllocacio c = cubetes_sense_allocacio(r.allocation_unknown_files);
    EXPECT_EQ(c.sistema_en_us.fitxers, 2);
    EXPECT_EQ(c.sistema_en_us.bytes, 14000);
    EXPECT_EQ(c.altres_bloquejats.fitxers, 1);
    EXPECT_EQ(c.acces_denegat.bytes, 500);
    EXPECT_EQ(c.altres.fitxers, 1);

    // No row for the junction into the root nor for the other volume; one error row.
    const auto te_fila = [&](const char16_t* ruta) {
        return std::any_of(r.entries.begin(), r.entries.end(),
                           [&](const auto& e) { return proves::nativa(e.ruta) == proves::nativa(QString::fromUtf16(ruta)); });
    };
    EXPECT_FALSE(te_fila(u"/V/Documents and Settings"));
    EXPECT_FALSE(te_fila(u"/V/Altre volum"));
    EXPECT_FALSE(te_fila(u"/V/proc"));  // another file system mounted in the tree
    ASSERT_TRUE(te_fila(u"/V/Perduda"));
    for (const auto& e : r.entries) {
        if (proves::nativa(e.ruta) == proves::nativa(u"/V/Perduda"_s)) {
            // A junction whose destination cannot be read keeps a row with its error, unlike one
            // that is skipped because it leads into the root or to another volume.
            EXPECT_EQ(e.errors, 1);
            EXPECT_EQ(e.fitxers, 0);
        }
        if (proves::nativa(e.ruta) == proves::nativa(u"/V/Dades"_s)) {
            EXPECT_EQ(e.mida, 10);  // the hard link was counted under /Users first
            // One for the listing of "Dades" that broke part-way and one for "trencada" inside it.
            // The entries delivered before the break still count.
            EXPECT_EQ(e.errors, 2);
        }
    }
    // Largest: allocated size 0 when unknown.
    EXPECT_EQ(proves::nativa(r.largest.front().ruta), proves::nativa(QStringLiteral("/V/pagefile.sys")));
    EXPECT_EQ(r.largest.front().fisica, 0);
}

TEST(EscaneigWindows, AturadaDuranTElDarrerRecorregutAcabaAturada) {
    DirectorisFals d;
    d.carpetes["/r"] = {fitxer("a", 1, 1), carpeta("darrera")};
    d.carpetes["/r/darrera"] = {carpeta("b"), carpeta("c")};
    d.carpetes["/r/darrera/b"] = {fitxer("x", 1, 1)};
    d.carpetes["/r/darrera/c"] = {fitxer("y", 1, 1)};
    EscaneigEspai* actiu = nullptr;
    d.en_llistar = [&](const std::string& c) {
        // Stops the scan as the walk of the last direct entry begins. No direct entry follows at
        // which the stop could be noticed, so the walk's end has to notice it.
        if (c == "/r/darrera" && actiu) actiu->aturar();
    };
    plataforma::Substitucio<plataforma::Directoris> s(d);
    const Final f =
        escanejar(QStringLiteral("/r"), QStringLiteral("/"), 3, [&](EscaneigEspai& e) { actiu = &e; });
    ASSERT_NE(f.ultim(), nullptr);
    EXPECT_EQ(f.ultim()->tipus, QStringLiteral("stopped"));
    EXPECT_EQ(f.quants(QStringLiteral("done")), 0);
    // Only "a" was counted before the stop; x and y lie in folders below the one where it
    // happened.
    EXPECT_EQ(std::get<AturadaAnalisiEspai>(f.ultim()->dades).files, 1);

    // Stopped before it starts: the scan must send its single "stopped" message, not forget the
    // request when it begins.
    const Final abans =
        escanejar(QStringLiteral("/r"), QStringLiteral("/"), 2, [](EscaneigEspai& e) { e.aturar(); });
    ASSERT_EQ(abans.missatges.size(), 1u);
    EXPECT_EQ(abans.ultim()->tipus, QStringLiteral("stopped"));
}

TEST(EscaneigWindows, FitxerDirecteIlegibleIArrelDeLaUnitat) {
    DirectorisFals d;
    EntradaCarpeta il_legible = fitxer("bloquejat.dat", 0, std::nullopt, 0);
    // The entry itself could not be read, which differs from a file whose allocation alone is
    // unknown: it adds an error and is not counted as a file.
    il_legible.llegida = false;
    il_legible.codi_error = 5;
    d.carpetes["/Arrel"] = {il_legible, fitxer("ok.txt", 5, 8)};
    plataforma::Substitucio<plataforma::Directoris> s(d);
    // The paths differ in case and in the trailing "/", yet they are taken as the same root.
    const Final f = escanejar(QStringLiteral("/Arrel"), QStringLiteral("/arrel/"));
    ASSERT_EQ(f.ultim()->tipus, QStringLiteral("done"));
    const ResultatAnalisiEspai& r = f.resultat();
    EXPECT_TRUE(r.is_volume_root);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.files, 1);
    ASSERT_EQ(r.entries.size(), 2u);
    // Rows go from largest to smallest, so the unreadable file, with size 0, comes after the 5
    // bytes of ok.txt.
    EXPECT_EQ(proves::nativa(r.entries[1].ruta), proves::nativa(QStringLiteral("/Arrel/bloquejat.dat")));
    EXPECT_EQ(r.entries[1].errors, 1);
    EXPECT_EQ(r.entries[1].tipus, QStringLiteral("Fitxer"));
    // A file whose size was read without error counts in the progress, the error not.
    EXPECT_EQ(f.quants(QStringLiteral("progress")), 2);
}

}  // namespace
}  // namespace vardel

namespace vardel {
namespace {

TEST(DirectorisPosix, UnaCarpetaDUnAltreDispositiuNoEsLlista) {
#ifdef _WIN32
    GTEST_SKIP() << "the POSIX listing and mount table; the Windows listing is tested in tests/windows";
#else
    QTemporaryDir dir;
    escriure(dir.path() + QStringLiteral("/f"), 3);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &st), 0);
    const auto& d = plataforma::Directoris::actual();
    int vistes = 0;
    const auto comptar = [&](const EntradaCarpeta& e) {
        EXPECT_EQ(e.mida_logica, 3u);
        ++vistes;
        return true;
    };
    plataforma::ControlLlistat control;
    // The caller says which device the folder must be on; the real one is given first to show that
    // listing works.
    control.dispositiu = static_cast<std::uint64_t>(st.st_dev);
    EXPECT_EQ(d.llistar(dir.path().toStdString(), comptar, control), 0u);
    EXPECT_EQ(vistes, 1);
    // Any other number makes the real folder look as if it belonged to another file system. It
    // must be refused before an entry is visited, so `vistes` stays at 1.
    control.dispositiu = static_cast<std::uint64_t>(st.st_dev) + 1;
    EXPECT_EQ(d.llistar(dir.path().toStdString(), comptar, control), plataforma::CODI_ALTRE_VOLUM);
    EXPECT_EQ(vistes, 1);
    const auto punts = d.punts_muntatge_dins("/");
    EXPECT_NE(std::find(punts.begin(), punts.end(), "/proc"), punts.end());
    // The root asked about is not among the mount points inside it, although "/" is itself a
    // mount; otherwise the scan would skip its own starting folder.
    EXPECT_EQ(std::find(punts.begin(), punts.end(), "/"), punts.end());
#endif
}

}  // namespace
}  // namespace vardel

// Hostile trees: mounts made while the scan runs, a root given through a link, a folder met
// twice, paths beyond the system's limit and names that are not UTF-8.
namespace vardel {
namespace {

TEST(EscaneigHostil, CarpetaVistaDuesVegadesIArrelPerEnllac) {
    DirectorisFals d;
    // The root is a link to /real; the mount table, read for /real, has a mount inside it.
    d.destins["/enllac"] = {7, 1, "/real"};
    // The table uses the resolved path, while the walk meets the folder as /enllac/montat. The two
    // must be matched through the root's destination: device 7 is the same as the root's, so
    // comparing devices would not exclude it.
    d.muntatges["/real"] = {"/real/montat"};
    d.destins["/enllac/montat"] = {7, 3, "/real/montat"};  // a bind mount: same device
    d.carpetes["/enllac"] = {carpeta("montat"), carpeta("a"), carpeta("b")};
    d.carpetes["/enllac/montat"] = {fitxer("fora.bin", 1000, 1024)};
    d.carpetes["/enllac/a"] = {fitxer("a.txt", 10, 16), carpeta("dins")};
    // "b" is the same folder as "a/dins" (a bind mount made during the scan): walked once.
    d.carpetes["/enllac/a/dins"] = {fitxer("d.txt", 5, 8)};
    d.carpetes["/enllac/b"] = {fitxer("d.txt", 5, 8)};
    d.identitats["/enllac/a/dins"] = {7, 40};
    d.identitats["/enllac/b"] = {7, 40};
    // A folder that is the root itself seen from inside.
    d.carpetes["/enllac/a"].push_back(carpeta("bucle"));
    // The same pair that `destins` gives for the root, so the root must be recorded as walked
    // before its folders are.
    d.identitats["/enllac/a/bucle"] = {7, 1};
    d.carpetes["/enllac/a/bucle"] = {fitxer("repetit.txt", 10, 16)};
    plataforma::Substitucio<plataforma::Directoris> s(d);

    const Final f = escanejar(QStringLiteral("/enllac"), QStringLiteral("/x"), 1);
    ASSERT_EQ(f.ultim()->tipus, QStringLiteral("done"));
    const ResultatAnalisiEspai& r = f.resultat();
    EXPECT_EQ(r.files, 2);  // a.txt and one d.txt
    // 10 bytes of a.txt and 5 of d.txt. Walking "b" as well as "a/dins" would give 20, and "bucle"
    // would add 10 more.
    EXPECT_EQ(r.logical_total, 15);
    // Leaving out a folder that was already walked, or a mount, is not an error.
    EXPECT_EQ(r.errors, 0);
    for (const auto& e : r.entries) EXPECT_NE(proves::nativa(e.ruta), proves::nativa(u"/enllac/montat"_s));
}

TEST(EscaneigHostil, RutesMesLlarguesQueElLimitDelSistema) {
#ifdef _WIN32
    GTEST_SKIP() << "the deep tree is made with POSIX openat and mkdirat";
#else
    QTemporaryDir dir;
    const std::string arrel = dir.path().toStdString();
    // 30 levels of 200-byte names: the deepest folder's path is over 6,000 bytes.
    const std::string nom(200, 'n');
    int fd = ::open(arrel.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(::mkdirat(fd, nom.c_str(), 0700), 0);
        // Each level is created and opened relative to its parent's descriptor, because the full
        // path soon becomes longer than the system accepts. The parent is closed once the child is
        // open, so one descriptor is held between levels.
        const int fill = ::openat(fd, nom.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(fill, 0);
        fd = fill;
    }
    const int f = ::openat(fd, "fons.bin", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::write(f, "12345", 5), 5);
    ::close(f);
    ::close(fd);

    const Final fi = escanejar(dir.path(), QStringLiteral("/x"), 2);
    ASSERT_EQ(fi.ultim()->tipus, QStringLiteral("done"));
    EXPECT_EQ(fi.resultat().files, 1);
    EXPECT_EQ(fi.resultat().errors, 0);
    EXPECT_EQ(fi.resultat().logical_total, 5);
    ASSERT_EQ(fi.resultat().largest.size(), 1u);
    // 30 levels of 200 characters plus a separator make 6030, so the path must be reported whole
    // even though it could not be opened in one call.
    EXPECT_GT(fi.resultat().largest[0].ruta.size(), 6000);

    // QTemporaryDir cannot remove what is beyond the limit: undo it from the bottom.
    std::string ruta = arrel;
    // All the descriptors stay open this time: removing a folder needs its parent's, and the path
    // cannot be used to get back there.
    std::vector<int> fds{::open(arrel.c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < 30; ++i) fds.push_back(::openat(fds.back(), nom.c_str(), O_RDONLY | O_DIRECTORY));
    ::unlinkat(fds.back(), "fons.bin", 0);
    // A folder must be empty to be removed, so this climbs from the deepest one: with i = 30 it
    // closes that folder and removes its name from level 29.
    for (int i = 30; i > 0; --i) {
        ::close(fds[static_cast<size_t>(i)]);
        ::unlinkat(fds[static_cast<size_t>(i - 1)], nom.c_str(), AT_REMOVEDIR);
    }
    ::close(fds[0]);
#endif
}

TEST(EscaneigHostil, NomQueNoEsUtf8ConservaElsBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16 text: no name is made of other bytes there";
#else
    QTemporaryDir dir;
    // The last byte is not valid UTF-8 on its own, so an ordinary conversion to QString would
    // replace it and the path would no longer lead to the folder.
    const std::string cru = dir.path().toStdString() + "/caf\xe9";
    ASSERT_EQ(::mkdir(cru.c_str(), 0700), 0);
    const int f = ::open((cru + "/x.bin").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::write(f, "abc", 3), 3);
    ::close(f);

    const Final fi = escanejar(dir.path(), QStringLiteral("/x"), 2);
    ASSERT_EQ(fi.ultim()->tipus, QStringLiteral("done"));
    ASSERT_EQ(fi.resultat().entries.size(), 1u);
    const QString ruta = fi.resultat().entries[0].ruta;
    // Converting the row's path back must give the exact bytes that mkdir received.
    EXPECT_EQ(u8_ruta(ruta), cru);
    EXPECT_TRUE(es_carpeta_ruta(ruta));
    EXPECT_EQ(fi.resultat().entries[0].fitxers, 1);
    // Scanning the row's path reaches the folder itself.
    const Final dins = escanejar(ruta, QStringLiteral("/x"), 1);
    ASSERT_EQ(dins.ultim()->tipus, QStringLiteral("done"));
    EXPECT_EQ(dins.resultat().files, 1);

    // Valid text is unchanged both ways; other bytes come back as they were.
    EXPECT_EQ(qs_ruta("/a/càmera/日本/😀"), QStringLiteral("/a/càmera/日本/😀"));
    // None of these is valid UTF-8. The bytes are compared after the round trip, because two
    // different names turned into the same replacement text would otherwise go unnoticed.
    for (const std::string& bytes :
         {std::string("\xff\xfe"), std::string("a\xc3"), std::string("\xed\xa0\x80"),
          std::string("\xf4\x90\x80\x80"), std::string("\xc0\xaf"), std::string("é\x80")})
        EXPECT_EQ(u8_ruta(qs_ruta(bytes)), bytes);
    // Qt cannot remove a name it cannot spell.
    ::unlink((cru + "/x.bin").c_str());
    ::rmdir(cru.c_str());
#endif
}

#ifndef _WIN32
// Makes a bind mount the first time a walk lists a folder: after the scan has started.
class DirectorisQueMunten : public plataforma::Directoris {
public:
    // The scanned root, the folder to be mounted and the place where it is mounted. All three must
    // be set before the scan.
    std::string arrel, font, punt;
    // Mutable because llistar is const. It has no lock, so this class needs a scan with one
    // thread. Set before mounting, it limits the attempt to one even if that fails.
    mutable bool fet = false;
    // Separates a system that doesn't allow mounts, where the test is skipped, from a scan that
    // gives the wrong result.
    mutable bool muntat = false;
    std::uint32_t llistar(const std::string& c, const plataforma::VisitaEntrada& v,
                          const plataforma::ControlLlistat& control) const override {
        // The root's own listing is let through, so the mount appears only once the walk of a
        // folder below it has begun.
        if (!fet && c != arrel) {
            fet = true;
            muntat = ::mount(font.c_str(), punt.c_str(), nullptr, MS_BIND, nullptr) == 0;
        }
        // The real listing does the work, so what is tested is how it notices the new mount.
        return plataforma::Directoris::llistar(c, v, control);
    }
};

#endif

TEST(EscaneigHostil, MuntatgeFetDuranTLEscaneigNoEsRecorre) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_MUNTATGE;
#else
    QTemporaryDir dir;
    const QString arrel = dir.filePath(QStringLiteral("arrel"));
    QDir().mkpath(arrel + QStringLiteral("/a"));
    QDir().mkpath(arrel + QStringLiteral("/b/dins"));
    QDir().mkpath(dir.filePath(QStringLiteral("fora")));
    escriure(arrel + QStringLiteral("/a/a.txt"), 7);
    // Five files of 100 bytes: if the mount were walked, the first scan would give 6 files and 507
    // bytes instead of 1 and 7.
    for (int i = 0; i < 5; ++i) escriure(dir.filePath(QStringLiteral("fora/f%1").arg(i)), 100);
    // A link to the root, with a mount inside the real folder made before the scan.
    QDir().mkpath(dir.filePath(QStringLiteral("real/montat")));
    escriure(dir.filePath(QStringLiteral("real/r.txt")), 3);
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("enllac"))));

    // The lambda reports by its return value: 10 to 12 for the first scan, 20 and 21 for the
    // second, SENSE_MUNTATGE when mounting was not possible and 0 when everything held.
    const int codi = proves::en_espai_de_muntatge_privat([&] {
        DirectorisQueMunten d;
        d.arrel = arrel.toStdString();
        d.font = dir.filePath(QStringLiteral("fora")).toStdString();
        d.punt = (arrel + QStringLiteral("/b/dins")).toStdString();
        {
            // The inner block ends this substitution before the second scan, which uses the
            // system's own listing.
            plataforma::Substitucio<plataforma::Directoris> s(d);
            const Final f = escanejar(arrel, QStringLiteral("/x"), 1);
            // Checked before the result, because without the mount correct totals would prove
            // nothing.
            if (!d.muntat) return proves::SENSE_MUNTATGE;
            if (f.ultim()->tipus != u"done") return 10;
            if (f.resultat().files != 1 || f.resultat().logical_total != 7) return 11;
            if (f.resultat().errors != 0) return 12;
        }
        if (::mount(d.font.c_str(), dir.filePath(QStringLiteral("real/montat")).toStdString().c_str(),
                    nullptr, MS_BIND, nullptr) != 0)
            return proves::SENSE_MUNTATGE;
        // The scan enters through the link, while the mount table gives the path under "real". If
        // the two were not matched, the mounted files would give 6 files and 503 bytes instead of
        // 1 and 3.
        const Final f = escanejar(dir.filePath(QStringLiteral("enllac")), QStringLiteral("/x"), 2);
        if (f.ultim()->tipus != u"done") return 20;
        if (f.resultat().files != 1 || f.resultat().logical_total != 3) return 21;
        return 0;
    });
    if (codi == proves::SENSE_MUNTATGE) GTEST_SKIP() << proves::MOTIU_SENSE_MUNTATGE;
    EXPECT_EQ(codi, 0);
#endif
}

}  // namespace
}  // namespace vardel
