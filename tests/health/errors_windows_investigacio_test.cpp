/*
 * Checks the text of the investigation report built from one family of grouped Windows errors and
 * a table of readers for disks, services, network, updates, hardware and boots. Some tests hand
 * over groups made here and stub readers; others put events in a fake log, read and group them as
 * the program does, and let a fake PowerShell answer the program's own readers. A fake PowerShell
 * has to be alive while a reader runs, so its scope decides which scripts get an answer. The
 * assertions look for Catalan sentences, often within one numbered section, so the wording and the
 * section titles are part of what is tested.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "health/errors_windows_investigacio.h"
#include "suport/errors_windows_fals.h"
#include "suport/powershell_fals.h"

namespace vardel {
namespace {

// Log, level and time are fixed, and the summary is the message with its whitespace collapsed.
// Service, device, event values and update fields stay at their defaults, so a test that needs the
// report to rely on one of them sets it afterwards.
GrupErrorsWindows grup(const QString& provider, int id, int count, const QString& message) {
    GrupErrorsWindows g;
    g.log = QStringLiteral("System");
    g.provider = provider;
    g.id = id;
    g.level = QStringLiteral("Error");
    g.count = count;
    g.message = message;
    g.summary = message.simplified();
    g.last_time = QStringLiteral("2026-10-01 14:58:45");
    return g;
}

// Taking the group by value and returning it lets a group with a service be written inside a
// table's initializer, where there is no place for a separate assignment.
GrupErrorsWindows amb_servei(GrupErrorsWindows g, const QString& servei) {
    g.service = servei;
    return g;
}

// Readers that say what each check was given; none was called unless the test sets it.
struct Lectors {
    // One total for all seven default readers. A reader that a test replaces no longer adds to it,
    // so zero means that none of the untouched ones ran.
    int crides = 0;
    LectorsInvestigacio l;
    // Each default answers with an empty result and no error, which the report takes as a reading
    // that worked and found nothing, not as a failure. The lambdas hold this object's address, so
    // a Lectors has to stay where it was built: a copy's readers would go on counting in the first
    // object.
    Lectors() {
        l.mapa_discos = [this] {
            ++crides;
            return ParellLectura<std::vector<DiscInvestigat>>{};
        };
        l.salut_discos = [this] {
            ++crides;
            return ParellLectura<std::vector<SalutDisc>>{};
        };
        l.xarxa = [this] {
            ++crides;
            return ParellLectura<std::vector<AdaptadorInvestigat>>{};
        };
        l.serveis = [this] {
            ++crides;
            return ParellLectura<std::vector<ServeiInvestigat>>{};
        };
        l.actualitzacions = [this](int) {
            ++crides;
            return ParellLectura<std::vector<ActualitzacioInvestigada>>{};
        };
        l.maquinari = [this] {
            ++crides;
            return MaquinariInvestigat{};
        };
        l.arrencades = [this](int) {
            ++crides;
            return LecturaArrencadesApagades{};
        };
    }
};

// Cuts one numbered section out of the report, so that a sentence is found where it belongs and
// not in another section. An unknown title gives an empty string, in which no sentence is found.
QString seccio(const QString& informe, const QString& titol) {
    const qsizetype i = informe.indexOf(titol);
    if (i < 0) return {};
    // The next heading is two line breaks, one digit, a full stop and a space. The search starts
    // at the title itself, after its own line breaks, so it can't stop at once on its own heading.
    // For the last section nothing is found and the length -1 makes mid take the rest of the text.
    const qsizetype fi = informe.indexOf(QRegularExpression(QStringLiteral("\n\n\\d\\. ")), i);
    return informe.mid(i, fi < 0 ? -1 : fi - i);
}

TEST(InvestigacioPrioritat, GrupsRelacionatsIRutes) {
    // Two groups belong to the disk area and the third to another, so a result of two shows that
    // the hardware group was left out.
    const std::vector<GrupErrorsWindows> grups = {
        grup(QStringLiteral("disk"), 7, 3, {}), grup(QStringLiteral("Ntfs"), 55, 1, {}),
        grup(QStringLiteral("Microsoft-Windows-WHEA-Logger"), 17, 1, {})};
    // An empty family name asks for the whole area. The focus is the second group of the list, yet
    // it has to come out first.
    auto r = grups_relacionats(QStringLiteral("Disc / fitxers"), QString(), grups[1], grups);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].provider, QStringLiteral("Ntfs"));  // the focus first, not repeated
    EXPECT_EQ(r[1].provider, QStringLiteral("disk"));
    // With a name given, Ntfs drops out although it shares the area, and DISK finds the group
    // written as disk: case doesn't count.
    r = grups_relacionats(QStringLiteral("Disc / fitxers"), QStringLiteral("DISK"), std::nullopt, grups);
    ASSERT_EQ(r.size(), 1u);
    // A focus whose family has no other group: a report of that one group.
    r = grups_relacionats(QStringLiteral("Altres"), QStringLiteral("X"), grup(QStringLiteral("X"), 1, 2, {}),
                          grups);
    ASSERT_EQ(r.size(), 1u);

    // Routes depend on area and name together: Kernel-Power leads to the boots window, while
    // another name in the same area has no route. With at(0) an empty list throws, which fails the
    // test instead of reading past the end.
    EXPECT_EQ(rutes_prioritat(QStringLiteral("Sistema"), QStringLiteral("Kernel-Power")).at(0).label,
              QStringLiteral("ANAR A ARRENCADES / APAGADES"));
    EXPECT_TRUE(rutes_prioritat(QStringLiteral("Sistema"), QStringLiteral("Altre")).empty());
    EXPECT_TRUE(rutes_prioritat(QStringLiteral("DCOM"), QStringLiteral("DistributedCOM")).empty());
    // The order is checked as well as the content, since the routes are offered in this order:
    // disk health first, then devices.
    const auto disc = rutes_prioritat(QStringLiteral("Disc / fitxers"), QStringLiteral("disk"));
    ASSERT_EQ(disc.size(), 2u);
    EXPECT_EQ(disc[0].opener_name, QStringLiteral("veure_salut_discos"));
    EXPECT_EQ(disc[1].label, QStringLiteral("ANAR A DISPOSITIUS / USB"));
    EXPECT_EQ(rutes_prioritat(QStringLiteral("Aplicacions"), QStringLiteral("RDR.exe")).size(), 2u);
    // Area and name must both fit. The same name under Altres is refused just below.
    EXPECT_TRUE(
        es_familia_deviceassociation(QStringLiteral("Dispositius"), QStringLiteral("DeviceAssociation")));
    EXPECT_FALSE(es_familia_deviceassociation(QStringLiteral("Altres"), QStringLiteral("DeviceAssociation")));
}

TEST(InvestigacioPrioritat, SeccioDelRegistreDeWindows) {
    Lectors k;
    EntradaInvestigacio e{QStringLiteral("DCOM"), QStringLiteral("DistributedCOM"), {}, 7};
    // Eleven groups are one more than the ten rows the report lists. Their IDs run from 10016 to
    // 10026, so the last one can be told apart when it is left out.
    for (int i = 0; i < 11; ++i)
        e.related.push_back(grup(QStringLiteral("Microsoft-Windows-DistributedCOM"), 10016 + i, 1, {}));
    // The two lengths stand on either side of the limit for a message line. With 421 characters it
    // is cut to 417 plus three dots, 420 in all; with exactly 420 it stays whole.
    e.related[0].message = QString(421, u'm');
    e.related[1].message = QString(420, u'n');
    QStringList progressos;
    const QString informe =
        construir_informe_investigacio(e, k.l, [&](const QString& t) { progressos << t; });
    EXPECT_EQ(k.crides, 0);  // DCOM reads nothing
    // Progress is told only when there is something to read, so a family with no check sends no
    // progress text either.
    EXPECT_TRUE(progressos.isEmpty());
    // Once split, contains compares whole lines, so a row with anything extra at its end would not
    // match.
    const QStringList linies = informe.split(u'\n');
    EXPECT_EQ(linies[0], QStringLiteral("INVESTIGACIÓ VARDEL — FINS AL PUNT ON TU DECIDEIXES"));
    EXPECT_EQ(linies[1], QString(68, u'='));
    // The heading adds up the events, not the groups. Here each of the eleven groups has one
    // event, so both would give 11; ComptesMinimsAlRegistre tells them apart.
    EXPECT_EQ(linies[4], QStringLiteral("ESDEVENIMENTS AGRUPATS: 11"));
    EXPECT_TRUE(linies.contains(QStringLiteral("   Windows: ") + QString(417, u'm') + QStringLiteral("...")));
    EXPECT_TRUE(linies.contains(QStringLiteral("   Windows: ") + QString(420, u'n')));
    // Row 10 is the group made with i = 9, hence ID 10016 + 9 = 10025. The next group, 10026,
    // appears only in the remainder line, as 11 - 10 = 1.
    EXPECT_TRUE(linies.contains(
        QStringLiteral("10. Microsoft-Windows-DistributedCOM · ID 10025 · 1 vegada/es · últim: "
                       "2026-10-01 14:58:45")));
    EXPECT_FALSE(informe.contains(QStringLiteral("ID 10026")));
    EXPECT_TRUE(linies.contains(QStringLiteral("... i 1 grup(s) relacionat(s) més.")));
    // Heading, rule and headline are matched as one piece, which proves that nothing stands
    // between them.
    EXPECT_TRUE(informe.contains(
        QStringLiteral("3. CONCLUSIÓ VARDEL\n") + QString(68, u'-') +
        QStringLiteral("\nERROR REAL REGISTRAT; VARDEL NO POT DEMOSTRAR AUTOMÀTICAMENT LA CAUSA EXACTA")));
    EXPECT_TRUE(linies.back().startsWith(QStringLiteral("Aquesta investigació és NOMÉS LECTURA.")));
    // With no groups the report is still built and says so in place of the rows. This call also
    // leaves out the progress callback, which is optional.
    e.related.clear();
    EXPECT_TRUE(construir_informe_investigacio(e, k.l).contains(
        QStringLiteral("No trobo els grups originals d'aquesta prioritat en la lectura actual.")));
}

TEST(InvestigacioPrioritat, Discos) {
    // Builds a whole report for disk 1 with three things that vary: the groups, the health the
    // disk map gives, and whether the map's reading also carries an error. The readers live only
    // inside the lambda, which is enough because the report is finished text by the time it
    // returns.
    auto informe_amb = [](std::vector<GrupErrorsWindows> grups, const QString& salut, bool amb_error) {
        Lectors k;
        // Health and flag are captured by value. The requested health goes into the map alone, so
        // the two disk readings can disagree.
        k.l.mapa_discos = [salut, amb_error] {
            ParellLectura<std::vector<DiscInvestigat>> r;
            DiscInvestigat d;
            d.number = 1;
            d.friendly_name = QStringLiteral("ST1000LM035-1RK172");
            d.bus_type = QStringLiteral("SATA");
            d.drive_letters = {QStringLiteral("D")};
            d.health_status = salut;
            d.operational_status = {QStringLiteral("OK")};
            d.serial_number = QStringLiteral("WDE123");
            r.dades.push_back(d);
            // Data and error come back together: a partial reading, in which the disk that was
            // read still counts.
            if (amb_error) r.error = QStringLiteral("accés denegat");
            return r;
        };
        // This reader says Healthy whatever the map says. Its identifier is the text "1" while the
        // map's number is the integer 1, and the report has to join the two.
        k.l.salut_discos = [] {
            ParellLectura<std::vector<SalutDisc>> r;
            SalutDisc d;
            d.device_id = QStringLiteral("1");
            d.health_status = QStringLiteral("Healthy");
            d.operational_statuses = {QStringLiteral("OK")};
            r.dades.push_back(d);
            return r;
        };
        EntradaInvestigacio e{QStringLiteral("Disc / fitxers"), QStringLiteral("disk"), std::move(grups), 7};
        return construir_informe_investigacio(e, k.l);
    };
    // A Spanish message, of which only the device path is the same in every language. The disk
    // number is taken from that path.
    const auto g1 =
        grup(QStringLiteral("disk"), 7, 1,
             QStringLiteral("El dispositivo, \\Device\\Harddisk1\\DR1, tiene un bloque defectuoso."));
    // Two disks in one message, written in different case and without a path. Both are recognised
    // and printed in the one form Harddisk1, Harddisk3.
    const auto g2 = grup(QStringLiteral("disk"), 51, 1, QStringLiteral("HARDDISK1 i harddisk3"));
    QString informe = informe_amb({g1}, QStringLiteral("Healthy"), false);
    EXPECT_TRUE(informe.contains(QStringLiteral("Windows es refereix a: Harddisk1.")));
    // Model, bus, letters and state come from the map, the count from the events that name this
    // disk, and the last line from the disk-health reading. With one event and good health the
    // conclusion is an isolated fact.
    EXPECT_TRUE(informe.contains(
        QStringLiteral("Harddisk1 = ST1000LM035-1RK172 · bus SATA · unitat(s) D · salut "
                       "Healthy · estat OK · 1 esdeveniment(s)\n   Sèrie: WDE123\n"
                       "   Salut de discos: BÉ · Windows informa que el disc està saludable.")))
        << informe.toStdString();
    EXPECT_TRUE(
        seccio(informe, QStringLiteral("3. CONCLUSIÓ")).contains(QStringLiteral("FET REAL PERÒ AÏLLAT")));

    // The map's Warning decides the conclusion, even though the disk-health reader says Healthy
    // and a second disk remains unidentified.
    informe = informe_amb({g1, g2}, QStringLiteral("Warning"), true);
    EXPECT_TRUE(informe.contains(QStringLiteral("Windows es refereix a: Harddisk1, Harddisk3.")));
    // Missing from a map that was not read whole: nothing said of where it went.
    EXPECT_TRUE(informe.contains(
        QStringLiteral("Harddisk3: no el puc identificar; el mapa de discos no s'ha pogut llegir sencer. · 1 "
                       "esdeveniment(s)")));
    EXPECT_TRUE(informe.contains(QStringLiteral("Mapa de discos: lectura incompleta (accés denegat).")));
    EXPECT_TRUE(seccio(informe, QStringLiteral("3. CONCLUSIÓ"))
                    .contains(QStringLiteral("PROBLEMA ACTUAL A REVISAR")));

    // The same two groups, now with a map read whole. Only then may the report say that Harddisk3
    // isn't among the disks present and suggest a USB disk that was unplugged.
    informe = informe_amb({g1, g2}, QStringLiteral("Healthy"), false);
    EXPECT_TRUE(
        informe.contains(QStringLiteral("Harddisk3: ara no el puc identificar entre els discos presents. "
                                        "Podria haver estat un USB/disc extern "
                                        "que ja no està connectat. · 1 esdeveniment(s)")));
    // A disk that could not be identified is not one found healthy.
    EXPECT_TRUE(seccio(informe, QStringLiteral("3. CONCLUSIÓ"))
                    .contains(QStringLiteral("ERROR REPETIT — CAL IDENTIFICAR EL DISPOSITIU I VIGILAR-LO")));
    // Neither this message nor its words give a disk number; the device field set below is the
    // only thing that ties the four events to Harddisk1.
    auto repetit = grup(QStringLiteral("disk"), 7, 4, QStringLiteral("The device has a bad block."));
    repetit.device = QStringLiteral("\\Device\\Harddisk1\\DR1");
    informe = informe_amb({repetit}, QStringLiteral("Healthy"), false);
    EXPECT_TRUE(informe.contains(QStringLiteral("· estat OK · 4 esdeveniment(s)\n")));
    // Four events make the error repeated, and healthy readings don't cancel that: the headline
    // keeps both facts side by side.
    EXPECT_TRUE(seccio(informe, QStringLiteral("3. CONCLUSIÓ"))
                    .contains(QStringLiteral("ERROR REPETIT, PERÒ LA SALUT ACTUAL CONSTA COM HEALTHY")))
        << informe.toStdString();
    // No number in the message and no device field. The healthy disk 1 in the map must not be
    // taken for the culprit, so the conclusion asks for the device to be identified.
    informe = informe_amb({grup(QStringLiteral("disk"), 7, 2, QStringLiteral("sense número"))},
                          QStringLiteral("Healthy"), false);
    EXPECT_TRUE(informe.contains(QStringLiteral("El missatge no dona un número Harddisk")));
    EXPECT_TRUE(seccio(informe, QStringLiteral("3. CONCLUSIÓ"))
                    .contains(QStringLiteral("ERROR REPETIT — CAL IDENTIFICAR EL DISPOSITIU I VIGILAR-LO")));
}

// One Lectors serves the whole test and gains a reader per area as it goes. Each investigation
// asks only for the readings of its own area, so the earlier stubs don't affect the later reports.
TEST(InvestigacioPrioritat, ServeisXarxaActualitzacionsMaquinariArrencades) {
    Lectors k;
    k.l.serveis = [] {
        ParellLectura<std::vector<ServeiInvestigat>> r;
        // The second service is a decoy: its name ab occurs as a word in the message below, but
        // the event doesn't name it as its service. Only the first one may appear in the report.
        r.dades = {{QStringLiteral("bits"), QStringLiteral("Servicio de transferencia inteligente"),
                    QStringLiteral("Stopped"), QStringLiteral("Manual"), std::nullopt},
                   {QStringLiteral("ab"), QStringLiteral("ab"), QStringLiteral("Running"),
                    QStringLiteral("Auto"), 4}};
        return r;
    };
    auto scm = grup(QStringLiteral("Service Control Manager"), 7031, 2,
                    QStringLiteral("El servicio Servicio de transferencia inteligente ab terminó."));
    // This field, not the message, is what gets looked up. It holds the display name, so the
    // report finds the entry by that and prints the short name bits in brackets.
    scm.service = QStringLiteral("Servicio de transferencia inteligente");
    EntradaInvestigacio e{QStringLiteral("Serveis"), QStringLiteral("Service Control Manager"), {scm}, 7};
    QString informe = construir_informe_investigacio(e, k.l);
    EXPECT_TRUE(informe.contains(
        QStringLiteral("- Servicio de transferencia inteligente (bits) · estat Stopped · inici Manual\n")));
    EXPECT_FALSE(informe.contains(QStringLiteral("(ab)")));
    // The service named by the event is Stopped in the current list, which selects this headline.
    // ElServeiEsElQueNomenaLEsdeveniment covers the opposite case, a service that is running
    // again.
    EXPECT_TRUE(informe.contains(QStringLiteral("EL SERVEI IMPLICAT CONTINUA SENSE CONSTAR EN EXECUCIÓ")));

    // An adapter that is up and has an address, plus an error: the report must use the one and
    // mention the other.
    k.l.xarxa = [] {
        ParellLectura<std::vector<AdaptadorInvestigat>> r;
        r.dades = {{QStringLiteral("Wi-Fi"), QStringLiteral("Intel(R) Wi-Fi 6 AX201 160MHz"),
                    QStringLiteral("Up"), QStringLiteral("866.7 Mbps"), QStringLiteral("192.168.1.34")}};
        r.error = QStringLiteral("parcial");
        return r;
    };
    e = {QStringLiteral("Xarxa"),
         QStringLiteral("Xarxa / NDIS"),
         {grup(QStringLiteral("Netwtw10"), 6062, 1, QStringLiteral("res"))},
         7};
    informe = construir_informe_investigacio(e, k.l);
    EXPECT_TRUE(informe.contains(QStringLiteral("- Wi-Fi · Intel(R) Wi-Fi 6 AX201 160MHz · 866.7 Mbps")));
    // The group carries no adapter name, so the origin stays unconfirmed. What can be said is that
    // some adapter has connectivity now, and the partial error doesn't take that away.
    EXPECT_TRUE(
        informe.contains(QStringLiteral("ORIGEN EXACTE NO CONFIRMAT; LA XARXA TÉ CONNECTIVITAT ACTUAL")));
    EXPECT_TRUE(informe.contains(QStringLiteral("Lectura de xarxa incompleta: parcial")));

    // The expectation inside the reader checks the argument it is given: the report asks for at
    // most 100 history entries.
    k.l.actualitzacions = [](int limit) {
        EXPECT_EQ(limit, 100);
        ParellLectura<std::vector<ActualitzacioInvestigada>> r;
        ActualitzacioInvestigada a;
        a.result_code = 4;
        // Seven decimals and a time-zone offset, as the parser has to accept them. The report is
        // expected to show the clock time as written, 22:15, without seconds.
        a.date = _parse_iso_datetime(QStringLiteral("2026-09-30T22:15:00.0000000+02:00"));
        a.title = QStringLiteral("Actualització acumulativa (KB5070001)");
        // The same 32 bits as 0x80240017 read as a signed number: 2149842967 - 4294967296 =
        // -2145124329. The report has to print the hexadecimal form.
        a.hresult = -2145124329;
        r.dades.push_back(a);
        return r;
    };
    // The helper's fixed time is 2026-10-01 14:58:45, less than a day after the history entry.
    // With the same KB number and dates this close, the failure counts as the same one.
    auto wu20 = grup(QStringLiteral("Microsoft-Windows-WindowsUpdateClient"), 20, 1, QStringLiteral("Error"));
    wu20.update_title = QStringLiteral("Actualització acumulativa (KB5070001)");
    wu20.update_error = QStringLiteral("0x80240017");
    e = {QStringLiteral("Actualitzacions"), QStringLiteral("Windows Update"), {wu20}, 7};
    informe = construir_informe_investigacio(e, k.l);
    EXPECT_TRUE(informe.contains(
        QStringLiteral("- 2026-09-30 22:15 · Actualització acumulativa (KB5070001) · HRESULT 0x80240017")))
        << informe.toStdString();
    EXPECT_TRUE(informe.contains(QStringLiteral("FALLADA D'ACTUALITZACIÓ CONFIRMADA A L'HISTORIAL")));

    // The program's own table reads the hardware summary for real.
    e = {QStringLiteral("Maquinari"),
         QStringLiteral("WHEA"),
         {grup(QStringLiteral("WHEA-Logger"), 17, 12, {})},
         7};
    {
        // The fake exists only within this block. The next report is built after its end, and so
        // its hardware reading fails.
        proves::PowerShellFals ps;
        ps.respondre_fixture("Win32_VideoController", u"inventory/maquinari_portatil.json");
        informe = construir_informe_investigacio(e, lectors_investigacio_vardel());
    }
    // The values come from the fixture through the program's own reader, so this covers the
    // script's JSON, its parsing and the layout of the three lines.
    EXPECT_TRUE(informe.contains(QStringLiteral("PC: Dell Inc. Inspiron 5593\nBIOS: Dell Inc. · versió 1.27.0\n"
                                                "CPU: Intel(R) Core(TM) i5-1035G1 CPU @ 1.00GHz · 4 nuclis · 8 lògics")))
        << informe.toStdString();
    EXPECT_FALSE(informe.contains(QStringLiteral("Lectura maquinari incompleta")));
    // The group has a count of 12, so the hardware error is reported as repeated.
    EXPECT_TRUE(
        informe.contains(QStringLiteral("ERROR DE CAPA DE MAQUINARI REPETIT — CAL REVISAR EL DETALL")));
    // Its failure says so.
    informe = construir_informe_investigacio(e, lectors_investigacio_vardel());
#ifdef _WIN32  // Windows itself is asked, and answers in its own words
    EXPECT_TRUE(informe.contains(QStringLiteral("Lectura maquinari incompleta: "))) << informe.toStdString();
#else
    // Outside Windows the failure is the program's own fixed sentence, so it can be compared
    // whole; on Windows only the words before it are stable.
    EXPECT_TRUE(informe.contains(QStringLiteral("Lectura maquinari incompleta: Aquesta funció només està disponible a Windows.")));
#endif

    // Records the number of days the reader is asked for. It starts at 0, a value the report isn't
    // expected to ask for, so a reader that was not called shows up too.
    int dies_demanats = 0;
    k.l.arrencades = [&](int dies) {
        dies_demanats = dies;
        LecturaArrencadesApagades r;
        EsdevenimentArrencadaApagada a;
        // An unexpected shutdown whose time is plain text, not a date. The report has to print
        // ahir as it stands, without trying to parse it.
        a.id = 41;
        a.time_raw = QStringLiteral("ahir");
        a.event_text = text_boot_event(41);
        EsdevenimentArrencadaApagada b;
        // An event that isn't an unexpected shutdown. It is read but has to be left out of the
        // rows.
        b.id = 6005;
        r.events = {a, b};
        // The reading is incomplete and yet holds event 41. What was found still proves the
        // shutdown, so the headline confirms it and the error is only added as a line.
        r.errors << QStringLiteral("temps");
        return r;
    };
    // No groups at all, and 14 days instead of the usual 7. The conclusion rests on the boots
    // reading alone, and the 14 has to reach that reader.
    e = {QStringLiteral("Sistema"), QStringLiteral("Kernel-Power"), {}, 14};
    informe = construir_informe_investigacio(e, k.l);
    EXPECT_EQ(dies_demanats, 14);  // the period of the reading investigated
    EXPECT_TRUE(informe.contains(QStringLiteral("- ahir · ID 41 · Apagada o reinici inesperat\n")));
    EXPECT_FALSE(informe.contains(QStringLiteral("ID 6005")));
    EXPECT_TRUE(informe.contains(QStringLiteral("Lectura incompleta: temps")));
    EXPECT_TRUE(informe.contains(QStringLiteral("APAGADA O REINICI INESPERAT CONFIRMAT")));

    e = {QStringLiteral("Aplicacions"),
         QStringLiteral("RDR.exe"),
         {grup(QStringLiteral("Application Error"), 1000, 2,
               QStringLiteral("Faulting application name: RDR.exe, v"))},
         7};
    // This group has no event values, so the name is taken from the English message, up to the
    // comma.
    EXPECT_TRUE(construir_informe_investigacio(e, k.l).contains(
        QStringLiteral("Aplicació/ns identificada/es: RDR.exe")));
    // A German crash and a hang name their applications by the events' own values.
    auto alemany = grup(QStringLiteral("Application Error"), 1000, 3,
                        QStringLiteral("Name der fehlerhaften Anwendung: Joc.exe, Version: 1.2\r\nAusnahmecode: 0xc0000005"));
    // The first of the event's values is the application. The German message doesn't have the
    // English wording, so without these values Joc.exe could not be named.
    alemany.camps = {QStringLiteral("Joc.exe"), QStringLiteral("1.2"), QStringLiteral("d3d11.dll"),
                     QStringLiteral("c0000005")};
    auto penjada = grup(QStringLiteral("Application Hang"), 1002, 1,
                        QStringLiteral("Das Programm Word.exe, Version 16.0 hat die Interaktion mit Windows beendet."));
    // The name is set directly here, as a hang has a different message from a crash. Both names
    // then appear on one line, in the order of the groups.
    penjada.camps.app = QStringLiteral("Word.exe");
    e = {QStringLiteral("Aplicacions"), QStringLiteral("Joc.exe"), {alemany, penjada}, 7};
    EXPECT_TRUE(construir_informe_investigacio(e, k.l).contains(
        QStringLiteral("Aplicació/ns identificada/es: Joc.exe, Word.exe\n")));
}

// The program's own table reads the disk map, the disk health and the update history: each
// script answered as Windows prints it, and each failure said on its check's line.
TEST(InvestigacioPrioritat, LaTaulaDelProgramaLlegeixDiscosIActualitzacions) {
    // Heading and rule as the report prints them. Joined to a headline, they prove that the
    // headline is the first line of the conclusion, not a sentence from elsewhere.
    const QString conclusio = QStringLiteral("3. CONCLUSIÓ VARDEL\n") + QString(68, u'-') + u'\n';
    // Pieces of script text by which the fake picks its answer and counts the calls. They have to
    // change together with the scripts of the readers.
    const std::string mapa = "Get-Disk -ErrorAction Stop", salut = "Get-PhysicalDisk -ErrorAction Stop",
                      historial = "Microsoft.Update.Session";
    const EntradaInvestigacio disc{
        QStringLiteral("Disc / fitxers"),
        QStringLiteral("disk"),
        {grup(QStringLiteral("disk"), 7, 2,
              QStringLiteral("El dispositiu, \\Device\\Harddisk1\\DR1, té un bloc defectuós."))},
        7};
    {
        proves::PowerShellFals ps;
        ps.respondre_fixture(mapa, u"health/mapa_discos_avis.json");
        ps.respondre_fixture(salut, u"health/salut_discos_es.json");
        const QString informe = construir_informe_investigacio(disc, lectors_investigacio_vardel());
        // Each script runs once per report: the map and the health are read a single time and
        // shared by all that needs them.
        EXPECT_EQ(ps.crides(mapa), 1);
        EXPECT_EQ(ps.crides(salut), 1);
        // The map says Warning and the disk-health reading says BÉ, and both are shown. The
        // conclusion follows the worse of the two, as it did with the stub readers.
        EXPECT_TRUE(informe.contains(
            QStringLiteral("\nHarddisk1 = ST1000LM035-1RK172 · bus SATA · unitat(s) D:, E: · salut Warning · "
                           "estat Online · 2 "
                           "esdeveniment(s)\n   Sèrie: WQ99JSVT\n   Salut de discos: BÉ · ")))
            << informe.toStdString();
        EXPECT_FALSE(informe.contains(QStringLiteral("lectura incompleta")));
        EXPECT_TRUE(informe.contains(conclusio + QStringLiteral("PROBLEMA ACTUAL A REVISAR\n")));
    }
    {
        // Each disk reader's failure, in its own words.
        proves::PowerShellFals ps;
        // The map runs out of time and the health script fails with exit code 1, so each failure
        // has to be told on its own line.
        ps.respondre(mapa, proves::temps_esgotat());
        // The error text is given as UTF-8 bytes with a Windows line ending. The report is
        // expected to show the accent properly and to drop the line ending before closing the
        // bracket.
        ps.respondre(salut, proves::acabat(1, "", "Get-PhysicalDisk : Acc\xc3\xa9s denegat.\r\n"));
        const QString informe = construir_informe_investigacio(disc, lectors_investigacio_vardel());
        const QString comprovacio = seccio(informe, QStringLiteral("2. QUÈ PUC COMPROVAR ARA"));
        EXPECT_TRUE(comprovacio.contains(
            QStringLiteral("Harddisk1: no el puc identificar; el mapa de discos no s'ha pogut llegir sencer.")));
        // Only the start of the line is checked, since the words for a timeout are not the concern
        // of this test.
        EXPECT_TRUE(comprovacio.contains(QStringLiteral("\nMapa de discos: lectura incompleta (")))
            << informe.toStdString();
        EXPECT_TRUE(comprovacio.contains(
            QStringLiteral("\nSalut de discos: lectura incompleta (Get-PhysicalDisk : Accés denegat.).")))
            << informe.toStdString();
        // Two events and no disk identified: the failed readings are not taken as good health, and
        // the repeated error still asks for the device.
        EXPECT_TRUE(
            informe.contains(conclusio + QStringLiteral("ERROR REPETIT — CAL IDENTIFICAR EL DISPOSITIU I VIGILAR-LO")));
    }
    auto wu20 = grup(QStringLiteral("Microsoft-Windows-WindowsUpdateClient"), 20, 1,
                     QStringLiteral("Error d'instal·lació"));
    wu20.update_title = QStringLiteral(
        "2026-12 Actualització acumulativa per a Windows 11 Version 24H2 per a sistemes basats en x64 "
        "(KB5070001)");
    wu20.update_error = QStringLiteral("0x80240017");
    // The history row expected below is from 07:45, a little over an hour before this time.
    // Together with the shared KB number that is close enough to be the same failure.
    wu20.last_time = QStringLiteral("2026-12-14 08:47:10");
    const EntradaInvestigacio wu{
        QStringLiteral("Actualitzacions"), QStringLiteral("Windows Update"), {wu20}, 7};
    {
        proves::PowerShellFals ps;
        ps.respondre_fixture(historial, u"health/historial_wu.json");
        const QString informe = construir_informe_investigacio(wu, lectors_investigacio_vardel());
        // This has to be an ASSERT: the next line takes the first script, which exists only if a
        // call was made.
        ASSERT_EQ(ps.crides(historial), 1);
        EXPECT_NE(ps.scripts().at(0).find("[Math]::Min($total,100)"), std::string::npos);  // its limit of 100
        EXPECT_TRUE(
            informe.contains(QStringLiteral("La mateixa actualització, fallada a l'historial de Windows "
                                            "Update:\n- 2026-12-14 07:45 · 2026-12 "
                                            "Actualització acumulativa per a Windows 11 Version 24H2 per a "
                                            "sistemes basats en x64 (KB5070001) · "
                                            "HRESULT 0x80240017\n")))
            << informe.toStdString();
        EXPECT_TRUE(informe.contains(conclusio + QStringLiteral("FALLADA D'ACTUALITZACIÓ CONFIRMADA A L'HISTORIAL\n")));
    }
    {
        proves::PowerShellFals ps;
        // The script fails with a message that has its own error code. The report has to pass on
        // the whole sentence, code included.
        ps.respondre(historial,
                     proves::acabat(1, "", "Windows Update no ha pogut donar l'historial: Acc\xc3\xa9s denegat. "
                                           "(0x80070005)\r\n"));
        const QString informe = construir_informe_investigacio(wu, lectors_investigacio_vardel());
        EXPECT_TRUE(informe.contains(QStringLiteral(
            "\nHistorial Windows Update incomplet: Windows Update no ha pogut donar l'historial: Accés denegat. "
            "(0x80070005)\n")))
            << informe.toStdString();
        // With no history the failure can be neither confirmed nor ruled out, so the headline says
        // that the check could not be made instead of saying that the update was not found.
        EXPECT_TRUE(informe.contains(
            conclusio + QStringLiteral("NO HE POGUT COMPROVAR L'HISTORIAL DE WINDOWS UPDATE · LECTURA INCOMPLETA\n")));
    }
}

// A driver's error in a Catalan or German Windows says "disc 1" or "Datenträger 1" in its
// message; the disk it names is the event's first value, which the errors reader passes on.
TEST(InvestigacioPrioritat, ElDiscEsElQueNomenaLEsdeveniment) {
    const QDateTime ara(QDate(2026, 12, 16), QTime(22, 0));
    // Neither message contains the word Harddisk. A report that looked for the number in the text
    // alone would find no disk.
    const char16_t* missatges[] = {
        u"L'operació d'E/S a l'adreça de bloc lògic 0x3c1a8 per al disc 1 (nom PDO: \\Device\\0000003b) ha "
        u"fallat a causa d'un error de maquinari.",
        u"Der E/A-Vorgang bei der logischen Blockadresse 0x3c1a8 für Datenträger 1 (PDO-Name: "
        u"\\Device\\0000003b) ist aufgrund eines Hardwarefehlers fehlgeschlagen."};
    for (const char16_t* missatge : missatges) {
        proves::RegistreErrorsFals registre;
        // The fake log needs a present moment, so that a reading of the last seven days covers
        // events dated relative to it.
        registre.ara = ara;
        // Two events ten minutes apart with the same provider and ID, which have to end up in one
        // group. The disk path is the first of their values and the bare number 1 the third.
        for (int i = 0; i < 2; ++i)
            registre.events.push_back({ara.addSecs(-i * 600), 154, 2, QStringLiteral("Error"), QStringLiteral("disk"),
                                       QStringLiteral("System"), QString::fromUtf16(missatge),
                                       {QStringLiteral("\\Device\\Harddisk1\\DR1"), QStringLiteral("0x3c1a8"),
                                        QStringLiteral("1"), QStringLiteral("\\Device\\0000003b")}});
        std::vector<GrupErrorsWindows> grups;
        {
            proves::PowerShellFals ps;
            // The fake's answer function is replaced, so the event reader's process request goes
            // to the fake log. The log is held by reference and outlives this PowerShell.
            ps.processos.respondre = [&](const plataforma::PeticioProces& p) { return registre.respondre(p); };
            const auto r = llegir_errors_windows(7, 800);
            // A failed reading would give no groups, and everything after it would fail for the
            // wrong reason, so the test stops here.
            ASSERT_FALSE(r.error);
            grups = agrupar_errors_windows(r.dades);
        }
        ASSERT_EQ(grups.size(), 1u);
        const auto f = familia_error_windows(grups[0]);
        // Area and name come from the program's own classification, not from text written here, so
        // the path from event to report is the one the program takes.
        const EntradaInvestigacio e{f.area, f.name, grups_relacionats(f.area, f.name, std::nullopt, grups), 7};
        // A second fake for the second stage. The first one ended with its block, so the answers
        // for the event log and those for the disk scripts are kept apart.
        proves::PowerShellFals ps;
        ps.respondre_fixture("Get-Disk -ErrorAction Stop", u"health/mapa_discos_avis.json");
        ps.respondre_fixture("Get-PhysicalDisk -ErrorAction Stop", u"health/salut_discos_es.json");
        const QString informe = construir_informe_investigacio(e, lectors_investigacio_vardel());
        // For either language the event is tied to disk 1 and to its model in the map, which is
        // possible only through the event's values.
        EXPECT_TRUE(informe.contains(QStringLiteral("\nWindows es refereix a: Harddisk1.\nHarddisk1 = ST1000LM035-1RK172 · ")))
            << informe.toStdString();
    }
}

// A reading that failed proves nothing absent: each check says it could not be made, instead of
// concluding from what it did not read.
TEST(InvestigacioPrioritat, UnaLecturaFalladaNoEsUnaAbsencia) {
    const QString conclusio = QStringLiteral("3. CONCLUSIÓ VARDEL\n") + QString(68, u'-') + u'\n';
    {
        // The program's own boot reader, whose PowerShell runs out of time.
        proves::PowerShellFals ps;
        // The key is part of the boot script's event filter. The reading times out, so the report
        // has no events to judge.
        ps.respondre("Id=@(41,6008)", proves::temps_esgotat());
        const EntradaInvestigacio e{QStringLiteral("Sistema"),
                                    QStringLiteral("Kernel-Power"),
                                    {grup(QStringLiteral("Microsoft-Windows-Kernel-Power"), 41, 1, {})},
                                    7};
        const QString informe = construir_informe_investigacio(e, lectors_investigacio_vardel());
        EXPECT_EQ(ps.crides("Id=@(41,6008)"), 1);
        EXPECT_TRUE(seccio(informe, QStringLiteral("2. QUÈ PUC COMPROVAR ARA"))
                        .contains(QStringLiteral("\nLectura incompleta: ")))
            << informe.toStdString();
        // One Kernel-Power event is in the group, but the boots could not be read. The conclusion
        // speaks of the failed check, not of a shutdown that was or wasn't found.
        EXPECT_TRUE(informe.contains(
            conclusio + QStringLiteral("NO HE POGUT COMPROVAR LES ARRENCADES · LECTURA INCOMPLETA\n")))
            << informe.toStdString();
    }
    Lectors k;
    // The stub readers below hold this text by reference and give it as their only result, so it
    // has to live as long as k is used.
    const auto fallada = QStringLiteral("Windows ha trigat massa a respondre.");
    k.l.arrencades = [&](int) {
        LecturaArrencadesApagades r;
        r.errors << fallada;
        return r;
    };
    // Empty data together with an error. It differs from the default readers, which give empty
    // data without one, and the report has to treat the two differently.
    k.l.xarxa = [&] { return ParellLectura<std::vector<AdaptadorInvestigat>>{{}, fallada}; };
    k.l.serveis = [&] { return ParellLectura<std::vector<ServeiInvestigat>>{{}, fallada}; };
    k.l.actualitzacions = [&](int) {
        return ParellLectura<std::vector<ActualitzacioInvestigada>>{{}, fallada};
    };
    // Only the map fails here. The disk-health reader stays at its default, empty without an
    // error, so the disk case depends on the map alone.
    k.l.mapa_discos = [&] { return ParellLectura<std::vector<DiscInvestigat>>{{}, fallada}; };
    struct Cas {
        const char* area;
        const char* nom;
        GrupErrorsWindows g;
        // The headline alone. The local variable of the same name holds the heading and rule that
        // go before it, and the loop joins the two.
        const char* conclusio;
        const char* linia;  // the check's line that says what failed
    };
    // One case for each area with a reader that can fail, each with the headline and the line
    // expected. The services case needs its service field set: without a name to look up there
    // would be no reading to fail.
    const Cas casos[] = {
        {"Sistema", "Kernel-Power", grup(QStringLiteral("Microsoft-Windows-Kernel-Power"), 41, 2, {}),
         "NO HE POGUT COMPROVAR LES ARRENCADES · LECTURA INCOMPLETA", "Lectura incompleta: "},
        {"Xarxa", "Xarxa / NDIS", grup(QStringLiteral("Netwtw10"), 6062, 1, QStringLiteral("res")),
         "ORIGEN EXACTE NO CONFIRMAT · NO HE POGUT COMPROVAR ELS ADAPTADORS",
         "Lectura de xarxa incompleta: "},
        {"Serveis", "Service Control Manager",
         amb_servei(grup(QStringLiteral("Service Control Manager"), 7031, 2,
                         QStringLiteral("El servicio Servicio de transferencia inteligente terminó.")),
                    QStringLiteral("Servicio de transferencia inteligente")),
         "NO HE POGUT COMPROVAR ELS SERVEIS · LECTURA INCOMPLETA", "Lectura de serveis incompleta: "},
        {"Actualitzacions", "Windows Update",
         grup(QStringLiteral("Microsoft-Windows-WindowsUpdateClient"), 20, 1, {}),
         "NO HE POGUT COMPROVAR L'HISTORIAL DE WINDOWS UPDATE · LECTURA INCOMPLETA",
         "Historial Windows Update incomplet: "},
        {"Disc / fitxers", "disk",
         grup(QStringLiteral("disk"), 7, 3,
              QStringLiteral("The device, \\Device\\Harddisk1\\DR1, has a bad block.")),
         "ERROR REPETIT — CAL IDENTIFICAR EL DISPOSITIU I VIGILAR-LO",
         "Harddisk1: no el puc identificar; el mapa de discos no s'ha pogut llegir sencer."},
    };
    // The area is added to the trace, as the five cases share the same assertions and a failure
    // would not tell which one it came from.
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.area);
        const EntradaInvestigacio e{QString::fromUtf8(c.area), QString::fromUtf8(c.nom), {c.g}, 7};
        const QString informe = construir_informe_investigacio(e, k.l);
        EXPECT_TRUE(informe.contains(conclusio + QString::fromUtf8(c.conclusio) + u'\n'))
            << informe.toStdString();
        // The line is looked for in the section of checks, so that the headline in the conclusion
        // can't stand in for it.
        EXPECT_TRUE(
            seccio(informe, QStringLiteral("2. QUÈ PUC COMPROVAR ARA")).contains(QString::fromUtf8(c.linia)));
        // Nothing is said to be absent that was not read.
        for (const char* absencia :
             {"NO VEIG ALTRES APAGADES", "NO VEIG CAP ADAPTADOR", "No veig cap entrada",
              "SERVEI EXACTE NO CONFIRMAT", "Podria haver estat un USB", "NO EL PUC LLIGAR"})
            EXPECT_FALSE(informe.contains(QString::fromUtf8(absencia))) << absencia;
    }
}

// A count that may be short reads as a lower bound in the report too.
TEST(InvestigacioPrioritat, ComptesMinimsAlRegistre) {
    Lectors k;
    // The group's 800 events equal the maximum other tests read with. The flag set next says that
    // there may have been more.
    auto g = grup(QStringLiteral("Microsoft-Windows-DistributedCOM"), 10016, 800, {});
    g.count_minimum = true;
    const EntradaInvestigacio e{QStringLiteral("DCOM"),
                                QStringLiteral("DistributedCOM"),
                                {g, grup(QStringLiteral("Microsoft-Windows-DistributedCOM"), 10010, 2, {})},
                                7};
    const QString informe = construir_informe_investigacio(e, k.l);
    // 800 + 2 = 802, and one uncertain term makes the whole sum a lower bound, hence the plus
    // sign.
    EXPECT_TRUE(informe.contains(QStringLiteral("\nESDEVENIMENTS AGRUPATS: 802+\n")));
    EXPECT_TRUE(
        informe.contains(QStringLiteral("1. Microsoft-Windows-DistributedCOM · ID 10016 · 800+ vegada/es")));
    // The mark belongs to the group, not to the report: the exact count of 2 stays without a plus.
    EXPECT_TRUE(
        informe.contains(QStringLiteral("2. Microsoft-Windows-DistributedCOM · ID 10010 · 2 vegada/es")));
}

// The investigation of what the fake log holds, as the errors window opens it for a family.
QString investigar(const proves::RegistreErrorsFals& registre, int maxim, const QString& area,
                   const LectorsInvestigacio& lectors,
                   const std::function<void(proves::PowerShellFals&)>& respostes = {}) {
    std::vector<GrupErrorsWindows> grups;
    {
        // The fake that serves the log ends with this block, before the one for the checks is
        // created. Groups are copied out because the next stage needs them.
        proves::PowerShellFals ps;
        ps.processos.respondre = [&](const plataforma::PeticioProces& p) { return registre.respondre(p); };
        // The maximum is the caller's, so a test can see what a small limit does to the counts.
        // The period is seven days, the same as the entry built below.
        const auto r = llegir_errors_windows(7, maxim);
        EXPECT_FALSE(r.error);
        grups = agrupar_errors_windows(r.dades);
    }
    // Stays empty if no group falls in the requested area. If several do, the last one found gives
    // the family's name.
    std::optional<FamiliaErrorWindows> f;
    for (const auto& g : grups)
        if (familia_error_windows(g).area == area) f = familia_error_windows(g);
    // A fatal assertion can't be used in a function that returns a value, so the failure is
    // recorded by hand and an empty report is returned.
    if (!f) {
        ADD_FAILURE() << "no family of " << area.toStdString();
        return {};
    }
    // With no focus, the report takes all the groups of the family, as when a family is opened and
    // not a single group.
    const EntradaInvestigacio e{f->area, f->name, grups_relacionats(f->area, f->name, std::nullopt, grups),
                                7};
    proves::PowerShellFals ps;
    // The answers are registered on the fake that is already in place, before the report is built.
    // Tests with stub readers pass no function, and calling an empty one would throw.
    if (respostes) respostes(ps);
    return construir_informe_investigacio(e, lectors);
}

// The fixed present for the tests below. Event times are written as seconds before it, so nothing
// depends on the day the tests are run.
const QDateTime ARA(QDate(2026, 12, 16), QTime(22, 0));

// A USB disk's fifty errors of days ago and the system disk's three of the last hour: each disk
// named by model and letters with its own count, and judged by the disk-health window's own
// reading and criterion (1500 read errors and wear 97 on the system disk: VIGILAR), although
// the disk map says Healthy for both.
TEST(InvestigacioPrioritat, CadaDiscAmbElSeuRecompteILaSevaSalut) {
    for (const char* idioma : {"en", "ca"}) {
        // A maximum of 800 holds all fifty-three events, while 50 is no more than the USB disk has
        // by itself. The counts expected are 3 and 50 in both runs, so one disk's many events must
        // not push out the other's few.
        for (int maxim : {800, 50}) {
            SCOPED_TRACE(std::string(idioma) + " " + std::to_string(maxim));
            const auto registre = proves::usb_i_disc_del_sistema(ARA, idioma);
            const QString informe = investigar(registre, maxim, QStringLiteral("Disc / fitxers"),
                                               lectors_investigacio_vardel(), [](proves::PowerShellFals& ps) {
                                                   ps.respondre_fixture("Get-Disk -ErrorAction Stop",
                                                                        u"health/mapa_discos_usb.json");
                                                   ps.respondre_fixture("Get-PhysicalDisk -ErrorAction Stop",
                                                                        u"health/salut_discos_desgast.json");
                                               });
            const QString comprovacio = seccio(informe, QStringLiteral("2. QUÈ PUC COMPROVAR ARA"));
            // The disks are listed by number: disk 0 goes first although disk 1 has far more
            // events.
            EXPECT_TRUE(
                comprovacio.contains(QStringLiteral("Windows es refereix a: Harddisk0, Harddisk1.\n")))
                << informe.toStdString();
            // The map gives Healthy and the disk-health reading gives VIGILAR for the same disk.
            // Both stand in the row, each under its own name.
            EXPECT_TRUE(
                comprovacio.contains(QStringLiteral("\nHarddisk0 = Samsung SSD 980 500GB · bus NVMe · "
                                                    "unitat(s) C: · salut Healthy · estat Online · 3 "
                                                    "esdeveniment(s)\n   Sèrie: 0025_38B5_11A2_3C4D.\n   "
                                                    "Salut de discos: VIGILAR · Windows informa ")))
                << informe.toStdString();
            EXPECT_TRUE(comprovacio.contains(QStringLiteral(
                "\nHarddisk1 = WD Elements 25A2 · bus USB · unitat(s) F: · salut Healthy · estat Online · 50 "
                "esdeveniment(s)\n")));
            // The thousands separator depends on the regional settings of the machine that runs
            // the test, so both forms are accepted.
            EXPECT_TRUE(comprovacio.contains(QStringLiteral("1500 errors totals de lectura")) ||
                        comprovacio.contains(QStringLiteral("1.500 errors totals de lectura")));
            const QString conclusio = seccio(informe, QStringLiteral("3. CONCLUSIÓ"));
            // The map says Healthy for both disks, but a reading that asks for watching has to
            // rule out the headline about good health.
            EXPECT_FALSE(conclusio.contains(QStringLiteral("HEALTHY")));
            EXPECT_TRUE(
                conclusio.contains(QStringLiteral("ERROR DE DISC I LA SALUT ACTUAL DEMANA VIGILAR-LO")));
        }
    }
}

// A network driver's events are tied to an adapter by the description they carry as a value,
// never by a name inside their text: the Wi-Fi card its events name is judged (up), the
// Ethernet adapter whose name a device-only event's text holds is not; NDIS's own record names
// the Ethernet adapter as its AdapterName (down).
TEST(InvestigacioPrioritat, LAdaptadorEsElQueNomenaLEsdeveniment) {
    const QString wifi = QStringLiteral("Intel(R) Wi-Fi 6 AX201 160MHz");
    const QString ethernet = QStringLiteral("Realtek PCIe GbE Family Controller");
    Lectors k;
    // One adapter up with an address and one disconnected without. They differ in state so that
    // the conclusion shows which of them was judged.
    k.l.xarxa = [&] {
        ParellLectura<std::vector<AdaptadorInvestigat>> r;
        r.dades = {{QStringLiteral("Wi-Fi"), wifi, QStringLiteral("Up"), QStringLiteral("866.7 Mbps"),
                    QStringLiteral("192.168.1.34")},
                   {QStringLiteral("Ethernet"), ethernet, QStringLiteral("Disconnected"),
                    QStringLiteral("0 bps"), QString()}};
        return r;
    };
    for (const char* idioma : {"en", "ca"}) {
        SCOPED_TRACE(idioma);
        proves::RegistreErrorsFals registre;
        registre.ara = ARA;
        // Three events that carry both the device path and the adapter's description. The
        // description is what links them to an entry in the list of adapters.
        for (int i = 0; i < 3; ++i)
            registre.events.push_back(proves::error_adaptador(
                ARA.addSecs(-600 * (i + 1)), QStringLiteral("\\Device\\NDMP5"), wifi, idioma));
        // A driver that wrote its device alone; its message happens to hold the Ethernet's name.
        auto sol = proves::error_adaptador(ARA.addSecs(-7200), QStringLiteral("\\Device\\NDMP2"), {}, idioma);
        // The name is added to the text only, not to the event's values. If the report searched
        // the message, Ethernet would appear among the adapters.
        sol.message += u' ' + ethernet;
        registre.events.push_back(sol);
        const QString informe = investigar(registre, 800, QStringLiteral("Xarxa"), k.l);
        const QString comprovacio = seccio(informe, QStringLiteral("2. QUÈ PUC COMPROVAR ARA"));
        EXPECT_TRUE(
            comprovacio.contains(QStringLiteral("Adaptador(s) que nomenen els esdeveniments:\n- Wi-Fi · ") +
                                 wifi + QStringLiteral(" · estat Up · 866.7 Mbps · IPv4 192.168.1.34\n")))
            << informe.toStdString();
        EXPECT_FALSE(comprovacio.contains(QStringLiteral("- Ethernet")));
        // The event with a device alone isn't dropped in silence: its device is shown with the
        // remark that it names no adapter.
        EXPECT_TRUE(comprovacio.contains(
            QStringLiteral("Els esdeveniments de \\Device\\NDMP2 no nomenen l'adaptador")));
        // The judgement uses the one adapter that was named, which is Up. The event without a name
        // doesn't weaken it.
        EXPECT_TRUE(seccio(informe, QStringLiteral("3. CONCLUSIÓ"))
                        .contains(QStringLiteral("ERROR REGISTRAT; L'ADAPTADOR IMPLICAT RESPON ARA")));
        // The row names the adapter as the event does, its device beside it.
        EXPECT_TRUE(informe.contains(QStringLiteral("   Adaptador ") + wifi +
                                     QStringLiteral(" (\\Device\\NDMP5) · ")));

        // A log of its own, so that the Wi-Fi events don't take part. The Ethernet adapter is now
        // the only one named.
        proves::RegistreErrorsFals ndis;
        ndis.ara = ARA;
        ndis.events.push_back(proves::ndis_10317(ARA.addSecs(-60), ethernet,
                                                 QStringLiteral("{a788889b-cad4-45a0-9162-8f63a74d6f58}"), 13,
                                                 idioma));
        const QString informe_ndis = investigar(ndis, 800, QStringLiteral("Xarxa"), k.l);
        EXPECT_TRUE(seccio(informe_ndis, QStringLiteral("2. QUÈ PUC COMPROVAR ARA"))
                        .contains(QStringLiteral("\n- Ethernet · ") + ethernet +
                                  QStringLiteral(" · estat Disconnected")))
            << informe_ndis.toStdString();
        // The same list of adapters gives the opposite conclusion, because the named adapter is
        // Disconnected even though the Wi-Fi card is up.
        EXPECT_TRUE(
            seccio(informe_ndis, QStringLiteral("3. CONCLUSIÓ"))
                .contains(QStringLiteral("ERROR REGISTRAT; L'ADAPTADOR IMPLICAT NO CONSTA ACTIU ARA")));
    }
    // A named adapter that is no longer present is said so, and no other adapter stands for it.
    proves::RegistreErrorsFals absent;
    // Again a separate log, with a single event that names an adapter not in the list k returns.
    absent.ara = ARA;
    absent.events.push_back(proves::error_adaptador(ARA.addSecs(-60), QStringLiteral("\\Device\\NDMP9"),
                                                    QStringLiteral("TP-Link Wireless USB Adapter")));
    const QString informe = investigar(absent, 800, QStringLiteral("Xarxa"), k.l);
    EXPECT_TRUE(informe.contains(
        QStringLiteral("- TP-Link Wireless USB Adapter · no consta entre els adaptadors presents ara\n")));
    // The Wi-Fi card is up, but it must not be offered in place of the adapter that is gone.
    EXPECT_FALSE(informe.contains(QStringLiteral("- Wi-Fi")));
    EXPECT_TRUE(seccio(informe, QStringLiteral("3. CONCLUSIÓ"))
                    .contains(QStringLiteral(
                        "ERROR REGISTRAT; L'ADAPTADOR IMPLICAT JA NO CONSTA ENTRE ELS PRESENTS")));
}

// Some of the service control manager's errors name no service: 7026 lists the boot drivers that
// did not load, 7006 a registry value a call failed for. None is looked up, in any language, and
// nothing is said to be missing from the services.
TEST(InvestigacioPrioritat, ElsErrorsQueNoNomenenCapServei) {
    // Each case joins an ID with its message and the values the event carries. The two IDs are
    // tried in two languages, so that the result can't rest on English wording.
    struct Cas {
        int id;
        const char* idioma;
        const char16_t* missatge;
        QStringList valors;
    };
    // In 7026 the only value is a driver list, with its line break in front. In 7006 the first two
    // values are a function and a registry value. None of them may be mistaken for a service.
    const Cas casos[] = {
        {7026,
         "en",
         u"The following boot-start or system-start driver(s) did not load: \r\ndam",
         {QStringLiteral("\r\ndam")}},
        {7026,
         "ca",
         u"Els controladors d'inici d'arrencada o d'inici del sistema següents no s'han carregat: \r\ndam",
         {QStringLiteral("\r\ndam")}},
        {7006,
         "en",
         u"The ScRegSetValueExW call failed for FailureActions with the following error: \r\nAccess is "
         u"denied.",
         {QStringLiteral("ScRegSetValueExW"), QStringLiteral("FailureActions"),
          QStringLiteral("Access is denied.")}},
        {7006,
         "ca",
         u"La crida ScRegSetValueExW ha fallat per a FailureActions amb l'error següent: \r\nS'ha denegat "
         u"l'accés.",
         {QStringLiteral("ScRegSetValueExW"), QStringLiteral("FailureActions"),
          QStringLiteral("S'ha denegat l'accés.")}},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.idioma);
        proves::RegistreErrorsFals registre;
        registre.ara = ARA;
        registre.events.push_back({ARA.addSecs(-3600), c.id, 2, QStringLiteral("Error"),
                                   QStringLiteral("Service Control Manager"), QStringLiteral("System"),
                                   QString::fromUtf16(c.missatge), c.valors});
        // The readers are left at their defaults, so a look at the services would show up in the
        // counter.
        Lectors k;
        const QString informe = investigar(registre, 800, QStringLiteral("Serveis"), k.l);
        // Zero calls means that the service list isn't even read: with no name to look up, the
        // reading would serve no purpose.
        EXPECT_EQ(k.crides, 0);
        EXPECT_TRUE(informe.contains(
            QStringLiteral("Els esdeveniments no nomenen cap servei que Vardel pugui comprovar.")))
            << informe.toStdString();
        // Saying that a service isn't in the list would claim that the event named one.
        EXPECT_FALSE(informe.contains(QStringLiteral("no consta entre els serveis")));
    }
}

// A corrective action that failed (7032) names the service third, after the action's number and
// text: the service judged is that one, in any language, never the action.
TEST(InvestigacioPrioritat, LAccioCorrectivaFalladaNomenaElServeiTercer) {
    // Action and service are kept apart from the message because the event carries them as
    // separate values; the test sets them in their places below.
    struct Cas {
        const char* idioma;
        const char16_t* servei;
        const char16_t* accio;
        const char16_t* missatge;
    };
    const Cas casos[] = {
        {"en", u"Sensor Monitoring Service", u"Restart the service",
         u"The Service Control Manager tried to take a corrective action (Restart the service) after the "
         u"unexpected termination of the Sensor Monitoring Service service, but this action failed with the "
         u"following error: \r\nAn instance of the service is already running."},
        {"ca", u"Servei de supervisió de sensors", u"Reinicia el servei",
         u"El Gestor de control de serveis ha intentat una acció correctiva (Reinicia el servei) després de "
         u"l'acabament inesperat del servei Servei de supervisió de sensors, però aquesta acció ha fallat "
         u"amb "
         u"l'error següent: \r\nJa s'està executant una instància del servei."}};
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.idioma);
        proves::RegistreErrorsFals registre;
        registre.ara = ARA;
        // The values follow the event's order: action number, action text, service, error. Taking
        // the first or second would look up 1 or Restart the service, and neither is in the list.
        registre.events.push_back(
            {ARA.addSecs(-3600),
             7032,
             2,
             QStringLiteral("Error"),
             QStringLiteral("Service Control Manager"),
             QStringLiteral("System"),
             QString::fromUtf16(c.missatge),
             {QStringLiteral("1"), QString::fromUtf16(c.accio), QString::fromUtf16(c.servei),
              QStringLiteral("An instance of the service is already running.")}});
        Lectors k;
        // The list holds just the named service, under a short name that the event doesn't give.
        // Finding SensrSvc in the report proves that the display name was matched.
        k.l.serveis = [&] {
            ParellLectura<std::vector<ServeiInvestigat>> r;
            r.dades = {{QStringLiteral("SensrSvc"), QString::fromUtf16(c.servei), QStringLiteral("Stopped"),
                        QStringLiteral("Manual"), 0}};
            return r;
        };
        const QString informe = investigar(registre, 800, QStringLiteral("Serveis"), k.l);
        // The display name is inserted in the expected row, so the same check serves both
        // languages.
        EXPECT_TRUE(informe.contains(QStringLiteral("\n- %1 (SensrSvc) · estat Stopped · inici Manual")
                                         .arg(QString::fromUtf16(c.servei))))
            << informe.toStdString();
        EXPECT_FALSE(informe.contains(QStringLiteral("no consta entre els serveis")));
    }
}

// The service control manager names the failed service by its display name, in the language of
// Windows: SensrSvc, stopped, is the one judged, never SENS, running, whose name is inside the
// text; a stopped service shows no process.
TEST(InvestigacioPrioritat, ElServeiEsElQueNomenaLEsdeveniment) {
    // Two display names per language: the service that failed and another whose short name could
    // be found by chance in the first one's text.
    struct Cas {
        const char* idioma;
        const char16_t* sensors;
        const char16_t* notificacions;
    };
    const Cas casos[] = {
        {"en", u"Sensor Monitoring Service", u"System Event Notification Service"},
        {"ca", u"Servei de supervisió de sensors", u"Servei de notificació d'esdeveniments del sistema"}};
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.idioma);
        proves::RegistreErrorsFals registre;
        registre.ara = ARA;
        // Two events for the same service, one and two hours before the fixed present.
        registre.events.push_back(
            proves::servei_acabat(ARA.addSecs(-3600), QString::fromUtf16(c.sensors), c.idioma));
        registre.events.push_back(
            proves::servei_acabat(ARA.addSecs(-7200), QString::fromUtf16(c.sensors), c.idioma));
        Lectors k;
        k.l.serveis = [&] {
            ParellLectura<std::vector<ServeiInvestigat>> r;
            // SENS comes first in the list and is running. Its letters begin the word Sensor, so a
            // search of the message that ignored case would meet it before the right service.
            r.dades = {{QStringLiteral("SENS"), QString::fromUtf16(c.notificacions),
                        QStringLiteral("Running"), QStringLiteral("Automatic"), 1460},
                       {QStringLiteral("SensrSvc"), QString::fromUtf16(c.sensors), QStringLiteral("Stopped"),
                        QStringLiteral("Manual"), 0}};
            return r;
        };
        const QString informe = investigar(registre, 800, QStringLiteral("Serveis"), k.l);
        const QString comprovacio = seccio(informe, QStringLiteral("2. QUÈ PUC COMPROVAR ARA"));
        EXPECT_TRUE(comprovacio.contains(QStringLiteral("\n- %1 (SensrSvc) · estat Stopped · inici Manual")
                                             .arg(QString::fromUtf16(c.sensors))))
            << informe.toStdString();
        EXPECT_FALSE(comprovacio.contains(QStringLiteral("(SENS)")));
        // The stopped service has process number 0 in the list, which must not be printed as if it
        // were a real process.
        EXPECT_FALSE(comprovacio.contains(QStringLiteral("PID")));
        EXPECT_TRUE(seccio(informe, QStringLiteral("3. CONCLUSIÓ"))
                        .contains(QStringLiteral("EL SERVEI IMPLICAT CONTINUA SENSE CONSTAR EN EXECUCIÓ")));
    }
    // A running service shows its process; one the events do not name is not looked for in the text.
    Lectors k;
    // The same service, now running with process 4120. This stub is used for the two reports that
    // follow.
    k.l.serveis = [] {
        ParellLectura<std::vector<ServeiInvestigat>> r;
        r.dades = {{QStringLiteral("SensrSvc"), QStringLiteral("Sensor Monitoring Service"),
                    QStringLiteral("Running"), QStringLiteral("Manual"), 4120}};
        return r;
    };
    proves::RegistreErrorsFals registre;
    registre.ara = ARA;
    registre.events.push_back(
        proves::servei_acabat(ARA.addSecs(-60), QStringLiteral("Sensor Monitoring Service")));
    QString informe = investigar(registre, 800, QStringLiteral("Serveis"), k.l);
    EXPECT_TRUE(informe.contains(QStringLiteral(
        "- Sensor Monitoring Service (SensrSvc) · estat Running · inici Manual · PID 4120\n")));
    // The failure is in the log and the service runs now; the headline tells both, and the row
    // shows PID 4120.
    EXPECT_TRUE(informe.contains(QStringLiteral("EL SERVEI VA FALLAR, PERÒ ARA CONSTA EN EXECUCIÓ")));
    // The message contains the full display name, but the service field is empty. The group is
    // handed over directly, so no reader of events can fill that field in.
    auto sense_nom = grup(QStringLiteral("Service Control Manager"), 7031, 1,
                          QStringLiteral("The Sensor Monitoring Service service terminated unexpectedly."));
    informe = construir_informe_investigacio(
        {QStringLiteral("Serveis"), QStringLiteral("Service Control Manager"), {sense_nom}, 7}, k.l);
    // The service is in the list and in the text, and still it isn't named: a name found only in
    // the message isn't proof enough for a conclusion.
    EXPECT_FALSE(informe.contains(QStringLiteral("SensrSvc")));
    EXPECT_TRUE(informe.contains(QStringLiteral("SERVEI EXACTE NO CONFIRMAT")));
}

// Windows Update's 20 names its update and error; the history confirms it only with the same KB
// near the event's time, never with another update's failure of another year, and its code reads
// in hexadecimal as the Windows Update window shows it.
TEST(InvestigacioPrioritat, LActualitzacioEsLaDelMateixKbIHora) {
    // Two days and some hours before the fixed present, so within the seven days that are read.
    // The history entries are compared with this moment.
    const QDateTime dia(QDate(2026, 12, 14), QTime(7, 10));
    for (const char* idioma : {"en", "ca"}) {
        SCOPED_TRACE(idioma);
        // The title is in the language of the run and the KB number is the same in both. That
        // number is what can link event and history across languages.
        const QString titol =
            QString::fromLatin1(idioma) == u"ca"
                ? QStringLiteral(
                      "2026-12 Actualització acumulativa per al Windows 11 versió 24H2 per a "
                      "sistemes basats en x64 (KB5049981)")
                : QStringLiteral(
                      "2026-12 Cumulative Update for Windows 11 Version 24H2 for x64-based "
                      "Systems (KB5049981)");
        proves::RegistreErrorsFals registre;
        registre.ara = ARA;
        registre.events.push_back(proves::actualitzacio_fallada(dia, titol, idioma));
        // Makes the function that registers a history answer, so that each report can have its own
        // fixture. The inner lambda copies the pointer, which is enough because a string literal
        // lasts for the whole program.
        const auto historial = [](const char16_t* fixture) {
            return [fixture](proves::PowerShellFals& ps) {
                ps.respondre_fixture("Microsoft.Update.Session", fixture);
            };
        };
        // A history whose failure belongs to another update. It must not confirm this event's
        // error.
        QString informe =
            investigar(registre, 800, QStringLiteral("Actualitzacions"), lectors_investigacio_vardel(),
                       historial(u"health/historial_wu_altres_kb.json"));
        // What the event says by itself is shown even when the history doesn't match: title, error
        // code and time.
        EXPECT_TRUE(informe.contains(
            QStringLiteral("L'esdeveniment nomena: %1 · error 0x80240017 · últim: 2026-12-14 "
                           "07:10:00\n")
                .arg(titol)))
            << informe.toStdString();
        EXPECT_FALSE(informe.contains(QStringLiteral("KB5034441")));
        EXPECT_FALSE(informe.contains(QStringLiteral("CONFIRMADA")));
        // The failure that doesn't match is counted without being named, so the reader knows that
        // the history was read and wasn't empty.
        EXPECT_TRUE(informe.contains(
            QStringLiteral("L'historial té 1 fallada/es més, d'altres actualitzacions o d'altres "
                           "dates.")));
        EXPECT_TRUE(
            seccio(informe, QStringLiteral("3. CONCLUSIÓ"))
                .contains(QStringLiteral("L'ERROR EXISTEIX A L'ESDEVENIMENT, PERÒ NO EL PUC LLIGAR")));
        // The same error as a signed decimal. The history gives it in that form, and the report
        // has to show only the hexadecimal one.
        EXPECT_FALSE(informe.contains(QStringLiteral("-2145124329")));

        // The same event with a history that has this KB near its time. Only the fixture changes,
        // so the change of headline comes from the history alone.
        informe = investigar(registre, 800, QStringLiteral("Actualitzacions"), lectors_investigacio_vardel(),
                             historial(u"health/historial_wu_mateixa_kb.json"));
        EXPECT_TRUE(informe.contains(QStringLiteral("(KB5049981) · HRESULT 0x80240017\n")))
            << informe.toStdString();
        EXPECT_FALSE(informe.contains(QStringLiteral("KB5034441")));
        EXPECT_TRUE(seccio(informe, QStringLiteral("3. CONCLUSIÓ"))
                        .contains(QStringLiteral("FALLADA D'ACTUALITZACIÓ CONFIRMADA A L'HISTORIAL")));
    }
}

// The disk map's model and partition queries that failed are said on the disk they leave short:
// the system disk is not one "sense lletra d'unitat".
TEST(InvestigacioPrioritat, UnaConsultaFalladaDelMapaNoEsUnDiscSenseLletres) {
    // The same partial map with the system's error text in two languages. The text has to pass
    // through unchanged, so it is compared for each one.
    for (const auto& [fixture, denegat] :
         {std::pair{u"health/mapa_discos_parcial_es.json", "Acceso denegado."},
          std::pair{u"health/mapa_discos_parcial_en.json", "Access denied."}}) {
        SCOPED_TRACE(denegat);
        proves::RegistreErrorsFals registre;
        registre.ara = ARA;
        // The event names disk 0, the one whose letters and model data could not be fully read.
        registre.events.push_back(proves::error_disc_numero(ARA.addSecs(-60), 0, "ca"));
        // A structured binding can't be captured by a lambda in C++17, so its value is copied to
        // an ordinary variable first.
        const char16_t* f = fixture;
        const QString informe = investigar(registre, 800, QStringLiteral("Disc / fitxers"),
                                           lectors_investigacio_vardel(), [f](proves::PowerShellFals& ps) {
                                               ps.respondre_fixture("Get-Disk -ErrorAction Stop", f);
                                               ps.respondre_fixture("Get-PhysicalDisk -ErrorAction Stop",
                                                                    u"health/salut_discos_desgast.json");
                                           });
        const QString comprovacio = seccio(informe, QStringLiteral("2. QUÈ PUC COMPROVAR ARA"));
        // Letters that were not read are not the same as a disk without letters, so this wording
        // must not appear.
        EXPECT_FALSE(comprovacio.contains(QStringLiteral("sense lletra d'unitat"))) << informe.toStdString();
        // The disk can still be identified: name and bus were read, and only the letters are
        // marked as not read.
        EXPECT_TRUE(
            comprovacio.contains(QStringLiteral("Harddisk0 = Samsung SSD 980 500GB · bus NVMe · unitat(s) no "
                                                "llegides · ")));
        // Each failed query has a line of its own with its name and its reason, placed under the
        // disk it leaves incomplete: this one for the partitions, the next for the drive data.
        EXPECT_TRUE(
            comprovacio.contains(QStringLiteral("\n   Mapa de discos: lectura parcial (Get-Partition: %1).")
                                     .arg(QString::fromUtf8(denegat))));
        EXPECT_TRUE(
            comprovacio.contains(QStringLiteral("\n   Mapa de discos: lectura parcial (Win32_DiskDrive: %1).")
                                     .arg(QString::fromUtf8(denegat))));
    }
}

}  // namespace
}  // namespace vardel
