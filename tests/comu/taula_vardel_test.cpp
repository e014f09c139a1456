#include "comu/taula_vardel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QBrush>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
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

    // Narrow: down to 200 pixels, then the table scrolls across to the size.
    amplada_vista(t, 300);
    EXPECT_EQ(h->sectionSize(1), 200);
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
    EXPECT_TRUE(v.vista()->header()->stretchLastSection());
}

}  // namespace
}  // namespace vardel
