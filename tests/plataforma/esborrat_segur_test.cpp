/*
 * Runs the cleaning of a temporary folder on real files and checks what it deletes, what it leaves
 * and the reason it gives. A test builds a tree, passes netejar_arbre a request with the root, the
 * root that was authorised and a cut-off time, and reads the events collected in Registre. A hook
 * called just before a deletion lets some tests swap files or folders at that very moment. The
 * last test checks that the user's temporary folder does not come from a variable.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plataforma/directoris.h"
#include "plataforma/esborrat_segur.h"

using namespace Qt::StringLiterals;

namespace {

using namespace vardel::plataforma;

std::string s(const QString& q) {
    return q.toStdString();
}

// A file of `mida` bytes whose last write is `fa_segons` before now (negative: in the future).
void fitxer(const QString& ruta, int mida = 10, long fa_segons = 0) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(mida, 'x'));
    f.close();
    struct timespec temps[2];
    // Access and write time get the same value, in whole seconds.
    temps[0].tv_sec = temps[1].tv_sec = std::time(nullptr) - fa_segons;
    temps[0].tv_nsec = temps[1].tv_nsec = 0;
    // This sets the two dates but not the status change time, which the system moves to now. So a
    // file made here is always new by that measure, whatever "fa_segons" says.
    ASSERT_EQ(::utimensat(AT_FDCWD, s(ruta).c_str(), temps, 0), 0);
}

// Collects the events in the order the walk reports them, so tests can check order as well as
// content.
struct Registre {
    std::vector<FetNeteja> fets;
    std::vector<std::string> de(TipusFetNeteja t) const {
        std::vector<std::string> r;
        for (const FetNeteja& f : fets) {
            if (f.tipus == t) r.push_back(f.ruta);
        }
        return r;
    }
    std::uint32_t codi(const std::string& ruta, TipusFetNeteja t) const {
        for (const FetNeteja& f : fets) {
            if (f.tipus == t && f.ruta == ruta) return f.codi;
        }
        // Means that no such event was reported; it differs from 0, which the tests read as
        // success.
        return 0xFFFFFFFFu;
    }
};

class GanxoProva : public GanxoEsborrat {
public:
    std::function<void(const std::string&)> accio;
    // With no action set it does nothing. An action runs once per file about to be deleted, so one
    // meant to act once has to check that itself.
    void abans_desvincular(const std::string& ruta) const override {
        if (accio) accio(ruta);
    }
};

// A location with a canary outside it that nothing may ever delete.
class EsborratSegur : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The temporary folder may itself be reached through a link. The root is compared in its
        // resolved form, so every path starts from that.
        base = QString::fromStdString(ruta_resolta(s(dir.path())));
        arrel = base + u"/Temp"_s;
        fora = base + u"/Documents"_s;
        ASSERT_TRUE(QDir().mkpath(arrel));
        ASSERT_TRUE(QDir().mkpath(fora));
        canari = fora + u"/canari.txt"_s;
        // Dated 400 days back, so its age alone would not save it.
        fitxer(canari, 5, 400 * 86400);
    }

    // Cleans "arrel" with itself as the authorised root. The cut-off lies an hour ahead because
    // files just made have a status change of now. With "esborrar" false no cut-off is set, and
    // the walk reports without deleting.
    ResultatNetejaArbre netejar(Registre& reg, bool esborrar = true) {
        PeticioNeteja p;
        p.arrel = s(arrel);
        p.arrel_real = s(arrel);
        // Everything written before now is old enough; a file dated ahead is new.
        if (esborrar) p.tall_esborrat = static_cast<double>(std::time(nullptr) + 3600);
        p.informar = [&reg](const FetNeteja& f) { reg.fets.push_back(f); };
        return netejar_arbre(p);
    }

    QTemporaryDir dir;
    QString base, arrel, fora, canari;
};

TEST_F(EsborratSegur, EsborraElsAnticsIDeixaElsNousElsEnllacosIElQueHiHaDarrere) {
    fitxer(arrel + u"/vell.tmp"_s, 100);
    ASSERT_TRUE(QDir().mkpath(arrel + u"/sub/mes"_s));
    fitxer(arrel + u"/sub/mes/vell2.tmp"_s, 7);
    // Dated two days ahead, beyond the cut-off of one hour ahead, so it counts as new.
    fitxer(arrel + u"/nou.tmp"_s, 3, -2 * 86400);
    ASSERT_EQ(::symlink(s(fora).c_str(), s(arrel + u"/carpeta_enllac"_s).c_str()), 0);
    ASSERT_EQ(::symlink(s(canari).c_str(), s(arrel + u"/fitxer_enllac"_s).c_str()), 0);
    // A pipe is no regular file, and opening one to read can block until a writer comes.
    ASSERT_EQ(::mkfifo(s(arrel + u"/cua"_s).c_str(), 0600), 0);

    Registre reg;
    const auto r = netejar(reg);
    EXPECT_EQ(r.codi_arrel, 0u);
    const std::vector<std::string> esborrats = reg.de(TipusFetNeteja::Esborrat);
    // The order is part of the check: entries go by name, and a folder's content comes at the
    // folder's place, so "sub" is finished before "vell.tmp".
    EXPECT_EQ(esborrats,
              (std::vector<std::string>{s(arrel + u"/sub/mes/vell2.tmp"_s), s(arrel + u"/vell.tmp"_s)}));
    EXPECT_FALSE(QFile::exists(arrel + u"/vell.tmp"_s));
    EXPECT_TRUE(QFile::exists(arrel + u"/nou.tmp"_s));
    EXPECT_TRUE(QDir(arrel + u"/sub/mes"_s).exists()) << "folders are never deleted";
    EXPECT_EQ(reg.de(TipusFetNeteja::Enllac).size(), 2u);
    EXPECT_EQ(reg.de(TipusFetNeteja::NoRegular), std::vector<std::string>{s(arrel + u"/cua"_s)});
    EXPECT_TRUE(QFileInfo(arrel + u"/fitxer_enllac"_s).isSymLink()) << "a link is never deleted";
    EXPECT_TRUE(QFile::exists(canari));
}

TEST_F(EsborratSegur, NomesLecturaNoEsborraRes) {
    fitxer(arrel + u"/vell.tmp"_s);
    Registre reg;
    EXPECT_EQ(netejar(reg, false).codi_arrel, 0u);
    EXPECT_EQ(reg.de(TipusFetNeteja::Fitxer), std::vector<std::string>{s(arrel + u"/vell.tmp"_s)});
    EXPECT_TRUE(reg.de(TipusFetNeteja::Esborrat).empty());
    EXPECT_TRUE(QFile::exists(arrel + u"/vell.tmp"_s));
}

TEST_F(EsborratSegur, LEdatEsLaMesNovaEntreEscripturaICanviDEstat) {
    // Written 40 days ago by its date, but put here just now: its status change is new.
    fitxer(arrel + u"/extret.tmp"_s, 10, 40 * 86400);
    Registre reg;
    PeticioNeteja p;
    p.arrel = p.arrel_real = s(arrel);
    // The cut-off is 30 days ago. By its write date, 40 days ago, the file would go; its status
    // change of just now is the newer date and keeps it.
    p.tall_esborrat = static_cast<double>(std::time(nullptr) - 30 * 86400);
    p.informar = [&reg](const FetNeteja& f) { reg.fets.push_back(f); };
    netejar_arbre(p);
    ASSERT_EQ(reg.de(TipusFetNeteja::Fitxer).size(), 1u);
    EXPECT_LT(reg.fets[0].modificacio, reg.fets[0].creacio);
    EXPECT_TRUE(reg.de(TipusFetNeteja::Esborrat).empty());
    EXPECT_TRUE(QFile::exists(arrel + u"/extret.tmp"_s));
}

TEST_F(EsborratSegur, NomesLecturaIEnUsEsQuedenAmbElMotiu) {
    const QString nomes = arrel + u"/nomes_lectura.tmp"_s;
    const QString obert = arrel + u"/obert.tmp"_s;
    fitxer(nomes);
    fitxer(obert);
    // On Unix, deleting depends on the folder's permissions and not the file's, so unlink would
    // succeed here: the refusal is the cleaner's own rule.
    ASSERT_EQ(::chmod(s(nomes).c_str(), 0444), 0);
    const int fd = ::open(s(obert).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // This lock is advisory and does not stop an unlink, so the cleaner has to look for it. The
    // descriptor must stay open until the cleaning ends, as closing it drops the lock.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    Registre reg;
    netejar(reg);
    ::close(fd);
    EXPECT_EQ(reg.codi(s(nomes), TipusFetNeteja::NoEsborrat), CODI_NETEJA_NOMES_LECTURA);
    EXPECT_EQ(reg.codi(s(obert), TipusFetNeteja::NoEsborrat), CODI_NETEJA_EN_US);
    EXPECT_TRUE(QFile::exists(nomes));
    EXPECT_TRUE(QFile::exists(obert));
}

TEST_F(EsborratSegur, UnaCarpetaCanviadaPerUnEnllacDurantLaNetejaNoEnviaLEsborratFora) {
    // The walk meets "a" first; while it is about to delete a file there, "b" (not yet walked)
    // becomes a link to the folder of the canary.
    ASSERT_TRUE(QDir().mkpath(arrel + u"/a"_s));
    ASSERT_TRUE(QDir().mkpath(arrel + u"/b"_s));
    fitxer(arrel + u"/a/primer.tmp"_s);
    fitxer(arrel + u"/b/segon.tmp"_s);
    GanxoProva ganxo;
    const std::string b = s(arrel + u"/b"_s);
    ganxo.accio = [&](const std::string&) {
        // Swaps just the first time; at a later deletion "b" is already a link.
        if (!QFileInfo(arrel + u"/b"_s).isSymLink()) {
            ASSERT_EQ(::rename(b.c_str(), s(base + u"/b_apartada"_s).c_str()), 0);
            ASSERT_EQ(::symlink(s(fora).c_str(), b.c_str()), 0);
        }
    };
    Substitucio<GanxoEsborrat> s1(ganxo);
    Registre reg;
    netejar(reg);
    EXPECT_EQ(reg.de(TipusFetNeteja::Esborrat), std::vector<std::string>{s(arrel + u"/a/primer.tmp"_s)});
    // "b" is judged when the walk reaches it, not when the root was first listed: it is reported
    // as a link and not entered.
    EXPECT_EQ(reg.de(TipusFetNeteja::Enllac), std::vector<std::string>{b});
    EXPECT_TRUE(QFile::exists(canari));
}

TEST_F(EsborratSegur, LaCarpetaQueEsTreuForaEntreLaComprovacioILEsborratNoPerdRes) {
    // The folder being walked is moved out of the location and a link left in its place, between
    // the file's check and its deletion: the file, now outside, stays, and so does the rest.
    ASSERT_TRUE(QDir().mkpath(arrel + u"/sub"_s));
    fitxer(arrel + u"/sub/1.tmp"_s);
    fitxer(arrel + u"/sub/2.tmp"_s);
    GanxoProva ganxo;
    const std::string sub = s(arrel + u"/sub"_s);
    const QString moguda = fora + u"/sub"_s;
    ganxo.accio = [&](const std::string&) {
        // The action also runs for the second file, when the folder has already been moved.
        if (QFileInfo(arrel + u"/sub"_s).isSymLink()) return;
        ASSERT_EQ(::rename(sub.c_str(), s(moguda).c_str()), 0);
        ASSERT_EQ(::symlink(s(moguda).c_str(), sub.c_str()), 0);
    };
    Substitucio<GanxoEsborrat> s1(ganxo);
    Registre reg;
    netejar(reg);
    EXPECT_TRUE(reg.de(TipusFetNeteja::Esborrat).empty());
    // A folder already open can still be used to delete its files after it moves, so its place has
    // to be checked again right before the deletion.
    EXPECT_EQ(reg.codi(s(arrel + u"/sub/1.tmp"_s), TipusFetNeteja::NoEsborrat), CODI_NETEJA_FORA);
    EXPECT_TRUE(QFile::exists(moguda + u"/1.tmp"_s));
    EXPECT_TRUE(QFile::exists(moguda + u"/2.tmp"_s));
    EXPECT_TRUE(QFile::exists(canari));
}

TEST_F(EsborratSegur, UnFitxerReemplacatEntreLaComprovacioILEsborratHaCanviatIElRestSegueix) {
    // Another file renamed over "a.tmp" between its check and its deletion: that one has
    // changed, and the folder's next file is still cleaned.
    fitxer(arrel + u"/a.tmp"_s);
    fitxer(arrel + u"/b.tmp"_s);
    fitxer(base + u"/nou"_s, 3);
    GanxoProva ganxo;
    ganxo.accio = [&](const std::string& ruta) {
        // Just "a.tmp" is replaced; "b.tmp" passes through the same hook untouched.
        if (ruta == s(arrel + u"/a.tmp"_s)) {
            ASSERT_EQ(::rename(s(base + u"/nou"_s).c_str(), ruta.c_str()), 0);
        }
    };
    Substitucio<GanxoEsborrat> s1(ganxo);
    Registre reg;
    netejar(reg);
    EXPECT_EQ(reg.codi(s(arrel + u"/a.tmp"_s), TipusFetNeteja::NoEsborrat), CODI_NETEJA_CANVIAT);
    EXPECT_EQ(reg.de(TipusFetNeteja::Esborrat), std::vector<std::string>{s(arrel + u"/b.tmp"_s)});
    QFile posat(arrel + u"/a.tmp"_s);
    ASSERT_TRUE(posat.open(QIODevice::ReadOnly));
    // 3 bytes is the size of the replacement; the file that was checked had 10.
    EXPECT_EQ(posat.size(), 3) << "the file put in its place stays";
}

TEST_F(EsborratSegur, UnaRutaMesLlargaQueElLimitDelSistemaEsNetejaDinsDeLaUbicacio) {
    // Twenty-five folders of 200 characters: far beyond what the kernel names of an open folder.
    const std::string nom(200, 'd');
    std::string relativa;
    // Open descriptors of each level. The path grows to 25 times 201 characters, 5025 in all, more
    // than the 4096 Linux takes in one call, so each step works relative to its parent.
    std::vector<int> carpetes{::open(s(arrel).c_str(), O_RDONLY | O_DIRECTORY)};
    ASSERT_GE(carpetes.back(), 0);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(::mkdirat(carpetes.back(), nom.c_str(), 0700), 0);
        carpetes.push_back(::openat(carpetes.back(), nom.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(carpetes.back(), 0);
        relativa += "/" + nom;
    }
    const int f = ::openat(carpetes.back(), "vell.tmp", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::write(f, "x", 1), 1);
    ::close(f);
    Registre reg;
    netejar(reg);
    const std::string vell = s(arrel) + relativa + "/vell.tmp";
    // The event still gives the whole path, though no single call could open it.
    EXPECT_EQ(reg.de(TipusFetNeteja::Esborrat), std::vector<std::string>{vell});
    EXPECT_EQ(reg.codi(vell, TipusFetNeteja::NoEsborrat), 0xFFFFFFFFu);
    struct stat st {};
    // Asked through the last open folder, the file must be gone: this checks the disk and not just
    // the report.
    EXPECT_NE(::fstatat(carpetes.back(), "vell.tmp", &st, AT_SYMLINK_NOFOLLOW), 0);
    // Taken back by the test itself: a path this long cannot be named whole.
    ::unlinkat(carpetes.back(), "vell.tmp", 0);
    // From the deepest up, because a folder has to be empty before it can be removed.
    for (std::size_t i = carpetes.size() - 1; i > 0; --i) {
        ::close(carpetes[i]);
        EXPECT_EQ(::unlinkat(carpetes[i - 1], nom.c_str(), AT_REMOVEDIR), 0);
    }
    ::close(carpetes[0]);
}

TEST_F(EsborratSegur, UnaArrelQueNoEsLaComprovadaNoEsRecorre) {
    fitxer(fora + u"/vell.tmp"_s);
    Registre reg;
    PeticioNeteja p;
    p.arrel = s(fora);
    p.arrel_real = s(arrel);  // what was authorised
    p.tall_esborrat = static_cast<double>(std::time(nullptr) + 3600);
    p.informar = [&reg](const FetNeteja& f) { reg.fets.push_back(f); };
    EXPECT_EQ(netejar_arbre(p).codi_arrel, CODI_NETEJA_ARREL_DIFERENT);
    // Refused before the walk: not one event, not even for the old file there.
    EXPECT_TRUE(reg.fets.empty());

    // Nor a root that is itself a link to the folder authorised.
    const QString enllac = base + u"/enllac"_s;
    ASSERT_EQ(::symlink(s(arrel).c_str(), s(enllac).c_str()), 0);
    p.arrel = s(enllac);
    // Any code but 0 will do here; the test does not fix which.
    EXPECT_NE(netejar_arbre(p).codi_arrel, 0u);
    EXPECT_TRUE(reg.fets.empty());
    EXPECT_TRUE(QFile::exists(fora + u"/vell.tmp"_s));
    EXPECT_TRUE(QFile::exists(canari));
}

TEST(TempUsuari, LaCarpetaDelSistemaINoUnaVariable) {
    const char* abans = std::getenv("TMPDIR");
    // Copied, because a later setenv may invalidate the pointer that getenv gave.
    const std::string desat = abans ? abans : "";
    ::setenv("TMPDIR", "/", 1);
    const LecturaTempUsuari l = TempUsuari::actual().ruta();
    // Put back before the checks, so a failure cannot leave the changed variable to other tests. A
    // variable that was not set is removed, not left empty.
    if (abans) {
        ::setenv("TMPDIR", desat.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    // Had the variable been followed, the folder would be "/", the whole file system.
    EXPECT_EQ(l.ruta, "/tmp");
    EXPECT_TRUE(l.error.empty());
}

}  // namespace
