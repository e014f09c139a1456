#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "comu/fitxers.h"
#include "comu/text.h"
#include "plataforma/fitxers.h"
#include "quick/memoria_solucions.h"
#include "quick/solucions_rapides_finestra.h"
#include "suport/bloqueig_no_fitxer.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/formes_clau.h"
#include "suport/lectura_fallida.h"
#include "suport/powershell_fals.h"
#include "suport/sense_dret_lectura.h"
#include "suport/torn_ocupat.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace vardel;
using namespace Qt::StringLiterals;

namespace {

QStringList textos(const std::vector<QPushButton*>& botons) {
    QStringList t;
    for (const QPushButton* b : botons) t.append(b->text());
    return t;
}

void tecla(QWidget* w, int codi) {
    QKeyEvent premuda(QEvent::KeyPress, codi, Qt::NoModifier);
    QApplication::sendEvent(w, &premuda);
}

// The memory line once its read, on a worker, has come back.
QLabel* memoria_llegida(FinestraSolucionsRapides* f) {
    EXPECT_TRUE(proves::esperar_que([&] { return !f->llegint_memoria(); }));
    return f->memoria();
}

QColor color_text(QLabel* l) {
    l->ensurePolished();
    return l->palette().color(QPalette::WindowText);
}

class FinestraSolucions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporal.isValid());
        ps.entorn.variables["LOCALAPPDATA"] = u8(temporal.path());
        ps.entorn.executable = u8(temporal.filePath(u"programa/lurvia_vardel.exe"_s));
        pare = std::make_unique<QWidget>();
    }
    void TearDown() override {
        if (finestra) finestra->close();
        pare.reset();
        proves::esperar_treballs();
    }

    QString fitxer_memoria() const {
        return temporal.filePath(u"LurviaVardel/vardel_solucions_memoria.json"_s);
    }

    FinestraSolucionsRapides* obrir(FinestraSolucionsRapides::Diagnosi d = {}) {
        finestra = new FinestraSolucionsRapides(pare.get(), std::move(d));
        finestra->show();
        return finestra;
    }

    QTemporaryDir temporal;
    proves::PowerShellFals ps;
    std::unique_ptr<QWidget> pare;
    QPointer<FinestraSolucionsRapides> finestra;
};

}  // namespace

TEST(CriteriSolucio, GrupsDeColor) {
    const std::pair<QString, QString> casos[] = {
        {u"BÉ"_s, u"BE"_s},
        {u"INFORMATIU"_s, u"INFO"_s},
        {u"COMPROVANT..."_s, u"INFO"_s},
        {u"VIGILAR"_s, u"VIGILAR"_s},
        {u"REVISAR"_s, u"VIGILAR"_s},
        {u"PROBLEMA"_s, u"PROBLEMA"_s},
        {u"ENCARA NO COMPROVAT"_s, u"NEUTRE"_s},
        {u"RARA"_s, u"NEUTRE"_s},
        {u"be"_s, u"NEUTRE"_s},
    };
    for (const auto& [criteri, grup] : casos)
        EXPECT_EQ(grup_criteri_solucio(criteri), grup) << criteri.toStdString();
}

TEST_F(FinestraSolucions, EnObrirTotElCatalegIAudioTriat) {
    FinestraSolucionsRapides* f = obrir();
    EXPECT_EQ(f->windowTitle(), u"Lurvia Vardel - Solucions ràpides"_s);
    EXPECT_EQ(f->llistats().size(), 39);
    EXPECT_TRUE(f->estat()->text().startsWith(u"39 problemes mare · "_s));
    EXPECT_FALSE(f->desplegable()->isVisible());
    EXPECT_EQ(f->seleccionat(), u"audio"_s);
    EXPECT_EQ(f->titol()->text(), u"No se sent res"_s);
    EXPECT_EQ(f->criteri()->text(), u"ENCARA NO COMPROVAT"_s);
    EXPECT_EQ(color_text(f->criteri()), QColor(u"#9ba6b6"_s));
    EXPECT_EQ(textos(f->botons_configuracio()), (QStringList{u"So de Windows"_s, u"Dispositius de so"_s}));
    EXPECT_FALSE(f->boto_deep()->isEnabled());
    EXPECT_EQ(f->boto_deep()->text(), u"ANAR A LA SOLUCIÓ"_s);
    EXPECT_EQ(memoria_llegida(f)->text(), u"Memòria: encara no consta que aquesta solució hagi funcionat."_s);
    EXPECT_TRUE(f->detall()->toPlainText().endsWith(u"\n\nEncara no s'ha fet cap comprovació."_s));

    f->select_issue(u"windows_error"_s);
    EXPECT_TRUE(f->botons_configuracio().empty());
    EXPECT_TRUE(f->boto_deep()->isEnabled());
    EXPECT_EQ(f->boto_deep()->text(), u"VEURE ERRORS WINDOWS"_s);
    f->select_issue(u"no_existeix"_s);
    EXPECT_EQ(f->seleccionat(), u"windows_error"_s);
}

// The user types the problem at once: the search field has the focus as the window opens.
TEST_F(FinestraSolucions, EnObrirLaCercaTeElFocus) {
    FinestraSolucionsRapides* f = obrir();
    f->activateWindow();
    ASSERT_TRUE(proves::esperar_que([&] { return QApplication::activeWindow() == f; }));
    EXPECT_EQ(f->focusWidget(), f->cerca());
    QKeyEvent lletra(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, u"i"_s);
    QApplication::sendEvent(QApplication::focusWidget(), &lletra);
    EXPECT_EQ(f->cerca()->text(), u"i"_s);
}

TEST_F(FinestraSolucions, CercaSuggerimentsITecles) {
    FinestraSolucionsRapides* f = obrir();
    f->cerca()->setText(u"cookies"_s);
    EXPECT_EQ(f->llistats(), QStringList{u"cookies"_s});
    EXPECT_EQ(f->suggeriments().size(), 5u);
    EXPECT_TRUE(f->desplegable()->isVisible());
    EXPECT_EQ(f->desplegable()->currentRow(), 0);
    EXPECT_TRUE(f->estat()->text().startsWith(u"He trobat 1 camí/ns per «cookies»."_s));

    tecla(f->cerca(), Qt::Key_Down);
    tecla(f->cerca(), Qt::Key_Down);
    EXPECT_EQ(f->desplegable()->currentRow(), 2);
    for (int i = 0; i < 6; ++i) tecla(f->cerca(), Qt::Key_Down);
    EXPECT_EQ(f->desplegable()->currentRow(), 4);  // stays on the last
    f->desplegable()->setCurrentRow(-1);
    tecla(f->cerca(), Qt::Key_Up);
    EXPECT_EQ(f->desplegable()->currentRow(), 0);

    tecla(f->cerca(), Qt::Key_Return);
    EXPECT_EQ(f->seleccionat(), u"cookies"_s);
    EXPECT_EQ(f->cerca()->text(), u"cookies"_s);
    EXPECT_FALSE(f->desplegable()->isVisible());
    // With the drop-down hidden and one problem listed, Return selects it again.
    f->select_issue(u"audio"_s);
    tecla(f->cerca(), Qt::Key_Return);
    EXPECT_EQ(f->seleccionat(), u"cookies"_s);

    f->cerca()->setText(u"zzzz qqqq"_s);
    EXPECT_TRUE(f->llistats().isEmpty());
    EXPECT_EQ(f->estat()->text(), u"Cap coincidència clara."_s);
    EXPECT_FALSE(f->desplegable()->isVisible());
    tecla(f->cerca(), Qt::Key_Return);
    EXPECT_EQ(f->seleccionat(), u"cookies"_s);

    f->acceptar_suggeriment(3);  // no rows: nothing
    EXPECT_EQ(f->seleccionat(), u"cookies"_s);
    f->cerca()->clear();
    EXPECT_EQ(f->llistats().size(), 39);
}

TEST_F(FinestraSolucions, ComprovacioUnaSolaVegadaIResultat) {
    std::atomic<int> crides{0};
    FinestraSolucionsRapides* f = obrir([&](const QString& id) {
        ++crides;
        return OpinioSolucio{u"RARA"_s, {}, u"mirat: "_s + id};
    });
    f->check_now();
    EXPECT_TRUE(f->ocupat());
    EXPECT_FALSE(f->boto_comprovar()->isEnabled());
    EXPECT_EQ(f->criteri()->text(), u"COMPROVANT..."_s);
    EXPECT_EQ(color_text(f->criteri()), QColor(u"#73a7ff"_s));
    f->boto_comprovar()->click();  // disabled: nothing
    f->check_now();
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(crides.load(), 1);
    EXPECT_TRUE(f->boto_comprovar()->isEnabled());
    EXPECT_EQ(f->criteri()->text(), u"RARA"_s);
    EXPECT_EQ(color_text(f->criteri()), QColor(u"#9ba6b6"_s));
    EXPECT_EQ(f->opinio()->text(), u"Sense opinió."_s);
    EXPECT_EQ(f->detall()->toPlainText(), u"mirat: audio"_s);
}

// A check quotes what its readers got: a startup reading's failure that names a recovery
// password, in words or in PowerShell's error stream, shows none of its groups.
TEST_F(FinestraSolucions, UnaComprovacioNoMostraCapGrupDUnaClau) {
    const QString error = proves::flux_error_clixml({u"Get-CimInstance : manage-bde -unlock D: -rp "_s +
                                                     proves::CLAU_PROVA.split(u'-').join(u"&#45;"_s)});
    FinestraSolucionsRapides* f = obrir([&](const QString&) {
        return OpinioSolucio{u"INFORMATIU"_s, u"No he pogut llegir -rp "_s + proves::CLAU_PROVA, error};
    });
    f->check_now();
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    for (const QString& t : {f->opinio()->text(), f->detall()->toPlainText()}) {
        for (const QString& g : proves::CLAU_PROVA.split(u'-')) EXPECT_FALSE(t.contains(g)) << u8(t);
    }
    EXPECT_EQ(f->detall()->toPlainText(),
              u"Get-CimInstance : manage-bde -unlock D: -rp [CLAU DE RECUPERACIÓ OCULTA]"_s);
}

TEST_F(FinestraSolucions, ColorsDelsCriteris) {
    QString criteri;
    FinestraSolucionsRapides* f = obrir([&](const QString&) {
        return OpinioSolucio{criteri, u"o"_s, u"d"_s};
    });
    const std::pair<QString, QString> casos[] = {
        {u"BÉ"_s, u"#62d394"_s},       {u"VIGILAR"_s, u"#f0a63b"_s}, {u"REVISAR"_s, u"#f0a63b"_s},
        {u"PROBLEMA"_s, u"#ff6868"_s}, {u""_s, u"#73a7ff"_s},
    };
    for (const auto& [c, color] : casos) {
        criteri = c;
        f->check_now();
        ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
        EXPECT_EQ(color_text(f->criteri()), QColor(color)) << c.toStdString();
    }
    EXPECT_EQ(f->criteri()->text(), u"INFORMATIU"_s);
}

// A check that blocks until released, as the leftover-files one can for tens of seconds,
// counting how many run at once. Its state outlives the test for a worker left behind.
class ComprovacioRetinguda {
public:
    ~ComprovacioRetinguda() { e_->deixar = true; }
    void deixar() { e_->deixar = true; }
    int en_curs() const { return e_->en_curs; }
    int maxim() const { return e_->maxim; }
    QStringList vistos() const {
        std::lock_guard bloc(e_->mutex);
        return e_->demanats;
    }
    FinestraSolucionsRapides::Diagnosi diagnosi() const {
        return [e = e_](const QString& id) {
            const int n = ++e->en_curs;
            for (int m = e->maxim.load(); n > m && !e->maxim.compare_exchange_weak(m, n);) {
            }
            {
                std::lock_guard bloc(e->mutex);
                e->demanats.append(id);
            }
            while (!e->deixar) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --e->en_curs;
            return OpinioSolucio{u"PROBLEMA"_s, u"opinió de "_s + id, u"mirat: "_s + id};
        };
    }

private:
    struct Estat {
        std::atomic<bool> deixar{false};
        std::atomic<int> en_curs{0};
        std::atomic<int> maxim{0};
        std::mutex mutex;
        QStringList demanats;
    };
    std::shared_ptr<Estat> e_ = std::make_shared<Estat>();
};

TEST_F(FinestraSolucions, UnaComprovacioAlhoraMentreEsTriaUnAltreProblema) {
    ComprovacioRetinguda retinguda;
    FinestraSolucionsRapides* f = obrir(retinguda.diagnosi());
    f->check_now();
    ASSERT_TRUE(proves::esperar_que([&] { return retinguda.en_curs() == 1; }));

    // Another problem while the first runs: nothing else may start, by any way.
    f->select_issue(u"impressora"_s);
    EXPECT_TRUE(f->ocupat());
    EXPECT_FALSE(f->boto_comprovar()->isEnabled());
    EXPECT_EQ(f->criteri()->text(), u"ENCARA NO COMPROVAT"_s);
    EXPECT_TRUE(f->detall()->toPlainText().endsWith(
        u"\n\nAra s'està comprovant «No se sent res»: quan acabi podràs comprovar aquest problema."_s))
        << f->detall()->toPlainText().toStdString();
    f->check_now();
    f->boto_comprovar()->click();
    f->select_issue(u"camera"_s);
    f->check_now();
    for (int i = 0; i < 20; ++i) {
        proves::processar_esdeveniments();
        consultar_treballs_ara();
    }
    EXPECT_EQ(retinguda.vistos(), QStringList{u"audio"_s});
    // The memory lines' reads, workers of their own, end; the check's stays the only one.
    EXPECT_TRUE(proves::esperar_que([&] { return !f->llegint_memoria() && treballadors_vius() == 1; }))
        << treballadors_vius();

    // Back on the problem being checked, its check is what is shown.
    f->select_issue(u"audio"_s);
    EXPECT_EQ(f->criteri()->text(), u"COMPROVANT..."_s);
    EXPECT_FALSE(f->boto_comprovar()->isEnabled());

    // Its result comes back while another is selected: not shown there.
    f->select_issue(u"impressora"_s);
    retinguda.deixar();
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->seleccionat(), u"impressora"_s);
    EXPECT_EQ(f->criteri()->text(), u"ENCARA NO COMPROVAT"_s);
    EXPECT_TRUE(f->boto_comprovar()->isEnabled());
    EXPECT_TRUE(f->detall()->toPlainText().endsWith(u"\n\nEncara no s'ha fet cap comprovació."_s))
        << f->detall()->toPlainText().toStdString();

    // Now the selected one is checked, and its own answer is shown.
    f->check_now();
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(retinguda.vistos(), (QStringList{u"audio"_s, u"impressora"_s}));
    EXPECT_EQ(f->criteri()->text(), u"PROBLEMA"_s);
    EXPECT_EQ(f->detall()->toPlainText(), u"mirat: impressora"_s);
    EXPECT_EQ(retinguda.maxim(), 1);
}

TEST_F(FinestraSolucions, ElResultatEsMostraSiElSeuProblemaTornaASerElTriat) {
    ComprovacioRetinguda retinguda;
    FinestraSolucionsRapides* f = obrir(retinguda.diagnosi());
    f->select_issue(u"hora"_s);
    f->check_now();
    f->select_issue(u"audio"_s);
    f->select_issue(u"hora"_s);
    retinguda.deixar();
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->criteri()->text(), u"PROBLEMA"_s);
    EXPECT_EQ(f->opinio()->text(), u"opinió de hora"_s);
    EXPECT_EQ(f->detall()->toPlainText(), u"mirat: hora"_s);
    EXPECT_TRUE(f->boto_comprovar()->isEnabled());
}

TEST_F(FinestraSolucions, TancadaDurantUnaComprovacioElResultatNoVaEnlloc) {
    ComprovacioRetinguda retinguda;
    FinestraSolucionsRapides* f = obrir(retinguda.diagnosi());
    f->check_now();
    f->close();
    proves::processar_esdeveniments();
    EXPECT_TRUE(finestra.isNull());
    retinguda.deixar();
    EXPECT_TRUE(proves::esperar_treballs());
}

TEST_F(FinestraSolucions, MemoriaConfirmada) {
    FinestraSolucionsRapides* f = obrir();
    {
        proves::DialegsGuionats caixes{false};
        f->marcar_com_funcionada();
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_EQ(caixes[0].titol, u"Lurvia Vardel · Memòria"_s);
        EXPECT_EQ(caixes[0].text, u"Vols guardar que aquesta solució t'ha funcionat?"_s);
    }
    EXPECT_TRUE(memoria_llegida(f)->text().startsWith(u"Memòria: encara no consta"_s));
    EXPECT_EQ(color_text(memoria_llegida(f)), QColor(u"#8fa3b8"_s));
    {
        proves::DialegsGuionats caixes{true};
        f->marcar_com_funcionada();
        ASSERT_TRUE(proves::esperar_que([&] { return !f->desant(); }));
        ASSERT_EQ(caixes.size(), 2u);
        EXPECT_EQ(caixes[1].tipus, TipusDialeg::Info);
        EXPECT_EQ(caixes[1].text,
                  u"Guardat. La propera vegada Vardel recordarà que aquesta solució ja va funcionar."_s);
    }
    EXPECT_TRUE(memoria_llegida(f)->text().startsWith(
        u"Memòria: aquesta solució ja ens ha funcionat 1 vegada/es. Última: "_s))
        << memoria_llegida(f)->text().toStdString();
    EXPECT_EQ(color_text(memoria_llegida(f)), QColor(u"#62d394"_s));
    // Another window sees it at once; another problem does not.
    f->select_issue(u"microfon"_s);
    EXPECT_TRUE(memoria_llegida(f)->text().startsWith(u"Memòria: encara no consta"_s));
    f->select_issue(u"audio"_s);
    EXPECT_EQ(color_text(memoria_llegida(f)), QColor(u"#62d394"_s));
}

// Another window or another running copy holds the memory's turn for a while: the save waits
// for it on a worker while the window goes on, and is made once the turn is free.
TEST_F(FinestraSolucions, LaConfirmacioEsperaElTornSenseAturarLaFinestra) {
    FinestraSolucionsRapides* f = obrir();
    proves::TornOcupat torn(fitxer_memoria(), std::chrono::seconds(5));
    proves::DialegsGuionats caixes{true};
    f->marcar_com_funcionada();
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_TRUE(f->desant());
    EXPECT_FALSE(f->boto_funcionat()->isEnabled());
    EXPECT_EQ(desaments_magatzem_en_curs(), 1);
    // Meanwhile other lines read at once, and a second confirmation cannot start.
    QElapsedTimer rellotge;
    rellotge.start();
    f->select_issue(u"microfon"_s);
    f->select_issue(u"audio"_s);
    EXPECT_LT(rellotge.elapsed(), 2500);
    EXPECT_TRUE(memoria_llegida(f)->text().startsWith(u"Memòria: encara no consta"_s));
    f->boto_funcionat()->click();
    f->marcar_com_funcionada();
    EXPECT_EQ(caixes.size(), 1u);

    torn.deixar_des_del_bucle(std::chrono::milliseconds(50));
    ASSERT_TRUE(proves::esperar_que([&] { return !f->desant(); }));
    EXPECT_TRUE(torn.deixat());
    ASSERT_EQ(caixes.size(), 2u);
    EXPECT_EQ(caixes[1].tipus, TipusDialeg::Info);
    EXPECT_EQ(caixes[1].text,
              u"Guardat. La propera vegada Vardel recordarà que aquesta solució ja va funcionar."_s);
    EXPECT_TRUE(f->boto_funcionat()->isEnabled());
    EXPECT_TRUE(
        memoria_llegida(f)->text().startsWith(u"Memòria: aquesta solució ja ens ha funcionat 1 vegada/es."_s))
        << memoria_llegida(f)->text().toStdString();
    EXPECT_EQ(color_text(memoria_llegida(f)), QColor(u"#62d394"_s));
    EXPECT_EQ(desaments_magatzem_en_curs(), 0);
}

// The turn not had in time: the refusal is said, nothing is written, and the button works again.
TEST_F(FinestraSolucions, UnTornRefusatEsDiuINoCanviaRes) {
    FinestraSolucionsRapides* f = obrir();
    {
        proves::TornOcupat torn(fitxer_memoria());
        proves::DialegsGuionats caixes{true};
        f->marcar_com_funcionada();
        ASSERT_TRUE(proves::esperar_que([&] { return !f->desant(); }));
        ASSERT_EQ(caixes.size(), 2u);
        EXPECT_EQ(caixes[1].tipus, TipusDialeg::Avis);
        EXPECT_EQ(
            caixes[1].text,
            u"No s'ha pogut guardar la memòria d'aquesta solució.\n\nUna altra finestra o un altre Vardel "
            u"obert està desant %1 i no l'ha deixat lliure en 1 segon. No s'ha canviat res: torna-ho a "
            u"provar d'aquí a un moment."_s.arg(QDir::toNativeSeparators(fitxer_memoria())));
        EXPECT_TRUE(f->boto_funcionat()->isEnabled());
        EXPECT_TRUE(memoria_llegida(f)->text().startsWith(u"Memòria: encara no consta"_s));
        EXPECT_FALSE(QFileInfo::exists(fitxer_memoria()));
    }
    proves::DialegsGuionats caixes{true};
    f->marcar_com_funcionada();
    ASSERT_TRUE(proves::esperar_que([&] { return !f->desant(); }));
    ASSERT_EQ(caixes.size(), 2u);
    EXPECT_EQ(caixes[1].tipus, TipusDialeg::Info);
    EXPECT_TRUE(memoria_llegida(f)->text().startsWith(
        u"Memòria: aquesta solució ja ens ha funcionat 1 vegada/es."_s));
}

// Closed while its confirmation waits for the turn, the window is gone at once; the save is still
// made, shown to nobody, and the program leaving waits for it.
TEST_F(FinestraSolucions, TancadaMentreDesaLaConfirmacioEsGuardaIgualment) {
    FinestraSolucionsRapides* f = obrir();
    proves::TornOcupat torn(fitxer_memoria(), std::chrono::seconds(5));
    proves::DialegsGuionats caixes{true};
    f->marcar_com_funcionada();
    f->close();
    proves::processar_esdeveniments();
    EXPECT_TRUE(finestra.isNull());
    EXPECT_TRUE(torn.desaments_esperen());
    EXPECT_TRUE(proves::esperar_treballs());
    EXPECT_EQ(caixes.size(), 1u);
    EXPECT_TRUE(_text_memoria_solucio_vardel(u"audio"_s)
                    .startsWith(u"Memòria: aquesta solució ja ens ha funcionat 1 vegada/es."_s));
}

// A backup or an antivirus scan holding the memory for a moment: the confirmation, on its
// worker, waits it out and is kept.
TEST_F(FinestraSolucions, UnaConfirmacioEsperaUnMomentUnFitxerQueUnAltreProgramaTe) {
    ASSERT_TRUE(_marcar_solucio_funcionada_vardel(u"audio"_s, u"No se sent res"_s));
    FinestraSolucionsRapides* f = obrir();
    proves::LecturaOcupadaUnMoment ocupada(u"vardel_solucions_memoria.json"_s, INTENTS_LECTURA_MAGATZEM - 1);
    plataforma::Substitucio<plataforma::Fitxers> sf(ocupada);
    proves::DialegsGuionats caixes{true};
    f->marcar_com_funcionada();
    ASSERT_TRUE(proves::esperar_que([&] { return !f->desant(); }));
    EXPECT_GE(ocupada.refusades, 1);
    ASSERT_EQ(caixes.size(), 2u);
    EXPECT_EQ(caixes[1].text,
              u"Guardat. La propera vegada Vardel recordarà que aquesta solució ja va funcionar."_s);
    EXPECT_TRUE(
        memoria_llegida(f)->text().startsWith(u"Memòria: aquesta solució ja ens ha funcionat 2 vegada/es."_s))
        << memoria_llegida(f)->text().toStdString();
}

// Another program holds the memory for a moment (two reads refused, some 0.3 s at the pause
// between reads) as the window opens on a problem confirmed before: the line, read on a worker,
// waits it out and says what the file holds.
TEST_F(FinestraSolucions, LaLiniaDeMemoriaEsperaUnMomentUnFitxerQueUnAltreProgramaTe) {
    ASSERT_TRUE(_marcar_solucio_funcionada_vardel(u"audio"_s, u"No se sent res"_s));
    proves::LecturaOcupadaUnMoment ocupada(u"vardel_solucions_memoria.json"_s, 2);
    plataforma::Substitucio<plataforma::Fitxers> sf(ocupada);
    proves::DialegsGuionats caixes;
    FinestraSolucionsRapides* f = obrir();
    EXPECT_TRUE(memoria_llegida(f)->text().startsWith(
        u"Memòria: aquesta solució ja ens ha funcionat 1 vegada/es. Última: "_s))
        << f->memoria()->text().toStdString();
    EXPECT_EQ(color_text(f->memoria()), QColor(u"#62d394"_s));
    EXPECT_EQ(ocupada.refusades, 2);
    EXPECT_TRUE(caixes.empty());
}

// A read of the memory that does not come back (an open stalled in the data folder): the window
// goes on, says after the store's turn that the line could not be read, holds one worker however
// often the user chooses, and shows the line of the problem chosen once the read comes back.
TEST_F(FinestraSolucions, UnaLecturaDeMemoriaQueNoTornaNoAturaLaFinestra) {
    ASSERT_TRUE(_marcar_solucio_funcionada_vardel(u"audio"_s, u"No se sent res"_s));
    const proves::EsperaTornCurta espera(std::chrono::milliseconds(300));
    proves::LecturaRetinguda retinguda(u"vardel_solucions_memoria.json"_s);
    plataforma::Substitucio<plataforma::Fitxers> sf(retinguda);
    FinestraSolucionsRapides* f = obrir();
    EXPECT_EQ(f->memoria()->text(), u"Memòria: consultant si aquesta solució ja ha funcionat..."_s);
    const QString sense_resposta =
        u"Memòria: la lectura no ha acabat en 1 segon; ara no se sap si aquesta solució ja ha funcionat."_s;
    ASSERT_TRUE(proves::esperar_que([&] { return f->memoria()->text() == sense_resposta; }))
        << f->memoria()->text().toStdString();
    f->select_issue(u"microfon"_s);
    EXPECT_EQ(f->memoria()->text(), sense_resposta);
    EXPECT_EQ(f->seleccionat(), u"microfon"_s);
    EXPECT_EQ(retinguda.retingudes, 1);

    retinguda.deixar();
    EXPECT_EQ(memoria_llegida(f)->text(), u"Memòria: encara no consta que aquesta solució hagi funcionat."_s);
    f->select_issue(u"audio"_s);
    EXPECT_TRUE(
        memoria_llegida(f)->text().startsWith(u"Memòria: aquesta solució ja ens ha funcionat 1 vegada/es."_s))
        << f->memoria()->text().toStdString();
}

#ifndef _WIN32
// A FIFO at the memory's lock name, or a link to one, would hold for ever the GUI thread's read
// as the window opens and at each choice: they answer at once, and a confirmation is refused
// with the reason.
TEST_F(FinestraSolucions, UnBloqueigQueNoEsUnFitxerNoAturaLaFinestra) {
    ASSERT_TRUE(QDir().mkpath(temporal.filePath(u"LurviaVardel"_s)));
    proves::amb_cada_bloqueig_que_no_es_un_fitxer(
        fitxer_torn_magatzem(fitxer_memoria()), temporal.path(), "the quick solutions", "the memory's lock",
        std::chrono::seconds(30), [&] {
            proves::DialegsGuionats caixes{true};
            FinestraSolucionsRapides* f = obrir();
            // Well short of the wait for a store's turn, which a lock taken as busy would last; a
            // loaded machine's slowness stays far under it.
            const auto abans_del_torn = std::chrono::milliseconds(ESPERA_TORN_MAGATZEM).count() / 2;
            QElapsedTimer rellotge;
            rellotge.start();
            f->select_issue(u"microfon"_s);
            f->select_issue(u"audio"_s);
            EXPECT_LT(rellotge.elapsed(), abans_del_torn);
            EXPECT_TRUE(memoria_llegida(f)->text().startsWith(u"Memòria: encara no consta"_s));
            rellotge.restart();
            f->marcar_com_funcionada();
            ASSERT_TRUE(proves::esperar_que([&] { return !f->desant(); }, 5000));
            EXPECT_LT(rellotge.elapsed(), abans_del_torn);
            ASSERT_EQ(caixes.size(), 2u);
            EXPECT_EQ(caixes[1].tipus, TipusDialeg::Avis);
            EXPECT_TRUE(caixes[1].text.contains(u"(no és un fitxer normal)"_s))
                << caixes[1].text.toStdString();
            f->close();
            proves::processar_esdeveniments();
        });
    EXPECT_FALSE(QFileInfo::exists(fitxer_memoria()));
}
#endif

TEST_F(FinestraSolucions, UnaMemoriaIllegibleEsDiuUnSolCopALaLiniaDEstat) {
    const QString ruta = temporal.filePath(u"LurviaVardel/vardel_solucions_memoria.json"_s);
    const QString motiu = u"No s'ha pogut llegir la memòria de solucions ("_s;
    const auto provar = [&](const char* cas) {
        SCOPED_TRACE(cas);
        proves::DialegsGuionats caixes;
        FinestraSolucionsRapides* f = obrir();
        // Not read is not "not worked": the file may hold this very confirmation.
        for (const QString& id : {u"microfon"_s, u"impressora"_s, u"audio"_s}) {
            f->select_issue(id);
            EXPECT_EQ(memoria_llegida(f)->text(),
                      u"Memòria: ara no s'ha pogut llegir; no se sap si aquesta solució ja ha funcionat."_s);
        }
        EXPECT_TRUE(caixes.empty()) << caixes[0].text.toStdString();
        EXPECT_TRUE(f->estat()->text().startsWith(u"39 problemes mare · "_s))
            << f->estat()->text().toStdString();
        EXPECT_EQ(f->estat()->text().count(motiu), 1) << f->estat()->text().toStdString();
        EXPECT_TRUE(f->estat()->text().contains(QDir::toNativeSeparators(ruta)))
            << f->estat()->text().toStdString();
        // Once said, a new search does not bring it back.
        f->cerca()->setText(u"impressora"_s);
        f->select_issue(u"impressora"_s);
        memoria_llegida(f);
        EXPECT_FALSE(f->estat()->text().contains(motiu)) << f->estat()->text().toStdString();
        // A confirmation cannot be kept, and says so.
        caixes.respondre(true);
        f->marcar_com_funcionada();
        ASSERT_TRUE(proves::esperar_que([&] { return !f->desant(); }));
        ASSERT_EQ(caixes.size(), 2u);
        EXPECT_TRUE(caixes[1].text.startsWith(u"No s'ha pogut guardar la memòria d'aquesta solució."_s));
        f->close();
        proves::processar_esdeveniments();
    };

    {
        proves::LecturaFallida ocupada(u"vardel_solucions_memoria.json"_s);
        plataforma::Substitucio<plataforma::Fitxers> s(ocupada);
        provar("oberta per un altre programa");
    }
#ifndef _WIN32
    const QByteArray sencera = R"({"impressora": {"titol": "La impressora no imprimeix", "vegades": 4}})";
    {
        QFile fitxer(ruta);
        ASSERT_TRUE(fitxer.open(QIODevice::WriteOnly));
        fitxer.write(sencera);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), 0), 0);
    {
        proves::SenseDretLectura sense_dret;
        provar("sense dret de lectura");
    }
    QFile fitxer(ruta);
    ASSERT_TRUE(fitxer.open(QIODevice::ReadOnly));
    EXPECT_EQ(fitxer.readAll(), sencera);
#endif
}

TEST_F(FinestraSolucions, ModulProfundAmbLaFinestraPrincipal) {
    proves::DialegsGuionats caixes;
    FinestraSolucionsRapides* f = obrir();
    f->select_issue(u"impressora"_s);
    ASSERT_TRUE(f->boto_deep()->isEnabled());
    const QWidgetList abans = QApplication::topLevelWidgets();
    f->open_deep();
    QWidget* oberta = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!abans.contains(w) && w->isVisible()) oberta = w;
    ASSERT_NE(oberta, nullptr);
    EXPECT_EQ(oberta->parentWidget(), pare.get());
    oberta->close();
    EXPECT_TRUE(caixes.empty());
}
