#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <condition_variable>
#include <mutex>

#include "comu/accions_en_curs.h"
#include "comu/finestra_modul.h"
#include "health/obridors.h"
#include "health/reparacio_sfc.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport_reparacio.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

QWidget* finestra(const QString& nom) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == nom && w->isVisible()) return w;
    }
    return nullptr;
}

QString estat(QWidget* w) {
    return w->findChild<QLabel*>(QStringLiteral("estat"))->text();
}

QString text(QWidget* w) {
    return w->findChild<QPlainTextEdit*>(QStringLiteral("resultat"))->toPlainText();
}

QPushButton* boto(QWidget* w, const char* nom) {
    return w->findChild<QPushButton*>(QString::fromLatin1(nom));
}

// Holds one answer of the fake runner until the test lets it go.
struct Porta {
    std::mutex m;
    std::condition_variable cv;
    bool oberta = false;
    bool esperant = false;
    void esperar() {
        std::unique_lock l(m);
        esperant = true;
        cv.notify_all();
        cv.wait(l, [this] { return oberta; });
    }
    void obrir() {
        std::lock_guard l(m);
        oberta = true;
        cv.notify_all();
    }
    bool algu_espera() {
        std::lock_guard l(m);
        return esperant;
    }
};

QWidget* obrir_reparacio(MaquinaSfc& m) {
    (void)m;
    obrir_reparacio_sfc_controlada(nullptr);
    return finestra(QStringLiteral("reparacio_sfc"));
}

}  // namespace

TEST(FinestraReparacioSfc, NomesAWindowsIAmbAdministrador) {
    MaquinaSfc m;
    {
        DialegsGuionats caixes;
        m.entorn.windows = false;
        obrir_reparacio_sfc_controlada(nullptr);
        EXPECT_EQ(finestra(QStringLiteral("reparacio_sfc")), nullptr);
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_EQ(caixes[0].titol, QStringLiteral("Vardel"));
        EXPECT_EQ(caixes[0].text, QStringLiteral("La reparació SFC només està disponible a Windows."));
    }
    {
        DialegsGuionats caixes;
        m.entorn.windows = true;
        m.entorn.administrador = false;
        obrir_reparacio_sfc_controlada(nullptr);
        EXPECT_EQ(finestra(QStringLiteral("reparacio_sfc")), nullptr);
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_EQ(caixes[0].titol, QStringLiteral("Vardel - Cal administrador"));
        EXPECT_EQ(caixes[0].text,
                  QStringLiteral("SFC /scannow necessita permisos d'administrador.\n\nTanca Vardel i "
                                 "torna'l a obrir com a administrador abans de reparar."));
    }
    EXPECT_TRUE(m.processos.peticions.empty());
}

TEST(FinestraReparacioSfc, SenseConfirmacioNoExecutaRes) {
    MaquinaSfc m;
    m.escriure_log(QStringLiteral("health/cbs_abans_reparacio.log"));
    DialegsGuionats caixes{false};
    QPointer<QWidget> w = obrir_reparacio(m);
    ASSERT_TRUE(w);
    EXPECT_EQ(estat(w), QStringLiteral("Preparat. Encara no s'ha modificat res."));
    boto(w, "comencar")->click();
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].titol, QStringLiteral("Vardel - Confirmar reparació"));
    EXPECT_TRUE(caixes[0].text.endsWith(QStringLiteral("\n\nVols continuar?")));
    EXPECT_EQ(estat(w), QStringLiteral("Cancel·lat. No s'ha modificat res."));
    EXPECT_EQ(treballs_pendents(), 0);
    EXPECT_TRUE(m.processos.peticions.empty());
    EXPECT_TRUE(m.informes().isEmpty());
    delete w.data();
}

TEST(FinestraReparacioSfc, CodiDeFalladaISortidaUtf16) {
    MaquinaSfc m;
    m.escriure_log(QStringLiteral("health/cbs_abans_reparacio.log"));
    // The repair fails with its own code; the verification, without rights, with 87.
    m.sfc = [&](const std::string& argument) {
        if (argument == "/scannow")
            return acabat(5, fixture(QStringLiteral("health/sfc_scannow_reparat_en_utf16le.txt")));
        m.afegir_log(QStringLiteral("health/cbs_verificacio_neta.log"));
        return acabat(87, fixture(QStringLiteral("health/sfc_verifyonly_sense_admin_es_utf16le.txt")));
    };
    DialegsGuionats caixes{true};
    QPointer<QWidget> w = obrir_reparacio(m);
    ASSERT_TRUE(w);
    boto(w, "comencar")->click();
    EXPECT_FALSE(boto(w, "comencar")->isEnabled());
    ASSERT_TRUE(esperar_treballs());
    EXPECT_TRUE(boto(w, "comencar")->isEnabled());
    EXPECT_EQ(m.processos.peticions.size(), 2u);
    EXPECT_EQ(estat(w),
              QStringLiteral("VIGILAR · Després de la reparació SFC encara detecta problemes. Vardel no farà "
                             "cap segona reparació automàtica."));
    const QString t = text(w);
    EXPECT_TRUE(t.startsWith(QStringLiteral("RESULTAT FINAL: VIGILAR\n")));
    EXPECT_TRUE(t.contains(QStringLiteral("\nCodi: 5\n")));
    EXPECT_TRUE(t.contains(QStringLiteral("Criteri: VIGILAR\nResum: SFC /scannow ha retornat el codi 5.")));
    EXPECT_TRUE(t.contains(QStringLiteral("  • wuaueng.dll\n")));
    EXPECT_TRUE(t.contains(
        QStringLiteral("Windows Resource Protection found corrupt files and successfully repaired them.")));
    EXPECT_FALSE(t.contains(QChar(u'\0')));
    EXPECT_TRUE(t.contains(QStringLiteral("INFORME DESAT:\n")));
    const QStringList informes = m.informes();
    ASSERT_EQ(informes.size(), 1);
    EXPECT_TRUE(t.contains(informes.front()));

    std::vector<TargetaResum*> targetes;
    for (int i = 0; i < 4; ++i) {
        targetes.push_back(
            dynamic_cast<TargetaResum*>(w->findChild<QWidget*>(QStringLiteral("targeta_%1").arg(i))));
        ASSERT_TRUE(targetes.back());
    }
    EXPECT_EQ(targetes[0]->valor()->text(), QStringLiteral("2"));
    EXPECT_EQ(targetes[0]->detall()->text(), QStringLiteral("elements · incidències CBS: 3"));
    EXPECT_EQ(targetes[1]->valor()->text(), QStringLiteral("VIGILAR"));
    EXPECT_EQ(targetes[2]->valor()->text(), QStringLiteral("VIGILAR"));
    EXPECT_EQ(targetes[2]->detall()->text(),
              QStringLiteral("La comprovació ha retornat el codi 87. · CBS fort: 0"));
    EXPECT_EQ(targetes[3]->valor()->text(), QStringLiteral("2"));
    EXPECT_EQ(targetes[3]->detall()->text(), QStringLiteral("encara presents: 0 · nous: 0"));
    EXPECT_FALSE(integritat_en_curs());
    delete w.data();
}

TEST(FinestraReparacioSfc, UnaAltraComprovacioEnMarxaNoDeixaComencar) {
    MaquinaSfc m;
    std::optional<ReservaIntegritat> altra = ReservaIntegritat::prendre(QStringLiteral("DISM ScanHealth"));
    DialegsGuionats caixes{true};
    QPointer<QWidget> w = obrir_reparacio(m);
    ASSERT_TRUE(w);
    boto(w, "comencar")->click();
    EXPECT_EQ(treballs_pendents(), 0);
    EXPECT_TRUE(m.processos.peticions.empty());
    ASSERT_EQ(caixes.size(), 2u);
    EXPECT_TRUE(caixes[1].text.contains(QStringLiteral("(DISM ScanHealth)")));
    EXPECT_TRUE(boto(w, "comencar")->isEnabled());
    delete w.data();
}

TEST(FinestraReparacioSfc, TancarDuranteLaReparacioAvisaIDesaLInforme) {
    MaquinaSfc m;
    m.escriure_log(QStringLiteral("health/cbs_abans_reparacio.log"));
    Porta porta;
    m.sfc = [&](const std::string& argument) {
        if (argument == "/scannow") {
            porta.esperar();
            return acabat(0, fixture(QStringLiteral("health/sfc_scannow_reparat_en_utf16le.txt")));
        }
        return acabat(0, fixture(QStringLiteral("health/sfc_verifyonly_net_en_utf16le.txt")));
    };
    DialegsGuionats caixes{true, false};
    QPointer<QWidget> w = obrir_reparacio(m);
    ASSERT_TRUE(w);
    boto(w, "comencar")->click();
    ASSERT_TRUE(esperar_que([&] { return porta.algu_espera(); }));
    consultar_treballs_ara();
    EXPECT_EQ(estat(w), QStringLiteral("2/4 · Executant SFC /scannow. Pot trigar bastant..."));
    // Leaving the program now asks first (answered no here).
    EXPECT_EQ(accions_en_curs(), QStringList{QStringLiteral("la reparació SFC /scannow")});
    EXPECT_FALSE(confirmar_sortida_amb_accions(w));
    w->close();
    processar_esdeveniments();
    EXPECT_FALSE(w);
    ASSERT_EQ(caixes.size(), 3u);
    EXPECT_EQ(caixes[2].titol, QStringLiteral("Vardel - Reparació en marxa"));
    EXPECT_TRUE(caixes[2].text.contains(QStringLiteral("continua treballant a Windows")));
    EXPECT_TRUE(m.informes().isEmpty());
    porta.obrir();
    ASSERT_TRUE(esperar_que([] { return treballadors_vius() == 0; }));
    esperar_treballs();
    EXPECT_EQ(m.informes().size(), 1);
    EXPECT_TRUE(accions_en_curs().isEmpty());
    EXPECT_FALSE(integritat_en_curs());
    EXPECT_TRUE(confirmar_sortida_amb_accions(nullptr));
}

TEST(FinestraIntegritat, UnaComprovacioAlhoraISortidaDeWindows) {
    MaquinaSfc m;
    Porta porta;
    m.processos.respondre = [&](const plataforma::PeticioProces& p) {
        porta.esperar();
        (void)p;
        return acabat(87, fixture(QStringLiteral("health/dism_error_87_en.txt")));
    };
    DialegsGuionats caixes;
    obrir_integritat_windows(nullptr);
    QPointer<QWidget> w = finestra(QStringLiteral("integritat_windows"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vardel - Integritat Windows"));
    EXPECT_EQ(estat(w), QStringLiteral("Preparat. Tria una comprovació."));
    EXPECT_TRUE(
        text(w).startsWith(QStringLiteral("Vardel no ha executat cap comprovació.\n\n1. DISM CheckHealth")));
    EXPECT_TRUE(m.processos.peticions.empty());

    boto(w, "comprovar_DISM")->click();
    EXPECT_EQ(estat(w), QStringLiteral("Executant DISM CheckHealth en mode de verificació..."));
    for (const char* nom : {"comprovar_DISM", "comprovar_DISM_SCAN", "comprovar_SFC", "reparar"})
        EXPECT_FALSE(boto(w, nom)->isEnabled()) << nom;
    EXPECT_TRUE(boto(w, "veure_cbs")->isEnabled());
    ASSERT_TRUE(esperar_que([&] { return porta.algu_espera(); }));
    // The [SR] detail still opens while the check runs, over this window.
    boto(w, "veure_cbs")->click();
    QWidget* sr = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (t->windowTitle() == QStringLiteral("Vardel - Detall SFC al CBS.log") && t->isVisible()) sr = t;
    }
    ASSERT_TRUE(sr);
    EXPECT_EQ(sr->parentWidget(), w.data());
    porta.obrir();
    ASSERT_TRUE(esperar_treballs());
    EXPECT_EQ(m.processos.peticions.size(), 1u);  // the [SR] window reads the file, runs nothing
    // What DISM said stays on the status line beside the verdict.
    EXPECT_EQ(estat(w),
              QStringLiteral(
                  "VIGILAR · La comprovació ha retornat el codi 87. · Deployment Image Servicing and "
                  "Management tool Version: 10.0.19041.844 Error: 87 The checkhealt option is unknown. "
                  "For more information, refer to the help by running DISM.exe /?. The DISM log file can "
                  "be found at C:\\WINDOWS\\Logs\\DISM\\dism.log"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("linia_resultat"))->text(),
              QStringLiteral("VIGILAR · La comprovació ha retornat el codi 87."));
    const QString t = text(w);
    EXPECT_TRUE(
        t.startsWith(QStringLiteral("COMPROVACIÓ: DISM CheckHealth\nCRITERI VARDEL: VIGILAR\nRESULTAT: La "
                                    "comprovació ha retornat el codi 87.\nCODI DE SORTIDA: 87\n\nSORTIDA DE "
                                    "WINDOWS:\n")));
    EXPECT_TRUE(t.contains(QStringLiteral("The checkhealt option is unknown.")));
    EXPECT_TRUE(t.endsWith(QStringLiteral("\n\nIMPORTANT: Vardel no ha reparat res.")));
    for (const char* nom : {"comprovar_DISM", "comprovar_DISM_SCAN", "comprovar_SFC", "reparar"})
        EXPECT_TRUE(boto(w, nom)->isEnabled()) << nom;

    // The repair button leads to the repair window over this one.
    boto(w, "reparar")->click();
    QPointer<QWidget> r = finestra(QStringLiteral("reparacio_sfc"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->parentWidget(), w.data());
    EXPECT_TRUE(caixes.empty());
    delete w.data();
    EXPECT_FALSE(r);
}

// A refusal keeps Windows' reason on the status line; a verdict a phrase decided says only it.
TEST(FinestraIntegritat, LaNegativaDeWindowsQuedaALaLiniaDEstat) {
    struct Cas {
        int codi;
        const char16_t* fixture;
        const char16_t* estat;
    };
    const Cas casos[] = {
        {87, u"health/sfc_verifyonly_sense_admin_es_utf16le.txt",
         u"VIGILAR · La comprovació ha retornat el codi 87. · Debe ser administrador con una sesión de "
         u"consola "
         u"activa para poder usar la utilidad sfc."},
        {0, u"health/sfc_verifyonly_sense_admin_es_utf16le.txt",
         u"INFORMATIU · Comprovació acabada; Windows no ha retornat una frase que Vardel pugui "
         u"classificar "
         u"amb seguretat. · Debe ser administrador con una sesión de consola activa para poder usar la "
         u"utilidad "
         u"sfc."},
        {0, u"health/sfc_verifyonly_violacions_en_utf16le.txt",
         u"VIGILAR · SFC ha trobat problemes d'integritat. No s'ha reparat res."},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(QString::fromUtf16(c.fixture).toStdString());
        MaquinaSfc m;
        m.sfc = [&](const std::string&) { return acabat(c.codi, fixture(QString::fromUtf16(c.fixture))); };
        DialegsGuionats caixes;
        obrir_integritat_windows(nullptr);
        QPointer<QWidget> w = finestra(QStringLiteral("integritat_windows"));
        ASSERT_TRUE(w);
        boto(w, "comprovar_SFC")->click();
        ASSERT_TRUE(esperar_treballs());
        EXPECT_EQ(estat(w), QString::fromUtf16(c.estat));
        delete w.data();
    }
}

// A clean end in words Vardel does not know is informative, never incomplete, and what
// Windows said stays beside it; a clean end with no words at all checked nothing.
TEST(FinestraIntegritat, FinalNetSenseFraseConegudaEsInformatiu) {
    MaquinaSfc m;
    m.sfc = [&](const std::string&) {
        return acabat(0, fixture(QStringLiteral("health/dism_checkhealth_net_de_cp850.txt")));
    };
    DialegsGuionats caixes;
    obrir_integritat_windows(nullptr);
    QPointer<QWidget> w = finestra(QStringLiteral("integritat_windows"));
    ASSERT_TRUE(w);
    boto(w, "comprovar_DISM")->click();
    ASSERT_TRUE(esperar_treballs());
    const QString veredicte = QStringLiteral(
        "INFORMATIU · Comprovació acabada; Windows no ha retornat una frase que Vardel pugui classificar amb "
        "seguretat.");
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("linia_resultat"))->text(), veredicte);
    EXPECT_EQ(estat(w),
              veredicte + QStringLiteral(
                              " · Tool zur Imageverwaltung für die Bereitstellung Version: 10.0.19041.3636 "
                              "Abbildversion: 10.0.19045.4291 Es wurde keine Beschädigung des "
                              "Komponentenspeichers erkannt. Der Vorgang wurde erfolgreich beendet."));
    EXPECT_TRUE(text(w).contains(QStringLiteral("\nCRITERI VARDEL: INFORMATIU\n")));
    EXPECT_TRUE(text(w).contains(QStringLiteral("\nCODI DE SORTIDA: 0\n")));
    EXPECT_TRUE(caixes.empty());

    // DISM that printed nothing and ended with 0 checked nothing: the line says it could not
    // check, never that the check ended.
    m.sfc = [&](const std::string&) { return acabat(0, ""); };
    boto(w, "comprovar_DISM")->click();
    ASSERT_TRUE(esperar_treballs());
    const QString sense_res = QStringLiteral(
        "INFO INCOMPLETA · No s'ha pogut comprovar: l'eina ha acabat amb el codi 0 sense escriure cap resultat.");
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("linia_resultat"))->text(), sense_res);
    EXPECT_EQ(estat(w), sense_res);
    delete w.data();
}

TEST(FinestraIntegritat, TempsEsgotatSenseCodi) {
    ResultatIntegritat r;
    r.kind = QStringLiteral("SFC");
    r.criterion = QStringLiteral("VIGILAR");
    r.summary = QStringLiteral("La comprovació ha superat 1800 segons i Vardel l'ha aturat.");
    const QStringList l = linies_resultat_integritat(r);
    EXPECT_EQ(l[0], QStringLiteral("COMPROVACIÓ: SFC VerifyOnly"));
    EXPECT_EQ(l[3], QStringLiteral("CODI DE SORTIDA: —"));
    EXPECT_EQ(l[6], QStringLiteral("(sense text)"));
}
