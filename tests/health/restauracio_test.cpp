#include <gtest/gtest.h>

#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "health/restauracio.h"
#include "suport_salut.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

struct Windows {
    EntornFals entorn;
    ProcessosFals processos;
    RellotgeFix rellotge;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
    SubstitucioRellotge s3{rellotge};
    std::string punts = fixture(QStringLiteral("health/punts_restauracio.json"));

    Windows() {
        entorn.administrador = true;
        entorn.variables["SystemDrive"] = "D:";
        processos.respondre = [this](const plataforma::PeticioProces& p) {
            if (es_powershell(p)) return acabat(0, punts);
            if (es_eina(p, "fsutil.exe"))
                return acabat(0, fixture(QStringLiteral("comu/fsutil_diskfree_en.txt")));
            return acabat(0, fixture(QStringLiteral("comu/vssadmin_shadowstorage_en.txt")));
        };
    }
};

}  // namespace

TEST(Restauracio, PuntsOrdenatsJutjatsIVssDeLaUnitatDelSistema) {
    Windows w;
    const LecturaRestauracio l = llegir_restauracio_windows();
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    EXPECT_FALSE(l.needs_admin);
    ASSERT_EQ(l.points.size(), 4u);
    // Newest first; the time Windows could not convert comes last.
    EXPECT_EQ(l.points[0].sequence, 6);
    EXPECT_EQ(l.points[1].sequence, 7);
    EXPECT_EQ(l.points[2].sequence, 4);
    EXPECT_EQ(l.points[3].sequence, 5);
    EXPECT_EQ(l.points[0].criterion, QStringLiteral("BÉ"));
    EXPECT_EQ(l.points[0].restore_type_text, QStringLiteral("Instal·lació d'aplicació"));
    EXPECT_EQ(l.points[0].event_type_text, QStringLiteral("Final de canvi del sistema"));
    EXPECT_EQ(l.points[1].description, QString());
    EXPECT_EQ(l.points[1].restore_type_text, QStringLiteral("Tipus 7"));
    EXPECT_EQ(l.points[1].event_type_text, QStringLiteral("Esdeveniment 104"));
    EXPECT_EQ(l.points[1].criterion, QStringLiteral("VIGILAR"));  // 31 days
    EXPECT_EQ(l.points[2].restore_type_text, QStringLiteral("Windows Update"));
    EXPECT_EQ(l.points[3].creation, std::nullopt);
    EXPECT_EQ(l.points[3].creation_raw, QStringLiteral("20261205081537.000000-060"));
    EXPECT_EQ(l.points[3].criterion, QStringLiteral("INFO INCOMPLETA"));

    EXPECT_EQ(l.system_drive, QStringLiteral("D:"));
    EXPECT_TRUE(l.vss.vss_ok);
    EXPECT_TRUE(l.vss.vss_used.has_value());
    bool vss_de_d = false;
    for (const auto& p : w.processos.peticions) {
        if (es_eina(p, "vssadmin.exe")) vss_de_d = p.args.back() == "/for=D:\\";
    }
    EXPECT_TRUE(vss_de_d);

    const ResumRestauracio r = resum_restauracio_vardel(l);
    EXPECT_EQ(r.count, 4);
    ASSERT_TRUE(r.latest.has_value());
    EXPECT_EQ(r.latest->sequence, 6);
    EXPECT_EQ(r.latest_days, 7);
    EXPECT_EQ(resum_restauracio_vardel(nullptr).count, 0);
}

TEST(Restauracio, SenseSystemDriveLaUnitatVeDeLaCarpetaDelSistema) {
    Windows w;
    w.entorn.variables["SystemDrive"] = "brossa";
    w.entorn.sistema = "E:\\Windows\\System32";
    EXPECT_EQ(unitat_sistema_windows(), QStringLiteral("E:"));
    const LecturaRestauracio l = llegir_restauracio_windows();
    EXPECT_EQ(l.points.size(), 4u);
    EXPECT_EQ(l.system_drive, QStringLiteral("E:"));
    EXPECT_EQ(w.processos.peticions.back().args.back(), "/for=E:\\");

    w.entorn.variables.clear();
    w.entorn.sistema.clear();
    EXPECT_EQ(unitat_sistema_windows(), std::nullopt);
}

TEST(Restauracio, SenseAdministradorEsIncompletaMaiCapPunt) {
    Windows w;
    w.entorn.administrador = false;
    w.punts = R"({"Points":[],"Error":null})";
    const LecturaRestauracio l = llegir_restauracio_windows();
    EXPECT_TRUE(l.needs_admin);
    ASSERT_FALSE(l.errors.isEmpty());
    EXPECT_TRUE(l.errors.front().startsWith(QStringLiteral("INFO INCOMPLETA · cal administrador")));

    // Elevated, the same empty answer is a valid empty list.
    w.entorn.administrador = true;
    const LecturaRestauracio elevada = llegir_restauracio_windows();
    EXPECT_FALSE(elevada.needs_admin);
    EXPECT_TRUE(elevada.errors.isEmpty());
    EXPECT_TRUE(elevada.points.empty());
}

TEST(Restauracio, CadaFalladaTeElSeuTextIElVssEsLlegeixIgualment) {
    Windows w;
    struct Cas {
        plataforma::ResultatProces resposta;
        QString error;
    };
    const Cas casos[] = {
        {temps_esgotat(), QStringLiteral("Windows ha trigat massa a llegir els punts de restauració.")},
        {no_iniciat("no hi és"),
         QStringLiteral("Punts de restauració: No s'ha pogut iniciar powershell.exe: no hi és")},
        {acabat(1, "", "Get-ComputerRestorePoint : Access denied\r\n"),
         QStringLiteral("Punts de restauració: Get-ComputerRestorePoint : Access denied")},
        {acabat(1, ""), QStringLiteral("Punts de restauració: PowerShell ha retornat el codi 1.")},
        {acabat(0, ""), QStringLiteral("Punts de restauració: ") + TEXT_POWERSHELL_SENSE_RESPOSTA},
        {acabat(0, fixture(QStringLiteral("health/punts_restauracio_error.json"))),
         QStringLiteral(
             "Punts de restauració: No s'ha pogut connectar al servei de restauració del sistema.")},
    };
    for (const Cas& c : casos) {
        w.processos.respondre = [&c](const plataforma::PeticioProces& p) {
            if (es_powershell(p)) return c.resposta;
            return acabat(0, fixture(QStringLiteral("comu/vssadmin_shadowstorage_en.txt")));
        };
        const LecturaRestauracio l = llegir_restauracio_windows();
        EXPECT_EQ(l.errors, QStringList{c.error});
        EXPECT_TRUE(l.points.empty());
        EXPECT_TRUE(l.vss.vss_ok);
    }

    w.processos.respondre = [](const plataforma::PeticioProces& p) {
        if (es_powershell(p)) return acabat(0, "{\"Points\":[");
        return acabat(2, "");
    };
    const LecturaRestauracio l = llegir_restauracio_windows();
    ASSERT_EQ(l.errors.size(), 1);
    EXPECT_TRUE(
        l.errors[0].startsWith(QStringLiteral("No s'han pogut interpretar els punts de restauració: ")));
    EXPECT_FALSE(l.vss.vss_ok);
    EXPECT_EQ(l.vss.vss_used, std::nullopt);
}

TEST(Restauracio, ForaDeWindowsNomesLError) {
    Windows w;
    w.entorn.windows = false;
    const LecturaRestauracio l = llegir_restauracio_windows();
    EXPECT_EQ(l.errors, QStringList{QStringLiteral("Aquesta funció només està disponible a Windows.")});
    EXPECT_TRUE(w.processos.peticions.empty());
}

TEST(Restauracio, LObjecteSolICodisDesconeguts) {
    LecturaRestauracio l;
    _afegir_punts_restauracio(
        json::parse(
            R"({"Points":{"SequenceNumber":9,"Description":" Punt ","CreationTime":"x","RestorePointType":13}})"),
        l);
    _afegir_punts_restauracio(json::parse(R"({"Points":[1,"a",{"SequenceNumber":10}],"Error":null})"), l);
    EXPECT_TRUE(l.errors.isEmpty());
    // Without the reply's rows there is no reading, never a point made of what came.
    for (const char* forma :
         {R"({"SequenceNumber":11})", R"([{"SequenceNumber":12}])", "{}", R"({"Points":"x"})"}) {
        LecturaRestauracio sense;
        _afegir_punts_restauracio(json::parse(forma), sense);
        EXPECT_TRUE(sense.points.empty()) << forma;
        EXPECT_EQ(
            sense.errors,
            QStringList{QStringLiteral("Windows ha retornat un format de punts de restauració inesperat.")})
            << forma;
    }
    ASSERT_EQ(l.points.size(), 2u);
    EXPECT_EQ(l.points[0].description, QStringLiteral("Punt"));
    EXPECT_EQ(l.points[0].restore_type_text, QStringLiteral("Operació cancel·lada"));
    EXPECT_EQ(l.points[0].event_type_text, QStringLiteral("Esdeveniment 0"));
    EXPECT_EQ(l.points[1].sequence, 10);

    EXPECT_EQ(_restore_point_type_text(QStringLiteral("")), QStringLiteral("—"));
    EXPECT_EQ(_restore_point_type_text(QStringLiteral("APPLICATION_INSTALL")),
              QStringLiteral("APPLICATION_INSTALL"));
    EXPECT_EQ(_restore_point_type_text(QStringLiteral(" 10 ")),
              QStringLiteral("Instal·lació de controlador"));
    EXPECT_EQ(_restore_event_type_text(QStringLiteral("103")), QStringLiteral("Final de canvi niat"));
}

TEST(Restauracio, CriteriPerEdat) {
    RellotgeFix rellotge(QStringLiteral("2026-12-15T12:00:00+01:00"));
    SubstitucioRellotge s(rellotge);
    struct Cas {
        const char* creacio;
        const char* criteri;
    };
    const Cas casos[] = {
        {"2026-11-15T12:00:00+01:00", "BÉ"},       // 30 days to the second
        {"2026-11-14T12:00:01+01:00", "BÉ"},       // 30 days and a bit
        {"2026-11-14T12:00:00+01:00", "VIGILAR"},  // 31 days
        {"2026-11-15T11:00:00Z", "BÉ"},            // 30 days in UTC
        {"2026-11-14T10:00:00", "VIGILAR"},        // no offset: local time
        {"2027-01-01T00:00:00+01:00", "BÉ"},       // in the future: 0 days
        {"", "INFO INCOMPLETA"},
        {"20261114100000.000000-060", "INFO INCOMPLETA"},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(_criteri_punt_restauracio(_parse_iso_datetime(QString::fromUtf8(c.creacio))),
                  QString::fromUtf8(c.criteri))
            << c.creacio;
    }
}
