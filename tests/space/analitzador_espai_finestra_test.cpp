#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <pthread.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "comu/finestra_modul.h"
#include "comu/taula_vardel.h"
#include "plataforma/directoris.h"
#include "plataforma/unitats.h"
#include "space/analitzador_espai_finestra.h"
#include "space/revisio_espai.h"
#include "suport/dialegs.h"
#include "suport/fixtures.h"
#include "suport/espera.h"
#include "suport/falsos.h"
#include "suport/torn_ocupat.h"

namespace vardel {
using vardel::proves::esperar_que;

namespace {

void escriure(const QString& ruta, qint64 mida) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(mida, 'x'));
}

class Analitzador : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        arrel = proves::nativa(dir.filePath(QStringLiteral("unitat")));  // as the window shows it
        QDir().mkpath(arrel + QStringLiteral("/carpeta/sub"));
        escriure(arrel + QStringLiteral("/gran.bin"), 3000);
        escriure(arrel + QStringLiteral("/carpeta/a.txt"), 100);
        escriure(arrel + QStringLiteral("/carpeta/sub/b.txt"), 200);
        finestra = new AnalitzadorEspai(nullptr, arrel);
        finestra->establir_ruta_historial(dir.filePath(QStringLiteral("historial.json")));
    }
    void TearDown() override { delete finestra.data(); }

    void analitzar() {
        finestra->iniciar();
        ASSERT_TRUE(esperar_que([&] { return !finestra->ocupat() && !finestra->desant_historial(); }));
    }
    int fila_de(const QString& nom) const {
        TaulaVardel* t = finestra->taula_carpetes();
        for (int i = 0; i < t->nombre_files(); ++i) {
            if (t->valor(i, QStringLiteral("nom")) == nom) return i;
        }
        return -1;
    }

    QTemporaryDir dir;
    QString arrel;
    QPointer<AnalitzadorEspai> finestra;
    proves::DialegsGuionats caixes;
};

TEST_F(Analitzador, ArrelResultatsTargetesIHistorial) {
    EXPECT_EQ(finestra->windowTitle(), QStringLiteral("Vardel - Analitzar espai - ") + arrel);
    EXPECT_FALSE(finestra->boto(QStringLiteral("Pujar un nivell"))->isEnabled());
    EXPECT_FALSE(finestra->boto(QStringLiteral("Aturar"))->isEnabled());
    analitzar();
    EXPECT_TRUE(caixes.empty());
    EXPECT_EQ(finestra->etiqueta_estat()->text(), QStringLiteral("Anàlisi acabada."));
    EXPECT_EQ(finestra->etiqueta_resum()->text(),
              QStringLiteral(
                  "Resultat: 3 fitxers analitzats · 0 elements sense accés · 0 fitxers sense AllocationSize "
                  "· Vardel no ha modificat res."));
    TaulaVardel* carpetes = finestra->taula_carpetes();
    ASSERT_EQ(carpetes->nombre_files(), 2);
    EXPECT_EQ(carpetes->valor(0, QStringLiteral("nom")), QStringLiteral("gran.bin"));
    EXPECT_EQ(carpetes->valor(0, QStringLiteral("mida")), QStringLiteral("2.9 KB"));
    EXPECT_EQ(carpetes->valor(1, QStringLiteral("fitxers")), QStringLiteral("2"));
    EXPECT_EQ(finestra->taula_grans()->nombre_files(), 3);
    EXPECT_EQ(finestra->targeta(QStringLiteral("MIDA LÒGICA"))->valor()->text(), QStringLiteral("3.2 KB"));
    EXPECT_NE(finestra->targeta(QStringLiteral("OCUPAT SEGONS WINDOWS"))->valor()->text(),
              QStringLiteral("—"));
    EXPECT_EQ(finestra->targeta(QStringLiteral("RESERVA WINDOWS"))->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(finestra->targeta(QStringLiteral("VSS USAT"))->detall()->text(),
              QStringLiteral("Sense dada VSS per aquesta unitat"));
    // Off Windows the allocated size comes from the file system: files are larger on disk.
    EXPECT_EQ(finestra->targeta(QStringLiteral("SOBRECOST D'ASSIGNACIÓ"))->titol()->text(),
              QStringLiteral("SOBRECOST D'ASSIGNACIÓ"));
    EXPECT_TRUE(finestra->etiqueta_revisio()->text().startsWith(QStringLiteral("Espai lliure")));
    EXPECT_EQ(finestra->revisio_vardel_linies().size(), 3);
    EXPECT_TRUE(finestra->boto(QStringLiteral("Veure detalls"))->isEnabled());
    EXPECT_FALSE(finestra->boto(QStringLiteral("Veure paperera"))->isEnabled());
    EXPECT_EQ(
        finestra->etiqueta_abans_despres()->text(),
        QStringLiteral("ABANS / DESPRÉS · Primera anàlisi guardada com a referència. La següent es compararà "
                       "automàticament."));
    EXPECT_FALSE(finestra->boto(QStringLiteral("Abans / després"))->isEnabled());

    analitzar();
    ASSERT_TRUE(finestra->comparacio_actual().has_value());
    EXPECT_TRUE(finestra->etiqueta_abans_despres()->text().startsWith(QStringLiteral("ABANS / DESPRÉS · ")));
    EXPECT_TRUE(finestra->boto(QStringLiteral("Abans / després"))->isEnabled());
    EXPECT_EQ(finestra->comparacio_actual()->files.canvi, 0);
}

// Another copy holding the history's turn for 3 s: the reference is saved on a worker, the
// window goes on answering meanwhile, and the panel is filled when the save ends.
TEST_F(Analitzador, LHistorialEsDesaSenseAturarLaFinestra) {
    proves::TornOcupat ocupat(dir.filePath(QStringLiteral("historial.json")), std::chrono::seconds(10));
    QElapsedTimer rellotge;
    qint64 darrer = 0, pausa_maxima = 0;
    QTimer batec;
    QObject::connect(&batec, &QTimer::timeout, [&] {
        pausa_maxima = std::max(pausa_maxima, rellotge.elapsed() - darrer);
        darrer = rellotge.elapsed();
    });
    finestra->iniciar();
    ASSERT_TRUE(esperar_que([&] { return !finestra->ocupat(); }));
    ASSERT_TRUE(finestra->desant_historial());
    EXPECT_EQ(finestra->etiqueta_abans_despres()->text(),
              QStringLiteral("ABANS / DESPRÉS · Desant la referència d'aquesta anàlisi…"));
    rellotge.start();
    batec.start(10);
    ocupat.deixar_des_del_bucle(std::chrono::milliseconds(3000));
    ASSERT_TRUE(esperar_que([&] { return !finestra->desant_historial(); }, 20000));
    batec.stop();
    EXPECT_TRUE(ocupat.deixat());
    // The save waited for the turn (a coarse timer may fire up to 5% early).
    EXPECT_GE(rellotge.elapsed(), 2500);
    // Generous for a loaded machine (Wine beside other suites has paused it 550 ms); a save on
    // this thread would hold it the whole 3 s.
    EXPECT_LT(pausa_maxima, 1500);
    EXPECT_EQ(
        finestra->etiqueta_abans_despres()->text(),
        QStringLiteral("ABANS / DESPRÉS · Primera anàlisi guardada com a referència. La següent es compararà "
                       "automàticament."));
}

TEST_F(Analitzador, NavegacioSenseSortirDeLArrel) {
    analitzar();
    const int fila = fila_de(QStringLiteral("carpeta"));
    ASSERT_GE(fila, 0);
    finestra->_enter_carpeta_fila(fila_de(QStringLiteral("gran.bin")));  // a file row does nothing
    EXPECT_FALSE(finestra->ocupat());
    finestra->_enter_carpeta_fila(fila);
    ASSERT_TRUE(esperar_que([&] { return !finestra->ocupat(); }));
    EXPECT_EQ(proves::nativa(finestra->ruta_actual()), proves::nativa(arrel + QStringLiteral("/carpeta")));
    EXPECT_EQ(finestra->targeta(QStringLiteral("OCUPAT SEGONS WINDOWS"))->valor()->text(),
              QStringLiteral("—"));
    EXPECT_EQ(finestra->targeta(QStringLiteral("PENDENT DE RECONCILIAR"))->detall()->text(),
              QStringLiteral("Comparació disponible a l'arrel"));
    EXPECT_NE(finestra->targeta(QStringLiteral("MIDA DEL CLÚSTER"))->valor()->text(),
              QStringLiteral("No disponible"));
    EXPECT_EQ(finestra->etiqueta_abans_despres()->text(),
              QStringLiteral("ABANS / DESPRÉS · Disponible quan analitzes l'arrel completa de la unitat."));
    EXPECT_TRUE(finestra->boto(QStringLiteral("Pujar un nivell"))->isEnabled());

    // One folder deeper, then up twice: the second stops at the root.
    finestra->_enter_carpeta_fila(fila_de(QStringLiteral("sub")));
    ASSERT_TRUE(esperar_que([&] { return !finestra->ocupat(); }));
    EXPECT_EQ(proves::nativa(finestra->ruta_actual()), proves::nativa(arrel + QStringLiteral("/carpeta/sub")));
    finestra->pujar_nivell();
    ASSERT_TRUE(esperar_que([&] { return !finestra->ocupat(); }));
    finestra->pujar_nivell();
    ASSERT_TRUE(esperar_que([&] { return !finestra->ocupat(); }));
    EXPECT_EQ(finestra->ruta_actual(), arrel);
    EXPECT_FALSE(finestra->boto(QStringLiteral("Pujar un nivell"))->isEnabled());
    EXPECT_FALSE(finestra->boto(QStringLiteral("Tornar a l'arrel"))->isEnabled());
    finestra->pujar_nivell();
    EXPECT_FALSE(finestra->ocupat());
    EXPECT_EQ(finestra->ruta_actual(), arrel);

    // A folder deleted between the scan and the double click is not entered.
    const int carpeta = fila_de(QStringLiteral("carpeta"));
    QDir(arrel + QStringLiteral("/carpeta")).removeRecursively();
    finestra->_enter_carpeta_fila(carpeta);
    EXPECT_FALSE(finestra->ocupat());
    EXPECT_EQ(finestra->ruta_actual(), arrel);
}

TEST(AnalitzadorCapcalera, ElConsellMostraLaRutaTalCom) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
#ifdef _WIN32
    const QString ruta = dir.filePath(QStringLiteral("&lt;b&gt;negreta &amp;"));  // no "<" in a Windows name
#else
    const QString ruta = dir.filePath(QStringLiteral("<b>negreta</b> &amp;"));
#endif
    ASSERT_TRUE(QDir().mkpath(ruta));
    AnalitzadorEspai finestra(nullptr, ruta);
    QStringList consells;
    for (const QLabel* l : finestra.findChildren<QLabel*>()) {
        if (l->toolTip().isEmpty()) continue;
        QTextDocument document;
        document.setHtml(l->toolTip());
        consells << document.toPlainText().replace(QChar::Nbsp, u' ');
    }
    EXPECT_EQ(consells, QStringList{QStringLiteral("ANÀLISI D'ESPAI — ") + proves::nativa(ruta)});
}

TEST_F(Analitzador, RutaDesaparegudaIFatal) {
    QDir(arrel).removeRecursively();
    finestra->iniciar();
    EXPECT_FALSE(finestra->ocupat());
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].text, QStringLiteral("La ruta ja no existeix:\n\n") + arrel);

    // On a drive that may be slow to answer the window does not ask: the worker does.
    class UnitatsRemotes : public plataforma::Unitats {
    public:
        plataforma::TipusUnitat tipus(const std::string&) const override {
            return plataforma::TipusUnitat::Remota;
        }
    } remotes;
    {
        plataforma::Substitucio<plataforma::Unitats> s(remotes);
        finestra->iniciar();
        EXPECT_EQ(caixes.size(), 1u);
        ASSERT_TRUE(esperar_que([&] { return !finestra->ocupat(); }));
    }
    ASSERT_EQ(caixes.size(), 2u);
    EXPECT_EQ(caixes[1].text, caixes[0].text);
    caixes.oblidar_ultima();

    // A path that exists but cannot be listed.
    class DirectorisRefusa : public plataforma::Directoris {
    public:
        std::uint32_t llistar(const std::string&, const plataforma::VisitaEntrada&,
                              const plataforma::ControlLlistat&) const override {
            return 13;
        }
    } refusa;
    plataforma::Substitucio<plataforma::Directoris> s(refusa);
    QDir().mkpath(arrel);
    finestra->iniciar();
    ASSERT_TRUE(esperar_que([&] { return !finestra->ocupat(); }));
    ASSERT_EQ(caixes.size(), 2u);
    EXPECT_EQ(caixes[1].titol, QStringLiteral("Vardel"));
    EXPECT_TRUE(caixes[1].text.startsWith(QStringLiteral("No s'ha pogut analitzar la ruta:\n\n")));
    EXPECT_EQ(finestra->targeta(QStringLiteral("MIDA LÒGICA"))->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(finestra->etiqueta_allocacio()->text(),
              QStringLiteral("Fitxers sense AllocationSize: l'anàlisi no s'ha pogut completar."));
    EXPECT_EQ(finestra->etiqueta_abans_despres()->text(),
              QStringLiteral("ABANS / DESPRÉS · Sense resultat: no s'ha guardat cap referència."));
}

// A folder whose listing goes on until the scan stops it.
class DirectorisLent : public plataforma::Directoris {
public:
    std::string lenta;
    mutable std::atomic<bool> dins{false};
    mutable std::atomic<bool> llistant{false};
    std::uint32_t llistar(const std::string& c, const plataforma::VisitaEntrada& v,
                          const plataforma::ControlLlistat& d) const override {
        if (proves::nativa(QString::fromStdString(c)).toStdString() != lenta) return plataforma::Directoris::llistar(c, v, d);
        plataforma::EntradaCarpeta e;
        e.nom = "f";
        e.tipus = plataforma::TipusEntrada::Fitxer;
        e.mida_assignada = 0;
        llistant = true;
        dins = true;
        while (v(e)) QThread::msleep(1);
        llistant = false;
        return 0;
    }
};

TEST_F(Analitzador, AturarICloure) {
    DirectorisLent lent;
    lent.lenta = proves::nativa(arrel + QStringLiteral("/carpeta")).toStdString();
    plataforma::Substitucio<plataforma::Directoris> s(lent);
    finestra->iniciar();
    ASSERT_TRUE(esperar_que([&] { return lent.dins.load(); }));
    EXPECT_TRUE(finestra->boto(QStringLiteral("Aturar"))->isEnabled());
    EXPECT_FALSE(finestra->boto(QStringLiteral("Analitzar"))->isEnabled());
    finestra->aturar();
    EXPECT_EQ(finestra->etiqueta_estat()->text(), QStringLiteral("Aturant l'anàlisi..."));
    ASSERT_TRUE(esperar_que([&] { return !finestra->ocupat(); }));
    EXPECT_EQ(finestra->etiqueta_estat()->text(), QStringLiteral("Anàlisi aturada per l'usuari."));
    EXPECT_TRUE(finestra->etiqueta_resum()->text().startsWith(QStringLiteral("Aturada després de ")));
    // Nothing says any more that the scan goes on or that its end is awaited.
    EXPECT_EQ(finestra->etiqueta_revisio()->text(),
              QStringLiteral("Anàlisi aturada. Vardel no recomana res sense una anàlisi completa."));
    EXPECT_EQ(finestra->etiqueta_allocacio()->text(),
              QStringLiteral("Fitxers sense AllocationSize: anàlisi aturada abans d'acabar."));
    EXPECT_EQ(finestra->etiqueta_abans_despres()->text(),
              QStringLiteral("ABANS / DESPRÉS · Anàlisi aturada: no s'ha guardat cap referència."));
    for (QLabel* l : finestra->findChildren<QLabel*>()) {
        EXPECT_FALSE(l->text().contains(QStringLiteral("nalitzant")) || l->text().contains(QStringLiteral("Esperant")))
            << l->text().toStdString();
    }
    EXPECT_FALSE(finestra->boto(QStringLiteral("Veure detalls"))->isEnabled());

    // Closing during a scan leaves no window and no message behind.
    lent.dins = false;
    finestra->iniciar();
    ASSERT_TRUE(esperar_que([&] { return lent.dins.load(); }));
    finestra->tancar();
    ASSERT_TRUE(esperar_que([&] { return finestra.isNull(); }, 5000));
    ASSERT_TRUE(esperar_que([&] { return !lent.llistant.load(); }));
    ASSERT_TRUE(proves::esperar_treballs());
    EXPECT_TRUE(caixes.empty());
}

// While a new scan runs, the summary line says so: the last scan's figures are not its own.
TEST_F(Analitzador, LaLiniaDeResultatNoMostraLanalisiAnteriorMentreEnCorreUna) {
    analitzar();
    ASSERT_TRUE(finestra->etiqueta_resum()->text().startsWith(QStringLiteral("Resultat: 3 fitxers")));
    escriure(arrel + QStringLiteral("/nou.bin"), 10);
    DirectorisLent lent;
    lent.lenta = proves::nativa(arrel + QStringLiteral("/carpeta")).toStdString();
    {
        plataforma::Substitucio<plataforma::Directoris> s(lent);
        finestra->iniciar();
        ASSERT_TRUE(esperar_que([&] { return lent.dins.load(); }));
        EXPECT_EQ(finestra->etiqueta_resum()->text(),
                  QStringLiteral("Analitzant... El resultat sortirà quan acabi l'anàlisi."));
        finestra->aturar();
        ASSERT_TRUE(esperar_que([&] { return !finestra->ocupat(); }));
        ASSERT_TRUE(esperar_que([&] { return !lent.llistant.load(); }));
    }
    EXPECT_TRUE(finestra->etiqueta_resum()->text().startsWith(QStringLiteral("Aturada després de ")));
    analitzar();
    EXPECT_TRUE(finestra->etiqueta_resum()->text().startsWith(QStringLiteral("Resultat: 4 fitxers")))
        << finestra->etiqueta_resum()->text().toStdString();
    EXPECT_TRUE(caixes.empty());
}

TEST(AnalitzadorDiagnostic, ElsTextsArribenDelTreballador) {
    proves::EntornFals entorn;
    proves::ProcessosFals processos;
    plataforma::Substitucio<plataforma::Entorn> s1(entorn);
    plataforma::Substitucio<plataforma::Processos> s2(processos);
    processos.respondre = [](const plataforma::PeticioProces& p) {
        if (p.args.front().find("vssadmin") != std::string::npos)
            return proves::acabat(2, "", "Error: access denied\r\n");
        return proves::acabat(0, "Total bytes : 1\r\n");
    };
    QWidget pare;  // no es_admin: the tools run directly
    auto* finestra = new AnalitzadorEspai(&pare, QStringLiteral("C:\\"));
    finestra->diagnostic_windows();
    QPlainTextEdit* text = nullptr;
    for (QWidget* w : finestra->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->windowTitle() == u"Vardel - Diagnòstic Windows - C:\\") text = w->findChild<QPlainTextEdit*>();
    }
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(
        esperar_que([&] { return text->toPlainText().contains(QStringLiteral("Fi del diagnòstic")); }));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("[Windows informa]\nError: access denied")));
    EXPECT_TRUE(text->toPlainText().contains(
        QStringLiteral("Ordre: fsutil volume diskfree C:\\\n\nTotal bytes : 1")));
    EXPECT_TRUE(text->isReadOnly());
}

// The main window's side of the diagnosis: whether the process is elevated, and the re-launch.
class FinestraPrincipalFalsa : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool es_admin MEMBER es_admin CONSTANT)

public:
    bool es_admin = false;
    int reobertures = 0;
    Q_INVOKABLE void reobrir_com_admin() { ++reobertures; }
};

TEST(AnalitzadorDiagnostic, SenseElevacioPreguntaIReobre) {
    proves::EntornFals windows;
    plataforma::Substitucio<plataforma::Entorn> amb_windows(windows);
    proves::ProcessosFals processos;
    plataforma::Substitucio<plataforma::Processos> s(processos);
    FinestraPrincipalFalsa pare;
    auto* finestra = new AnalitzadorEspai(&pare, QStringLiteral("C:\\"));
    const auto finestres_diagnostic = [&] {
        int n = 0;
        for (QWidget* w : finestra->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            n += w->windowTitle().startsWith(QStringLiteral("Vardel - Diagnòstic Windows")) ? 1 : 0;
        return n;
    };
    proves::DialegsGuionats dialegs{false, true};
    finestra->diagnostic_windows();
    ASSERT_EQ(dialegs.size(), 1u);
    EXPECT_EQ(dialegs[0].tipus, TipusDialeg::Pregunta);
    EXPECT_EQ(dialegs[0].titol, QStringLiteral("Vardel - Permisos d'administrador"));
    EXPECT_EQ(dialegs[0].text,
              QStringLiteral("Per consultar completament VSS i altres dades protegides de Windows, "
                             "Vardel necessita permisos d'administrador.\n\nVols reobrir Vardel "
                             "com administrador ara?"));
    QCoreApplication::processEvents();
    EXPECT_EQ(pare.reobertures, 0);

    finestra->diagnostic_windows();
    ASSERT_EQ(dialegs.size(), 2u);
    EXPECT_EQ(dialegs[1].titol, dialegs[0].titol);
    ASSERT_TRUE(esperar_que([&] { return pare.reobertures == 1; }));
    EXPECT_EQ(finestres_diagnostic(), 0);  // either way nothing more opens
    EXPECT_TRUE(processos.peticions.empty());

    pare.es_admin = true;  // elevated: the tools run
    finestra->diagnostic_windows();
    EXPECT_EQ(finestres_diagnostic(), 1);
    // The fake runner lives on this test's stack: the worker must be done with it first.
    const auto* text = finestra->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(
        esperar_que([&] { return text->toPlainText().contains(QStringLiteral("Fi del diagnòstic")); }));
}

// Elsewhere there is no elevation to offer: the tools run at once and say what they cannot do.
TEST(AnalitzadorDiagnostic, ForaDeWindowsNoPreguntaIObreElDiagnostic) {
    proves::EntornFals entorn;
    entorn.windows = false;
    plataforma::Substitucio<plataforma::Entorn> amb_entorn(entorn);
    proves::ProcessosFals processos;
    plataforma::Substitucio<plataforma::Processos> s(processos);
    FinestraPrincipalFalsa pare;
    auto* finestra = new AnalitzadorEspai(&pare, QStringLiteral("C:\\"));
    proves::DialegsGuionats dialegs;
    finestra->diagnostic_windows();
    EXPECT_TRUE(dialegs.empty());
    EXPECT_EQ(pare.reobertures, 0);
    const auto* text = finestra->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(
        esperar_que([&] { return text->toPlainText().contains(QStringLiteral("Fi del diagnòstic")); }));
}

TEST(TargetesEspai, ArrelSubcarpetaISignes) {
    ResultatAnalisiEspai r;
    r.logical_total = 3000;
    r.physical_total = 0;
    r.logical_with_physical = 0;
    r.files = 1234;
    r.physical_unknown = 1234;
    r.cluster_size = 0;
    auto t = targetes_resultat_espai(r);
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(t[0].valor, QStringLiteral("—"));
    EXPECT_EQ(t[0].detall, QStringLiteral("Només es mostra a l'arrel de la unitat"));
    EXPECT_EQ(t[2].valor, QStringLiteral("0.0 B"));
    EXPECT_EQ(t[3].valor, QStringLiteral("—"));
    EXPECT_EQ(t[4].valor, QStringLiteral("No disponible"));
    EXPECT_EQ(t[5].valor, QStringLiteral("1.234"));
    EXPECT_EQ(t[5].detall, QStringLiteral("1234 sense mida física"));
    EXPECT_EQ(t[6].titol, QStringLiteral("DIFERÈNCIA D'ASSIGNACIÓ"));
    EXPECT_EQ(t[6].valor, QStringLiteral("0.0 B"));

    // At the root, more allocated than Windows reports used; compressed files save space.
    r.is_volume_root = true;
    r.volume_used = 1000;
    r.volume_total = 4096;
    r.volume_free = 3096;
    r.physical_total = 1500;
    r.logical_with_physical = 2000;
    r.vss_used = 2048;
    r.cluster_size = 4096;
    t = targetes_resultat_espai(r);
    EXPECT_EQ(t[0].valor, QStringLiteral("1000.0 B"));
    EXPECT_EQ(t[0].detall, QStringLiteral("3.0 KB lliures de 4.0 KB"));
    EXPECT_EQ(t[3].valor, QStringLiteral("500.0 B"));
    EXPECT_EQ(t[3].detall, QStringLiteral("La suma física supera l'ocupació informada"));
    EXPECT_EQ(t[4].valor, QStringLiteral("4.0 KB"));
    EXPECT_EQ(t[6].titol, QStringLiteral("ESTALVI D'ASSIGNACIÓ"));
    EXPECT_EQ(t[6].valor, QStringLiteral("500.0 B"));
    EXPECT_EQ(t[9].valor, QStringLiteral("2.0 KB"));
    EXPECT_EQ(t[9].detall, QStringLiteral("Espai de còpies d'ombra realment usat"));
    EXPECT_EQ(t[10].valor, QStringLiteral("—"));

    r.allocation_unknown_files = {{8192, 32, QStringLiteral("C:\\pagefile.sys")},
                                  {100, 32, QStringLiteral("C:\\x.log")},
                                  {50, 5, QStringLiteral("C:\\s")},
                                  {1, 0, QStringLiteral("C:\\y")}};
    r.physical_unknown = 4;
    r.physical_unknown_logical = 8343;
    EXPECT_EQ(linia_sense_allocacio(r),
              QStringLiteral(
                  "Sense AllocationSize: 4 fitxers · 8.1 KB.  Sistema en ús: 1 / 8.0 KB · Accés denegat: 1 / "
                  "50.0 B · Altres: 2 / 101.0 B"));
}

}  // namespace
}  // namespace vardel

#include "analitzador_espai_finestra_test.moc"

namespace vardel {
namespace {

TEST_F(Analitzador, CarpetaAmbNomQueNoEsUtf8SHiEntra) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16 text: no name is made of other bytes there";
#else
    const std::string cru = arrel.toStdString() + "/caf\xe9";
    ASSERT_EQ(::mkdir(cru.c_str(), 0700), 0);
    {
        const int fd = ::open((cru + "/dins.bin").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "abcd", 4), 4);
        ::close(fd);
    }
    analitzar();
    int fila = -1;
    TaulaVardel* t = finestra->taula_carpetes();
    for (int i = 0; i < t->nombre_files(); ++i) {
        if (t->valor(i, QStringLiteral("nom")).startsWith(QStringLiteral("caf"))) fila = i;
    }
    ASSERT_GE(fila, 0);
    finestra->_enter_carpeta_fila(fila);
    ASSERT_TRUE(esperar_que([&] { return !finestra->ocupat(); }));
    EXPECT_TRUE(caixes.empty());
    EXPECT_TRUE(finestra->ruta_actual().startsWith(arrel + QStringLiteral("/caf")));
    ASSERT_EQ(finestra->taula_carpetes()->nombre_files(), 1);
    EXPECT_EQ(finestra->taula_carpetes()->valor(0, QStringLiteral("nom")), QStringLiteral("dins.bin"));
    ::unlink((cru + "/dins.bin").c_str());
    ::rmdir(cru.c_str());
#endif
}

// The scan's worker carries a name, as every worker of the program does.
class DirectorisQueMirenElFil : public plataforma::Directoris {
public:
    mutable std::mutex mutex;
    mutable std::string nom;
    std::uint32_t llistar(const std::string& c, const plataforma::VisitaEntrada& v,
                          const plataforma::ControlLlistat& d) const override {
        char text[32] = {};
#ifndef _WIN32
        pthread_getname_np(pthread_self(), text, sizeof text);
#endif
        {
            std::lock_guard<std::mutex> bloqueig(mutex);
            if (nom.empty()) nom = text;
        }
        return plataforma::Directoris::llistar(c, v, d);
    }
};

TEST_F(Analitzador, ElFilDeLAnalisiTeNom) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows thread's name is its description, tested in tests/windows";
#endif
    DirectorisQueMirenElFil d;
    plataforma::Substitucio<plataforma::Directoris> s(d);
    analitzar();
    std::lock_guard<std::mutex> bloqueig(d.mutex);
    EXPECT_EQ(d.nom, "VardelAnalitzad");  // Linux keeps 15 bytes of "VardelAnalitzador"
}

}  // namespace
}  // namespace vardel
