// The keyboard and the windows' order: the quick cards as buttons, Escape and Return in every
// kind of window, the focus of a button that goes grey, the module room coming back to the
// front, and the equal columns of "Com funciona".
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/politica_finestres.h"
#include "comu/taula_vardel.h"
#include "comu/text.h"
#include "core/obridors.h"
#include "core/sala_moduls.h"
#include "core/vardel_app.h"
#include "quick/solucions_rapides_finestra.h"
#include "space/analitzador_espai_finestra.h"
#include "space/duplicats_finestra.h"
#include "space/fitxers_avancats_finestra.h"
#include "space/obridors.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/falsos.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::esperar_que;

void assentar() {
    for (int i = 0; i < 4; ++i) proves::processar_esdeveniments();
}

void tecla(QWidget* w, int k) {
    QKeyEvent prem(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &prem);
    QKeyEvent deixa(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &deixa);
}

void ratoli(QWidget* w, QEvent::Type tipus, QPoint on) {
    QMouseEvent e(tipus, QPointF(on), w->mapToGlobal(QPointF(on)), Qt::LeftButton,
                  tipus == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Escape as the user presses it: to the window's focus widget, through its shortcuts.
void escapar(QWidget* finestra) {
    finestra->activateWindow();
    assentar();
    QWidget* desti = finestra->focusWidget() != nullptr ? finestra->focusWidget() : finestra;
    QKeyEvent prem(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(desti, &prem);
    QKeyEvent tecla_esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(desti, &tecla_esc);
    assentar();
}

TEST(TargetesRapides, PrenenElFocusIObrenAmbRetornIEspai) {
    proves::DialegsGuionats caixes;
    VardelApp app(false);
    QFrame* bateria = app.quick_cards.at(u"battery"_s).box;
    EXPECT_EQ(bateria->focusPolicy(), Qt::StrongFocus);
    // The card's opener: the battery window, over the main window.
    const auto finestres = [] {
        std::vector<QWidget*> w;
        for (QWidget* f : QApplication::topLevelWidgets()) {
            if (f->isVisible() && f->windowTitle().contains(u"Bateria i energia"_s)) w.push_back(f);
        }
        return w;
    };
    const auto obertes = [&] { return finestres().size(); };

    tecla(bateria, Qt::Key_Return);
    EXPECT_EQ(obertes(), 1u);
    tecla(bateria, Qt::Key_Space);
    EXPECT_EQ(obertes(), 2u);
    tecla(bateria, Qt::Key_Enter);
    EXPECT_EQ(obertes(), 3u);
    // Another key opens nothing.
    tecla(bateria, Qt::Key_A);
    EXPECT_EQ(obertes(), 3u);
    for (QWidget* f : finestres()) f->close();
    proves::esperar_treballs();
}

TEST(TargetesRapides, ObrenEnDeixarAnarDinsLaTargeta) {
    proves::DialegsGuionats caixes;
    VardelApp app(false);
    QFrame* xarxa = app.quick_cards.at(u"network"_s).box;
    xarxa->resize(200, 80);
    const auto obertes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible() && w->windowTitle() == u"Vardel - Xarxa i connexions"_s;
        return n;
    };

    // A press alone opens nothing; its release inside the card opens it.
    ratoli(xarxa, QEvent::MouseButtonPress, {20, 20});
    EXPECT_EQ(obertes(), 0);
    ratoli(xarxa, QEvent::MouseButtonRelease, {30, 25});
    EXPECT_EQ(obertes(), 1);

    // Pressed, dragged away and released outside: nothing.
    ratoli(xarxa, QEvent::MouseButtonPress, {20, 20});
    ratoli(xarxa, QEvent::MouseButtonRelease, {260, 20});
    EXPECT_EQ(obertes(), 1);

    // A release without its press on the card (pressed elsewhere) opens nothing either.
    ratoli(xarxa, QEvent::MouseButtonRelease, {30, 25});
    EXPECT_EQ(obertes(), 1);
    proves::esperar_treballs();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == u"Vardel - Xarxa i connexions"_s) w->close();
    }
}

TEST(FocusDesactivat, UnBotoQueEsDesactivaDonaElFocusAlsResultatsMaiATancar) {
    QWidget finestra;
    auto* accio = new QPushButton(u"Analitzar"_s, &finestra);
    auto* altra = new QPushButton(u"Buscar duplicats"_s, &finestra);
    QPushButton* tancar = boto_tancar(&finestra);
    auto* resultats = new QTreeView(&finestra);
    marcar_inofensiu(resultats);
    auto* l = new QHBoxLayout(&finestra);
    for (QWidget* w : {static_cast<QWidget*>(accio), static_cast<QWidget*>(altra), static_cast<QWidget*>(tancar),
                       static_cast<QWidget*>(resultats)})
        l->addWidget(w);
    finestra.show();
    finestra.activateWindow();
    assentar();

    accio->setFocus();
    ASSERT_EQ(finestra.focusWidget(), accio);
    desactivar_boto(accio);
    EXPECT_FALSE(accio->isEnabled());
    // Not the next action in the chain, nor "Tancar": the results.
    EXPECT_EQ(finestra.focusWidget(), resultats);

    // Without a harmless widget, the window itself keeps the focus: Space closes nothing.
    resultats->hide();
    altra->setFocus();
    ASSERT_EQ(finestra.focusWidget(), altra);
    desactivar_boto(altra);
    EXPECT_EQ(finestra.focusWidget(), &finestra);

    // A button without the focus is only disabled.
    auto* tercer = new QPushButton(u"Veure"_s, &finestra);
    l->addWidget(tercer);
    desactivar_boto(tercer);
    EXPECT_FALSE(tercer->isEnabled());
    EXPECT_EQ(finestra.focusWidget(), &finestra);
}

// Tab into a table makes its first row current without selecting it: the first Down selects that
// row, not the second, and a table of one row gets its row.
TEST(TaulaTeclat, LaPrimeraBaixadaSeleccionaLaPrimeraFila) {
    for (const int files : {1, 3}) {
        SCOPED_TRACE(files);
        QWidget finestra;
        auto* capa = new QVBoxLayout(&finestra);
        auto* abans = new QPushButton(u"Abans"_s, &finestra);
        capa->addWidget(abans);
        auto* taula = new TaulaVardel({{u"nom"_s, u"Nom"_s, 200, Alineacio::Esquerra}}, &finestra);
        capa->addWidget(taula);
        for (int i = 0; i < files; ++i) taula->afegir_fila({.valors = {u"fila %1"_s.arg(i)}, .crus = {}, .etiquetes = {}});
        finestra.show();
        finestra.activateWindow();
        ASSERT_TRUE(esperar_que([&] { return QApplication::activeWindow() == &finestra; }, 2000));
        abans->setFocus(Qt::TabFocusReason);
        assentar();
        tecla(abans, Qt::Key_Tab);
        assentar();
        ASSERT_TRUE(taula->vista()->hasFocus());
        EXPECT_EQ(taula->fila_seleccionada(), -1);
        tecla(taula->vista(), Qt::Key_Down);
        EXPECT_EQ(taula->fila_seleccionada(), 0);
        tecla(taula->vista(), Qt::Key_Down);
        EXPECT_EQ(taula->fila_seleccionada(), files > 1 ? 1 : 0);
    }
}

class AnalitzadorTeclat : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporal.isValid());
        entorn.windows = false;
        ASSERT_TRUE(QDir().mkpath(temporal.filePath(u"unitat/carpeta"_s)));
        QFile f(temporal.filePath(u"unitat/carpeta/a.bin"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'a'));
    }
    QTemporaryDir temporal;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> amb_entorn{entorn};
    proves::DialegsGuionats caixes;
};

TEST_F(AnalitzadorTeclat, EscapeTancaLesFinestresSecundaries) {
    QWidget pare;
    auto* analitzador = new AnalitzadorEspai(&pare, temporal.filePath(u"unitat"_s));
    analitzador->establir_ruta_historial(temporal.filePath(u"historial.json"_s));
    analitzador->show();
    for (int i = 0; i < 2; ++i) {
        analitzador->iniciar();
        ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat() && !analitzador->desant_historial(); }));
    }
    const std::vector<std::pair<QString, std::function<void()>>> secundaries{
        {u"Què convé revisar"_s, [&] { analitzador->veure_detalls_revisio(); }},
        {u"Diagnòstic Windows"_s, [&] { analitzador->diagnostic_windows(); }},
        {u"Abans / després"_s, [&] { analitzador->veure_abans_despres(); }},
    };
    for (const auto& [nom, obrir] : secundaries) {
        const QWidgetList abans = QApplication::topLevelWidgets();
        obrir();
        assentar();
        QPointer<QWidget> nova;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!abans.contains(w) && w->isVisible()) nova = w;
        ASSERT_TRUE(nova) << nom.toStdString();
        escapar(nova);
        EXPECT_TRUE(nova.isNull() || !nova->isVisible()) << nom.toStdString();
    }
    // The analyser itself stays open.
    EXPECT_TRUE(analitzador->isVisible());
    proves::esperar_treballs();
}

TEST_F(AnalitzadorTeclat, AnalitzarDesactivatNoDeixaElFocusEnUnaAltraAccio) {
    QWidget pare;
    auto* analitzador = new AnalitzadorEspai(&pare, temporal.filePath(u"unitat"_s));
    analitzador->establir_ruta_historial(temporal.filePath(u"historial.json"_s));
    analitzador->show();
    analitzador->activateWindow();
    assentar();
    QPushButton* analitzar = analitzador->boto(u"Analitzar"_s);
    ASSERT_TRUE(analitzar);
    analitzar->setFocus();
    ASSERT_EQ(analitzador->focusWidget(), analitzar);
    analitzar->click();
    EXPECT_FALSE(analitzar->isEnabled());
    // To the folders, where the results come; Space or Return there closes nothing.
    EXPECT_EQ(analitzador->focusWidget(), analitzador->taula_carpetes()->vista());
    ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat(); }));
    assentar();
    EXPECT_EQ(analitzador->focusWidget(), analitzador->taula_carpetes()->vista());

    // Into the folder and back to the root: "Tornar a l'arrel" goes grey at the root, and the
    // focus goes to the folders again, not on to "Diagnòstic Windows".
    ASSERT_GE(analitzador->taula_carpetes()->nombre_files(), 1);
    analitzador->_enter_carpeta_fila(0);
    ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat(); }));
    assentar();
    QPushButton* arrel = analitzador->boto(u"Tornar a l'arrel"_s);
    ASSERT_TRUE(arrel->isEnabled());
    arrel->setFocus();
    arrel->click();
    EXPECT_FALSE(arrel->isEnabled());
    EXPECT_EQ(analitzador->focusWidget(), analitzador->taula_carpetes()->vista());
    ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat(); }));
    assentar();
    EXPECT_EQ(analitzador->focusWidget(), analitzador->taula_carpetes()->vista());
    analitzador->close();
    proves::esperar_treballs();
}

TEST_F(AnalitzadorTeclat, AnalitzarDeFitxersAvancatsDonaElFocusAlsGrups) {
    entorn.variables["LOCALAPPDATA"] = u8(temporal.filePath(u"dades"_s));
    auto* f = new FinestraFitxersAvancats(nullptr);
    const QPointer<FinestraFitxersAvancats> viu(f);
    f->var_arrel->setText(temporal.filePath(u"unitat"_s));
    f->show();
    f->activateWindow();
    assentar();
    f->btn_analitzar->setFocus();
    ASSERT_EQ(f->focusWidget(), f->btn_analitzar);
    f->btn_analitzar->click();
    EXPECT_FALSE(f->btn_analitzar->isEnabled());
    EXPECT_EQ(f->focusWidget(), f->arbre_duplicats);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    assentar();
    EXPECT_EQ(f->focusWidget(), f->arbre_duplicats);
    if (viu) viu->close();
    proves::esperar_treballs();
    delete viu.data();
}

// A module with two rows, each with its detail.
struct LecturaProva {
    QStringList noms{u"primer"_s, u"segon"_s};
};

FinestraModul* obrir_modul_prova(QWidget* pare) {
    DescripcioModul<LecturaProva> d;
    d.titol = u"Vardel - Mòdul de prova"_s;
    d.capcalera = u"MÒDUL DE PROVA"_s;
    d.nom_fil = u"VardelProvaTeclat"_s;
    d.columnes = {{u"nom"_s, u"Nom"_s, 300, Alineacio::Esquerra}};
    d.llegir = [] { return LecturaProva{}; };
    d.files = [](const LecturaProva& r, const QStringList&) {
        std::vector<FilaTaula> f;
        for (const QString& n : r.noms) f.push_back({{n}, {}, {}, -1});
        return f;
    };
    d.detall = [](const LecturaProva& r, int i) {
        return std::optional(DetallModul{u"Vardel - Detall de prova"_s, u"DETALL"_s, {r.noms.value(i)}});
    };
    return obrir_finestra_modul(pare, std::move(d));
}

QWidget* visible_titulada(const QString& titol) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == titol) return w;
    }
    return nullptr;
}

class TeclatFinestres : public ::testing::Test {
protected:
    void SetUp() override {
        instal_lar_teclat_finestres_vardel();
        ASSERT_TRUE(temporal.isValid());
        entorn.windows = false;
        const QByteArray mib(1024 * 1024, 'd');
        for (const QString& nom : {u"a/copia.bin"_s, u"b/copia.bin"_s}) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(temporal.filePath(nom)).path()));
            QFile f(temporal.filePath(nom));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(mib);
        }
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) w->close();
        }
        proves::esperar_treballs();
        assentar();
    }
    QTemporaryDir temporal;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> amb_entorn{entorn};
    proves::DialegsGuionats caixes;
    QWidget pare;
};

// Escape closes each kind of window, wherever its focus is; the main window and a dialog
// keep their own Escape.
TEST_F(TeclatFinestres, EscapeTancaCadaTipusDeFinestra) {
    const std::vector<std::pair<QString, std::function<QWidget*()>>> casos{
        {u"mòdul"_s,
         [&]() -> QWidget* {
             FinestraModul* f = obrir_modul_prova(&pare);
             proves::esperar_que([f] { return !f->ocupat(); });
             f->taula()->vista()->setFocus();
             return f;
         }},
        {u"detall"_s,
         [&]() -> QWidget* { return FinestraDetall::obrir(&pare, {u"Vardel - Detall"_s, u"DETALL"_s, {u"x"_s}}); }},
        {u"analitzador"_s,
         [&]() -> QWidget* {
             auto* a = new AnalitzadorEspai(&pare, temporal.path());
             a->show();
             a->taula_carpetes()->vista()->setFocus();
             return a;
         }},
        {u"duplicats"_s,
         [&]() -> QWidget* {
             auto* d = new FinestraDuplicats(&pare, temporal.path());
             d->show();
             d->combo->setFocus();
             return d;
         }},
        {u"cercador"_s,
         [&]() -> QWidget* {
             const QWidgetList abans = QApplication::topLevelWidgets();
             obrir_cercador_fitxers_vardel(&pare, u"fitxer"_s, temporal.path());
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (!abans.contains(w) && w->isVisible()) return w;
             return nullptr;
         }},
        {u"secundària"_s,
         [&]() -> QWidget* {
             QWidget* w = finestra_secundaria(&pare, u"Vardel - Secundària"_s, {600, 400});
             w->show();
             return w;
         }},
    };
    for (const auto& [nom, obrir] : casos) {
        const QPointer<QWidget> w = obrir();
        ASSERT_TRUE(w) << nom.toStdString();
        assentar();
        escapar(w);
        EXPECT_TRUE(w.isNull() || !w->isVisible()) << nom.toStdString();
        proves::esperar_treballs();
    }

    QWidget principal;
    excloure_de_politica_vardel(&principal);
    principal.show();
    escapar(&principal);
    EXPECT_TRUE(principal.isVisible());
    EXPECT_FALSE(tancable_amb_escape_vardel(&principal));
}

// Return presses the focused button as Space does, and on a table row does what a double
// click does: a module's detail, the analyser entering a folder, the duplicates' folder.
TEST_F(TeclatFinestres, RetornPremElBotoIObreLaFila) {
    QWidget finestra(nullptr, Qt::Window);
    auto* boto = new QPushButton(u"Fer"_s, &finestra);
    auto* l = new QHBoxLayout(&finestra);
    l->addWidget(boto);
    int premut = 0;
    QObject::connect(boto, &QPushButton::clicked, [&] { ++premut; });
    finestra.show();
    boto->setFocus();
    tecla(boto, Qt::Key_Return);
    tecla(boto, Qt::Key_Enter);
    EXPECT_EQ(premut, 2);
    boto->setEnabled(false);
    tecla(boto, Qt::Key_Return);
    EXPECT_EQ(premut, 2);

    FinestraModul* modul = obrir_modul_prova(&pare);
    ASSERT_TRUE(proves::esperar_que([modul] { return !modul->ocupat(); }));
    modul->taula()->seleccionar_fila(1);
    tecla(modul->taula()->vista(), Qt::Key_Return);
    QWidget* detall = visible_titulada(u"Vardel - Detall de prova"_s);
    ASSERT_TRUE(detall);
    EXPECT_EQ(static_cast<FinestraDetall*>(detall)->text()->toPlainText(), u"segon"_s);
    detall->close();

    auto* analitzador = new AnalitzadorEspai(&pare, temporal.path());
    analitzador->establir_ruta_historial(temporal.filePath(u"historial.json"_s));
    analitzador->show();
    analitzador->iniciar();
    ASSERT_TRUE(proves::esperar_que([&] { return !analitzador->ocupat(); }));
    TaulaVardel* carpetes = analitzador->taula_carpetes();
    int fila_a = -1;
    for (int i = 0; i < carpetes->nombre_files(); ++i)
        if (carpetes->valor(i, u"nom"_s) == u"a"_s) fila_a = i;
    ASSERT_GE(fila_a, 0);
    carpetes->seleccionar_fila(fila_a);
    tecla(carpetes->vista(), Qt::Key_Return);
    EXPECT_TRUE(analitzador->ruta_actual().endsWith(u"a"_s)) << analitzador->ruta_actual().toStdString();
    ASSERT_TRUE(proves::esperar_que([&] { return !analitzador->ocupat(); }));

    auto* dup = new FinestraDuplicats(&pare, temporal.path());
    dup->combo->setCurrentText(u"1 MB"_s);
    dup->show();
    dup->iniciar_cerca();
    ASSERT_TRUE(proves::esperar_que([&] { return !dup->cercant() && dup->fase_actual() == u"idle"; }));
    ASSERT_GE(dup->tree->topLevelItemCount(), 1);
    QTreeWidgetItem* copia = dup->tree->topLevelItem(0)->child(0);
    ASSERT_TRUE(copia);
    dup->tree->setCurrentItem(copia);
    tecla(dup->tree, Qt::Key_Return);
    // Its folder is asked of Windows' Explorer, which only Windows has.
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].text,
              u"No s'ha pogut obrir la carpeta:\nAquesta funció només està disponible a Windows."_s);
}

// The room's opener for a test: a window over the main window, or only a box.
QPointer<QWidget> obert;
void obrir_finestra_prova(QWidget* parent) {
    auto* w = new QWidget(parent, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(u"Vardel - Mòdul de prova"_s);
    w->show();
    obert = w;
}
void obrir_caixa_prova(QWidget* parent) {
    // The box closes on its owner, the main window, which the window system then activates.
    parent->activateWindow();
}

TEST(SalaAlDavant, QuanTancaElQueHaObertTornaAlDavant) {
    proves::DialegsGuionats caixes;
    QWidget principal;
    principal.setWindowTitle(u"principal"_s);
    principal.show();
    QWidget* sala = crear_sala_moduls_vardel(
        &principal, {{u"Finestra"_s, &obrir_finestra_prova}, {u"Caixa"_s, &obrir_caixa_prova}});
    const QPointer<QWidget> sala_viva(sala);
    assentar();
    sala->activateWindow();
    ASSERT_TRUE(esperar_que([&] { return QApplication::activeWindow() == sala; }, 2000));

    QPushButton* finestra = nullptr;
    QPushButton* caixa = nullptr;
    for (QPushButton* b : sala->findChildren<QPushButton*>()) {
        if (b->text() == u"Finestra") finestra = b;
        if (b->text() == u"Caixa") caixa = b;
    }
    ASSERT_TRUE(finestra && caixa);

    finestra->click();
    assentar();
    ASSERT_TRUE(obert);
    obert->activateWindow();
    ASSERT_TRUE(esperar_que([&] { return QApplication::activeWindow() == obert; }, 2000));
    // The module closes; the window system hands the activation to its owner, the main window.
    obert->close();
    principal.activateWindow();
    EXPECT_TRUE(esperar_que([&] { return QApplication::activeWindow() == sala; }, 2000));

    // Only a box, gone once the opener returns: the room comes back at once.
    caixa->click();
    EXPECT_TRUE(esperar_que([&] { return QApplication::activeWindow() == sala; }, 2000));
    if (sala_viva) sala_viva->close();
    assentar();
}

// The stops the Tab key meets from `des_de` on, up to `n` of them, as a user does.
std::vector<QWidget*> parades_des_de(QWidget* des_de, std::size_t n) {
    std::vector<QWidget*> parades;
    QWidget* finestra = des_de->window();
    for (QWidget* w = des_de->nextInFocusChain(); w != des_de && parades.size() < n;
         w = w->nextInFocusChain()) {
        if (w->window() == finestra && w->isVisibleTo(finestra) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) != 0 && w->focusProxy() == nullptr)
            parades.push_back(w);
    }
    return parades;
}

// Quick solutions in reading order: the search, then its problems, then the chosen problem's
// actions, its settings buttons just below them and its detail, however often a search or a
// choice rebuilds them.
TEST(TeclatSolucionsRapides, ElTabuladorSegueixLOrdreDeLectura) {
    auto* f = new FinestraSolucionsRapides(nullptr);
    const QPointer<FinestraSolucionsRapides> viva(f);
    f->show();
    assentar();
    const auto comprovar = [&](const QString& cas) {
        SCOPED_TRACE(cas.toStdString());
        assentar();
        const std::vector<QPushButton*> problemes = f->botons_problemes();
        const std::vector<QPushButton*> ajustos = f->botons_configuracio();
        ASSERT_FALSE(problemes.empty());
        ASSERT_FALSE(ajustos.empty());
        std::vector<QWidget*> esperades;
        for (QWidget* b : {f->boto_deep(), f->boto_funcionat()}) {
            if (b->isEnabled()) esperades.push_back(b);
        }
        esperades.insert(esperades.end(), ajustos.begin(), ajustos.end());
        esperades.push_back(f->detall());
        EXPECT_EQ(parades_des_de(f->boto_comprovar(), esperades.size()), esperades);
        // The problems come after the search and before the actions.
        EXPECT_EQ(parades_des_de(problemes.back(), 1), std::vector<QWidget*>{f->boto_comprovar()});
        QWidget* abans = problemes.front()->previousInFocusChain();
        while (abans->focusPolicy() == Qt::NoFocus || !abans->isVisibleTo(f))
            abans = abans->previousInFocusChain();
        // "Netejar cerca", or the suggestions shown below the search while it has some.
        const auto* netejar = qobject_cast<QPushButton*>(abans);
        EXPECT_TRUE((netejar != nullptr && netejar->text() == u"Netejar cerca"_s) ||
                    abans->objectName() == u"suggerimentsSolucions"_s)
            << abans->metaObject()->className();
    };
    comprovar(u"opened"_s);
    f->select_issue(u"pc_lent"_s);
    comprovar(u"another problem chosen"_s);
    auto* cerca = f->findChild<QLineEdit*>(u"cercaSolucions"_s);
    ASSERT_NE(cerca, nullptr);
    cerca->setText(u"so"_s);
    assentar();
    ASSERT_FALSE(f->botons_problemes().empty());
    f->botons_problemes().front()->click();
    comprovar(u"after a search"_s);
    if (viva) viva->close();
    assentar();
}

TEST(ComFunciona, QuatreColumnesIgualsALaMidaMinima) {
#ifdef _WIN32
    GTEST_SKIP() << "the offscreen screen (800x800) caps the window's minimum below what Windows' fonts "
                    "need for four columns; the window is measured on a laptop screen by core_1366x768";
#endif
    QWidget pare;
    obrir_com_funciona_vardel(&pare);
    auto* finestra = pare.findChild<QWidget*>(u"comFuncionaVardel"_s);
    ASSERT_TRUE(finestra);
    // Its own maximising first, then back to its minimum size.
    ASSERT_TRUE(esperar_que([&] { return finestra->isMaximized(); }, 3000));
    finestra->setWindowState(Qt::WindowNoState);
    finestra->resize(finestra->minimumSize());
    assentar();
    ASSERT_EQ(finestra->size(), finestra->minimumSize());
    const QList<QFrame*> caixes = finestra->findChildren<QFrame*>(u"pasComFunciona"_s);
    ASSERT_EQ(caixes.size(), 8u);
    for (QFrame* c : caixes) {
        EXPECT_NEAR(c->width(), caixes.front()->width(), 1);
        // Each is wide enough for what it holds.
        EXPECT_GE(c->width(), c->minimumSizeHint().width());
    }
    finestra->close();
    assentar();
}

}  // namespace
}  // namespace vardel
