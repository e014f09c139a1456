#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QDateTime>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <functional>
#include <stdexcept>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "comu/ajudants_windows.h"
#include "comu/fitxers.h"
#include "comu/ruta_bytes.h"
#include "plataforma/fitxers.h"
#include "plataforma/processos_vius.h"
#include "suport/falsos.h"
#include "suport/fills.h"

using namespace vardel;

namespace {

QByteArray llegir(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no es pot llegir>");
}

void escriure(const QString& ruta, const QByteArray& dades) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dades);
}

}  // namespace

// The temporary files of writes to `ruta` still in its folder.
QStringList temporals_de(const QString& ruta) {
    const QFileInfo f(ruta);
    return QDir(f.absolutePath())
        .entryList({f.fileName() + QStringLiteral(".vardel-*")},
                   QDir::AllEntries | QDir::Hidden | QDir::System);
}

TEST(FitxerAtomic, MaiNoEscriuATravesDUnEnllac) {
#ifdef _WIN32
    GTEST_SKIP() << "Qt makes a shortcut (.lnk) for QFile::link on Windows, not a symbolic link; the "
                    "exclusive create is tested in the Windows layer's suite";
#endif
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("dades.json"));
    const QString canari = dir.filePath(QStringLiteral("canari"));
    escriure(canari, "canari");
    escriure(ruta, "vell");

    // A link planted at the name a fixed temporary would have: never used, never touched.
    ASSERT_TRUE(QFile::link(canari, ruta + QStringLiteral(".tmp")));
    EXPECT_FALSE(escriure_fitxer_atomic(ruta, "nou"));
    EXPECT_EQ(llegir(canari), QByteArray("canari"));
    EXPECT_EQ(llegir(ruta), QByteArray("nou"));
    EXPECT_FALSE(QFileInfo(ruta).isSymLink());
    EXPECT_TRUE(QFileInfo(ruta + QStringLiteral(".tmp")).isSymLink());
    EXPECT_TRUE(temporals_de(ruta).isEmpty());

    // A link standing at the target itself: replaced, not followed.
    QFile::remove(ruta);
    ASSERT_TRUE(QFile::link(canari, ruta));
    EXPECT_FALSE(escriure_fitxer_atomic(ruta, "segon"));
    EXPECT_EQ(llegir(canari), QByteArray("canari"));
    EXPECT_FALSE(QFileInfo(ruta).isSymLink());
    EXPECT_EQ(llegir(ruta), QByteArray("segon"));
}

TEST(FitxerAtomic, UnaFalladaDeixaElFitxerISenseTemporal) {
    QTemporaryDir dir;
    // A folder at the target cannot be replaced by a file.
    const QString ruta = dir.filePath(QStringLiteral("dades.json"));
    ASSERT_TRUE(QDir().mkpath(ruta + QStringLiteral("/dins")));
    const auto error = escriure_fitxer_atomic(ruta, "nou");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    EXPECT_TRUE(QFileInfo(ruta + QStringLiteral("/dins")).isDir());
    EXPECT_TRUE(temporals_de(ruta).isEmpty());
    // A missing folder.
    EXPECT_TRUE(escriure_fitxer_atomic(dir.filePath(QStringLiteral("no/hi/es.json")), "x"));
}

namespace {

// The clock set back an hour past this process's start (the program's own resync can do it):
// every file it writes from then on looks older than its writer. And another running copy of
// the program, pid 4242, started after the same hour.
class RellotgeEnrere : public plataforma::ProcessosVius {
public:
    plataforma::ProcesViu consultar(std::uint32_t pid) const override {
        if (pid != plataforma::pid_propi() && pid != ALTRA_COPIA) return ProcessosVius::consultar(pid);
        return {true, QDateTime::currentMSecsSinceEpoch() + 3600 * 1000};
    }
    static constexpr std::uint32_t ALTRA_COPIA = 4242;
};

}  // namespace

// Two threads save two stores of one folder over and over, each clearing the folder's
// leftovers after its save: neither takes the other's temporary for a dead writer's.
TEST(FitxerAtomic, AmbElRellotgeEnrereCapTemporalPropiEsTreu) {
    QTemporaryDir dir;
    RellotgeEnrere rellotge;
    const plataforma::Substitucio<plataforma::ProcessosVius> s(rellotge);
    std::atomic<int> fallades{0};
    QStringList errors;
    std::mutex mutex_errors;
    const auto desar = [&](const QString& nom) {
        for (int i = 0; i < 150; ++i) {
            if (const auto error = escriure_fitxer_atomic(dir.filePath(nom), QByteArray::number(i))) {
                ++fallades;
                const std::lock_guard g(mutex_errors);
                errors << *error;
            }
        }
    };
    std::thread a(desar, QStringLiteral("memoria_solucions.json"));
    std::thread b(desar, QStringLiteral("historial_analisis.json"));
    a.join();
    b.join();
    EXPECT_EQ(fallades, 0) << errors.join(u'\n').toStdString();
    EXPECT_EQ(llegir(dir.filePath(QStringLiteral("memoria_solucions.json"))), QByteArray("149"));
    EXPECT_EQ(llegir(dir.filePath(QStringLiteral("historial_analisis.json"))), QByteArray("149"));

    // Another copy's temporary is not judged by its start alone across that hour: one written
    // now stays; one that no write could still be making goes.
    const auto temporal = [&](std::uint64_t testimoni) {
        return dir.filePath(QString::fromStdString(
            plataforma::nom_temporal("decisions.json", RellotgeEnrere::ALTRA_COPIA, testimoni)));
    };
    const QString ara = temporal(1);
    const QString fa_vint_minuts = temporal(2);
    for (const QString& f : {ara, fa_vint_minuts}) escriure(f, "resta");
    {
        QFile f(fa_vint_minuts);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-20 * 60), QFileDevice::FileModificationTime));
    }
    EXPECT_FALSE(escriure_fitxer_atomic(dir.filePath(QStringLiteral("memoria_solucions.json")), "x"));
    EXPECT_EQ(llegir(ara), QByteArray("resta"));
    EXPECT_FALSE(QFileInfo::exists(fa_vint_minuts));
}

namespace {

// The wall clock set forward by `avanc`, as the user or a time server sets it.
class RellotgeAvancat : public plataforma::RellotgeFitxers {
public:
    explicit RellotgeAvancat(std::int64_t avanc) : avanc_(avanc) {}
    std::int64_t ara_ms() const override { return RellotgeFitxers::ara_ms() + avanc_; }

private:
    std::int64_t avanc_;
};

class ProcesFix : public plataforma::ProcessosVius {
public:
    plataforma::ProcesViu proces;
    plataforma::ProcesViu consultar(std::uint32_t pid) const override {
        return pid == ALTRA_COPIA ? proces : ProcessosVius::consultar(pid);
    }
    static constexpr std::uint32_t ALTRA_COPIA = 4242;
};

}  // namespace

// The child of the test below: a copy stopped between its write and its rename, its temporary
// whole on disk beside the store VARDEL_FILL_RUTA; let go, it gives the temporary its name.
TEST(FillEscriptorAturat, DISABLED_DeixaElTemporalIEspera) {
    const QString ruta = qEnvironmentVariable("VARDEL_FILL_RUTA");
    ASSERT_FALSE(ruta.isEmpty());
    const QFileInfo desti(ruta);
    const QString temporal = desti.dir().filePath(QString::fromStdString(plataforma::nom_temporal(
        desti.fileName().toStdString(), plataforma::pid_propi(), plataforma::testimoni_temporal())));
    escriure(temporal, "de la copia aturada");
    proves::esperar_senyal();
    EXPECT_EQ(plataforma::reemplacar_fitxer(u8_ruta(temporal), u8_ruta(ruta)), "");
}

// While one copy of the program is stopped with its temporary on disk, the clock is set 11
// minutes forward and another copy saves a store of the same folder: the temporary is still a
// live writer's, and its save lands.
TEST(FitxerAtomic, UnRellotgeAvancatNoTreuElTemporalDUnaCopiaViva) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("memoria_solucions.json"));
    proves::FillsProva fill(QStringLiteral("FillEscriptorAturat.DISABLED_DeixaElTemporalIEspera"), 1,
                            {{QStringLiteral("VARDEL_FILL_RUTA"), ruta}});
    ASSERT_TRUE(fill.a_punt()) << fill.sortida();
    ASSERT_EQ(temporals_de(ruta).size(), 1) << fill.sortida();
    {
        RellotgeAvancat rellotge(11 * 60 * 1000);
        const plataforma::Substitucio<plataforma::RellotgeFitxers> s(rellotge);
        EXPECT_FALSE(escriure_fitxer_atomic(dir.filePath(QStringLiteral("historial_analisis.json")), "x"));
    }
    EXPECT_EQ(temporals_de(ruta).size(), 1);
    fill.comencar();
    EXPECT_TRUE(fill.acabar()) << fill.sortida();
    EXPECT_EQ(llegir(ruta), QByteArray("de la copia aturada"));
    EXPECT_TRUE(temporals_de(ruta).isEmpty());
}

// Another process's temporary, judged by what can be told of the process that has its pid now,
// never by the name of what it runs.
TEST(FitxerAtomic, ElTemporalDUnAltrePidEsJutjaPelSeuInici) {
    constexpr std::int64_t ara = 1'772'600'000'000;
    constexpr std::int64_t minut = 60 * 1000;
    struct Cas {
        const char* descripcio;
        plataforma::ProcesViu proces;
        std::int64_t escrit;
        bool orfe;
    };
    const Cas casos[] = {
        {"no process has the pid", {false, std::nullopt}, ara - minut, true},
        {"a live writer, started before", {true, ara - 60 * minut}, ara - 11 * minut, false},
        // The clock set forward since it wrote: a writer that still runs keeps its file.
        {"a live writer, the clock a day and an hour on", {true, ara - 26 * 60 * minut}, ara - 25 * 60 * minut, false},
        {"a live writer, the clock three years on", {true, ara - 3 * 366 * 24 * 60 * minut},
         ara - 3 * 365 * 24 * 60 * minut, false},
        {"a live process, start unknown", {true, std::nullopt}, ara - 11 * minut, false},
        {"start unknown, over a day old", {true, std::nullopt}, ara - 25 * 60 * minut, true},
        {"a reused pid: started after the file", {true, ara - 5 * minut}, ara - 11 * minut, true},
        {"started after, but the clock may have been put back", {true, ara - minut}, ara - 5 * minut, false},
    };
    ProcesFix fals;
    const plataforma::Substitucio<plataforma::ProcessosVius> s(fals);
    const std::string nom = plataforma::nom_temporal("dades.json", ProcesFix::ALTRA_COPIA, 1);
    for (const Cas& c : casos) {
        fals.proces = c.proces;
        EXPECT_EQ(plataforma::temporal_orfe(nom, ProcesFix::ALTRA_COPIA, c.escrit, ara), c.orfe) << c.descripcio;
    }
}

#ifndef _WIN32
namespace {

// What each writer of the two-process test writes: its mark, the round, a body of the
// round's own length, and an end that says how long the body was.
QByteArray contingut_escriptor(char marca, int volta) {
    const int mida = 20000 + (volta * 7919) % 60000;
    return QByteArray(1, marca) + QByteArray::number(volta) + ':' + QByteArray(mida, marca) + ":fi" +
           QByteArray::number(mida);
}

bool es_sencer(const QByteArray& text) {
    const qsizetype dos_punts = text.indexOf(':');
    const qsizetype fi = text.lastIndexOf(":fi");
    if (text.isEmpty() || dos_punts < 0 || fi <= dos_punts) return false;
    bool ok = false;
    const int mida = text.mid(fi + 3).toInt(&ok);
    if (!ok || fi - dos_punts - 1 != mida) return false;
    const QByteArray cos = text.mid(dos_punts + 1, mida);
    return cos == QByteArray(mida, text[0]);
}

// A child that saves `ruta` `voltes` times; after every save it reports success for, the file
// must be whole. Its exit code: 0, or 10 + the first failure's kind.
int escriptor(const QString& ruta, char marca, int voltes) {
    for (int v = 0; v < voltes; ++v) {
        if (const auto error = escriure_fitxer_atomic(ruta, contingut_escriptor(marca, v))) {
            std::fprintf(stderr, "%c: %s\n", marca, error->toUtf8().constData());
            return 11;
        }
        if (!es_sencer(llegir(ruta))) return 12;
    }
    return 0;
}

pid_t engegar(const std::function<int()>& feina) {
    const pid_t fill = ::fork();
    if (fill == 0) ::_exit(feina());
    return fill;
}

int esperar(pid_t fill) {
    int estat = 0;
    if (fill <= 0 || ::waitpid(fill, &estat, 0) != fill) return -1;
    return WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
}

}  // namespace

// The owner started the program twice, and both save the same store over and over.
TEST(FitxerAtomic, DosProcessosDesantElMateixMagatzem) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("historial_analisis.json"));
    const pid_t a = engegar([&] { return escriptor(ruta, 'a', 150); });
    const pid_t b = engegar([&] { return escriptor(ruta, 'b', 150); });
    EXPECT_EQ(esperar(a), 0) << "10 + 1: a save failed; 10 + 2: a save reported done left a broken file";
    EXPECT_EQ(esperar(b), 0);
    EXPECT_TRUE(es_sencer(llegir(ruta)));
    EXPECT_TRUE(temporals_de(ruta).isEmpty()) << temporals_de(ruta).join(u' ').toStdString();
}

// The child of the test below: one copy of the program saving VARDEL_FILL_RUTA over and over.
TEST(FillEscriptor, DISABLED_Desa) {
    const QString ruta = qEnvironmentVariable("VARDEL_FILL_RUTA");
    ASSERT_FALSE(ruta.isEmpty());
    proves::esperar_senyal();
    EXPECT_EQ(escriptor(ruta, static_cast<char>('a' + proves::index_fill()), 150), 0)
        << "10 + 1: a save failed; 10 + 2: a save reported done left a broken file";
}

// The owner runs two copies of the program from two files of different names (a second
// download, renamed): each is a writer to the other, whatever it is called. (Under Windows
// the Windows layer's suite runs this with its own writer: a copy of this program elsewhere
// would find none of Qt's libraries.)
TEST(FitxerAtomic, DuesCopiesDeNomsDiferentsDesantElMateixMagatzem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ruta = dir.filePath(QStringLiteral("historial_analisis.json"));
    QStringList programes;
    for (const QString& nom : {QStringLiteral("Lurvia Vardel"), QStringLiteral("lurvia_vardel_2")}) {
        programes << dir.filePath(nom);
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), programes.back()));
    }
    proves::FillsProva fills(QStringLiteral("FillEscriptor.DISABLED_Desa"), 2,
                             {{QStringLiteral("VARDEL_FILL_RUTA"), ruta}}, programes);
    ASSERT_TRUE(fills.a_punt()) << fills.sortida();
    fills.comencar();
    EXPECT_TRUE(fills.acabar()) << fills.sortida();
    EXPECT_TRUE(es_sencer(llegir(ruta)));
    EXPECT_TRUE(temporals_de(ruta).isEmpty()) << temporals_de(ruta).join(u' ').toStdString();
}

// Leftovers of killed writers go when they are provably ours and no one's any more; nothing
// else in the folder is touched.
TEST(FitxerAtomic, NomesEsTreuenElsTemporalsOrfesNostres) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("dades.json"));
    const pid_t mort = engegar([] { return 0; });
    ASSERT_EQ(esperar(mort), 0);
    const std::string nom = "dades.json";
    const auto temporal = [&](std::uint32_t pid, std::uint64_t testimoni) {
        return dir.filePath(QString::fromStdString(plataforma::nom_temporal(nom, pid, testimoni)));
    };
    // Another copy of this program, which runs on while the test writes.
    const pid_t copia = ::fork();
    if (copia == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(copia, 0);
    const QString orfe = temporal(static_cast<std::uint32_t>(mort), 1);
    const QString viu = temporal(static_cast<std::uint32_t>(copia), 2);
    const QString vell = temporal(static_cast<std::uint32_t>(copia), 3);
    const QString propi = temporal(static_cast<std::uint32_t>(::getpid()), 4);
    // Under the pid of a live process that runs another file (a renamed copy of the program
    // is a writer too); and under this process's own, which started after the file was written.
    const QString d_un_altre = temporal(static_cast<std::uint32_t>(::getppid()), 8);
    const QString d_abans_de_mi = temporal(static_cast<std::uint32_t>(::getpid()), 9);
    const QString enllac = temporal(static_cast<std::uint32_t>(mort), 5);
    const QString carpeta = temporal(static_cast<std::uint32_t>(mort), 6);
    const QString altre = dir.filePath(
        QString::fromStdString(plataforma::nom_temporal("altre.json", static_cast<std::uint32_t>(mort), 7)));
    const QStringList malformats = {
        dir.filePath(QStringLiteral("dades.json.vardel-%1-0123.tmp").arg(mort)),
        dir.filePath(QStringLiteral("dades.json.vardel-x%1-0123456789abcdef.tmp").arg(mort)),
        dir.filePath(QStringLiteral("dades.json.vardel-%1-0123456789abcdeF.tmp").arg(mort)),
        dir.filePath(QStringLiteral("dades.json.vardel-%1-0123456789abcdef.tmp.bak").arg(mort)),
        dir.filePath(QStringLiteral("dades.json.tmp")),
    };
    for (const QString& f :
         QStringList{orfe, viu, vell, propi, altre, d_un_altre, d_abans_de_mi} + malformats)
        escriure(f, "resta");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("canari")), enllac));
    ASSERT_TRUE(QDir().mkdir(carpeta));
    // Written two days ago by a pid that runs now: no write lasts that long.
    const auto fa_dos_dies = QDateTime::currentDateTime().addDays(-2);
    const auto fa_una_hora = QDateTime::currentDateTime().addSecs(-3600);
    for (const auto& [ruta, quan] : {std::pair(vell, fa_dos_dies), std::pair(d_abans_de_mi, fa_una_hora)}) {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(quan, QFileDevice::FileModificationTime));
    }

    EXPECT_FALSE(escriure_fitxer_atomic(ruta, "nou"));
    EXPECT_EQ(llegir(ruta), QByteArray("nou"));
    ::kill(copia, SIGKILL);
    ::waitpid(copia, nullptr, 0);
    EXPECT_FALSE(QFileInfo::exists(orfe));
    EXPECT_FALSE(QFileInfo::exists(vell));
    EXPECT_FALSE(QFileInfo::exists(d_abans_de_mi));
    // Under this process's pid and held by none of its writers: a killed writer's that had it.
    EXPECT_FALSE(QFileInfo::exists(propi));
    // A killed writer's leftover for another file of the folder goes too.
    EXPECT_FALSE(QFileInfo::exists(altre));
    for (const QString& f : QStringList{viu, d_un_altre} + malformats)
        EXPECT_EQ(llegir(f), QByteArray("resta")) << f.toStdString();
    EXPECT_TRUE(QFileInfo(enllac).isSymLink());
    EXPECT_TRUE(QFileInfo(carpeta).isDir());
}
#endif

TEST(FitxerMalmes, SApartaTalComEsSenseSobreescriureUnAltre) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("acces.json"));
    escriure(ruta, "primer");
    escriure(ruta + QStringLiteral(".bad"), "antic");
    EXPECT_EQ(apartar_fitxer_malmes(ruta), ruta + QStringLiteral(".bad.1"));
    EXPECT_EQ(llegir(ruta + QStringLiteral(".bad")), QByteArray("antic"));
    EXPECT_EQ(llegir(ruta + QStringLiteral(".bad.1")), QByteArray("primer"));

#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs in its file system: the FIFO case runs on Linux only";
#else
    // A FIFO is moved, not opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(ruta).constData(), 0600), 0);
    EXPECT_EQ(apartar_fitxer_malmes(ruta), ruta + QStringLiteral(".bad.2"));
    EXPECT_FALSE(QFileInfo::exists(ruta));
    EXPECT_FALSE(apartar_fitxer_malmes(ruta));
#endif
}

TEST(FitxerNou, UnSegonInformeDelMateixSegonNoReemplacaElPrimer) {
    QTemporaryDir dir;
    const QString primer =
        escriure_fitxer_nou(dir.path(), QStringLiteral("informe_1"), QStringLiteral(".txt"), "a");
    const QString segon =
        escriure_fitxer_nou(dir.path(), QStringLiteral("informe_1"), QStringLiteral(".txt"), "b");
    EXPECT_EQ(QFileInfo(primer).fileName(), QStringLiteral("informe_1.txt"));
    EXPECT_EQ(QFileInfo(segon).fileName(), QStringLiteral("informe_1_2.txt"));
    EXPECT_EQ(llegir(primer), QByteArray("a"));
    EXPECT_EQ(llegir(segon), QByteArray("b"));
    EXPECT_TRUE(temporals_de(segon).isEmpty());
    EXPECT_THROW(escriure_fitxer_nou(dir.filePath(QStringLiteral("no/hi/es")), QStringLiteral("x"),
                                     QStringLiteral(".txt"), "c"),
                 std::runtime_error);
}

#ifndef _WIN32
// The user may turn a folder of their data into a link to a folder of administrators: the
// elevated copy writes nothing there, and says why.
TEST(EscripturaElevada, LaCarpetaDeDadesDarreraUnEnllacEsRefusa) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString perfil = tmp.filePath(QStringLiteral("perfil"));
    const QString admin = tmp.filePath(QStringLiteral("administradors"));
    const QString local = perfil + QStringLiteral("/AppData/Local");
    ASSERT_TRUE(QDir().mkpath(perfil + QStringLiteral("/AppData")));
    ASSERT_TRUE(QDir().mkpath(admin));
    {
        QFile f(admin + QStringLiteral("/existent.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("de l'administrador");
    }
    ASSERT_TRUE(QFile::link(admin, local));
    proves::EntornFals entorn;
    entorn.usuari = perfil.toStdString();
    entorn.administrador = true;
    entorn.variables["LOCALAPPDATA"] = local.toStdString();
    plataforma::Substitucio<plataforma::Entorn> s(entorn);

    const QString dades = QDir::fromNativeSeparators(carpeta_dades_vardel());
    EXPECT_EQ(dades, local + QStringLiteral("/LurviaVardel"));
    const QString motiu = QStringLiteral("La carpeta %1 és un enllaç, una unió o un punt de muntatge").arg(local);
    const auto escrit = escriure_fitxer_atomic(dades + QStringLiteral("/historial.json"), "{}");
    ASSERT_TRUE(escrit);
    EXPECT_TRUE(escrit->startsWith(motiu)) << escrit->toStdString();
    const TornMagatzem torn(dades + QStringLiteral("/historial.json"));
    EXPECT_FALSE(torn.obtingut());
    EXPECT_TRUE(torn.refus().value_or(QString()).startsWith(motiu));
    EXPECT_TRUE(torn.refus().value_or(QString()).endsWith(QStringLiteral("No s'ha canviat res.")));
    EXPECT_THROW(escriure_fitxer_nou(dades, QStringLiteral("informe"), QStringLiteral(".txt"), "x"),
                 std::runtime_error);
    EXPECT_EQ(apartar_fitxer_malmes(local + QStringLiteral("/existent.json")), std::nullopt);
    // Nothing made, moved or written in the administrators' folder.
    EXPECT_EQ(QDir(admin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("existent.json")});

    // Not elevated, the user's own link leads only where the user may write.
    entorn.administrador = false;
    EXPECT_EQ(escriure_fitxer_atomic(local + QStringLiteral("/nou.json"), "{}"), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(admin + QStringLiteral("/nou.json")));
}
#endif
