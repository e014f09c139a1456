#include "health/cbs_complet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "comu/lector_windows.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"
#include "suport_salut.h"
#include "windows_temporal_cbs.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

QString linia(const char* hora, const char* text) {
    return QStringLiteral("%1, %2").arg(QString::fromLatin1(hora), QString::fromUtf8(text));
}

MomentCbs moment(const char* text) {
    return *moment_linia_cbs(std::string_view(text));
}

}  // namespace

TEST(CbsComplet, ClassesDeLiniesReals) {
    struct Cas {
        const char* text;
        const char16_t* classe;
    };
    const Cas casos[] = {
        // Benign, routine and a clean run's closing lines.
        {"Info                  CSI    00000007 [SR] Verify complete", u""},
        {"Info                  CSI    00000214 [SR] Beginning Verify and Repair transaction", u""},
        {"Info                  CSI    00000213 [SR] Repairing 0 components", u""},
        {"Info                  CSI    00000215 [SR] Repair complete", u""},
        {"Info                  CBS    TiWorker: Client requests SFP repair object.", u""},
        // "No corruption" and zero counts are tested before the failure patterns.
        {"Info                  CBS    No component store corruption detected.", u""},
        {"Info                  CBS    Total Detected Corruption:\t0", u""},
        {"Info                  CBS    Count of times corruption detected: 0", u""},
        {"Info                  CBS    Seconds between corruption and repair: -1", u""},
        {"Info                  CSI    0000000b@2020/2/5:00:18:03.653 Starting corruption detection "
         "(InnerFlags=5)",
         u""},
        {"Info                  CBS    Client specifies store corruption detect and repair.", u""},
        // The routine package open failure is a warning at most.
        {"Info                  CBS    Failed to internally open package. [HRESULT = 0x800f0805 - "
         "CBS_E_INVALID_PACKAGE]",
         u"ERROR / AVÍS CBS"},
        {"Info                  CBS    Failed to resolve package 'Package_for_KB5001' [HRESULT = 0x800f0805 "
         "- "
         "CBS_E_INVALID_PACKAGE]",
         u"ERROR / AVÍS CBS"},
        {"Info                  CBS    Count of times corruption detected: 2", u"FALLADA / NO REPARABLE"},
        {"Info                  CSI    00000145 [SR] Cannot repair member file [l:18{9}]\"img11.jpg\" of "
         "Microsoft-Windows-Shell-Wallpaper-Common, Version = 6.0.5720.0",
         u"FALLADA / NO REPARABLE"},
        {"Info                  CSI    0000000c Hashes for file member "
         "\\SystemRoot\\WinSxS\\amd64_prncacla.inf\\"
         "Amd64\\CNBJ2530.DPB do not match actual file [l:36{18}]\"Amd64\\CNBJ2530.DPB\" :",
         u"HASH / NO COINCIDEIX"},
        {"Info                  CSI    0000000f@2020/2/5:00:51:01.192 Corruption detection complete. "
         "numCorruptions "
         "= 3, Disp = 1.",
         u"CORRUPCIÓ"},
        {"Info                  CBS    Repr: CSI meta data corruption found, will commit repair transaction "
         "if repair "
         "is asked.",
         u"CORRUPCIÓ"},
        // Routine lines of every clean run and of a store repair.
        {"Info                  CSI    0000008d Warning: Overlap: Directory "
         "\\??\\C:\\Windows\\System32\\drivers\\"
         "en-US\\ is owned twice or has its security set twice",
         u""},
        {"Info                  CBS    Client specifies manual store corruption detect or repair.", u""},
        {"Info                  CSI    0000000a StoreCorruptionRepair transaction begun. WcpVersion: "
         "[l:36]'10.0.19041.3636 (WinBuild.160101.0800)'.",
         u""},
        {"Info                  CSI    00000014 StoreCorruptionRepair transaction completed.", u""},
        {"Info                  CBS    Ensure CBS corruption flag is clear", u""},
        // A finished repair clears the corruption markers, also those never set.
        {"Info                  CBS    Failed to clear CorruptionDetectedDuringAcr [HRESULT = 0x80070002 - "
         "ERROR_FILE_NOT_FOUND]",
         u""},
        {"Info                  CBS    Failed to delete current corruption first found value. [HRESULT = "
         "0x80070490 - ERROR_NOT_FOUND]",
         u""},
        {"Info                  CBS    Failed getting last corruption first found time [HRESULT = 0x80070490 - "
         "ERROR_NOT_FOUND]",
         u""},
        {"Info                  CBS    Clearing CorruptionDetectedDuringAcr", u""},
        // A marker that could not be cleared for another reason is a warning, no finding.
        {"Info                  CBS    Failed to clear CorruptionDetectedDuringAcr [HRESULT = 0x80070005 - "
         "E_ACCESSDENIED]",
         u"ERROR / AVÍS CBS"},
        {"Info                  CBS    Mismatched locale, skip feature: "
         "Microsoft-Windows-LanguageFeatures-Basic-ca-es-Package~31bf3856ad364e35~amd64~~10.0.19041.1",
         u""},
        // What a repair fixed is a repair; what it could not fix, a failure.
        {"Info                  CSI    00000013 All CSI corruption was fixed", u"REPARACIÓ / CSI"},
        {"(p)\tCSI Payload Corrupt (w)\t(Fixed)\tamd64_microsoft-windows-foo_31bf3856ad364e35\\foo.dll",
         u"REPARACIÓ / CSI"},
        {"(p)\tCSI Payload Corrupt\t\t\tamd64_prncacla.inf_31bf3856ad364e35\\Amd64\\CNBJ2530.DPB",
         u"CORRUPCIÓ"},
        {"Info                  CBS    Failed to repair store. [HRESULT = 0x800f081f - CBS_E_SOURCE_MISSING]",
         u"FALLADA / NO REPARABLE"},
        {"Error                 CBS    Failed to load the package foo.mum", u"ERROR / AVÍS CBS"},
        {"Info                  CBS    Failed to write store corruption detect and repair start event. "
         "[HRESULT = "
         "0x80070008 - ERROR_NOT_ENOUGH_MEMORY]",
         u"ERROR / AVÍS CBS"},
        {"Info                  CSI    00000008 [SR] Repairing 1 components", u"REPARACIÓ / CSI"},
        {"Info                  CBS    Exec: Manual Repair feasibility evaluation, continue on download "
         "evaluation.",
         u"REPARACIÓ / CSI"},
        {"Info                  CBS    Loaded Servicing Stack v10.0.19041.2664 with Core: cbscore.dll", u""},
    };
    for (const Cas& c : casos) {
        const QString l = linia("2023-03-29 16:01:03", c.text);
        EXPECT_EQ(_classificar_linia_cbs_completa(l).first, QString::fromUtf16(c.classe)) << c.text;
    }
}

TEST(CbsComplet, NomsDElements) {
    struct Cas {
        const char* text;
        const char* element;
    };
    const Cas casos[] = {
        {"Error                 CBS    Failed to load the package foo.mum",
         "Error                 CBS    Failed to load the package foo.mum"},
        {"Info CSI Cannot repair member file [l:18{9}]\"img11.jpg\" of X", "img11.jpg"},
        {"Info CSI Hashes for file member [l:10]'wuaueng.dll' do not match.", "wuaueng.dll"},
        // Unlike the [SR] rule, no word boundary: a name inside a longer word is found.
        {"Info CBS Failed on foo.catalog", "Info CBS Failed on foo.cat"},
        {"Info CBS Failed to resolve package: Package_for_RollupFix~31bf3856ad364e35~amd64~~19041.1, rest",
         "Package_for_RollupFix~31bf3856ad364e35~amd64~~19041.1"},
        {"Info CBS Warning: component: Microsoft-Windows-Foo, version", "Microsoft-Windows-Foo"},
        {"Info CBS Warning: nothing to name", ""},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(_extreure_possible_element_cbs(linia("2023-03-29 16:01:03", c.text)),
                  QString::fromUtf8(c.element))
            << c.text;
    }
}

TEST(CbsComplet, FrangesAmbMarge) {
    const RegistreCbs r = RegistreCbs::de_text({
        linia("2026-12-14 09:00:00", "Info CBS the oldest line"),
        linia("2026-12-14 09:59:14", "Info CBS Warning: 46 s before"),
        linia("2026-12-14 09:59:15", "Info CBS Warning: 45 s before"),
        linia("2026-12-14 10:00:00", "Info CSI [SR] Beginning Verify and Repair transaction"),
        QStringLiteral("   Expected: {l:32} Found: {l:32} corrupt continuation without a date"),
        linia("2026-12-14 10:00:10", "Info CSI [SR] Verify complete"),
        linia("2026-12-14 10:00:55", "Info CBS Warning: 45 s after"),
        linia("2026-12-14 10:00:56", "Info CBS Warning: 46 s after"),
    });
    const FranjaCbs f =
        analitzar_cbs_finestra(r, moment("2026-12-14 10:00:00"), moment("2026-12-14 10:00:10"), 45);
    EXPECT_EQ(text_moment_cbs(f.window_start), QStringLiteral("14/12/2026 09:59:15"));
    EXPECT_EQ(text_moment_cbs(f.window_end), QStringLiteral("14/12/2026 10:00:55"));
    ASSERT_EQ(f.lines.size(), 4);
    EXPECT_TRUE(f.lines.front().contains(QStringLiteral("45 s before")));
    EXPECT_TRUE(f.lines.back().contains(QStringLiteral("45 s after")));
    EXPECT_EQ(f.counts.avis, 2);
    EXPECT_EQ(f.criterion, QStringLiteral("INFORMATIU"));
    EXPECT_EQ(f.summary,
              QStringLiteral("Hi ha 2 error(s)/avís(os) CBS a la mateixa franja, però Vardel no els "
                             "classifica automàticament com a corrupció d'SFC."));

    // Margin 0: both ends inclusive.
    const FranjaCbs zero =
        analitzar_cbs_finestra(r, moment("2026-12-14 10:00:00"), moment("2026-12-14 10:00:10"), 0);
    EXPECT_EQ(zero.lines.size(), 2);
    EXPECT_EQ(zero.criterion, QStringLiteral("BÉ"));

    const FranjaCbs sense = analitzar_cbs_finestra(r, std::nullopt, moment("2026-12-14 10:00:10"));
    EXPECT_EQ(sense.criterion, QStringLiteral("INFO INCOMPLETA"));
    EXPECT_EQ(sense.summary, QStringLiteral("La franja d'SFC no té hora vàlida."));
    EXPECT_FALSE(sense.window_start);

    // A span older than the tail read is not covered: never "BÉ".
    const FranjaCbs antiga =
        analitzar_cbs_finestra(r, moment("2026-12-14 08:59:59"), moment("2026-12-14 09:00:30"));
    EXPECT_EQ(antiga.criterion, QStringLiteral("INFO INCOMPLETA"));
    EXPECT_EQ(antiga.summary,
              QStringLiteral("La franja d'SFC comença abans de la línia més antiga llegida del "
                             "CBS.log; el fragment llegit no la cobreix sencera."));
    // A span inside the tail where the log wrote nothing holds no sign of a problem.
    const FranjaCbs buida =
        analitzar_cbs_finestra(r, moment("2026-12-14 09:30:00"), moment("2026-12-14 09:30:30"));
    EXPECT_TRUE(buida.lines.isEmpty());
    EXPECT_EQ(buida.criterion, QStringLiteral("BÉ"));
}

TEST(CbsComplet, UnRegistreQueTornaEnrereEsTallaIgual) {
    // A clock set back writes older moments later: spans still come out in log order.
    const RegistreCbs r = RegistreCbs::de_text({
        linia("2026-12-14 10:00:00", "Info CBS a"),
        linia("2026-12-14 10:00:30", "Info CBS b"),
        linia("2026-12-14 09:59:50", "Info CBS c"),
        linia("2026-12-14 10:00:05", "Info CBS d"),
        linia("2026-12-14 11:00:00", "Info CBS e"),
    });
    const FranjaCbs f =
        analitzar_cbs_finestra(r, moment("2026-12-14 09:59:55"), moment("2026-12-14 10:00:10"), 0);
    EXPECT_EQ(f.lines, (QStringList{linia("2026-12-14 10:00:00", "Info CBS a"),
                                    linia("2026-12-14 10:00:05", "Info CBS d")}));
    EXPECT_EQ(text_moment_cbs(r.mes_antic()), QStringLiteral("14/12/2026 09:59:50"));
}

TEST(CbsComplet, LecturaUnCopPerTotesLesFranges) {
    WindowsTemporal w;
    w.escriure(fixture(u"health/cbs_dues_passades.log"));
    const LecturaCbsSr sr = llegir_cbs_sfc_windows();
    ASSERT_EQ(sr.analysis.group_count, 2);
    std::vector<GrupCbsSr> grups = sr.analysis.groups;
    grups.insert(grups.begin() + 1, GrupCbsSr{});  // a group without moments is skipped
    const LecturaCbsComplet c = llegir_cbs_complet_franjes_windows(grups);
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join(u'|').toStdString();
    EXPECT_EQ(c.path, w.ruta());
    ASSERT_EQ(c.windows.size(), 2u);
    EXPECT_EQ(c.windows[0].group_index, 0);
    EXPECT_EQ(c.windows[1].group_index, 1);

    const FranjaCbs& danyada = c.windows[0];
    EXPECT_EQ(text_moment_cbs(danyada.window_start), QStringLiteral("14/12/2026 09:59:17"));
    EXPECT_EQ(text_moment_cbs(danyada.window_end), QStringLiteral("14/12/2026 10:00:54"));
    EXPECT_EQ(danyada.counts.fallada, 1);
    EXPECT_EQ(danyada.counts.hash, 1);
    EXPECT_EQ(danyada.counts.corrupcio, 1);
    EXPECT_EQ(danyada.counts.avis, 1);
    EXPECT_EQ(danyada.counts.reparacio, 2);
    EXPECT_EQ(danyada.criterion, QStringLiteral("VIGILAR"));
    EXPECT_EQ(danyada.summary,
              QStringLiteral("El CBS complet conté 1 línia(es) de fallada o element no reparable dins "
                             "la franja d'SFC."));
    EXPECT_EQ(danyada.items.front(), QStringLiteral("wuaueng.dll"));
    EXPECT_TRUE(danyada.items.contains(QStringLiteral("wuaueng.dll")));
    EXPECT_FALSE(danyada.items.contains(QStringLiteral("WUAUENG.DLL")));

    // The clean run: its directory owned twice is no warning about the system files.
    const FranjaCbs neta = c.windows[1];
    EXPECT_TRUE(neta.interesting.empty());
    EXPECT_EQ(neta.criterion, QStringLiteral("BÉ"));
}

TEST(CbsComplet, UnaReparacioDismISfcSeguitsEsLlegeixenPelQueVanAcabar) {
    struct Cas {
        const char16_t* fixture;
        bool reparada;
    };
    for (const Cas& cas : {Cas{u"health/cbs_dism_reparat_i_sfc.log", true},
                           Cas{u"health/cbs_dism_fallat_i_sfc.log", false}}) {
        SCOPED_TRACE(QString::fromUtf16(cas.fixture).toStdString());
        WindowsTemporal w;
        w.escriure(fixture(QString::fromUtf16(cas.fixture)));
        const LecturaCbsSr sr = llegir_cbs_sfc_windows();
        ASSERT_EQ(sr.analysis.group_count, 1);
        EXPECT_EQ(sr.analysis.criterion, QStringLiteral("BÉ"));

        // The scan's span, 45 s wide, takes in the end of the repair.
        const LecturaCbsComplet c = llegir_cbs_complet_franjes_windows(sr.analysis.groups);
        ASSERT_TRUE(c.errors.isEmpty()) << c.errors.join(u'|').toStdString();
        ASSERT_EQ(c.windows.size(), 1u);
        const FranjaCbs& sfc = c.windows[0];
        // The scan alone, without the repair's end.
        const LecturaCbsComplet sola = llegir_cbs_complet_franjes_windows(sr.analysis.groups, 0);
        ASSERT_EQ(sola.windows.size(), 1u);
        EXPECT_EQ(sola.windows[0].criterion, QStringLiteral("BÉ"));
        // The repair's own span, from its first line to its last.
        const FranjaSfc dism{moment("2026-12-14 09:10:02"), moment("2026-12-14 09:24:12")};
        const LecturaCbsComplet rep = llegir_cbs_complet_franjes_windows(std::vector<FranjaSfc>{dism}, 0);
        ASSERT_EQ(rep.windows.size(), 1u);
        const FranjaCbs& reparacio = rep.windows[0];
        if (cas.reparada) {
            for (const FranjaCbs* f : {&sfc, &reparacio}) {
                EXPECT_EQ(f->counts.fallada + f->counts.hash + f->counts.corrupcio, 0);
                EXPECT_EQ(f->criterion, QStringLiteral("INFORMATIU"));
            }
            // The hash line, the corruption found and the counter, judged by the repair that fixed them.
            EXPECT_EQ(reparacio.counts.reparacio, 6);
            EXPECT_TRUE(reparacio.items.contains(QStringLiteral("mshtml.dll")));
        } else {
            EXPECT_EQ(sfc.criterion, QStringLiteral("VIGILAR"));
            EXPECT_EQ(sfc.counts.fallada, 2);
            EXPECT_EQ(reparacio.criterion, QStringLiteral("VIGILAR"));
            EXPECT_EQ(reparacio.counts.hash, 1);
            EXPECT_EQ(reparacio.counts.corrupcio, 2);
            EXPECT_EQ(reparacio.counts.fallada, 2);
        }
    }
}

TEST(CbsComplet, UnaReparacioDismNetaISfcNetNoSonCorrupcio) {
    WindowsTemporal w;
    w.escriure(fixture(u"health/cbs_dism_net_i_sfc.log"));
    const LecturaCbsSr sr = llegir_cbs_sfc_windows();
    ASSERT_EQ(sr.analysis.group_count, 1);
    EXPECT_EQ(sr.analysis.criterion, QStringLiteral("BÉ"));

    // The scan's span with its margin takes in the repair's closing lines, which clear the flags.
    const LecturaCbsComplet c = llegir_cbs_complet_franjes_windows(sr.analysis.groups);
    ASSERT_TRUE(c.errors.isEmpty()) << c.errors.join(u'|').toStdString();
    ASSERT_EQ(c.windows.size(), 1u);
    const FranjaCbs& sfc = c.windows[0];
    EXPECT_TRUE(sfc.lines.contains(QStringLiteral(
        "2026-12-15 10:08:30, Info                  CBS    Failed to clear CorruptionDetectedDuringAcr [HRESULT = "
        "0x80070002 - ERROR_FILE_NOT_FOUND]")));
    // The repair's whole span too.
    const FranjaSfc dism{moment("2026-12-15 10:02:10"), moment("2026-12-15 10:08:31")};
    const LecturaCbsComplet rep = llegir_cbs_complet_franjes_windows(std::vector<FranjaSfc>{dism}, 0);
    ASSERT_EQ(rep.windows.size(), 1u);
    for (const FranjaCbs* f : {&sfc, &rep.windows[0]}) {
        EXPECT_EQ(f->counts.fallada + f->counts.hash + f->counts.corrupcio + f->counts.avis, 0);
        EXPECT_TRUE(f->interesting.empty()) << f->interesting.front().line.toStdString();
        EXPECT_EQ(f->criterion, QStringLiteral("BÉ")) << f->summary.toStdString();
    }
}

TEST(CbsComplet, ErrorsDeLectura) {
    WindowsTemporal w;
    // No valid span: nothing is read (the file does not even exist).
    const LecturaCbsComplet sense = llegir_cbs_complet_franjes_windows(std::vector<FranjaSfc>{FranjaSfc{}});
    EXPECT_EQ(sense.errors, QStringList{QStringLiteral("No hi ha franges d'SFC amb hora vàlida.")});
    const FranjaSfc una{moment("2026-12-14 10:00:00"), moment("2026-12-14 10:00:10")};
    const LecturaCbsComplet falta = llegir_cbs_complet_franjes_windows(std::vector<FranjaSfc>{una});
    EXPECT_EQ(falta.errors, QStringList{QStringLiteral("No s'ha trobat CBS.log")});
    EXPECT_TRUE(falta.windows.empty());
    w.entorn.windows = false;
    EXPECT_EQ(llegir_cbs_complet_franjes_windows(std::vector<FranjaSfc>{una}).errors,
              QStringList{NOMES_WINDOWS});
}

TEST(CbsComplet, MomentDelRellotgeComElDelRegistre) {
    RellotgeFix rellotge(QStringLiteral("2026-12-14T10:00:07+01:00"));
    SubstitucioRellotge s(rellotge);
    // The verification run's own moments (with offset) become the log's wall-clock time.
    const auto m = MomentCbs::de(QDateTime::fromString(QStringLiteral("2026-12-14T09:00:07Z"), Qt::ISODate));
    EXPECT_EQ(text_moment_cbs(m), QStringLiteral("14/12/2026 10:00:07"));
}
