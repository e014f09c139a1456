// Every window of the program on a 1366×768 laptop screen: nothing it shows is squeezed below
// the size its content needs (the text of a card drawn over the next, a title's accents cut
// off, a table with no room for its rows), in the room a maximised window has there. Run by the
// CTest entry core_1366x768, whose offscreen screen is that room; elsewhere it is skipped.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTreeView>
#include <QTreeWidget>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/obridors_per_nom.h"
#include "comu/politica_finestres.h"
#include "comu/taula_vardel.h"
#include "comu/text.h"
#include "core/finestres_imatge.h"
#include "core/login_vardel.h"
#include "core/obridors.h"
#include "core/sala_moduls.h"
#include "core/targetes_unitat.h"
#include "core/vardel_app.h"
#include "health/arrencada_windows.h"
#include "health/arrencades_apagades.h"
#include "health/associacio_dispositius.h"
#include "health/cbs_sr.h"
#include "health/errors_windows.h"
#include "health/obridors.h"
#include "health/reparacio_sfc.h"
#include "health/suport_reparacio.h"
#include "inventory/obridors.h"
#include "netsec/eina_per_argument.h"
#include "netsec/obridors.h"
#include "netsec/prova_connexio_finestra.h"
#include "plataforma/directoris.h"
#include "plataforma/registre.h"
#include "plataforma/sistema_info.h"
#include "quick/obridors.h"
#include "quick/solucions_rapides_finestra.h"
#include "space/analitzador_espai.h"
#include "space/analitzador_espai_finestra.h"
#include "space/duplicats_finestra.h"
#include "space/fitxers_avancats_finestra.h"
#include "space/obridors.h"
#include "space/suport_temporals.h"
#include "suport/accessibilitat.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/inventari_fals.h"
#include "suport/ordre_tab.h"
#include "suport/pantalla.h"
#include "suport/powershell_fals.h"
#include "suport/sense_dret_lectura.h"
#include "suport/sistema_info_fals.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::esperar_que;
using proves::assentar;
using proves::esperar_treballs;
using proves::finestres_noves;
using proves::tancar_totes;

// What a layout may not give less of: the explicit minimum, else the minimum hint (the hint
// itself for a policy that cannot shrink); nothing in a direction whose policy is Ignored
// (an elided path). A wrapping text needs the height its width asks for.
QSize minim_efectiu(const QWidget* w) {
    const QSizePolicy p = w->sizePolicy();
    const QSize hint = w->sizeHint();
    const QSize msh = w->minimumSizeHint();
    int amplada = 0;
    int alcada = 0;
    if (p.horizontalPolicy() != QSizePolicy::Ignored)
        amplada = (p.horizontalPolicy() & QSizePolicy::ShrinkFlag) ? msh.width() : hint.width();
    if (p.verticalPolicy() != QSizePolicy::Ignored) {
        alcada = (p.verticalPolicy() & QSizePolicy::ShrinkFlag) ? msh.height() : hint.height();
        if (w->hasHeightForWidth()) alcada = std::max(alcada, w->heightForWidth(w->width()));
    }
    if (w->minimumWidth() > 0) amplada = w->minimumWidth();
    if (w->minimumHeight() > 0) alcada = std::max(alcada, w->minimumHeight());
    return {amplada, alcada};
}

QString descriure(const QWidget* w) {
    QString d = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) d += u" '"_s + w->objectName() + u'\'';
    if (const auto* l = qobject_cast<const QLabel*>(w)) d += u" «"_s + l->text().left(60) + u"»"_s;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) d += u" «"_s + b->text() + u"»"_s;
    if (const auto* t = dynamic_cast<const TargetaResum*>(w)) d += u" «"_s + t->titol()->text() + u"»"_s;
    return d;
}

bool mirar(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) != nullptr || qobject_cast<const QAbstractButton*>(w) != nullptr ||
           qobject_cast<const QAbstractItemView*>(w) != nullptr || qobject_cast<const QFrame*>(w) != nullptr;
}

// No part of the window is wider than the screen: its body never scrolls across, and every
// button (the analyser's "Aturar" among them) lies inside it from left to right.
void comprovar_amplada(QWidget* finestra, const QString& nom) {
    // A maximised window's borders may lie past the screen's edges (under a window manager).
    const QRect fora = finestra->isMaximized() ? finestra->geometry() : finestra->frameGeometry();
    EXPECT_LE(fora.width(), proves::mida_pantalla().width()) << nom.toStdString();
    if (QScrollArea* cos = area_cos_desplacable(finestra)) {
        EXPECT_EQ(cos->horizontalScrollBar()->maximum(), 0)
            << nom.toStdString() << ": the body is " << cos->widget()->width() << " wide in a window of "
            << finestra->width();
    }
    for (QAbstractButton* b : finestra->findChildren<QAbstractButton*>()) {
        if (b->window() != finestra || !b->isVisibleTo(finestra)) continue;
        const QRect r(b->mapTo(finestra, QPoint(0, 0)), b->size());
        EXPECT_GE(r.left(), 0) << nom.toStdString() << ": " << descriure(b).toStdString();
        EXPECT_LE(r.right(), finestra->width()) << nom.toStdString() << ": " << descriure(b).toStdString()
                                                << " ends at " << r.right();
    }
}

// Every column of a table is in sight: it never scrolls across to show one.
void comprovar_columnes(QTreeView* vista, const QString& nom) {
    const QString qui = nom + u": "_s + descriure(vista) + u" in "_s + descriure(vista->parentWidget());
    EXPECT_EQ(vista->horizontalScrollBar()->maximum(), 0) << qui.toStdString();
    const QHeaderView* capcalera = vista->header();
    const int amplada = vista->viewport()->width();
    for (int c = 0; c < capcalera->count(); ++c) {
        if (capcalera->isSectionHidden(c)) continue;
        const int x = capcalera->sectionViewportPosition(c);
        EXPECT_TRUE(x >= 0 && x + capcalera->sectionSize(c) <= amplada)
            << qui.toStdString() << ": column «"
            << vista->model()->headerData(c, Qt::Horizontal).toString().toStdString() << "» at " << x << ", "
            << capcalera->sectionSize(c) << " wide, in a view " << amplada << " wide";
    }
    // No figure is shrunk until its text is cut ("23…GB") while another column has room beyond
    // its own heading and texts (down to the rule's least widths: 48, the main column's 120).
    const QAbstractItemView* base = vista;
    const auto* taula = qobject_cast<const TaulaVardel*>(vista->parentWidget());
    if (taula == nullptr) return;
    // A verdict is never cut ("INFO I…MPLETA"), whatever room the other columns keep.
    if (const int criteri = taula->columna(u"criteri"_s);
        criteri >= 0 && !capcalera->isSectionHidden(criteri)) {
        EXPECT_GE(capcalera->sectionSize(criteri), base->sizeHintForColumn(criteri))
            << qui.toStdString() << ": the verdict column is " << capcalera->sectionSize(criteri)
            << " wide for words " << base->sizeHintForColumn(criteri) << " wide";
    }
    const int principal = taula->columna_principal();
    const auto necessita = [&](int c) { return std::max(capcalera->sectionSizeHint(c), base->sizeHintForColumn(c)); };
    int tallada = -1;
    for (int c = 0; c < capcalera->count() && c < static_cast<int>(taula->columnes().size()) && tallada < 0; ++c) {
        if (c == principal || capcalera->isSectionHidden(c)) continue;
        const int propia = std::max(taula->columnes()[static_cast<std::size_t>(c)].amplada, capcalera->sectionSizeHint(c));
        if (capcalera->sectionSize(c) + 1 < std::min(propia, base->sizeHintForColumn(c))) tallada = c;
    }
    if (tallada < 0) return;
    for (int c = 0; c < capcalera->count(); ++c) {
        if (c == tallada || capcalera->isSectionHidden(c)) continue;
        const int terra = c == principal ? 120 : 48;
        EXPECT_LE(capcalera->sectionSize(c), std::max(necessita(c), terra) + 1)
            << qui.toStdString() << ": column «"
            << vista->model()->headerData(tallada, Qt::Horizontal).toString().toStdString() << "» is cut while «"
            << vista->model()->headerData(c, Qt::Horizontal).toString().toStdString() << "» is "
            << capcalera->sectionSize(c) << " wide for texts " << necessita(c) << " wide";
    }
}

// How many whole rows of `taula` are in sight with the window's body scrolled to its top.
int files_a_la_vista(TaulaVardel* taula) {
    QTreeView* vista = taula->vista();
    QWidget* finestra = taula->window();
    if (proves::a_escala()) {
        // At a scale the body may have to be scrolled down to the table.
        const QRect r = proves::part_a_la_vista(vista->viewport());
        const int fila = vista->model()->rowCount() > 0 ? vista->sizeHintForRow(0) : 0;
        return fila > 0 && r.height() > 0 ? r.height() / fila : 0;
    }
    QRect visible(vista->viewport()->mapTo(finestra, QPoint(0, 0)), vista->viewport()->size());
    if (QScrollArea* cos = area_cos_desplacable(finestra)) {
        cos->verticalScrollBar()->setValue(0);
        visible &= QRect(cos->viewport()->mapTo(finestra, QPoint(0, 0)), cos->viewport()->size());
    }
    visible &= finestra->rect();
    const int fila = vista->model()->rowCount() > 0 ? vista->sizeHintForRow(0) : 0;
    return fila > 0 && visible.height() > 0 ? visible.height() / fila : 0;
}

// Looking at it: VARDEL_CAPTURA=<folder> saves each window measured as a picture.
void capturar(QWidget* finestra, const QString& nom) {
    if (const QByteArray dir = qgetenv("VARDEL_CAPTURA"); !dir.isEmpty()) {
        QString fitxer = nom;
        fitxer.replace(QRegularExpression(u"[^A-Za-z0-9]+"_s), u"_"_s);
        finestra->grab().save(QString::fromLocal8Bit(dir) + u'/' + fitxer + u".png"_s);
    }
}

// Every visible card, panel, label, button and table of `finestra` at its size; how many. Without
// `alcades`, widths only.
int comprovar_contingut(QWidget* finestra, const QString& nom, bool alcades = true) {
    int mirats = 0;
    for (QWidget* w : finestra->findChildren<QWidget*>()) {
        if (w->window() != finestra || !w->isVisibleTo(finestra) || !mirar(w)) continue;
        // The parts of an item view (viewport, header) and of a scroll area are its own.
        if (qobject_cast<QAbstractItemView*>(w->parentWidget()) != nullptr) continue;
        if (qobject_cast<QHeaderView*>(w) != nullptr) continue;
        ++mirats;
        const QSize minim = minim_efectiu(w);
        EXPECT_GE(w->width(), minim.width()) << nom.toStdString() << ": " << descriure(w).toStdString()
                                             << " is " << w->width() << " wide, needs " << minim.width();
        if (alcades) {
            EXPECT_GE(w->height(), minim.height())
                << nom.toStdString() << ": " << descriure(w).toStdString() << " is " << w->height()
                << " high, needs " << minim.height();
        }
        if (auto* vista = qobject_cast<QTreeView*>(w)) comprovar_columnes(vista, nom);
    }
    return mirats;
}

// Policy, layout, then every visible card, panel, label, button and table of `finestra`.
void comprovar_finestra(QWidget* finestra, const QString& nom) {
    SCOPED_TRACE(nom.toStdString());
    preparar_finestra_vardel(finestra);
    assentar();
    // A window manager (under Xvfb) places, frames and maximises the window a moment later.
    const QScreen* pantalla = finestra->screen();
    // Nothing under the taskbar: the frame, title bar included, of a window the policy placed;
    // the inside of a maximised one, whose borders the window system may lay past the edges.
    const auto dins = [&] {
        if (pantalla == nullptr) return true;
        return pantalla->availableGeometry().contains(finestra->isMaximized() ? finestra->geometry()
                                                                              : finestra->frameGeometry());
    };
    const auto assentada = [&] {
        if (!dins()) return false;
        if (!finestra->isMaximized() || pantalla == nullptr) return true;
        return finestra->frameGeometry().width() >= pantalla->availableGeometry().width() - 2;
    };
    if (!assentada()) esperar_que(assentada, 2000);
    assentar();
    EXPECT_LE(finestra->width(), proves::mida_pantalla().width()) << nom.toStdString();
    EXPECT_LE(finestra->height(), proves::mida_pantalla().height()) << nom.toStdString();
    if (pantalla != nullptr) {
        const QRect r = finestra->isMaximized() ? finestra->geometry() : finestra->frameGeometry();
        EXPECT_TRUE(dins()) << nom.toStdString() << ": " << r.width() << "x" << r.height() << " at " << r.x()
                            << "," << r.y() << " on a work area of " << pantalla->availableGeometry().width()
                            << "x" << pantalla->availableGeometry().height();
    }
    EXPECT_GT(comprovar_contingut(finestra, nom), 0) << nom.toStdString();
    comprovar_amplada(finestra, nom);
    // A window laid out on a scrolled body shows everything inside it: a widget beside the body
    // takes the body's height and leaves it scrolled and cut.
    if (finestra->findChild<QWidget*>(u"_vardel_cos_desplacable"_s, Qt::FindDirectChildrenOnly) != nullptr) {
        for (QWidget* w : finestra->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isWindow() || !w->isVisibleTo(finestra)) continue;
            EXPECT_EQ(w->objectName(), u"_vardel_cos_desplacable"_s)
                << nom.toStdString() << ": " << descriure(w).toStdString() << " is outside the scrolled body";
        }
    }
    // What a screen reader finds in it, as laid out.
    proves::comprovar_accessibilitat(finestra, nom);
    proves::comprovar_ordre_tab(finestra, nom);
    capturar(finestra, nom);
    // Its reports read line by line from the keyboard (which moves its focus, given back).
    proves::comprovar_cursor_dels_textos(finestra, nom);
}

class PantallaPetita : public proves::ProvaPantallaPetita {
protected:
    void SetUp() override {
        ProvaPantallaPetita::SetUp();
        if (!preparada()) return;
        // A small drive to analyse: folders, files and a recycle bin.
        const QDir arrel(temporal.filePath(u"unitat"_s));
        for (const QString& carpeta : {u"Documents/Factures"_s, u"Fotos"_s, u"$Recycle.Bin"_s})
            ASSERT_TRUE(QDir().mkpath(arrel.filePath(carpeta)));
        escriure(arrel.filePath(u"Documents/Factures/factura_2026_un_nom_de_fitxer_molt_llarg.pdf"_s), 5000);
        escriure(arrel.filePath(u"Fotos/vacances.jpg"_s), 20000);
        escriure(arrel.filePath(u"$Recycle.Bin/esborrat.tmp"_s), 300);
        unitat = arrel.path();
    }

    // Windows answers no script: every reader ends with its error text.
    QString unitat;
};

TEST_F(PantallaPetita, CapFinestraEncongeixElQueMostra) {
    struct Cas {
        QString nom;
        std::function<void()> obrir;
    };
    std::vector<Cas> casos{
        {u"Sala de diagnosi"_s, [&] { obrir_sala_moduls_vardel(pare.get()); }},
        {u"Quadre de comandament"_s, [&] { obrir_quadre_comandament_vardel(pare.get()); }},
        {u"Com funciona"_s, [&] { obrir_com_funciona_vardel(pare.get()); }},
        {u"Cercador de fitxers"_s, [&] { obrir_cercador_fitxers_vardel(pare.get(), u"fitxer"_s, unitat); }},
        {u"Cercador de carpetes"_s, [&] { obrir_cercador_fitxers_vardel(pare.get(), u"carpeta"_s, unitat); }},
        {u"Detall d'un mòdul"_s,
         [&] {
             DetallModul d;
             d.titol = u"Vardel - Detall del punt de restauració"_s;
             d.capcalera = u"DETALL — NOMÉS LECTURA"_s;
             d.linies = {u"CRITERI: BÉ"_s, u"DESCRIPCIÓ: una línia llarga de detall"_s};
             FinestraDetall::obrir(pare.get(), d);
         }},
    };
    // Every module of the room, as its button opens it (the ones not built yet show a box).
    for (const ModulSala& m : moduls_sala_vardel())
        casos.push_back({u"Mòdul «"_s + m.text + u"»"_s, [&, obrir = m.obrir] { obrir(pare.get()); }});

    int amb_finestra = 0;
    for (const Cas& cas : casos) {
        const std::vector<QWidget*> noves = finestres_noves(cas.obrir);
        // What the window reads arrives (from the fakes) before it is measured.
        esperar_treballs();
        assentar();
        for (QWidget* w : noves) {
            if (!w->isVisible()) continue;
            ++amb_finestra;
            comprovar_finestra(w, cas.nom + u" · "_s + w->windowTitle());
        }
        tancar_totes(noves);
    }
    EXPECT_GE(amb_finestra, 12);
}

TEST_F(PantallaPetita, FinestraPrincipalAmbDades) {
    VardelApp app(false);
    const double G = 1024.0 * 1024 * 1024;
    app.establir_unitats(
        {{u"C:\\"_s, u"SISTEMA"_s, u"NTFS"_s, u"Windows"_s, 500 * G, 400 * G, 100 * G, 80.0},
         {u"D:\\"_s, u"USB / EXTRAÏBLE"_s, u"exFAT"_s, u"Còpies"_s, 64 * G, 10 * G, 54 * G, 15.6},
         {u"E:\\"_s, u"DISC LOCAL"_s, u"NTFS"_s, u""_s, 1000 * G, 950 * G, 50 * G, 95.0}});
    std::vector<FilaProcesVardel> processos;
    for (int i = 0; i < 12; ++i)
        processos.push_back(
            {u"proces_amb_un_nom_bastant_llarg_%1.exe"_s.arg(i), 1000 + i, 300.0 * 1024 * 1024});
    app.establir_processos(processos);
    app._pintar_quick_card(u"time"_s, u"VIGILAR"_s,
                           u"Desfasament de 3,2 s respecte del servidor time.windows.com i cap altra font"_s,
                           u"VIGILAR"_s);
    VardelApp::pintar_targeta(app.sys_card, u"Windows 11 Pro"_s,
                              u"10.0.22631 · En marxa 12 d 4 h 31 min · Arrencada ràpida activada"_s);
    app.mostrar_maximitzada();
    assentar();
    esperar_que([&] { return app.frameGeometry().height() <= proves::mida_pantalla().height(); }, 2000);
    assentar();
    // Its minimum gives way to the room: nothing of it below the taskbar.
    EXPECT_LE(app.frameGeometry().height(), proves::mida_pantalla().height());
    // The main window is outside the policy: measured as it opens, maximised.
    int mirats = 0;
    for (QWidget* w : app.findChildren<QWidget*>()) {
        if (w->window() != &app || !w->isVisibleTo(&app) || !mirar(w)) continue;
        if (qobject_cast<QAbstractItemView*>(w->parentWidget()) != nullptr || qobject_cast<QHeaderView*>(w))
            continue;
        ++mirats;
        const QSize minim = minim_efectiu(w);
        EXPECT_GE(w->width(), minim.width()) << "finestra principal: " << descriure(w).toStdString();
        EXPECT_GE(w->height(), minim.height()) << "finestra principal: " << descriure(w).toStdString();
    }
    EXPECT_GT(mirats, 20);
    proves::comprovar_accessibilitat(&app, u"Finestra principal"_s);
    proves::comprovar_ordre_tab(&app, u"Finestra principal"_s);
    capturar(&app, u"Finestra principal"_s);
    // Every card shows its detail line, whatever the room: the page scrolls instead.
    std::vector<QLabel*> detalls{app.cpu_card.detail, app.ram_card.detail, app.disc_card.detail, app.sys_card.detail};
    for (const auto& [clau, t] : app.quick_cards) detalls.push_back(t.detail);
    for (QLabel* d : detalls) {
        EXPECT_TRUE(d->isVisibleTo(&app)) << d->text().toStdString();
        if (!d->text().isEmpty()) {
            EXPECT_GE(d->height(), d->heightForWidth(d->width())) << d->text().toStdString();
        }
    }
    // The first drive card is whole in sight with its buttons; the later ones may scroll.
    ASSERT_GT(app.discs_container->layout()->count(), 0);
    QWidget* primera = app.discs_container->layout()->itemAt(0)->widget();
    ASSERT_NE(primera, nullptr);
    EXPECT_TRUE(proves::a_la_vista(primera, u"la targeta de C:"_s));
    const QList<QPushButton*> botons = primera->findChildren<QPushButton*>();
    EXPECT_EQ(botons.size(), 2);
    for (QPushButton* b : botons) EXPECT_TRUE(proves::a_la_vista(b, b->text()));
    // Beside it, the processes table shows more than a handful of its twelve rows.
    EXPECT_GE(files_a_la_vista(app.proc_tree), 5);
    app.hide();
}

TEST_F(PantallaPetita, PresentacioILogin) {
    VardelApp app(false);
    app._preparar_arrencada_vardel();
    ASSERT_TRUE(app._presentacio_win);
    // Maximised on the work area as it is shown, not at its built size a moment first.
    EXPECT_TRUE(app._presentacio_win->isMaximized());
    assentar();
    comprovar_finestra(app._presentacio_win, u"Presentació"_s);
    app._anar_al_login();
    assentar();
    ASSERT_TRUE(app._login_win);
    comprovar_finestra(app._login_win, u"Login"_s);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) w->hide();
    }
}

// The farewell: maximised on the work area as it is shown (built 1280 x 800, it would reach below a
// laptop's taskbar), its button on the picture or the window.
TEST_F(PantallaPetita, Comiat) {
    VardelApp app(false);
    app._concedir_acces_vardel();
    assentar();
    app.mostrar_pantalla_final();
    ASSERT_TRUE(app._final_win);
    EXPECT_TRUE(app._final_win->isMaximized());
    const QScreen* pantalla = app._final_win->screen();
    ASSERT_NE(pantalla, nullptr);
    // A window manager (under Xvfb) maximises it a moment later; the policy is not asked here.
    esperar_que([&] { return pantalla->availableGeometry().contains(app._final_win->geometry()); }, 2000);
    const QRect r = app._final_win->geometry();
    EXPECT_TRUE(pantalla->availableGeometry().contains(r))
        << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y() << " on a work area of "
        << pantalla->availableGeometry().width() << "x" << pantalla->availableGeometry().height();
    comprovar_finestra(app._final_win, u"Comiat"_s);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) w->hide();
    }
}

TEST_F(PantallaPetita, AnalitzadorISevesFinestresAmbUnResultat) {
    // The folder is scanned as it is here: enough folders and files for both tables to be full.
    ps.entorn.windows = false;
    for (int i = 0; i < 12; ++i)
        escriure(unitat + u"/Projecte %1/fitxer_de_dades_%1.bin"_s.arg(i), 1000 + 700 * i);
    auto* analitzador = new AnalitzadorEspai(pare.get(), unitat);
    const QPointer<AnalitzadorEspai> viu(analitzador);
    analitzador->establir_ruta_historial(temporal.filePath(u"historial.json"_s));
    analitzador->show();
    // Two analyses, so that the before/after comparison exists.
    for (int i = 0; i < 2; ++i) {
        analitzador->iniciar();
        ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat() && !analitzador->desant_historial(); }));
    }
    ASSERT_GE(analitzador->taula_carpetes()->nombre_files(), 12);
    ASSERT_GE(analitzador->taula_grans()->nombre_files(), 12);
    comprovar_finestra(analitzador, u"Analitzador d'espai"_s);
    // The results are in sight on a laptop screen, not below the fold.
    EXPECT_GE(files_a_la_vista(analitzador->taula_carpetes()), 8);
    EXPECT_GE(files_a_la_vista(analitzador->taula_grans()), 8);

    // The 50-largest table keeps its sizes beside the path: the path takes the spare width.
    TaulaVardel* grans = analitzador->taula_grans();
    EXPECT_EQ(grans->columna_principal(), grans->columna(u"fitxer"_s));

    const std::vector<std::pair<QString, std::function<void()>>> secundaries{
        {u"Què convé revisar"_s, [&] { analitzador->veure_detalls_revisio(); }},
        {u"Diagnòstic Windows"_s, [&] { analitzador->diagnostic_windows(); }},
        {u"Abans / després"_s, [&] { analitzador->veure_abans_despres(); }},
    };
    for (const auto& [nom, obrir] : secundaries) {
        const std::vector<QWidget*> noves = finestres_noves(obrir);
        esperar_treballs();
        ASSERT_EQ(noves.size(), 1u) << nom.toStdString();
        comprovar_finestra(noves.front(), nom);
        tancar_totes(noves);
    }
    if (viu) viu->close();
}

// A folder whose listing goes on, one file after another, until the scan is stopped.
class DirectorisSenseFi : public plataforma::Directoris {
public:
    std::string lenta;
    mutable std::atomic<bool> llistant{false};
    std::uint32_t llistar(const std::string& c, const plataforma::VisitaEntrada& v,
                          const plataforma::ControlLlistat& d) const override {
        if (c != lenta) return plataforma::Directoris::llistar(c, v, d);
        plataforma::EntradaCarpeta e;
        e.tipus = plataforma::TipusEntrada::Fitxer;
        e.mida_logica = 4096;
        e.mida_assignada = 4096;
        llistant = true;
        for (int i = 0;; ++i) {
            e.nom = "registre_" + std::to_string(i) + ".log";
            if (!v(e)) break;
            if (i % 200 == 0) QThread::msleep(1);
        }
        llistant = false;
        return 0;
    }
};

TEST_F(PantallaPetita, AnalitzadorDuranteUnaAnalisiProfunda) {
    ps.entorn.windows = false;
    QString profunda = unitat;
    for (int i = 0; i < 14; ++i) profunda += u"/Carpeta de nivell %1 amb un nom llarg"_s.arg(i);
    ASSERT_TRUE(QDir().mkpath(profunda));
    // In the system's form, as the drive picker gives a drive and the walk joins its folders.
    profunda = QDir::toNativeSeparators(profunda);
    DirectorisSenseFi directoris;
    directoris.lenta = u8(profunda);
    plataforma::Substitucio<plataforma::Directoris> s(directoris);

    auto* analitzador = new AnalitzadorEspai(pare.get(), QDir::toNativeSeparators(unitat));
    const QPointer<AnalitzadorEspai> viu(analitzador);
    analitzador->establir_ruta_historial(temporal.filePath(u"historial.json"_s));
    analitzador->show();
    analitzador->iniciar();
    // The status line names the deep folder being read.
    ASSERT_TRUE(esperar_que([&] { return analitzador->etiqueta_estat()->text().contains(profunda); }));
    comprovar_finestra(analitzador, u"Analitzador d'espai · analitzant"_s);
    QPushButton* aturar = analitzador->boto(u"Aturar"_s);
    ASSERT_TRUE(aturar);
    EXPECT_TRUE(aturar->isEnabled());
    EXPECT_TRUE(aturar->isVisibleTo(analitzador));
    // Its next updates move nothing: still inside the screen a moment later.
    for (int i = 0; i < 3; ++i) {
        proves::esperar_que([] { return false; }, 120);
        comprovar_amplada(analitzador, u"Analitzador d'espai · analitzant, més tard"_s);
    }
    aturar->click();
    ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat(); }));
    if (viu) viu->close();
}

// A file of `mida` bytes whose first bytes tell it apart from the others of its size.
void fitxer_marcat(const QString& ruta, qint64 mida, const QByteArray& marca) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ruta).path()));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(marca);
    ASSERT_TRUE(f.resize(mida));
}

// No module window shown is still reading.
bool cap_modul_llegint() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* f = dynamic_cast<FinestraModul*>(w);
        if (f != nullptr && f->isVisible() && f->ocupat()) return false;
    }
    return true;
}

// The windows `obrir` leaves open, once `llest` says their reading is over; each is measured
// (every tab of a tab widget in turn) and closed.
void mesurar_obertes(const QString& nom, const std::function<void()>& obrir,
                     const std::function<bool()>& llest = {}) {
    const std::vector<QWidget*> noves = finestres_noves(obrir);
    ASSERT_FALSE(noves.empty()) << nom.toStdString();
    if (llest) {
        ASSERT_TRUE(esperar_que(llest)) << nom.toStdString();
    }
    esperar_treballs();
    assentar();
    for (QWidget* w : noves) {
        if (!w->isVisible()) continue;
        comprovar_finestra(w, nom + u" · "_s + w->windowTitle());
        for (QTabWidget* pestanyes : w->findChildren<QTabWidget*>()) {
            for (int i = 1; i < pestanyes->count(); ++i) {
                pestanyes->setCurrentIndex(i);
                comprovar_finestra(w, nom + u" · "_s + w->windowTitle() + u" · "_s + pestanyes->tabText(i));
            }
            pestanyes->setCurrentIndex(0);
        }
    }
    tancar_totes(noves);
}

QWidget* visible_amb_nom(const QString& nom) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == nom) return w;
    }
    return nullptr;
}

// Also once the window policy has re-titled it ("Vardel - X" becomes "Lurvia Vardel · X"), which
// happens while a slow reading is still running.
QWidget* visible_amb_titol(const QString& titol) {
    const QString politica = titol_marcat_vardel(titol);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && (w->windowTitle() == titol || w->windowTitle() == politica)) return w;
    }
    return nullptr;
}

// The module window titled `titol` (once read), or null.
FinestraModul* modul_titulat(const QString& titol) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* f = dynamic_cast<FinestraModul*>(w);
        if (f != nullptr && f->isVisible() && f->windowTitle().endsWith(titol)) return f;
    }
    return nullptr;
}

// Read to its end, with rows in its (first) table.
bool llegit_amb_files(const QString& titol) {
    FinestraModul* f = modul_titulat(titol);
    return f != nullptr && !f->ocupat() && f->taula()->nombre_files() > 0;
}

// The health modules with what Windows prints for each of their scripts: rows in every table.
TEST_F(PantallaPetita, ModulsDeSalutAmbFiles) {
    ps.respondre_fixture(u8(SCRIPT_DEVICEASSOCIATION), u"health/deviceassociation_es.json");
    ps.respondre_fixture(u8(SCRIPT_PNP_DISPOSITIUS), u"health/pnp_dispositius.json");
    ps.respondre_fixture(u8(SCRIPT_ARRENCADES_APAGADES), u"health/arrencades_en.json");
    ps.respondre_fixture(u8(SCRIPT_ERRORS_WINDOWS), u"health/errors_sistema_es.json");
    ps.respondre_fixture("Get-Disk -ErrorAction Stop", u"health/mapa_discos_es.json");
    ps.respondre_fixture("Microsoft.Update.Session", u"health/historial_wu.json");
    ps.respondre_fixture("Get-ComputerRestorePoint", u"health/punts_restauracio.json");
    ps.respondre_fixture("Get-StorageReliabilityCounter", u"health/salut_discos_es.json");
    ps.respondre_fixture("Win32_StartupCommand", u"health/arrencada_en.json");
    ps.respondre_eina("pnputil.exe", proves::acabat(0, proves::fixture(u"health/pnputil_propietats_en.txt")));
    ps.respondre_eina("fsutil.exe", proves::acabat(0, proves::fixture(u"comu/fsutil_diskfree_en.txt")));
    ps.respondre_eina("vssadmin.exe", proves::acabat(0, proves::fixture(u"comu/vssadmin_shadowstorage_en.txt")));
    ps.entorn.variables["SystemDrive"] = "C:";

    const std::vector<std::tuple<QString, QString, std::function<void(QWidget*)>>> moduls{
        {u"Actualitzacions"_s, u"Actualitzacions Windows"_s, [](QWidget* p) { obrir_actualitzacions_windows(p); }},
        {u"Arrencades i apagades"_s, u"Arrencades i apagades"_s, &obrir_arrencades_apagades},
        {u"Salut dels discos"_s, u"Salut dels discos"_s, &veure_salut_discos},
        {u"Punts de restauració"_s, u"Restauració del sistema"_s, &obrir_restauracio_windows},
        {u"Arrencada"_s, u"Arrencada de Windows"_s, &veure_arrencada_windows},
    };
    for (const auto& [nom, titol, obrir] : moduls) {
        mesurar_obertes(
            nom, [&, obrir = obrir] { obrir(pare.get()); }, [titol = titol] { return llegit_amb_files(titol); });
    }

    // The startup module's restore window, with entries set aside by an earlier disable.
    std::vector<BackupArrencada> apartades;
    for (const char* nom : {"Discord", "Spotify", "Adobe Acrobat Synchronizer"}) {
        BackupArrencada b;
        b.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        b.timestamp = u"2026-03-04 09:05:07"_s;
        b.active = true;
        b.name = QString::fromUtf8(nom);
        b.location = u"Startup"_s;
        b.type = u"Aplicació"_s;
        b.criterion = CRITERI_OPCIONAL;
        b.origin = ORIGEN_CARPETA_ARRENCADA;
        b.kind = u"startup_file"_s;
        b.original_path =
            u"C:\\Users\\tobwe\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\"_s +
            b.name + u".lnk"_s;
        b.disabled_path =
            u"C:\\Users\\tobwe\\AppData\\Local\\LurviaVardel\\startup_disabled\\"_s + b.id + u".lnk"_s;
        apartades.push_back(std::move(b));
    }
    guardar_backup_arrencada(apartades);
    const std::vector<QWidget*> arrencada = finestres_noves([&] { veure_arrencada_windows(pare.get()); });
    ASSERT_TRUE(esperar_que([] { return llegit_amb_files(u"Arrencada de Windows"_s); }));
    const auto restauracio_llesta = [] {
        QWidget* w = visible_amb_titol(u"Vardel - Restaurar arrencada"_s);
        auto* taula = w != nullptr ? w->findChild<TaulaVardel*>(u"taula_restaurar"_s) : nullptr;
        return taula != nullptr && taula->nombre_files() == 3;
    };
    mesurar_obertes(
        u"Restaurar arrencada"_s,
        [&] {
            for (QPushButton* b : modul_titulat(u"Arrencada de Windows"_s)->findChildren<QPushButton*>())
                if (b->text() == u"Restaurar desactivats"_s) b->click();
            esperar_que(restauracio_llesta);
        },
        restauracio_llesta);
    tancar_totes(arrencada);

    // The errors window, then the investigation of its first priority.
    const auto errors_llegits = [] {
        QWidget* w = visible_amb_titol(u"Vardel - Errors de Windows"_s);
        auto* grups = w != nullptr ? w->findChild<TaulaVardel*>(u"grups"_s) : nullptr;
        return grups != nullptr && grups->nombre_files() > 0;
    };
    const std::vector<QWidget*> errors = finestres_noves([&] { veure_errors_windows(pare.get()); });
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_TRUE(esperar_que(errors_llegits));
    comprovar_finestra(errors.front(), u"Errors de Windows"_s);
    auto* prioritats = errors.front()->findChild<TaulaVardel*>(u"prioritats"_s);
    ASSERT_TRUE(prioritats && prioritats->nombre_files() > 0);
    prioritats->seleccionar_fila(0);
    mesurar_obertes(
        u"Investigació d'una prioritat"_s,
        [&] {
            for (QPushButton* b : errors.front()->findChildren<QPushButton*>())
                if (b->text() == u"Investigar prioritat"_s) b->click();
        },
        [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* informe = w->isVisible() ? w->findChild<QPlainTextEdit*>(u"informe"_s) : nullptr;
                if (informe != nullptr && informe->toPlainText().startsWith(u"INVESTIGACIÓ VARDEL"_s)) return true;
            }
            return false;
        });
    tancar_totes(errors);

    // DeviceAssociation's errors open their own investigation, with a row per device group.
    ps.respondre(u8(SCRIPT_ERRORS_WINDOWS),
                 proves::acabat(0, R"({"Events":[{"TimeCreated":"2026-10-01 14:22:05","Id":3502,"Level":"Error",)"
                                   R"("LevelNum":2,"Provider":"Microsoft-Windows-DeviceAssociation","Log":"System",)"
                                   R"("Message":"x"}]})"));
    const std::vector<QWidget*> errors_da = finestres_noves([&] { veure_errors_windows(pare.get()); });
    ASSERT_EQ(errors_da.size(), 1u);
    auto* prioritat_da = errors_da.front()->findChild<TaulaVardel*>(u"prioritats"_s);
    ASSERT_TRUE(esperar_que([&] { return prioritat_da->nombre_files() == 1; }));
    mesurar_obertes(
        u"Investigar DeviceAssociation"_s, [&] { Q_EMIT prioritat_da->fila_activada(0); },
        [] {
            QWidget* w = visible_amb_titol(u"Vardel - Investigar DeviceAssociation"_s);
            auto* taula = w != nullptr ? w->findChild<TaulaVardel*>() : nullptr;
            return taula != nullptr && taula->nombre_files() > 0;
        });
    tancar_totes(errors_da);
}

// Personal folders with files in each, as the shell names them.
TEST_F(PantallaPetita, CarpetesPersonalsAmbFiles) {
    ps.entorn.windows = false;
    proves::CarpetesUsuariFalses carpetes;
    const std::vector<std::pair<plataforma::CarpetaUsuari, QString>> llista{
        {plataforma::CarpetaUsuari::Escriptori, u"Escriptori"_s}, {plataforma::CarpetaUsuari::Documents, u"Documents"_s},
        {plataforma::CarpetaUsuari::Descarregues, u"Baixades"_s}, {plataforma::CarpetaUsuari::Imatges, u"Imatges"_s},
        {plataforma::CarpetaUsuari::Videos, u"Vídeos"_s},         {plataforma::CarpetaUsuari::Musica, u"Música"_s}};
    int i = 0;
    for (const auto& [c, nom] : llista) {
        const QString ruta = temporal.filePath(u"perfil/"_s + nom);
        ++i;
        escriure(ruta + u"/Subcarpeta amb un nom llarg/document_%1_amb_un_nom_llarg.pdf"_s.arg(i), 1000 * i);
        carpetes.rutes[c] = u8(ruta);
    }
    plataforma::Substitucio<plataforma::CarpetesUsuari> s(carpetes);
    mesurar_obertes(
        u"Carpetes personals"_s, [&] { obrir_carpetes_personals(pare.get()); },
        [] { return llegit_amb_files(u"Carpetes personals"_s); });
}

TEST_F(PantallaPetita, FinestresDEspaiDespresDUnaLectura) {
    // A tree with duplicate groups, big and old files, read as it is here.
    ps.entorn.windows = false;
    const QDir arbre(temporal.filePath(u"arbre"_s));
    ps.entorn.usuari = u8(arbre.path());
    const qint64 MiB = 1024 * 1024;
    for (int i = 1; i <= 6; ++i) {
        const QByteArray marca = "grup " + QByteArray::number(i);
        const qint64 mida = MiB + i * 4096;
        fitxer_marcat(
            arbre.filePath(u"Documents/Projecte_%1_amb_un_nom_llarg/video_de_les_vacances.mp4"_s.arg(i)),
            mida, marca);
        fitxer_marcat(arbre.filePath(u"Backup/copia_%1/video_de_les_vacances.mp4"_s.arg(i)), mida, marca);
        if (i % 2 == 0) fitxer_marcat(arbre.filePath(u"Escriptori/g%1/video.mp4"_s.arg(i)), mida, marca);
    }
    fitxer_marcat(arbre.filePath(u"AppData/Local/App/paquet.cab"_s), 3 * MiB, "app");
    fitxer_marcat(arbre.filePath(u"Documents/disc.iso"_s), 5 * MiB, "iso");

    {
        SCOPED_TRACE("duplicats");
        auto* dup = new FinestraDuplicats(nullptr, arbre.path());
        const QPointer<FinestraDuplicats> viu(dup);
        dup->combo->setCurrentText(u"1 MB"_s);
        dup->show();
        dup->iniciar_cerca();
        ASSERT_TRUE(esperar_que([&] { return !dup->cercant() && dup->fase_actual() == u"idle"; }));
        ASSERT_GE(dup->tree->topLevelItemCount(), 6);
        comprovar_finestra(dup, u"Duplicats"_s);
        dup->tree->topLevelItem(1)->child(0)->setSelected(true);
        dup->revisar_grup_seleccionat();
        assentar();
        ASSERT_NE(dup->revisio(), nullptr);
        ASSERT_GT(dup->revisio()->taula->nombre_files(), 1);
        comprovar_finestra(dup->revisio(), u"Revisió d'un grup de duplicats"_s);
        if (viu) viu->close();
        esperar_treballs();
        assentar();
        delete viu.data();
    }

    const double G = 1024.0 * 1024 * 1024;
    std::vector<FitxerGran> grans;
    for (int i = 0; i < 14; ++i) {
        const qint64 mida = static_cast<qint64>((14 - i) * 1.3 * G);
        grans.push_back(
            {mida, mida,
             u"C:\\Users\\Usuari\\Videos\\Gravacions de la càmera\\%1\\gravacio_molt_llarga_%1.mkv"_s.arg(
                 i)});
    }
    mesurar_obertes(u"Fitxers grans"_s, [&] { obrir_fitxers_grans_analitzador(pare.get(), grans); });
    {
        // The shell's view of the bin, as Windows lists it, over the files of the drive here.
        const QString bin = unitat + u"/$Recycle.Bin"_s;
        ASSERT_TRUE(QDir().mkpath(bin + u"/$RZ8K2QF"_s));
        escriure(bin + u"/$RZ8K2QF/informe_trimestral_amb_un_nom_llarg.docx"_s, 7000);
        const QString llista =
            u"[{\"Name\":\"esborrat.tmp\",\"Path\":\"%1/esborrat.tmp\",\"Size\":300,\"Modified\":\"14/12/"
            u"2026 "
            u"10:02\",\"IsFolder\":false},{\"Name\":\"Informes del "
            u"projecte\",\"Path\":\"%1/$RZ8K2QF\",\"Size\":0,"
            u"\"Modified\":\"13/12/2026 18:40\",\"IsFolder\":true}]"_s.arg(bin);
        ps.entorn.windows = true;
        ps.respondre("Namespace(0xA)", proves::acabat(0, u8(llista)));
        mesurar_obertes(u"Paperera"_s, [&] { obrir_paperera_analitzador(pare.get(), unitat, bin, 7300); });
        ps.entorn.windows = false;
    }

    {
        SCOPED_TRACE("fitxers avançats");
        ps.entorn.variables["LOCALAPPDATA"] = u8(temporal.filePath(u"dades"_s));
        auto* f = new FinestraFitxersAvancats(nullptr);
        const QPointer<FinestraFitxersAvancats> viu(f);
        f->var_arrel->setText(arbre.path());
        f->var_llindar->setCurrentText(u"1 MB"_s);
        f->show();
        f->iniciar();
        ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
        ASSERT_TRUE(f->resultat().has_value());
        ASSERT_GE(f->arbre_duplicats->topLevelItemCount(), 6);
        comprovar_finestra(f, u"Fitxers avançats"_s);
        // Six rows of groups in sight, and every path or reason that its column cuts is whole in
        // its tooltip.
        EXPECT_GE(f->files_grups_a_la_vista(), 6);
        const QTreeWidget* arbre_grups = f->arbre_duplicats;
        const int ruta_motiu = arbre_grups->columnCount() - 1;
        for (int i = 0; i < arbre_grups->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* grup = arbre_grups->topLevelItem(i);
            for (int c = -1; c < grup->childCount(); ++c) {
                const QTreeWidgetItem* fila = c < 0 ? grup : grup->child(c);
                QTextDocument consell;
                consell.setHtml(fila->toolTip(ruta_motiu));
                EXPECT_EQ(consell.toPlainText().replace(QChar::Nbsp, u' '), fila->text(ruta_motiu));
            }
        }
        for (int i = 1; i < f->pestanyes->count(); ++i) {
            f->pestanyes->setCurrentIndex(i);
            comprovar_finestra(f, u"Fitxers avançats · "_s + f->pestanyes->tabText(i));
        }
        f->pestanyes->setCurrentIndex(0);
        ASSERT_TRUE(f->seleccionar_grup(1));
        mesurar_obertes(u"Assistent d'un grup"_s, [&] { f->obrir_assistent(); });
        if (viu) viu->close();
        esperar_treballs();
        assentar();
        delete viu.data();
    }
}

TEST_F(PantallaPetita, TemporalsINetejaDespresDeMesurar) {
    ps.entorn.windows = false;
    const QString base =
        QString::fromStdString(plataforma::ruta_resolta(u8(temporal.filePath(u"maquina"_s))));
    const QString temp = base + u"/perfil/AppData/Local/Temp"_s;
    const QString local = base + u"/perfil/AppData/Local"_s;
    const QString windows = base + u"/Windows"_s;
    const QString program_data = base + u"/ProgramData"_s;
    for (const QString& c : {temp, windows + u"/Temp"_s, windows + u"/Minidump"_s, local + u"/CrashDumps"_s,
                             local + u"/D3DSCache"_s, program_data + u"/Microsoft/Windows/WER/ReportQueue"_s,
                             program_data + u"/Microsoft/Windows/WER/ReportArchive"_s})
        ASSERT_TRUE(QDir().mkpath(c));
    ps.entorn.usuari = u8(base + u"/perfil"_s);
    ps.entorn.variables["LOCALAPPDATA"] = u8(local);
    ps.entorn.variables["SystemRoot"] = u8(windows);
    ps.entorn.variables["ProgramData"] = u8(program_data);
    proves::TempUsuariFals temp_usuari;
    temp_usuari.ruta_temp = u8(temp);
    proves::CarpetesUsuariFalses carpetes;
    carpetes.rutes[plataforma::CarpetaUsuari::Documents] = u8(base + u"/perfil/Documents"_s);
    proves::RellotgeAvancat rellotge;
    plataforma::Substitucio<plataforma::TempUsuari> s1{temp_usuari};
    plataforma::Substitucio<plataforma::CarpetesUsuari> s2{carpetes};
    SubstitucioRellotge s3{rellotge};
    // Written now, the files are 60 days old by the clock.
    escriure(temp + u"/instal_lador_antic_amb_un_nom_llarg.tmp"_s, 30000);
    escriure(windows + u"/Temp/registre.tmp"_s, 2000);
    escriure(local + u"/D3DSCache/cau.bin"_s, 4000);
    escriure(program_data + u"/Microsoft/Windows/WER/ReportArchive/informe.wer"_s, 100);
    escriure(local + u"/CrashDumps/app.dmp"_s, 500);

    mesurar_obertes(
        u"Temporals"_s, [&] { obrir_temporals_vardel(pare.get()); },
        [] {
            auto* f = qobject_cast<FinestraModul*>(visible_amb_titol(u"Vardel - Temporals"_s));
            return f != nullptr && !f->ocupat();
        });
#ifndef _WIN32
    // One location that cannot be read: its row carries the longest note, the system's words.
    ASSERT_EQ(::chmod(u8(windows + u"/Temp"_s).c_str(), 0), 0);
    proves::SenseDretLectura sense;
#endif
    mesurar_obertes(
        u"Neteja controlada"_s, [&] { obrir_neteja_temporals_controlada(pare.get()); },
        [] {
            QWidget* n = visible_amb_titol(u"Vardel - Neteja controlada de temporals"_s);
            if (n == nullptr) return false;
            for (QPushButton* b : n->findChildren<QPushButton*>()) {
                if (b->text() == u"NETEJAR SELECCIONATS"_s) return b->isEnabled();
            }
            return false;
        });
#ifndef _WIN32
    ::chmod(u8(windows + u"/Temp"_s).c_str(), 0755);
#endif
}

// Drivers, printers and virtual memory, each filled with what Windows lists, opened as the
// module room's buttons and the quick solutions' name open them.
TEST_F(PantallaPetita, ControladorsImpressoresIMemoriaVirtualPlenes) {
    ps.respondre_fixture("Win32_PnPSignedDriver", u"inventory/controladors.json");
    ps.respondre_fixture("Win32_Printer", u"inventory/impressores.json");
    ps.respondre_fixture("Win32_PageFileUsage", u"inventory/fitxers_paginacio.json");
    const auto boto_sala = [](const QString& text) -> std::function<void(QWidget*)> {
        for (const ModulSala& m : moduls_sala_vardel()) {
            if (m.text == text) return m.obrir;
        }
        return {};
    };
    const auto per_nom = obridor_per_nom(u"obrir_impressores_windows"_s);
    ASSERT_TRUE(per_nom.has_value());
    const std::vector<std::tuple<QString, std::function<void(QWidget*)>, int>> casos{
        {u"Controladors Windows"_s, boto_sala(u"Controladors"_s), 8},
        {u"Impressores"_s, boto_sala(u"Impressores"_s), 6},
        {u"Impressores"_s, *per_nom, 6},
        {u"Memòria virtual"_s, boto_sala(u"Memòria virtual"_s), 2},
    };
    for (const auto& [titol, obrir, files] : casos) {
        ASSERT_TRUE(obrir) << titol.toStdString();
        FinestraModul* llegida = nullptr;
        mesurar_obertes(
            titol, [&, obrir = obrir] { obrir(pare.get()); },
            [&, titol = titol, n = files] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* f = dynamic_cast<FinestraModul*>(w);
                    if (f != nullptr && f->isVisible() && f->windowTitle().endsWith(titol) && !f->ocupat())
                        llegida = f;
                }
                return llegida != nullptr && llegida->taula()->nombre_files() == n;
            });
        EXPECT_TRUE(caixes.empty()) << titol.toStdString();
    }
}

TEST_F(PantallaPetita, FinestresDIntegritatAmbUnRegistre) {
    proves::MaquinaSfc m;
    m.escriure_log(u"health/cbs_abans_reparacio.log"_s);
    m.processos.respondre = [&](const plataforma::PeticioProces& p) {
        if (p.args.size() >= 2 && p.args[1] == "/scannow")
            return proves::acabat(0, proves::fixture(u"health/sfc_scannow_reparat_en_utf16le.txt"_s));
        if (p.args.size() >= 2 && p.args[1] == "/verifyonly") {
            m.afegir_log(u"health/cbs_verificacio_neta.log"_s);
            return proves::acabat(0, proves::fixture(u"health/sfc_verifyonly_net_en_utf16le.txt"_s));
        }
        return proves::acabat(0, proves::fixture(u"health/dism_checkhealth_reparable_en.txt"_s));
    };

    mesurar_obertes(u"Integritat"_s, [&] {
        obrir_integritat_windows(pare.get());
        visible_amb_nom(u"integritat_windows"_s)->findChild<QPushButton*>(u"comprovar_DISM"_s)->click();
    });
    caixes.respondre(true);  // the repair's confirmation
    mesurar_obertes(u"Reparació SFC"_s, [&] {
        obrir_reparacio_sfc_controlada(pare.get());
        visible_amb_nom(u"reparacio_sfc"_s)->findChild<QPushButton*>(u"comencar"_s)->click();
    });

    m.escriure_log(u"health/cbs_dues_passades.log"_s);
    const auto llegida = &cap_modul_llegint;
    mesurar_obertes(
        u"CBS [SR]"_s, [&] { obrir_cbs_sfc_windows(pare.get()); }, llegida);
    const LecturaCbsSr lectura = llegir_cbs_sfc_windows();
    ASSERT_FALSE(lectura.analysis.groups.empty());
    mesurar_obertes(
        u"CBS complet"_s, [&] { obrir_cbs_complet_sfc(pare.get(), lectura.analysis.groups); }, llegida);
}

// Remote access, with its report filled by what Windows tells and the sessions quser lists.
TEST_F(PantallaPetita, AccesRemotPle) {
    ps.respondre_fixture("Win32_TerminalServiceSetting", u"netsec/acces_remot.json");
    ps.respondre_eina("quser.exe", proves::acabat(0, proves::fixture(u"netsec/quser.txt")));
    mesurar_obertes(
        u"Accés remot"_s, [&] { obrir_acces_remot_windows(pare.get()); },
        [] {
            auto* f = qobject_cast<FinestraModul*>(visible_amb_titol(u"Vardel - Accés remot"_s));
            return f != nullptr && !f->ocupat();
        });
    EXPECT_TRUE(caixes.empty());
}

// Local users as after a reading.
TEST_F(PantallaPetita, UsuarisLocalsPle) {
    ps.respondre_fixture("Get-LocalUser", u"netsec/usuaris_locals.json");
    ps.entorn.variables["USERNAME"] = "captain";
    mesurar_obertes(u"Usuaris locals"_s, [&] { obrir_usuaris_windows(pare.get()); }, &cap_modul_llegint);
    EXPECT_TRUE(caixes.empty());
}

// Windows activation with both answers of the activation script.
TEST_F(PantallaPetita, ActivacioWindowsPle) {
    proves::EinaPerArgument eines(ps);
    eines.respondre("cscript.exe", "/xpr", proves::acabat(0, proves::fixture(u"netsec/slmgr_xpr_en.txt")));
    eines.respondre("cscript.exe", "/dli", proves::acabat(0, proves::fixture(u"netsec/slmgr_dli_en.txt")));
    mesurar_obertes(u"Activació Windows"_s, [&] { obrir_activacio_windows(pare.get()); }, &cap_modul_llegint);
    EXPECT_TRUE(caixes.empty());
}

// Time synchronisation with its report filled by every w32tm query.
TEST_F(PantallaPetita, HoraSincronitzacioPle) {
    proves::EinaPerArgument eines(ps);
    ps.respondre("W32Time", proves::acabat(0, R"({"TimeZoneId":"Romance Standard Time","TimeZoneName":"(UTC+01:00) Brussels, Copenhagen, Madrid, Paris","BaseUtcOffset":"01:00:00","ServiceStatus":"Stopped","ServiceStartType":"Manual"})"));
    for (const char* opcio : {"source", "status", "configuration", "peers"}) {
        eines.respondre("w32tm.exe", std::string("/") + opcio,
                        proves::acabat(0, proves::fixture(u"netsec/w32tm_"_s + QString::fromLatin1(opcio) + u"_en.txt"_s)));
    }
    mesurar_obertes(u"Hora i sincronització"_s, [&] { obrir_hora_sincronitzacio(pare.get()); }, &cap_modul_llegint);
    EXPECT_TRUE(caixes.empty());
}

// Time synchronisation as Wine or a stopped Windows Time leaves it: the zone unread and every
// w32tm query refused alike. The status line still says it whole, each reason once.
TEST_F(PantallaPetita, HoraSincronitzacioLecturaParcial) {
    ps.respondre("W32Time",
                 proves::acabat(1, "", "Get-Service : Cannot find any service with service name 'W32Time'."));
    ps.respondre_eina("w32tm.exe",
                      proves::no_iniciat("El sistema no pot trobar el fitxer especificat. (0x80070002)"));
    const std::vector<QWidget*> noves = finestres_noves([&] { obrir_hora_sincronitzacio(pare.get()); });
    ASSERT_EQ(noves.size(), 1u);
    ASSERT_TRUE(esperar_que(&cap_modul_llegint));
    esperar_treballs();
    assentar();
    comprovar_finestra(noves.front(), u"Hora i sincronització, lectura parcial"_s);
    auto* f = qobject_cast<FinestraModul*>(noves.front());
    ASSERT_NE(f, nullptr);
    auto* estat = dynamic_cast<EtiquetaEstat*>(f->etiqueta_estat());
    ASSERT_NE(estat, nullptr);
    EXPECT_TRUE(estat->text().contains(u"w32tm.exe"_s)) << estat->text().toStdString();
    EXPECT_EQ(estat->text_mostrat(), estat->text());
    tancar_totes(noves);
}

// The network windows filled: adapters from a reading, every step of a connection test from
// fake probes, and sockets from a fake facility.
TEST_F(PantallaPetita, FinestresDeXarxaAmbFiles) {
    ps.respondre_fixture("Get-NetAdapter -IncludeHidden", u"netsec/xarxa_adaptadors.json");
    const auto llegida = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* f = dynamic_cast<FinestraModul*>(w);
            if (f != nullptr && f->isVisible() && f->ocupat()) return false;
        }
        return true;
    };
    mesurar_obertes(u"Xarxa"_s, [&] { obrir_xarxa_windows(pare.get()); }, llegida);

    AdaptadorXarxa principal;
    principal.name = u"Wi-Fi"_s;
    principal.ipv4 = u"192.168.1.130"_s;
    principal.gateway = u"192.168.1.1"_s;
    principal.dns = u"192.168.1.1, 8.8.8.8"_s;
    const SondesConnexio sondes{
        [](const QString& ip) { return RespostaSonda{true, ip + u" respon."_s}; },
        [](const QString& nom) {
            return RespostaSonda{true, nom + u" resol a 13.107.4.52, 2620:1ec:c11::200, 13.107.4.53."_s};
        },
        [] {
            return RespostaSonda{false, u"No s'ha pogut obrir connexió TCP exterior: 1.1.1.1:443 (Connection timed out) · "
                                        u"8.8.8.8:443 (Connection timed out)"_s};
        }};
    mesurar_obertes(u"Prova de connexió"_s, [&] { obrir_prova_connexio_vardel(pare.get(), principal, sondes); });

    class Sockets : public plataforma::SistemaInfo {
    public:
        plataforma::LecturaSistema<std::vector<plataforma::SocketXarxa>> sockets_xarxa() const override {
            std::vector<plataforma::SocketXarxa> v;
            for (int i = 0; i < 40; ++i) {
                plataforma::SocketXarxa s;
                s.tcp = i % 3 != 0;
                s.ipv6 = i % 4 == 0;
                s.local = {s.ipv6 ? "2a02:9130:1c4:1a2b:8d5e:3f21:aa10:5" : "192.168.1.130",
                           static_cast<std::uint16_t>(50000 + i)};
                if (s.tcp) s.remot = plataforma::ExtremSocket{s.ipv6 ? "2a00:1450:4003:80f::200e" : "142.250.184.4", 443};
                s.estat = s.tcp ? (i % 2 ? "ESTABLISHED" : "TIME_WAIT") : "NONE";
                if (i % 5 != 0) s.pid = static_cast<std::uint32_t>(1000 + i % 7);
                v.push_back(s);
            }
            return {v, {}};
        }
        plataforma::LecturaSistema<std::string> nom_proces(std::uint32_t pid) const override {
            return {pid % 2 ? std::string("msedgewebview2.exe") : std::string("svchost.exe"), {}};
        }
    } sockets;
    plataforma::Substitucio<plataforma::SistemaInfo> s(sockets);
    mesurar_obertes(u"Connexions i ports"_s, [&] { obrir_connexions_ports(pare.get()); }, llegida);
}

// The security windows, filled, as the module room's buttons open them.
TEST_F(PantallaPetita, SeguretatPlena) {
    ps.respondre_fixture("Confirm-SecureBootUEFI", u"netsec/tpm_preparat.json");
    ps.respondre_fixture("Get-MpPreference", u"netsec/exclusions.json");
    ps.respondre_fixture("root/SecurityCenter2", u"netsec/seguretat_defender_actiu.json");
    ps.respondre_fixture("Get-MpThreatDetection", u"netsec/amenaces.json");
    ps.respondre_fixture("Get-BitLockerVolume", u"netsec/bitlocker_volums.json");
    ps.respondre_fixture("Get-WinEvent", u"netsec/bitlocker_esdeveniments.json");
    ps.entorn.administrador = true;
    const std::vector<std::tuple<QString, QString, int>> casos{
        {u"TPM i Arrencada segura"_s, u"TPM / Secure Boot"_s, 7},
        {u"Exclusions Defender"_s, u"Exclusions Defender"_s, 4},
        {u"Seguretat Windows"_s, u"Seguretat"_s, 6},
        {u"Amenaces Defender"_s, u"Amenaces"_s, 4},
        {u"BitLocker"_s, u"BitLocker / xifrat"_s, 4},
    };
    for (const auto& [titol, boto, files] : casos) {
        std::function<void(QWidget*)> obrir;
        for (const ModulSala& m : moduls_sala_vardel()) {
            if (m.text == boto) obrir = m.obrir;
        }
        ASSERT_TRUE(obrir) << boto.toStdString();
        mesurar_obertes(
            titol, [&] { obrir(pare.get()); },
            [&, titol = titol, n = files] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* f = dynamic_cast<FinestraModul*>(w);
                    if (f != nullptr && f->isVisible() && f->windowTitle().endsWith(titol) && !f->ocupat())
                        return f->taula()->nombre_files() == n;
                }
                return false;
            });
        EXPECT_TRUE(caixes.empty()) << titol.toStdString();
    }
}

TEST_F(PantallaPetita, ComparticionsDnsITallafocAmbFiles) {
    ps.respondre_fixture("Get-SmbShare", u"netsec/comparticions_smb.json");
    ps.respondre_fixture("Get-DnsClientCache", u"netsec/dns.json");
    ps.respondre_fixture("Get-NetFirewallRule", u"netsec/regles_tallafoc.json");
    const QDir windows(temporal.filePath(u"Windows"_s));
    ASSERT_TRUE(QDir().mkpath(windows.filePath(u"System32/drivers/etc"_s)));
    ASSERT_TRUE(QFile::copy(proves::ruta_fixture(u"netsec/hosts_bloqueig.txt"),
                            windows.filePath(u"System32/drivers/etc/hosts"_s)));
    ps.entorn.variables["SystemRoot"] = u8(windows.path());
    const auto llegida = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* f = dynamic_cast<FinestraModul*>(w);
            if (f != nullptr && f->isVisible() && (f->ocupat() || f->taula()->nombre_files() == 0)) return false;
        }
        return true;
    };
    mesurar_obertes(u"Comparticions"_s, [&] { obrir_comparticions_windows(pare.get()); }, llegida);
    mesurar_obertes(u"DNS i HOSTS"_s, [&] { obrir_dns_hosts(pare.get()); }, llegida);
    mesurar_obertes(u"Regles tallafoc"_s, [&] { obrir_regles_tallafoc(pare.get()); }, llegida);
}

// A laptop as the battery window reads it besides Win32_Battery (which each test answers): 63 %
// on battery, an hour and a half left, and powercfg's worn report, plan and sleep states; its
// report written under `carpeta`.
struct EnergiaPortatil {
    proves::SistemaBateriaFals sistema;
    proves::TempFals temp;
    proves::PowercfgFals powercfg;
    plataforma::Substitucio<plataforma::SistemaInfo> s_sistema{sistema};
    plataforma::Substitucio<plataforma::TempUsuari> s_temp{temp};

    EnergiaPortatil(proves::PowerShellFals& ps, const QString& carpeta) {
        sistema.lectura.valor = plataforma::Bateria{63, false, 5400};
        temp.carpeta = u8(carpeta);
        powercfg.informe = proves::fixture(u"inventory/batteryreport_desgastada.xml"_s);
        powercfg.pla = proves::fixture(u"inventory/powercfg_getactivescheme_ca_cp850.txt"_s);
        powercfg.estats = proves::fixture(u"inventory/powercfg_a_ca_cp850.txt"_s);
        powercfg.instal_lar(ps);
    }
};

// The inventory windows filled as after a reading on a laptop.
TEST_F(PantallaPetita, FinestresDInventariAmbUnaLectura) {
    ps.respondre_fixture("Get-ScheduledTask", u"inventory/tasques.json"_s);
    ps.respondre_fixture("Win32_VideoController", u"inventory/maquinari_portatil.json"_s);
    ps.respondre_fixture("Win32_Battery", u"inventory/bateria_wmi_portatil.json"_s);
    const EnergiaPortatil energia(ps, temporal.path());
    proves::RegistreProgramesFals registre;
    for (int i = 0; i < 40; ++i) {
        registre.arees[i % 2 == 0 ? "HKLM 64" : "HKLM 32"].push_back(
            {"{Programa-" + std::to_string(i) + "}",
             {{"DisplayName", proves::valor_sz("Programa amb un nom força llarg número " + std::to_string(i % 30))},
              {"DisplayVersion", proves::valor_sz("1.0." + std::to_string(i % 30))},
              {"Publisher", proves::valor_sz(i % 7 == 0 ? "" : "Editor de programari S.L.")},
              {"EstimatedSize", proves::valor_dword(static_cast<std::uint64_t>(i) * 90000)},
              {"InstallDate", proves::valor_sz("202312" + std::to_string(10 + i % 20))}}});
    }
    plataforma::Substitucio<plataforma::Registre> s3{registre};

    mesurar_obertes(u"Bateria i energia"_s, [&] { obrir_bateria_energia(pare.get()); }, &cap_modul_llegint);
    mesurar_obertes(u"Programes instal·lats"_s, [&] { obrir_programes_instal_lats(pare.get()); }, &cap_modul_llegint);
    mesurar_obertes(u"Maquinari"_s, [&] { obrir_maquinari_windows(pare.get()); }, &cap_modul_llegint);
    mesurar_obertes(u"Tasques programades"_s, [&] { obrir_tasques_programades_windows(pare.get()); },
                    &cap_modul_llegint);
}
// Processes and services, devices and USB: both tabs of each, filled as after a reading.
TEST_F(PantallaPetita, FinestresDeProcessosIDispositiusAmbFiles) {
    proves::ProcessosServeisFals sistema(false);
    sistema.afegir(0, "System Idle Process", 0, proves::segona(3.0, 8192));
    for (std::uint32_t i = 0; i < 40; ++i) {
        auto d = proves::segona(0.01 * i, (100ULL + 40 * i) << 20);
        d.usuari = "ESCRIPTORI-LLARG\\usuari_amb_un_nom_llarg";
        d.executable = "C:\\Users\\usuari\\AppData\\Local\\Programs\\eina_" + std::to_string(i) + ".exe";
        d.estat = "running";
        sistema.afegir(1000 + i, "proces_amb_un_nom_bastant_llarg_" + std::to_string(i) + ".exe", 0, d);
    }
    sistema.serveis_llista = proves::serveis_de_fixture(u"inventory/serveis_scm.json");
    ps.respondre_fixture("Get-PnpDevice -PresentOnly", u"inventory/dispositius.json");
    ps.respondre_fixture("Win32_DiskDrive", u"inventory/discs_usb.json");
    const auto llegida = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* f = dynamic_cast<FinestraModul*>(w);
            if (f != nullptr && f->isVisible() && f->ocupat()) return false;
        }
        return true;
    };
    mesurar_obertes(u"Processos i serveis"_s, [&] { obrir_processos_serveis(pare.get()); }, llegida);
    mesurar_obertes(u"Dispositius i USB"_s, [&] { obrir_dispositius_usb(pare.get()); }, llegida);
}


// The quick solutions' guides: the browser-data window with three browsers found, and the
// what-can-I-delete guide.
TEST_F(PantallaPetita, GuiesDeSolucionsRapides) {
    const QDir programes(temporal.filePath(u"Program Files"_s));
    for (const QString& exe : {u"Microsoft/Edge/Application/msedge.exe"_s, u"Google/Chrome/Application/chrome.exe"_s,
                               u"Mozilla Firefox/firefox.exe"_s}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(programes.filePath(exe)).absolutePath()));
        escriure(programes.filePath(exe), 10);
    }
    ps.entorn.variables["ProgramFiles"] = u8(programes.path());
    mesurar_obertes(u"Cookies i dades del navegador"_s, [&] { obrir_cookies_navegadors_vardel(pare.get()); });
    mesurar_obertes(u"Què puc esborrar sense por?"_s, [&] { obrir_que_puc_esborrar_vardel(pare.get()); });
}


// "Què et passa?" after a check: a long opinion and a detail of many lines.
TEST_F(PantallaPetita, SolucionsRapidesAmbUnaComprovacio) {
    QPointer<FinestraSolucionsRapides> f;
    mesurar_obertes(
        u"Solucions ràpides"_s,
        [&] {
            f = new FinestraSolucionsRapides(pare.get(), [](const QString&) {
                QStringList detall;
                for (int i = 0; i < 30; ++i) detall.append(u"Línia %1 del que Vardel ha mirat."_s.arg(i));
                return OpinioSolucio{u"VIGILAR"_s,
                                     u"Aquí sí que miraria Processos / serveis abans de tocar res: CPU alta (91%), "
                                     u"RAM molt carregada (95%), poc espai lliure (9.8 GB)."_s,
                                     detall.join(u'\n')};
            });
            f->show();
            f->select_issue(u"pc_lent"_s);
            f->check_now();
        },
        [&] { return f && !f->ocupat(); });
}

// "No se sent res" when sc.exe printed nothing and ended with code 1: no state, so no finding
// that the audio service is not running; the window says the check could not be made.
TEST_F(PantallaPetita, SolucionsRapidesSenseEstatDelServeiNoJutgen) {
    ps.respondre_eina("sc.exe", proves::acabat(1, ""));
    QPointer<FinestraSolucionsRapides> f = new FinestraSolucionsRapides(pare.get());
    f->show();
    f->select_issue(u"audio"_s);
    f->check_now();
    ASSERT_TRUE(esperar_que([&] { return f && !f->ocupat(); }));
    esperar_treballs();
    EXPECT_EQ(f->criteri()->text(), u"INFO INCOMPLETA"_s);
    EXPECT_TRUE(f->opinio()->text().startsWith(u"No he pogut comprovar el servei d'àudio"_s))
        << f->opinio()->text().toStdString();
    EXPECT_FALSE(f->opinio()->text().contains(u"no el veu en execució"_s));
    EXPECT_EQ(ps.crides("sc.exe"), 1);
    comprovar_finestra(f, u"Solucions ràpides, sc sense resposta"_s);
    f->close();
}

// "Què et passa?" with every problem in turn, maximised and at its least width as high as the work
// area (a window manager that does not maximise it, the user narrowing it): its deep-window and
// settings buttons whole beside "COMPROVAR ARA" and "AQUESTA SOLUCIÓ HA FUNCIONAT", and the
// catalogue's buttons whole in their list. At the least width only widths are measured: there the
// panels' wrapped texts ask the height of their preferred size, which the detail box gives up.
TEST_F(PantallaPetita, SolucionsRapidesAmbCadaProblema) {
    auto* f = new FinestraSolucionsRapides(pare.get(), [](const QString&) { return OpinioSolucio{}; });
    const QPointer<FinestraSolucionsRapides> viva(f);
    f->show();
    comprovar_finestra(f, u"Solucions ràpides"_s);
    ASSERT_NE(f->screen(), nullptr);
    const auto amplada_minima = [&] {
        f->showNormal();
        const QSize mida(f->minimumWidth(), f->screen()->availableGeometry().height());
        f->resize(mida);
        ASSERT_TRUE(esperar_que([&] { return !f->isMaximized() && f->size() == mida; }, 2000))
            << f->width() << "x" << f->height() << " for " << mida.width() << "x" << mida.height();
    };
    struct Mida {
        QString nom;
        std::function<void()> posar;
        bool alcades;
    };
    const std::vector<Mida> mides{
        {u"maximitzada"_s, [] {}, true},
        {u"a l'amplada mínima"_s, amplada_minima, false},
    };
    for (const auto& [mida, posar, alcades] : mides) {
        ASSERT_NO_FATAL_FAILURE(posar());
        for (const ProblemaQuotidia& p : SOLUCIONS_RAPIDES_VARDEL) {
            f->select_issue(qs(p.id));
            assentar();
            const QString nom = u"Solucions ràpides "_s + mida + u" · "_s + qs(p.id);
            SCOPED_TRACE(nom.toStdString());
            EXPECT_GT(comprovar_contingut(f, nom, alcades), 0);
            comprovar_amplada(f, nom);
        }
        // The catalogue never scrolls across: every problem's button whole in sight from side to side.
        for (QPushButton* b : f->botons_problemes()) {
            QWidget* p = b->parentWidget();
            while (p != nullptr && qobject_cast<QScrollArea*>(p) == nullptr) p = p->parentWidget();
            ASSERT_NE(p, nullptr) << b->text().toStdString();
            const QWidget* vista = static_cast<QScrollArea*>(p)->viewport();
            const int x = b->mapTo(vista, QPoint(0, 0)).x();
            EXPECT_TRUE(x >= 0 && x + b->width() <= vista->width())
                << mida.toStdString() << ": «" << b->text().toStdString() << "» from " << x << " to "
                << x + b->width() << " in a list " << vista->width() << " wide";
        }
        capturar(f, u"Solucions ràpides "_s + mida);
    }
    if (viva) viva->close();
}

// A reading that failed, or read only a part, says so in the user's words: its status line never
// reads as a finished reading, names no field of the reader, and the line under the table says
// the same. Each window measured as it is then.
// The one module window `obrir` opens, once its reading has ended, measured; null (and a failure)
// when it opened none or several.
FinestraModul* modul_llegit(const QString& nom, const std::function<void()>& obrir) {
    const std::vector<QWidget*> noves = finestres_noves(obrir);
    EXPECT_EQ(noves.size(), 1u) << nom.toStdString();
    if (noves.size() != 1u) return nullptr;
    EXPECT_TRUE(esperar_que(&cap_modul_llegint)) << nom.toStdString();
    esperar_treballs();
    assentar();
    comprovar_finestra(noves.front(), nom);
    return qobject_cast<FinestraModul*>(noves.front());
}

// A registry that refuses every question, as one the process has no right to read.
class RegistreQueRefusa : public plataforma::Registre {
public:
    std::string no_disponible() const override { return "Accés denegat al registre."; }
    plataforma::ResultatRegistre<bool> existeix_clau(plataforma::ArrelRegistre, const std::string&) const override {
        return {std::nullopt, refus()};
    }
    plataforma::ResultatRegistre<plataforma::ValorRegistre> llegir_valor(plataforma::ArrelRegistre,
                                                                         const std::string&,
                                                                         const std::string&) const override {
        return {std::nullopt, refus()};
    }
    plataforma::ResultatRegistre<std::vector<std::string>> subclaus(plataforma::ArrelRegistre,
                                                                    const std::string&) const override {
        return {std::nullopt, refus()};
    }
    plataforma::ResultatRegistre<std::vector<std::string>> subclaus_vista(plataforma::ArrelRegistre,
                                                                          const std::string&,
                                                                          plataforma::VistaRegistre) const override {
        return {std::nullopt, refus()};
    }
    plataforma::ResultatRegistre<std::vector<plataforma::ValorAmbNom>> valors_clau(
        plataforma::ArrelRegistre, const std::string&, plataforma::VistaRegistre) const override {
        return {std::nullopt, refus()};
    }

private:
    static plataforma::ErrorRegistre refus() { return {5, "Accés denegat.", true}; }
};

const QString SENSE_RESPOSTA = u"powershell.exe ha acabat sense cap resposta: no ha executat la lectura."_s;

TEST_F(PantallaPetita, LecturesFalladesOParcialsHoDiuen) {
    proves::EinaPerArgument eines(ps);
    const auto llegida = &modul_llegit;
    const QString& sense_resposta = SENSE_RESPOSTA;

    // Time: the zone unread and every w32tm query refused alike: nothing read. The reason once,
    // after the readings it stopped, on the line and in the report.
    ps.respondre("W32Time",
                 proves::acabat(1, "", "Get-Service : Cannot find any service with service name 'W32Time'."));
    ps.respondre_eina("w32tm.exe", proves::no_iniciat("El sistema no pot trobar el fitxer especificat. (0x80070002)"));
    {
        FinestraModul* f = llegida(u"Hora i sincronització, lectura parcial"_s, [&] { obrir_hora_sincronitzacio(pare.get()); });
        ASSERT_NE(f, nullptr);
        const QString estat = f->etiqueta_estat()->text();
        const QString parts = u"L'origen, l'estat, la configuració i els servidors de l'hora: No s'ha pogut iniciar "
                              u"w32tm.exe: El sistema no pot trobar el fitxer especificat. (0x80070002)"_s;
        EXPECT_EQ(estat, PREFIX_RES_LLEGIT + u"Get-Service : Cannot find any service with service name 'W32Time'. · "_s + parts)
            << estat.toStdString();
        auto* informe = f->findChild<QPlainTextEdit*>();
        ASSERT_NE(informe, nullptr);
        EXPECT_EQ(informe->toPlainText().count(u"w32tm.exe: El sistema"_s), 1) << informe->toPlainText().toStdString();
        EXPECT_TRUE(informe->toPlainText().contains(u"ERRORS DE LECTURA:\n"_s)) << informe->toPlainText().toStdString();
        for (const QString& camp : {u"source"_s, u"status_raw"_s, u"configuration_raw"_s, u"peers_raw"_s}) {
            EXPECT_FALSE(estat.contains(camp)) << camp.toStdString();
            EXPECT_FALSE(informe->toPlainText().contains(camp + u": "_s)) << camp.toStdString();
        }
        f->close();
    }

    // Activation: the licensing class lists no Windows product with a key, and slmgr answers in
    // words no rule knows (a German Windows), or not at all; the registry refused too, so none at
    // all read nothing.
    ps.respondre("SoftwareLicensingProduct", proves::acabat(0, R"({"Products":[],"Error":null})"));
    const std::vector<std::pair<std::string, QString>> activacio{
        {"Name: Windows(R), Professional edition\r\nLizenzstatus: Lizenziert\r\n",
         u"Lectura parcial · Vardel no ha pogut interpretar l'estat d'activació que ha retornat Windows."_s},
        {"", PREFIX_RES_LLEGIT + u"Windows no ha retornat cap estat d'activació."_s},
    };
    RegistreQueRefusa registre;
    std::optional<plataforma::Substitucio<plataforma::Registre>> amb_registre(std::in_place, registre);
    for (const auto& [resposta, esperat] : activacio) {
        eines.respondre("cscript.exe", "/xpr", proves::acabat(0, resposta));
        eines.respondre("cscript.exe", "/dli", proves::acabat(0, resposta));
        FinestraModul* f = llegida(u"Activació Windows, sense estat"_s, [&] { obrir_activacio_windows(pare.get()); });
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->targeta(0)->valor()->text(), u"No s'ha pogut interpretar"_s);
        EXPECT_EQ(f->etiqueta_estat()->text(), esperat);
        f->close();
    }
    amb_registre.reset();

    // Security when PowerShell printed nothing: nothing was read, not even a part.
    ps.respondre("root/SecurityCenter2", proves::acabat(0, ""));
    {
        FinestraModul* f = llegida(u"Seguretat Windows, sense resposta"_s, [&] { obrir_seguretat_windows(pare.get()); });
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->etiqueta_estat()->text(), PREFIX_RES_LLEGIT + sense_resposta);
        f->close();
    }

    // The network unread: the status line and the line under the empty table agree.
    ps.respondre("Get-NetAdapter -IncludeHidden", proves::acabat(0, ""));
    {
        FinestraModul* f = llegida(u"Xarxa, no llegida"_s, [&] { obrir_xarxa_windows(pare.get()); });
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->etiqueta_estat()->text(), u"No s'ha pogut llegir la xarxa. · "_s + sense_resposta);
        EXPECT_EQ(f->etiqueta_seleccio()->text(), u"No s'ha pogut llegir la xarxa; el motiu és a la línia d'estat."_s);
        EXPECT_EQ(f->taula()->nombre_files(), 0);
        f->close();
    }

    // Hardware: an answer of another shape reads nothing, as nothing printed or no PowerShell.
    const std::vector<std::pair<plataforma::ResultatProces, QString>> maquinari{
        {proves::acabat(0, "\"Win32_ComputerSystem\"\r\n"),
         PREFIX_RES_LLEGIT + u"Windows ha retornat un format de maquinari inesperat."_s},
        {proves::acabat(0, ""), PREFIX_RES_LLEGIT + sense_resposta},
        {proves::acabat(0, "null\r\n"), PREFIX_RES_LLEGIT + sense_resposta},
        {proves::no_iniciat("El sistema no pot trobar el fitxer especificat."),
         PREFIX_RES_LLEGIT + u"No s'ha pogut iniciar powershell.exe: El sistema no pot trobar el fitxer especificat."_s},
    };
    for (const auto& [resposta, esperat] : maquinari) {
        ps.respondre("Win32_VideoController", resposta);
        FinestraModul* f = llegida(u"Maquinari, sense dades"_s, [&] { obrir_maquinari_windows(pare.get()); });
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->etiqueta_estat()->text(), esperat);
        f->close();
    }
}

// Every script and console tool ends with code 0 and prints nothing, as a stand-in powershell.exe
// does, and the registry refuses: each of these windows read nothing, and its status line says so
// and why, never as a partial reading. The reason both queries of Devices and BitLocker share is
// said once.
TEST_F(PantallaPetita, LecturesQueNoHanLlegitResHoDiuen) {
    ps.entorn.administrador = true;
    ps.sense_resposta = proves::acabat(0, "");
    RegistreQueRefusa registre;
    const plataforma::Substitucio<plataforma::Registre> amb_registre(registre);
    const struct {
        QString nom;
        std::function<void(QWidget*)> obrir;
    } finestres[] = {
        {u"Activació Windows"_s, &obrir_activacio_windows},
        {u"Actualitzacions Windows"_s, [](QWidget* p) { obrir_actualitzacions_windows(p); }},
        {u"Amenaces Defender"_s, &obrir_amenaces_defender_windows},
        {u"Usuaris locals"_s, &obrir_usuaris_windows},
        {u"Comparticions"_s, &obrir_comparticions_windows},
        {u"Restauració del sistema"_s, &obrir_restauracio_windows},
        {u"Controladors"_s, &obrir_controladors_windows},
        {u"Seguretat Windows"_s, &obrir_seguretat_windows},
        {u"Tallafoc"_s, &obrir_regles_tallafoc},
        {u"Tasques programades"_s, &obrir_tasques_programades_windows},
        {u"Impressores"_s, &obrir_impressores_windows},
        {u"Programes instal·lats"_s, &obrir_programes_instal_lats},
        {u"Maquinari"_s, &obrir_maquinari_windows},
        {u"TPM i Secure Boot"_s, &obrir_tpm_secureboot},
        {u"Exclusions Defender"_s, &obrir_exclusions_defender},
        {u"Accés remot"_s, &obrir_acces_remot_windows},
        {u"BitLocker"_s, [](QWidget* p) { obrir_bitlocker_windows(p); }},
        {u"Dispositius i USB"_s, &obrir_dispositius_usb},
    };
    for (const auto& [nom, obrir] : finestres) {
        FinestraModul* f = modul_llegit(nom + u", sense resposta"_s, [&] { obrir(pare.get()); });
        ASSERT_NE(f, nullptr) << nom.toStdString();
        const QString estat = f->etiqueta_estat()->text();
        EXPECT_TRUE(estat.startsWith(PREFIX_RES_LLEGIT)) << nom.toStdString() << ": " << estat.toStdString();
        EXPECT_FALSE(estat.contains(u"parcial"_s)) << nom.toStdString() << ": " << estat.toStdString();
        EXPECT_LE(estat.count(SENSE_RESPOSTA), 1) << nom.toStdString() << ": " << estat.toStdString();
        f->close();
        esperar_treballs();
    }
}

// Battery and energy with every source read but Win32_Battery, whose PowerShell printed nothing:
// no "no battery" and no finished reading.
TEST_F(PantallaPetita, BateriaAmbWmiSenseResposta) {
    ps.respondre("Win32_Battery", proves::acabat(0, ""));
    const EnergiaPortatil energia(ps, temporal.path());
    FinestraModul* f = modul_llegit(u"Bateria i energia, WMI sense resposta"_s, [&] { obrir_bateria_energia(pare.get()); });
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura parcial · WMI bateria: "_s + SENSE_RESPOSTA);
    f->close();
}

}  // namespace
}  // namespace vardel
