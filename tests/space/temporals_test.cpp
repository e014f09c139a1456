/*
 * Runs the measuring, previewing and cleaning of temporary-file locations against a machine laid
 * out by the fixture, with real files of chosen size and age. A typical test writes those files,
 * calls one or more of the three operations, then compares counts, messages and which files are
 * still on disk. Preview and cleaning often run over the same folder, because a location refused
 * by one must be refused by the other for the same reason. Folders closed with chmod are reopened
 * before the checks. The file `canari`, which lies outside Temp, is checked after runs that could
 * reach it through a link or a mount.
 */
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

#include "comu/format.h"
#include "space/neteja_temporals.h"
#include "space/seguretat_rutes.h"
#include "space/temporals.h"
#include "suport/espai_muntatge.h"
#include "suport/fixtures.h"
#include "suport/sense_dret_lectura.h"
#include "suport_temporals.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::e;
using proves::GanxoProva;
using proves::MaquinaTemporals;

// Read-only by the system's own rule: the mode bits here, the read-only attribute on Windows.
void nomes_lectura(const QString& ruta) {
    // A fatal assertion needs a function returning void and leaves just this helper, so the
    // calling test goes on even when the permissions could not be set.
    ASSERT_TRUE(QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

// Keeps the order of the locations and drops their paths, so a test can compare the whole sequence
// in one expectation.
QStringList noms(const std::vector<std::pair<QString, QString>>& llocs) {
    QStringList r;
    for (const auto& [nom, ruta] : llocs) r << nom;
    return r;
}

// The reference points into `files`, so the vector must outlive it; a caller that passes a
// temporary has to copy the row. An unknown name throws, which fails the test at once in place of
// checking the wrong row.
const FilaNetejaTemporal& fila(const std::vector<FilaNetejaTemporal>& files, const QString& nom) {
    for (const FilaNetejaTemporal& f : files) {
        if (f.name == nom) return f;
    }
    throw std::runtime_error("no row");
}

#ifndef _WIN32
// The system's text for a code, as the reasons quote it.
QString sistema_diu(int codi) {
    // Surrounding blanks and final full stops are cut because the expected messages close the
    // quotation themselves with ")."; a system text ending in "." would otherwise give "..).".
    QString text =
        QString::fromStdString(plataforma::text_error_sistema(static_cast<std::uint32_t>(codi))).trimmed();
    while (text.endsWith(u'.')) text.chop(1);
    return text;
}
#endif

using Temporals = MaquinaTemporals;

TEST_F(Temporals, LesSetUbicacionsEnOrdreSenseRepetirNiInventar) {
    const auto llocs = _llocs_temporals_vardel();
    // The order is part of the check: the indices 0, 1 and 4 used below rely on it.
    EXPECT_EQ(noms(llocs), (QStringList{u"TEMP usuari"_s, u"TEMP Windows"_s, u"CrashDumps"_s, u"WER en cua"_s,
                                        u"WER arxivat"_s, u"Minidumps Windows"_s, u"D3D Shader Cache"_s}));
    EXPECT_EQ(llocs[0].second, temp);
    EXPECT_EQ(llocs[1].second, windows + proves::nativa(u"/Temp"_s));
    EXPECT_EQ(llocs[4].second, program_data + proves::nativa(u"/Microsoft/Windows/WER/ReportArchive"_s));

    // TEMP pointing at the Windows folder's Temp: one location, the first name.
    temp_usuari.ruta_temp = e(windows + u"/Temp/"_s);
    // The two spellings differ by a final slash, so this also shows that duplicates are not told
    // apart by raw text. Seven locations become six.
    EXPECT_EQ(noms(_llocs_temporals_vardel()).count(), 6);
    EXPECT_FALSE(noms(_llocs_temporals_vardel()).contains(u"TEMP Windows"_s));

    // No LOCALAPPDATA: its two locations are left out; a path that is not absolute (the
    // Windows defaults here) is never resolved against the working folder.
    entorn.variables.erase("LOCALAPPDATA");
    // SystemRoot goes as well, so the locations under the Windows folder have to fall back on
    // their defaults.
    entorn.variables.erase("SystemRoot");
    temp_usuari.ruta_temp = "Temp";
#ifdef _WIN32  // there the defaults are absolute paths
    // Of the seven, CrashDumps and D3D Shader Cache go with LOCALAPPDATA and TEMP usuari goes
    // because "Temp" is relative, which leaves four.
    EXPECT_EQ(noms(_llocs_temporals_vardel()),
              (QStringList{u"TEMP Windows"_s, u"WER en cua"_s, u"WER arxivat"_s, u"Minidumps Windows"_s}));
#else
    // Here TEMP Windows and Minidumps Windows are lost too, as their defaults are not absolute
    // paths on this system: 7 - 2 - 1 - 2 = 2.
    EXPECT_EQ(noms(_llocs_temporals_vardel()), (QStringList{u"WER en cua"_s, u"WER arxivat"_s}));
#endif
}

TEST_F(Temporals, UnaCarpetaTemporalForaDelPerfilNoEsUbicacioIDiuPerQue) {
    const std::string motiu = "La carpeta temporal que dona Windows (C:\\Windows) no és dins del teu perfil";
    // An error from the source of the user's TEMP takes the place of a path: the location is left
    // out of the list, and the text is passed on word for word after the location's name.
    temp_usuari.error = motiu;
    EXPECT_FALSE(noms(_llocs_temporals_vardel()).contains(u"TEMP usuari"_s));
    const QString esperat = u"TEMP usuari: "_s + QString::fromStdString(motiu);
    EXPECT_TRUE(llegir_temporals_vardel().errors.contains(esperat));
    // The preview must give the same line as the reading, or a user about to clean would not learn
    // why the location is missing.
    EXPECT_TRUE(llegir_previsio_neteja_temporals(7).errors.contains(esperat));
    // Clearing the error is enough to bring the reading back to no errors, so nothing of the
    // earlier failure is kept between calls.
    temp_usuari.error.clear();
    EXPECT_TRUE(llegir_temporals_vardel().errors.isEmpty());
}

TEST_F(Temporals, MesuraPerEdatIGuardaElsDeuMesGrans) {
    // Sizes are powers of ten or otherwise distinct, so a wrong total tells which file was wrongly
    // counted or left out. The third argument is the age in days, the fourth a number of seconds
    // by which the file is newer.
    fitxer(temp + u"/vell.tmp"_s, 1000, 40);
    fitxer(temp + u"/just30.tmp"_s, 100, 30);     // exactly at the cut-off: old
    fitxer(temp + u"/quasi30.tmp"_s, 10, 30, 1);  // one second newer: not
    fitxer(temp + u"/set.tmp"_s, 1, 7);
    fitxer(temp + u"/nou.tmp"_s, 5, 1);
    // Twelve files of equal size, aged 2.00 to 2.11 days: more than fit in the top ten, so the
    // order among equals has to be settled by date.
    for (int i = 0; i < 12; ++i)
        fitxer(temp + u"/sub/igual%1.tmp"_s.arg(i, 2, 10, QChar(u'0')), 50, 2 + i * 0.01);
#ifndef _WIN32
    // The link leads to a folder with files of its own; following it would raise the count above
    // 17 and could bring outside paths into the top list.
    ASSERT_EQ(::symlink(e(documents).c_str(), e(temp + u"/enllac"_s).c_str()), 0);
#endif

    const LlocTemporal l = _escanejar_lloc_temporal(u"TEMP usuari"_s, temp);
    EXPECT_TRUE(l.exists);
    // Five files directly in Temp and twelve in the subfolder; the link adds neither a file nor,
    // as checked below, an error.
    EXPECT_EQ(l.files, 17);
    EXPECT_EQ(l.bytes, 1000 + 100 + 10 + 1 + 5 + 12 * 50);
    // 1000 + 100: the file aged exactly 30 days counts as old, and the one a second newer does
    // not.
    EXPECT_EQ(l.old30_bytes, 1100);
    // 1000 + 100 + 10 + 1: the limit of 7 days is inclusive too, so the figure for 7 days contains
    // the one for 30.
    EXPECT_EQ(l.old7_bytes, 1111);
    EXPECT_EQ(l.errors, 0);
    EXPECT_EQ(l.criterion, u"OPCIONAL"_s);
    // Seventeen files were seen but ten are kept: the ones of 1000 and 100 bytes, then eight of
    // the twelve of 50. The one of 10 bytes is pushed out, old as it is.
    ASSERT_EQ(l.top.size(), 10u);
    EXPECT_EQ(l.top[0].path, proves::nativa(temp + u"/vell.tmp"_s));
    EXPECT_EQ(l.top[1].path, proves::nativa(temp + u"/just30.tmp"_s));
    // Eight of the equal ones, newer first.
    EXPECT_EQ(l.top[2].path, proves::nativa(temp + u"/sub/igual00.tmp"_s));
    EXPECT_GT(l.top[2].mtime, l.top[3].mtime);
    EXPECT_FALSE(std::any_of(l.top.begin(), l.top.end(), [&](const FitxerTemporal& f) {
        return f.path.contains(u"canari"_s);
    })) << "a link is not followed";

    // A folder that is simply absent is a good result, not an incomplete one; an unreachable
    // folder is judged otherwise further on.
    const LlocTemporal absent = _escanejar_lloc_temporal(u"X"_s, base + u"/no_hi_es"_s);
    EXPECT_FALSE(absent.exists);
    EXPECT_EQ(absent.criterion, u"BÉ"_s);
#ifdef _WIN32
    // Placed last, so the checks above have already run on Windows; the skip just tells which case
    // was not covered there.
    GTEST_SKIP() << "the link that is not followed: " << proves::MOTIU_SENSE_ENLLACOS;
#endif
}

// A long measurement tells where it is as it goes (files and bytes so far, the folder being
// read), and stops when asked: the figures are then partial and said to be.
TEST_F(Temporals, LaMesuraDiuOnEsIEsPotAturar) {
    // Ten files beyond two full steps: they are measured but must not cause a further report.
    // Spreading them in folders of 300 makes the walk pass through several directories.
    for (int i = 0; i < 2 * FITXERS_PER_PROGRES + 10; ++i)
        fitxer(temp + u"/lot%1/f%2.tmp"_s.arg(i / 300).arg(i), 10, 40);
    std::vector<ProgresMesura> vistos;
    const LecturaTemporals completa = llegir_temporals_vardel([&](const ProgresMesura& p) { vistos.push_back(p); });
    std::vector<ProgresMesura> del_temp;
    // The callback hears about the other locations as well, so the reports for this one are picked
    // out before they are counted.
    for (const ProgresMesura& p : vistos)
        if (p.lloc == u"TEMP usuari") del_temp.push_back(p);
    // One report on entering the location, with zero files, then one for each full step of
    // FITXERS_PER_PROGRES; the ten left over give none.
    ASSERT_EQ(del_temp.size(), 3u);
    EXPECT_EQ(del_temp[0].fitxers, 0);
    EXPECT_EQ(del_temp[1].fitxers, FITXERS_PER_PROGRES);
    // Each file holds 10 bytes, so the bytes reported must match the files reported at that same
    // moment.
    EXPECT_EQ(del_temp[1].bytes, 10 * FITXERS_PER_PROGRES);
    EXPECT_EQ(del_temp[2].fitxers, 2 * FITXERS_PER_PROGRES);
    EXPECT_TRUE(del_temp[2].ruta.startsWith(proves::nativa(temp + u"/lot"_s))) << e(del_temp[2].ruta);
    EXPECT_TRUE(completa.errors.isEmpty());
    EXPECT_EQ(text_progres_mesura({u"TEMP usuari"_s, u"C:\\Temp"_s, 3138769, 2048}),
              u"Mesurant TEMP usuari · 3.138.769 fitxers · 2.0 KB · C:\\Temp"_s);

    // Stopped once the first count arrives.
    bool aturar = false;
    // The two callbacks share `aturar`: the progress one sets it and the other hands it to the
    // measurement. The report with zero files leaves it false, so at least one full step is
    // counted before the stop, and once set it stays set.
    const LecturaTemporals parcial = llegir_temporals_vardel(
        [&](const ProgresMesura& p) { aturar = aturar || p.fitxers > 0; }, [&] { return aturar; });
    ASSERT_FALSE(parcial.locations.empty());
    // TEMP usuari is the first location in the order, so finding it at the back shows that none
    // was appended after the stop.
    const LlocTemporal& l = parcial.locations.back();
    EXPECT_EQ(l.name, u"TEMP usuari"_s);
    EXPECT_LT(l.files, 2 * FITXERS_PER_PROGRES + 10);
    // What was counted before the stop is still judged; the partial state is told by `incomplete`
    // and by the general error, not by the criterion.
    EXPECT_EQ(l.criterion, u"OPCIONAL"_s);
    EXPECT_TRUE(l.incomplete.contains(u"Mesura aturada per l'usuari"_s)) << e(l.incomplete);
    EXPECT_EQ(parcial.errors, QStringList{u"Mesura aturada per l'usuari: les xifres són parcials."_s});
}

TEST_F(Temporals, UnaUbicacioQueNoEsPotLlistarEsInfoIncompletaAmbElMotiu) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    fitxer(temp + u"/nou.tmp"_s, 5, 1);
    // Mode 0 on the folder itself: its parent can still see that it exists, but its contents
    // cannot be listed.
    ASSERT_EQ(::chmod(e(temp).c_str(), 0), 0);
    LecturaTemporals r;
    std::vector<FilaNetejaTemporal> previsio;
    ResultatNetejaTemporals neteja;
    {
        // All three operations run under the same guard, so they meet the same refusal. Their
        // results are declared outside because the guard ends with this block, before the folder
        // is reopened.
        proves::SenseDretLectura sense;
        r = llegir_temporals_vardel();
        previsio = previsualitzar_neteja_temporals(30);
        neteja = executar_neteja_temporals_controlada({u"TEMP usuari"_s});
    }
    ::chmod(e(temp).c_str(), 0755);
    const LlocTemporal& l = r.locations.at(0);
    // Existing and readable are separate answers: the folder was found, so reporting it as absent
    // would be wrong.
    EXPECT_TRUE(l.exists);
    EXPECT_FALSE(l.readable);
    EXPECT_EQ(l.criterion, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(l.errors, 1);
    EXPECT_EQ(l.incomplete,
              u"No s'ha pogut llegir la carpeta (el sistema diu: "_s + sistema_diu(EACCES) + u")."_s);

    const FilaNetejaTemporal& f = fila(previsio, u"TEMP usuari"_s);
    // Being authorized depends on which folder it is and not on whether it can be listed, so the
    // row stays authorized with an error.
    EXPECT_TRUE(f.authorized);
    EXPECT_FALSE(f.readable);
    EXPECT_EQ(f.errors, 1);
    EXPECT_EQ(f.message,
              u"No s'ha pogut llegir la carpeta (el sistema diu: "_s + sistema_diu(EACCES) + u")."_s);
    ASSERT_EQ(neteja.locations.size(), 1u);
    // The cleaning gives the preview's message as its one error, with no second entry for the same
    // failure.
    EXPECT_EQ(neteja.locations[0].errors, QStringList{f.message});
    EXPECT_FALSE(neteja.locations[0].readable);
    EXPECT_TRUE(QFile::exists(temp + u"/nou.tmp"_s));
#endif
}

// A location out of reach is a failed reading with the system's words, never a clean "not
// there": nothing of it was counted, so it is never "BÉ".
TEST_F(Temporals, UnaUbicacioInabastableNoEsPrenPerAbsent) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    const QString no_llegida =
        u"No s'ha pogut llegir la carpeta (el sistema diu: "_s + sistema_diu(EACCES) + u")."_s;
    const QString temp_windows = windows + u"/Temp"_s;
    fitxer(temp_windows + u"/vell.tmp"_s, 100, 40);
    fitxer(temp + u"/vell.tmp"_s, 100, 40);
    fitxer(temp + u"/tancada/amagat.tmp"_s, 7, 90);
    // One row is one scan: the path to measure, the folder to close or the step to take first,
    // then the figures and words expected.
    struct Cas {
        const char* nom;
        QString ruta;
        QString tancada;                 // without permissions while it is read
        std::function<void()> preparar;  // done before, for good
        bool existeix;
        // False means that the reading failed. A folder that is really gone keeps it true, with no
        // errors, which is how the two cases are told apart.
        bool llegible;
        long long errors;
        long long fitxers;
        QString criteri;
        QString incompleta;
    };
    // The order of the rows matters: the last one removes the Windows Temp for good, so the rows
    // that close it or its parent must come first. With the parent closed the scan cannot even
    // confirm that the folder exists, hence false; with the folder itself closed it can, hence
    // true. A closed subfolder costs one error, while the one reachable file is still counted.
    const Cas casos[] = {
        {"la carpeta que la conté",
         temp_windows,
         windows,
         {},
         false,
         false,
         1,
         0,
         u"INFO INCOMPLETA"_s,
         no_llegida},
        {"la carpeta de la ubicació",
         temp_windows,
         temp_windows,
         {},
         true,
         false,
         1,
         0,
         u"INFO INCOMPLETA"_s,
         no_llegida},
        {"una subcarpeta",
         temp,
         temp + u"/tancada"_s,
         {},
         true,
         true,
         1,
         1,
         u"OPCIONAL"_s,
         u"1 subcarpeta(es) no s'han pogut llegir."_s},
        {"una carpeta que ja no hi és", temp_windows, QString(),
         [&] { ASSERT_TRUE(QDir(temp_windows).removeRecursively()); }, false, true, 0, 0, u"BÉ"_s, QString()},
    };
    for (const Cas& c : casos) {
        if (c.preparar) c.preparar();
        if (!c.tancada.isEmpty()) {
            ASSERT_EQ(::chmod(e(c.tancada).c_str(), 0), 0) << c.nom;
        }
        LlocTemporal l;
        {
            proves::SenseDretLectura sense;
            l = _escanejar_lloc_temporal(u"TEMP"_s, c.ruta);
        }
        // Reopened before the next row: with the Windows folder still closed, the second row would
        // fail for the first row's reason.
        if (!c.tancada.isEmpty()) ::chmod(e(c.tancada).c_str(), 0755);
        EXPECT_EQ(l.exists, c.existeix) << c.nom;
        EXPECT_EQ(l.readable, c.llegible) << c.nom;
        EXPECT_EQ(l.errors, c.errors) << c.nom;
        EXPECT_EQ(l.files, c.fitxers) << c.nom;
        EXPECT_EQ(l.criterion, c.criteri) << c.nom;
        EXPECT_EQ(l.incomplete, c.incompleta) << c.nom << ": " << e(l.incomplete);
    }
#endif
}

// What could not be listed is said, with the system's words, apart from what is simply not
// there: a count of a folder never read is no finding.
TEST_F(Temporals, LaPrevisioDiuQueNoHaPogutLlistarIPerQue) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    const QString sense_dret = u"(el sistema diu: "_s + sistema_diu(EACCES) + u")."_s;
    const QString no_llegida = u"No s'ha pogut llegir la carpeta "_s + sense_dret;
    const QString temp_windows = windows + u"/Temp"_s;
    fitxer(temp + u"/vell.tmp"_s, 100, 40);
    fitxer(temp + u"/tancada/amagat.tmp"_s, 7, 90);
    struct Cas {
        const char* nom;
        QString lloc;
        QString tancada;                 // without permissions while it is read
        std::function<void()> preparar;  // done before, for good
        bool autoritzada;
        bool llegible;
        QString missatge;
        // The preview's own list, where every entry starts with a path, for the location itself as
        // well as for a subfolder.
        QStringList llegits_no;
        // The cleaning's list differs: a failure of the whole location stands without its path,
        // and an absent folder is an entry here although the preview counts no error for it.
        QStringList errors_neteja;
    };
    // The rows build on each other. The second one is where the old file in Temp gets deleted,
    // since in the first its folder is closed. The last puts a file at the place of the Windows
    // Temp, which needs the row before it to have removed the folder.
    const Cas casos[] = {
        {"la carpeta de la ubicació",
         u"TEMP usuari"_s,
         temp,
         {},
         true,
         false,
         no_llegida,
         {temp + u": "_s + no_llegida},
         {no_llegida}},
        {"una subcarpeta",
         u"TEMP usuari"_s,
         temp + u"/tancada"_s,
         {},
         true,
         true,
         QString(),
         {temp + u"/tancada: no s'ha pogut llistar la carpeta "_s + sense_dret},
         {temp + u"/tancada: no s'ha pogut llistar la carpeta "_s + sense_dret}},
        // Out of reach is not "not there".
        {"la carpeta que la conté",
         u"TEMP Windows"_s,
         windows,
         {},
         false,
         false,
         no_llegida,
         {temp_windows + u": "_s + no_llegida},
         {no_llegida}},
        {"una carpeta que ja no hi és",
         u"TEMP Windows"_s,
         QString(),
         [&] { ASSERT_TRUE(QDir(temp_windows).removeRecursively()); },
         false,
         true,
         u"La carpeta no existeix."_s,
         {},
         {u"La carpeta no existeix."_s}},
        {"un fitxer on hi hauria la carpeta",
         u"TEMP Windows"_s,
         QString(),
         [&] { fitxer(temp_windows, 10, 90); },
         false,
         true,
         u"La carpeta no existeix."_s,
         {},
         {u"La carpeta no existeix."_s}},
    };
    for (const Cas& c : casos) {
        if (c.preparar) c.preparar();
        if (!c.tancada.isEmpty()) {
            ASSERT_EQ(::chmod(e(c.tancada).c_str(), 0), 0) << c.nom;
        }
        LecturaPrevisioNetejaTemporals previsio;
        ResultatNetejaTemporals neteja;
        {
            proves::SenseDretLectura sense;
            // The preview comes before the cleaning, so its row describes the folder before
            // anything in it is deleted.
            previsio = llegir_previsio_neteja_temporals(30);
            neteja = executar_neteja_temporals_controlada({c.lloc});
        }
        if (!c.tancada.isEmpty()) ::chmod(e(c.tancada).c_str(), 0755);
        // A reference into `previsio`, which lives until the end of this turn of the loop.
        const FilaNetejaTemporal& f = fila(previsio.rows, c.lloc);
        EXPECT_EQ(f.authorized, c.autoritzada) << c.nom;
        EXPECT_EQ(f.readable, c.llegible) << c.nom;
        EXPECT_EQ(f.message, c.missatge) << c.nom;
        EXPECT_EQ(f.read_errors, c.llegits_no) << c.nom << ": " << e(f.read_errors.join(u'|'));
        EXPECT_EQ(f.errors, c.llegits_no.size()) << c.nom;
        // Just a location that fails as a whole rises to the general list, under its name. A
        // closed subfolder stays in its row's `read_errors`, and an absent folder is told by the
        // row's message alone.
        EXPECT_EQ(previsio.errors, c.llegible ? QStringList{} : QStringList{c.lloc + u": "_s + c.missatge})
            << c.nom;
        ASSERT_EQ(neteja.locations.size(), 1u) << c.nom;
        EXPECT_EQ(neteja.locations[0].errors, c.errors_neteja) << c.nom;
        EXPECT_EQ(neteja.locations[0].readable, c.llegible) << c.nom;
    }
    EXPECT_TRUE(QFile::exists(temp + u"/tancada/amagat.tmp"_s));
    EXPECT_FALSE(QFile::exists(temp + u"/vell.tmp"_s)) << "what could be listed was cleaned";
#endif
}

// Where the environment or the disk makes a location too wide, nothing in it is deleted: each
// case holds an old file that must stay.
TEST_F(Temporals, LesUbicacionsMassaAmpliesONoAnomenadesTempEsRefusen) {
    proves::UnitatsAmbArrels unitats;
    // Makes an ordinary folder count as the root of a drive, so that rule can be tried without
    // touching a real one.
    unitats.mes = {e(base + u"/unitat"_s)};
    // Declared after `unitats`, so it is destroyed first and the replacement ends while the object
    // is still there. It holds for the whole test.
    plataforma::Substitucio<plataforma::Unitats> s(unitats);
    ASSERT_TRUE(QDir().mkpath(base + u"/perfil/Desktop"_s));
    ASSERT_TRUE(QDir().mkpath(base + u"/unitat"_s));
    ASSERT_TRUE(QDir().mkpath(base + u"/Dades"_s));
    ASSERT_TRUE(QDir().mkpath(temp + u"/real"_s));
    struct Cas {
        QString temp;
        QString motiu;
    };
    // Each path is what the environment would give as TEMP, with the start of the reason expected.
    // "AppData/.." must be seen as the profile itself, so the path is resolved before it is
    // judged. "Dades" breaks no other rule and is refused for its name alone.
    std::vector<Cas> casos = {
        {base + u"/unitat"_s, u"La ruta és l'arrel d'una unitat."_s},
        {base + u"/perfil"_s, u"La ruta és o conté la carpeta de l'usuari"_s},
        {documents, u"La ruta és o conté Documents"_s},
        {base + u"/perfil/Desktop"_s, u"La ruta és o conté l'Escriptori"_s},
        {base + u"/perfil/AppData/.."_s, u"La ruta és o conté la carpeta de l'usuari"_s},
        {base + u"/Dades"_s, u"La carpeta no es diu «Temp»"_s},
    };
#ifndef _WIN32
    // The link's name is not "Temp" either, yet the reason expected is the link, so that check has
    // to come before the one on the name.
    ASSERT_EQ(::symlink(e(temp + u"/real"_s).c_str(), e(base + u"/enllac_temp"_s).c_str()), 0);
    casos.push_back({base + u"/enllac_temp"_s, u"La carpeta arrel és un enllaç/reparse point"_s});
#endif
    for (const Cas& c : casos) {
        // The hash of the path's text gives each case its own file, even where two spellings lead
        // to the same folder, as with the profile and "AppData/..".
        const QString vell = c.temp + u"/vell_"_s + QString::number(qHash(c.temp)) + u".tmp"_s;
        fitxer(vell, 10, 90);
        // The environment has to agree with the path; otherwise the refusal would be for not
        // matching the authorized location, and the rule under test would not be reached.
        temp_usuari.ruta_temp = e(c.temp);
        const auto [ok, motiu] = _ruta_neteja_temporal_autoritzada(u"TEMP usuari"_s, c.temp);
        EXPECT_FALSE(ok) << e(c.temp);
        EXPECT_TRUE(motiu.startsWith(c.motiu)) << e(c.temp) << ": " << e(motiu);
        // Copied, not bound by reference: the vector returned by the preview is gone at the end of
        // this statement.
        const FilaNetejaTemporal f = fila(previsualitzar_neteja_temporals(30), u"TEMP usuari"_s);
        EXPECT_FALSE(f.authorized);
        // The 90-day-old file just written would be a candidate, so zero shows that a refused
        // location is not counted at all.
        EXPECT_EQ(f.files, 0);
        const ResultatNetejaTemporals r = executar_neteja_temporals_controlada({u"TEMP usuari"_s});
        ASSERT_EQ(r.locations.size(), 1u);
        EXPECT_EQ(r.deleted_files, 0);
        // The cleaning repeats the authorization's reason exactly, and a refused location still
        // gets its own entry in the result.
        EXPECT_EQ(r.locations[0].errors, QStringList{motiu});
        EXPECT_TRUE(QFile::exists(vell)) << e(vell);
    }
    EXPECT_TRUE(QFile::exists(canari));

    // The machine's own root, judged without walking it.
#ifdef _WIN32
    const QString arrel_maquina = u"C:\\"_s;
#else
    const QString arrel_maquina = u"/"_s;
#endif
    temp_usuari.ruta_temp = e(arrel_maquina);
    EXPECT_EQ(_ruta_neteja_temporal_autoritzada(u"TEMP usuari"_s, arrel_maquina).second,
              u"La ruta és l'arrel d'una unitat. Vardel no la netejarà."_s);
}

TEST_F(Temporals, LAutoritzacioNomesAcceptaLaRutaCalculadaPerAquellNom) {
    // The second path is a location Vardel does know, but under another name, so name and path
    // must agree. The third is another spelling of the right folder; an empty reason means it is
    // accepted.
    const struct {
        QString nom;
        QString ruta;
        QString motiu;
    } casos[] = {
        {u"CrashDumps"_s, local + u"/CrashDumps"_s, u"Ubicació no autoritzada per a neteja."_s},
        {u"TEMP usuari"_s, windows + u"/Temp"_s,
         u"La ruta no coincideix amb la ubicació autoritzada per Vardel."_s},
        {u"TEMP usuari"_s, temp + u"/../Temp"_s, u""_s},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(_ruta_neteja_temporal_autoritzada(c.nom, c.ruta).second, c.motiu) << e(c.ruta);
    }
    // Without LOCALAPPDATA no path can be worked out for this name, so even the path that was
    // right before is refused.
    entorn.variables.erase("LOCALAPPDATA");
    EXPECT_EQ(_ruta_neteja_temporal_autoritzada(u"D3D Shader Cache"_s, local + u"/D3DSCache"_s).second,
              u"Vardel no reconeix aquesta ubicació temporal."_s);
    // The path still matches its name; what is missing is the folder on disk, and that has a
    // reason of its own.
    QDir(windows + u"/Temp"_s).removeRecursively();
    EXPECT_EQ(_ruta_neteja_temporal_autoritzada(u"TEMP Windows"_s, windows + u"/Temp"_s).second,
              u"La carpeta no existeix."_s);
    // Membership goes by whole path components: the root counts as inside itself, while "Temp2" is
    // outside although its text begins with "Temp".
    EXPECT_TRUE(_dins_arrel_temporal(temp, temp + u"/a/b"_s));
    EXPECT_TRUE(_dins_arrel_temporal(temp, temp));
    EXPECT_FALSE(_dins_arrel_temporal(temp, temp + u"2"_s));
#ifdef _WIN32  // where "\\" is the separator
    EXPECT_TRUE(_dins_arrel_temporal(temp, temp + u"\\x"_s));
#else
    // Off Windows "Temp\x" is a neighbour of Temp, not a file in it.
    EXPECT_FALSE(_dins_arrel_temporal(temp, temp + u"\\x"_s));
#endif
    EXPECT_FALSE(_dins_arrel_temporal(temp, documents));
}

TEST_F(Temporals, LaPrevisioCompta) {
    // Two files pass the limit of 30 days, with 1000 + 20 = 1020 bytes; the one aged 2 days is
    // left out. The dump is old enough too, but lies in a protected location.
    fitxer(temp + u"/vell.tmp"_s, 1000, 40);
    fitxer(temp + u"/a/vell2.tmp"_s, 20, 31);
    fitxer(temp + u"/nou.tmp"_s, 5, 2);
    fitxer(local + u"/CrashDumps/bloqueig.dmp"_s, 500, 90);
#ifdef _WIN32  // no links nor closed folder there
    constexpr int enllacos = 0;
    constexpr int errors = 0;
    const std::vector<FilaNetejaTemporal> files = previsualitzar_neteja_temporals(30);
#else
    // What the links and the closed folder add on this system, kept in constants so that the
    // expectations below are the same for both branches.
    constexpr int enllacos = 2;
    constexpr int errors = 1;
    // One link to a folder and one to a file: each counts once as skipped, and neither adds files
    // or bytes.
    ASSERT_EQ(::symlink(e(documents).c_str(), e(temp + u"/carpeta_enllac"_s).c_str()), 0);
    ASSERT_EQ(::symlink(e(canari).c_str(), e(temp + u"/fitxer_enllac"_s).c_str()), 0);
    ASSERT_TRUE(QDir().mkpath(temp + u"/tancada"_s));
    fitxer(temp + u"/tancada/amagat.tmp"_s, 7, 90);
    // Closed after its file is written. That file is old, but it cannot be seen, so it shows up as
    // one error and not in the count.
    ASSERT_EQ(::chmod(e(temp + u"/tancada"_s).c_str(), 0), 0);
    std::vector<FilaNetejaTemporal> files;
    {
        proves::SenseDretLectura sense;
        files = previsualitzar_neteja_temporals(30);
    }
    ::chmod(e(temp + u"/tancada"_s).c_str(), 0755);
#endif
    // One row for each location, the protected ones included, so that the user can see why they
    // are not cleaned.
    ASSERT_EQ(files.size(), 7u);
    const FilaNetejaTemporal& t = fila(files, u"TEMP usuari"_s);
    EXPECT_TRUE(t.authorized);
    EXPECT_FALSE(t.is_protected);
    EXPECT_EQ(t.files, 2);
    EXPECT_EQ(t.bytes, 1020);
    EXPECT_EQ(t.links_skipped, enllacos);
    EXPECT_EQ(t.errors, errors);
    ASSERT_EQ(t.top.size(), 2u);
    EXPECT_EQ(t.top[0].path, proves::nativa(temp + u"/vell.tmp"_s));
    const FilaNetejaTemporal& c = fila(files, u"CrashDumps"_s);
    EXPECT_TRUE(c.is_protected);
    EXPECT_FALSE(c.authorized);
    // Zero in spite of the 500-byte dump aged 90 days: a protected location is not searched for
    // candidates.
    EXPECT_EQ(c.files, 0);
    EXPECT_EQ(c.message, u"Pot ser útil per diagnosticar bloquejos de programes."_s);
    EXPECT_TRUE(QFile::exists(temp + u"/vell.tmp"_s)) << "a preview deletes nothing";
#ifdef _WIN32
    GTEST_SKIP() << "the links and the closed folder: " << proves::MOTIU_SENSE_ENLLACOS;
#endif
}

TEST_F(Temporals, LaNetejaEsborraNomesElQueToca) {
    // Each file stands for one outcome: old and deletable, old in a nested folder, too new,
    // read-only, in use, protected location, and a second location that may be cleaned.
    fitxer(temp + u"/vell.tmp"_s, 1000, 40);
    fitxer(temp + u"/a/b/vell2.tmp"_s, 24, 31);
    fitxer(temp + u"/nou.tmp"_s, 5, 2);
    fitxer(temp + u"/nomes_lectura.tmp"_s, 30, 50);
    nomes_lectura(temp + u"/nomes_lectura.tmp"_s);
    fitxer(temp + u"/obert.tmp"_s, 40, 50);
    fitxer(local + u"/CrashDumps/bloqueig.dmp"_s, 500, 90);
    fitxer(local + u"/D3DSCache/cau.bin"_s, 64, 45);
#ifdef _WIN32
    // Held open without leave to delete it, as another program holds a file.
    QFile obert(temp + u"/obert.tmp"_s);
    ASSERT_TRUE(obert.open(QIODevice::ReadOnly));
    constexpr int enllacos = 0;  // Wine makes no symbolic links
#else
    constexpr int enllacos = 2;
    ASSERT_EQ(::symlink(e(documents).c_str(), e(temp + u"/carpeta_enllac"_s).c_str()), 0);
    ASSERT_EQ(::symlink(e(canari).c_str(), e(temp + u"/fitxer_enllac"_s).c_str()), 0);
    // The lock belongs to this open of the file, so another open conflicts with it even within the
    // same process. The descriptor is closed after the cleaning, since closing it earlier would
    // free the lock and the file could be deleted.
    const int fd = ::open(e(temp + u"/obert.tmp"_s).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
#endif

    // A protected location is asked for on purpose, and first, to show that it is dropped while
    // the order of the others is kept.
    const ResultatNetejaTemporals r =
        executar_neteja_temporals_controlada({u"CrashDumps"_s, u"TEMP usuari"_s, u"D3D Shader Cache"_s});
#ifdef _WIN32
    obert.close();
#else
    ::close(fd);
#endif
    EXPECT_EQ(r.selected, (QStringList{u"TEMP usuari"_s, u"D3D Shader Cache"_s}));
    ASSERT_EQ(r.locations.size(), 2u);
    const NetejaUbicacioTemporal& t = r.locations[0];
    // 1000 + 24 bytes deleted; the read-only file and the one in use fail with 30 + 40 = 70. Links
    // are counted apart and are not failures.
    EXPECT_EQ(t.deleted_files, 2);
    EXPECT_EQ(t.deleted_bytes, 1024);
    EXPECT_EQ(t.failed_files, 2);
    EXPECT_EQ(t.failed_bytes, 70);
    EXPECT_EQ(t.links_skipped, enllacos);
    EXPECT_EQ(t.errors.size(), 2);
    EXPECT_TRUE(t.errors.contains(proves::nativa(temp + u"/nomes_lectura.tmp"_s) +
                                  u": fitxer de només lectura; Vardel no el força."_s))
        << e(t.errors.join(u'|'));
    EXPECT_TRUE(
        t.errors.contains(proves::nativa(temp + u"/obert.tmp"_s) + u": el fitxer està en ús per un altre programa."_s));
    // The totals add the shader cache file: 2 + 1 files and 1024 + 64 = 1088 bytes.
    EXPECT_EQ(r.deleted_files, 3);
    EXPECT_EQ(r.deleted_bytes, 1088);
    EXPECT_EQ(r.failed_files, 2);
    EXPECT_FALSE(QFile::exists(temp + u"/vell.tmp"_s));
    EXPECT_FALSE(QFile::exists(temp + u"/a/b/vell2.tmp"_s));
    // The cleaning removes files and leaves their folders, even one that ends up empty.
    EXPECT_TRUE(QDir(temp + u"/a/b"_s).exists());
    EXPECT_TRUE(QFile::exists(temp + u"/nou.tmp"_s));
    EXPECT_TRUE(QFile::exists(temp + u"/nomes_lectura.tmp"_s));
    EXPECT_TRUE(QFile::exists(temp + u"/obert.tmp"_s));
    EXPECT_TRUE(QFile::exists(local + u"/CrashDumps/bloqueig.dmp"_s));
#ifndef _WIN32
    // The link itself stays as well, not just the file it leads to.
    EXPECT_TRUE(QFileInfo(temp + u"/fitxer_enllac"_s).isSymLink());
#endif
    EXPECT_TRUE(QFile::exists(canari));
    EXPECT_TRUE(r.free_before.has_value());
    EXPECT_TRUE(r.free_delta.has_value());
    EXPECT_FALSE(r.report_error.has_value());
    // The fixed part of the name is checked, since the rest depends on the moment of saving.
    EXPECT_TRUE(r.report_path.startsWith(proves::nativa(local + u"/LurviaVardel/neteja_temporals/neteja_temporals_"_s)))
        << e(r.report_path);
    EXPECT_TRUE(QFile::exists(r.report_path));
}

TEST_F(Temporals, UnaCarpetaCanviadaPerUnEnllacDurantLaNetejaDeixaElCanari) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_ENLLACOS;
#else
    fitxer(temp + u"/a/primer.tmp"_s, 10, 40);
    fitxer(temp + u"/b/segon.tmp"_s, 10, 40);
    GanxoProva ganxo;
    // Called from within the cleaning: it moves the real folder away and puts a link to Documents
    // in its place, so the folder changes between the start of the run and its end.
    ganxo.accio = [&](const std::string&) {
        // The swap is done once; on a later call the link is already there, and renaming again
        // would move the link.
        if (QFileInfo(temp + u"/b"_s).isSymLink()) return;
        ASSERT_TRUE(QDir().rename(temp + u"/b"_s, base + u"/b_apartada"_s));
        ASSERT_EQ(::symlink(e(documents).c_str(), e(temp + u"/b"_s).c_str()), 0);
    };
    plataforma::Substitucio<plataforma::GanxoEsborrat> s(ganxo);
    const ResultatNetejaTemporals r = executar_neteja_temporals_controlada({u"TEMP usuari"_s});
    // One file is deleted and "b" is counted as a skipped link. Its old file survives in the
    // folder moved aside, and nothing behind the link is touched.
    EXPECT_EQ(r.deleted_files, 1);
    EXPECT_EQ(r.locations.at(0).links_skipped, 1);
    EXPECT_TRUE(QFile::exists(canari));
    EXPECT_TRUE(QFile::exists(base + u"/b_apartada/segon.tmp"_s));
#endif
}

TEST_F(Temporals, UnMuntatgeEsUnaFullaIUnaUbicacioMuntadaEsRefusa) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_MUNTATGE;
#else
    // Old enough to be deleted if the cleaning entered the mount, so its survival is a real proof.
    const QString vell = documents + u"/vell.doc"_s;
    fitxer(vell, 10, 90);
    fitxer(temp + u"/propi.tmp"_s, 10, 90);
    QDir().mkpath(temp + u"/bm"_s);
    // Inside the private mount space each failed check returns its own number, from 10 to 15, so
    // that the comparison with 0 at the end shows which step broke. SENSE_MUNTATGE says that the
    // mount itself could not be made, which becomes a skip and not a failure.
    const int codi = proves::en_espai_de_muntatge_privat([&] {
        // Documents bind-mounted inside Temp: same device, another mount.
        if (!proves::muntar_enllac(e(documents), e(temp + u"/bm"_s))) return proves::SENSE_MUNTATGE;
        // One candidate, the file that really belongs to Temp. The mount counts as one skipped
        // link, although its device number is the same as its parent's.
        const FilaNetejaTemporal previsio = _escanejar_candidats_neteja_temporal(u"TEMP usuari"_s, temp);
        if (!previsio.authorized || previsio.files != 1 || previsio.links_skipped != 1) return 10;
        const NetejaUbicacioTemporal u = _netejar_ubicacio_temporal(u"TEMP usuari"_s, temp);
        if (u.deleted_files != 1 || u.links_skipped != 1) return 11;
        if (!QFile::exists(vell) || !QFile::exists(canari) || QFile::exists(temp + u"/propi.tmp"_s)) return 12;
        // The inner mount is undone first, so the next checks deal with a mounted root and nothing
        // else.
        if (::umount(e(temp + u"/bm"_s).c_str()) != 0) return 13;
        // The location itself a bind mount of Documents, under the right name.
        if (!proves::muntar_enllac(e(documents), e(temp))) return proves::SENSE_MUNTATGE;
        const auto [ok, motiu] = _ruta_neteja_temporal_autoritzada(u"TEMP usuari"_s, temp);
        if (ok || motiu != u"La carpeta arrel és un enllaç/reparse point i Vardel no la netejarà."_s) return 14;
        // Called directly after the refusal, to show that the cleaning asks for authorization
        // itself and does not rely on its caller having done so.
        const NetejaUbicacioTemporal refusada = _netejar_ubicacio_temporal(u"TEMP usuari"_s, temp);
        if (refusada.deleted_files != 0 || !QFile::exists(vell) || !QFile::exists(canari)) return 15;
        return 0;
    });
    if (codi == proves::SENSE_MUNTATGE) GTEST_SKIP() << proves::MOTIU_SENSE_MUNTATGE;
    EXPECT_EQ(codi, 0);
    // Checked again outside the private space, where the files are seen without any mount in
    // between.
    EXPECT_TRUE(QFile::exists(vell));
    EXPECT_TRUE(QFile::exists(canari));
#endif
}

TEST_F(Temporals, MoltsFitxersQueNoEsDeixenEsborrarGuardenCentErrors) {
    // One byte each, so the failed files and the failed bytes must both come to 150.
    for (int i = 0; i < 150; ++i) {
        const QString r = temp + u"/ro%1.tmp"_s.arg(i, 3, 10, QChar(u'0'));
        fitxer(r, 1, 40);
        nomes_lectura(r);
    }
    const ResultatNetejaTemporals r = executar_neteja_temporals_controlada({u"TEMP usuari"_s});
    EXPECT_EQ(r.failed_files, 150);
    EXPECT_EQ(r.failed_bytes, 150);
    // The counters go on past the limit: the texts stop at 100, while `failed_files` still tells
    // the full number.
    EXPECT_EQ(r.locations.at(0).errors.size(), 100);
    const QStringList linies = _linies_informe_neteja_temporals(r);
    // The report shortens the list once more: of the 100 texts kept, 20 are written.
    EXPECT_EQ(
        std::count_if(linies.begin(), linies.end(), [](const QString& l) { return l.startsWith(u"  • "_s); }),
        20);
}

// A folder that could not be listed is never lost behind the hundred files that would not go.
TEST_F(Temporals, UnaCarpetaQueNoEsPotLlistarNoEsPerdDarrereElsFitxers) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    for (int i = 0; i < 150; ++i) {
        const QString r = temp + u"/ro%1.tmp"_s.arg(i, 3, 10, QChar(u'0'));
        fitxer(r, 1, 40);
        nomes_lectura(r);
    }
    // Listed after every "ro" file.
    fitxer(temp + u"/tancada/amagat.tmp"_s, 7, 90);
    // Closed once all the files are in place; from here on its contents can be neither listed nor
    // deleted.
    ASSERT_EQ(::chmod(e(temp + u"/tancada"_s).c_str(), 0), 0);
    ResultatNetejaTemporals r;
    {
        proves::SenseDretLectura sense;
        r = executar_neteja_temporals_controlada({u"TEMP usuari"_s});
    }
    ::chmod(e(temp + u"/tancada"_s).c_str(), 0755);
    const QString tancada = temp + u"/tancada: no s'ha pogut llistar la carpeta (el sistema diu: "_s +
                            sistema_diu(EACCES) + u")."_s;
    const QStringList& errors = r.locations.at(0).errors;
    // 100 texts for files plus one for the folder: the folder's error does not use up a place
    // within the limit, and it is put first.
    EXPECT_EQ(errors.size(), 101);
    EXPECT_EQ(errors.value(0), tancada);
    EXPECT_EQ(r.failed_files, 150);
    EXPECT_TRUE(r.locations.at(0).readable);
    const QStringList linies = _linies_informe_neteja_temporals(r);
    // The report prints just the first errors, so the folder has to be at the head of the list to
    // appear there at all.
    const qsizetype primers = linies.indexOf(u"Primers errors:"_s);
    ASSERT_GE(primers, 0);
    EXPECT_EQ(linies.value(primers + 1), u"  • "_s + tancada);
    EXPECT_TRUE(QFile::exists(temp + u"/tancada/amagat.tmp"_s));
#endif
}

TEST_F(Temporals, LInformeLiniaALinia) {
    // The clock gives the file name, 09:05:03, while the line "Data" comes from the result's own
    // timestamp, 09:05:00; the three seconds between them show which is used where.
    rellotge.moment = QDateTime(QDate(2026, 5, 1), QTime(9, 5, 3));
    // Filled by hand, with no cleaning behind it, so every figure in the text is known beforehand.
    // The totals are set on their own as well, apart from those of the location.
    ResultatNetejaTemporals r;
    r.timestamp = u"2026-05-01T09:05:00"_s;
    r.days = 30;
    r.selected = {u"TEMP usuari"_s};
    NetejaUbicacioTemporal u;
    u.name = u"TEMP usuari"_s;
    u.path = temp;
    u.deleted_files = 3;
    u.deleted_bytes = 2048;
    u.failed_files = 1;
    u.failed_bytes = 10;
    u.links_skipped = 2;
    u.errors = {u"x.tmp: el fitxer està en ús per un altre programa."_s};
    r.locations.push_back(u);
    r.deleted_files = 3;
    r.deleted_bytes = 2048;
    r.failed_files = 1;
    r.failed_bytes = 10;
    // A negative change must keep its sign and still be scaled: -1536 / 1024 gives "-1.5 KB".
    r.free_delta = -1536;
    const QString ruta = guardar_informe_neteja_temporals(r);
    EXPECT_EQ(QFileInfo(ruta).fileName(), u"neteja_temporals_20260501_090503.txt"_s);
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray dades = f.readAll();
    // The bytes are checked before they are split into lines, because a final line break or a
    // UTF-8 byte order mark might not be noticed in the comparison of lines.
    EXPECT_FALSE(dades.endsWith('\n'));
    EXPECT_FALSE(dades.startsWith("\xEF\xBB\xBF"));
    // The whole text in order, blank lines included, so adding, dropping or moving a line of the
    // report means changing this list.
    const QStringList esperades{
        u"LURVIA VARDEL — NETEJA CONTROLADA DE TEMPORALS"_s,
        QString(64, u'='),
        u"Data: 2026-05-01T09:05:00"_s,
        u"Antiguitat mínima: 30 dies"_s,
        QString(),
        u"RESULTAT GLOBAL"_s,
        QString(16, u'-'),
        u"Fitxers eliminats: 3"_s,
        u"Mida eliminada segons fitxers: 2.0 KB"_s,
        u"Fitxers no eliminats: 1"_s,
        u"Mida no eliminada: 10.0 B"_s,
        u"Canvi d'espai lliure del disc durant l'operació: -1.5 KB"_s,
        u"AVÍS: la neteja ha tingut errors; vegeu-los a cada ubicació."_s,
        QString(),
        u"UBICACIONS"_s,
        QString(10, u'-'),
        u"Lloc: TEMP usuari"_s,
        u"Ruta: "_s + temp,
        u"Eliminats: 3 · 2.0 KB"_s,
        u"No eliminats: 1"_s,
        u"Enllaços/reparse ignorats: 2"_s,
        u"Primers errors:"_s,
        u"  • x.tmp: el fitxer està en ús per un altre programa."_s,
        QString(),
        u"IMPORTANT:"_s,
        u"Vardel només ha intentat eliminar fitxers de més de 30 dies dins de rutes temporals autoritzades."_s,
        u"No ha seguit junctions, symlinks ni altres reparse points."_s,
        u"No ha netejat CrashDumps, Minidumps de Windows ni WER pendent."_s,
    };
    EXPECT_EQ(proves::linies_informe(dades), esperades);

    // Nothing selected: still a report, with zero counts and no locations; no free-space line.
    const ResultatNetejaTemporals buit = executar_neteja_temporals_controlada({u"Minidumps Windows"_s});
    EXPECT_TRUE(buit.selected.isEmpty());
    EXPECT_FALSE(buit.free_delta.has_value());
    const QStringList linies = _linies_informe_neteja_temporals(buit);
    EXPECT_FALSE(
        std::any_of(linies.begin(), linies.end(), [](const QString& l) { return l.startsWith(u"Canvi"_s); }));
    // The warning depends on there having been errors; a run with nothing to do has none.
    EXPECT_FALSE(linies.contains(u"AVÍS: la neteja ha tingut errors; vegeu-los a cada ubicació."_s));
}

TEST_F(Temporals, UnInformeQueNoEsPotDesarNoDesfaLaNeteja) {
    fitxer(temp + u"/vell.tmp"_s, 10, 40);
    // The data folder's place is taken by a file.
    ASSERT_TRUE(QDir().mkpath(local + u"/LurviaVardel"_s));
    // With a file where the report folder should be, the folder cannot be created and the saving
    // fails, while the cleaning itself has nothing in its way.
    QFile bloqueig(local + u"/LurviaVardel/neteja_temporals"_s);
    ASSERT_TRUE(bloqueig.open(QIODevice::WriteOnly));
    bloqueig.close();
    const ResultatNetejaTemporals r = executar_neteja_temporals_controlada({u"TEMP usuari"_s});
    // The deletion is still counted: a failed report is told in `report_error`, with an empty
    // path, and does not turn the cleaning into a failure.
    EXPECT_EQ(r.deleted_files, 1);
    EXPECT_TRUE(r.report_path.isEmpty());
    // Fatal on purpose, since the next line reads the value and must not do so when there is none.
    ASSERT_TRUE(r.report_error.has_value());
    EXPECT_FALSE(r.report_error->isEmpty());
}

}  // namespace
}  // namespace vardel
