#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "comu/ajudants_windows.h"
#include "comu/fitxers.h"
#include "plataforma/fitxers.h"
#include "plataforma/processos_vius.h"
#include "suport/carpeta_canviada.h"
#include "suport/disc_ple.h"
#include "suport/espai_muntatge.h"
#include "suport/falsos.h"
#include "suport/fills.h"
#include "suport/lectura_fallida.h"
#include "suport/torn_ocupat.h"
#include "suport/vigilant.h"

#ifndef _WIN32
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

class EsperaCurta : public EsperaTornMagatzem {
public:
    std::chrono::milliseconds espera() const override { return std::chrono::milliseconds(300); }
};

QStringList noms(const QString& carpeta) {
    return QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A count kept in a file, read, raised by one and written again with a pause between: two
// writers that did not take turns would lose counts.
void sumar_un(const QString& ruta) {
    const TornMagatzem torn(ruta);
    ASSERT_TRUE(torn.obtingut()) << torn.refus()->toStdString();
    QFile f(ruta);
    const int n = f.open(QIODevice::ReadOnly) ? f.readAll().toInt() : 0;
    f.close();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_FALSE(escriure_fitxer_atomic(ruta, QByteArray::number(n + 1)));
}

TEST(TornMagatzem, ElsFilsDUnProcesPrenenTornIUnFilElTornaAPrendre) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"comptador.json"_s);
    std::vector<std::thread> fils;
    for (int f = 0; f < 4; ++f) {
        fils.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                // Taken again inside its own turn: no wait, and still one turn.
                const TornMagatzem fora(ruta);
                ASSERT_TRUE(fora.obtingut());
                sumar_un(ruta);
            }
        });
    }
    for (std::thread& f : fils) f.join();
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toInt(), 100);
    // Nothing of the turn stays beside the store.
    EXPECT_EQ(noms(dir.path()), QStringList{u"comptador.json"_s});
}

// A GUI thread's read asks for the turn without waiting: refused at once while another holds it,
// saying so, and taken when it is free.
TEST(TornMagatzem, SenseEsperaNomesSiEsLliureAra) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"memoria.json"_s);
    {
        proves::TornOcupat altre(ruta, std::chrono::seconds(5));
        QElapsedTimer rellotge;
        rellotge.start();
        const TornMagatzem torn(ruta, std::chrono::milliseconds(0));
        EXPECT_LT(rellotge.elapsed(), 2500);
        ASSERT_FALSE(torn.obtingut());
        EXPECT_EQ(
            *torn.refus(),
            u"Una altra finestra o un altre Vardel obert està desant %1 ara mateix. No s'ha canviat res: "
            "torna-ho a provar d'aquí a un moment."_s.arg(QDir::toNativeSeparators(ruta)));
    }
    const TornMagatzem torn(ruta, std::chrono::milliseconds(0));
    EXPECT_TRUE(torn.obtingut());
}

// Leaving, the program waits for a store's change still on its worker, and no longer.
TEST(DesamentMagatzem, LaSortidaEsperaElsDesamentsEnCurs) {
    EXPECT_TRUE(esperar_desaments_magatzem(std::chrono::milliseconds(0)));
    auto desament = std::make_unique<DesamentMagatzem>();
    EXPECT_EQ(desaments_magatzem_en_curs(), 1);
    EXPECT_FALSE(esperar_desaments_magatzem(std::chrono::milliseconds(20)));
    std::thread fi([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        desament.reset();
    });
    EXPECT_TRUE(esperar_desaments_magatzem(std::chrono::seconds(10)));
    fi.join();
    EXPECT_EQ(desaments_magatzem_en_curs(), 0);
}

// The child of the tests below: takes the turn of VARDEL_FILL_RUTA and holds it until it is
// killed (or its standard input closes).
TEST(FillTornMagatzem, DISABLED_ElPrenISEspera) {
    const QString ruta = qEnvironmentVariable("VARDEL_FILL_RUTA");
    ASSERT_FALSE(ruta.isEmpty());
    const TornMagatzem torn(ruta);
    ASSERT_TRUE(torn.obtingut());
    proves::esperar_senyal();
    proves::esperar_senyal();
}

// Another running copy holds the store: the wait ends in a refusal that says so and names the
// store; the atomic writer's clean-up of dead writers' temporaries leaves the lock be; once that
// copy is killed, its lock is no one's and the next copy takes its turn at once.
TEST(TornMagatzem, UnaAltraCopiaElTeIUnaCopiaMortaElDeixa) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"decisions.json"_s);
    ASSERT_FALSE(escriure_fitxer_atomic(ruta, "{}"));
    proves::FillsProva fill(u"FillTornMagatzem.DISABLED_ElPrenISEspera"_s, 1,
                            {{u"VARDEL_FILL_RUTA"_s, ruta}});
    ASSERT_TRUE(fill.a_punt()) << fill.sortida();
    ASSERT_TRUE(QFileInfo::exists(fitxer_torn_magatzem(ruta)));
    EXPECT_EQ(plataforma::pid_de_temporal(QFileInfo(fitxer_torn_magatzem(ruta)).fileName().toStdString(), {}),
              0u);

    EsperaCurta espera;
    plataforma::Substitucio<EsperaTornMagatzem> se(espera);
    {
        const TornMagatzem torn(ruta);
        ASSERT_FALSE(torn.obtingut());
        EXPECT_EQ(
            *torn.refus(),
            u"Una altra finestra o un altre Vardel obert està desant %1 i no l'ha deixat lliure en 1 segon. "
            "No s'ha canviat res: torna-ho a provar d'aquí a un moment."_s.arg(
                QDir::toNativeSeparators(ruta)));
    }
    ASSERT_FALSE(escriure_fitxer_atomic(dir.filePath(u"altre.json"_s), "{}"));
    EXPECT_TRUE(QFileInfo::exists(fitxer_torn_magatzem(ruta)));
    EXPECT_FALSE(TornMagatzem(ruta).obtingut());

    fill.matar(0);
    {
        const TornMagatzem torn(ruta);
        EXPECT_TRUE(torn.obtingut()) << torn.refus().value_or(QString()).toStdString();
    }
    EXPECT_EQ(noms(dir.path()), (QStringList{u"altre.json"_s, u"decisions.json"_s}));
}

// A lock file that no running copy holds, as a kill can leave it: empty (killed between its
// create and its first write) or naming a process that runs and is not its holder (the killed
// copy's pid handed on; here, the child, which holds nothing, under this program's own name).
TEST(TornMagatzem, UnBloqueigQueNinguNoTeNoAtura) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"historial.json"_s);
    const QString bloqueig = fitxer_torn_magatzem(ruta);
    EsperaCurta espera;
    plataforma::Substitucio<EsperaTornMagatzem> se(espera);
    const auto deixar = [&](const QByteArray& dades) {
        QFile f(bloqueig);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dades);
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
    };

    deixar(QByteArray());
    {
        const TornMagatzem torn(ruta);
        EXPECT_TRUE(torn.obtingut()) << torn.refus().value_or(QString()).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(bloqueig));

#ifdef _WIN32
    proves::FillsProva fill(u"FillTornMagatzem.DISABLED_ElPrenISEspera"_s, 1,
                            {{u"VARDEL_FILL_RUTA"_s, dir.filePath(u"un_altre.json"_s)}});
    ASSERT_TRUE(fill.a_punt()) << fill.sortida();
    deixar(QByteArray::number(fill.pid(0)) + '\n' +
           QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
           QSysInfo::bootUniqueId() + '\n');
    {
        const TornMagatzem torn(ruta);
        EXPECT_TRUE(torn.obtingut()) << torn.refus().value_or(QString()).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(bloqueig));
#endif
}

// A lock that nobody holds and that cannot be removed (a folder at its name, a killed copy's
// lock in a folder that is now read-only) is no other copy's turn: the change is refused at
// once with the reason, never after the whole wait.
class TreureFallit : public BloqueigTornMagatzem {
public:
    using Estat = plataforma::CarpetaDades::EstatBloqueig;
    Estat prendre(const plataforma::CarpetaDades& carpeta, const std::string& nom, plataforma::BloqueigCarpeta& bloqueig,
                  plataforma::ErrorCarpeta& error) const override {
        if (plataforma::tipus_nom(carpeta.ruta() + "/" + nom) != plataforma::TipusNom::Fitxer)
            return BloqueigTornMagatzem::prendre(carpeta, nom, bloqueig, error);
        error.text = "Sistema de fitxers només de lectura";
        return Estat::NoEsPotTreure;
    }
};

TEST(TornMagatzem, UnBloqueigQueNoEsPotTreureEsDiuDeSeguida) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"memoria.json"_s);
    const QString bloqueig = fitxer_torn_magatzem(ruta);
    const auto refus = [&](const QString& motiu) {
        return u"No s'ha pogut reservar %1 per desar-lo: %2 no és de cap Vardel obert i no es pot treure (%3). "
               "No s'ha canviat res."_s.arg(QDir::toNativeSeparators(ruta), QDir::toNativeSeparators(bloqueig),
                                            motiu);
    };
    const auto provar = [&](const QString& motiu) {
        QElapsedTimer rellotge;
        rellotge.start();
        const TornMagatzem torn(ruta);
        EXPECT_LT(rellotge.elapsed(), 5000);
        ASSERT_FALSE(torn.obtingut());
        EXPECT_EQ(*torn.refus(), refus(motiu));
    };

    ASSERT_TRUE(QDir().mkdir(bloqueig));
    provar(u"no és un fitxer normal"_s);
    EXPECT_TRUE(QFileInfo(bloqueig).isDir());
    ASSERT_TRUE(QDir().rmdir(bloqueig));

    {
        QFile f(bloqueig);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
    }
    {
        TreureFallit fallit;
        const plataforma::Substitucio<BloqueigTornMagatzem> sb(fallit);
        provar(u"Sistema de fitxers només de lectura"_s);
        EXPECT_TRUE(QFileInfo::exists(bloqueig));
    }
#ifdef _WIN32
    // For real: a read-only file is not deleted.
    ASSERT_TRUE(QFile::setPermissions(bloqueig, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    {
        QElapsedTimer rellotge;
        rellotge.start();
        const TornMagatzem torn(ruta);
        EXPECT_LT(rellotge.elapsed(), 5000);
        ASSERT_FALSE(torn.obtingut());
        EXPECT_TRUE(torn.refus()->startsWith(refus(QString()).section(u'(', 0, 0))) << torn.refus()->toStdString();
    }
    ASSERT_TRUE(QFile::setPermissions(bloqueig, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
#endif
    // Removable again: the turn is had at once.
    const TornMagatzem torn(ruta);
    EXPECT_TRUE(torn.obtingut()) << torn.refus().value_or(QString()).toStdString();
}

TEST(LecturaMagatzem, UnFitxerQueNoEsPotLlegirDiuPerQue) {
    struct Cas {
        plataforma::EstatObertura estat;
        const char* error;
        std::optional<QString> motiu;
    };
    const Cas casos[] = {
        {plataforma::EstatObertura::Ocupat, "El fitxer és en ús.",
         u"un altre programa té obert el fitxer; el sistema diu: El fitxer és en ús."_s},
        {plataforma::EstatObertura::Ocupat, "", u"un altre programa té obert el fitxer"_s},
        {plataforma::EstatObertura::Error, "Input/output error", u"el sistema diu: Input/output error"_s},
        {plataforma::EstatObertura::Error, "", u"el sistema diu: error desconegut"_s},
        {plataforma::EstatObertura::Obert, "", std::nullopt},
        {plataforma::EstatObertura::NoExisteix, "No such file", std::nullopt},
        {plataforma::EstatObertura::NoRegular, "", std::nullopt},
    };
    for (const Cas& c : casos) {
        plataforma::LecturaFitxer l;
        l.estat = c.estat;
        l.error = c.error;
        EXPECT_EQ(motiu_magatzem_illegible(l), c.motiu) << c.error;
    }
}

#ifndef _WIN32
// Qt reads a lock it cannot take to judge its holder, and a FIFO at its name (or a link to one)
// would hold that read for ever: anything but a regular file there is refused at once, with its
// reason, by a change and by a GUI thread's read alike, and is left as it is.
TEST(TornMagatzem, UnBloqueigQueNoEsUnFitxerNormalEsRefusaDeSeguida) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"historial.json"_s);
    const QString bloqueig = fitxer_torn_magatzem(ruta);
    const QString cua = dir.filePath(u"cua"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(cua).constData(), 0600), 0);
    const QString refus =
        u"No s'ha pogut reservar %1 per desar-lo: %2 no és de cap Vardel obert i no es pot treure (no és un "
        "fitxer normal). No s'ha canviat res."_s.arg(ruta, bloqueig);
    struct Cas {
        const char* nom;
        std::function<bool()> posar;
        mode_t tipus;
    };
    const Cas casos[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(bloqueig).constData(), 0600) == 0; }, S_IFIFO},
        {"a link to a FIFO", [&] { return QFile::link(cua, bloqueig); }, S_IFLNK},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        ASSERT_TRUE(cas.posar());
        for (const std::optional<std::chrono::milliseconds> espera :
             {std::optional<std::chrono::milliseconds>(), std::optional(std::chrono::milliseconds(0))}) {
            const proves::Vigilant vigilant(std::string("a store's turn with ") + cas.nom + " at its lock",
                                            std::chrono::seconds(20));
            QElapsedTimer rellotge;
            rellotge.start();
            const TornMagatzem torn(ruta, espera);
            EXPECT_LT(rellotge.elapsed(), 1000);
            ASSERT_FALSE(torn.obtingut());
            EXPECT_EQ(*torn.refus(), refus);
        }
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(bloqueig).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, cas.tipus);
        ASSERT_TRUE(QFile::remove(bloqueig));
    }
    const TornMagatzem torn(ruta);
    EXPECT_TRUE(torn.obtingut()) << torn.refus().value_or(QString()).toStdString();
}
#endif

#ifndef _WIN32
// Another program swaps a FIFO, a link to one, a file or nothing in at the lock's names as fast
// as it can, while this copy takes its turns: whatever it finds after any check, no turn ever
// holds the thread, and none is had while a FIFO stands at the lock's own name.
TEST(TornMagatzem, UnaCuaPosadaDespresDeQualsevolComprovacioNoAturaMaiElFil) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"decisions.json"_s);
    const QString bloqueig = fitxer_torn_magatzem(ruta);
    const QString cua = dir.filePath(u"cua"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(cua).constData(), 0600), 0);
    std::atomic<bool> prou{false};
    std::atomic<int> obtinguts{0};
    std::thread altre([&] {
        const QString noms[] = {bloqueig, bloqueig + u".rmlock"_s, bloqueig + u".rmlock.rmlock"_s};
        for (unsigned i = 0; !prou; ++i) {
            const QString& nom = noms[i % 3];
            const QByteArray n = QFile::encodeName(nom);
            const QByteArray temporal = QFile::encodeName(dir.filePath(u"posat"_s));
            ::unlink(temporal.constData());
            switch ((i / 3) % 3) {
            case 0: ::mkfifo(temporal.constData(), 0600); break;
            case 1: ::symlink(QFile::encodeName(cua).constData(), temporal.constData()); break;
            default: break;
            }
            // Put in at the name in one step, over whatever stood there.
            if ((i / 3) % 3 != 2) ::rename(temporal.constData(), n.constData());
            else ::unlink(n.constData());
            // A turn needs the name free for the whole making of its lock, far longer than this
            // loop leaves it: now and then, just removed, it is left free until a turn has been
            // had in it (or 100 ms have passed), so that turns are had amid the swaps however the
            // threads are scheduled.
            if (i % 450 == 6) {
                const int abans = obtinguts.load();
                for (int k = 0; k < 1000 && !prou && obtinguts.load() == abans; ++k)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
    });
    EsperaCurta espera;
    plataforma::Substitucio<EsperaTornMagatzem> se(espera);
    {
        const proves::Vigilant vigilant("turns with FIFOs swapped in at the lock's names", std::chrono::seconds(60));
        for (int i = 0; i < 3000; ++i) {
            const TornMagatzem torn(ruta, i % 2 == 0 ? std::nullopt : std::optional(std::chrono::milliseconds(0)));
            if (torn.obtingut()) ++obtinguts;
        }
    }
    prou = true;
    altre.join();
    EXPECT_GT(obtinguts, 0);
}

// Another program swaps the data folder for a link to another folder. Within a turn every save
// acts in the folder the turn opened, whenever the swap comes (here, before each step); and an
// elevated copy racing such swaps never writes, moves or deletes anything in the other folder.
TEST(TornMagatzem, UnaCarpetaCanviadaPerUnEnllacNoRepResDelTorn) {
    QTemporaryDir dir;
    const QString dades = dir.filePath(u"dades"_s);
    const QString aparcada = dir.filePath(u"aparcada"_s);
    const QString fora = dir.filePath(u"fora"_s);
    ASSERT_TRUE(QDir().mkdir(dades));
    ASSERT_TRUE(QDir().mkdir(fora));
    ASSERT_FALSE(escriure_fitxer_atomic(fora + u"/memoria.json"_s, "de fora"));
    const QString ruta = dades + u"/memoria.json"_s;
    struct Canvi : plataforma::PassosCarpetaDades {
        QString dades, aparcada, fora;
        mutable bool fet = false;
        void abans_de(plataforma::PasCarpeta, const std::string&) const override {
            if (!fet) fet = QFile::rename(dades, aparcada) && QFile::link(fora, dades);
        }
    } canvi;
    canvi.dades = dades;
    canvi.aparcada = aparcada;
    canvi.fora = fora;
    {
        const TornMagatzem torn(ruta);
        ASSERT_TRUE(torn.obtingut());
        const plataforma::Substitucio<plataforma::PassosCarpetaDades> sp(canvi);
        // Its path no longer leads to the folder the turn holds: nothing is saved out of the
        // user's sight, and the refusal says where that folder went.
        const QString refus = QString::fromStdString(
            plataforma::text_carpeta_canviada(dades.toStdString(), aparcada.toStdString()));
        EXPECT_EQ(escriure_fitxer_atomic(ruta, "primer"), refus);
        EXPECT_TRUE(canvi.fet);
        EXPECT_EQ(escriure_fitxer_atomic(ruta, "segon"), refus);
    }
    EXPECT_EQ(noms(fora), QStringList{u"memoria.json"_s});
    QFile f(fora + u"/memoria.json"_s);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "de fora");
    EXPECT_TRUE(noms(aparcada).isEmpty());
    ASSERT_TRUE(QFile::remove(dades));
    ASSERT_TRUE(QFile::rename(aparcada, dades));

    proves::EntornFals entorn;
    entorn.usuari = dir.path().toStdString();
    entorn.administrador = true;
    const plataforma::Substitucio<plataforma::Entorn> se(entorn);
    std::atomic<bool> prou{false};
    std::thread altre([&] {
        while (!prou) {
            if (!QFile::rename(dades, aparcada)) continue;
            QFile::link(fora, dades);
            std::this_thread::yield();
            QFile::remove(dades);
            QFile::rename(aparcada, dades);
            // Long enough for a whole turn now and then, even on a loaded machine.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    int desats = 0;
    for (int i = 0; i < 800; ++i) {
        const TornMagatzem torn(ruta);
        if (torn.obtingut() && !escriure_fitxer_atomic(ruta, QByteArray::number(i))) ++desats;
    }
    prou = true;
    altre.join();
    EXPECT_GT(desats, 0);
    EXPECT_EQ(noms(fora), QStringList{u"memoria.json"_s});
    ASSERT_TRUE(f.seek(0));
    EXPECT_EQ(f.readAll(), "de fora");
    // The folder the turns hold is never made again at its path while it is away.
    EXPECT_TRUE(noms(dades).contains(u"memoria.json"_s));
    EXPECT_FALSE(QFileInfo::exists(aparcada));
    for (const QString& nom : noms(dades))
        EXPECT_TRUE(nom == u"memoria.json"_s || nom == u"memoria.json.bad"_s) << nom.toStdString();
}

// A read-only data disk is said to be read-only, in Catalan with the system's words: not a
// missing right.
TEST(TornMagatzem, UnDiscNomesDeLecturaEsDiuAixi) {
    QTemporaryDir dir;
    const QString punt = dir.filePath(u"dades"_s);
    ASSERT_TRUE(QDir().mkdir(punt));
    const QString ruta = punt + u"/memoria.json"_s;
    const int codi = proves::en_espai_de_muntatge_privat([&] {
        if (::mount("tmpfs", QFile::encodeName(punt).constData(), "tmpfs", 0, "size=1m") != 0)
            return proves::SENSE_MUNTATGE;
        if (escriure_fitxer_atomic(ruta, "{}")) return 2;
        if (::mount(nullptr, QFile::encodeName(punt).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return proves::SENSE_MUNTATGE;
        const QString motiu = u"la unitat és només de lectura; el sistema diu: %1"_s.arg(QString::fromUtf8(std::strerror(EROFS)));
        const TornMagatzem torn(ruta);
        if (torn.obtingut()) return 3;
        if (*torn.refus() != u"No s'ha pogut reservar %1 per desar-lo: no es pot crear %2 (%3). No s'ha canviat res."_s.arg(
                                 ruta, fitxer_torn_magatzem(ruta), motiu)) {
            std::fprintf(stderr, "%s\n", torn.refus()->toUtf8().constData());
            return 4;
        }
        const std::optional<QString> error = escriure_fitxer_atomic(ruta, "[]");
        if (error != motiu) {
            std::fprintf(stderr, "%s\n", error.value_or(QString()).toUtf8().constData());
            return 5;
        }
        return 0;
    });
    if (codi == proves::SENSE_MUNTATGE) GTEST_SKIP() << proves::MOTIU_SENSE_MUNTATGE;
    EXPECT_EQ(codi, 0);
}
#endif

#ifndef _WIN32
// A full data disk, and a folder that cannot be made on a full or a read-only one, are said in
// Catalan first and with the system's words after: the save that finds no room, the lock that
// cannot be made on a disk filled up, and a folder made with no link followed.
TEST(TornMagatzem, UnDiscPleEsDiuEnCatalaAbansQueAmbLesParaulesDelSistema) {
    QTemporaryDir dir;
    const QString ple = dir.filePath(u"ple"_s);
    const QString sense_nodes = dir.filePath(u"sense_nodes"_s);
    const QString lectura = dir.filePath(u"lectura"_s);
    for (const QString& p : {ple, sense_nodes, lectura}) ASSERT_TRUE(QDir().mkdir(p));
    const int codi = proves::en_espai_de_muntatge_privat([&] {
        if (::mount("tmpfs", QFile::encodeName(ple).constData(), "tmpfs", 0, "size=64k") != 0 ||
            ::mount("tmpfs", QFile::encodeName(sense_nodes).constData(), "tmpfs", 0,
                    "size=64k,nr_inodes=1") != 0 ||
            ::mount("tmpfs", QFile::encodeName(lectura).constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
            return proves::SENSE_MUNTATGE;
        const auto amb_sistema = [](const char* que, int e) {
            return QString::fromUtf8(que) + u"; el sistema diu: "_s + QString::fromUtf8(std::strerror(e));
        };
        const QString espai = amb_sistema("no hi ha prou espai al disc", ENOSPC);
        const auto diferent = [](const std::optional<QString>& donat, const QString& esperat) {
            if (donat == esperat) return false;
            std::fprintf(stderr, "esperat: %s\ndonat:   %s\n", esperat.toUtf8().constData(),
                         donat.value_or(u"(res)"_s).toUtf8().constData());
            return true;
        };
        const QString ruta = ple + u"/decisions.json"_s;
        if (diferent(escriure_magatzem(ruta, QByteArray(256 * 1024, 'x'), 1024 * 1024), espai)) return 2;
        // Filled to the last byte: not even the lock's holder can be written.
        {
            QFile farciment(ple + u"/farciment"_s);
            if (!farciment.open(QIODevice::WriteOnly)) return 3;
            const QByteArray bloc(4096, 'f');
            while (farciment.write(bloc) == bloc.size() && farciment.flush()) {
            }
        }
        const TornMagatzem torn(ruta);
        if (torn.obtingut()) return 4;
        if (diferent(
                torn.refus(),
                u"No s'ha pogut reservar %1 per desar-lo: no es pot crear %2 (%3). No s'ha canviat res."_s
                    .arg(ruta, fitxer_torn_magatzem(ruta), espai)))
            return 5;
        const QString nova = sense_nodes + u"/fitxers_avancats/informes"_s;
        if (diferent(crear_carpeta_sense_enllacos(nova),
                     u"No s'ha pogut crear la carpeta %1 (%2)."_s.arg(nova, espai)))
            return 6;
        const QString nomes_lectura = lectura + u"/startup_disabled"_s;
        if (diferent(crear_carpeta_sense_enllacos(nomes_lectura),
                     u"No s'ha pogut crear la carpeta %1 (%2)."_s.arg(
                         nomes_lectura, amb_sistema("la unitat és només de lectura", EROFS))))
            return 7;
        return 0;
    });
    if (codi == proves::SENSE_MUNTATGE) GTEST_SKIP() << proves::MOTIU_SENSE_MUNTATGE;
    EXPECT_EQ(codi, 0);
}
#endif

// A lock file that cannot be made says the system's own words, and a full disk is named as such.
TEST(TornMagatzem, UnBloqueigQueNoEsPotCrearDiuElMotiuDelSistema) {
    QTemporaryDir dir;
    const auto refus = [](const QString& ruta, const QString& motiu) {
        return u"No s'ha pogut reservar %1 per desar-lo: no es pot crear %2 (%3). No s'ha canviat res."_s.arg(
            QDir::toNativeSeparators(ruta), QDir::toNativeSeparators(fitxer_torn_magatzem(ruta)), motiu);
    };
    const QString ruta = dir.filePath(u"memoria.json"_s);
    for (const char* text : proves::TEXTOS_DISC_PLE) {
        SCOPED_TRACE(text);
        const proves::DiscPle ple(text);
        const TornMagatzem torn(ruta);
        ASSERT_FALSE(torn.obtingut());
        EXPECT_EQ(*torn.refus(), refus(ruta, proves::motiu_disc_ple(text)));
    }
}

// A data folder that is a file: the turn says so in Catalan with the system's words, for any
// store in it, and nothing is made.
TEST(TornMagatzem, UnaCarpetaDeDadesQueEsUnFitxerDiuPerQue) {
    QTemporaryDir dir;
    ASSERT_FALSE(escriure_fitxer_atomic(dir.filePath(u"dades"_s), "no és una carpeta"));
    for (const QString& dins : {dir.filePath(u"dades/historial.json"_s), dir.filePath(u"dades/sub/memoria.json"_s)}) {
        SCOPED_TRACE(dins.toStdString());
        const TornMagatzem torn(dins);
        ASSERT_FALSE(torn.obtingut());
        EXPECT_TRUE(torn.refus()->startsWith(u"No s'ha pogut reservar %1 per desar-lo: no es pot obrir la carpeta "_s.arg(
            QDir::toNativeSeparators(dins))))
            << torn.refus()->toStdString();
        EXPECT_TRUE(torn.refus()->contains(u"(una part del camí és un fitxer, no una carpeta; el sistema diu: "_s))
            << torn.refus()->toStdString();
        EXPECT_FALSE(torn.refus()->contains(u"filesystem error"_s));
        const std::optional<QString> error = escriure_fitxer_atomic(dins, "{}");
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(u"una part del camí és un fitxer, no una carpeta; el sistema diu: "_s))
            << error->toStdString();
    }
    EXPECT_EQ(noms(dir.path()), QStringList{u"dades"_s});
}

// A change that only deletes needs no room: on a full disk, while no lock file stands, no other
// copy can hold the turn and it is had without one. One that stands is another copy's turn
// still, waited for and refused as ever; and a change that writes is refused with the reason.
TEST(TornMagatzem, UnEsborramentTeElTornAmbElDiscPle) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"acces.json"_s);
    EsperaCurta espera;
    plataforma::Substitucio<EsperaTornMagatzem> se(espera);
    {
        const proves::DiscPle ple(proves::TEXTOS_DISC_PLE[0]);
        {
            const TornMagatzem torn(ruta, std::nullopt, UsTornMagatzem::Esborrar);
            EXPECT_TRUE(torn.obtingut()) << torn.refus().value_or(QString()).toStdString();
            EXPECT_FALSE(QFileInfo::exists(fitxer_torn_magatzem(ruta)));
            // Still one turn within the process.
            std::thread altre([&] { EXPECT_FALSE(TornMagatzem(ruta, std::chrono::milliseconds(50)).obtingut()); });
            altre.join();
        }
        EXPECT_FALSE(TornMagatzem(ruta).obtingut());
    }
    proves::FillsProva fill(u"FillTornMagatzem.DISABLED_ElPrenISEspera"_s, 1, {{u"VARDEL_FILL_RUTA"_s, ruta}});
    ASSERT_TRUE(fill.a_punt()) << fill.sortida();
    {
        const proves::DiscPle ple(proves::TEXTOS_DISC_PLE[0]);
        const TornMagatzem torn(ruta, std::nullopt, UsTornMagatzem::Esborrar);
        ASSERT_FALSE(torn.obtingut());
        EXPECT_TRUE(torn.refus()->startsWith(u"Una altra finestra o un altre Vardel obert està desant"_s))
            << torn.refus()->toStdString();
    }
    fill.matar(0);
    // Another failure to make the lock file lends no turn without it.
    {
        const proves::DiscPle altra_fallada("Input/output error", false);
        const TornMagatzem torn(ruta, std::nullopt, UsTornMagatzem::Esborrar);
        ASSERT_FALSE(torn.obtingut());
        EXPECT_TRUE(torn.refus()->contains(u"(Input/output error)"_s)) << torn.refus()->toStdString();
    }
    const TornMagatzem torn(ruta, std::nullopt, UsTornMagatzem::Esborrar);
    EXPECT_TRUE(torn.obtingut()) << torn.refus().value_or(QString()).toStdString();
    EXPECT_TRUE(QFileInfo::exists(fitxer_torn_magatzem(ruta)));
}

// A change's read, on a worker, waits out a backup or an antivirus scan holding the store for a
// moment; a GUI thread's read asks once.
TEST(LecturaMagatzem, LaLecturaDUnCanviEsperaUnMomentUnFitxerOcupat) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"memoria.json"_s);
    ASSERT_FALSE(escriure_fitxer_atomic(ruta, "{}"));
    {
        proves::LecturaOcupadaUnMoment ocupada(u"memoria.json"_s, INTENTS_LECTURA_MAGATZEM - 1);
        const plataforma::Substitucio<plataforma::Fitxers> sf(ocupada);
        const plataforma::LecturaFitxer lectura = llegir_magatzem_per_canviar(ruta, 1024);
        EXPECT_EQ(lectura.estat, plataforma::EstatObertura::Obert);
        EXPECT_EQ(lectura.dades, "{}");
        EXPECT_GE(ocupada.refusades, 2);
    }
    proves::LecturaOcupadaUnMoment ocupada(u"memoria.json"_s, INTENTS_LECTURA_MAGATZEM - 1);
    const plataforma::Substitucio<plataforma::Fitxers> sf(ocupada);
    EXPECT_EQ(llegir_magatzem(ruta, 1024).estat, plataforma::EstatObertura::Ocupat);
    EXPECT_EQ(ocupada.refusades, 1);
}

// A store is never written larger than its read takes: the next read would set it aside as
// damaged. The file stays as it was, and nothing of the write is left beside it.
TEST(EscripturaMagatzem, MaiMesGranDelQueLaLecturaAdmet) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"historial.json"_s);
    ASSERT_FALSE(escriure_fitxer_atomic(ruta, "anterior"));
    const std::optional<QString> refus = escriure_magatzem(ruta, QByteArray(1025, 'x'), 1024);
    ASSERT_TRUE(refus);
    EXPECT_EQ(*refus, u"%1 passaria de 1.0 KB, el màxim que Vardel en llegeix, i deixaria de poder-se llegir: no "
                      "s'ha desat, i el fitxer s'ha deixat tal com era."_s.arg(QDir::toNativeSeparators(ruta)));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "anterior");
    f.close();
    EXPECT_EQ(noms(dir.path()), QStringList{u"historial.json"_s});
    EXPECT_FALSE(escriure_magatzem(ruta, QByteArray(1024, 'x'), 1024));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), 1024);
}

// A store of numbered saves in the data folder, changed as every store is: its turn, the read
// of the change and the write, all by the program's own calls.
proves::MagatzemProvat magatzem_de_linies() {
    proves::MagatzemProvat m;
    m.desar = [](int i) -> std::optional<QString> {
        const QString ruta = QDir(carpeta_dades_vardel()).filePath(u"proves.txt"_s);
        const TornMagatzem torn(ruta);
        if (!torn.obtingut()) return torn.refus();
        const plataforma::LecturaFitxer l = llegir_magatzem_per_canviar(ruta, 1 << 20);
        if (l.estat != plataforma::EstatObertura::Obert && l.estat != plataforma::EstatObertura::NoExisteix)
            return u"il·legible"_s;
        return escriure_magatzem(ruta, QByteArray::fromStdString(l.dades) + QByteArray::number(i) + '\n',
                                 1 << 20);
    };
    m.claus = [](const QString& dades) {
        std::set<int> claus;
        QFile f(dades + u"/proves.txt"_s);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& linia : f.readAll().split('\n'))
                if (!linia.isEmpty()) claus.insert(linia.toInt());
        return claus;
    };
    return m;
}

// The data folder moved away, replaced by an older copy, or the user's link to it turned to
// that copy and back, at each step of a turn: the read and the write of the turn go to one
// folder, a save is acknowledged only where the user's path leads, and a later turn that finds
// the folder missing or another in its place says where the data went and makes nothing.
TEST(TornMagatzem, UnaCarpetaDeDadesCanviadaMaiNoPerdUnDesamentReconegut) {
    QTemporaryDir dir;
    proves::provar_carpeta_canviada(dir.path(), magatzem_de_linies());
}

#ifndef _WIN32
TEST(TornMagatzem, UnaCarpetaDeDadesQueCanviaSensePararNoPerdCapDesamentReconegut) {
    QTemporaryDir dir;
    proves::provar_carpeta_canviada_en_cursa(dir.path(), magatzem_de_linies(), 300);
}
#endif

// The refusal names the folder that holds the data, and says how to put it back; once the
// folder is removed for good, the next save makes a new one.
TEST(TornMagatzem, UnaCarpetaDeDadesMogudaODesaparegudaEsDiu) {
    QTemporaryDir dir;
    proves::EntornFals entorn;
    entorn.windows = false;
    entorn.variables["LOCALAPPDATA"] = QDir::toNativeSeparators(dir.path()).toStdString();
    const plataforma::Substitucio<plataforma::Entorn> se(entorn);
    const proves::MagatzemProvat m = magatzem_de_linies();
    const QString dades = dir.filePath(u"LurviaVardel"_s);
    ASSERT_EQ(m.desar(1), std::nullopt);
    ASSERT_TRUE(QFile::rename(dades, dir.filePath(u"desada"_s)));
    const std::optional<QString> moguda = m.desar(2);
    ASSERT_TRUE(moguda);
#ifdef _WIN32
    // (Wine names a moved folder by where it was opened.)
    EXPECT_FALSE(moguda->isEmpty());
#else
    EXPECT_EQ(
        *moguda,
        u"La carpeta de dades %1 ja no hi és: s'ha mogut mentre Vardel era obert i, amb tot el que s'hi ha "
        "desat, ara és a %2. No s'ha desat res, ni s'ha fet cap carpeta nova buida al seu lloc: torna-la a "
        "posar a %1 i torna-ho a provar."_s.arg(QDir::toNativeSeparators(dades),
                                                QDir::toNativeSeparators(dir.filePath(u"desada"_s))));
#endif
    EXPECT_FALSE(QFileInfo::exists(dades));
    ASSERT_TRUE(QDir().mkdir(dades));
    const std::optional<QString> una_altra = m.desar(3);
    ASSERT_TRUE(una_altra);
    EXPECT_TRUE(una_altra->startsWith(u"La carpeta de dades %1 ja no és la que Vardel feia servir: "_s.arg(
        QDir::toNativeSeparators(dades))))
        << una_altra->toStdString();
    EXPECT_TRUE(noms(dades).isEmpty());
#ifdef _WIN32
    // (Wine does not tell a removed folder's handle as deleted.)
    return;
#endif
    // Removed for good, nothing holds the data any more: a new folder is made.
    ASSERT_TRUE(QDir(dir.filePath(u"desada"_s)).removeRecursively());
    ASSERT_TRUE(QDir(dades).removeRecursively());
    EXPECT_EQ(m.desar(5), std::nullopt);
    EXPECT_EQ(m.claus(dades), std::set<int>{5});
}

// Another program puts a file of its own at a held lock's name: another copy could take the
// turn by it, so the holder's write is refused with the reason and the store stays. Windows
// refuses such a rename while the lock is held.
TEST(TornMagatzem, ElNomDelBloqueigSubstituitMentreEsTeRefusaElDesament) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(u"decisions.json"_s);
    ASSERT_FALSE(escriure_fitxer_atomic(ruta, "abans"));
    const QString intrus = dir.filePath(u"intrus"_s);
    ASSERT_FALSE(escriure_fitxer_atomic(intrus, "1\n0\n"));
    const TornMagatzem torn(ruta);
    ASSERT_TRUE(torn.obtingut());
    const bool substituit = std::rename(QFile::encodeName(intrus).constData(),
                                        QFile::encodeName(fitxer_torn_magatzem(ruta)).constData()) == 0;
#ifdef _WIN32
    EXPECT_FALSE(substituit);
#endif
    const std::optional<QString> error = escriure_fitxer_atomic(ruta, "després");
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    if (substituit) {
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, QString::fromStdString(plataforma::text_bloqueig_substituit(
                              QDir::toNativeSeparators(fitxer_torn_magatzem(ruta)).toStdString())));
        EXPECT_EQ(f.readAll(), "abans");
    } else {
        EXPECT_EQ(error, std::nullopt);
        EXPECT_EQ(f.readAll(), "després");
    }
}

// A lock that a program which is no Vardel keeps open, with no pid in it, one no process has, or
// one the system has given to a process that started after the copy that wrote it: the refusal
// says so, never that another Vardel is saving, and comes without waiting out the turn's whole
// wait (here ten minutes), since no copy of the program will let it go.
TEST(TornMagatzem, UnBloqueigQueTeUnAltreProgramaEsDiuAixi) {
    struct EsperaLlarga : EsperaTornMagatzem {
        std::chrono::milliseconds espera() const override { return std::chrono::minutes(10); }
    } llarga;
    plataforma::Substitucio<EsperaTornMagatzem> se(llarga);
    // A process that runs now under a dead copy's pid, started later than that copy.
    struct PidReutilitzat : plataforma::ProcessosVius {
        plataforma::ProcesViu consultar(std::uint32_t pid) const override {
            if (pid != 4000000) return plataforma::ProcessosVius::consultar(pid);
            plataforma::ProcesViu p;
            p.existeix = true;
            p.inici_ms = 1700000000000;
            return p;
        }
    } reutilitzat;
    const plataforma::Substitucio<plataforma::ProcessosVius> sp(reutilitzat);
    for (const QByteArray& contingut : {QByteArray("de cap Vardel\n"), QByteArray("999999999\n0\n"),
                                        QByteArray("4000000\n1600000000000\n")}) {
        SCOPED_TRACE(contingut.toStdString());
        QTemporaryDir dir;
        const QString ruta = dir.filePath(u"historial.json"_s);
        QFile altre(fitxer_torn_magatzem(ruta));
        ASSERT_TRUE(altre.open(QIODevice::WriteOnly));
        altre.write(contingut);
        altre.flush();
#ifndef _WIN32
        ASSERT_EQ(::flock(altre.handle(), LOCK_EX | LOCK_NB), 0);
#endif
        const proves::Vigilant vigilant("a turn refused by a lock no Vardel holds", std::chrono::seconds(60));
        const TornMagatzem torn(ruta);
        ASSERT_FALSE(torn.obtingut());
        EXPECT_EQ(*torn.refus(),
                  u"No s'ha pogut reservar %1 per desar-lo: %2 el té obert un altre programa, i no és de cap "
                  "Vardel obert (no hi diu cap Vardel que funcioni ara). No s'ha canviat res: tanca aquest "
                  "programa, o treu el fitxer, i torna-ho a provar."_s.arg(
                      QDir::toNativeSeparators(ruta), QDir::toNativeSeparators(fitxer_torn_magatzem(ruta))));
    }
}

// The child of the test below: VARDEL_FILL_DESAMENTS saves of a count, read, raised and written
// in a turn each, with its file clock off by VARDEL_FILL_DESFAS_MS and, every
// VARDEL_FILL_ATURADA-th save, 1.5 s stalled with its lock made and not yet at its name.
TEST(FillTornMagatzem, DISABLED_SumaAmbRellotgeDesfasat) {
    const QString ruta = qEnvironmentVariable("VARDEL_FILL_RUTA");
    ASSERT_FALSE(ruta.isEmpty());
    struct Desfasat : plataforma::RellotgeFitxers {
        std::int64_t desfas = 0;
        std::int64_t ara_ms() const override { return plataforma::RellotgeFitxers::ara_ms() + desfas; }
    } rellotge;
    rellotge.desfas =
        qEnvironmentVariable(u"VARDEL_FILL_DESFAS_MS_%1"_s.arg(proves::index_fill()).toUtf8().constData())
            .toLongLong();
    struct Aturada : plataforma::PassosCarpetaDades {
        int cada = 0;
        mutable int vegada = 0;
        void abans_de(plataforma::PasCarpeta pas, const std::string&) const override {
            if (pas == plataforma::PasCarpeta::BloqueigFet && cada > 0 && ++vegada % cada == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
    } aturada;
    aturada.cada = qEnvironmentVariableIntValue("VARDEL_FILL_ATURADA");
    const plataforma::Substitucio<plataforma::RellotgeFitxers> sr(rellotge);
    const plataforma::Substitucio<plataforma::PassosCarpetaDades> sp(aturada);
    const int desaments = qEnvironmentVariableIntValue("VARDEL_FILL_DESAMENTS");
    proves::esperar_senyal();
    for (int i = 0; i < desaments; ++i) {
        const TornMagatzem torn(ruta);
        ASSERT_TRUE(torn.obtingut()) << torn.refus()->toStdString();
        const plataforma::LecturaFitxer l = llegir_magatzem_per_canviar(ruta, 1024);
        ASSERT_TRUE(l.estat == plataforma::EstatObertura::Obert ||
                    l.estat == plataforma::EstatObertura::NoExisteix);
        const int n = QByteArray::fromStdString(l.dades).toInt();
        ASSERT_EQ(escriure_magatzem(ruta, QByteArray::number(n + 1), 1024), std::nullopt);
    }
}

// Two copies whose clocks differ by a day or years, each stalled now and then while it makes
// its lock, save 1,000 times each: no lock is ever taken from its maker, and no count is lost.
TEST(TornMagatzem, UnRellotgeDesfasatIUnaAturadaNoFanPerdreCapDesament) {
    constexpr std::int64_t DIA = 24ll * 3600 * 1000;
    constexpr std::int64_t ANYS = 3 * 365 * DIA;
    const std::pair<std::int64_t, std::int64_t> casos[] = {{DIA, -ANYS}, {-DIA, ANYS}};
    for (const auto& [a, b] : casos) {
        SCOPED_TRACE(std::to_string(a) + " / " + std::to_string(b));
        QTemporaryDir dir;
        const QString ruta = dir.filePath(u"comptador.json"_s);
        constexpr int DESAMENTS = 1000;
        proves::FillsProva fills(u"FillTornMagatzem.DISABLED_SumaAmbRellotgeDesfasat"_s, 2,
                                 {{u"VARDEL_FILL_RUTA"_s, ruta},
                                  {u"VARDEL_FILL_DESAMENTS"_s, QString::number(DESAMENTS)},
                                  {u"VARDEL_FILL_ATURADA"_s, u"400"_s},
                                  {u"VARDEL_FILL_DESFAS_MS_0"_s, QString::number(a)},
                                  {u"VARDEL_FILL_DESFAS_MS_1"_s, QString::number(b)}});
        ASSERT_TRUE(fills.a_punt()) << fills.sortida();
        fills.comencar();
        ASSERT_TRUE(fills.acabar()) << fills.sortida();
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().toInt(), 2 * DESAMENTS);
    }
}

}  // namespace
}  // namespace vardel
