/*
 * Opens the search window on a small tree of real files and checks its rows, buttons, status line
 * and message boxes. Most tests set a query, start the search and wait for it to end before they
 * look at anything, calling the window's methods directly instead of clicking. Where a test must
 * control the folder listing, the shell or the environment, it puts a substitute in place before
 * it creates the window. Scripted dialogs keep the boxes shown, so they can be counted and read
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <condition_variable>
#include <mutex>

#include "comu/finestra_modul.h"
#include "comu/taula_vardel.h"
#include "plataforma/directoris.h"
#include "space/cercador_fitxers_finestra.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::esperar_que;

// Writes five bytes, which is why the size column later reads "5.0 B". A failed assertion leaves
// only this helper, not the test that called it.
void escriure(const QString& ruta) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("dades");
}

class FinestraCercador : public ::testing::Test {
protected:
    // Five entries in all: three files and a folder at the top, and one file inside that folder.
    // The status texts below rely on this total, so a new entry here changes them.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        a = proves::nativa(dir.path());  // as the window shows paths
        QDir(a).mkpath(u"Factures 2024"_s);
        escriure(a + u"/Factura_Març-23.pdf"_s);
        escriure(a + u"/factura_instal·lador.ps1"_s);
        escriure(a + u"/Factures 2024/factura gener.txt"_s);
        escriure(a + u"/notes.txt"_s);
    }
    // Waits until the window object is really gone, seen by the QPointer turning null, so it
    // cannot outlive the folder and the dialogs. Substitutes local to a test body are destroyed
    // before this runs, so a test has to let its search finish first.
    void TearDown() override {
        if (f) f->tancar();
        ASSERT_TRUE(esperar_que([&] { return f.isNull(); }));
    }
    // Looks a row up by name, so the tests need not know in which order results arrive. Gives -1
    // when no row has that name.
    int fila_de(const QString& nom) const {
        for (int i = 0; i < f->tree->nombre_files(); ++i) {
            if (f->tree->valor(i, u"nom"_s) == nom) return i;
        }
        return -1;
    }
    // iniciar returns while the search is still going, so rows and status text can be checked only
    // once cercant turns false.
    void buscar(const QString& consulta) {
        f->var_consulta->setText(consulta);
        f->iniciar();
        ASSERT_TRUE(esperar_que([&] { return !f->cercant(); }));
    }

    QTemporaryDir dir;
    QString a;
    proves::DialegsGuionats caixes;
    QPointer<CercadorFitxersVardel> f;
};

TEST_F(FinestraCercador, ModeFitxerBuscaIMostraElsResultats) {
    f = new CercadorFitxersVardel(nullptr, u"fitxer"_s, a);
    EXPECT_EQ(f->windowTitle(), u"Lurvia Vardel - Buscar Fitxer"_s);
    EXPECT_EQ(f->tree->identificadors(),
              (QStringList{u"nom"_s, u"tipus"_s, u"mida"_s, u"modificat"_s, u"ruta"_s}));
    EXPECT_EQ(f->var_ruta->currentText(), a);
    EXPECT_TRUE(f->lbl_estat->text().startsWith(u"Escriu una paraula que recordis."_s));
    EXPECT_FALSE(f->btn_atura->isEnabled());
    for (QPushButton* b : {f->btn_anar, f->btn_obrir, f->btn_copiar}) EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(f->btn_anar->text(), u"ANAR A LA CARPETA"_s);

    // Outer blanks and word order do not matter. Three files have "factura" in their name, but
    // only Factura_Març-23.pdf also holds "23".
    buscar(u"  23 factura "_s);
    ASSERT_EQ(f->tree->nombre_files(), 1);
    EXPECT_EQ(f->tree->valor(0, u"tipus"_s), u"pdf"_s);
    EXPECT_EQ(f->tree->valor(0, u"mida"_s), u"5.0 B"_s);
    EXPECT_EQ(f->tree->valor(0, u"ruta"_s), proves::nativa(a + u"/Factura_Març-23.pdf"_s));
    EXPECT_EQ(f->lbl_estat->text(), u"Cerca acabada · 5 elements mirats · 1 trobats · 0 sense accés."_s);
    EXPECT_TRUE(f->btn_buscar->isEnabled());
    EXPECT_FALSE(f->btn_atura->isEnabled());

    // Finds the PDF, the script and the text file in the subfolder. The subfolder itself reads
    // "Factures", which does not contain "factura".
    buscar(u"factura"_s);
    EXPECT_EQ(f->tree->nombre_files(), 3);  // the earlier results went
    f->tree->seleccionar_fila(fila_de(u"factura gener.txt"_s));
    EXPECT_TRUE(f->btn_anar->isEnabled());
    EXPECT_TRUE(f->btn_copiar->isEnabled());
    f->copiar_ruta();
    EXPECT_EQ(QApplication::clipboard()->text(), proves::nativa(a + u"/Factures 2024/factura gener.txt"_s));
    EXPECT_EQ(f->lbl_estat->text(), u"Ruta copiada: "_s + proves::nativa(a + u"/Factures 2024/factura gener.txt"_s));

#ifndef _WIN32  // there Explorer would be started
    // Off Windows, Explorer cannot be shown: the Part's error box with the reason.
    f->anar_a_resultat();
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].tipus, TipusDialeg::Error);
    EXPECT_EQ(caixes[0].text,
              u"No he pogut obrir la ubicació:\nAquesta funció només està disponible a Windows."_s);
    // Once the box is closed the status line still says why, not "Cerca acabada".
    EXPECT_EQ(f->lbl_estat->text(),
              u"No he pogut obrir la ubicació · Aquesta funció només està disponible a Windows."_s);
    f->obrir_fitxer();
    ASSERT_EQ(caixes.size(), 2u);
    EXPECT_EQ(caixes[1].text,
              u"No he pogut obrir el fitxer:\nAquesta funció només està disponible a Windows."_s);
    EXPECT_EQ(f->lbl_estat->text(),
              u"No he pogut obrir el fitxer · Aquesta funció només està disponible a Windows."_s);
#endif

    // Clearing the rows takes the selection with them, so the copy button is disabled again.
    f->netejar_resultats();
    EXPECT_EQ(f->tree->nombre_files(), 0);
    EXPECT_FALSE(f->btn_copiar->isEnabled());

    buscar(u"pressupost"_s);
    EXPECT_EQ(
        f->lbl_estat->text(),
        u"No he trobat cap coincidència · 5 elements mirats · 0 sense accés. Prova amb una part més curta del nom."_s);
}

TEST_F(FinestraCercador, ModeCarpeta) {
    f = new CercadorFitxersVardel(nullptr, u"carpeta"_s, a);
    EXPECT_EQ(f->windowTitle(), u"Lurvia Vardel - Buscar Carpeta"_s);
    EXPECT_EQ(f->tree->identificadors(), (QStringList{u"nom"_s, u"modificat"_s, u"ruta"_s}));
    // The open button does not exist in folder mode, so shared code must check this pointer before
    // using it.
    EXPECT_EQ(f->btn_obrir, nullptr);
    EXPECT_EQ(f->btn_anar->text(), u"OBRIR CARPETA"_s);
    buscar(u"factures"_s);
    ASSERT_EQ(f->tree->nombre_files(), 1);
    EXPECT_EQ(f->tree->valor(0, u"nom"_s), u"Factures 2024"_s);
}

TEST_F(FinestraCercador, ValidacionsAbansDeBuscar) {
    f = new CercadorFitxersVardel(nullptr, u"fitxer"_s, a);
    // Normalised, these leave "e", "a" and nothing, all under two characters. Each call is refused
    // with a box and starts no search, so no wait is needed between them.
    for (const QString& curta : {u"é"_s, u"a-"_s, u"--"_s}) {
        f->var_consulta->setText(curta);
        f->iniciar();
    }
    // The query is now long enough, so only the folder can be refused: first one that does not
    // exist, then one made of blanks. These give boxes 3 and 4.
    f->var_consulta->setText(u"factura"_s);
    f->var_ruta->setCurrentText(a + u"/no_hi_es"_s);
    f->iniciar();
    f->var_ruta->setCurrentText(u"   "_s);
    f->iniciar();
    ASSERT_EQ(caixes.size(), 5u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(caixes[i].text, u"Escriu almenys 2 caràcters de la paraula que vols buscar."_s);
    for (int i = 3; i < 5; ++i) EXPECT_EQ(caixes[i].text, u"Tria una carpeta o unitat que existeixi."_s);
    for (const auto& c : caixes.vistes()) {
        EXPECT_EQ(c.tipus, TipusDialeg::Avis);
        EXPECT_EQ(c.titol, u"Vardel"_s);
    }
    EXPECT_FALSE(f->cercant());
}

// A listing that waits until the test lets it go.
class DirectorisRetinguts : public plataforma::Directoris {
public:
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    // Guarded by mutex. It stays true once set, so later listings, such as the subfolder's, pass
    // straight through.
    bool deixar = false;
    std::atomic<bool> dins{false};
    std::uint32_t llistar_noms(const std::string& carpeta,
                               const plataforma::VisitaEntrada& visitar) const override {
        // Set before the wait, because the test uses it to know that the search is held inside a
        // listing. The cast is needed since the method is const and dins is not mutable.
        const_cast<std::atomic<bool>&>(dins).store(true);
        std::unique_lock<std::mutex> b(mutex);
        // The predicate is tested under the lock before sleeping, so an earlier release is not
        // missed and a spurious wake-up lets nothing through.
        cv.wait(b, [&] { return deixar; });
        return plataforma::Directoris::llistar_noms(carpeta, visitar);
    }
    void alliberar() {
        {
            std::lock_guard<std::mutex> b(mutex);
            deixar = true;
        }
        cv.notify_all();
    }
};

TEST_F(FinestraCercador, UnaSegonaCercaEsperaIAturarDonaElTextDAturada) {
    DirectorisRetinguts retinguts;
    // Declared after retinguts, so it is destroyed before the object it refers to.
    plataforma::Substitucio<plataforma::Directoris> s(retinguts);
    f = new CercadorFitxersVardel(nullptr, u"fitxer"_s, a);
    f->var_consulta->setText(u"factura"_s);
    f->iniciar();
    ASSERT_TRUE(esperar_que([&] { return retinguts.dins.load(); }));
    EXPECT_TRUE(f->cercant());
    EXPECT_FALSE(f->btn_buscar->isEnabled());
    EXPECT_TRUE(f->btn_atura->isEnabled());
    EXPECT_EQ(f->lbl_estat->text(), u"Buscant «factura» dins de "_s + a + u"..."_s);
    f->iniciar();
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].tipus, TipusDialeg::Info);
    EXPECT_EQ(caixes[0].text, u"Ja hi ha una cerca en marxa."_s);
    // The stop comes before the release. The first listing is still blocked at this point, so the
    // search cannot run to its end and report itself as finished.
    f->aturar();
    EXPECT_EQ(f->lbl_estat->text(), u"Aturant la cerca..."_s);
    retinguts.alliberar();
    ASSERT_TRUE(esperar_que([&] { return !f->cercant(); }));
    EXPECT_TRUE(f->lbl_estat->text().startsWith(u"Cerca aturada · "_s)) << f->lbl_estat->text().toStdString();
    // Qt draws a busy bar when minimum and maximum are both 0, so a maximum of 1 means the bar is
    // not in that state.
    EXPECT_EQ(f->progress->maximum(), 1);
}

TEST_F(FinestraCercador, ObrirUnFitxerQuePotExecutarOrdresPreguntaAbans) {
    proves::EntornFals entorn;
    proves::ShellFals shell;
    shell.predeterminat_ok = true;
    plataforma::Substitucio<plataforma::Entorn> se(entorn);
    plataforma::Substitucio<plataforma::Shell> ss(shell);
    f = new CercadorFitxersVardel(nullptr, u"fitxer"_s, a);
    buscar(u"factura"_s);
    std::vector<QString> preguntes;
    bool resposta = false;
    // Takes the place of the question box. resposta is captured by reference, so setting it to
    // true further down changes the next answer.
    f->preguntar = [&](QWidget*, const QString& titol, const QString& text) {
        EXPECT_EQ(titol, u"Vardel - Obrir fitxer"_s);
        preguntes.push_back(text);
        return resposta;
    };
    const QString ps1 = proves::nativa(a + u"/factura_instal·lador.ps1"_s);
    f->tree->seleccionar_fila(fila_de(u"factura_instal·lador.ps1"_s));
    f->obrir_fitxer();
    ASSERT_EQ(preguntes.size(), 1u);
    EXPECT_EQ(preguntes[0], u"Aquest fitxer pot executar ordres o instal·lar/modificar coses al PC.\n\n"_s +
                                ps1 + u"\n\nVols obrir-lo igualment?"_s);
    EXPECT_TRUE(shell.predeterminats.empty());
    resposta = true;
    f->obrir_fitxer();
    ASSERT_EQ(shell.predeterminats.size(), 1u);
    EXPECT_EQ(shell.predeterminats[0], ps1.toStdString());

    f->tree->seleccionar_fila(fila_de(u"Factura_Març-23.pdf"_s));
    f->obrir_fitxer();
    EXPECT_EQ(preguntes.size(), 2u);  // a PDF opens without asking
    EXPECT_EQ(shell.predeterminats.size(), 2u);

    // The row is still selected after its file has gone, so existence has to be checked at the
    // moment of opening. The shell is not called and its count stays at 2.
    QFile::remove(a + u"/Factura_Març-23.pdf"_s);
    f->obrir_fitxer();
    EXPECT_EQ(shell.predeterminats.size(), 2u);
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].text, u"Aquest fitxer ja no existeix."_s);
}

TEST_F(FinestraCercador, ElevatObreAmbElsDretsDeLUsuariONoObreRes) {
    proves::EntornFals entorn;
    entorn.administrador = true;
    proves::ShellFals shell;
    shell.predeterminat_ok = true;
    plataforma::Substitucio<plataforma::Entorn> se(entorn);
    plataforma::Substitucio<plataforma::Shell> ss(shell);
    f = new CercadorFitxersVardel(nullptr, u"fitxer"_s, a);
    buscar(u"factura"_s);
    const QString pdf = proves::nativa(a + u"/Factura_Març-23.pdf"_s);
    f->tree->seleccionar_fila(fila_de(u"Factura_Març-23.pdf"_s));
    f->obrir_fitxer();
    // The desktop's shell opens it, as Explorer's child; this copy's own default action never.
    ASSERT_EQ(shell.escriptori.size(), 1u);
    EXPECT_EQ(shell.escriptori[0].fitxer, pdf.toStdString());
    EXPECT_TRUE(shell.predeterminats.empty());
    EXPECT_TRUE(caixes.vistes().empty());

    // The desktop's shell now fails. The attempt is still recorded, so the count reaches 2, but
    // nothing falls back to the default action, which would open the file with administrator
    // rights.
    shell.escriptori_ok = false;
    f->obrir_fitxer();
    EXPECT_EQ(shell.escriptori.size(), 2u);
    EXPECT_TRUE(shell.predeterminats.empty());
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_TRUE(caixes[0].text.startsWith(u"No he pogut obrir el fitxer:\nVardel s'executa com a administrador"_s))
        << caixes[0].text.toStdString();
    EXPECT_TRUE(caixes[0].text.contains(u"Explorer no respon"_s));
}

}  // namespace
}  // namespace vardel
