// Every window of the program on a 1366×768 laptop screen: nothing it shows is squeezed below
// the size its content needs (the text of a card drawn over the next, a title's accents cut
// off, a table with no room for its rows). Run by the CTest entry core_1366x768, whose
// offscreen screen has that size; elsewhere it is skipped.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <functional>
#include <memory>

#include "comu/finestra_modul.h"
#include "comu/politica_finestres.h"
#include "comu/taula_vardel.h"
#include "comu/text.h"
#include "core/finestres_imatge.h"
#include "core/login_vardel.h"
#include "core/obridors.h"
#include "core/sala_moduls.h"
#include "core/targetes_unitat.h"
#include "core/vardel_app.h"
#include "space/analitzador_espai_finestra.h"
#include "space/obridors.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/powershell_fals.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::esperar_que;
using proves::esperar_treballs;

constexpr QSize PANTALLA{1366, 768};

void assentar() {
    for (int i = 0; i < 6; ++i) proves::processar_esdeveniments();
}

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

// Policy, layout, then every visible card, panel, label, button and table of `finestra`.
void comprovar_finestra(QWidget* finestra, const QString& nom) {
    SCOPED_TRACE(nom.toStdString());
    preparar_finestra_vardel(finestra);
    assentar();
    EXPECT_LE(finestra->width(), PANTALLA.width()) << nom.toStdString();
    EXPECT_LE(finestra->height(), PANTALLA.height()) << nom.toStdString();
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
        EXPECT_GE(w->height(), minim.height()) << nom.toStdString() << ": " << descriure(w).toStdString()
                                               << " is " << w->height() << " high, needs " << minim.height();
        // Columns that do not fit are reached by scrolling across.
        if (auto* vista = qobject_cast<QTreeView*>(w)) {
            if (vista->header()->length() > vista->viewport()->width() + 1) {
                EXPECT_NE(vista->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff)
                    << nom.toStdString() << ": " << descriure(w).toStdString();
                EXPECT_GT(vista->horizontalScrollBar()->maximum(), 0)
                    << nom.toStdString() << ": " << descriure(w).toStdString();
            }
        }
    }
    EXPECT_GT(mirats, 0) << nom.toStdString();
}

// The windows a call leaves open.
std::vector<QWidget*> finestres_noves(const std::function<void()>& obrir) {
    const QWidgetList abans = QApplication::topLevelWidgets();
    obrir();
    assentar();
    std::vector<QWidget*> noves;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!abans.contains(w) && w->isVisible()) noves.push_back(w);
    }
    return noves;
}

void tancar_totes(const std::vector<QWidget*>& finestres) {
    for (QWidget* w : finestres) {
        const QPointer<QWidget> viva(w);
        if (viva) viva->close();
    }
    esperar_treballs();
    assentar();
}

class PantallaPetita : public ::testing::Test {
protected:
    void SetUp() override {
        QScreen* pantalla = QGuiApplication::primaryScreen();
        if (pantalla == nullptr || pantalla->geometry().size() != PANTALLA)
            GTEST_SKIP() << "run by the CTest entry core_1366x768 on a 1366x768 offscreen screen";
        ASSERT_TRUE(temporal.isValid());
        caixes.respondre_sempre(false);
        ps.entorn.variables["LOCALAPPDATA"] = u8(temporal.path());
        ps.entorn.variables["HOME"] = u8(temporal.path());
        // A small drive to analyse: folders, files and a recycle bin.
        const QDir arrel(temporal.filePath(u"unitat"_s));
        for (const QString& carpeta : {u"Documents/Factures"_s, u"Fotos"_s, u"$Recycle.Bin"_s})
            ASSERT_TRUE(QDir().mkpath(arrel.filePath(carpeta)));
        escriure(arrel.filePath(u"Documents/Factures/factura_2026_un_nom_de_fitxer_molt_llarg.pdf"_s), 5000);
        escriure(arrel.filePath(u"Fotos/vacances.jpg"_s), 20000);
        escriure(arrel.filePath(u"$Recycle.Bin/esborrat.tmp"_s), 300);
        unitat = arrel.path();
        pare = std::make_unique<QWidget>();
    }
    void TearDown() override {
        pare.reset();
        esperar_treballs();
        assentar();
    }

    static void escriure(const QString& ruta, int bytes) {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    }

    QTemporaryDir temporal;
    // Windows answers no script: every reader ends with its error text.
    proves::PowerShellFals ps;
    proves::DialegsGuionats caixes;
    QString unitat;
    std::unique_ptr<QWidget> pare;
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
             DetallModul d{u"Vardel - Detall del punt de restauració"_s,
                           u"DETALL — NOMÉS LECTURA"_s,
                           {u"CRITERI: BÉ"_s, u"DESCRIPCIÓ: una línia llarga de detall"_s}};
             FinestraDetall::obrir(pare.get(), d);
         }},
    };
    // Every module of the room, as its button opens it (the ones not built yet show a box).
    for (const ModulSala& m : moduls_sala_vardel()) {
        casos.push_back({u"Mòdul «"_s + m.text + u"»"_s, [&, obrir = m.obrir] { obrir(pare.get()); }});
    }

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
    app.show();
    _centrar_i_maximitzar_vardel(&app);
    assentar();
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
    app.hide();
}

TEST_F(PantallaPetita, PresentacioILogin) {
    VardelApp app(false);
    app._preparar_arrencada_vardel();
    assentar();
    ASSERT_TRUE(app._presentacio_win);
    comprovar_finestra(app._presentacio_win, u"Presentació"_s);
    app._anar_al_login();
    assentar();
    ASSERT_TRUE(app._login_win);
    comprovar_finestra(app._login_win, u"Login"_s);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) w->hide();
    }
}

TEST_F(PantallaPetita, AnalitzadorISevesFinestresAmbUnResultat) {
    // The folder is scanned as it is here.
    ps.entorn.windows = false;
    auto* analitzador = new AnalitzadorEspai(pare.get(), unitat);
    const QPointer<AnalitzadorEspai> viu(analitzador);
    analitzador->establir_ruta_historial(temporal.filePath(u"historial.json"_s));
    analitzador->show();
    // Two analyses, so that the before/after comparison exists.
    for (int i = 0; i < 2; ++i) {
        analitzador->iniciar();
        ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat(); }));
    }
    ASSERT_GT(analitzador->taula_carpetes()->nombre_files(), 0);
    comprovar_finestra(analitzador, u"Analitzador d'espai"_s);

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

}  // namespace
}  // namespace vardel
