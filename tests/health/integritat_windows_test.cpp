#include "health/integritat_windows.h"

#include <gtest/gtest.h>

#include <optional>

#include "suport/falsos.h"
#include "suport/fixtures.h"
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
};

}  // namespace

TEST(IntegritatNormalitzacio, FormesPlegadaIJunta) {
    const auto [plegada, junta] = _normalitzar_integritat_text(
        QStringLiteral("  No se detectaron DAÑOS\r\n\ten el") + QChar(u'\0') + QStringLiteral(" almacén "));
    EXPECT_EQ(plegada, QStringLiteral("no se detectaron danos en el almacen"));
    EXPECT_EQ(junta, QStringLiteral("nosedetectarondanosenelalmacen"));
    // Words broken by the console still match in the tight form.
    EXPECT_TRUE(_integritat_conte(QStringLiteral("Windows Resource Protec\ntion found integrity violations"),
                                  QStringLiteral("Windows Resource Protection found integrity violations")));
    EXPECT_FALSE(_integritat_conte(QString(), QStringLiteral("x")));
}

TEST(IntegritatVeredicte, FrasesICodis) {
    struct Cas {
        const char* kind;
        std::optional<int> codi;
        const char16_t* text;
        const char16_t* criteri;
        const char16_t* resum;
    };
    const Cas casos[] = {
        {"DISM", 0, u"No se detectaron daños en el almacén de componentes.", u"BÉ",
         u"No s'han detectat problemes d'integritat."},
        {"SFC", 0, u"Windows Resource Protection found integrity\nviolations. Details are included",
         u"VIGILAR", u"SFC ha trobat problemes d'integritat. No s'ha reparat res."},
        // Problems are tested first.
        {"DISM_SCAN", 0, u"No component store corruption detected.\nThe component store is repairable.",
         u"VIGILAR", u"DISM informa que el magatzem de components necessita revisió. No s'ha reparat res."},
        // A clean exit with no phrase Vardel knows is not a guess.
        {"DISM", 0, u"Die Komponentenspeicherbeschädigung wurde nicht erkannt.", u"INFORMATIU",
         u"Comprovació acabada; Windows no ha retornat una frase que Vardel pugui classificar amb "
         u"seguretat."},
        {"DISM", 87, u"Error: 87\n\nThe checkhealt option is unknown.", u"VIGILAR",
         u"La comprovació ha retornat el codi 87."},
        // A failure exit code is never "BÉ", whatever the text says.
        {"SFC", 2, u"Windows Resource Protection did not find any integrity violations.", u"VIGILAR",
         u"La comprovació ha retornat el codi 2."},
        // A tool that wrote nothing gave no evidence, whatever its code: no finding either way.
        {"dism", 740, u"", u"INFO INCOMPLETA",
         u"No s'ha pogut comprovar: l'eina ha acabat amb el codi 740 sense escriure cap resultat."},
        {"DISM", 0, u"", u"INFO INCOMPLETA",
         u"No s'ha pogut comprovar: l'eina ha acabat amb el codi 0 sense escriure cap resultat."},
        {"SFC_REPAIR", 0, u"\r\n \r\n", u"INFO INCOMPLETA",
         u"No s'ha pogut comprovar: l'eina ha acabat amb el codi 0 sense escriure cap resultat."},
        // The repair.
        {"SFC_REPAIR", 0,
         u"Windows Resource Protection found corrupt files but was unable to fix some of them.\n"
         u"Windows Resource Protection found corrupt files and successfully repaired them.",
         u"VIGILAR",
         u"SFC ha intentat reparar, però Windows informa que no ha pogut reparar tots els fitxers."},
        {"SFC_REPAIR", 0,
         u"Protección de recursos de Windows encontró archivos dañados y los reparó correctamente.", u"BÉ",
         u"SFC ha trobat fitxers danyats i Windows informa que els ha reparat correctament."},
        {"SFC_REPAIR", 0,
         u"Proteccion de recursos de Windows no encontro ninguna infraccion\n\n\nde integridad.", u"BÉ",
         u"SFC no ha trobat cap infracció d'integritat que calgués reparar."},
        {"SFC_REPAIR", 0, u"Windows Resource Protection found corrupt files.", u"INFORMATIU",
         u"SFC /scannow ha acabat, però Vardel no reconeix una frase final prou clara per classificar-la."},
        {"SFC_REPAIR", 5, u"Windows Resource Protection found corrupt files and successfully repaired them.",
         u"VIGILAR", u"SFC /scannow ha retornat el codi 5."},
    };
    for (const Cas& c : casos) {
        const auto [criteri, resum] =
            _interpretar_integritat_vardel(QString::fromLatin1(c.kind), c.codi, QString::fromUtf16(c.text));
        EXPECT_EQ(criteri, QString::fromUtf16(c.criteri))
            << c.kind << " " << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(resum, QString::fromUtf16(c.resum)) << c.kind;
    }
}

TEST(IntegritatExecucio, SortidesDeWindowsTalComLesImprimeix) {
    struct Cas {
        const char* kind;
        const char16_t* fixture;
        int codi;
        const char16_t* criteri;
        const char16_t* resum;
        const char16_t* tros;  // a piece of the decoded text
    };
    const Cas casos[] = {
        {"SFC", u"health/sfc_verifyonly_violacions_en_utf16le.txt", 0, u"VIGILAR",
         u"SFC ha trobat problemes d'integritat. No s'ha reparat res.", u"Verification 100% complete."},
        {"SFC_REPAIR", u"health/sfc_scannow_reparat_en_utf16le.txt", 0, u"BÉ",
         u"SFC ha trobat fitxers danyats i Windows informa que els ha reparat correctament.",
         u"found corrupt files and successfully repaired them."},
        {"SFC_REPAIR", u"health/sfc_scannow_net_es_utf16le.txt", 0, u"BÉ",
         u"SFC no ha trobat cap infracció d'integritat que calgués reparar.", u"tardará algún tiempo."},
        {"SFC", u"health/sfc_verifyonly_sense_admin_es_utf16le.txt", 87, u"VIGILAR",
         u"La comprovació ha retornat el codi 87.", u"Debe ser administrador con una sesión de consola"},
        {"DISM", u"health/dism_checkhealth_reparable_en.txt", 0, u"VIGILAR",
         u"DISM informa que el magatzem de components necessita revisió. No s'ha reparat res.",
         u"The component store is repairable."},
        {"DISM_SCAN", u"health/dism_scanhealth_net_es_cp850.txt", 0, u"BÉ",
         u"No s'han detectat problemes d'integritat.",
         u"No se detectaron daños en el almacén de componentes."},
        {"DISM", u"health/dism_error_87_en.txt", 87, u"VIGILAR", u"La comprovació ha retornat el codi 87.",
         u"The checkhealt option is unknown."},
        // A German DISM ends well in words Vardel does not know.
        {"DISM", u"health/dism_checkhealth_net_de_cp850.txt", 0, u"INFORMATIU",
         u"Comprovació acabada; Windows no ha retornat una frase que Vardel pugui classificar amb seguretat.",
         u"Es wurde keine Beschädigung des Komponentenspeichers erkannt."},
    };
    for (const Cas& c : casos) {
        Windows w;
        const std::string bytes = fixture(QString::fromUtf16(c.fixture));
        w.processos.respondre = [&](const plataforma::PeticioProces&) { return acabat(c.codi, bytes); };
        const ResultatIntegritat r = executar_integritat_windows(QString::fromLatin1(c.kind));
        EXPECT_EQ(r.criterion, QString::fromUtf16(c.criteri)) << QString::fromUtf16(c.fixture).toStdString();
        EXPECT_EQ(r.summary, QString::fromUtf16(c.resum)) << QString::fromUtf16(c.fixture).toStdString();
        EXPECT_TRUE(r.text.contains(QString::fromUtf16(c.tros))) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(QChar(u'\0')));
        EXPECT_FALSE(r.text.startsWith(QLatin1Char('\n')));
        EXPECT_EQ(r.returncode, c.codi);
    }
}

TEST(IntegritatExecucio, OrdreTempsIMoments) {
    Windows w;
    w.processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(0, "", "No component store corruption detected.\r\n");
    };
    const ResultatIntegritat r = executar_integritat_windows(QStringLiteral("dism"));
    ASSERT_EQ(w.processos.peticions.size(), 1u);
    const auto& p = w.processos.peticions.front();
    EXPECT_EQ(p.args, (std::vector<std::string>{"C:\\Windows\\System32\\DISM.exe", "/Online",
                                                "/Cleanup-Image", "/CheckHealth", "/NoRestart"}));
    EXPECT_EQ(p.limit, std::chrono::milliseconds(180000));
    EXPECT_EQ(r.kind, QStringLiteral("DISM"));
    EXPECT_EQ(r.label, QStringLiteral("DISM CheckHealth"));
    // The error stream alone still carries the verdict.
    EXPECT_EQ(r.criterion, QStringLiteral("BÉ"));
    EXPECT_EQ(r.text, QStringLiteral("No component store corruption detected."));
    ASSERT_TRUE(r.started_at && r.ended_at && r.duration_seconds);
    EXPECT_EQ(*r.started_at, w.rellotge.ara());
    EXPECT_GE(*r.duration_seconds, 0.0);

    const struct {
        const char* kind;
        std::vector<std::string> args;
        long long ms;
        const char* label;
    } taula[] = {
        {"DISM_SCAN",
         {"C:\\Windows\\System32\\DISM.exe", "/Online", "/Cleanup-Image", "/ScanHealth", "/NoRestart"},
         1800000,
         "DISM ScanHealth"},
        {"sfc", {"C:\\Windows\\System32\\sfc.exe", "/verifyonly"}, 1800000, "SFC VerifyOnly"},
        {"SFC_REPAIR", {"C:\\Windows\\System32\\sfc.exe", "/scannow"}, 3600000, "SFC Scannow"},
    };
    for (const auto& t : taula) {
        w.processos.peticions.clear();
        const ResultatIntegritat ri = executar_integritat_windows(QString::fromLatin1(t.kind));
        ASSERT_EQ(w.processos.peticions.size(), 1u);
        EXPECT_EQ(w.processos.peticions.front().args, t.args);
        EXPECT_EQ(w.processos.peticions.front().limit, std::chrono::milliseconds(t.ms));
        EXPECT_EQ(ri.label, QString::fromLatin1(t.label));
    }
}

TEST(IntegritatExecucio, DesconegutaTempsEsgotatINoIniciat) {
    Windows w;
    const ResultatIntegritat d = executar_integritat_windows(QStringLiteral("chkdsk"));
    EXPECT_TRUE(w.processos.peticions.empty());
    EXPECT_EQ(d.kind, QStringLiteral("CHKDSK"));
    EXPECT_EQ(d.label, QStringLiteral("CHKDSK"));
    EXPECT_EQ(d.criterion, QStringLiteral("INFO INCOMPLETA"));
    EXPECT_EQ(d.summary, QStringLiteral("Comprovació desconeguda"));
    EXPECT_FALSE(d.returncode || d.started_at || d.ended_at || d.duration_seconds);

    w.processos.respondre = [](const plataforma::PeticioProces&) { return temps_esgotat(); };
    const ResultatIntegritat t = executar_integritat_windows(QStringLiteral("SFC_REPAIR"));
    EXPECT_EQ(t.criterion, QStringLiteral("VIGILAR"));
    EXPECT_EQ(t.summary, QStringLiteral("La comprovació ha superat 3600 segons i Vardel l'ha aturat."));
    EXPECT_FALSE(t.returncode);
    EXPECT_TRUE(t.ended_at && t.duration_seconds);

    // A Windows without DISM.exe (Wine): the tool is named and said to be Windows' own.
    w.processos.respondre = [](const plataforma::PeticioProces&) {
        plataforma::ResultatProces r = no_iniciat("El sistema no troba el fitxer especificat.");
        r.programa_absent = true;
        return r;
    };
    const ResultatIntegritat n = executar_integritat_windows(QStringLiteral("DISM"));
    EXPECT_EQ(n.criterion, QStringLiteral("INFO INCOMPLETA"));
    EXPECT_EQ(n.summary, QStringLiteral("No s'ha trobat DISM.exe en aquest sistema: és una eina que porta Windows."));
    EXPECT_EQ(n.text, QString());
    EXPECT_FALSE(n.returncode);
    EXPECT_TRUE(n.started_at && n.ended_at && n.duration_seconds);
}

TEST(IntegritatBloqueig, UnaComprovacioAlhoraAlProgramaSencer) {
    Windows w;
    // A request made while SFC runs is told to wait and runs nothing.
    std::optional<ResultatIntegritat> durant;
    std::optional<QString> en_curs_durant;
    w.processos.respondre = [&](const plataforma::PeticioProces& p) {
        if (!durant) {
            en_curs_durant = integritat_en_curs();
            durant = executar_integritat_windows(QStringLiteral("DISM"));
        }
        (void)p;
        return acabat(0, "Windows Resource Protection did not find any integrity violations.");
    };
    const ResultatIntegritat r = executar_integritat_windows(QStringLiteral("SFC"));
    EXPECT_EQ(r.criterion, QStringLiteral("BÉ"));
    ASSERT_TRUE(durant);
    EXPECT_EQ(en_curs_durant, QStringLiteral("SFC VerifyOnly"));
    EXPECT_EQ(w.processos.peticions.size(), 1u);
    EXPECT_EQ(durant->criterion, QStringLiteral("INFO INCOMPLETA"));
    EXPECT_EQ(durant->label, QStringLiteral("DISM CheckHealth"));
    EXPECT_EQ(
        durant->summary,
        QStringLiteral("Ja hi ha una comprovació d'integritat en marxa (SFC VerifyOnly). Espera que acabi "
                       "abans de començar-ne una altra."));
    EXPECT_FALSE(durant->returncode || durant->started_at);
    // Released at the end of the run.
    EXPECT_FALSE(integritat_en_curs());

    // A held reservation (the repair keeps it up to its verification).
    {
        std::optional<ReservaIntegritat> reserva = ReservaIntegritat::prendre(QStringLiteral("SFC Scannow"));
        ASSERT_TRUE(reserva);
        EXPECT_FALSE(ReservaIntegritat::prendre(QStringLiteral("DISM CheckHealth")));
        w.processos.peticions.clear();
        EXPECT_EQ(executar_integritat_windows(QStringLiteral("SFC")).criterion,
                  QStringLiteral("INFO INCOMPLETA"));
        EXPECT_TRUE(w.processos.peticions.empty());
        EXPECT_EQ(executar_integritat_windows(QStringLiteral("SFC"), *reserva).criterion,
                  QStringLiteral("BÉ"));
        EXPECT_EQ(w.processos.peticions.size(), 1u);
        ReservaIntegritat moguda = std::move(*reserva);
        reserva.reset();
        EXPECT_EQ(integritat_en_curs(), QStringLiteral("SFC Scannow"));
    }
    EXPECT_FALSE(integritat_en_curs());
    EXPECT_TRUE(ReservaIntegritat::prendre(QStringLiteral("DISM CheckHealth")));
}
