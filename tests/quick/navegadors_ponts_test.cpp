/*
 * Tests the search for installed browsers, the opening of their clear-data pages, the window that
 * lists them, and the bridge to the analyser on the main window. The browser tests share a fixture
 * that builds a throwaway folder tree and swaps the environment and the shell for fakes, so
 * detection reads invented variables and launches are recorded in `shell.inicis`. Tests create
 * empty files where a browser would be, call the function, then compare the recorded starts and
 * the captured message boxes. The bridge test needs no fixture, only widgets with and without the
 * expected method.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <optional>

#include "comu/text.h"
#include "quick/navegadors.h"
#include "quick/obridors.h"
#include "suport/dialegs.h"
#include "suport/falsos.h"

namespace vardel {

// Stands in for the main window: the one window with `obrir_analitzador`.
class FinestraAmbAnalitzador : public QWidget {
    Q_OBJECT
public:
    int obertures = 0;
    // Q_INVOKABLE registers the method with Qt's meta-object system, so it can be reached by name
    // through a plain QWidget pointer. The .moc include at the end of the file provides that data.
    Q_INVOKABLE void obrir_analitzador(const std::optional<QString>& = std::nullopt) { ++obertures; }
};

namespace {

using namespace Qt::StringLiterals;

// Creates an empty file with its parent folders; existence is all these tests need, as nothing is
// really run. The ASSERT macros return from this helper alone, so the calling test goes on,
// already marked as failed.
void crear(const QString& ruta) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ruta).absolutePath()));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Member order matters: each substitution is built from the fake declared just before it and is
// destroyed first, so the fake outlives it.
class Navegadors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(arbre.isValid());
        entorn.windows = false;
        pf = arbre.filePath(u"Program Files"_s);
        pf86 = arbre.filePath(u"Program Files (x86)"_s);
        entorn.variables["ProgramFiles"] = u8(pf);
        entorn.variables["ProgramFiles(x86)"] = u8(pf86);
        entorn.variables["LOCALAPPDATA"] = u8(arbre.filePath(u"Local"_s));
        abans = QDir::currentPath();
        // Working inside the tree lets relative names such as "." or "relatiu" point at files the
        // test created, so wrongly accepting them would show up.
        ASSERT_TRUE(QDir::setCurrent(arbre.path()));
    }
    // Runs before the members are destroyed, so the process has left the temporary tree by the
    // time QTemporaryDir removes it.
    void TearDown() override { QDir::setCurrent(abans); }
    static QString nadiu(const QString& r) { return QDir::toNativeSeparators(r); }

    QTemporaryDir arbre;
    QString pf, pf86, abans;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> se{entorn};
    proves::ShellFals shell;
    plataforma::Substitucio<plataforma::Shell> ss{shell};
};

TEST_F(Navegadors, CarpetesHabitualsIElPathSenseRepetirNiEntradesRelatives) {
    const QString edge86 = pf86 + u"/Microsoft/Edge/Application/msedge.exe"_s;
    const QString edge = pf + u"/Microsoft/Edge/Application/msedge.exe"_s;
    const QString chrome = pf + u"/Google/Chrome/Application/chrome.exe"_s;
    const QString edge_copia = arbre.filePath(u"eines/msedge.exe"_s);
    crear(edge86);
    crear(edge);
    crear(chrome);
    crear(edge_copia);
    // Not a file: a folder with the browser's name.
    ASSERT_TRUE(QDir().mkpath(pf + u"/Mozilla Firefox/firefox.exe"_s));
    // Only a relative entry holds Firefox: it names the current folder, which the user can pick.
    crear(arbre.filePath(u"relatiu/firefox.exe"_s));
    crear(arbre.filePath(u"firefox.exe"_s));
    entorn.variables["EINES"] = u8(arbre.filePath(u"eines"_s));
    const QString sep = QDir::listSeparator();
    // Three entries are relative or empty and must be ignored. The Chrome folder, spelled with
    // "/./" and a final slash, must be recognised as the one already found under Program Files.
    // The quoted %EINES% must lose its quotes and be expanded to reach the copied Edge, and the
    // undefined variable must add nothing.
    entorn.variables["PATH"] =
        u8(QStringList{u"relatiu"_s, u"."_s, u""_s, pf + u"/Google/./Chrome/Application/"_s, u"\"%EINES%\""_s,
                       u"%NO_DEFINIDA%"_s}
               .join(sep));

    const std::vector<NavegadorDetectat> trobats = _navegadors_instal_lats_vardel();
    // The comparison is order-sensitive: the usual folders come first, with the x86 Edge ahead of
    // the other one, and the copy found through PATH comes last. Chrome appears once although two
    // routes lead to it.
    const std::vector<NavegadorDetectat> esperats{
        {u"Microsoft Edge"_s, nadiu(edge86), u"edge://settings/clearBrowserData"_s},
        {u"Microsoft Edge"_s, nadiu(edge), u"edge://settings/clearBrowserData"_s},
        {u"Google Chrome"_s, nadiu(chrome), u"chrome://settings/clearBrowserData"_s},
        {u"Microsoft Edge"_s, nadiu(edge_copia), u"edge://settings/clearBrowserData"_s},
    };
    EXPECT_EQ(trobats, esperats);

    // Nothing anywhere: nothing found, and no guess.
    entorn.variables.clear();
    // The current folder still holds a firefox.exe, so an empty result also shows that it isn't
    // searched as a fallback.
    EXPECT_TRUE(_navegadors_instal_lats_vardel().empty());
    EXPECT_TRUE(shell.inicis.empty());
}

TEST_F(Navegadors, ObreNomesLaPaginaDEsborratComUnSolArgument) {
    const QString firefox = pf + u"/Mozilla Firefox/firefox.exe"_s;
    crear(firefox);
    QWidget pare;
    {
        proves::DialegsGuionats caixes;
        EXPECT_TRUE(_obrir_navegador_pagina_vardel(firefox, u"about:preferences#privacy"_s, &pare));
        ASSERT_EQ(shell.inicis.size(), 1u);
        EXPECT_EQ(shell.inicis[0].programa, u8(firefox));
        EXPECT_EQ(shell.inicis[0].arguments, std::vector<std::string>{"about:preferences#privacy"});
        EXPECT_FALSE(shell.inicis[0].com_escriptori);
        EXPECT_TRUE(caixes.empty());
    }
    // The first two rows pair a valid browser with a refused address, one of them carrying a quote
    // and an extra switch. The last two pair an allowed page with a bare name and with an absolute
    // path that doesn't exist.
    const struct {
        QString exe, url;
        QString en_el_text;
    } refusats[] = {
        {firefox, u"https://exemple.com/\" --remote-debugging-port=9222"_s, u"només obre les pàgines"_s},
        {firefox, u"file:///etc/passwd"_s, u"només obre les pàgines"_s},
        {u"firefox.exe"_s, u"about:preferences#privacy"_s, u"No s'ha trobat el navegador"_s},
        {pf + u"/no_hi_es.exe"_s, u"about:preferences#privacy"_s, u"No s'ha trobat el navegador"_s},
    };
    for (const auto& r : refusats) {
        // A new recorder for each row keeps the count at exactly one box per refusal.
        proves::DialegsGuionats caixes;
        EXPECT_FALSE(_obrir_navegador_pagina_vardel(r.exe, r.url, &pare));
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_EQ(caixes[0].titol, u"Lurvia Vardel"_s);
        EXPECT_TRUE(caixes[0].text.startsWith(u"No s'ha pogut obrir el navegador:\n"_s)) << caixes[0].text.toStdString();
        EXPECT_TRUE(caixes[0].text.contains(r.en_el_text)) << caixes[0].text.toStdString();
    }
    // Still the single start from the successful call, so none of the refusals reached the shell.
    EXPECT_EQ(shell.inicis.size(), 1u);
    // Without a parent no box; a start that fails says why.
    shell.inici_ok = false;
    EXPECT_FALSE(_obrir_navegador_pagina_vardel(firefox, u"about:preferences#privacy"_s));
}

TEST_F(Navegadors, ElevatElNavegadorElComencaLEscriptoriOCapNoNoComenca) {
    const QString edge = pf + u"/Microsoft/Edge/Application/msedge.exe"_s;
    crear(edge);
    // Elevated is a Windows copy's state.
    entorn.windows = true;
    entorn.administrador = true;
    QWidget pare;
    EXPECT_TRUE(_obrir_navegador_pagina_vardel(edge, u"edge://settings/clearBrowserData"_s, &pare));
    ASSERT_EQ(shell.inicis.size(), 1u);
    EXPECT_TRUE(shell.inicis[0].com_escriptori);

    shell.escriptori_ok = false;
    proves::DialegsGuionats caixes;
    EXPECT_FALSE(_obrir_navegador_pagina_vardel(edge, u"edge://settings/clearBrowserData"_s, &pare));
    // The failed attempt is recorded too, so two entries mean one try per call and no second try
    // by another route.
    ASSERT_EQ(shell.inicis.size(), 2u);
    EXPECT_TRUE(shell.inicis[1].com_escriptori);  // and never started with our rights
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_TRUE(caixes[0].text.contains(u"administrador"_s)) << caixes[0].text.toStdString();
    EXPECT_TRUE(caixes[0].text.contains(u"Explorer no respon"_s)) << caixes[0].text.toStdString();
}

TEST_F(Navegadors, LaFinestraDeDadesUnaFilaPerNavegadorOLaFraseSiNoNHiHa) {
    const auto textos = [](QWidget* w) {
        QStringList t;
        for (QLabel* l : w->findChildren<QLabel*>()) t.append(l->text());
        return t;
    };
    // Finds the window by title and visibility, since the function that opens it isn't used for a
    // return value here.
    const auto oberta = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == u"Vardel - Cookies i dades del navegador"_s) return w;
        return static_cast<QWidget*>(nullptr);
    };
    QWidget pare;
    const QString cap = u"Vardel no ha pogut localitzar Edge, Chrome ni Firefox a les rutes habituals. No significa que no hi hagi navegador instal·lat."_s;
    obrir_cookies_navegadors_vardel(&pare);
    QWidget* buida = oberta();
    ASSERT_NE(buida, nullptr);
    EXPECT_TRUE(textos(buida).contains(cap));
    EXPECT_TRUE(buida->findChildren<QPushButton*>().size() == 1);  // "Tancar" alone
    // The next window has the same title, so this one must be hidden first or `oberta()` could
    // return it again.
    buida->close();
    QApplication::processEvents();

    const QString firefox = pf86 + u"/Mozilla Firefox/firefox.exe"_s;
    crear(pf + u"/Google/Chrome/Application/chrome.exe"_s);
    crear(firefox);
    obrir_cookies_navegadors_vardel(&pare);
    QWidget* plena = oberta();
    ASSERT_NE(plena, nullptr);
    EXPECT_FALSE(textos(plena).contains(cap));
    QStringList noms;
    std::vector<QPushButton*> botons;
    for (QPushButton* b : plena->findChildren<QPushButton*>())
        if (b->text() == u"OBRIR ESBORRAT DE DADES"_s) botons.push_back(b);
    // Must be an ASSERT: `botons[1]` below would be out of range with fewer buttons.
    ASSERT_EQ(botons.size(), 2u);
    // Chrome was created too, so clicking the second button and getting Firefox shows that each
    // row launches its own browser.
    botons[1]->click();
    ASSERT_EQ(shell.inicis.size(), 1u);
    EXPECT_EQ(shell.inicis[0].programa, u8(QDir::toNativeSeparators(firefox)));
    EXPECT_EQ(shell.inicis[0].arguments, std::vector<std::string>{"about:preferences#privacy"});
    plena->close();
}

TEST(PontsSolucions, LAnalitzadorNomesDesDeLaFinestraPrincipal) {
    FinestraAmbAnalitzador principal;
    obrir_analitzador_rapida_vardel(&principal);
    EXPECT_EQ(principal.obertures, 1);
    QWidget altra;
    // A widget lacking the method and a null parent must both end in the same exception. The cast
    // gives both list elements one type, which the braced list needs.
    for (QWidget* pare : {&altra, static_cast<QWidget*>(nullptr)}) {
        try {
            obrir_analitzador_rapida_vardel(pare);
            // Reached only if the call returns without throwing.
            ADD_FAILURE() << "no ha fallat";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "No s'ha trobat l'analitzador d'espai de Vardel.");
        }
    }
}

}  // namespace
}  // namespace vardel

#include "navegadors_ponts_test.moc"
