/*
 * Checks the review drawn from a space analysis and the text of the Windows space diagnostic. The
 * review grades free space, the recycle bin, large files and system files in use, giving full
 * lines in a fixed order and short pieces that are joined into a summary. The diagnostic runs two
 * system tools and turns each outcome into a block of text; the tests feed it ready outcomes, or
 * fake processes so that no real tool starts.
 */
#include <gtest/gtest.h>

#include "space/revisio_espai.h"
#include "suport/falsos.h"

namespace vardel {
namespace {

constexpr long long GiB = 1073741824LL;
constexpr long long MiB = 1048576LL;

// Marks the result as the root of a volume, which the review needs to grade free space; otherwise
// it says that the figure is available at the root alone. The used part is derived, so the three
// volume figures add up.
ResultatAnalisiEspai arrel_amb_lliure(long long lliure, long long total) {
    ResultatAnalisiEspai r;
    r.is_volume_root = true;
    r.volume_total = total;
    r.volume_free = lliure;
    r.volume_used = total - lliure;
    return r;
}

TEST(RevisioEspai, EspaiLliureLlindarsIArrodonimentAParell) {
    struct Cas {
        long long lliure;
        const char* linia;
        const char* peca;
    };
    // Out of 1000 bytes, so 96 is 9.6%. The grade follows the exact share and the text the rounded
    // one: 96 reads 10% yet is still REVISAR, and 199 (19.9%) reads 20% yet is still VIGILAR. The
    // limits belong to the better grade, 100 to VIGILAR and 200 to BÉ.
    const Cas casos[] = {
        {96, "REVISAR · Espai lliure baix: 96.0 B (10% del volum).", "Espai lliure BAIX: 10%"},
        {95, "REVISAR · Espai lliure baix: 95.0 B (10% del volum).",
         "Espai lliure BAIX: 10%"},  // 9.5 to even
        {100, "VIGILAR · Espai lliure: 100.0 B (10% del volum).", "Espai lliure: 10%"},
        {105, "VIGILAR · Espai lliure: 105.0 B (10% del volum).", "Espai lliure: 10%"},  // 10.5 to even
        {115, "VIGILAR · Espai lliure: 115.0 B (12% del volum).", "Espai lliure: 12%"},  // 11.5 to even
        {199, "VIGILAR · Espai lliure: 199.0 B (20% del volum).", "Espai lliure: 20%"},
        {200, "BÉ · Espai lliure: 200.0 B (20% del volum).", "Espai lliure: 20%"},
    };
    for (const Cas& c : casos) {
        const RevisioEspai v = calcular_revisio_espai(arrel_amb_lliure(c.lliure, 1000));
        ASSERT_FALSE(v.linies.isEmpty());
        EXPECT_EQ(v.linies.front(), QString::fromUtf8(c.linia));
        EXPECT_EQ(v.peces.front(), QString::fromUtf8(c.peca));
        // The free-space piece reaches the summary even when the grade is BÉ; here it is the sole
        // piece, so both texts are equal.
        EXPECT_EQ(v.resum, QString::fromUtf8(c.peca));
    }
}

TEST(RevisioEspai, SubcarpetaNomesInforma) {
    ResultatAnalisiEspai r;
    r.entries.push_back({500, QStringLiteral("C:\\Dades\\x"), QStringLiteral("Carpeta"), 3, 0});
    // A list with something in it brings the line on large files, here the good one, since 500
    // bytes is far below 1 GB.
    r.largest.push_back({500, 4096, QStringLiteral("C:\\Dades\\x\\a")});
    r.vss_used = 5 * GiB;
    const RevisioEspai v = calcular_revisio_espai(r);
    EXPECT_EQ(
        v.linies,
        (QStringList{
            QStringLiteral("INFORMATIU · Espai lliure: dada disponible només a l'arrel del volum."),
            QStringLiteral("INFORMATIU · Paperera: no s'ha detectat com a element directe d'aquesta ruta."),
            QStringLiteral("BÉ · Cap dels 50 fitxers més grans arriba a 1 GB."),
            QStringLiteral("INFORMATIU · VSS/còpies d'ombra en ús: 5.0 GB."),
        }));
    // None of the four lines left a piece, the VSS one included, so the summary falls back to this
    // sentence.
    EXPECT_EQ(v.resum, QStringLiteral("No hi ha cap avís destacat."));
    EXPECT_FALSE(v.recycle_path.has_value());
    EXPECT_EQ(v.recycle_size, 0);
}

TEST(RevisioEspai, PapereraLlindars) {
    struct Cas {
        long long mida;
        const char* linia;
        bool peca;
    };
    // Both limits are inclusive: exactly 100 MiB is already VIGILAR and exactly 1 GiB is REVISAR.
    // Below 100 MiB the bin gets a line but no piece in the summary.
    const Cas casos[] = {
        {99 * MiB, "BÉ · Paperera: 99.0 MB.", false},
        {100 * MiB, "VIGILAR · Paperera: 100.0 MB.", true},
        {GiB, "REVISAR · Paperera: 1.0 GB. Vardel no l'esborrarà sense autorització.", true},
    };
    for (const Cas& c : casos) {
        ResultatAnalisiEspai r;
        // The bin is recognised with a closing backslash here and in capitals without one in the
        // next test. The path is returned as it was found.
        r.entries.push_back({c.mida, QStringLiteral("C:\\$Recycle.Bin\\"), QStringLiteral("Carpeta"), 1, 0});
        const RevisioEspai v = calcular_revisio_espai(r);
        EXPECT_EQ(v.linies.at(1), QString::fromUtf8(c.linia));
        EXPECT_EQ(v.peces.size(), c.peca ? 1 : 0);
        EXPECT_EQ(v.recycle_size, c.mida);
        EXPECT_EQ(v.recycle_path, QStringLiteral("C:\\$Recycle.Bin\\"));
        EXPECT_TRUE(v.linies.size() == 2);  // no largest files: no big-file line
    }
}

TEST(RevisioEspai, TotsElsAvisosEnOrdre) {
    ResultatAnalisiEspai r = arrel_amb_lliure(5 * GiB, 100 * GiB);
    r.entries.push_back({2 * GiB, QStringLiteral("C:\\$RECYCLE.BIN"), QStringLiteral("Carpeta"), 9, 0});
    // The first figure of each entry is compared with 1 GiB. The page file counts although its
    // second figure is 0, the video meets the limit exactly, and the last one misses it by a byte,
    // so two remain.
    r.largest = {{8 * GiB, 0, QStringLiteral("C:\\pagefile.sys")},
                 {GiB, GiB, QStringLiteral("C:\\video.mkv")},
                 {GiB - 1, GiB, QStringLiteral("C:\\gairebe.iso")}};
    // The line on system files adds pagefile.sys and hiberfil.sys, 8 + 3 = 11.0 GB. The
    // swapfile.sys entry, with code 5 on D:, and obert.log, with code 32, stay out of both the
    // names and the sum.
    r.allocation_unknown_files = {{8 * GiB, 32, QStringLiteral("C:\\pagefile.sys")},
                                  {3 * GiB, 32, QStringLiteral("C:\\hiberfil.sys")},
                                  {GiB, 5, QStringLiteral("D:\\swapfile.sys")},
                                  {10, 32, QStringLiteral("C:\\obert.log")}};
    r.vss_used = GiB;
    const RevisioEspai v = calcular_revisio_espai(r);
    EXPECT_EQ(
        v.linies,
        (QStringList{
            QStringLiteral("REVISAR · Espai lliure baix: 5.0 GB (5% del volum)."),
            QStringLiteral("REVISAR · Paperera: 2.0 GB. Vardel no l'esborrarà sense autorització."),
            QStringLiteral("REVISAR · Entre els 50 fitxers més grans, 2 ocupen 1 GB o més."),
            QStringLiteral("NO TOCAR AUTOMÀTICAMENT · Sistema en ús: pagefile.sys, hiberfil.sys · 11.0 GB."),
        }));
    // Pieces follow the order of the lines and are joined with a middle dot.
    EXPECT_EQ(v.resum,
              QStringLiteral(
                  "Espai lliure BAIX: 5% · Paperera: 2.0 GB · >1 GB: 2 fitxers · Sistema protegit: 11.0 GB"));
    ASSERT_EQ(v.fitxers_grans_actuals.size(), 2u);
    EXPECT_EQ(v.fitxers_grans_actuals[1].ruta, QStringLiteral("C:\\video.mkv"));
}

TEST(DiagnosticWindows, TextDelsBlocs) {
    ResultatConsultaWindows vss;
    // With no standard output, the error text is shown trimmed under its own heading. The second
    // query has neither, so its return code is given instead.
    vss.codi = 2;
    vss.errors = QStringLiteral("  Error: Access is denied.\r\n");
    ResultatConsultaWindows fsutil;
    fsutil.codi = 1;
    std::vector<BlocDiagnosticWindows> blocs{
        {QStringLiteral("CÒPIES D'OMBRA / VSS"), QStringLiteral("vssadmin list shadowstorage /for=C:\\"),
         vss},
        {QStringLiteral("ESTAT D'ESPAI DEL VOLUM"), QStringLiteral("fsutil volume diskfree C:\\"), fsutil}};
    const QString text = text_diagnostic_windows(blocs);
    // The single arg() call fills both %1 marks with the same rule of 72 signs.
    const QString esperat =
        QStringLiteral(
            "VARDEL — DIAGNÒSTIC D'ESPAI DE WINDOWS\n%1\n\n"
            "\n--- CÒPIES D'OMBRA / VSS ---\nOrdre: vssadmin list shadowstorage /for=C:\\\n\n"
            "[Windows informa]\nError: Access is denied.\n"
            "\n--- ESTAT D'ESPAI DEL VOLUM ---\nOrdre: fsutil volume diskfree C:\\\n\n"
            "Sense sortida. Codi de retorn: 1\n"
            "\n%1\nFi del diagnòstic. Vardel no ha modificat res.")
            .arg(QString(72, u'='));
    EXPECT_EQ(text, esperat);

    ResultatConsultaWindows r;
    r.codi = 0;
    r.sortida = QStringLiteral("\r\nsortida\r\n");
    r.errors = QStringLiteral("avís");
    // Both streams are trimmed and kept apart by a blank line. A return code of 0 is not
    // mentioned.
    EXPECT_EQ(sortida_bloc_diagnostic(r), QStringLiteral("sortida\n\n[Windows informa]\navís"));
    // Once a failure kind is set it decides the text, and the output still held in r is ignored.
    r.fallada = ResultatConsultaWindows::Fallada::NoTrobada;
    EXPECT_EQ(sortida_bloc_diagnostic(r), QStringLiteral("Aquesta eina de Windows no s'ha trobat."));
    r.fallada = ResultatConsultaWindows::Fallada::TempsEsgotat;
    EXPECT_EQ(sortida_bloc_diagnostic(r),
              QStringLiteral("La consulta ha superat els 30 segons i s'ha aturat."));
    r.fallada = ResultatConsultaWindows::Fallada::Altra;
    // For this kind the error text is quoted as the reason.
    r.errors = QStringLiteral("accés refusat");
    EXPECT_EQ(sortida_bloc_diagnostic(r), QStringLiteral("No s'ha pogut fer la consulta: accés refusat"));
}

TEST(DiagnosticWindows, EinesPerRutaAbsolutaIArrelValidada) {
    proves::EntornFals entorn;
    proves::ProcessosFals processos;
    plataforma::Substitucio<plataforma::Entorn> s1(entorn);
    plataforma::Substitucio<plataforma::Processos> s2(processos);
    processos.respondre = [](const plataforma::PeticioProces&) { return proves::acabat(0, "ok\r\n"); };
    // A folder inside the drive, in lower case: the queries must go to the root of its volume,
    // written D:\.
    const auto blocs = executar_diagnostic_windows(QStringLiteral("d:\\Dades"));
    ASSERT_EQ(blocs.size(), 2u);
    ASSERT_EQ(processos.peticions.size(), 2u);
    // The tool is started by its full path, so the search path has no say in which program runs.
    // The command shown to the user keeps the short name.
    EXPECT_EQ(processos.peticions[0].args.front(), "C:\\Windows\\System32\\vssadmin.exe");
    EXPECT_EQ(processos.peticions[0].args.back(), "/for=D:\\");
    EXPECT_EQ(processos.peticions[1].args.front(), "C:\\Windows\\System32\\fsutil.exe");
    EXPECT_EQ(blocs[1].ordre, QStringLiteral("fsutil volume diskfree D:\\"));
    // Output is stored untouched, line ending included; trimming is left to the text function.
    EXPECT_EQ(blocs[0].resultat.sortida, QStringLiteral("ok\r\n"));

    // Emptied so that the next check speaks of the second call alone.
    processos.peticions.clear();
    // A network share has no drive letter to query. No process starts, yet the blocks still come
    // back, with the failure noted in them.
    const auto unc = executar_diagnostic_windows(QStringLiteral("\\\\srv\\recurs\\"));
    EXPECT_TRUE(processos.peticions.empty());
    EXPECT_EQ(unc[0].resultat.fallada, ResultatConsultaWindows::Fallada::Altra);
}

}  // namespace
}  // namespace vardel
