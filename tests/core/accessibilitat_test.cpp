// What a screen reader hears, read through the accessibility interfaces Qt gives UI Automation
// and AT-SPI: the quick cards as buttons named by what they show, a drive's buttons by their
// drive, a module's filter by its label and its table by its title, a status line as a status.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <vector>

#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/taula_vardel.h"
#include "core/login_vardel.h"
#include "core/vardel_app.h"
#include "netsec/obridors.h"
#include "quick/solucions_rapides_finestra.h"
#include "suport/espera.h"
#include "suport/pantalla.h"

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

}  // namespace
}  // namespace vardel
