/*
 * Checks the chain that turns CBS log text into a verdict: a line is classified and mined for
 * names, its date is parsed, dated lines are cut into sessions, and each session gets a criterion
 * before one of them is chosen to speak for the log. The early tests call the steps one at a time
 * with lines built in memory. The later ones read files, either through a temporary Windows folder
 * or through a small log written on the spot. Texts shown to the user are compared literally, so
 * rewording one means changing it here too.
 */
#include "health/cbs_sr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "comu/lector_windows.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"
#include "windows_temporal_cbs.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

// Puts the date first, where the date parser looks for it. Both values go in through one arg call,
// so a percent sign inside the text is not taken for a placeholder. Cases whose text already
// starts with [SR] end up carrying the marker twice, and their expected results hold for that
// form.
QString sr(const char* hora, const char* text) {
    return QStringLiteral("%1, Info                  CSI    00000006 [SR] %2")
        .arg(QString::fromLatin1(hora), QString::fromUtf8(text));
}

// A Windows folder in a temporary directory, the fake system folder inside it.

}  // namespace

TEST(CbsSr, ClassesDeLiniesReals) {
    struct Cas {
        const char* linia;
        const char16_t* classe;
    };
    // The first two rows carry two signals each: "Cannot repair" with "hash mismatch", and "Could
    // not reproject" with "corrupted". The failure class must win in both, so its test has to come
    // before the hash and corruption ones.
    const Cas casos[] = {
        {"[SR] Cannot repair member file [l:18{9}]\"img11.jpg\" of Microsoft-Windows-Shell-Wallpaper-Common, "
         "Version = 6.0.5720.0, pA = PROCESSOR_ARCHITECTURE_INTEL (0) in the store, hash mismatch",
         u"NO REPARABLE / FALLADA"},
        {"[SR] Could not reproject corrupted file \\??\\C:\\x.dll; source file in store is also corrupted",
         u"NO REPARABLE / FALLADA"},
        {"[SR] Hashes for file member \\SystemRoot\\WinSxS\\x\\CNBJ2530.DPB do not match actual file",
         u"HASH / NO COINCIDEIX"},
        // Corruption is tested before repair.
        {"[SR] Repairing corrupted file \\??\\C:\\WINDOWS\\System32\\x.dll from store", u"CORRUPCIÓ"},
        {"[SR] Repaired file \\SystemRoot\\WinSxS\\Temp\\x.dll by copying from backup",
         u"REPARACIÓ REGISTRADA"},
        {"[SR] Repairing 1 components", u"REPARACIÓ REGISTRADA"},
        {"[SR] Repairing 3 (0x00000003) components", u"REPARACIÓ REGISTRADA"},
        {"[SR] Found corrupt file but it is not corrupt any more; repaired file", u""},
        // A clean run's lines, also its closing ones, record no repair.
        {"[SR] Verifying 100 (0x00000064) components", u""},
        {"[SR] Beginning Verify and Repair transaction", u""},
        {"[SR] Verify complete", u""},
        {"[SR] Repairing 0 components", u""},
        {"[SR] Repair complete", u""},
        {"[SR] Verify and Repair Transaction completed. All files and registry keys listed in this "
         "transaction  "
         "have been successfully repaired",
         u""},
    };
    for (const Cas& c : casos) {
        const QString linia = sr("2023-03-29 16:01:03", c.linia);
        // An empty class means the line counts as no incident at all. "Repairing 0 components"
        // gives that while "Repairing 1 components" is a repair, so the number matters and not
        // just the verb.
        EXPECT_EQ(_classificar_linia_cbs_sr(linia).first, QString::fromUtf16(c.classe)) << c.linia;
    }
    // The second half of the pair is the severity, checked here for the failure class only.
    EXPECT_EQ(_classificar_linia_cbs_sr(sr("2023-03-29 16:01:03", "Cannot repair member file x")).second,
              QStringLiteral("alta"));
}

TEST(CbsSr, NomsDeFitxersIComponents) {
    struct Cas {
        const char* linia;
        const char* fitxer;
        const char* component;
    };
    const Cas casos[] = {
        {"[SR] Repairing corrupted file \\??\\C:\\WINDOWS\\System32\\x.dll from store",
         "C:\\WINDOWS\\System32\\x.dll from store", ""},
        {"[SR] Could not reproject corrupted file \\??\\C:\\x.dll; source file in store is also corrupted",
         "C:\\x.dll", ""},
        {"[SR] Cannot repair member file [l:18{9}]\"img11.jpg\" of Microsoft-Windows-Shell-Wallpaper-Common, "
         "Version = 6.0.5720.0",
         "img11.jpg", "Microsoft-Windows-Shell-Wallpaper-Common"},
        {"[SR] Cannot repair member file [l:10]'wuaueng.dll' of Microsoft-Windows-WindowsUpdateClient-Core, "
         "version "
         "10.0.19041.3636, arch amd64",
         "wuaueng.dll", "Microsoft-Windows-WindowsUpdateClient-Core"},
        {"[SR] Repairing corrupted file C:\\Windows\\inf\\netnb.inf, from store",
         "C:\\Windows\\inf\\netnb.inf", ""},
        {"[SR] Repaired file \\SystemRoot\\WinSxS\\Temp\\x.dll by copying from backup", "x.dll", ""},
        {"[SR] Verify complete", "", ""},
    };
    for (const Cas& c : casos) {
        const QString linia = sr("2023-03-29 16:01:03", c.linia);
        // Both extractors get the same line, so a row also proves that one of them stays empty
        // when only the other has something to find.
        EXPECT_EQ(_extreure_fitxer_cbs(linia), QString::fromUtf8(c.fitxer)) << c.linia;
        EXPECT_EQ(_extreure_component_cbs(linia), QString::fromUtf8(c.component)) << c.linia;
    }
}

TEST(CbsSr, DatesDeLinia) {
    // Leading blanks are allowed, and the shown form puts the day first.
    EXPECT_EQ(text_moment_cbs(_parse_cbs_sr_datetime(u"  2023-03-29 16:01:03, Info")),
              QStringLiteral("29/03/2023 16:01:03"));
    EXPECT_EQ(text_moment_cbs(_parse_cbs_sr_datetime(u"2023-03-29T06:01:03")),
              QStringLiteral("29/03/2023 06:01:03"));
    // The next three have the right shape but impossible values: month 13, 30 February and hour
    // 24. Matching digits is not enough; the moment must exist.
    EXPECT_FALSE(_parse_cbs_sr_datetime(u"2023-13-29 16:01:03, Info"));
    EXPECT_FALSE(_parse_cbs_sr_datetime(u"2023-02-30 16:01:03, Info"));
    EXPECT_FALSE(_parse_cbs_sr_datetime(u"2023-02-03 24:01:03, Info"));
    // A valid date further along the line does not count, since it may belong to the message
    // rather than to the entry.
    EXPECT_FALSE(_parse_cbs_sr_datetime(u"Info CSI 2023-02-03 10:01:03"));
    EXPECT_FALSE(_parse_cbs_sr_datetime(u"<date> <time>, Info CSI [SR] Verify complete"));
    EXPECT_EQ(text_moment_cbs(std::nullopt), QStringLiteral("—"));
}

TEST(CbsSr, GrupsPerBuitDeDeuMinuts) {
    // Exactly 600 s does not split; 601 s does; an undated line joins the current group and
    // the gap is measured between dated lines.
    const QStringList linies{
        sr("2026-12-14 10:00:00", "Beginning Verify and Repair transaction"),
        sr("2026-12-14 10:10:00", "Verify complete"),
        QStringLiteral("   continuation [SR] without a date"),
        sr("2026-12-14 10:20:01", "Beginning Verify and Repair transaction"),
        QStringLiteral("2026-12-14 10:25:00, Info CBS a line that is not [sr]"),
    };
    std::vector<LiniaCbs> v;
    for (const QString& l : linies) v.push_back({l, _parse_cbs_sr_datetime(l)});
    // Five lines go in and four come out. From 10:00:00 to 10:10:00 is 600 s and from there to
    // 10:20:01 is 601 s, hence sizes 3 and 1. The last line is only 299 s later, but its marker is
    // in lower case, so it joins no group.
    const auto grups = _agrupar_sessions_cbs_sr(v);
    ASSERT_EQ(grups.size(), 2u);
    EXPECT_EQ(grups[0].size(), 3u);
    EXPECT_EQ(grups[1].size(), 1u);

    // Fifteen groups: the oldest is dropped.
    QStringList quinze;
    // Days 01 to 15 at the same hour lie 24 hours apart, so each line opens a group of its own.
    for (int i = 0; i < 15; ++i)
        quinze << sr(qPrintable(QStringLiteral("2026-12-%1 10:00:00").arg(i + 1, 2, 10, QLatin1Char('0'))),
                     "Verify complete");
    const AnalisiCbsSr a = analitzar_linias_cbs_sr(quinze);
    EXPECT_EQ(a.group_count, 14);
    // Groups run from oldest to newest, so after the drop the front one is that of day 02.
    EXPECT_EQ(text_moment_cbs(a.groups.front().start), QStringLiteral("02/12/2026 10:00:00"));

    // No date at all: one group of the last 1,500 lines.
    QStringList sense_dates;
    for (int i = 0; i < 1600; ++i) sense_dates << QStringLiteral("[SR] Verifying %1 components").arg(i);
    const AnalisiCbsSr s = analitzar_linias_cbs_sr(sense_dates);
    ASSERT_EQ(s.group_count, 1);
    EXPECT_EQ(s.groups[0].total_lines, 1500);
    EXPECT_EQ(s.groups[0].lines.front(), QStringLiteral("[SR] Verifying 100 components"));
    EXPECT_FALSE(s.groups[0].start);
}

TEST(CbsSr, CriterisDelGrupIGrupTriat) {
    // The moments are left empty here, so the criterion cannot depend on them: a beginning
    // followed by "Verify complete" is enough for a good result.
    const GrupCbsSr be =
        _analitzar_grup_cbs_sr({{sr("2026-12-14 10:00:00", "Beginning Verify and Repair transaction"), {}},
                                {sr("2026-12-14 10:00:01", "Verify complete"), {}}});
    EXPECT_EQ(be.criterion, QStringLiteral("BÉ"));
    // The same beginning without a completion line is an unfinished run, not a good one.
    const GrupCbsSr incomplet =
        _analitzar_grup_cbs_sr({{sr("2026-12-14 10:00:00", "Beginning Verify and Repair transaction"), {}}});
    EXPECT_EQ(incomplet.criterion, QStringLiteral("INFO INCOMPLETA"));
    EXPECT_EQ(_analitzar_grup_cbs_sr({}).summary, QStringLiteral("Grup [SR] buit."));
    // A clean scannow is not a repair.
    const GrupCbsSr net = _analitzar_grup_cbs_sr({{sr("2026-12-14 10:00:00", "Verify complete"), {}},
                                                  {sr("2026-12-14 10:00:00", "Repairing 0 components"), {}},
                                                  {sr("2026-12-14 10:00:01", "Repair complete"), {}}});
    EXPECT_EQ(net.criterion, QStringLiteral("BÉ"));
    EXPECT_EQ(net.repair_actions, 0);
    // Two repairs whose paths differ only in the case of the file name, as Windows treats them
    // alike. Both count as actions, but the item list keeps one entry with the first spelling.
    const GrupCbsSr reparat = _analitzar_grup_cbs_sr(
        {{sr("2026-12-14 10:00:00",
             "Repaired file \\SystemRoot\\WinSxS\\Temp\\Foo.dll by copying from backup"),
          {}},
         {sr("2026-12-14 10:00:01",
             "Repaired file \\SystemRoot\\WinSxS\\Temp\\foo.dll by copying from backup"),
          {}}});
    EXPECT_EQ(reparat.criterion, QStringLiteral("INFORMATIU"));
    EXPECT_EQ(reparat.summary, QStringLiteral("Windows registra 2 acció(ns) de reparació en aquest grup."));
    EXPECT_EQ(reparat.items, QStringList{QStringLiteral("FITXER: Foo.dll")});

    // The newest group needing attention is chosen, not the last one.
    const QString fixt = QString::fromStdString(fixture(u"health/cbs_dues_passades.log"));
    // The fixture has Windows line ends; splitting on the pair keeps a stray carriage return out
    // of each line.
    const AnalisiCbsSr a = analitzar_linias_cbs_sr(fixt.split(QStringLiteral("\r\n")));
    ASSERT_EQ(a.group_count, 2);
    // Index 0 is the older of the two groups. The newer one is good, but it must not hide the
    // earlier failure, and the summary says so.
    EXPECT_EQ(a.selected_index, 0);
    EXPECT_EQ(a.recent_suspicious_groups, 1);
    EXPECT_EQ(a.criterion, QStringLiteral("VIGILAR"));
    EXPECT_EQ(a.summary,
              QStringLiteral("L'últim grup [SR] no mostra una incidència clara, però Vardel ha trobat un "
                             "grup recent anterior que sí que demana revisió."));
    const GrupCbsSr& g = a.groups[0];
    EXPECT_EQ(g.total_lines, 11);
    EXPECT_EQ(g.cannot_repair, 1);
    EXPECT_EQ(g.corruption, 1);
    EXPECT_EQ(g.hash_mismatch, 0);
    EXPECT_EQ(g.repair_actions, 2);
    // The sum of the counters above: 1 cannot repair + 1 corruption + 0 hash + 2 repairs.
    EXPECT_EQ(g.suspicious_count, 4);
    EXPECT_EQ(
        g.summary,
        QStringLiteral("1 línia(es) indiquen que Windows no ha pogut reparar o reproyectar algun element."));
    // The extra parentheses keep the macro from splitting the list at its commas. The bare name
    // and the full path differ as text, so both stay, files ahead of the component.
    EXPECT_EQ(g.items,
              (QStringList{QStringLiteral("FITXER: wuaueng.dll"),
                           QStringLiteral("FITXER: C:\\WINDOWS\\System32\\Wuaueng.dll from store"),
                           QStringLiteral("COMPONENT: Microsoft-Windows-WindowsUpdateClient-Core")}));
    EXPECT_EQ(text_moment_cbs(g.start), QStringLiteral("14/12/2026 10:00:02"));
    EXPECT_EQ(text_moment_cbs(g.end), QStringLiteral("14/12/2026 10:00:09"));
    EXPECT_EQ(a.groups[1].criterion, QStringLiteral("BÉ"));

    const AnalisiCbsSr buida =
        analitzar_linias_cbs_sr(QStringList{QStringLiteral("2026-12-14 10:00:00, Info CBS x")});
    // With no group there is nothing to point at: -1 must be tested before it is used as an index
    // into groups.
    EXPECT_EQ(buida.selected_index, -1);
    EXPECT_EQ(buida.criterion, QStringLiteral("INFO INCOMPLETA"));
    EXPECT_EQ(buida.summary,
              QStringLiteral("No s'han trobat línies [SR] d'SFC al fragment disponible del CBS.log."));
}

TEST(CbsSr, LecturaDelFitxerDeWindows) {
    WindowsTemporal w;
    w.escriure(fixture(u"health/cbs_dues_passades.log"));
    const LecturaCbsSr r = llegir_cbs_sfc_windows();
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(u'|').toStdString();
    // The path shown is the one read, from the folder Windows gives.
    EXPECT_EQ(r.path, w.ruta());
    EXPECT_EQ(r.analysis.group_count, 2);
    // The byte-order mark does not hide the first line's date.
    EXPECT_EQ(r.analysis.groups[0].lines.front(),
              QStringLiteral("2026-12-14 10:00:02, Info                  CSI    "
                             "00000006 [SR] Verifying 100 (0x00000064) components"));

    // With the file gone the same call reports an error. The analysis then stays at its defaults,
    // with an empty criterion, unlike a log that was read but held no [SR] line.
    std::remove(u8(w.ruta()).c_str());
    const LecturaCbsSr sense = llegir_cbs_sfc_windows();
    EXPECT_EQ(sense.errors, QStringList{QStringLiteral("No s'ha trobat CBS.log")});
    EXPECT_EQ(sense.analysis.group_count, 0);
    EXPECT_EQ(sense.analysis.criterion, QString());

    // The platform is checked before the file, which is still absent at this point. The flag is
    // set back because the FIFO case below needs a Windows environment again.
    w.entorn.windows = false;
    EXPECT_EQ(llegir_cbs_sfc_windows().errors, QStringList{NOMES_WINDOWS});
    w.entorn.windows = true;

#ifdef _WIN32
    // The skip leaves the test here; expectations checked above still count.
    GTEST_SKIP() << "Windows has no FIFOs in its file system: the FIFO case runs on Linux only";
#else
    // A FIFO in the log's place is refused without waiting for a writer.
    ASSERT_EQ(mkfifo(u8(w.ruta()).c_str(), 0600), 0);
    const LecturaCbsSr fifo = llegir_cbs_sfc_windows();
    ASSERT_EQ(fifo.errors.size(), 1);
    EXPECT_EQ(fifo.errors.front(),
              QStringLiteral("El CBS.log no és un fitxer normal; Vardel no l'ha llegit."));
#endif
}

TEST(CbsLog, CuaLimitadaPerLiniesIPerGuardades) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("CBS.log"));
    {
        // The inner scope closes the file, and so flushes it, before the tail is read.
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 10 lines, the even ones marked; no line end after the last one.
        for (int i = 0; i < 10; ++i) {
            f.write(QStringLiteral("2026-12-14 10:00:%1, Info CSI %2%3")
                        .arg(i, 2, 10, QLatin1Char('0'))
                        .arg(i % 2 == 0 ? QStringLiteral("[SR] ") : QString())
                        .arg(i)
                        .toUtf8());
            // Blanks and a carriage return before the line feed; the texts expected below have
            // neither, so the reader must trim line ends.
            if (i < 9) f.write("  \r\n");
        }
    }
    // The filter sees the raw bytes of a line and its parsed moment, and ignores the latter.
    const auto marcades = [](std::string_view l, const std::optional<MomentCbs>&) {
        return l.find("[SR]") != std::string_view::npos;
    };
    // The last 5 lines hold the marked lines 6 and 8; at most 1 is kept: the last.
    const CuaCbs cua = llegir_cua_cbs(ruta, 5, 1, marcades);
    EXPECT_TRUE(cua.error.isEmpty());
    // Counts the whole file, not the window of 5, and includes the last line although nothing ends
    // it.
    EXPECT_EQ(cua.linies_fitxer, 10u);
    ASSERT_EQ(cua.linies.size(), 1u);
    EXPECT_EQ(cua.linies[0].text, QStringLiteral("2026-12-14 10:00:08, Info CSI [SR] 8"));
    // The oldest moment belongs to the window, not to the kept lines: the last 5 are numbers 5 to
    // 9, and number 5 is unmarked.
    EXPECT_EQ(text_moment_cbs(cua.mes_antic), QStringLiteral("14/12/2026 10:00:05"));
    const CuaCbs totes = llegir_cua_cbs(ruta, 100, 100, marcades);
    ASSERT_EQ(totes.linies.size(), 5u);
    EXPECT_EQ(text_moment_cbs(totes.mes_antic), QStringLiteral("14/12/2026 10:00:00"));
    EXPECT_EQ(totes.linies.back().text, QStringLiteral("2026-12-14 10:00:08, Info CSI [SR] 8"));
}
