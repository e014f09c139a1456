#include "comu/taula_vardel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QBrush>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeView>

namespace vardel {
namespace {

std::vector<ColumnaTaula> columnes_prova() {
    return {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, Alineacio::Centre},
            {QStringLiteral("nom"), QStringLiteral("Nom"), 240, Alineacio::Esquerra},
            {QStringLiteral("mida"), QStringLiteral("Mida"), 90, Alineacio::Dreta}};
}

FilaTaula fila(const char* criteri, const char* nom, const char* mida, qint64 bytes) {
    FilaTaula f;
    f.valors = {QString::fromUtf8(criteri), QString::fromUtf8(nom), QString::fromUtf8(mida)};
    f.crus = {QVariant(), QVariant(), QVariant(bytes)};
    return f;
}

QModelIndex index_vista(const TaulaVardel& t, int fila_vista, int col) {
    return t.vista()->model()->index(fila_vista, col);
}

TEST(TaulaVardel, ColorsEnInserirIColumnes) {
    TaulaVardel t(columnes_prova());
    EXPECT_EQ(t.identificadors(),
              (QStringList{QStringLiteral("criteri"), QStringLiteral("nom"), QStringLiteral("mida")}));
    EXPECT_EQ(t.columna(QStringLiteral(" Nom ")), 1);
    EXPECT_EQ(t.columna(QStringLiteral("altre")), -1);
    EXPECT_EQ(t.vista()->header()->sectionSize(0), 130);
    EXPECT_EQ(t.vista()->header()->sectionSize(1), 240);
    EXPECT_FALSE(t.vista()->header()->sectionsClickable());
    t.permetre_ordenar_capcaleres(true);
    EXPECT_TRUE(t.vista()->header()->sectionsClickable());
    // Enabling it keeps insertion order until the user picks a column.
    EXPECT_EQ(t.vista()->header()->sortIndicatorSection(), -1);
    t.permetre_ordenar_capcaleres(false);

    t.afegir_files({fila("VIGILAR", "a", "1.0 KB", 1024), fila("BÉ", "b", "2.0 KB", 2048),
                    fila("ERROR", "c", "10 B", 10)});
    ASSERT_EQ(t.nombre_files(), 3);
    EXPECT_EQ(t.etiqueta_color(0), QStringLiteral("vardel_watch"));
    EXPECT_EQ(t.etiqueta_color(1), QString());
    EXPECT_EQ(t.etiqueta_color(2), QStringLiteral("vardel_error"));
    EXPECT_EQ(t.fila(0).etiquetes, QStringList{QStringLiteral("vardel_watch")});

    const QAbstractItemModel* m = t.vista()->model();
    EXPECT_EQ(m->data(index_vista(t, 0, 1), Qt::ForegroundRole).value<QBrush>().color().name(),
              QStringLiteral("#ffb454"));
    EXPECT_EQ(m->data(index_vista(t, 0, 1), Qt::BackgroundRole).value<QBrush>().color().name(),
              QStringLiteral("#302519"));
    EXPECT_EQ(m->data(index_vista(t, 2, 0), Qt::ForegroundRole).value<QBrush>().color().name(),
              QStringLiteral("#ff6b6b"));
    EXPECT_EQ(m->data(index_vista(t, 2, 0), Qt::BackgroundRole).value<QBrush>().color().name(),
              QStringLiteral("#32191d"));
    EXPECT_FALSE(m->data(index_vista(t, 1, 0), Qt::ForegroundRole).isValid());
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Criteri Vardel"));
    EXPECT_EQ(m->data(index_vista(t, 0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);

    // Appending to a table that has rows keeps the earlier ones and colours the new one.
    EXPECT_EQ(t.afegir_fila(fila("OPCIONAL", "d", "1 B", 1)), 3);
    EXPECT_EQ(t.etiqueta_color(3), QStringLiteral("vardel_note"));
    EXPECT_EQ(t.valor(3, QStringLiteral("nom")), QStringLiteral("d"));
    t.buidar();
    EXPECT_EQ(t.nombre_files(), 0);
}

TEST(TaulaVardel, EtiquetesPropiesEsConserven) {
    TaulaVardel t(columnes_prova());
    FilaTaula propia = fila("VIGILAR", "a", "", 0);
    propia.etiquetes = {QStringLiteral("grup")};
    FilaTaula ja_blava = fila("OPCIONAL", "b", "", 0);
    ja_blava.etiquetes = {QStringLiteral("vardel_note")};
    FilaTaula triada = fila("ERROR", "c", "", 0);
    triada.etiquetes = {QStringLiteral("vardel_note")};
    t.afegir_files({propia, ja_blava, triada});
    EXPECT_EQ(t.fila(0).etiquetes, (QStringList{QStringLiteral("grup"), QStringLiteral("vardel_watch")}));
    EXPECT_EQ(t.fila(1).etiquetes, QStringList{QStringLiteral("vardel_note")});
    // The module's own colour tag comes first and is the one shown.
    EXPECT_EQ(t.fila(2).etiquetes,
              (QStringList{QStringLiteral("vardel_note"), QStringLiteral("vardel_error")}));
    EXPECT_EQ(t.etiqueta_color(2), QStringLiteral("vardel_note"));
}

TEST(TaulaVardel, OrdenaIFiltraPelsValorsCrusISeleccioPerIdentitat) {
    TaulaVardel t(columnes_prova());
    // As text "10 B" < "2.0 KB" < "9.0 KB"; by raw bytes the order is c, b, a.
    t.afegir_files(
        {fila("BÉ", "a", "9.0 KB", 9216), fila("BÉ", "b", "2.0 KB", 2048), fila("BÉ", "c", "10 B", 10)});
    t.ordenar_per(QStringLiteral("mida"), Qt::AscendingOrder);
    const QAbstractItemModel* m = t.vista()->model();
    EXPECT_EQ(m->data(index_vista(t, 0, 1)).toString(), QStringLiteral("c"));
    EXPECT_EQ(m->data(index_vista(t, 1, 1)).toString(), QStringLiteral("b"));
    EXPECT_EQ(m->data(index_vista(t, 2, 1)).toString(), QStringLiteral("a"));

    // The selected row is named by its insertion number, whatever the view's order.
    EXPECT_EQ(t.fila_seleccionada(), -1);
    EXPECT_FALSE(t.valor_seleccionat(QStringLiteral("nom")).has_value());
    int senyals = 0;
    QObject::connect(&t, &TaulaVardel::seleccio_canviada, &t, [&] { ++senyals; });
    t.vista()->selectionModel()->select(index_vista(t, 0, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(senyals, 1);
    EXPECT_EQ(t.fila_seleccionada(), 2);
    EXPECT_EQ(t.valor_seleccionat(QStringLiteral("nom")), QStringLiteral("c"));
    EXPECT_EQ(t.valor_cru_seleccionat(QStringLiteral("mida"))->toLongLong(), 10);
    EXPECT_FALSE(t.valor_seleccionat(QStringLiteral("altre")).has_value());

    t.establir_filtre([](const FilaTaula& f) { return f.crus.at(2).toLongLong() > 1000; });
    EXPECT_EQ(t.files_visibles(), 2);
    EXPECT_EQ(t.nombre_files(), 3);
    t.seleccionar_fila(0);
    EXPECT_EQ(t.fila_seleccionada(), 0);
    t.establir_filtre({});
    EXPECT_EQ(t.files_visibles(), 3);

    // An unknown column gives back insertion order.
    t.ordenar_per(QString());
    EXPECT_EQ(m->data(index_vista(t, 0, 1)).toString(), QStringLiteral("a"));
}

TEST(TaulaVardel, TextsOrdenatsSenseDistingirMajuscules) {
    TaulaVardel t(columnes_prova());
    t.afegir_files({fila("", "gamma", "", 0), fila("", "Beta", "", 0), fila("", "alfa", "", 0)});
    t.ordenar_per(QStringLiteral("nom"));
    const QAbstractItemModel* m = t.vista()->model();
    EXPECT_EQ(m->data(index_vista(t, 0, 1)).toString(), QStringLiteral("alfa"));
    EXPECT_EQ(m->data(index_vista(t, 1, 1)).toString(), QStringLiteral("Beta"));
    EXPECT_EQ(m->data(index_vista(t, 2, 1)).toString(), QStringLiteral("gamma"));
    t.ordenar_per(QStringLiteral("nom"), Qt::DescendingOrder);
    EXPECT_EQ(m->data(index_vista(t, 0, 1)).toString(), QStringLiteral("gamma"));
}

TEST(TaulaVardel, FilesCurtesINovesColumnes) {
    TaulaVardel t(columnes_prova());
    FilaTaula curta;
    curta.valors = {QStringLiteral("VIGILAR")};
    t.afegir_fila(curta);
    EXPECT_EQ(t.valor(0, QStringLiteral("mida")), QString());
    EXPECT_EQ(t.vista()->model()->data(index_vista(t, 0, 2)).toString(), QString());
    EXPECT_EQ(t.valor(5, QStringLiteral("nom")), QString());

    t.establir_columnes({{QStringLiteral("nom"), QStringLiteral("Nom")},
                         {QStringLiteral("repetida"), QStringLiteral("Repetida")}});
    EXPECT_EQ(t.nombre_files(), 0);
    FilaTaula rep;
    rep.valors = {QStringLiteral("x"), QStringLiteral("SÍ")};
    t.afegir_fila(rep);
    EXPECT_EQ(t.etiqueta_color(0), QStringLiteral("vardel_note"));
}

}  // namespace
}  // namespace vardel

namespace vardel {
namespace {

// The viewport's width once the table is laid out at `amplada`.
int amplada_vista(TaulaVardel& t, int amplada) {
    t.resize(amplada, 300);
    t.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return t.vista()->viewport()->width();
}

TEST(TaulaVardel, LaColumnaPrincipalPrenLAmpladaSobrant) {
    TaulaVardel t(columnes_prova());
    // The widest left-aligned column: the name, not the last one.
    EXPECT_EQ(t.columna_principal(), 1);
    QHeaderView* h = t.vista()->header();
    EXPECT_FALSE(h->stretchLastSection());

    // Wide: the name takes the spare width and the size stays beside it, at its own width.
    const int ample = amplada_vista(t, 900);
    const int primera = h->sectionSize(0);
    EXPECT_EQ(h->sectionSize(2), 90);
    EXPECT_EQ(h->sectionSize(0) + h->sectionSize(1) + h->sectionSize(2), ample);
    EXPECT_GT(h->sectionSize(1), 240);

    // Narrower: the name gives way first, so the size stays in sight.
    // (Measured from the other columns: their headings are wider in some styles' fonts.)
    const int altres = h->sectionSize(0) + h->sectionSize(2);
    const int mitja = amplada_vista(t, altres + 220 + (900 - ample));
    EXPECT_EQ(h->sectionSize(0) + h->sectionSize(1) + h->sectionSize(2), mitja);
    EXPECT_LT(h->sectionSize(1), 240);
    EXPECT_EQ(t.vista()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(t.vista()->textElideMode(), Qt::ElideMiddle);

    // Narrow: the name gives way down to 200 pixels, then every column shrinks and all stay in
    // sight; only a table narrower than a few characters a column scrolls across.
    // (The verdict keeps its word whole, which is wider in some fonts.)
    const int estreta = amplada_vista(t, std::max(300, primera + 120 + 48 + (900 - ample)));
    EXPECT_EQ(h->sectionSize(0) + h->sectionSize(1) + h->sectionSize(2), estreta);
    EXPECT_LT(h->sectionSize(1), 200);
    EXPECT_GE(h->sectionSize(1), 120);
    EXPECT_GE(h->sectionSize(2), 48);
    EXPECT_EQ(t.vista()->horizontalScrollBar()->maximum(), 0);
    amplada_vista(t, 150);
    EXPECT_GT(t.vista()->horizontalScrollBar()->maximum(), 0);

    // A width the user gives the name is its own from then on.
    h->resizeSection(1, 500);
    amplada_vista(t, 600);
    EXPECT_EQ(h->sectionSize(1), 500);

    // A heading wider than its column widens it.
    TaulaVardel w({{QStringLiteral("nom"), QStringLiteral("Nom"), 200, Alineacio::Esquerra},
                   {QStringLiteral("errors"), QStringLiteral("Elements sense accés"), 20, Alineacio::Dreta}});
    amplada_vista(w, 600);
    EXPECT_GE(w.vista()->header()->sectionSize(1), w.vista()->header()->sectionSizeHint(1));
    EXPECT_GT(w.vista()->header()->sectionSize(1), 20);

    // Chosen by identifier.
    TaulaVardel u({{QStringLiteral("ordre"), QStringLiteral("#"), 45, Alineacio::Centre},
                   {QStringLiteral("origen"), QStringLiteral("Origen"), 300, Alineacio::Esquerra},
                   {QStringLiteral("tipus"), QStringLiteral("Què ha passat"), 390, Alineacio::Esquerra}});
    EXPECT_EQ(u.columna_principal(), 2);
    u.establir_columna_principal(QStringLiteral("origen"));
    EXPECT_EQ(u.columna_principal(), 1);
    amplada_vista(u, 1200);
    EXPECT_EQ(u.vista()->header()->sectionSize(2), 390);
    EXPECT_GT(u.vista()->header()->sectionSize(1), 300);

    // Without a left-aligned column the last one fills the row, as a plain table does.
    TaulaVardel v({{QStringLiteral("a"), QStringLiteral("A"), 100, Alineacio::Centre},
                   {QStringLiteral("b"), QStringLiteral("B"), 100, Alineacio::Dreta}});
    EXPECT_EQ(v.columna_principal(), -1);
    const int plena = amplada_vista(v, 500);
    EXPECT_EQ(v.vista()->header()->sectionSize(0), 100);
    EXPECT_EQ(v.vista()->header()->sectionSize(1), plena - 100);
}

// How columns share a width: each case gives the columns' own and heading widths, the main
// column and the width, and the widths that result.
TEST(TaulaVardel, RepartimentDeLAmplada) {
    struct Cas {
        const char* que;
        std::vector<MidaColumna> columnes;
        int principal;
        int minim_principal;
        int amplada;
        std::vector<int> esperat;
    };
    const auto col = [](int propia, int capcalera, bool fixada = false, int contingut = 0) {
        MidaColumna m;
        m.propia = propia;
        m.capcalera = capcalera;
        m.fixada = fixada;
        m.contingut = contingut;
        return m;
    };
    MidaColumna amagada = col(300, 60);
    amagada.amagada = true;
    // "INFO INCOMPLETA" needs 131 pixels; the column asks for 125.
    MidaColumna verdicte = col(125, 100, false, 131);
    verdicte.sencera = true;
    MidaColumna verdicte_fixat = col(60, 100, true, 131);
    verdicte_fixat.sencera = true;
    const std::vector<Cas> casos{
        {"room to spare: own widths, the main column takes the rest",
         {col(130, 100), col(240, 40), col(90, 50)},
         1,
         200,
         1000,
         {130, 780, 90}},
        {"a little short: only the main column gives way",
         {col(130, 100), col(240, 40), col(90, 50)},
         1,
         200,
         420,
         {130, 200, 90}},
        {"shorter: the others shrink in proportion toward their headings",
         {col(130, 100), col(240, 40), col(90, 50)},
         1,
         200,
         360,
         {104, 200, 56}},
        {"shorter still: every column, down to a few characters",
         {col(130, 100), col(240, 40), col(90, 50)},
         1,
         200,
         300,
         {81, 170, 49}},
        {"too narrow for any: the floors, and the table scrolls",
         {col(130, 100), col(240, 40), col(90, 50)},
         1,
         200,
         100,
         {48, 120, 48}},
        {"a figure wider than its heading stays whole while the main column's text leaves room",
         {col(130, 100), col(240, 40, false, 150), col(90, 50, false, 80)},
         1,
         200,
         370,
         {100, 190, 80}},
        {"a main column whose text needs all its room: the figures are cut toward their headings",
         {col(130, 100), col(240, 40, false, 300), col(90, 50, false, 80)},
         1,
         200,
         350,
         {100, 200, 50}},
        {"a column the user sized keeps it",
         {col(130, 100), col(240, 40), col(300, 50, true)},
         1,
         200,
         560,
         {84, 176, 300}},
        {"a hidden column takes nothing",
         {col(100, 60), amagada, col(200, 50)},
         2,
         200,
         500,
         {100, 300, 400}},
        {"no main column: the last fills the row", {col(100, 60), col(100, 60)}, -1, 0, 350, {100, 250}},
        {"no main column, short: all shrink", {col(200, 60), col(100, 60)}, -1, 0, 220, {138, 82}},
        {"a verdict wider than its own width has its word before the main column keeps spare width",
         {verdicte, col(420, 80, false, 150), col(120, 60)},
         1,
         200,
         1000,
         {131, 749, 120}},
        {"short: the others give way down to a few characters, a verdict keeps its word",
         {verdicte, col(240, 40), col(90, 50)},
         1,
         200,
         300,
         {131, 121, 48}},
        {"too narrow: a verdict keeps its word and the table scrolls",
         {verdicte, col(240, 40), col(90, 50)},
         1,
         200,
         100,
         {131, 120, 48}},
        {"a verdict the user narrowed still shows its word",
         {verdicte_fixat, col(240, 40), col(90, 50)},
         1,
         200,
         600,
         {131, 379, 90}},
    };
    for (const Cas& c : casos) {
        const std::vector<int> r =
            repartir_amplades_columnes(c.columnes, c.principal, c.minim_principal, c.amplada);
        EXPECT_EQ(r, c.esperat) << c.que;
        long long total = 0;
        for (std::size_t i = 0; i < r.size(); ++i)
            if (!c.columnes[i].amagada) total += r[i];
        if (c.amplada >= 300) {
            EXPECT_EQ(total, c.amplada) << c.que;
        }
    }
}

// The verdict column is as wide as its widest word, in every row (one far below those in sight
// too), while the main column has room it could give.
TEST(TaulaVardel, ElVeredicteMaiNoEsRetalla) {
    TaulaVardel t({{QStringLiteral("criteri"), QStringLiteral("Criteri"), 40, Alineacio::Centre},
                   {QStringLiteral("nom"), QStringLiteral("Nom"), 240, Alineacio::Esquerra},
                   {QStringLiteral("mida"), QStringLiteral("Mida"), 90, Alineacio::Dreta}});
    std::vector<FilaTaula> files;
    for (int i = 0; i < 1500; ++i) files.push_back(fila("BÉ", "disc", "1 GB", i));
    files.push_back(fila("REVISAR CÀRREGA", "bateria", "2 GB", 0));
    t.afegir_files(std::move(files));
    QHeaderView* h = t.vista()->header();
    const QAbstractItemView* vista = t.vista();
    for (const int amplada : {900, 420}) {
        amplada_vista(t, amplada);
        const int paraula = vista->sizeHintForIndex(index_vista(t, 1500, 0)).width();
        EXPECT_GT(paraula, 40);
        EXPECT_GE(h->sectionSize(0), paraula) << amplada;
        EXPECT_EQ(t.vista()->horizontalScrollBar()->maximum(), 0) << amplada;
    }
}

// At a width that holds all its columns a table keeps the widths it was given; narrower, it
// shows them all, and a text shortened in a cell is whole in its tooltip.
TEST(TaulaVardel, TotesLesColumnesALaVistaIElTextSencerAlConsell) {
    std::vector<ColumnaTaula> columnes{
        {QStringLiteral("criteri"), QStringLiteral("Criteri"), 130, Alineacio::Centre},
        {QStringLiteral("nom"), QStringLiteral("Disc"), 220, Alineacio::Esquerra}};
    for (int i = 0; i < 10; ++i)
        columnes.push_back(
            {QStringLiteral("c%1").arg(i), QStringLiteral("Columna %1").arg(i), 120, Alineacio::Dreta});
    TaulaVardel t(columnes);
    FilaTaula f;
    f.valors = {QStringLiteral("BÉ"), QStringLiteral("Samsung SSD 980 PRO 1TB")};
    for (int i = 0; i < 10; ++i) f.valors << QStringLiteral("Un valor força llarg de la columna %1").arg(i);
    t.afegir_fila(f);
    QHeaderView* h = t.vista()->header();

    amplada_vista(t, 1800);
    EXPECT_EQ(h->sectionSize(0), std::max(130, h->sectionSizeHint(0)));
    for (int c = 2; c < 12; ++c) EXPECT_EQ(h->sectionSize(c), std::max(120, h->sectionSizeHint(c))) << c;

    const int amplada = amplada_vista(t, 1000);
    EXPECT_EQ(t.vista()->horizontalScrollBar()->maximum(), 0);
    for (int c = 0; c < h->count(); ++c) {
        EXPECT_GE(h->sectionViewportPosition(c), 0) << c;
        EXPECT_LE(h->sectionViewportPosition(c) + h->sectionSize(c), amplada) << c;
    }

    // The last column's long value is shortened: its tooltip holds it whole.
    const QModelIndex cella = index_vista(t, 0, 11);
    const QRect r = t.vista()->visualRect(cella);
    QHelpEvent consell(QEvent::ToolTip, r.center(), t.vista()->viewport()->mapToGlobal(r.center()));
    QCoreApplication::sendEvent(t.vista()->viewport(), &consell);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Un valor força llarg de la columna 9")))
        << QToolTip::text().toStdString();
    QToolTip::hideText();
    // A text that fits has none.
    const QRect r0 = t.vista()->visualRect(index_vista(t, 0, 0));
    QHelpEvent curt(QEvent::ToolTip, r0.center(), t.vista()->viewport()->mapToGlobal(r0.center()));
    QCoreApplication::sendEvent(t.vista()->viewport(), &curt);
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text().contains(QStringLiteral("BÉ")));
}

}  // namespace
}  // namespace vardel
