#include "comu/ginys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <stdexcept>
#include <vector>

#include "comu/finestra_modul.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "suport/dialegs.h"

namespace vardel {
namespace {

TEST(LiniesDetall, CriteriCampsNotaITancament) {
    const QStringList l = LiniesDetall()
                              .criteri(QStringLiteral("REVISAR"))
                              .camp(QStringLiteral("NOM"), QStringLiteral("Impressora"))
                              .camp(QStringLiteral("PORT"), QStringLiteral("  "))
                              .camp(QStringLiteral("UBICACIÓ"), std::optional<QString>())
                              .si_no(QStringLiteral("PER DEFECTE"), true)
                              .si_no(QStringLiteral("COMPARTIDA"), false)
                              .si_no(QStringLiteral("EN LÍNIA"), std::nullopt)
                              .nota(QStringLiteral("Una cua aturada no imprimeix."))
                              .important(QStringLiteral("Cap canvi."))
                              .tancament(QStringLiteral("Vardel no ha modificat res."))
                              .linies();
    EXPECT_EQ(l, (QStringList{QStringLiteral("CRITERI VARDEL: REVISAR"), QString(),
                              QStringLiteral("NOM: Impressora"), QStringLiteral("PORT: —"),
                              QStringLiteral("UBICACIÓ: —"), QStringLiteral("PER DEFECTE: SÍ"),
                              QStringLiteral("COMPARTIDA: NO"), QStringLiteral("EN LÍNIA: —"), QString(),
                              QStringLiteral("NOTA VARDEL:"), QStringLiteral("Una cua aturada no imprimeix."),
                              QString(), QStringLiteral("IMPORTANT:"), QStringLiteral("Cap canvi."),
                              QString(), QStringLiteral("Vardel no ha modificat res.")}));
    // A missing criterion is shown as missing too.
    EXPECT_EQ(LiniesDetall().criteri(QString()).text(), QStringLiteral("CRITERI VARDEL: —\n"));
    // Its own word for a missing value and its own yes/no words.
    EXPECT_EQ(LiniesDetall(QStringLiteral("sense dada"))
                  .camp(QStringLiteral("Salut disc"), QString())
                  .si_no(QStringLiteral("Reinici pendent"), true, QStringLiteral("Sí"), QStringLiteral("No"))
                  .text(),
              QStringLiteral("Salut disc: sense dada\nReinici pendent: Sí"));
}

TEST(Valors, SiNoIGuio) {
    EXPECT_EQ(si_no(true), QStringLiteral("SÍ"));
    EXPECT_EQ(si_no(false), QStringLiteral("NO"));
    EXPECT_EQ(o_guio(QStringLiteral(" \t")), QStringLiteral("—"));
    EXPECT_EQ(o_guio(QStringLiteral(" a ")), QStringLiteral(" a "));
}

TEST(Ginys, FinestraSecundariaIBotoTancar) {
    QWidget pare;
    QPointer<QWidget> w =
        finestra_secundaria(&pare, QStringLiteral("Vardel - Prova"), {900, 440}, {700, 360});
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), &pare);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vardel - Prova"));
    EXPECT_EQ(w->minimumSize(), QSize(700, 360));
    EXPECT_EQ(w->property("vardelEstil").toString(), QStringLiteral("TFrame"));
    QPushButton* t = boto_tancar(w);
    EXPECT_EQ(t->text(), QStringLiteral("Tancar"));
    w->show();
    t->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());

    // Escape closes a secondary window as its "Tancar" does.
    QPointer<QWidget> x = finestra_secundaria(&pare, QStringLiteral("Vardel - Altra"), {600, 400});
    x->show();
    x->activateWindow();
    QApplication::processEvents();
    QKeyEvent sobre(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(x, &sobre);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(x, &esc);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(x.isNull());
}

TEST(Ginys, CosDesplacableEnComptesDEncongir) {
    QWidget finestra;
    QWidget* cos = cos_desplacable(&finestra);
    QScrollArea* area = area_cos_desplacable(&finestra);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->widget(), cos);
    auto* l = new QVBoxLayout(cos);
    auto* alt = new QFrame(cos);
    alt->setMinimumSize(500, 800);
    l->addWidget(alt);

    // Smaller than what it holds: the content keeps its size and the body scrolls both ways.
    finestra.resize(400, 300);
    finestra.show();
    QApplication::processEvents();
    EXPECT_GE(alt->height(), 800);
    EXPECT_GE(alt->width(), 500);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);

    // Larger: the content takes the whole body, nothing to scroll.
    finestra.resize(900, 1000);
    QApplication::processEvents();
    EXPECT_EQ(cos->size(), area->viewport()->size());
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(area_cos_desplacable(alt), nullptr);
}

TEST(Ginys, EtiquetesLlargaIRetallada) {
    QWidget pare;
    QLabel* llarga = etiqueta_llarga(QStringLiteral("<b>no</b>"), QStringLiteral("Subtitle.TLabel"), &pare);
    EXPECT_TRUE(llarga->wordWrap());
    EXPECT_EQ(llarga->textFormat(), Qt::PlainText);

    const QString ruta =
        QStringLiteral("C:\\Users\\<b>nom</b>\\") + QString(200, u'x') + QStringLiteral("\\fi");
    EtiquetaRetallada e(QStringLiteral("ANÀLISI D'ESPAI — "), ruta, &pare);
    e.resize(400, 30);
    e.establir(ruta);
    // The prefix stays whole, the path is cut in its middle and keeps both ends.
    EXPECT_TRUE(e.text().startsWith(QStringLiteral("ANÀLISI D'ESPAI — C:\\Use"))) << e.text().toStdString();
    EXPECT_TRUE(e.text().endsWith(QStringLiteral("\\fi")));
    EXPECT_TRUE(e.text().contains(QStringLiteral("…")));
    EXPECT_LE(e.fontMetrics().horizontalAdvance(e.text()), 400);
    // Too narrow for the prefix: the whole line is cut at its end.
    e.resize(60, 30);
    e.establir(ruta);
    EXPECT_TRUE(e.text().endsWith(QStringLiteral("…")));
    // The tooltip shows the whole line as it is, markup included.
    QTextDocument d;
    d.setHtml(e.toolTip());
    EXPECT_EQ(d.toPlainText().replace(QChar::Nbsp, u' '), QStringLiteral("ANÀLISI D'ESPAI — ") + ruta);
}

TEST(Ginys, ProtegirAccioMostraLAvis) {
    proves::DialegsGuionats vistes;
    int cops = 0;
    EXPECT_TRUE(protegir_accio(nullptr, QStringLiteral("Vardel"), [&] { ++cops; }));
    EXPECT_EQ(cops, 1);
    EXPECT_TRUE(vistes.empty());
    EXPECT_FALSE(protegir_accio(nullptr, QStringLiteral("Vardel - Prova"),
                                [] { throw std::runtime_error("disc desconnectat"); }));
    EXPECT_FALSE(protegir_accio(nullptr, QStringLiteral("Vardel"), [] { throw 7; }));
    ASSERT_EQ(vistes.size(), 2u);
    EXPECT_EQ(vistes[0].tipus, TipusDialeg::Avis);
    EXPECT_EQ(vistes[0].titol, QStringLiteral("Vardel - Prova"));
    EXPECT_EQ(vistes[0].text, QStringLiteral("No s'ha pogut completar l'acció:\ndisc desconnectat"));
    EXPECT_EQ(vistes[1].text, QStringLiteral("No s'ha pogut completar l'acció:\nError desconegut"));
}

}  // namespace
}  // namespace vardel
