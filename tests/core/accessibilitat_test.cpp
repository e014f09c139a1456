// What a screen reader hears, read through the accessibility interfaces Qt gives UI Automation
// and AT-SPI: the quick cards as buttons named by what they show, a drive's buttons by their
// drive, a module's filter by its label and its table by its title, a status line as a status.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

#include "comu/accessibilitat.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/taula_vardel.h"
#include "core/login_vardel.h"
#include "core/vardel_app.h"
#include "netsec/obridors.h"
#include "quick/solucions_rapides_finestra.h"
#include "suport/accessibilitat.h"
#include "suport/espera.h"
#include "suport/pantalla.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

QAccessibleInterface* interficie(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

QString nom(QObject* o) {
    QAccessibleInterface* i = interficie(o);
    return i != nullptr ? i->text(QAccessible::Name) : QString();
}

TEST(Accessibilitat, LesTargetesRapidesSonBotonsAnomenatsPelQueMostren) {
    VardelApp app(false);
    ASSERT_FALSE(app.quick_cards.empty());
    for (const auto& [clau, t] : app.quick_cards) {
        SCOPED_TRACE(clau.toStdString());
        QAccessibleInterface* i = interficie(t.box);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->role(), QAccessible::Button);
        EXPECT_TRUE(i->state().focusable);
        EXPECT_EQ(i->text(QAccessible::Name), t.title->text().simplified());
        ASSERT_NE(i->actionInterface(), nullptr);
        EXPECT_TRUE(i->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // Once painted: its title, value and detail, as they are now.
    const auto& [clau, t] = *app.quick_cards.begin();
    app._pintar_quick_card(clau, u"54 %"_s, u"Defender: sense dada"_s, u"VIGILAR"_s);
    EXPECT_EQ(nom(t.box), t.title->text().simplified() + u", 54 %, Defender: sense dada"_s);
}

TEST(Accessibilitat, ElsBotonsDUnaUnitatDiuenLaUnitat) {
    VardelApp app(false);
    const double G = 1024.0 * 1024 * 1024;
    app.establir_unitats({{u"C:\\"_s, u"SISTEMA"_s, u"NTFS"_s, u"Windows"_s, 500 * G, 400 * G, 100 * G, 80.0},
                          {u"D:\\"_s, u"DISC LOCAL"_s, u"NTFS"_s, u""_s, 1000 * G, 950 * G, 50 * G, 95.0}});
    QStringList noms;
    for (QPushButton* b : app.discs_container->findChildren<QPushButton*>()) noms << nom(b);
    noms.sort();
    EXPECT_EQ(noms, (QStringList{u"Analitzar espai de C:\\"_s, u"Analitzar espai de D:\\"_s, u"Obrir C:\\"_s,
                                 u"Obrir D:\\"_s}));
}

// A module's filter is named by its label, its table by its window's title.
TEST(Accessibilitat, UnFiltreIUnaTaulaDUnModul) {
    const std::vector<QWidget*> noves = proves::finestres_noves([] { obrir_regles_tallafoc(nullptr); }, true);
    ASSERT_EQ(noves.size(), 1u);
    auto* modul = dynamic_cast<FinestraModul*>(noves.front());
    ASSERT_NE(modul, nullptr);
    const QList<QComboBox*> combos = modul->findChildren<QComboBox*>();
    ASSERT_FALSE(combos.empty());
    // Windows hears the label as the combo's name; AT-SPI as the label it is labelled by, its
    // name being the current choice there.
    QAccessibleInterface* combo = interficie(combos.front());
    ASSERT_NE(combo, nullptr);
    QStringList etiquetes;
    for (const auto& [altre, relacio] : combo->relations(QAccessible::Label))
        etiquetes << altre->text(QAccessible::Name);
    EXPECT_EQ(etiquetes, QStringList{u"Filtre:"_s});
#ifdef _WIN32
    EXPECT_EQ(combo->text(QAccessible::Name), u"Filtre"_s);
#endif
    EXPECT_FALSE(nom(modul->taula()->vista()).isEmpty());
    EXPECT_EQ(nom(modul->taula()->vista()), modul->aparenca().capcalera);
    proves::tancar_totes(noves);
}

// A field and a text by the label above them: the access screen's two passwords, quick
// solutions' search and detail.
TEST(Accessibilitat, CampsITextosPerLaSevaEtiqueta) {
    FinestraAccesVardel acces(nullptr, true, [] { return false; });
    QStringList camps;
    for (QLineEdit* c : acces.findChildren<QLineEdit*>()) camps << nom(c);
    camps.sort();
    EXPECT_EQ(camps, (QStringList{u"Contrasenya"_s, u"Repeteix la contrasenya"_s}));

    auto* f = new FinestraSolucionsRapides(nullptr);
    const QPointer<FinestraSolucionsRapides> viva(f);
    EXPECT_EQ(nom(f->findChild<QLineEdit*>(u"cercaSolucions"_s)), u"QUÈ ET PASSA?"_s);
    EXPECT_EQ(nom(f->detall()), u"QUÈ HA MIRAT / DETALL"_s);
    if (viva) viva->close();
    proves::processar_esdeveniments();
}

// A status line is a status, named by its whole text as it changes (Qt tells a reader of the
// change as the label's name change; the offscreen platform has no reader to tell).
TEST(Accessibilitat, UnaLiniaDEstatEsUnEstat) {
    QWidget finestra;
    auto* estat = new EtiquetaEstat(u"Llegint errors de Windows..."_s, {}, &finestra);
    estat->limitar_linies(1);
    finestra.resize(120, 40);
    finestra.show();
    QAccessibleInterface* i = interficie(estat);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->role(), QAccessible::StatusBar);
    EXPECT_EQ(i->text(QAccessible::Name), u"Llegint errors de Windows..."_s);
    const QString nou = u"No s'han pogut llegir els errors · el servei no respon a cap consulta"_s;
    estat->setText(nou);
    EXPECT_EQ(interficie(estat)->text(QAccessible::Name), nou);
}

// A window of its own is heard as a window, or a dialog, named by its title; never as a pane.
TEST(Accessibilitat, UnaFinestraEsUnaFinestraAnomenadaPelSeuTitol) {
    const struct {
        Qt::WindowType tipus;
        QAccessible::Role rol;
    } casos[] = {{Qt::Window, QAccessible::Window}, {Qt::Dialog, QAccessible::Dialog}};
    for (const auto& cas : casos) {
        QWidget finestra(nullptr, cas.tipus);
        finestra.setWindowTitle(u"Lurvia Vardel · Processos i serveis"_s);
        QAccessibleInterface* i = interficie(&finestra);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->role(), cas.rol);
        EXPECT_EQ(i->text(QAccessible::Name), u"Lurvia Vardel · Processos i serveis"_s);
    }
    // A part of a window stays what Qt says it is.
    QWidget pare;
    auto* dins = new QWidget(&pare);
    EXPECT_NE(interficie(dins)->role(), QAccessible::Window);
}

// What names a table, a text or a tab widget that nothing names: the title above it, where it
// lies when it is shown; never a status line, a field's label or the title of a view before it.
TEST(Accessibilitat, UnaVistaSenseNomPrenElTitolDeSobre) {
    struct Cas {
        const char* que;
        std::function<QWidget*(QWidget* finestra)> construir;  // gives the view to name
        QString nom;
    };
    const auto etiqueta = [](const QString& text, QWidget* pare) { return new QLabel(text, pare); };
    const std::vector<Cas> casos{
        {"the heading above it",
         [&](QWidget* f) {
             auto* c = new QVBoxLayout(f);
             c->addWidget(etiqueta(u"CARPETES MÉS GRANS:"_s, f));
             auto* v = new QTreeView(f);
             c->addWidget(v);
             return v;
         },
         u"CARPETES MÉS GRANS"_s},
        {"a heading row of labels, past a status line and a row of controls",
         [&](QWidget* f) {
             auto* c = new QVBoxLayout(f);
             auto* cap = new QHBoxLayout;
             cap->addWidget(etiqueta(u"FITXERS"_s, f));
             cap->addStretch(1);
             cap->addWidget(etiqueta(u"12 resultats"_s, f));
             c->addLayout(cap);
             auto* filtre = new QHBoxLayout;
             QLabel* nom_filtre = etiqueta(u"Filtre:"_s, f);
             auto* combo = new QComboBox(f);
             anomenar_per_etiqueta(nom_filtre, combo);
             filtre->addWidget(nom_filtre);
             filtre->addWidget(combo);
             filtre->addWidget(new QPushButton(u"Actualitzar"_s, f));
             c->addLayout(filtre);
             auto* estat = new EtiquetaEstat(u"Llegint..."_s, {}, f);
             c->addWidget(estat);
             auto* v = new QPlainTextEdit(f);
             c->addWidget(v);
             return v;
         },
         u"FITXERS"_s},
        {"past a count, a state and an explanation, the heading in capitals",
         [&](QWidget* f) {
             auto* c = new QVBoxLayout(f);
             c->addWidget(etiqueta(u"PROCESSOS QUE MÉS RAM CONSUMEIXEN"_s, f));
             QLabel* explicacio = etiqueta(u"Vardel mostra què està funcionant i quin consum té ara"_s, f);
             explicacio->setWordWrap(true);
             c->addWidget(explicacio);
             c->addWidget(etiqueta(u"Preparat per començar."_s, f));
             c->addWidget(etiqueta(u"12 processos · 3.2 GB"_s, f));
             auto* v = new QTreeView(f);
             c->addWidget(v);
             return v;
         },
         u"PROCESSOS QUE MÉS RAM CONSUMEIXEN"_s},
        {"a heading in small letters where none is in capitals",
         [&](QWidget* f) {
             auto* c = new QVBoxLayout(f);
             c->addWidget(etiqueta(u"Fitxers per extensió"_s, f));
             c->addWidget(etiqueta(u"Encara no s'ha fet cap cerca."_s, f));
             auto* v = new QTreeView(f);
             c->addWidget(v);
             return v;
         },
         u"Fitxers per extensió"_s},
        {"a field by the label before it in its row, whatever its letters",
         [&](QWidget* f) {
             auto* c = new QVBoxLayout(f);
             c->addWidget(etiqueta(u"DUPLICATS EXACTES — MODE SEGUR"_s, f));
             auto* fila = new QHBoxLayout;
             fila->addWidget(etiqueta(u"Mida mín.:"_s, f));
             auto* combo = new QComboBox(f);
             fila->addWidget(combo);
             c->addLayout(fila);
             return combo;
         },
         u"Mida mín."_s},
        {"a grid's label above it, whatever order they were added in",
         [&](QWidget* f) {
             auto* g = new QGridLayout(f);
             auto* v = new QTreeView(f);
             g->addWidget(v, 1, 0);
             g->addWidget(etiqueta(u"DUPLICATS"_s, f), 0, 0);
             g->addWidget(etiqueta(u"ALTRES"_s, f), 2, 0);
             return v;
         },
         u"DUPLICATS"_s},
        {"the window's title when another view's heading is the only one above",
         [&](QWidget* f) {
             auto* c = new QVBoxLayout(f);
             c->addWidget(etiqueta(u"PRIMERA TAULA"_s, f));
             c->addWidget(new QTreeView(f));
             auto* v = new QTreeView(f);
             c->addWidget(v);
             return v;
         },
         u"Fitxers grans"_s},
        {"its tab's title",
         [&](QWidget* f) {
             auto* c = new QVBoxLayout(f);
             auto* pestanyes = new QTabWidget(f);
             pestanyes->setAccessibleName(u"Llistes"_s);
             c->addWidget(pestanyes);
             auto* pagina = new QWidget;
             auto* cp = new QVBoxLayout(pagina);
             auto* v = new QTreeView(pagina);
             cp->addWidget(v);
             pestanyes->addTab(pagina, u"&Serveis Windows"_s);
             return v;
         },
         u"Serveis Windows"_s},
        {"a tab widget by the heading above it",
         [&](QWidget* f) {
             auto* c = new QVBoxLayout(f);
             c->addWidget(etiqueta(u"RESULTAT"_s, f));
             auto* pestanyes = new QTabWidget(f);
             pestanyes->addTab(new QWidget, u"Grups"_s);
             c->addWidget(pestanyes);
             return pestanyes;
         },
         u"RESULTAT"_s},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.que);
        QWidget finestra;
        finestra.setWindowTitle(u"Lurvia Vardel · Fitxers grans"_s);
        QWidget* vista = cas.construir(&finestra);
        // What Windows hears (a combo's own name; AT-SPI hears its choice there).
        EXPECT_TRUE(proves::nom_que_es_diu(interficie(vista)).isEmpty()) << "named before it is shown";
        finestra.show();
        proves::processar_esdeveniments();
        EXPECT_EQ(proves::nom_que_es_diu(interficie(vista)), cas.nom);
    }
}

// A name the window gives, before or after it is shown, is never the rule's to change; the
// rule's own follows its title.
TEST(Accessibilitat, ElNomDelLlocNoTrepitjaElDeLaFinestra) {
    QWidget finestra;
    auto* c = new QVBoxLayout(&finestra);
    QLabel* titol = new QLabel(u"PROCESSOS"_s, &finestra);
    c->addWidget(titol);
    auto* propia = new QTreeView(&finestra);
    propia->setAccessibleName(u"Processos en marxa"_s);
    c->addWidget(propia);
    auto* barra = new QProgressBar(&finestra);
    c->addWidget(barra);
    auto* despres = new QTreeView(&finestra);
    c->addWidget(despres);
    finestra.setWindowTitle(u"Lurvia Vardel · Processos"_s);
    finestra.show();
    proves::processar_esdeveniments();
    EXPECT_EQ(nom(propia), u"Processos en marxa"_s);
    EXPECT_EQ(nom(barra), u"Progrés · Processos"_s);
    // After a view with its own name, the heading is that view's.
    EXPECT_EQ(nom(despres), u"Processos"_s);
    despres->setAccessibleName(u"Serveis"_s);
    despres->hide();
    despres->show();
    EXPECT_EQ(nom(despres), u"Serveis"_s);

    QWidget altra;
    auto* ca = new QVBoxLayout(&altra);
    QLabel* cap = new QLabel(u"CONNEXIONS"_s, &altra);
    ca->addWidget(cap);
    auto* vista = new QTreeView(&altra);
    ca->addWidget(vista);
    altra.show();
    proves::processar_esdeveniments();
    EXPECT_EQ(nom(vista), u"CONNEXIONS"_s);
    cap->setText(u"PORTS OBERTS"_s);
    vista->hide();
    vista->show();
    EXPECT_EQ(nom(vista), u"PORTS OBERTS"_s);
    // A label the window sets later names it.
    QLabel* etiqueta = new QLabel(u"Ports:"_s, &altra);
    anomenar_per_etiqueta(etiqueta, vista);
    EXPECT_EQ(nom(vista), u"Ports"_s);
}

// The walk every window's layout case makes finds what a reader would miss.
TEST(Accessibilitat, ElRecorregutTrobaElQueNoTeNom) {
    QWidget finestra;
    finestra.setWindowTitle(u"Lurvia Vardel · Prova"_s);
    auto* c = new QVBoxLayout(&finestra);
    auto* boto_sense_text = new QPushButton(&finestra);
    c->addWidget(boto_sense_text);
    auto* nomenat = new QPushButton(u"Obrir"_s, &finestra);
    c->addWidget(nomenat);
    finestra.show();
    proves::processar_esdeveniments();
    // Nothing above a bare button but the window: named by it, which the walk accepts.
    EXPECT_TRUE(proves::objectes_sense_nom(&finestra).isEmpty())
        << proves::objectes_sense_nom(&finestra).join(u'\n').toStdString();
    boto_sense_text->setAccessibleName(u"Close"_s);
    const QStringList errors = proves::objectes_sense_nom(&finestra);
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.front().contains(u"English"_s)) << errors.front().toStdString();
    QWidget pane(nullptr, Qt::Popup);
    EXPECT_FALSE(proves::objectes_sense_nom(&pane).isEmpty());
}

// A status line tells a reader each change of it: Qt sends the change of its name, the whole new
// text, for a status. Qt tells a reader only once one has asked for the window's tree, as this
// test does with the message a reader sends on Windows; the offscreen platform has none.
TEST(AccessibilitatPlataforma, UnCanviDEstatSAnuncia) {
#ifndef _WIN32
    GTEST_SKIP() << "Qt tells a reader only where the platform has one: run by windows_accessibilitat_plataforma";
#else
    if (QGuiApplication::platformName() != u"windows"_s)
        GTEST_SKIP() << "on Qt's " << QGuiApplication::platformName().toStdString()
                     << " platform, which tells no reader: run by windows_accessibilitat_plataforma";
    static std::vector<std::tuple<QAccessible::Event, QAccessible::Role, QString> > rebuts;
    static QObject* mirat = nullptr;
    QWidget finestra;
    auto* estat = new EtiquetaEstat(u"Llegint errors de Windows..."_s, {}, &finestra);
    finestra.resize(300, 60);
    finestra.show();
    proves::processar_esdeveniments();
    mirat = estat;
    rebuts.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
        if (e->object() != mirat) return;
        QAccessibleInterface* i = e->accessibleInterface();
        rebuts.emplace_back(e->type(), i != nullptr ? i->role() : QAccessible::NoRole,
                            i != nullptr ? i->text(QAccessible::Name) : QString());
    });
    // UI Automation's root object, as a reader asks for it (UiaRootObjectId).
    SendMessageW(reinterpret_cast<HWND>(finestra.winId()), WM_GETOBJECT, 0, static_cast<LPARAM>(-25));
    ASSERT_TRUE(QAccessible::isActive());
    const QString nou = u"No s'han pogut llegir els errors · el servei no respon a cap consulta"_s;
    estat->setText(nou);
    // The rest of the run tells no reader.
    QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    mirat = nullptr;
    const auto canvi = std::find_if(rebuts.begin(), rebuts.end(),
                                    [](const auto& r) { return std::get<0>(r) == QAccessible::NameChanged; });
    ASSERT_NE(canvi, rebuts.end()) << rebuts.size() << " events";
    EXPECT_EQ(std::get<1>(*canvi), QAccessible::StatusBar);
    EXPECT_EQ(std::get<2>(*canvi), nou);
#endif
}

}  // namespace
}  // namespace vardel
