// Where the keyboard's focus rests and how it shows, on a 1366×768 laptop screen: every window,
// once it has opened and read, has its focus on its first result or action, never on "Tancar" nor
// on a container; the Tab chain stops at no container that holds something to act on; a table
// with the focus draws a ring that stands out from what surrounds it. Run by the CTest entry
// core_1366x768; elsewhere it is skipped.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/politica_finestres.h"
#include "comu/taula_vardel.h"
#include "comu/text.h"
#include "core/finestres_imatge.h"
#include "core/login_vardel.h"
#include "core/obridors.h"
#include "health/obridors.h"
#include "core/sala_moduls.h"
#include "core/vardel_app.h"
#include "quick/solucions_rapides_finestra.h"
#include "space/analitzador_espai_finestra.h"
#include "space/duplicats_finestra.h"
#include "space/fitxers_avancats_finestra.h"
#include "space/analitzador_espai.h"
#include "space/obridors.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/pantalla.h"
#include "suport/powershell_fals.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::assentar;
using proves::esperar_que;
using proves::esperar_treballs;
using proves::finestres_noves;
using proves::tancar_totes;

QString descriure(const QWidget* w) {
    if (w == nullptr) return u"nothing"_s;
    QString d = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) d += u" '"_s + w->objectName() + u'\'';
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) d += u" «"_s + b->text() + u"»"_s;
    return d;
}

// The window active, as a user who has just opened it sees it.
void activar(QWidget* finestra) {
    finestra->raise();
    finestra->activateWindow();
    esperar_que([&] { return QApplication::activeWindow() == finestra; }, 2000);
    assentar();
}

bool pren_tab(const QWidget* w, const QWidget* finestra) {
    return w->window() == finestra && w->isVisibleTo(finestra) && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus) != 0;
}

// The focus of a window that has opened and read: on something a user acts on or reads, never
// on "Tancar", a container or nothing; a module's rows, when it has some. Every container the
// Tab chain stops at has something to scroll and nothing inside that takes the focus.
void comprovar_focus(QWidget* finestra, const QString& nom) {
    SCOPED_TRACE(nom.toStdString());
    activar(finestra);
    ASSERT_EQ(QApplication::activeWindow(), finestra);
    QWidget* focus = finestra->focusWidget();
    ASSERT_NE(focus, nullptr) << "the focus rests nowhere";
    if (focus == finestra) {
        // Only a window that holds nothing else to act on or read but "Tancar" ("Com funciona").
        for (QWidget* w = finestra->nextInFocusChain(); w != nullptr && w != finestra; w = w->nextInFocusChain()) {
            const auto* b = qobject_cast<const QAbstractButton*>(w);
            EXPECT_FALSE(pren_tab(w, finestra) && (b == nullptr || b->text() != u"Tancar"_s))
                << "the focus rests on the window itself, not on " << descriure(w).toStdString();
        }
    } else {
        EXPECT_TRUE(pren_tab(focus, finestra)) << descriure(focus).toStdString();
    }
    if (const auto* b = qobject_cast<const QAbstractButton*>(focus)) {
        EXPECT_NE(b->text(), u"Tancar"_s) << "one Space closes the window";
    }
    EXPECT_EQ(qobject_cast<QScrollArea*>(focus), nullptr) << descriure(focus).toStdString();
    if (auto* m = dynamic_cast<FinestraModul*>(finestra);
        m != nullptr && m->taula() != nullptr && m->taula()->files_visibles() > 0 &&
        m->taula()->vista()->isVisibleTo(m)) {
        EXPECT_EQ(focus, m->taula()->vista()) << descriure(focus).toStdString();
    }
    for (QWidget* w = finestra->nextInFocusChain(); w != nullptr && w != finestra; w = w->nextInFocusChain()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (area == nullptr || !pren_tab(w, finestra)) continue;
        const bool desplacable =
            area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0;
        QString accio;
        if (area->widget() != nullptr) {
            for (const QWidget* d : area->widget()->findChildren<QWidget*>()) {
                if (pren_tab(d, finestra)) {
                    accio = descriure(d);
                    break;
                }
            }
        }
        EXPECT_TRUE(desplacable && accio.isEmpty())
            << "the Tab chain stops at " << descriure(area).toStdString()
            << (desplacable ? ", which holds " + accio.toStdString() : ", which has nothing to scroll");
    }
}

// Relative luminance and contrast, as WCAG 2.x defines them for sRGB.
double luminancia(QRgb c) {
    const auto canal = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * canal(qRed(c)) + 0.7152 * canal(qGreen(c)) + 0.0722 * canal(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    double la = luminancia(a);
    double lb = luminancia(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// A grab of `finestra` (or of its part `zona`) in the window's own pixels: at a scale, each pixel
// is the one the screen shows under its centre, so that a ring two of those pixels wide reads as
// two, whatever the scale. The whole window is grabbed, as the screen shows it: a part grabbed
// alone starts between two of the screen's pixels and rounds its edges otherwise.
QImage captura(QWidget* finestra, const QRect& zona = QRect()) {
    const QPixmap p = finestra->grab();
    const QImage dispositiu = p.toImage();
    const QRect part = zona.isNull() ? finestra->rect() : zona;
    if (dispositiu.isNull()) return dispositiu;
    const qreal escala = p.devicePixelRatio();
    QImage logica(part.size(), QImage::Format_RGB32);
    for (int y = 0; y < part.height(); ++y) {
        const int dy = std::min(dispositiu.height() - 1, static_cast<int>((part.y() + y + 0.5) * escala));
        for (int x = 0; x < part.width(); ++x) {
            const int dx = std::min(dispositiu.width() - 1, static_cast<int>((part.x() + x + 0.5) * escala));
            logica.setPixel(x, y, dispositiu.pixel(dx, dy));
        }
    }
    return logica;
}

struct Anell {
    double amb_entorn = 0;  // the least contrast of the edge against the pixels just outside it
    double amb_abans = 0;   // the least contrast of the edge against itself without the focus
};

// The ring `vista` draws with the focus, measured on grabs of its window along its four edges
// (their middle 80 %): its outermost pixels against those just outside, and against themselves
// once the focus has gone to `altre`.
Anell mesurar_anell(QWidget* vista, QWidget* altre) {
    QWidget* finestra = vista->window();
    activar(finestra);
    vista->setFocus(Qt::TabFocusReason);
    assentar();
    EXPECT_TRUE(vista->hasFocus()) << descriure(vista).toStdString();
    const QImage amb = captura(finestra);
    const QRect r(vista->mapTo(finestra, QPoint(0, 0)), vista->size());
    // Where the body was scrolled to bring it into sight (at a scale): the focus given to `altre`
    // scrolls to that one, and the view is looked at again where it was.
    std::vector<std::pair<QScrollBar*, int>> desplacaments;
    for (QWidget* p = vista->parentWidget(); p != nullptr && p != finestra; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            for (QScrollBar* barra : {area->verticalScrollBar(), area->horizontalScrollBar()})
                desplacaments.emplace_back(barra, barra->value());
        }
    }
    QRect vist = r;
    for (QWidget* p = vista->parentWidget(); p != nullptr && p != finestra; p = p->parentWidget())
        vist &= QRect(p->mapTo(finestra, QPoint(0, 0)), p->size());
    EXPECT_EQ(vist, r) << descriure(vista).toStdString() << " is not whole in sight with the focus";
    altre->setFocus(Qt::TabFocusReason);
    assentar();
    for (const auto& [barra, valor] : desplacaments) barra->setValue(valor);
    assentar();
    EXPECT_FALSE(vista->hasFocus());
    const QImage sense = captura(finestra);
    EXPECT_EQ(amb.size(), sense.size());
    EXPECT_EQ(QRect(vista->mapTo(finestra, QPoint(0, 0)), vista->size()), r);
    struct Punt {
        QPoint vora;
        QPoint fora;
    };
    // Every pixel of its edge, not a few: what lies beside it may be as small as a splitter's grip.
    std::vector<Punt> punts;
    for (int x = r.left() + 2; x <= r.right() - 2; ++x) {
        punts.push_back({{x, r.top()}, {x, r.top() - 1}});
        punts.push_back({{x, r.bottom()}, {x, r.bottom() + 1}});
    }
    for (int y = r.top() + 2; y <= r.bottom() - 2; ++y) {
        punts.push_back({{r.left(), y}, {r.left() - 1, y}});
        punts.push_back({{r.right(), y}, {r.right() + 1, y}});
    }
    Anell a{1e9, 1e9};
    for (const Punt& p : punts) {
        if (!amb.rect().contains(p.fora)) continue;
        a.amb_entorn = std::min(a.amb_entorn, contrast(amb.pixel(p.vora), amb.pixel(p.fora)));
        a.amb_abans = std::min(a.amb_abans, contrast(amb.pixel(p.vora), sense.pixel(p.vora)));
    }
    return a;
}

// The focus of `w`, a stop of its window's Tab chain, as a user sees it: the pixels that change by
// 3:1 or more as it takes the focus (by Tab) form a ring at least 2 pixels thick round what they
// mark, standing out by 3:1 from what lies just outside it. Empty when it does; else what fails.
QString falta_de_focus(QWidget* w) {
    QWidget* finestra = w->window();
    if (!finestra->isActiveWindow()) activar(finestra);
    w->setFocus(Qt::TabFocusReason);
    assentar();
    if (!w->hasFocus()) return u"it does not take the focus"_s;
    // What of it its window shows: inside each widget around it (a scroll area's viewport among them).
    QRect zona(w->mapTo(finestra, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p != nullptr && p != finestra; p = p->parentWidget())
        zona &= QRect(p->mapTo(finestra, QPoint(0, 0)), p->size());
    if (zona.isEmpty()) return u"it is out of sight"_s;
    const QRect marc = zona.adjusted(-2, -2, 2, 2) & finestra->rect();
    const QImage amb = captura(finestra, marc);
    if (!w->hasFocus()) return u"it lost the focus while it was looked at"_s;
    w->clearFocus();
    assentar();
    const QImage sense = captura(finestra, marc);
    if (amb.size() != sense.size() || amb.isNull()) return u"its window could not be grabbed"_s;
    const QRect dins = zona.translated(-marc.topLeft());
    const auto canvia = [&](QPoint p) {
        return dins.contains(p) && contrast(amb.pixel(p), sense.pixel(p)) >= 3.0;
    };
    QRect anell;
    for (int y = dins.top(); y <= dins.bottom(); ++y) {
        for (int x = dins.left(); x <= dins.right(); ++x) {
            if (canvia({x, y})) anell |= QRect(x, y, 1, 1);
        }
    }
    if (anell.isEmpty()) return u"nothing of it changes by 3:1 as it takes the focus"_s;
    // Along the middle 80 % of each side of what changes, off its rounded corners: its two outermost
    // pixels change, and the outermost stands out from the pixel beside it outside.
    struct Costat {
        QPoint inici;
        QPoint pas;    // along the side
        QPoint cap_a;  // inwards
        int llarg;
    };
    const Costat costats[] = {
        {anell.topLeft(), {1, 0}, {0, 1}, anell.width()},
        {anell.bottomLeft(), {1, 0}, {0, -1}, anell.width()},
        {anell.topLeft(), {0, 1}, {1, 0}, anell.height()},
        {anell.topRight(), {0, 1}, {-1, 0}, anell.height()},
    };
    double pitjor = 1e9;
    for (const Costat& c : costats) {
        for (int i = 1; i < 10; ++i) {
            const int cantonada = 5;
            const int lloc = c.llarg * i / 10;
            if (lloc < cantonada || lloc >= c.llarg - cantonada) continue;
            const QPoint vora = c.inici + c.pas * lloc;
            if (!canvia(vora) || !canvia(vora + c.cap_a))
                return u"the ring is less than 2 pixels thick at (%1, %2) of its %3×%4"_s.arg(vora.x() - dins.left())
                    .arg(vora.y() - dins.top())
                    .arg(dins.width())
                    .arg(dins.height());
            const QPoint fora = vora - c.cap_a;
            if (amb.rect().contains(fora)) pitjor = std::min(pitjor, contrast(amb.pixel(vora), amb.pixel(fora)));
        }
    }
    if (pitjor < 3.0) return u"the ring stands out by %1:1 only from what is beside it"_s.arg(pitjor, 0, 'f', 2);
    return {};
}

// Every stop of a window's Tab chain shows its focus; `nom` names the window in a failure.
int comprovar_focus_visible(QWidget* finestra, const QString& nom) {
    activar(finestra);
    std::vector<QPointer<QWidget>> parades;
    for (QWidget* w = finestra->nextInFocusChain(); w != nullptr && w != finestra; w = w->nextInFocusChain()) {
        if (pren_tab(w, finestra) && w->focusProxy() == nullptr) parades.emplace_back(w);
    }
    int mirades = 0;
    for (const QPointer<QWidget>& w : parades) {
        if (w == nullptr || !pren_tab(w, finestra)) continue;
        ++mirades;
        // A window of the policy or a box may take the activation for a moment under load: the
        // stop is looked at again, its window active, before it is said not to show its focus.
        QString falta = falta_de_focus(w);
        if (!falta.isEmpty() && w != nullptr) {
            activar(finestra);
            falta = falta_de_focus(w);
        }
        EXPECT_TRUE(falta.isEmpty()) << nom.toStdString() << " · " << descriure(w).toStdString() << ": "
                                     << falta.toStdString();
    }
    return mirades;
}

class PantallaPetitaFocus : public proves::ProvaPantallaPetita {
protected:
    void SetUp() override {
        ProvaPantallaPetita::SetUp();
        if (!preparada()) return;
        // As the program runs: the policy brings each window to the front, active.
        instal_lar_politica_finestres_vardel();
        const QDir arrel(temporal.filePath(u"unitat"_s));
        for (int i = 0; i < 12; ++i)
            escriure(arrel.filePath(u"Projecte %1/fitxer_de_dades_%1.bin"_s.arg(i)), 1000 + 700 * i);
        escriure(arrel.filePath(u"Fotos/vacances.jpg"_s), 20000);
        escriure(arrel.filePath(u"Fotos/copia/vacances.jpg"_s), 20000);
        unitat = arrel.path();
    }
    // The analyser over the test's folder, shown as the program shows it, its scan started.
    AnalitzadorEspai* analitzador_escanejant() {
        ps.entorn.windows = false;
        auto* analitzador = new AnalitzadorEspai(pare.get(), unitat);
        analitzador->establir_ruta_historial(temporal.filePath(u"historial.json"_s));
        analitzador->show();
        preparar_finestra_vardel(analitzador);
        analitzador->iniciar();
        return analitzador;
    }
    QString unitat;

    struct Cas {
        QString nom;
        std::function<void()> obrir;
        // Starts the window's first reading once it is active, as a user's first key would.
        std::function<void(QWidget*)> llegir = {};
        // The space windows read the folder here as it is.
        bool windows = true;
    };
    // Every module of the room and every window of the space area.
    std::vector<Cas> casos();
    // Opens each case's windows, lets them read and hands each one shown to `mirar`, then closes
    // them. The number of windows looked at.
    int per_cada_finestra(const std::function<void(QWidget*, const QString&)>& mirar);
};

std::vector<PantallaPetitaFocus::Cas> PantallaPetitaFocus::casos() {
    std::vector<Cas> casos{
        {u"Sala de diagnosi"_s, [&] { obrir_sala_moduls_vardel(pare.get()); }},
        {u"Com funciona"_s, [&] { obrir_com_funciona_vardel(pare.get()); }},
        {u"Cercador de fitxers"_s, [&] { obrir_cercador_fitxers_vardel(pare.get(), u"fitxer"_s, unitat); }, {},
         false},
        {u"Neteja controlada"_s, [&] { obrir_neteja_temporals_controlada(pare.get()); }},
        {u"Fitxers grans"_s,
         [&] {
             const long long G = 1024LL * 1024 * 1024;
             obrir_fitxers_grans_analitzador(
                 pare.get(), {{5 * G, 5 * G, unitat + u"/a.bin"_s}, {3 * G, 3 * G, unitat + u"/b.bin"_s}});
         }},
        {u"Paperera"_s,
         [&] { obrir_paperera_analitzador(pare.get(), unitat, unitat + u"/$Recycle.Bin"_s, 0); }},
        {u"Analitzador d'espai"_s,
         [&] {
             auto* a = new AnalitzadorEspai(pare.get(), unitat);
             a->establir_ruta_historial(temporal.filePath(u"historial.json"_s));
             a->show();
         },
         [](QWidget* w) {
             auto* a = static_cast<AnalitzadorEspai*>(w);
             a->iniciar();
             esperar_que([&] { return !a->ocupat() && !a->desant_historial(); });
         },
         false},
        {u"Duplicats"_s,
         [&] {
             auto* d = new FinestraDuplicats(pare.get(), unitat);
             d->setAttribute(Qt::WA_DeleteOnClose);
             d->show();
         },
         [](QWidget* w) {
             auto* d = static_cast<FinestraDuplicats*>(w);
             d->iniciar_cerca();
             esperar_que([&] { return !d->cercant() && d->fase_actual() == u"idle"; });
         },
         false},
        {u"Fitxers avançats"_s,
         [&] {
             ps.entorn.variables["LOCALAPPDATA"] = u8(temporal.filePath(u"dades"_s));
             auto* f = new FinestraFitxersAvancats(pare.get());
             f->setAttribute(Qt::WA_DeleteOnClose);
             f->var_arrel->setText(unitat);
             f->show();
         },
         [](QWidget* w) {
             auto* f = static_cast<FinestraFitxersAvancats*>(w);
             f->iniciar();
             esperar_que([&] { return !f->ocupat(); });
         },
         false},
    };
    // The room's modules as its buttons open them: temporaries, personal folders, quick
    // solutions and the dashboard among them.
    for (const ModulSala& m : moduls_sala_vardel())
        casos.push_back({u"Mòdul «"_s + m.text + u"»"_s, [this, obrir = m.obrir] { obrir(pare.get()); }});
    return casos;
}

int PantallaPetitaFocus::per_cada_finestra(const std::function<void(QWidget*, const QString&)>& mirar) {
    int mirades = 0;
    for (const Cas& cas : casos()) {
        ps.entorn.windows = cas.windows;
        const std::vector<QWidget*> noves = finestres_noves(cas.obrir);
        for (QWidget* w : noves) {
            if (!w->isVisible()) continue;
            // Sized and placed as the policy does a moment after the window shows, so that it is
            // walked at the size it keeps: a resize in the middle of the walk would move what an
            // earlier stop scrolled into sight.
            preparar_finestra_vardel(w);
            assentar();
            activar(w);
            if (cas.llegir) cas.llegir(w);
        }
        esperar_treballs();
        assentar();
        for (QWidget* w : noves) {
            if (!w->isVisible()) continue;
            ++mirades;
            mirar(w, cas.nom + u" · "_s + w->windowTitle());
        }
        tancar_totes(noves);
    }
    return mirades;
}

// Every module of the room and every window of the space area, once it has read (Windows answers
// no script here: most readings end with their error, and the focus then goes to an action).
TEST_F(PantallaPetitaFocus, CadaFinestraDespresDeLaPrimeraLectura) {
    EXPECT_GE(per_cada_finestra(comprovar_focus), 35);
}

// Every stop of the Tab chain of every window, the main window's and the access screen's among
// them, shows its focus by a ring of 2 pixels or more, at 3:1 against what is beside it and
// against its own look without the focus.
TEST_F(PantallaPetitaFocus, CadaParadaDelTabuladorMostraElFocus) {
    int parades = 0;
    EXPECT_GE(per_cada_finestra([&](QWidget* w, const QString& nom) { parades += comprovar_focus_visible(w, nom); }),
              35);

    VardelApp app(false);
    const double G = 1024.0 * 1024 * 1024;
    app.establir_unitats({{u"C:\\"_s, u"SISTEMA"_s, u"NTFS"_s, u"Windows"_s, 500 * G, 400 * G, 100 * G, 80.0},
                          {u"Z:\\"_s, u"DISC LOCAL"_s, u"NTFS"_s, u""_s, 1000 * G, 950 * G, 50 * G, 95.0}});
    app.establir_processos({{u"explorer.exe"_s, 1000, 300.0 * 1024 * 1024}, {u"vardel.exe"_s, 1001, 90.0 * 1024 * 1024}});
    app.mostrar_maximitzada();
    assentar();
    parades += comprovar_focus_visible(&app, u"Finestra principal"_s);
    app.hide();

    VardelApp acces(false);
    acces._preparar_arrencada_vardel();
    ASSERT_TRUE(acces._presentacio_win);
    assentar();
    parades += comprovar_focus_visible(acces._presentacio_win, u"Presentació"_s);
    acces._anar_al_login();
    assentar();
    ASSERT_TRUE(acces._login_win);
    parades += comprovar_focus_visible(acces._login_win, u"Accés"_s);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) w->hide();
    }
    EXPECT_GE(parades, 200);
}

// A table with the keyboard's focus shows it by a ring of at least 3:1 against what lies around
// it and against its own look without the focus: a module's, and the analyser's two beside each
// other.
TEST_F(PantallaPetitaFocus, UnaTaulaAmbElFocusMostraUnAnell) {
    ps.respondre_fixture("Win32_Printer", u"inventory/impressores.json");
    std::function<void(QWidget*)> impressores;
    for (const ModulSala& m : moduls_sala_vardel()) {
        if (m.text == u"Impressores"_s) impressores = m.obrir;
    }
    ASSERT_TRUE(impressores);
    const std::vector<QWidget*> noves = finestres_noves([&] { impressores(pare.get()); }, true);
    ASSERT_EQ(noves.size(), 1u);
    auto* modul = dynamic_cast<FinestraModul*>(noves.front());
    ASSERT_NE(modul, nullptr);
    ASSERT_TRUE(esperar_que([&] { return !modul->ocupat(); }));
    ASSERT_GT(modul->taula()->nombre_files(), 0);
    preparar_finestra_vardel(modul);
    assentar();
    const Anell a = mesurar_anell(modul->taula()->vista(), modul->boto_actualitzar());
    EXPECT_GE(a.amb_entorn, 3.0);
    EXPECT_GE(a.amb_abans, 3.0);
    tancar_totes(noves);

    auto* analitzador = analitzador_escanejant();
    const QPointer<AnalitzadorEspai> viu(analitzador);
    ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat() && !analitzador->desant_historial(); }));
    assentar();
    for (TaulaVardel* t : {analitzador->taula_carpetes(), analitzador->taula_grans()}) {
        const Anell b = mesurar_anell(t->vista(), analitzador->boto(u"Analitzar"_s));
        EXPECT_GE(b.amb_entorn, 3.0) << descriure(t->vista()).toStdString();
        EXPECT_GE(b.amb_abans, 3.0) << descriure(t->vista()).toStdString();
    }
    if (viu) viu->close();
}

// The analyser's cards pane holds nothing to act on: no stop of the Tab chain while it shows all
// it holds; once the user has made it small enough to scroll, a stop that shows its ring, so that
// the keyboard scrolls it too. A new scan shows its cards from the top, wherever the last one was
// scrolled to.
TEST_F(PantallaPetitaFocus, ElPanellDeTargetesDeLAnalitzador) {
    auto* analitzador = analitzador_escanejant();
    const QPointer<AnalitzadorEspai> viu(analitzador);
    ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat() && !analitzador->desant_historial(); }));
    assentar();
    QScrollArea* area = analitzador->area_targetes();
    ASSERT_NE(area, nullptr);
    if (area->verticalScrollBar()->maximum() == 0) {
        EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
    }

    // The split dragged up, as a user would, until the pane scrolls.
    auto* divisio = qobject_cast<QSplitter*>(area->parentWidget());
    ASSERT_NE(divisio, nullptr);
    QSplitterHandle* nansa = divisio->handle(1);
    ASSERT_NE(nansa, nullptr);
    const int total = divisio->sizes().value(0) + divisio->sizes().value(1);
    const QPoint centre = nansa->rect().center();
    QMouseEvent prem(QEvent::MouseButtonPress, centre, nansa->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(nansa, &prem);
    const QPoint amunt = centre - QPoint(0, divisio->sizes().value(0) - 60);
    QMouseEvent mou(QEvent::MouseMove, amunt, nansa->mapToGlobal(amunt), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(nansa, &mou);
    QMouseEvent deixa(QEvent::MouseButtonRelease, amunt, nansa->mapToGlobal(amunt), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(nansa, &deixa);
    assentar();
    ASSERT_LT(divisio->sizes().value(0), total / 3);
    ASSERT_TRUE(esperar_que([&] { return area->verticalScrollBar()->maximum() > 0; }, 2000));
    ASSERT_TRUE(esperar_que([&] { return area->focusPolicy() != Qt::NoFocus; }, 2000));
    const Anell a = mesurar_anell(area, analitzador->boto(u"Analitzar"_s));
    EXPECT_GE(a.amb_entorn, 3.0);
    EXPECT_GE(a.amb_abans, 3.0);

    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    analitzador->iniciar();
    ASSERT_TRUE(esperar_que([&] { return !analitzador->ocupat() && !analitzador->desant_historial(); }));
    assentar();
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    if (viu) viu->close();
}

void tecla(QWidget* w, int k) {
    QKeyEvent prem(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &prem);
    QKeyEvent deixa(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &deixa);
}

// "COMPROVAR ARA" from the keyboard: while the check runs and once it has ended the focus rests on
// its result, not on the search's "Netejar cerca".
TEST_F(PantallaPetitaFocus, SolucionsRapidesDespresDeComprovarAra) {
    auto* f = new FinestraSolucionsRapides(pare.get(), [](const QString&) {
        return OpinioSolucio{u"VIGILAR"_s, u"CPU alta (91%)."_s, u"Línia 1 del que Vardel ha mirat.\nLínia 2."_s};
    });
    const QPointer<FinestraSolucionsRapides> viva(f);
    f->show();
    preparar_finestra_vardel(f);
    activar(f);
    f->select_issue(u"pc_lent"_s);
    QPushButton* comprovar = nullptr;
    for (QPushButton* b : f->findChildren<QPushButton*>()) {
        if (b->text() == u"COMPROVAR ARA"_s) comprovar = b;
    }
    ASSERT_NE(comprovar, nullptr);
    comprovar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(comprovar->hasFocus());
    tecla(comprovar, Qt::Key_Space);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    assentar();
    QWidget* focus = f->focusWidget();
    auto* resultat = qobject_cast<QPlainTextEdit*>(focus);
    ASSERT_NE(resultat, nullptr) << descriure(focus).toStdString();
    EXPECT_TRUE(resultat->toPlainText().contains(u"Línia 2."_s));
    if (viva) viva->close();
}

// The main window maximised with five drives, more than its drives pane shows at once, active.
void mostrar_amb_cinc_unitats(VardelApp& app) {
    const double G = 1024.0 * 1024 * 1024;
    std::vector<DadesUnitatVardel> unitats;
    for (const QString& lletra : {u"C"_s, u"D"_s, u"E"_s, u"F"_s, u"Z"_s})
        unitats.push_back(
            {lletra + u":\\"_s, u"DISC LOCAL"_s, u"NTFS"_s, u"Dades"_s, 500 * G, 300 * G, 200 * G, 60.0});
    app.establir_unitats(unitats);
    app.establir_processos({{u"explorer.exe"_s, 1000, 300.0 * 1024 * 1024}});
    app.mostrar_maximitzada();
    assentar();
    activar(&app);
}

// Tab from outside the drives pane onto C:'s first button, the pane scrolled down to the last
// drive: the pane scrolls the button into sight, its ring whole.
TEST_F(PantallaPetitaFocus, ElPanellDUnitatsMostraLaUnitatAmbElFocus) {
    VardelApp app(false);
    mostrar_amb_cinc_unitats(app);
    QScrollArea* area = app.discs_canvas;
    ASSERT_TRUE(esperar_que([&] { return area->verticalScrollBar()->maximum() > 0; }, 2000))
        << "five drives fit the pane: nothing to scroll";
    QWidget* primera = app.discs_container->layout()->itemAt(0)->widget();
    ASSERT_NE(primera, nullptr);
    QPushButton* boto = primera->findChildren<QPushButton*>().value(0);
    ASSERT_NE(boto, nullptr);
    QWidget* abans = boto->previousInFocusChain();
    while (abans != boto && !pren_tab(abans, &app)) abans = abans->previousInFocusChain();
    ASSERT_FALSE(area->isAncestorOf(abans)) << descriure(abans).toStdString() << " is inside the pane";
    abans->setFocus(Qt::TabFocusReason);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    assentar();
    tecla(abans, Qt::Key_Tab);
    assentar();
    ASSERT_TRUE(boto->hasFocus()) << descriure(app.focusWidget()).toStdString();
    const QRect vista(QPoint(0, 0), area->viewport()->size());
    const QRect lloc(boto->mapTo(area->viewport(), QPoint(0, 0)), boto->size());
    EXPECT_TRUE(vista.contains(lloc)) << "the button lies at y " << lloc.y() << ".." << lloc.bottom()
                                      << " of a pane " << vista.height() << " high";
    // With its drive's card, which fits the pane.
    const QRect targeta(primera->mapTo(area->viewport(), QPoint(0, 0)), primera->size());
    if (primera->height() <= vista.height()) {
        EXPECT_TRUE(vista.contains(targeta)) << "the card lies at y " << targeta.y() << ".." << targeta.bottom();
    }
    app.hide();
}

// Tab through the drives from the keyboard, at every scale, the drives pane and the page around
// it scrolled down first: each drive's buttons, as they take the focus, stand in sight with the
// card they act on, its title above them included.
TEST_F(PantallaPetitaFocus, CadaUnitatAmbElFocusMostraElSeuTitol) {
    VardelApp app(false);
    mostrar_amb_cinc_unitats(app);
    // What of `w` the window shows as it is scrolled now.
    const auto vist = [&](QWidget* w) {
        QRect r(w->mapTo(&app, QPoint(0, 0)), w->size());
        for (QWidget* p = w->parentWidget(); p != nullptr && p != &app; p = p->parentWidget())
            r &= QRect(p->mapTo(&app, QPoint(0, 0)), p->size());
        return r;
    };
    int mirats = 0;
    for (int i = 0; i < app.discs_container->layout()->count(); ++i) {
        QWidget* targeta = app.discs_container->layout()->itemAt(i)->widget();
        if (targeta == nullptr) continue;
        QLabel* titol = nullptr;
        for (QLabel* l : targeta->findChildren<QLabel*>()) {
            if (l->property("vardelEstil").toString() == u"UnitatTitol.TLabel"_s) titol = l;
        }
        ASSERT_NE(titol, nullptr);
        for (QPushButton* boto : targeta->findChildren<QPushButton*>()) {
            QWidget* abans = boto->previousInFocusChain();
            while (abans != boto && !pren_tab(abans, &app)) abans = abans->previousInFocusChain();
            abans->setFocus(Qt::TabFocusReason);
            assentar();
            // The pane and the page scrolled down past the card, as a user may have left them.
            for (QWidget* p = boto->parentWidget(); p != nullptr && p != &app; p = p->parentWidget()) {
                if (auto* area = qobject_cast<QScrollArea*>(p))
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            }
            assentar();
            tecla(abans, Qt::Key_Tab);
            assentar();
            ASSERT_TRUE(boto->hasFocus()) << descriure(app.focusWidget()).toStdString();
            ++mirats;
            const QString qui = titol->text() + u" · "_s + boto->text();
            EXPECT_EQ(vist(boto).size(), boto->size()) << qui.toStdString() << ": the button is cut";
            EXPECT_EQ(vist(titol).size(), titol->size())
                << qui.toStdString() << ": its drive's title is " << vist(titol).height() << " of "
                << titol->height() << " pixels high in sight";
        }
    }
    EXPECT_EQ(mirats, 10);
    app.hide();
}

// An open combo box's list, below the box or above it, leaves the whole box and its ring in sight:
// a list from the box's last row hides the bottom of the ring (more than a screen pixel at 125 %).
TEST_F(PantallaPetitaFocus, LaLlistaDUnDesplegableNoTapaElSeuAnell) {
    const std::vector<QWidget*> noves = finestres_noves([&] { veure_errors_windows(pare.get()); });
    ASSERT_EQ(noves.size(), 1u);
    QWidget* finestra = noves.front();
    preparar_finestra_vardel(finestra);
    assentar();
    activar(finestra);
    int mirats = 0;
    for (QComboBox* caixa : finestra->findChildren<QComboBox*>()) {
        if (!caixa->isVisibleTo(finestra) || !caixa->isEnabled()) continue;
        caixa->setFocus(Qt::TabFocusReason);
        caixa->showPopup();
        assentar();
        QWidget* llista = caixa->view()->window();
        ASSERT_TRUE(llista->isVisible()) << caixa->objectName().toStdString();
        ++mirats;
        const QRect lloc(caixa->mapToGlobal(QPoint(0, 0)), caixa->size());
        EXPECT_FALSE(llista->geometry().intersects(lloc))
            << caixa->objectName().toStdString() << ": the list lies at y " << llista->geometry().top()
            << ".." << llista->geometry().bottom() << " over a box at y " << lloc.top() << ".."
            << lloc.bottom();
        caixa->hidePopup();
        assentar();
    }
    EXPECT_GE(mirats, 1);
    tancar_totes(noves);
}

// "DISM · CheckHealth" from the keyboard: while the check runs and once it has ended the focus
// rests on its result, never on the next action ("Veure CBS / SFC").
TEST_F(PantallaPetitaFocus, IntegritatDespresDUnaComprovacio) {
    const std::vector<QWidget*> noves = finestres_noves([&] { obrir_integritat_windows(pare.get()); });
    ASSERT_EQ(noves.size(), 1u);
    QWidget* w = noves.front();
    activar(w);
    auto* comprovar = w->findChild<QPushButton*>(u"comprovar_DISM"_s);
    auto* resultat = w->findChild<QPlainTextEdit*>(u"resultat"_s);
    ASSERT_NE(comprovar, nullptr);
    ASSERT_NE(resultat, nullptr);
    comprovar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(comprovar->hasFocus());
    tecla(comprovar, Qt::Key_Space);
    EXPECT_EQ(w->focusWidget(), resultat) << "while it runs: " << descriure(w->focusWidget()).toStdString();
    esperar_treballs();
    assentar();
    ASSERT_TRUE(comprovar->isEnabled());
    EXPECT_EQ(w->focusWidget(), resultat) << "once it has ended: " << descriure(w->focusWidget()).toStdString();
    tancar_totes(noves);
}

}  // namespace
}  // namespace vardel
