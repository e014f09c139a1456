#include <gtest/gtest.h>

#include "comu/lector_windows.h"
#include "comu/text.h"
#include "inventory/dispositius_usb.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace Qt::Literals::StringLiterals;

namespace {

DispositiuPnP dispositiu(const QString& classe, const QString& nom, const QString& id) {
    DispositiuPnP d;
    d.class_ = classe;
    d.name = nom;
    d.instance_id = id;
    return d;
}

DispositiuPnP amb_criteri(const QString& criteri, const QString& fabricant, const QString& familia,
                          const QString& estat, const QString& nom, long long codi = 0) {
    DispositiuPnP d;
    d.criterion = criteri;
    d.manufacturer = fabricant;
    d.family = familia;
    d.status = estat;
    d.name = nom;
    d.problem_code = codi;
    return d;
}

}  // namespace

TEST(FamiliaDispositiu, RegluesEnOrdre) {
    struct Cas {
        DispositiuPnP d;
        QString familia;
    } casos[] = {
        {dispositiu(u"Camera"_s, u"USB Camera"_s, u"USB\\VID_04F2&PID_B6D9\\1"_s), u"USB"_s},
        {dispositiu(u"Image"_s, u"Webcam"_s, u"usb\\vid_1\\2"_s), u"USB"_s},
        {dispositiu(u"DiskDrive"_s, u"Llapis"_s, u"USBSTOR\\DISK&VEN_X\\3"_s), u"USB"_s},
        {dispositiu(u"System"_s, u"Enumerador"_s, u"BTHENUM\\{0000110E}\\4"_s), u"BLUETOOTH"_s},
        {dispositiu(u"PrintQueue"_s, u"Cua"_s, u"SWD\\PRINTENUM\\5"_s), u"IMPRESSIÓ / IMATGE"_s},
        {dispositiu({}, u"Càmera frontal"_s, u"ACPI\\6"_s), u"IMPRESSIÓ / IMATGE"_s},
        {dispositiu(u"Volume"_s, u"Volum"_s, u"STORAGE\\VOLUME\\7"_s), u"EMMAGATZEMATGE"_s},
        {dispositiu(u"Net"_s, u"Adaptador"_s, u"PCI\\8"_s), u"XARXA"_s},
        {dispositiu(u"System"_s, u"Internet Gateway"_s, u"ROOT\\9"_s), u"XARXA"_s},
        {dispositiu(u"HIDClass"_s, u"Dispositiu"_s, u"ACPI\\10"_s), u"ENTRADA"_s},
        {dispositiu(u"Keyboard"_s, u"Teclat"_s, u"ACPI\\PNP0303\\11"_s), u"ENTRADA"_s},
        {dispositiu(u"MEDIA"_s, u"Realtek"_s, u"HDAUDIO\\12"_s), u"ÀUDIO"_s},
        {dispositiu(u"AudioEndpoint"_s, u"Altaveus"_s, u"SWD\\MMDEVAPI\\13"_s), u"ÀUDIO"_s},
        {dispositiu(u"Monitor"_s, u"Pantalla genèrica"_s, u"DISPLAY\\14"_s), u"MONITOR"_s},
        {dispositiu({}, u"Cosa"_s, u"ROOT\\15"_s), u"ALTRE"_s},
    };
    for (const Cas& c : casos) EXPECT_EQ(_classe_dispositiu_vardel(c.d), c.familia) << c.d.name.toStdString();
}

TEST(CriteriDispositiu, RegluesEnOrdre) {
    auto d = [](const QString& estat, std::optional<bool> present, long long codi) {
        DispositiuPnP r;
        r.status = estat;
        r.present = present;
        r.problem_code = codi;
        return r;
    };
    struct Cas {
        DispositiuPnP d;
        QString criteri, explicacio;
    } casos[] = {
        // Not connected, whatever its code: 45 is Windows saying exactly that.
        {d(u"Unknown"_s, false, 45), u"NO PRESENT"_s,
         u"Windows coneix aquest dispositiu però ara mateix no el detecta connectat."_s},
        {d(u"Error"_s, false, 28), u"NO PRESENT"_s,
         u"Windows coneix aquest dispositiu però ara mateix no el detecta connectat."_s},
        {d(u"Unknown"_s, false, 0), u"NO PRESENT"_s,
         u"Windows coneix aquest dispositiu però ara mateix no el detecta connectat."_s},
        {d(u"Error"_s, true, 28), u"REVISAR"_s, u"Windows informa d'un codi de problema 28."_s},
        {d(u"OK"_s, std::nullopt, 28), u"REVISAR"_s, u"Windows informa d'un codi de problema 28."_s},
        {d(u"error"_s, true, 0), u"REVISAR"_s, u"Windows marca l'estat del dispositiu com ERROR."_s},
        {d(u"Degraded"_s, true, 0), u"VIGILAR"_s,
         u"Windows el marca com Degraded, però no hi ha cap codi de problema. Cal observar-lo abans de "
         u"considerar-lo una avaria."_s},
        {d(u"Unknown"_s, true, 0), u"BÉ"_s, u"Windows el detecta present i sense codi de problema."_s},
        {d(u"OK"_s, true, 0), u"BÉ"_s, u"Windows el detecta present i sense codi de problema."_s},
        {d({}, std::nullopt, 0), u"BÉ"_s, u"Windows el detecta present i sense codi de problema."_s},
        {d(u"Degraded"_s, std::nullopt, 0), u"VIGILAR"_s,
         u"Windows el marca com Degraded, però no hi ha cap codi de problema. Cal observar-lo abans de "
         u"considerar-lo una avaria."_s},
        {d(u"Stopped"_s, true, 0), u"VIGILAR"_s, u"Windows informa de l'estat STOPPED."_s},
    };
    for (const Cas& c : casos) {
        const CriteriDispositiu r = criteri_dispositiu_vardel(c.d);
        EXPECT_EQ(r.criterion, c.criteri) << c.d.status.toStdString();
        EXPECT_EQ(r.explanation, c.explicacio);
    }
}

TEST(LecturaDispositius, LlistaCompletaDeWindows) {
    proves::PowerShellFals ps;
    ps.respondre_fixture(u8(SCRIPT_DISPOSITIUS_PNP), u"inventory/dispositius.json");
    const auto r = llegir_dispositius_windows();
    ASSERT_FALSE(r.error) << r.error->toStdString();
    ASSERT_EQ(r.dades.size(), 9u);
    EXPECT_EQ(ps.crides("Get-PnpDevice -PresentOnly"), 1);

    struct Esperat {
        QString familia, criteri;
        bool present;
    } esperats[] = {
        {u"EMMAGATZEMATGE"_s, u"BÉ"_s, true},   {u"USB"_s, u"BÉ"_s, true},     {u"USB"_s, u"REVISAR"_s, true},
        {u"MONITOR"_s, u"BÉ"_s, true},          {u"ÀUDIO"_s, u"BÉ"_s, true},   {u"XARXA"_s, u"VIGILAR"_s, true},
        {u"ENTRADA"_s, u"NO PRESENT"_s, false}, {u"USB"_s, u"NO PRESENT"_s, false}, {u"BLUETOOTH"_s, u"REVISAR"_s, true},
    };
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(r.dades[i].family, esperats[i].familia) << i;
        EXPECT_EQ(r.dades[i].criterion, esperats[i].criteri) << i;
        EXPECT_EQ(r.dades[i].present, esperats[i].present) << i;
    }
    const DispositiuPnP& bt = r.dades[2];
    EXPECT_EQ(bt.manufacturer, u"Intel Corporation"_s);
    EXPECT_EQ(bt.service, u"BTHUSB"_s);
    EXPECT_EQ(bt.problem_code, 43);
    EXPECT_EQ(bt.explanation, u"Windows informa d'un codi de problema 43."_s);
    EXPECT_EQ(r.dades[6].class_, QString());
    EXPECT_EQ(r.dades[6].description, u"HID-compliant mouse"_s);

    const ResumDispositius c = resum_dispositius_vardel(&r.dades, nullptr);
    EXPECT_EQ(c.total, 9);
    EXPECT_EQ(c.presents, 7);
    EXPECT_EQ(c.revisar, 2);  // the stick that is not plugged in is none of them
    EXPECT_EQ(c.vigilar, 1);
    EXPECT_EQ(c.usb, 2);  // the present USB devices, not the disks
    EXPECT_EQ(c.usb_discs, 0);

    const auto grups = agrupar_avisos_dispositius(&r.dades);
    ASSERT_EQ(grups.size(), 3u);
    EXPECT_EQ(grups[0].family, u"BLUETOOTH"_s);
    EXPECT_EQ(grups[1].family, u"USB"_s);
    EXPECT_EQ(grups[1].problem_codes, std::vector<long long>{43});
    EXPECT_EQ(grups[2].criterion, u"VIGILAR"_s);
}

TEST(LecturaDispositius, UnSolDispositiuIAvisosDeRecompte) {
    proves::PowerShellFals ps;
    ps.respondre_fixture(u8(SCRIPT_DISPOSITIUS_PNP), u"inventory/dispositius_un_sol.json");
    auto r = llegir_dispositius_windows();
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.dades.size(), 1u);
    EXPECT_EQ(r.dades[0].present, true);
    EXPECT_EQ(r.dades[0].criterion, u"BÉ"_s);

    // A device plugged in between the two Get-PnpDevice calls: present, yet not among the known.
    ps.respondre_fixture(u8(SCRIPT_DISPOSITIUS_PNP), u"inventory/dispositius_comptes_no_quadren.json");
    r = llegir_dispositius_windows();
    ASSERT_EQ(r.dades.size(), 2u);
    EXPECT_EQ(r.dades[0].present, true);
    EXPECT_EQ(r.dades[1].present, false);
    EXPECT_EQ(r.error.value_or(QString()), u"Avís de lectura: Windows informa 3 presents però Vardel n'ha creuat 1."_s);

    ps.respondre(u8(SCRIPT_DISPOSITIUS_PNP),
                 proves::acabat(0, R"({"KnownCount":5,"PresentCount":9,"Devices":[],"EntityError":null})"));
    r = llegir_dispositius_windows();
    EXPECT_TRUE(r.dades.empty());
    // When both disagree only the known-count warning is given.
    EXPECT_EQ(r.error.value_or(QString()), u"Avís de lectura: Windows informa 5 coneguts però Vardel n'ha rebut 0."_s);
}

// Shapes the devices script never prints (it casts Present to a boolean and wraps Devices in
// @()), which the reader still takes as Windows means them.
TEST(LecturaDispositius, ToleraFormesQueElScriptNoImprimeix) {
    proves::PowerShellFals ps;
    ps.respondre(u8(SCRIPT_DISPOSITIUS_PNP),
                 proves::acabat(0, R"({"KnownCount":1,"PresentCount":1,"Devices":{"Name":"Disc","Class":"DiskDrive",)"
                                   R"("Status":"OK","InstanceId":"SCSI\\DISK\\1","Present":"True","ProblemCode":0}})"));
    auto r = llegir_dispositius_windows();
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.dades.size(), 1u);
    EXPECT_EQ(r.dades[0].present, true);

    ps.respondre(u8(SCRIPT_DISPOSITIUS_PNP),
                 proves::acabat(0, R"({"KnownCount":0,"PresentCount":1,"Devices":[)"
                                   R"({"Name":"A","Status":"OK","InstanceId":"X\\1","Present":"1"},)"
                                   R"({"Name":"B","Status":"OK","InstanceId":"X\\2","Present":"no"},)"
                                   R"({"Name":"C","Status":"OK","InstanceId":"X\\3"}]})"));
    r = llegir_dispositius_windows();
    ASSERT_FALSE(r.error);  // KnownCount 0 skips the known-count check
    ASSERT_EQ(r.dades.size(), 3u);
    EXPECT_EQ(r.dades[0].present, true);
    EXPECT_EQ(r.dades[1].present, false);
    EXPECT_EQ(r.dades[2].present, false);
}

// Get-PnpDevice answered but the entities did not: every device is listed without a manufacturer
// or a problem code, which the reading must not pass off as complete.
TEST(LecturaDispositius, EntitatsFallidesFanLaLecturaParcial) {
    proves::PowerShellFals ps;
    ps.respondre_fixture(u8(SCRIPT_DISPOSITIUS_PNP), u"inventory/dispositius_sense_entitats.json");
    const auto r = llegir_dispositius_windows();
    ASSERT_EQ(r.dades.size(), 3u);
    EXPECT_EQ(r.dades[0].criterion, u"REVISAR"_s);  // its status still says so
    // Present and OK, but with no code read it is not known to be well.
    EXPECT_FALSE(r.dades[1].details_read);
    EXPECT_EQ(r.dades[1].criterion, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(r.dades[2].criterion, u"NO PRESENT"_s);
    EXPECT_EQ(r.error.value_or(QString()),
              u"Avís de lectura: no s'han pogut llegir el fabricant, el servei ni el codi de problema dels "
              u"dispositius (Win32_PnPEntity): Initialization failure"_s);
    // The script keeps the failure instead of swallowing it.
    EXPECT_TRUE(SCRIPT_DISPOSITIUS_PNP.contains(u"EntityError = $errEntitats"_s));
    EXPECT_FALSE(SCRIPT_DISPOSITIUS_PNP.contains(u"catch { }"_s));

    // With a count that does not add up as well, both are said.
    ps.respondre(u8(SCRIPT_DISPOSITIUS_PNP),
                 proves::acabat(0, R"({"KnownCount":1,"PresentCount":2,"Devices":[{"Name":"A","Class":"Net",)"
                                   R"("Status":"OK","InstanceId":"X\\1","Present":true,"Manufacturer":"",)"
                                   R"("Service":"","ProblemCode":0,"Description":"","PNPClass":""}],)"
                                   R"("EntityError":"Access denied "})"));
    EXPECT_EQ(llegir_dispositius_windows().error.value_or(QString()),
              u"Avís de lectura: no s'han pogut llegir el fabricant, el servei ni el codi de problema dels "
              u"dispositius (Win32_PnPEntity): Access denied · Avís de lectura: Windows informa 2 presents però "
              u"Vardel n'ha creuat 1."_s);
}

TEST(LecturaDispositius, FallesSonTextos) {
    proves::PowerShellFals ps;
    struct Cas {
        plataforma::ResultatProces resposta;
        QString error;
    } casos[] = {
        {proves::temps_esgotat(), u"Windows ha trigat massa a llegir els dispositius."_s},
        {proves::acabat(1, "", "Get-PnpDevice : Access denied\r\n"), u"Get-PnpDevice : Access denied"_s},
        {proves::acabat(1, "{\"KnownCount\":1}\r\n", ""), u"PowerShell ha retornat el codi 1."_s},
        {proves::acabat(3, "", ""), u"PowerShell ha retornat el codi 3."_s},
        {proves::acabat(0, "[1,2]"), u"Windows ha retornat un format inesperat de dispositius."_s},
    };
    for (const Cas& c : casos) {
        ps.respondre(u8(SCRIPT_DISPOSITIUS_PNP), c.resposta);
        const auto r = llegir_dispositius_windows();
        EXPECT_TRUE(r.dades.empty());
        EXPECT_EQ(r.error.value_or(QString()), c.error);
    }
    ps.respondre(u8(SCRIPT_DISPOSITIUS_PNP), proves::acabat(0, "{no és json"));
    EXPECT_TRUE(llegir_dispositius_windows().error.value_or(QString()).startsWith(
        u"No s'ha pogut interpretar la llista de dispositius: "_s));
    // The script prints its object on every path: nothing back is no list read, never an empty one.
    ps.respondre(u8(SCRIPT_DISPOSITIUS_PNP), proves::acabat(0, "  \r\n"));
    const auto buit = llegir_dispositius_windows();
    EXPECT_EQ(buit.error, TEXT_POWERSHELL_SENSE_RESPOSTA);
    EXPECT_TRUE(buit.dades.empty());

    ps.entorn.windows = false;
    EXPECT_EQ(llegir_dispositius_windows().error.value_or(QString()), NOMES_WINDOWS);
    EXPECT_EQ(llegir_discs_usb_windows().error.value_or(QString()), NOMES_WINDOWS);
}

TEST(LecturaDiscsUsb, UsbStorIUasp) {
    // The script keeps a disk whose storage bus type is USB (7) though it says SCSI.
    EXPECT_TRUE(SCRIPT_DISCS_USB.contains(u"MSFT_Disk"_s));
    EXPECT_TRUE(SCRIPT_DISCS_USB.contains(u"BusType -eq 7"_s));
    EXPECT_TRUE(SCRIPT_DISCS_USB.contains(u"$busUsb.Contains([uint32]$_.Index)"_s));

    proves::PowerShellFals ps;
    ps.respondre_fixture(u8(SCRIPT_DISCS_USB), u"inventory/discs_usb.json");
    auto r = llegir_discs_usb_windows();
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.dades.size(), 3u);
    EXPECT_EQ(r.dades[0].interface, u"USB"_s);
    EXPECT_EQ(r.dades[0].size, 15610576896ULL);
    const DiscUsb& uasp = r.dades[1];
    EXPECT_EQ(uasp.interface, u"SCSI"_s);
    EXPECT_EQ(uasp.model, u"Samsung Portable SSD T7 SCSI Disk Device"_s);
    EXPECT_EQ(uasp.serial, u"S5SXNS0R700123"_s);  // trimmed
    EXPECT_EQ(uasp.size, 1000202273280ULL);
    EXPECT_EQ(uasp.device_id, u"\\\\.\\PHYSICALDRIVE3"_s);
    EXPECT_EQ(r.dades[2].size, 0u);

    ps.respondre_fixture(u8(SCRIPT_DISCS_USB), u"inventory/disc_usb_sol.json");
    r = llegir_discs_usb_windows();
    ASSERT_EQ(r.dades.size(), 1u);
    EXPECT_EQ(r.dades[0].pnp_id, u"SCSI\\DISK&VEN_SAMSUNG&PROD_PORTABLE_SSD_T7\\7&1C8E2F3B&0&000000"_s);

    // Without the bus types the list is partial: a UASP disk may be missing from it.
    ps.respondre_fixture(u8(SCRIPT_DISCS_USB), u"inventory/disc_usb_sense_bus.json");
    r = llegir_discs_usb_windows();
    ASSERT_EQ(r.dades.size(), 1u);
    EXPECT_EQ(r.error.value_or(QString()),
              u"Avís de lectura: no s'ha pogut llegir el bus dels discos (MSFT_Disk), i un disc USB que Windows "
              u"presenta com SCSI pot faltar a la llista: Invalid namespace"_s);
    EXPECT_FALSE(SCRIPT_DISCS_USB.contains(u"catch { }"_s));

    ps.respondre(u8(SCRIPT_DISCS_USB), proves::acabat(0, ""));
    r = llegir_discs_usb_windows();
    EXPECT_EQ(r.error, TEXT_POWERSHELL_SENSE_RESPOSTA);
    EXPECT_TRUE(r.dades.empty());
    ps.respondre(u8(SCRIPT_DISCS_USB), proves::temps_esgotat());
    EXPECT_EQ(llegir_discs_usb_windows().error.value_or(QString()),
              u"Windows ha trigat massa a llegir els discos USB."_s);
    ps.respondre(u8(SCRIPT_DISCS_USB), proves::acabat(0, "[{"));
    EXPECT_TRUE(llegir_discs_usb_windows().error.value_or(QString()).startsWith(
        u"No s'ha pogut interpretar la llista de discos USB: "_s));
}

TEST(AvisosDispositius, GrupsIOrdre) {
    const std::vector<DispositiuPnP> items = {
        amb_criteri(u"VIGILAR"_s, u"Realtek"_s, u"ÀUDIO"_s, u"Degraded"_s, u"Altaveus"_s),
        amb_criteri(u"VIGILAR"_s, u"Realtek"_s, u"ÀUDIO"_s, u"Degraded"_s, u"Micròfon"_s),
        amb_criteri(u"VIGILAR"_s, u"REALTEK"_s, u"àudio"_s, u"degraded"_s, u"Altaveus"_s),
        amb_criteri(u"BÉ"_s, u"Realtek"_s, u"ÀUDIO"_s, u"OK"_s, u"Auriculars"_s),
        amb_criteri(u"REVISAR"_s, {}, {}, {}, {}, 28),
        amb_criteri(u"REVISAR"_s, u"Intel"_s, u"USB"_s, u"Error"_s, u"Concentrador"_s, 28),
        amb_criteri(u"REVISAR"_s, u"Intel"_s, u"USB"_s, u"Error"_s, u"Concentrador 2"_s, 10),
        amb_criteri(u"REVISAR"_s, u"intel"_s, u"USB"_s, u"ERROR"_s, u"Concentrador 3"_s, 28),
        amb_criteri(u"NO PRESENT"_s, u"Intel"_s, u"USB"_s, u"Unknown"_s, u"Llapis"_s),
    };
    const auto g = agrupar_avisos_dispositius(&items);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].criterion, u"REVISAR"_s);
    EXPECT_EQ(g[0].count, 3);
    EXPECT_EQ(g[0].manufacturer, u"Intel"_s);  // as the first of them writes it
    EXPECT_EQ(g[0].problem_codes, (std::vector<long long>{10, 28}));
    EXPECT_EQ(g[1].manufacturer, u"Fabricant no resolt"_s);
    EXPECT_EQ(g[1].family, u"ALTRE"_s);
    EXPECT_EQ(g[1].status, u"—"_s);
    EXPECT_EQ(g[1].names, QStringList{u"(sense nom)"_s});
    EXPECT_EQ(g[2].criterion, u"VIGILAR"_s);
    EXPECT_EQ(g[2].count, 3);
    EXPECT_EQ(g[2].names, (QStringList{u"Altaveus"_s, u"Micròfon"_s}));
    EXPECT_TRUE(g[2].problem_codes.empty());
    EXPECT_TRUE(agrupar_avisos_dispositius(nullptr).empty());

    // A group of one to review comes before ten to watch.
    std::vector<DispositiuPnP> molts(10, amb_criteri(u"VIGILAR"_s, u"A"_s, u"XARXA"_s, u"Degraded"_s, u"n"_s));
    molts.push_back(amb_criteri(u"REVISAR"_s, u"Z"_s, u"XARXA"_s, u"Error"_s, u"r"_s, 1));
    const auto o = agrupar_avisos_dispositius(&molts);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].criterion, u"REVISAR"_s);
    EXPECT_EQ(o[1].count, 10);
}
