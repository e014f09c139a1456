#pragma once

#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QTreeView;

// The one table of the program: a module gives its columns and rows, nothing else. The table
// owns the data (the view never does), colours each row when it is inserted from the column
// identifiers and the row's values, and sorts and filters on the raw values. Its main column
// (the name or path) takes the width the others leave; it gives way (shortened in its middle)
// down to 200 pixels or its own width, then the table scrolls across. No heading is cut by its
// column. GUI thread only.
namespace vardel {

class DelegatRutaVardel;
class ModelTaulaVardel;
class FiltreTaulaVardel;

enum class Alineacio { Esquerra, Centre, Dreta };

struct ColumnaTaula {
    QString id;     // the contract with the colour rule: "criteri", "nom", ...
    QString titol;  // heading
    int amplada = 120;
    Alineacio alineacio = Alineacio::Esquerra;
};

struct FilaTaula {
    QStringList valors;     // display texts by column position; missing ones show empty
    QVariantList crus;      // raw values for sorting and filtering; a missing or invalid one is its text
    QStringList etiquetes;  // tags of the module's own; the colour tag is appended on insertion
    int registre = -1;      // the module's record shown on this row (its index in the result); -1: none given
};

class TaulaVardel : public QWidget {
    Q_OBJECT

public:
    explicit TaulaVardel(QWidget* parent = nullptr);
    explicit TaulaVardel(std::vector<ColumnaTaula> columnes, QWidget* parent = nullptr);
    ~TaulaVardel() override;

    // Replaces the columns; the rows go with them.
    void establir_columnes(std::vector<ColumnaTaula> columnes);
    const std::vector<ColumnaTaula>& columnes() const;
    QStringList identificadors() const;
    // The position of a column identifier, or -1.
    int columna(const QString& id) const;
    // The column that takes the spare width: by default the widest left-aligned one (the
    // first of equals), or none when no column is left-aligned; an unknown identifier gives
    // none. -1 when none.
    void establir_columna_principal(const QString& id);
    int columna_principal() const { return principal_; }

    // Rows are numbered in insertion order; that number stays the row's identity whatever the
    // view's order or filter. Returns the new row's number.
    int afegir_fila(FilaTaula fila);
    // One batch: the view is told once.
    void afegir_files(std::vector<FilaTaula> files);
    void buidar();

    int nombre_files() const;
    // Rows that pass the filter.
    int files_visibles() const;
    const FilaTaula& fila(int fila) const;
    QString valor(int fila, const QString& id) const;
    QVariant valor_cru(int fila, const QString& id) const;
    // The colour tag the row got ("vardel_error", ...), or empty.
    QString etiqueta_color(int fila) const;

    // The selected row's number, or -1.
    int fila_seleccionada() const;
    std::optional<QString> valor_seleccionat(const QString& id) const;
    std::optional<QVariant> valor_cru_seleccionat(const QString& id) const;
    void seleccionar_fila(int fila);

    // Keeps the rows for which `filtre` is true; an empty function keeps them all.
    void establir_filtre(std::function<bool(const FilaTaula&)> filtre);
    // Sorts by a column's raw values; an unknown identifier restores insertion order.
    void ordenar_per(const QString& id, Qt::SortOrder ordre = Qt::AscendingOrder);
    // Lets the user sort by clicking a heading (off unless a module asks).
    void permetre_ordenar_capcaleres(bool permetre);

    QTreeView* vista() const { return vista_; }
    // Never lower than the height that shows `n` rows under the heading, with room for the
    // scroll bar across.
    void mostrar_almenys_files(int n);
    int alcada_per_files(int n) const;

Q_SIGNALS:
    void seleccio_canviada();
    void fila_activada(int fila);

protected:
    bool eventFilter(QObject* objecte, QEvent* event) override;

private:
    int fila_de_vista(const QModelIndex& index) const;
    void ajustar_columna_principal();

    ModelTaulaVardel* model_ = nullptr;
    FiltreTaulaVardel* filtre_ = nullptr;
    QTreeView* vista_ = nullptr;
    DelegatRutaVardel* delegat_ruta_ = nullptr;
    int principal_ = -1;
    int minim_principal_ = 0;
    int files_minimes_ = 0;  // the main column never gets narrower
    bool capcaleres_mesurades_ = false;
    bool ajustant_ = false;
};

}  // namespace vardel
