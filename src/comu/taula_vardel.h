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
// identifiers and the row's values, and sorts and filters on the raw values. Its columns share
// the view's width by AmpladesColumnesVardel; the verdict column ("criteri") always shows its
// word whole. GUI thread only.
namespace vardel {

class DelegatRutaVardel;
class DelegatTextVardel;
class ModelTaulaVardel;
class FiltreTaulaVardel;

// What the width rule knows of one column.
struct MidaColumna {
    int propia = 0;       // the width it asks for: its own, its heading's, or the one the user gave it
    int capcalera = 0;    // its heading's width (0: not measured yet)
    int contingut = 0;    // the width its widest text in sight asks for (0: not measured yet)
    bool fixada = false;  // the user sized it: it keeps that width
    bool amagada = false;
    bool sencera = false;  // a verdict: never narrower than its heading and texts need
};

// The rule by which a table's columns share `amplada` pixels, so that every column stays in
// sight. Where the columns fit, each keeps its own width and the main column (`principal`, or
// the last one when there is none) takes what is left. Where they do not, the main column gives
// way first, down to `minim_principal`; then the other columns shrink in proportion, down to
// what their heading and texts need, so that no figure is cut while there is room elsewhere;
// then the main column, down to what its texts need; then the others, down to their heading's
// width; then every column, down to a few characters (their texts shortened, whole in the
// tooltip). Only a table narrower still scrolls across. Returns each column's width.
std::vector<int> repartir_amplades_columnes(const std::vector<MidaColumna>& columnes, int principal,
                                            int minim_principal, int amplada);

// The width rule applied to a view: its sections follow its viewport's width; with the
// keyboard's focus the view draws a ring (anell_focus). A width the user
// drags a column to is that column's own from then on. A cell or heading whose text is shortened
// shows it whole in its tooltip. The table uses it, and so may a tree view of the program.
class AmpladesColumnesVardel : public QObject {
    Q_OBJECT

public:
    explicit AmpladesColumnesVardel(QTreeView* vista);
    // The columns' own widths (one per section) and the main column (-1: none).
    void establir(std::vector<int> propies, int principal);
    void establir_principal(int principal);
    int principal() const { return principal_; }
    // The column whose texts are never shortened (-1: none), measured over all its rows.
    void establir_sencera(int columna);
    // Applies the rule to the view's width now (once the view is shown).
    void ajustar();

protected:
    bool eventFilter(QObject* objecte, QEvent* event) override;

private:
    void mesurar_capcaleres();
    // The widest text in sight of each column, measured once the rows have changed.
    void vigilar_model();
    void mesurar_contingut();
    int amplada_tots_els_textos(int columna) const;

    QTreeView* vista_;
    DelegatTextVardel* delegat_ = nullptr;
    std::vector<MidaColumna> columnes_;
    int principal_ = -1;
    int sencera_ = -1;
    int minim_principal_ = 0;
    bool principal_fixada_ = false;
    bool capcaleres_mesurades_ = false;
    bool ajustant_ = false;
    bool mesura_pendent_ = false;
    QObject* model_vigilat_ = nullptr;
};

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
    // The column that takes the spare width and gives way first (its text shortened in its
    // middle where the rows differ): by default the widest left-aligned one (the first of
    // equals), or none when no column is left-aligned; an unknown identifier gives none. -1
    // when none.
    void establir_columna_principal(const QString& id);
    int columna_principal() const { return principal_; }

    // Rows are numbered in insertion order; that number stays the row's identity whatever the
    // view's order or filter. Returns the new row's number.
    int afegir_fila(FilaTaula fila);
    // One batch: the view is told once.
    void afegir_files(std::vector<FilaTaula> files);
    void buidar();
    // From now on every display text of a row, those it holds and those added later, is shown
    // through the mask of comu/emmascarament.h (and so is its tooltip); the raw values stay.
    // A module window's tables do, since a row may quote any text Windows gave.
    void emmascarar_textos();
    bool textos_emmascarats() const;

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
    AmpladesColumnesVardel* amplades() const { return amplades_; }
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

    ModelTaulaVardel* model_ = nullptr;
    FiltreTaulaVardel* filtre_ = nullptr;
    QTreeView* vista_ = nullptr;
    DelegatRutaVardel* delegat_ruta_ = nullptr;
    AmpladesColumnesVardel* amplades_ = nullptr;
    int principal_ = -1;
    int files_minimes_ = 0;
    bool alcada_mesurada_ = false;
};

}  // namespace vardel
