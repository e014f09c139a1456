#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <filesystem>

#include "comu/finestra_modul.h"
#include "comu/text.h"
#include "inventory/bateria_energia.h"
#include "inventory/obridors.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/inventari_fals.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

// A laptop or a desktop as Windows answers: Win32_Battery, powercfg's report written where it
// is told, its plan and its sleep states.
struct Portatil {
    PowerShellFals ps;
    SistemaBateriaFals sistema;
    TempFals temp;
    PowercfgFals powercfg;
    QTemporaryDir dir;
    plataforma::Substitucio<plataforma::SistemaInfo> s1{sistema};
    plataforma::Substitucio<plataforma::TempUsuari> s2{temp};
    std::string& informe = powercfg.informe;
    plataforma::ResultatProces& resposta_informe = powercfg.resposta_informe;
    std::vector<std::string>& rutes_informe = powercfg.rutes_informe;

    Portatil() {
        temp.carpeta = u8(dir.path());
        ps.respondre_fixture("Win32_Battery", u"inventory/bateria_wmi_portatil.json");
        powercfg.informe = fixture(u"inventory/batteryreport_desgastada.xml");
        powercfg.pla = fixture(u"inventory/powercfg_getactivescheme_ca_cp850.txt");
        powercfg.estats = fixture(u"inventory/powercfg_a_ca_cp850.txt");
        powercfg.instal_lar(ps);
    }

    // What is left in the temporary folder after a reading.
    QStringList restes() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System); }
};

}  // namespace

TEST(BateriaEnergia, TextsICriteri) {
    EXPECT_EQ(formatar_autonomia_vardel(3725), QStringLiteral("1 h 02 min"));
    EXPECT_EQ(formatar_autonomia_vardel(59), QStringLiteral("0 min"));
    EXPECT_EQ(formatar_autonomia_vardel(-2, 95), QStringLiteral("1 h 35 min"));
    EXPECT_EQ(formatar_autonomia_vardel(std::nullopt, 100000), QStringLiteral("No disponible"));
    EXPECT_EQ(formatar_autonomia_vardel(3725, 95, true), QStringLiteral("Endollat"));
    EXPECT_EQ(formatar_autonomia_vardel(), QStringLiteral("No disponible"));

    EXPECT_EQ(text_cicles_bateria_vardel(0, 80.0), QStringLiteral("0 · possiblement no informat pel fabricant"));
    EXPECT_EQ(text_cicles_bateria_vardel(0, 97.0), QStringLiteral("0 · dada possiblement no informada"));
    EXPECT_EQ(text_cicles_bateria_vardel(0), QStringLiteral("0 · dada possiblement no informada"));
    EXPECT_EQ(text_cicles_bateria_vardel(-1), QStringLiteral("No disponible"));
    EXPECT_EQ(text_cicles_bateria_vardel(std::nullopt), QStringLiteral("No disponible"));
    EXPECT_EQ(text_cicles_bateria_vardel(412), QStringLiteral("412"));

    EXPECT_EQ(text_codi_bateria(BATTERY_STATUS_TEXT, json(12)), QStringLiteral("Codi no resolt (codi 12)"));
    EXPECT_EQ(text_codi_bateria(BATTERY_CHEMISTRY_TEXT, json("6")), QStringLiteral("Ió de liti (codi 6)"));
    EXPECT_EQ(text_codi_bateria(BATTERY_AVAILABILITY_TEXT, json("Running")), QStringLiteral("Running"));
    EXPECT_EQ(text_codi_bateria(BATTERY_CHEMISTRY_TEXT, json("")), QString());
    EXPECT_EQ(text_codi_bateria(BATTERY_AVAILABILITY_TEXT, json()), QStringLiteral("No disponible"));

    struct Cas {
        std::optional<double> percent;
        std::optional<long long> estimat;
        std::optional<bool> endollat;
        QString etiqueta;
    };
    const std::vector<Cas> casos = {
        {10.0, std::nullopt, std::nullopt, QStringLiteral("REVISAR CÀRREGA")},
        {10.0, std::nullopt, true, QStringLiteral("BÉ")},
        {25.0, std::nullopt, false, QStringLiteral("VIGILAR")},
        {25.5, std::nullopt, false, QStringLiteral("BÉ")},
        {std::nullopt, 8, std::nullopt, QStringLiteral("REVISAR CÀRREGA")},
        {std::nullopt, std::nullopt, false, QStringLiteral("BÉ")},
    };
    for (const Cas& c : casos) {
        LecturaBateria b;
        b.present = true;
        b.percent = c.percent;
        b.estimated_charge = c.estimat;
        b.plugged = c.endollat;
        EXPECT_EQ(criteri_bateria_vardel(&b).first, c.etiqueta) << c.percent.value_or(-1) << " " << c.estimat.value_or(-1);
    }
    EXPECT_EQ(criteri_bateria_vardel(nullptr).first, QStringLiteral("NO DETECTADA"));
}

TEST(BateriaEnergia, InformeXmlSenseEspaiDeNomsNiMajusculesNiSeparadors) {
    struct Cas {
        const char* xml;
        std::optional<long long> disseny, completa, cicles;
        std::optional<double> percent;
    };
    const std::vector<Cas> casos = {
        {R"(<r xmlns="urn:x"><Design_Capacity>45.120 mWh</Design_Capacity><full-charge-capacity>36,096</full-charge-capacity><Cycles>3</Cycles></r>)",
         45120, 36096, 3, 80.0},
        {R"(<r><b DesignCapacity="50 000" FullChargeCapacity="70000"/></r>)", 50000, 70000, std::nullopt, std::nullopt},
        {R"(<r><DesignCapacity>50000</DesignCapacity><FullChargeCapacity>65000</FullChargeCapacity></r>)", 50000,
         65000, std::nullopt, 130.0},
        {R"(<r><DesignCapacity>0</DesignCapacity><FullChargeCapacity>40000</FullChargeCapacity><CycleCount>7</CycleCount></r>)",
         0, 40000, 7, std::nullopt},
        {R"(<r><FullChargeCapacity>40000</FullChargeCapacity></r>)", std::nullopt, 40000, std::nullopt, std::nullopt},
        // An element's text is its own, then its descendants', joined by blanks.
        {R"(<r><DesignCapacity><a>45</a><b>120</b> mWh</DesignCapacity><Cycles>1<x>234</x> cicles</Cycles></r>)",
         45120, std::nullopt, 1, std::nullopt},
        {R"(<r><DesignCapacity><DesignCapacity>9223372036854775807</DesignCapacity>0</DesignCapacity></r>)",
         9223372036854775807LL, std::nullopt, std::nullopt, std::nullopt},
        // Too big for a number: the next element of the name is read, within its own text.
        {R"(<r><DesignCapacity><DesignCapacity><x>1</x></DesignCapacity><y>99999999999999999999</y></DesignCapacity></r>)",
         1, std::nullopt, std::nullopt, std::nullopt},
        {R"(<r><DesignCapacity>9223372036854775808<DesignCapacity>7</DesignCapacity></DesignCapacity></r>)", 7,
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.xml);
        const auto r = capacitat_de_informe_xml(QByteArray(c.xml));
        ASSERT_FALSE(r.error);
        EXPECT_EQ(r.dades.design_capacity, c.disseny);
        EXPECT_EQ(r.dades.full_charge_capacity, c.completa);
        EXPECT_EQ(r.dades.cycle_count, c.cicles);
        ASSERT_EQ(r.dades.capacity_percent.has_value(), c.percent.has_value());
        if (c.percent) {
            EXPECT_NEAR(*r.dades.capacity_percent, *c.percent, 1e-9);
        }
    }
    const auto dolent = capacitat_de_informe_xml(QByteArray("<r><DesignCapacity>1</r>"));
    ASSERT_TRUE(dolent.error);
    EXPECT_TRUE(dolent.error->startsWith(QStringLiteral("No s'ha pogut llegir el batteryreport: ")));
    EXPECT_FALSE(dolent.dades.design_capacity);
    // Nested 100,000 deep: refused at once, not read for a minute and then overflowing.
    QByteArray profund;
    for (int i = 0; i < 100000; ++i) profund += "<DesignCapacity>";
    profund += "1";
    for (int i = 0; i < 100000; ++i) profund += "</DesignCapacity>";
    const auto niat = capacitat_de_informe_xml(profund);
    ASSERT_TRUE(niat.error);
    EXPECT_EQ(*niat.error,
              QStringLiteral("No s'ha pogut llegir el batteryreport: té més de 256 nivells imbricats."));
    EXPECT_FALSE(niat.dades.design_capacity);
    // Within the bound, elements of the name nested inside one another around a wide tree with
    // no number: read whole (how long it takes is measured in bench/bateria.cpp).
    QByteArray ample = "<r>";
    for (int i = 0; i < 250; ++i) ample += "<DesignCapacity>";
    for (int i = 0; i < 400000; ++i) ample += "<x>a</x>";
    for (int i = 0; i < 250; ++i) ample += "</DesignCapacity>";
    ample += "<FullChargeCapacity>40000</FullChargeCapacity></r>";
    const auto ampla = capacitat_de_informe_xml(ample);
    ASSERT_FALSE(ampla.error);
    EXPECT_FALSE(ampla.dades.design_capacity);
    EXPECT_EQ(ampla.dades.full_charge_capacity, 40000);
    EXPECT_EQ(_tag_local_xml(QStringLiteral("{http://schemas.microsoft.com/battery/2012}Full-Charge_Capacity")),
              QStringLiteral("fullchargecapacity"));
}

TEST(BateriaEnergia, PlaEnergiaDelTextDePowercfg) {
    EXPECT_EQ(pla_de_text(QStringLiteral("GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Equilibrat)  ")),
              std::make_pair(QStringLiteral("Equilibrat"), QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e")));
    Portatil p;
    p.ps.processos.respondre = [&](const plataforma::PeticioProces&) {
        return acabat(0, fixture(u"inventory/powercfg_getactivescheme_sense_parentesi_final.txt"));
    };
    const PlaEnergia pla = llegir_pla_energia_windows();
    EXPECT_FALSE(pla.error);
    EXPECT_EQ(pla.name, QString());
    EXPECT_EQ(pla.guid, QStringLiteral("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"));

    // A shipped plan whose name holds parentheses of its own, as HP's prints in every language.
    p.ps.processos.respondre = [&](const plataforma::PeticioProces&) {
        return acabat(0, fixture(u"inventory/powercfg_getactivescheme_hp_en.txt"));
    };
    const PlaEnergia hp = llegir_pla_energia_windows();
    EXPECT_FALSE(hp.error);
    EXPECT_EQ(hp.name, QStringLiteral("HP Optimized (Modern Standby)"));
    EXPECT_EQ(hp.guid, QStringLiteral("0d6e7d69-bd55-4a4f-b2cb-5d7b7f7e6a10"));
    const std::pair<const char16_t*, const char16_t*> casos[] = {
        {u"電源設定の GUID: 0d6e7d69-bd55-4a4f-b2cb-5d7b7f7e6a10  (HP Optimized (Modern Standby))",
         u"HP Optimized (Modern Standby)"},
        {u"전원 구성표 GUID: 0d6e7d69-bd55-4a4f-b2cb-5d7b7f7e6a10  (HP Optimized (Modern Standby)) \r\n",
         u"HP Optimized (Modern Standby)"},
        {u"GUID: 0d6e7d69-bd55-4a4f-b2cb-5d7b7f7e6a10  ((a) b (c))", u"(a) b (c)"},
        // No parenthesis that opens the one closing the line: no name.
        {u"GUID: 0d6e7d69-bd55-4a4f-b2cb-5d7b7f7e6a10  HP Optimized (Modern Standby))", u""},
        {u"GUID: 0d6e7d69-bd55-4a4f-b2cb-5d7b7f7e6a10  (Equilibrat) x", u""},
    };
    for (const auto& [linia, nom] : casos)
        EXPECT_EQ(pla_de_text(QString::fromUtf16(linia)).first, QString::fromUtf16(nom)) << QString::fromUtf16(linia).toStdString();
}

TEST(BateriaEnergia, LecturaDUnPortatilIInformeEsborrat) {
    Portatil p;
    p.sistema.lectura.valor = plataforma::Bateria{9.4, false, 3725};
    // A link planted beforehand at a name of the old kind is never written through nor removed.
    const QString desti = p.dir.filePath(QStringLiteral("desti.txt"));
    {
        QFile f(desti);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no tocar");
    }
#ifdef _WIN32
    // Making a symbolic link needs a right a test does not have there: a file of that name.
    {
        QFile f(p.dir.filePath(QStringLiteral("vardel_battery_abc123.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
#else
    std::filesystem::create_symlink(u8(desti), u8(p.dir.filePath(QStringLiteral("vardel_battery_abc123.xml"))));
#endif

    const DadesBateriaEnergia d = llegir_bateria_energia([](const QString&) {});
    EXPECT_FALSE(d.err_batt) << d.err_batt->toStdString();
    EXPECT_TRUE(d.battery.present);
    EXPECT_EQ(d.battery.percent, 9.4);
    EXPECT_EQ(d.battery.plugged, false);
    EXPECT_EQ(d.battery.status, QStringLiteral("OK"));
    EXPECT_EQ(d.battery.estimated_charge, 44);
    EXPECT_EQ(d.battery.design_voltage_mv, 11383);
    EXPECT_EQ(d.battery.chemistry, QStringLiteral("6"));
    EXPECT_EQ(d.battery.device_id, QStringLiteral("02678 2023/06/12Hewlett-PackardPrimary"));

    EXPECT_FALSE(d.err_capacity) << d.err_capacity->toStdString();
    EXPECT_EQ(d.capacity.design_capacity, 41998);
    EXPECT_EQ(d.capacity.full_charge_capacity, 26551);
    EXPECT_EQ(d.capacity.cycle_count, 0);
    ASSERT_TRUE(d.capacity.capacity_percent);
    EXPECT_NEAR(*d.capacity.capacity_percent, 63.22, 0.01);
    // Written inside a private folder of its own, gone afterwards.
    ASSERT_EQ(p.rutes_informe.size(), 1u);
    const QString carpeta = QFileInfo(qs(p.rutes_informe[0])).absolutePath();
    EXPECT_EQ(QFileInfo(carpeta).absolutePath(), QFileInfo(p.dir.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(carpeta).fileName().startsWith(QStringLiteral("vardel_battery_")));
    EXPECT_FALSE(QFileInfo::exists(carpeta));
    EXPECT_EQ(p.restes(), (QStringList{QStringLiteral("desti.txt"), QStringLiteral("vardel_battery_abc123.xml")}));
    QFile f(desti);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("no tocar"));

    // The console's code page, not a fixed one.
    EXPECT_EQ(d.plan_name, QStringLiteral("Equilibrat"));
    EXPECT_EQ(d.plan_guid, QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e"));
    EXPECT_TRUE(d.sleep.startsWith(QStringLiteral("Els estats de suspensió següents estan disponibles")));
    EXPECT_FALSE(d.err_plan);
    EXPECT_FALSE(d.err_sleep);

    const QString informe = informe_bateria_energia(d);
    EXPECT_TRUE(informe.contains(QStringLiteral("Càrrega: 9 %\nEndollat: No\nAutonomia estimada: 1 h 02 min\n"
                                                "Voltatge de disseny: 11383 mV\nQuímica: Ió de liti (codi 6)\n"
                                                "Disponibilitat WMI: Funcionant / potència completa (codi 3)\n"
                                                "Estat de bateria WMI: Descarregant / altre (codi 1)\n")));
    EXPECT_TRUE(informe.contains(QStringLiteral("Capacitat conservada: 63.2 %\nCicles: 0 · possiblement no informat pel fabricant")));
    EXPECT_FALSE(informe.contains(QStringLiteral("AVISOS DE LECTURA")));
}

TEST(BateriaEnergia, CadaFallaDeLInformeEsUnAvisILaCarpetaMarxa) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        std::string informe;
        QString error;
    };
    const std::vector<Cas> casos = {
        {"refusat", acabat(1, "", "Unable to perform operation. An unexpected error (0x10d2) has occurred."), "x",
         QStringLiteral("Unable to perform operation. An unexpected error (0x10d2) has occurred.")},
        {"refusat sense text", acabat(3, "", ""), "x", QStringLiteral("batteryreport ha retornat 3.")},
        {"temps esgotat", temps_esgotat(), "x", QStringLiteral("Windows ha trigat massa a generar el batteryreport.")},
        {"sense fitxer", acabat(0, ""), "", QStringLiteral("Windows no ha creat l'informe XML de bateria.")},
        {"XML trencat", acabat(0, ""), "<BatteryReport><DesignCapacity>1", QString()},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        Portatil p;
        p.resposta_informe = c.resposta;
        p.informe = c.informe;
        const auto r = llegir_capacitat_bateria_powercfg();
        ASSERT_TRUE(r.error);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(r.error->startsWith(QStringLiteral("No s'ha pogut llegir el batteryreport: ")))
                << r.error->toStdString();
        } else {
            EXPECT_EQ(*r.error, c.error);
        }
        EXPECT_FALSE(r.dades.design_capacity);
        EXPECT_TRUE(p.restes().isEmpty()) << p.restes().join(u' ').toStdString();
    }
    // No temporary folder to make one in: a warning, and the other readings still made.
    Portatil p;
    p.temp.carpeta = u8(p.dir.filePath(QStringLiteral("no_hi_es")));
    const DadesBateriaEnergia d = llegir_bateria_energia([](const QString&) {});
    ASSERT_TRUE(d.err_capacity);
    EXPECT_TRUE(d.err_capacity->startsWith(QStringLiteral("No s'ha pogut crear la carpeta temporal de l'informe de bateria: ")));
    EXPECT_TRUE(p.rutes_informe.empty());
    EXPECT_EQ(d.plan_name, QStringLiteral("Equilibrat"));
    EXPECT_TRUE(informe_bateria_energia(d).contains(QStringLiteral("AVISOS DE LECTURA\n-----------------\nNo s'ha pogut crear")));
}

// While powercfg runs, a program of the user's swaps the report's folder for a link to a folder
// of someone else's: nothing there is read nor deleted, and the reading says it failed.
TEST(BateriaEnergia, LaCarpetaDeLInformeCanviadaPerUnEnllacNoSLlegeixNiSEsborra) {
#ifdef _WIN32
    GTEST_SKIP() << "a symbolic link needs a right a test does not have there; the Windows layer's suite "
                    "swaps the folder with a junction";
#else
    Portatil p;
    const QString altra = p.dir.filePath(QStringLiteral("altra"));
    ASSERT_TRUE(QDir().mkpath(altra));
    const std::vector<std::pair<QString, std::string>> fitxers{
        {QStringLiteral("canari.txt"), "canari"},
        {QStringLiteral("config.ini"), "[x]\ny=1\n"},
        {QStringLiteral("bateria.xml"), fixture(u"inventory/batteryreport_desgastada.xml")},
    };
    for (const auto& [nom, dades] : fitxers) {
        QFile f(altra + u'/' + nom);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dades.data(), static_cast<qint64>(dades.size()));
    }
    std::string carpeta;
    p.powercfg.despres_d_escriure = [&](const std::string& ruta) {
        carpeta = std::filesystem::path(ruta).parent_path().string();
        std::filesystem::rename(carpeta, carpeta + ".apartada");
        std::filesystem::create_directory_symlink(u8(altra), carpeta);
    };
    const auto r = llegir_capacitat_bateria_powercfg();
    ASSERT_FALSE(carpeta.empty());
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->startsWith(QStringLiteral("No s'ha pogut llegir el batteryreport: La carpeta temporal ")))
        << r.error->toStdString();
    EXPECT_TRUE(r.error->contains(QStringLiteral("ja no és la que Vardel ha creat"))) << r.error->toStdString();
    EXPECT_FALSE(r.dades.design_capacity);
    EXPECT_FALSE(r.dades.capacity_percent);
    EXPECT_EQ(QDir(altra).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("bateria.xml"), QStringLiteral("canari.txt"), QStringLiteral("config.ini")}));
    for (const auto& [nom, dades] : fitxers) {
        QFile f(altra + u'/' + nom);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().toStdString(), dades) << nom.toStdString();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(carpeta));
#endif
}

TEST(BateriaEnergia, FallesDeWmiNoAmaguenLaFacilitat) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        QString error;
    };
    const std::vector<Cas> casos = {
        {"temps esgotat", temps_esgotat(), QStringLiteral("WMI bateria: temps esgotat.")},
        {"codi", acabat(1, "", " Get-CimInstance : Access denied "), QStringLiteral("Get-CimInstance : Access denied")},
        {"codi sense text", acabat(2, "", ""), QStringLiteral("WMI bateria: PowerShell ha retornat el codi 2.")},
        {"no JSON", acabat(0, "{trencat"), QString()},
        {"no iniciat", no_iniciat("Accés denegat."),
         QStringLiteral("WMI bateria: No s'ha pogut iniciar powershell.exe: Accés denegat.")},
        // The script prints its list on every path: nothing back means it never ran.
        {"sense resposta", acabat(0, "\r\n"),
         QStringLiteral("WMI bateria: powershell.exe ha acabat sense cap resposta: no ha executat la lectura.")},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        Portatil p;
        p.sistema.lectura.valor = plataforma::Bateria{55, true, std::nullopt};
        p.ps.respondre("Win32_Battery", c.resposta);
        const auto r = llegir_bateria_vardel();
        ASSERT_TRUE(r.error);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(r.error->startsWith(QStringLiteral("WMI bateria: "))) << r.error->toStdString();
        } else {
            EXPECT_EQ(*r.error, c.error);
        }
        EXPECT_TRUE(r.dades.present);
        EXPECT_EQ(r.dades.percent, 55);
        EXPECT_EQ(r.dades.plugged, true);
    }
    // A single battery printed as a lone object; a facility failure is named.
    Portatil p;
    p.sistema.lectura = {std::nullopt, "no hi ha cap font d'alimentació"};
    p.ps.respondre_fixture("Win32_Battery", u"inventory/bateria_wmi_sola.json");
    const auto r = llegir_bateria_vardel();
    EXPECT_EQ(r.error, QStringLiteral("Informació del sistema: no hi ha cap font d'alimentació"));
    EXPECT_TRUE(r.dades.present);
    EXPECT_EQ(r.dades.status, QStringLiteral("Degraded"));
    EXPECT_EQ(r.dades.chemistry, QString());
    EXPECT_EQ(r.dades.estimated_charge, 8);
    EXPECT_FALSE(r.dades.design_voltage_mv);
    EXPECT_EQ(criteri_bateria_vardel(&r.dades).first, QStringLiteral("REVISAR CÀRREGA"));
}

TEST(BateriaEnergia, FinestraDUnSobretaulaIDUnPortatilSenseCarregador) {
    Portatil p;
    p.ps.respondre("Win32_Battery", acabat(0, "[]"));
    p.resposta_informe = acabat(1, "", "Unable to perform operation. An unexpected error (0x10d2) has occurred.");
    DialegsGuionats caixes;
    QWidget pare;
    obrir_bateria_energia(&pare);
    auto* f = pare.findChild<FinestraModul*>();
    ASSERT_NE(f, nullptr);
    auto* linia = f->findChild<QLabel*>(QStringLiteral("criteri_bateria"));
    ASSERT_NE(linia, nullptr);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    // The refused report is said on the line, not only at the report's end.
    EXPECT_EQ(
        f->etiqueta_estat()->text(),
        QStringLiteral(
            "Lectura parcial · Unable to perform operation. An unexpected error (0x10d2) has occurred."));
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(f->targeta(1)->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(f->targeta(1)->detall()->text(), QStringLiteral("estat no disponible"));
    EXPECT_EQ(f->targeta(2)->valor()->text(), QStringLiteral("No disponible"));
    EXPECT_EQ(f->targeta(3)->detall()->text(), QStringLiteral("Windows no dona prou dades"));
    EXPECT_EQ(linia->text(),
              QStringLiteral(
                  "NO DETECTADA · Vardel no ha trobat cap bateria. En un PC de sobretaula això és normal."));
    EXPECT_TRUE(linia->styleSheet().contains(QStringLiteral("#9eacbd")));
    const QString informe = f->findChild<QPlainTextEdit*>(QStringLiteral("informe_bateria"))->toPlainText();
    EXPECT_TRUE(informe.contains(QStringLiteral("Detectada: No\n")));
    EXPECT_TRUE(informe.contains(QStringLiteral("Química: \nDisponibilitat WMI: No disponible\nEstat de bateria WMI: No disponible")));
    EXPECT_TRUE(informe.contains(QStringLiteral("Voltatge de disseny: — mV")));
    EXPECT_TRUE(informe.contains(QStringLiteral("AVISOS DE LECTURA\n-----------------\nUnable to perform operation.")));

    // On battery at 9 %: red line; a second click while reading starts nothing.
    p.sistema.lectura.valor = plataforma::Bateria{9, false, std::nullopt};
    f->actualitzar();
    f->actualitzar();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(p.ps.crides("Win32_Battery"), 2);
    EXPECT_EQ(f->targeta(1)->valor()->text(), QStringLiteral("BATERIA"));
    EXPECT_TRUE(linia->text().startsWith(QStringLiteral("REVISAR CÀRREGA · ")));
    EXPECT_TRUE(linia->styleSheet().contains(QStringLiteral("#ff6b6b")));
    f->close();
    esperar_treballs();
}

// Neither the system's power status nor Win32_Battery answered: nothing says this is a
// desktop computer, and the line says why nothing was read.
TEST(BateriaEnergia, CapFontNoHaRespost) {
    Portatil p;
    p.sistema.lectura = {std::nullopt, "GetSystemPowerStatus ha fallat (codi 5)"};
    p.ps.respondre("Win32_Battery", acabat(1, "", "Get-CimInstance : Access denied \r\n"));
    const auto b = llegir_bateria_vardel();
    EXPECT_FALSE(b.dades.present);
    EXPECT_FALSE(b.dades.answered);
    const auto [etiqueta, explicacio] = criteri_bateria_vardel(&b.dades);
    EXPECT_EQ(etiqueta, QStringLiteral("NO DETECTADA"));
    EXPECT_FALSE(explicacio.contains(QStringLiteral("normal")));

    // One source answering that there is none is an answer; a PowerShell that printed nothing
    // gave none.
    p.ps.respondre("Win32_Battery", acabat(0, ""));
    EXPECT_FALSE(llegir_bateria_vardel().dades.answered);
    p.ps.respondre("Win32_Battery", acabat(0, "[]"));
    EXPECT_TRUE(llegir_bateria_vardel().dades.answered);
    p.ps.respondre("Win32_Battery", acabat(1, "", "Get-CimInstance : Access denied \r\n"));
    p.sistema.lectura = {std::optional<plataforma::Bateria>(), ""};
    EXPECT_TRUE(llegir_bateria_vardel().dades.answered);

    // Off Windows the three powercfg readings fail alike: their reason once on the line.
    p.sistema.lectura = {std::nullopt, "GetSystemPowerStatus ha fallat (codi 5)"};
    p.ps.entorn.windows = false;
    DialegsGuionats caixes;
    QWidget pare;
    obrir_bateria_energia(&pare);
    auto* f = pare.findChild<FinestraModul*>();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(
        f->etiqueta_estat()->text(),
        QStringLiteral("Lectura parcial · Informació del sistema: GetSystemPowerStatus ha fallat (codi 5) · "
                       "Aquesta funció només està disponible a Windows."));
    const QString linia = f->findChild<QLabel*>(QStringLiteral("criteri_bateria"))->text();
    EXPECT_TRUE(linia.startsWith(QStringLiteral("NO DETECTADA · "))) << linia.toStdString();
    EXPECT_FALSE(linia.contains(QStringLiteral("normal")));
    const QString informe = f->findChild<QPlainTextEdit*>(QStringLiteral("informe_bateria"))->toPlainText();
    EXPECT_EQ(informe.count(QStringLiteral("Aquesta funció només està disponible a Windows.")), 1);
    f->close();
    esperar_treballs();
}
