#include "comu/ginys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "suport/dialegs.h"
#include "suport/espera.h"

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

// The ring of a view with the focus stays above its scroll bars, which the view raises again
// whenever it lays them out (as rows come, as it is resized).
TEST(Ginys, LAnellQuedaSobreLesBarres) {
    QWidget finestra;
    auto* capa = new QVBoxLayout(&finestra);
    auto* llista = new QListWidget(&finestra);
    capa->addWidget(llista);
    anell_focus(llista);
    finestra.resize(300, 200);
    finestra.show();
    finestra.activateWindow();
    ASSERT_TRUE(proves::esperar_que([&] { return QApplication::activeWindow() == &finestra; }, 2000));
    llista->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    auto* anell = llista->findChild<QWidget*>(QStringLiteral("_vardel_anell_focus"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(anell, nullptr);
    EXPECT_TRUE(anell->isVisible());
    // Above every sibling it shares the view with: last among the view's children.
    const auto a_dalt = [&] {
        QObject* darrer = nullptr;
        for (QObject* fill : llista->children()) {
            if (fill->isWidgetType() && static_cast<QWidget*>(fill)->isVisible()) darrer = fill;
        }
        return darrer == anell;
    };
    for (int i = 0; i < 40; ++i) llista->addItem(QStringLiteral("fila %1").arg(i));
    for (const QSize mida : {QSize(300, 200), QSize(320, 180), QSize(280, 260)}) {
        finestra.resize(mida);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        ASSERT_TRUE(llista->verticalScrollBar()->isVisible());
        EXPECT_TRUE(a_dalt()) << mida.width() << "x" << mida.height();
    }
    // Gone with the focus.
    finestra.setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(anell->isVisible());
}

// WCAG's contrast of two sRGB colours.
double contrast_colors(QRgb a, QRgb b) {
    const auto lum = [](QRgb c) {
        const auto canal = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * canal(qRed(c)) + 0.7152 * canal(qGreen(c)) + 0.0722 * canal(qBlue(c));
    };
    double la = lum(a);
    double lb = lum(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// A report's ring changes each of its pixels by 3:1 whatever line the report's edge cuts: the
// text never runs under the ring, where a light letter would stand out from the ring's colour by
// about 2:1 only. Every height of one line's pitch puts the cut elsewhere in a line; the text
// scrolled by one line cuts the top too.
TEST(Ginys, LAnellDUnTextNoQuedaSobreLesLletres) {
    QWidget finestra;
    auto* capa = new QVBoxLayout(&finestra);
    capa->setContentsMargins(10, 10, 10, 10);
    auto* modul = new QPlainTextEdit(&finestra);
    modul->setReadOnly(true);
    aplicar_estil(modul, QStringLiteral("Diagnostic.TText"));
    marcar_inofensiu(modul);
    auto* informe = text_informe(&finestra, {}, 10);
    auto* boto = new QPushButton(QStringLiteral("Altre"), &finestra);
    capa->addWidget(modul);
    capa->addWidget(informe);
    capa->addWidget(boto);
    QStringList linies;
    for (int i = 0; i < 80; ++i)
        linies << QStringLiteral("HORA LOCAL: 2026-12-18 04:%1 MWM#@MWM#@MWM#@MWM#@MWM#@MWM#@").arg(i);
    modul->setPlainText(linies.join(u'\n'));
    informe->setPlainText(linies.join(u'\n'));
    finestra.show();
    finestra.activateWindow();
    ASSERT_TRUE(proves::esperar_que([&] { return QApplication::activeWindow() == &finestra; }, 2000));
    const int pas = modul->fontMetrics().lineSpacing();
    for (QPlainTextEdit* text : {modul, informe}) {
        for (const int desplacat : {0, 1}) {
            text->verticalScrollBar()->setValue(desplacat);
            for (int h = 0; h <= pas; ++h) {
                // The texts' own size, not the window's: a window system may answer a window's
                // resize later with another size (Wine does), between the two grabs.
                for (QPlainTextEdit* t : {modul, informe}) t->setFixedSize(400, 120 + h);
                for (int i = 0; i < 4; ++i) QApplication::processEvents();
                text->setFocus(Qt::TabFocusReason);
                for (int i = 0; i < 4; ++i) QApplication::processEvents();
                ASSERT_TRUE(text->hasFocus());
                const QImage amb = text->grab().toImage();
                boto->setFocus(Qt::TabFocusReason);
                for (int i = 0; i < 4; ++i) QApplication::processEvents();
                const QImage sense = text->grab().toImage();
                ASSERT_EQ(amb.size(), sense.size());
                // The ring's two pixels along each side, off its corners.
                const int w = amb.width();
                const int alt = amb.height();
                int febles = 0;
                QPoint primer;
                const auto mirar = [&](int x, int y) {
                    if (contrast_colors(amb.pixel(x, y), sense.pixel(x, y)) >= 3.0) return;
                    if (febles++ == 0) primer = {x, y};
                };
                for (int x = 6; x < w - 6; ++x) {
                    for (const int y : {0, 1, alt - 2, alt - 1}) mirar(x, y);
                }
                for (int y = 6; y < alt - 6; ++y) {
                    for (const int x : {0, 1, w - 2, w - 1}) mirar(x, y);
                }
                EXPECT_EQ(febles, 0) << (text == modul ? "module report" : "report") << " " << w << "x" << alt
                                     << ", scrolled by " << desplacat << ": first at (" << primer.x() << ", "
                                     << primer.y() << ")";
            }
        }
    }
}

// A read-only report given the focus has a caret the keyboard moves, which a screen reader
// follows line by line: Down moves it a line, Ctrl+End to the end.
TEST(Ginys, UnInformeDeNomesLecturaTeUnCursorQueElTeclatMou) {
    QWidget finestra;
    auto* capa = new QVBoxLayout(&finestra);
    QPlainTextEdit* informe = text_informe(&finestra, {}, 10);
    QStringList linies;
    for (int i = 0; i < 60; ++i) linies << QStringLiteral("Línia %1 de l'informe").arg(i);
    informe->setPlainText(linies.join(u'\n'));
    capa->addWidget(informe);
    finestra.resize(400, 200);
    finestra.show();
    finestra.activateWindow();
    ASSERT_TRUE(proves::esperar_que([&] { return QApplication::activeWindow() == &finestra; }, 2000));
    informe->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(informe->hasFocus());
    const auto tecla = [&](int k, Qt::KeyboardModifiers m) {
        QKeyEvent prem(QEvent::KeyPress, k, m);
        QApplication::sendEvent(informe, &prem);
        QKeyEvent deixa(QEvent::KeyRelease, k, m);
        QApplication::sendEvent(informe, &deixa);
    };
    EXPECT_EQ(informe->textCursor().position(), 0);
    tecla(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(informe->textCursor().blockNumber(), 1);
    tecla(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(informe->textCursor().position(), informe->document()->characterCount() - 1);
    EXPECT_TRUE(informe->isReadOnly());
    EXPECT_EQ(informe->toPlainText(), linies.join(u'\n'));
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

// A heading's path keeps its drive and its last folders whatever its length, Windows or POSIX;
// the folders between give way.
TEST(RetallarRuta, GuardaLArrelILesDarreresCarpetes) {
#ifdef _WIN32
    GTEST_SKIP() << "the widths are measured with this system's default font; Wine's fonts give other cuts, "
                    "not yet checked against them";
#endif
    QWidget w;
    QFont font = w.font();
    font.setPointSize(20);
    const QFontMetrics fm(font);
    const auto fins = [](const QString& arrel, const QString& sep, int longitud) {
        QString r = arrel;
        for (int i = 0; r.size() < longitud; ++i)
            r += (i ? sep : QString()) + QStringLiteral("Carpeta%1").arg(i);
        return r;
    };
    struct Cas {
        QString ruta;
        QString arrel;
        QString sep;
    };
    std::vector<Cas> casos;
    for (int longitud : {20, 200, 3000}) {
        casos.push_back({fins(QStringLiteral("C:\\Users\\"), QStringLiteral("\\"), longitud),
                         QStringLiteral("C:\\"), QStringLiteral("\\")});
        casos.push_back({fins(QStringLiteral("/home/usuari/"), QStringLiteral("/"), longitud),
                         QStringLiteral("/"), QStringLiteral("/")});
        casos.push_back({fins(QStringLiteral("\\\\servidor\\comparticio\\"), QStringLiteral("\\"), longitud),
                         QStringLiteral("\\\\servidor\\comparticio\\"), QStringLiteral("\\")});
    }
    for (const Cas& c : casos) {
        const QString darrer = c.ruta.mid(c.ruta.lastIndexOf(c.sep) + 1);
        for (int amplada : {180, 420, 900}) {
            const QString t = retallar_ruta_final(c.ruta, fm, amplada);
            const std::string que = c.ruta.left(60).toStdString() + " (" + std::to_string(c.ruta.size()) +
                                    " characters) at " + std::to_string(amplada) + ": " + t.toStdString();
            EXPECT_LE(fm.horizontalAdvance(t), amplada) << que;
            if (fm.horizontalAdvance(c.ruta) <= amplada) {
                EXPECT_EQ(t, c.ruta) << que;
                continue;
            }
            EXPECT_TRUE(t.contains(QStringLiteral("…"))) << que;
            if (fm.horizontalAdvance(c.arrel + QStringLiteral("…") + c.sep + darrer) > amplada) continue;
            // The root and the last folder whole, and only whole names of the path between.
            EXPECT_TRUE(t.startsWith(c.arrel)) << que;
            EXPECT_TRUE(t.endsWith(c.sep + darrer)) << que;
            for (const QString& nom : t.mid(c.arrel.size()).split(c.sep, Qt::SkipEmptyParts)) {
                if (nom == QStringLiteral("…")) continue;
                EXPECT_TRUE(c.ruta.contains(c.sep + nom + c.sep) || c.ruta.endsWith(c.sep + nom)) << que;
            }
        }
    }
    // The room left once the last folders are in keeps the first ones.
    const QString r =
        QStringLiteral("C:\\Users\\Usuari\\") + QString(300, u'x') + QStringLiteral("\\Fotos\\2026");
    const QString esperat = QStringLiteral("C:\\Users\\Usuari\\…\\Fotos\\2026");
    EXPECT_EQ(retallar_ruta_final(r, fm, fm.horizontalAdvance(esperat)), esperat);
    // A last name longer than the room keeps its start and end after the drive.
    const QString llarg = QStringLiteral("D:\\a\\Inici") + QString(200, u'y') + QStringLiteral("Final");
    const QString l = retallar_ruta_final(llarg, fm, 400);
    EXPECT_TRUE(l.startsWith(QStringLiteral("D:\\…\\Inici"))) << l.toStdString();
    EXPECT_TRUE(l.endsWith(QStringLiteral("Final"))) << l.toStdString();
    EXPECT_LE(fm.horizontalAdvance(l), 400);
    // Less room than that: the path's end.
    const int poc = fm.horizontalAdvance(QStringLiteral("D:\\…\\…"));
    const QString final = retallar_ruta_final(llarg, fm, poc);
    EXPECT_LE(fm.horizontalAdvance(final), poc);
    EXPECT_TRUE(final.startsWith(QStringLiteral("…"))) << final.toStdString();
    EXPECT_TRUE(llarg.endsWith(final.mid(1))) << final.toStdString();
}

// Paths that share most of their folders stay told apart when shortened: the part where each
// differs is kept, the shared start gives way.
// A card's detail on one line is cut after a whole word, never in the middle of one.
TEST(RetallarRuta, UnaLiniaTallaDespresDUnaParaula) {
    const QFontMetrics fm(QApplication::font());
    const QString detall =
        QStringLiteral("Ocupat total menys AllocationSize mesurat; inclou fitxers del sistema bloquejats");
    EXPECT_EQ(retallar_a_paraula(detall, fm, fm.horizontalAdvance(detall)), detall);
    const struct {
        const char* que;
        QString fins;  // the text the room is measured on
        QString esperat;
    } casos[] = {
        {"a few words", QStringLiteral("Ocupat total menys Alloc"), QStringLiteral("Ocupat total menys…")},
        {"the punctuation before the cut goes",
         QStringLiteral("Ocupat total menys AllocationSize mesurat; in"),
         QStringLiteral("Ocupat total menys AllocationSize mesurat…")},
    };
    for (const auto& c : casos) {
        const int amplada = fm.horizontalAdvance(c.fins + QStringLiteral("…"));
        const QString t = retallar_a_paraula(detall, fm, amplada);
        EXPECT_EQ(t, c.esperat) << c.que;
        EXPECT_LE(fm.horizontalAdvance(t), amplada) << c.que;
    }
    // A first word longer than the room keeps its start.
    const QString llarg = QStringLiteral("AllocationSizeMesuratSenseEspais i res més");
    const int poc = fm.horizontalAdvance(QStringLiteral("AllocationSize"));
    const QString t = retallar_a_paraula(llarg, fm, poc);
    EXPECT_TRUE(t.startsWith(QStringLiteral("Alloc")) && t.endsWith(QStringLiteral("…"))) << t.toStdString();
    EXPECT_LE(fm.horizontalAdvance(t), poc);
}

TEST(RetallarRuta, GuardaOnDifereixenLesRutes) {
    QWidget w;
    const QFontMetrics fm = w.fontMetrics();
    const QString comu = QStringLiteral("C:\\Users\\Usuari\\Documents\\Projectes de l'oficina\\Arxiu 2026\\");
    const QStringList rutes{comu + QStringLiteral("Client Alfa\\video_de_les_vacances.mp4"),
                            comu + QStringLiteral("Client Beta\\video_de_les_vacances.mp4"),
                            QStringLiteral("D:\\Còpies\\video.mp4")};
    const std::vector<qsizetype> inicis = inicis_diferencia_rutes(rutes);
    ASSERT_EQ(inicis.size(), 3u);
    EXPECT_EQ(inicis[0], comu.size());
    EXPECT_EQ(inicis[1], comu.size());
    EXPECT_EQ(inicis[2], 0);
    EXPECT_EQ(inicis_diferencia_rutes({QStringLiteral("/a/b")}), std::vector<qsizetype>{0});

    const int amplada = fm.horizontalAdvance(QStringLiteral("Client Alfa\\video_de_les_vacances.mp4")) + 60;
    const QString a = retallar_ruta(rutes[0], fm, amplada, inicis[0]);
    const QString b = retallar_ruta(rutes[1], fm, amplada, inicis[1]);
    EXPECT_LE(fm.horizontalAdvance(a), amplada);
    EXPECT_TRUE(a.endsWith(QStringLiteral("Client Alfa\\video_de_les_vacances.mp4"))) << a.toStdString();
    EXPECT_TRUE(b.endsWith(QStringLiteral("Client Beta\\video_de_les_vacances.mp4"))) << b.toStdString();
    // Without knowing where they differ, both lose their middle: the same text.
    EXPECT_EQ(retallar_ruta(rutes[0], fm, amplada), retallar_ruta(rutes[1], fm, amplada));
    // A differing part longer than the room keeps its start and its end.
    const int poc = fm.horizontalAdvance(QStringLiteral("…Client Al…ances.mp4"));  // in any font
    const QString estret = retallar_ruta(rutes[0], fm, poc, inicis[0]);
    EXPECT_LE(fm.horizontalAdvance(estret), poc);
    EXPECT_TRUE(estret.startsWith(QStringLiteral("…Client"))) << estret.toStdString();
    EXPECT_TRUE(estret.endsWith(QStringLiteral(".mp4"))) << estret.toStdString();
    // What fits is left alone.
    EXPECT_EQ(retallar_ruta(rutes[2], fm, 1000, inicis[2]), rutes[2]);
}

// A status line with a long path: the counts before it stay whole, the path loses its middle,
// and the label never asks its window for the path's width.
TEST(EtiquetaEstat, NoEixamplaLaFinestraINoPerdElText) {
    const QString ruta =
        QStringLiteral("/tmp/") + QStringList(30, QStringLiteral("carpeta_profunda")).join(u'/');
    const QString text = QStringLiteral("Analitzant... 12.500 fitxers llegits · 0 sense accés · ") + ruta;
    for (const bool ajustar : {false, true}) {
        QWidget finestra;
        auto* l = new QVBoxLayout(&finestra);
        auto* estat = new EtiquetaEstat(text, QStringLiteral("Subtitle.TLabel"), &finestra, ajustar);
        l->addWidget(estat);
        EXPECT_LT(finestra.minimumSizeHint().width(), 200) << ajustar;
        // Room for the counts and a little of the path, in whatever font the platform gives.
        finestra.ensurePolished();
        finestra.resize(estat->fontMetrics().horizontalAdvance(text.left(text.indexOf(u'/') + 1) +
                                                               QStringLiteral("…carpeta_profunda")) +
                            60,
                        120);
        finestra.show();
        proves::processar_esdeveniments();
        EXPECT_EQ(estat->text(), text);
        const QString mostrat = estat->text_mostrat();
        EXPECT_TRUE(mostrat.startsWith(
            QStringLiteral("Analitzant... 12.500 fitxers llegits · 0 sense accés · /tmp/")))
            << mostrat.toStdString();
        EXPECT_TRUE(mostrat.endsWith(QStringLiteral("profunda"))) << mostrat.toStdString();
        EXPECT_TRUE(mostrat.contains(QStringLiteral("…")));
        if (!ajustar) {
            EXPECT_LE(estat->fontMetrics().horizontalAdvance(mostrat), estat->width());
        } else {
            // Wrapped, the words go on the next lines and only the path is shortened.
            EXPECT_GT(estat->heightForWidth(300), 2 * estat->fontMetrics().height());
            // A long sentence without a path only wraps.
            const QString frase = QStringList(40, QStringLiteral("paraula")).join(u' ');
            estat->setText(frase);
            EXPECT_EQ(estat->text_mostrat(), frase);
        }
    }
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
