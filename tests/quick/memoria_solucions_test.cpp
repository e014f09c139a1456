/*
 * Exercises, with GoogleTest, a memory of how often each solution has worked: a JSON object keyed
 * by solution id, each record holding a title, a count and the time of the last confirmation.
 * _marcar_solucio_funcionada_vardel adds one to a record and saves, _text_memoria_solucio_vardel
 * turns a record into a line of text, and both report trouble through avis. The fixture points the
 * environment at temporary folders and stops the clock, so paths and dates can be compared
 * exactly. Its helpers read and write the file directly, without the code under test, to plant a
 * state and then see what was left on disk. The later tests add held files, a size limit,
 * competing processes and a changing data folder.
 */
#include "quick/memoria_solucions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>
#include <thread>
#include <vector>

#include "comu/fitxers.h"
#include "comu/rellotge.h"
#include "suport/carpeta_canviada.h"
#include "suport/falsos.h"
#include "suport/fills.h"
#include "suport/lectura_fallida.h"
#include "suport/sense_dret_lectura.h"
#include "suport/torn_ocupat.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

// A clock that moves only when a test assigns moment, so the date written into a record is known
// beforehand.
class RellotgeParat : public Rellotge {
public:
    QDateTime moment{QDate(2026, 3, 7), QTime(9, 5), QTimeZone(QByteArrayLiteral("Europe/Madrid"))};
    QDateTime ara() const override { return moment; }
};

// An unopenable file gives a marker text instead of an empty array, so a missing file cannot pass
// for an empty one in a comparison.
QByteArray llegir(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no es pot llegir>");
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper: the
// calling test runs on, already marked as failed. The file is closed, and so flushed, on return,
// and a read straight after sees all the bytes.
void escriure(const QString& ruta, const QByteArray& dades) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << ruta.toStdString();
    f.write(dades);
}

class MemoriaSolucions : public ::testing::Test {
protected:
    // Fills entorn after se has already put it in place; this works because nothing asks for a
    // path before the test body. LOCALAPPDATA decides where fitxer() lies, even with windows
    // false, and the executable's folder decides where antic() lies.
    void SetUp() override {
        ASSERT_TRUE(dades.isValid() && programa.isValid());
        entorn.windows = false;
        entorn.variables["LOCALAPPDATA"] = dades.path().toStdString();
        entorn.executable = programa.filePath(u"lurvia_vardel"_s).toStdString();
    }
    QString fitxer() const { return dades.filePath(u"LurviaVardel/vardel_solucions_memoria.json"_s); }
    QString antic() const { return programa.filePath(u"vardel_solucions_memoria.json"_s); }
    // The folder is made first because escriure creates no parents. mkpath also succeeds on a
    // folder that exists, so a test may call this again to replace the contents.
    void preparar(const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(dades.filePath(u"LurviaVardel"_s)));
        escriure(fitxer(), text);
    }
    // Parses anew from disk at each call. Text that is not JSON, the marker from llegir included,
    // makes parse throw, which fails the test.
    ordered_json al_disc() const { return ordered_json::parse(llegir(fitxer()).toStdString()); }

    // Both are new for each test and are deleted with the fixture, so no .bad copy or count passes
    // from one test to the next.
    QTemporaryDir dades, programa;
    // Declaration order matters from here on: each substitute comes before the object that
    // installs it, so on destruction the substitution is undone while its target still exists.
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> se{entorn};
    RellotgeParat rellotge;
    SubstitucioRellotge sr{rellotge};
};

// Starts with no file at all: asking for the line is not an error, and the first confirmation
// makes both the folder and the file.
TEST_F(MemoriaSolucions, LaPrimeraConfirmacioCreaElFitxerIUnaAltraSumaSenseTocarLaResta) {
    const QString cap = u"Memòria: encara no consta que aquesta solució hagi funcionat."_s;
    EXPECT_EQ(_text_memoria_solucio_vardel(u"audio"_s), cap);
    QString avis;
    ASSERT_TRUE(_marcar_solucio_funcionada_vardel(u"audio"_s, u"No se sent res"_s, &avis));
    EXPECT_TRUE(avis.isEmpty());
    EXPECT_EQ(_text_memoria_solucio_vardel(u"audio"_s),
              u"Memòria: aquesta solució ja ens ha funcionat 1 vegada/es. Última: 07/03/2026 09:05"_s);
    // Written as the program writes its files: two spaces, accents as they are.
    EXPECT_EQ(llegir(fitxer()),
              QByteArray("{\n  \"audio\": {\n    \"titol\": \"No se sent res\",\n    \"vegades\": 1,\n"
                         "    \"ultima_vegada\": \"07/03/2026 09:05\"\n  }\n}"));

    // Keys the program does not know survive, in the object and in a record.
    ordered_json j = al_disc();
    j["audio"]["nota"] = "de la Maria";
    j["_versio"] = 3;
    j["xarxa"] = {{"titol", "Internet no va"}, {"vegades", 2}};
    escriure(fitxer(), QByteArray::fromStdString(j.dump()));
    // addDays keeps the local hour across the change to summer time: 7 March 09:05 plus 30 days is
    // 6 April 09:05, and 14 hours more give the 23:05 expected below.
    rellotge.moment = rellotge.moment.addDays(30).addSecs(3600 * 14);
    ASSERT_TRUE(_marcar_solucio_funcionada_vardel(u"audio"_s, u""_s));
    const ordered_json despres = al_disc();
    EXPECT_EQ(despres["audio"]["vegades"], 2);
    EXPECT_EQ(despres["audio"]["titol"], "audio");  // an empty title gives the id
    EXPECT_EQ(despres["audio"]["ultima_vegada"], "06/04/2026 23:05");
    EXPECT_EQ(despres["audio"]["nota"], "de la Maria");
    EXPECT_EQ(despres["_versio"], 3);
    EXPECT_EQ(despres["xarxa"], j["xarxa"]);
    // This record was written without ultima_vegada, so the line ends after the count, with no
    // "Última" part.
    EXPECT_EQ(_text_memoria_solucio_vardel(u"xarxa"_s),
              u"Memòria: aquesta solució ja ens ha funcionat 2 vegada/es."_s);
}

TEST_F(MemoriaSolucions, RegistresEstranysOEditatsAMa) {
    const QString cap = u"Memòria: encara no consta que aquesta solució hagi funcionat."_s;
    // Only a whole number above zero counts as a confirmation, whether stored as a number or as
    // text with spaces round it: " 5 " reads as 5, while 0, -3, 2.5, "molts" and a list give the
    // same line as an absent record. A date of spaces alone is dropped but its count of 4 stays.
    preparar(R"({"zero": {"vegades": 0, "ultima_vegada": "01/01/2026 10:00"},
                 "espais": {"vegades": 4, "ultima_vegada": "   "},
                 "text": "no és un objecte",
                 "negatiu": {"vegades": -3, "ultima_vegada": "01/01/2026 10:00"},
                 "en_text": {"vegades": " 5 ", "ultima_vegada": " 02/02/2026 08:00 "},
                 "molts": {"vegades": "molts", "ultima_vegada": "01/01/2026 10:00"},
                 "mig": {"vegades": 2.5},
                 "llista": {"vegades": [1, 2]}})");
    const struct {
        QString id, linia;
    } casos[] = {
        {u"zero"_s, cap},
        {u"espais"_s, u"Memòria: aquesta solució ja ens ha funcionat 4 vegada/es."_s},
        {u"text"_s, cap},
        {u"negatiu"_s, cap},
        {u"en_text"_s,
         u"Memòria: aquesta solució ja ens ha funcionat 5 vegada/es. Última: 02/02/2026 08:00"_s},
        {u"molts"_s, cap},
        {u"mig"_s, cap},
        {u"llista"_s, cap},
        {u"no_hi_es"_s, cap},
    };
    for (const auto& c : casos) EXPECT_EQ(_text_memoria_solucio_vardel(c.id), c.linia) << c.id.toStdString();

    // A count that is not a number starts again at one; nothing else is lost.
    const ordered_json abans = al_disc();
    // These four cover both outcomes: " 5 " is usable and goes on to 6, while "molts", -3 and a
    // record that is plain text start again at 1. For -3 that means 1 and not -2.
    for (const QString& id : {u"molts"_s, u"negatiu"_s, u"text"_s, u"en_text"_s})
        ASSERT_TRUE(_marcar_solucio_funcionada_vardel(id, u"Títol"_s)) << id.toStdString();
    const ordered_json despres = al_disc();
    EXPECT_EQ(despres["molts"]["vegades"], 1);
    EXPECT_EQ(despres["negatiu"]["vegades"], 1);
    EXPECT_EQ(despres["text"]["vegades"], 1);
    EXPECT_EQ(despres["en_text"]["vegades"], 6);
    // Records that were not confirmed must come back exactly as they were, odd values included:
    // 2.5 is not rounded and the list is not turned into a number.
    for (const char* id : {"zero", "espais", "mig", "llista"}) EXPECT_EQ(despres[id], abans[id]) << id;
}

TEST_F(MemoriaSolucions, UnFitxerMalmesEsApartaIMaiNoEsSobreescriu) {
    // Nested 100,000 deep (200 KB): nothing the program writes, and more than its stack holds.
    const QByteArray profund = "{\"audio\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    // A whole value, then a NUL and more records: read as the value alone, the next save would
    // drop the rest.
    const QByteArray amb_nul =
        QByteArray("{\"audio\": {\"vegades\": 3}}") + QByteArray(1, '\0') + "{\"xarxa\": {\"vegades\": 9}}";
    // In turn: text cut short, valid JSON that is not an object, an empty file, the deep nesting
    // and the NUL. An empty file counts as damaged, unlike a missing one, which is simply a memory
    // not yet begun.
    for (const QByteArray& malmes : {QByteArray("{\"audio\": {\"vegades\": 3"), QByteArray("[1, 2]"),
                                     QByteArray(""), profund, amb_nul}) {
        // Cut to 80 bytes so that a failure does not print the 200 KB case whole.
        SCOPED_TRACE(malmes.left(80).toStdString());
        // Clears the .bad copies of the case before. With them still there, this one would be set
        // aside under a numbered name and the checks on .bad would look at the wrong file.
        QDir(dades.filePath(u"LurviaVardel"_s)).removeRecursively();
        preparar(malmes);
        QString avis;
        EXPECT_EQ(_text_memoria_solucio_vardel(u"audio"_s, &avis),
                  u"Memòria: encara no consta que aquesta solució hagi funcionat."_s);
        EXPECT_TRUE(avis.contains(QDir::toNativeSeparators(fitxer() + u".bad"_s))) << avis.toStdString();
        // The nesting limit has a reason of its own in the notice; the other four cases share the
        // wording that begins "(no és".
        EXPECT_TRUE(avis.contains(malmes == profund ? u"(té més de 256 nivells imbricats)"_s : u"(no és"_s))
            << avis.toStdString();
        EXPECT_EQ(llegir(fitxer() + u".bad"_s), malmes);
        EXPECT_FALSE(QFile::exists(fitxer()));

        // Damaged again: the first copy set aside stays as it was.
        preparar("no és json");
        // Emptied because it still holds the notice about .bad, which could hide a missing second
        // one.
        avis.clear();
        ASSERT_TRUE(_marcar_solucio_funcionada_vardel(u"audio"_s, u"No se sent res"_s, &avis));
        EXPECT_TRUE(avis.contains(QDir::toNativeSeparators(fitxer() + u".bad.1"_s))) << avis.toStdString();
        EXPECT_EQ(llegir(fitxer() + u".bad"_s), malmes);
        EXPECT_EQ(llegir(fitxer() + u".bad.1"_s), QByteArray("no és json"));
        // The new file holds the new confirmation alone. The count is 1 even where the damaged
        // text said 3: nothing is salvaged from what was set aside.
        const ordered_json nou = al_disc();
        ASSERT_EQ(nou.size(), 1u);
        EXPECT_EQ(nou["audio"]["vegades"], 1);
    }
}

// The line never waits for the turn: while another window or another copy holds the memory's
// turn it is read at once as the file is, and a damaged file waits for a read that gets the turn
// to be set aside, the line saying meanwhile that the memory could not be read.
TEST_F(MemoriaSolucions, LaLiniaNoEsperaElTornDUnAltre) {
    preparar(R"({"audio": {"titol": "No se sent res", "vegades": 2}})");
    QElapsedTimer rellotge_real;
    {
        // The turn is held only inside this block, so the last read of the test finds it free.
        proves::TornOcupat torn(fitxer(), std::chrono::seconds(5));
        rellotge_real.start();
        QString avis;
        EXPECT_EQ(_text_memoria_solucio_vardel(u"audio"_s, &avis),
                  u"Memòria: aquesta solució ja ens ha funcionat 2 vegada/es."_s);
        // A healthy file read without the turn is an ordinary result, so there is nothing to
        // report.
        EXPECT_TRUE(avis.isEmpty()) << avis.toStdString();

        preparar("no és json");
        EXPECT_EQ(_text_memoria_solucio_vardel(u"audio"_s, &avis), TEXT_MEMORIA_NO_LLEGIDA);
        // One time budget for both reads, counted from when the turn was already held. It is half
        // of the 5 seconds given to torn, so a read that sat waiting for the turn would show here.
        EXPECT_LT(rellotge_real.elapsed(), 2500);
        // arg replaces every %1 with the same value, so this single call fills in the path in both
        // places.
        EXPECT_EQ(
            avis,
            u"La memòria de solucions no es pot llegir (no és JSON vàlid) i no s'ha pogut apartar:\n%1\n"
            u"Una altra finestra o un altre Vardel obert està desant %1 ara mateix. No s'ha canviat res: "
            u"torna-ho a provar d'aquí a un moment."_s.arg(QDir::toNativeSeparators(fitxer())));
        EXPECT_EQ(llegir(fitxer()), QByteArray("no és json"));
        EXPECT_FALSE(QFile::exists(fitxer() + u".bad"_s));
    }
    // With the turn free, the same read that could only report the damage before now moves the
    // file. The line it returns is not looked at, only the move.
    QString avis;
    _text_memoria_solucio_vardel(u"audio"_s, &avis);
    EXPECT_TRUE(avis.contains(QDir::toNativeSeparators(fitxer() + u".bad"_s))) << avis.toStdString();
    EXPECT_EQ(llegir(fitxer() + u".bad"_s), QByteArray("no és json"));
}

TEST_F(MemoriaSolucions, UnFitxerQueNoEsPotApartarNoEsReemplaca) {
    // Every name aside already taken: the move fails, and so must the save.
    preparar("malmès");
    // Takes .bad and then .bad.1 to .bad.999, a thousand names in all.
    for (int n = 0; n < 1000; ++n) escriure(fitxer() + (n == 0 ? u".bad"_s : u".bad.%1"_s.arg(n)), "ocupat");
    QString avis;
    // Refusing is the rule here: saving without having moved the file first would destroy the only
    // copy of what it held.
    EXPECT_FALSE(_marcar_solucio_funcionada_vardel(u"audio"_s, u"No se sent res"_s, &avis));
    EXPECT_TRUE(avis.contains(u"no s'ha pogut apartar"_s)) << avis.toStdString();
    EXPECT_EQ(llegir(fitxer()), QByteArray("malmès"));
}

// What cannot be read now stays where it is: it may be whole.
TEST_F(MemoriaSolucions, UnaMemoriaQueNoEsPotLlegirEsQuedaComEsINoEsReemplaca) {
#ifdef _WIN32
    GTEST_SKIP() << "the read right is taken away with chmod, which Windows ignores";
#else
    const QByteArray sencera = R"({"audio": {"titol": "No se sent res", "vegades": 2}})";
    preparar(sencera);
    ASSERT_EQ(::chmod(QFile::encodeName(fitxer()).constData(), 0), 0);
    {
        // Covers only the calls under test. The check that the contents are unchanged reads the
        // file again, so it has to come after this block.
        proves::SenseDretLectura sense_dret;
        // The second round shows that the first neither moved nor replaced the file: both must
        // meet the same unreadable memory and give the same answers.
        for (int vegada = 0; vegada < 2; ++vegada) {
            QString avis;
            // Not "encara no consta": the file holds two confirmations.
            EXPECT_EQ(_text_memoria_solucio_vardel(u"audio"_s, &avis), TEXT_MEMORIA_NO_LLEGIDA);
            EXPECT_TRUE(avis.startsWith(u"No s'ha pogut llegir la memòria de solucions (el sistema diu: "_s))
                << avis.toStdString();
            EXPECT_TRUE(avis.contains(QDir::toNativeSeparators(fitxer()))) << avis.toStdString();
            avis.clear();
            EXPECT_FALSE(_marcar_solucio_funcionada_vardel(u"audio"_s, u"No se sent res"_s, &avis));
            EXPECT_TRUE(avis.contains(u"Vardel no la reemplaçarà"_s)) << avis.toStdString();
        }
    }
    // Damage is set aside, but a refused read is not proof of damage, so no .bad may appear.
    EXPECT_FALSE(QFile::exists(fitxer() + u".bad"_s));
    EXPECT_EQ(llegir(fitxer()), sencera);
#endif
}

// A folder, a FIFO or a device holds no memory: it goes aside as it is, and the memory goes on.
TEST_F(MemoriaSolucions, LoQueNoEsUnFitxerNormalEsApartaIEsContinua) {
    ASSERT_TRUE(QDir().mkpath(dades.filePath(u"LurviaVardel"_s)));
    const QByteArray ruta = QFile::encodeName(fitxer());
    // posar puts something at the memory's path and tells whether it managed; comprovar gets the
    // path it was moved to and checks that it is still the same thing. The lambdas hold locals of
    // this test by reference, so the cases must not outlive it.
    struct Cas {
        const char* nom;
        std::function<bool()> posar;
        std::function<void(const QString& apartat)> comprovar;
    };
    std::vector<Cas> casos;
    casos.push_back(
        {"una carpeta amb una nota de l'usuari",
         [&] {
             // escriure cannot return its result, so the presence of the note tells whether the
             // case was set up.
             if (!QDir().mkpath(fitxer())) return false;
             escriure(fitxer() + u"/nota.txt"_s, "de la Maria");
             return QFile::exists(fitxer() + u"/nota.txt"_s);
         },
         [](const QString& apartat) { EXPECT_EQ(llegir(apartat + u"/nota.txt"_s), "de la Maria"); }});
#ifndef _WIN32
    // lstat looks at the name without opening it or following a link; opening a FIFO to read would
    // block. st starts zeroed, so if lstat fails the type comes out as 0 and matches no case.
    const auto tipus = [](const QString& apartat) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(apartat).constData(), &st), 0);
        return st.st_mode & S_IFMT;
    };
    casos.push_back({"un FIFO", [&] { return ::mkfifo(ruta.constData(), 0600) == 0; },
                     [&](const QString& apartat) { EXPECT_EQ(tipus(apartat), unsigned{S_IFIFO}); }});
    // Reading this one to its end would never finish. The check on the link's target shows that
    // the link itself was moved, not a copy of what it points to.
    casos.push_back(
        {"un enllaç a un dispositiu sense fi", [&] { return QFile::link(u"/dev/zero"_s, fitxer()); },
         [](const QString& apartat) { EXPECT_EQ(QFileInfo(apartat).symLinkTarget(), u"/dev/zero"_s); }});
    // A device node without a driver fails to open at all.
    const QString node = programa.filePath(u"sense_controlador"_s);
    // Making a device node usually needs privileges. Where it is refused this case is left out and
    // the others still run. The node lives in the program folder, so only the link to it is moved
    // aside.
    const bool amb_node = ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(240, 7)) == 0;
    if (amb_node) {
        casos.push_back(
            {"un enllaç a un dispositiu que no s'obre", [&] { return QFile::link(node, fitxer()); },
             [&](const QString& apartat) { EXPECT_EQ(QFileInfo(apartat).symLinkTarget(), node); }});
    }
#endif
    // Each round goes through the same steps: asking for the line moves the thing aside, the
    // notice names where, and the next confirmation starts a normal file with a count of 1. Both
    // names are then freed, because the expected notice relies on .bad being available.
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        ASSERT_TRUE(cas.posar());
        const QString apartat = QDir::toNativeSeparators(fitxer() + u".bad"_s);
        QString avis;
        EXPECT_EQ(_text_memoria_solucio_vardel(u"audio"_s, &avis),
                  u"Memòria: encara no consta que aquesta solució hagi funcionat."_s);
        EXPECT_EQ(avis,
                  u"La memòria de solucions no es podia llegir (no és un fitxer normal). S'ha apartat com "
                  u"a:\n%1\nLes confirmacions noves es guarden en un fitxer nou."_s.arg(apartat));
        cas.comprovar(apartat);
        avis.clear();
        EXPECT_TRUE(_marcar_solucio_funcionada_vardel(u"audio"_s, u"No se sent res"_s, &avis));
        // The notice belongs to the call that did the moving; the confirmation after it finds no
        // file and has nothing to tell.
        EXPECT_TRUE(avis.isEmpty()) << avis.toStdString();
        EXPECT_EQ(al_disc()["audio"]["vegades"], 1);
        // Cleared for the next case.
        ASSERT_TRUE(QFile::remove(fitxer()));
        // isDir follows links, so the second test keeps the recursive removal to real folders; a
        // link is removed as a single name.
        if (QFileInfo(apartat).isDir() && !QFileInfo(apartat).isSymLink())
            ASSERT_TRUE(QDir(apartat).removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(apartat));
    }
#ifndef _WIN32
    // Skips only at the end, once the other cases have run, so the report shows the one left out
    // without losing the rest.
    if (!amb_node) GTEST_SKIP() << "no device node could be made here (mknod refused)";
#endif
}

// Needs a good file on disk first, since the point is that a save which dies halfway leaves the
// previous contents whole.
TEST_F(MemoriaSolucions, UnaDesadaTalladaAMitjanDeixaElFitxerAnteriorSencer) {
#ifdef _WIN32
    GTEST_SKIP() << "the save is cut in a forked child by a file-size limit, which Windows has not";
#else
    ASSERT_TRUE(_marcar_solucio_funcionada_vardel(u"audio"_s, u"No se sent res"_s));
    const QByteArray original = llegir(fitxer());
    ordered_json gran = al_disc();
    for (int i = 0; i < 200; ++i)
        gran["problema_" + std::to_string(i)] = {{"titol", std::string(100, 'x')}, {"vegades", i}};
    // The child may write only a few bytes more than the file holds: the system kills it
    // (SIGXFSZ) in the middle of the save's write, as a crash or a full disk would.
    const pid_t fill = ::fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        // The limit binds the child alone. The original takes 109 bytes, so writing stops at 173,
        // while the 200 added titles need over 20,000.
        const rlimit limit{static_cast<rlim_t>(original.size() + 64),
                           static_cast<rlim_t>(original.size() + 64)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Reached only if the signal does not come. _exit then ends the child without running
        // destructors, which would otherwise delete the temporary folders the parent is still
        // using.
        const bool desat = _guardar_memoria_solucions_vardel(gran);
        ::_exit(desat ? 0 : 3);
    }
    int estat = 0;
    ASSERT_EQ(::waitpid(fill, &estat, 0), fill);
    // Confirms that the save was really cut by the size limit. Had the child ended in another way,
    // the checks below would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(estat) && WTERMSIG(estat) == SIGXFSZ) << estat;

    EXPECT_EQ(llegir(fitxer()), original);
    // The load must give no notice: whatever the dead child left behind is neither read as the
    // memory nor reported as damage.
    const CarregaMemoriaSolucions m = _carregar_memoria_solucions_vardel();
    EXPECT_TRUE(m.avis.isEmpty()) << m.avis.toStdString();
    EXPECT_EQ(m.dades["audio"]["vegades"], 1);
    // The next save works over what the cut one left.
    ASSERT_TRUE(_guardar_memoria_solucions_vardel(gran));
    EXPECT_EQ(al_disc(), gran);
    // A finished save leaves no .tmp beside the file, the cut one's included.
    EXPECT_FALSE(QFile::exists(fitxer() + u".tmp"_s));
#endif
}

// The old file is copied, not moved, and only while the data folder has no memory of its own.
TEST_F(MemoriaSolucions, CopiaUnSolCopUnFitxerAnticDelCostatDelPrograma) {
    escriure(antic(),
             R"({"audio": {"titol": "No se sent res", "vegades": 2, "ultima_vegada": "01/02/2025 18:30"}})");
    EXPECT_EQ(_text_memoria_solucio_vardel(u"audio"_s),
              u"Memòria: aquesta solució ja ens ha funcionat 2 vegada/es. Última: 01/02/2025 18:30"_s);
    EXPECT_TRUE(QFile::exists(antic()));
    // Changing the old file now must have no effect: the line still says 2, not 9, because the
    // copy in the data folder has taken over.
    escriure(antic(), R"({"audio": {"vegades": 9}})");
    EXPECT_EQ(_text_memoria_solucio_vardel(u"audio"_s),
              u"Memòria: aquesta solució ja ens ha funcionat 2 vegada/es. Última: 01/02/2025 18:30"_s);
}

TEST_F(MemoriaSolucions, DelCostatDelProgramaNomesCopiaUnFitxerNormalIPetit) {
    {
        // resize gives the file its length, one byte over the limit, without writing contents. The
        // block closes it before it is examined.
        QFile f(antic());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(static_cast<qint64>(MIDA_MAXIMA_MEMORIA_SOLUCIONS) + 1));
    }
    // The path in the data folder is returned even when nothing was copied, so callers get a place
    // to save to in either case.
    EXPECT_EQ(_fitxer_memoria_solucions_vardel(), QDir::toNativeSeparators(fitxer()));
    EXPECT_FALSE(QFile::exists(fitxer()));
#ifndef _WIN32
    // A FIFO with no writer would hold a plain read for ever.
    ASSERT_TRUE(QFile::remove(antic()));
    // mkfifo fails on a name that already exists, which is why the oversized file is removed just
    // before.
    ASSERT_EQ(::mkfifo(QFile::encodeName(antic()).constData(), 0600), 0);
    EXPECT_EQ(_fitxer_memoria_solucions_vardel(), QDir::toNativeSeparators(fitxer()));
    EXPECT_FALSE(QFile::exists(fitxer()));
#endif
}

// A confirmation and the window's line, each on its worker, wait out a backup or an antivirus
// scan that holds the memory for a moment.
TEST_F(MemoriaSolucions, UnaConfirmacioEsperaUnMomentUnFitxerQueUnAltreProgramaTe) {
    preparar(R"({"audio": {"titol": "No se sent res", "vegades": 2}})");
    {
        // Refuses one read fewer than the number of attempts, so the last attempt is the one that
        // gets through.
        proves::LecturaOcupadaUnMoment ocupada(u"vardel_solucions_memoria.json"_s, INTENTS_LECTURA_MAGATZEM - 1);
        plataforma::Substitucio<plataforma::Fitxers> sf(ocupada);
        bool desat = false;
        QString avis;
        std::thread treballador([&] { desat = _marcar_solucio_funcionada_vardel(u"audio"_s, u"No se sent res"_s, &avis); });
        // desat and avis are written by the thread through references, so they may be read only
        // after join.
        treballador.join();
        EXPECT_TRUE(desat) << avis.toStdString();
        EXPECT_TRUE(avis.isEmpty()) << avis.toStdString();
        EXPECT_GE(ocupada.refusades, 2);
    }
    EXPECT_EQ(al_disc()["audio"]["vegades"], 3);
    // A new object, to begin the refusals again for the line. The earlier block has already undone
    // its own substitution.
    proves::LecturaOcupadaUnMoment ocupada(u"vardel_solucions_memoria.json"_s, INTENTS_LECTURA_MAGATZEM - 1);
    plataforma::Substitucio<plataforma::Fitxers> sf(ocupada);
    QString avis;
    EXPECT_TRUE(_text_memoria_solucio_vardel(u"audio"_s, &avis)
                    .startsWith(u"Memòria: aquesta solució ja ens ha funcionat 3 vegada/es. Última: "_s));
    EXPECT_TRUE(avis.isEmpty()) << avis.toStdString();
    // The exact number shows that every attempt but the last was refused and that reading stopped
    // at the first success.
    EXPECT_EQ(ocupada.refusades, INTENTS_LECTURA_MAGATZEM - 1);
}

// A memory a confirmation would take past what a read takes is not written: the next read would
// set it aside, and every confirmation with it. The file stays as it was, readable.
TEST_F(MemoriaSolucions, UnaConfirmacioQueLaFariaMassaGranEsRefusaIElFitxerEsQueda) {
    // The size is reached in two saves: the first measures what the JSON adds around a title of
    // known length, the second stretches the title to land on the wanted size.
    ordered_json gran = ordered_json::object();
    gran["gran"] = {{"titol", std::string(1000, 'x')}, {"vegades", 1}};
    ASSERT_TRUE(_guardar_memoria_solucions_vardel(gran));
    // Asks the disk each time, so it follows every save. Each 'x' takes one byte in the file, so
    // lengthening the title by (limit - 200 - current size) characters makes the file exactly 200
    // bytes smaller than the limit.
    const auto mida = [&] { return static_cast<long long>(QFileInfo(fitxer()).size()); };
    // 200 bytes under the limit: less than a confirmation adds.
    gran["gran"]["titol"] = std::string(1000 + static_cast<std::size_t>(
                                                   static_cast<long long>(MIDA_MAXIMA_MEMORIA_SOLUCIONS) - 200 - mida()),
                                        'x');
    ASSERT_TRUE(_guardar_memoria_solucions_vardel(gran));
    // Checks that arithmetic before relying on it: with more room left, the confirmation below
    // would fit and the refusal would not be tested.
    ASSERT_EQ(mida(), static_cast<long long>(MIDA_MAXIMA_MEMORIA_SOLUCIONS) - 200);
    const QByteArray abans = llegir(fitxer());

    // The title passed below is 16 characters repeated 16 times, 256 in all, so it alone exceeds
    // the 200 bytes left.
    QString avis;
    // A record with a long title: more than 200 bytes.
    EXPECT_FALSE(_marcar_solucio_funcionada_vardel(u"audio"_s, u"No se sent res. "_s.repeated(16), &avis));
    EXPECT_EQ(avis, u"No s'ha pogut guardar la memòria de solucions: %1 passaria de 1.0 MB, el màxim que Vardel en "
                    "llegeix, i deixaria de poder-se llegir: no s'ha desat, i el fitxer s'ha deixat tal com era."_s
                        .arg(QDir::toNativeSeparators(fitxer())));
    EXPECT_EQ(llegir(fitxer()), abans);
    avis.clear();
    EXPECT_EQ(_text_memoria_solucio_vardel(u"gran"_s, &avis),
              u"Memòria: aquesta solució ja ens ha funcionat 1 vegada/es."_s);
    EXPECT_TRUE(avis.isEmpty()) << avis.toStdString();
    EXPECT_FALSE(QFile::exists(fitxer() + u".bad"_s));
}

// Shared by the child, which writes this many, and the parent, which counts them.
constexpr int CONFIRMACIONS_PER_COPIA = 50;

// The child: confirmations of problems of its own, one after another, in the data folder under
// VARDEL_FILL_DADES.
TEST(FillMemoria, DISABLED_Confirma) {
    // Set by the parent when it launches this process. Without it the test stops here, before it
    // could write to any other folder.
    const QString dades = qEnvironmentVariable("VARDEL_FILL_DADES");
    ASSERT_FALSE(dades.isEmpty());
    // Repeats the fixture's setup by hand because the fixture would make a new folder for each
    // process, and here both must write to the same one. The clock is left alone, as no date is
    // checked.
    proves::EntornFals entorn;
    entorn.windows = false;
    entorn.variables["LOCALAPPDATA"] = dades.toStdString();
    entorn.executable = (dades + u"/programa/lurvia_vardel"_s).toStdString();
    plataforma::Substitucio<plataforma::Entorn> se{entorn};
    const int copia = proves::index_fill();
    // Waits with everything prepared, so that both processes start confirming together and really
    // compete for the file.
    proves::esperar_senyal();
    for (int i = 0; i < CONFIRMACIONS_PER_COPIA; ++i) {
        QString avis;
        // The process index is part of the id, as in p0_7 and p1_7, so the two never raise the
        // same count and each record must end at 1.
        ASSERT_TRUE(_marcar_solucio_funcionada_vardel(u"p%1_%2"_s.arg(copia).arg(i), u"Problema"_s, &avis))
            << avis.toStdString();
    }
}

// Each confirmation reads the whole memory, changes it and writes it back. If two processes did so
// without taking turns, one would write over what the other had just added.
TEST_F(MemoriaSolucions, DuesCopiesAlhoraGuardenTotesLesConfirmacions) {
    proves::FillsProva fills(u"FillMemoria.DISABLED_Confirma"_s, 2, {{u"VARDEL_FILL_DADES"_s, dades.path()}});
    ASSERT_TRUE(fills.a_punt()) << fills.sortida();
    fills.comencar();
    EXPECT_TRUE(fills.acabar()) << fills.sortida();
    const ordered_json m = al_disc();
    // Two processes with 50 ids each give 100 records; a lost update would leave fewer.
    EXPECT_EQ(m.size(), 2u * CONFIRMACIONS_PER_COPIA);
    for (int copia = 0; copia < 2; ++copia) {
        for (int i = 0; i < CONFIRMACIONS_PER_COPIA; ++i) {
            const std::string clau = "p" + std::to_string(copia) + "_" + std::to_string(i);
            EXPECT_TRUE(m.contains(clau) && m[clau]["vegades"] == 1) << clau;
        }
    }
}

// The data folder moved, replaced by an older copy, or its link turned, at each step of a
// confirmation's turn: every confirmation acknowledged is in the memory the user's folder holds.
TEST(MemoriaCarpetaCanviada, CapConfirmacioReconegudaNoEsPerd) {
    QTemporaryDir dir;
    proves::MagatzemProvat m;
    // Gives nothing when the confirmation was acknowledged and a reason when it was refused. A
    // refusal without a notice gets a text of its own, so it cannot look like an empty reason.
    m.desar = [](int i) -> std::optional<QString> {
        QString avis;
        if (_marcar_solucio_funcionada_vardel(u"p%1"_s.arg(i), u"Problema"_s, &avis)) return std::nullopt;
        return avis.isEmpty() ? u"refusada sense motiu"_s : avis;
    };
    // Lists the numbers of the confirmations found in the given folder, read without the code
    // under test. A file that is absent or does not open gives an empty set.
    m.claus = [](const QString& dades) {
        std::set<int> claus;
        QFile f(dades + u"/"_s + QString::fromUtf8(NOM_FITXER_MEMORIA_SOLUCIONS));
        if (!f.open(QIODevice::ReadOnly)) return claus;
        // With exceptions off, invalid text gives a discarded value, which is not an object, so it
        // ends as an empty set instead of a throw.
        const ordered_json j = ordered_json::parse(f.readAll().toStdString(), nullptr, false);
        if (!j.is_object()) return claus;
        // Turns p12 back into 12. The length check comes first because stoi throws on the empty
        // text that a lone "p" would leave.
        for (const auto& [clau, valor] : j.items())
            if (clau.size() > 1 && clau[0] == 'p') claus.insert(std::stoi(clau.substr(1)));
        return claus;
    };
    proves::provar_carpeta_canviada(dir.path(), m);
}

}  // namespace
}  // namespace vardel
