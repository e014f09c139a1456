#include "comu/taula_vardel.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QBrush>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "comu/colors_criteri.h"
#include "comu/emmascarament.h"
#include "comu/ginys.h"

namespace vardel {

namespace {

constexpr std::array<const char*, 4> ETIQUETES_COLOR = {VARDEL_TAG_ERROR, VARDEL_TAG_WATCH, VARDEL_TAG_INFO,
                                                        VARDEL_TAG_NOTE};

// The index in ETIQUETES_COLOR of the first colour tag among a row's tags, or -1: a tag the
// module chose itself comes first and wins over the one the rule appended.
int color_de(const QStringList& etiquetes) {
    for (const QString& e : etiquetes) {
        for (std::size_t i = 0; i < ETIQUETES_COLOR.size(); ++i) {
            if (e == QLatin1StringView(ETIQUETES_COLOR[i])) return static_cast<int>(i);
        }
    }
    return -1;
}

// The narrowest the main column gets before the others shrink (its own width when that is
// less), and the narrowest any column gets before the table scrolls across: a few characters.
constexpr int AMPLADA_MINIMA_PRINCIPAL = 200;
constexpr int AMPLADA_ESTRETA_PRINCIPAL = 120;
constexpr int AMPLADA_ESTRETA = 48;
constexpr int AMPLADA_MINIMA_SECCIO = 8;

// Takes up to `deficit` pixels from the columns `c` of `amplades` for which `terra(c)` is below
// their width, in proportion to what each can give. Returns what is still missing.
template <typename Terra>
long long encongir(std::vector<int>& amplades, const std::vector<bool>& candidates, long long deficit,
                   Terra terra) {
    long long marge = 0;
    for (std::size_t c = 0; c < amplades.size(); ++c)
        if (candidates[c]) marge += std::max(0, amplades[c] - terra(c));
    if (deficit <= 0 || marge <= 0) return deficit;
    const long long pres = std::min(deficit, marge);
    // Cumulative rounding: the shares add up to exactly what is taken.
    long long acumulat = 0;
    long long donat = 0;
    for (std::size_t c = 0; c < amplades.size(); ++c) {
        if (!candidates[c]) continue;
        const int pot = std::max(0, amplades[c] - terra(c));
        if (pot == 0) continue;
        acumulat += pot;
        const long long fins = (pres * acumulat + marge / 2) / marge;
        amplades[c] -= static_cast<int>(fins - donat);
        donat = fins;
    }
    return deficit - pres;
}

Qt::Alignment alineacio_qt(Alineacio a) {
    switch (a) {
        case Alineacio::Centre:
            return Qt::AlignCenter;
        case Alineacio::Dreta:
            return Qt::AlignRight | Qt::AlignVCenter;
        case Alineacio::Esquerra:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

class ModelTaulaVardel : public QAbstractTableModel {
public:
    static constexpr int ROL_CRU = Qt::UserRole + 1;

    explicit ModelTaulaVardel(QObject* parent) : QAbstractTableModel(parent) {
        for (std::size_t i = 0; i < ETIQUETES_COLOR.size(); ++i) {
            ColorsEtiquetaVardel c;
            colors_etiqueta_vardel(QLatin1StringView(ETIQUETES_COLOR[i]), c);
            primer_pla_[i] = QBrush(c.primer_pla);
            fons_[i] = QBrush(c.fons);
        }
    }

    void establir_columnes(std::vector<ColumnaTaula> columnes) {
        beginResetModel();
        columnes_ = std::move(columnes);
        ids_.clear();
        for (const ColumnaTaula& c : columnes_) ids_.append(c.id.trimmed().toLower());
        regla_ = ReglaColorsVardel(ids_);
        files_.clear();
        colors_.clear();
        columna_ruta_ = -1;
        diferencies_.clear();
        endResetModel();
    }

    // The main column, whose texts keep where they differ from each other when shortened.
    void establir_columna_ruta(int c) {
        columna_ruta_ = c;
        diferencies_.clear();
    }
    int columna_ruta() const { return columna_ruta_; }
    // Where the row's main text starts to differ from the nearest other row's.
    qsizetype diferencia(int fila) const {
        if (diferencies_.size() != files_.size()) {
            QStringList textos;
            textos.reserve(static_cast<qsizetype>(files_.size()));
            for (const FilaTaula& f : files_)
                textos.append(columna_ruta_ < f.valors.size() ? f.valors.at(columna_ruta_) : QString());
            diferencies_ = inicis_diferencia_rutes(textos);
        }
        return diferencies_[static_cast<std::size_t>(fila)];
    }

    const std::vector<ColumnaTaula>& columnes() const { return columnes_; }
    const QStringList& ids() const { return ids_; }
    const FilaTaula& fila(int i) const { return files_[static_cast<std::size_t>(i)]; }

    // Colours the row as the rule says; a failure leaves it uncoloured and still inserted.
    signed char preparar(FilaTaula& fila) const {
        try {
            const QString tag = regla_.etiqueta(fila.valors);
            if (!tag.isEmpty() && !fila.etiquetes.contains(tag)) fila.etiquetes.append(tag);
        } catch (...) {
        }
        return static_cast<signed char>(color_de(fila.etiquetes));
    }

    // The rows' display texts through the window's mask, those held and those to come.
    void emmascarar() {
        emmascarat_ = true;
        bool canvi = false;
        for (FilaTaula& f : files_) canvi = emmascarar_fila(f) || canvi;
        if (!canvi) return;
        diferencies_.clear();
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
    bool emmascarat() const { return emmascarat_; }

    void afegir(std::vector<FilaTaula> noves) {
        if (noves.empty()) return;
        std::vector<signed char> colors;
        colors.reserve(noves.size());
        for (FilaTaula& f : noves) {
            if (emmascarat_) emmascarar_fila(f);
            colors.push_back(preparar(f));
        }
        if (files_.empty()) {
            // Filling an empty table in one reset is far cheaper for the proxy and the view.
            beginResetModel();
            files_ = std::move(noves);
            colors_ = std::move(colors);
            diferencies_.clear();
            endResetModel();
            return;
        }
        const int primera = static_cast<int>(files_.size());
        beginInsertRows({}, primera, primera + static_cast<int>(noves.size()) - 1);
        files_.insert(files_.end(), std::make_move_iterator(noves.begin()),
                      std::make_move_iterator(noves.end()));
        colors_.insert(colors_.end(), colors.begin(), colors.end());
        diferencies_.clear();
        endInsertRows();
    }

    void buidar() {
        if (files_.empty()) return;
        beginResetModel();
        files_.clear();
        colors_.clear();
        diferencies_.clear();
        endResetModel();
    }

    int color(int fila) const { return colors_[static_cast<std::size_t>(fila)]; }

    QVariant cru(int fila, int columna) const {
        const FilaTaula& f = files_[static_cast<std::size_t>(fila)];
        if (columna < f.crus.size() && f.crus.at(columna).isValid()) return f.crus.at(columna);
        return columna < f.valors.size() ? f.valors.at(columna) : QString();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(files_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columnes_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const int r = index.row();
        const int c = index.column();
        switch (role) {
            case Qt::DisplayRole: {
                const QStringList& v = files_[static_cast<std::size_t>(r)].valors;
                return c < v.size() ? v.at(c) : QString();
            }
            case Qt::ForegroundRole: {
                const int k = colors_[static_cast<std::size_t>(r)];
                return k < 0 ? QVariant() : QVariant(primer_pla_[static_cast<std::size_t>(k)]);
            }
            case Qt::BackgroundRole: {
                const int k = colors_[static_cast<std::size_t>(r)];
                return k < 0 ? QVariant() : QVariant(fons_[static_cast<std::size_t>(k)]);
            }
            case Qt::ToolTipRole: {
                const QStringList& v = files_[static_cast<std::size_t>(r)].valors;
                if (c != columna_ruta_ || c >= v.size() || v.at(c).isEmpty()) return {};
                return consell_pla(v.at(c));
            }
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(alineacio_qt(columnes_[static_cast<std::size_t>(c)].alineacio));
            case ROL_CRU:
                return cru(r, c);
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columnes_.size()))
            return {};
        if (role == Qt::DisplayRole) return columnes_[static_cast<std::size_t>(section)].titol;
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(alineacio_qt(columnes_[static_cast<std::size_t>(section)].alineacio));
        }
        return {};
    }

private:
    static bool emmascarar_fila(FilaTaula& f) {
        bool canvi = false;
        for (QString& v : f.valors) {
            QString m = emmascarar_per_mostrar(v);
            if (m.constData() == v.constData()) continue;
            v = std::move(m);
            canvi = true;
        }
        return canvi;
    }

    bool emmascarat_ = false;
    std::vector<ColumnaTaula> columnes_;
    QStringList ids_;
    ReglaColorsVardel regla_;
    std::vector<FilaTaula> files_;
    std::vector<signed char> colors_;
    int columna_ruta_ = -1;
    mutable std::vector<qsizetype> diferencies_;
    std::array<QBrush, 4> primer_pla_;
    std::array<QBrush, 4> fons_;
};

class FiltreTaulaVardel : public QSortFilterProxyModel {
public:
    FiltreTaulaVardel(ModelTaulaVardel* model, QObject* parent)
        : QSortFilterProxyModel(parent), model_(model) {
        setSourceModel(model);
        setSortRole(ModelTaulaVardel::ROL_CRU);
        setDynamicSortFilter(true);
    }

    void establir(std::function<bool(const FilaTaula&)> filtre) {
        filtre_ = std::move(filtre);
        invalidateRowsFilter();
    }

protected:
    bool filterAcceptsRow(int fila, const QModelIndex&) const override {
        return !filtre_ || filtre_(model_->fila(fila));
    }

    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override {
        const QVariant va = model_->cru(a.row(), a.column());
        const QVariant vb = model_->cru(b.row(), b.column());
        if (va.typeId() == QMetaType::QString && vb.typeId() == QMetaType::QString) {
            const QString ta = va.toString();
            const QString tb = vb.toString();
            const int c = QString::compare(ta, tb, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : ta < tb;
        }
        const QPartialOrdering o = QVariant::compare(va, vb);
        if (o == QPartialOrdering::Less) return true;
        if (o == QPartialOrdering::Greater || o == QPartialOrdering::Equivalent) return false;
        // Values that do not compare (a number beside an empty text): empty first, then as text.
        const bool buit_a = va.isNull() || va.toString().isEmpty();
        const bool buit_b = vb.isNull() || vb.toString().isEmpty();
        if (buit_a != buit_b) return buit_a;
        return QString::compare(va.toString(), vb.toString(), Qt::CaseInsensitive) < 0;
    }

private:
    ModelTaulaVardel* model_;
    std::function<bool(const FilaTaula&)> filtre_;
};

// A cell's text shortened to its column (the view's elision) shows whole in its tooltip.
class DelegatTextVardel : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The room for the text of a cell laid out as `o`.
    static int lloc_text(const QStyleOptionViewItem& o) {
        const QWidget* w = o.widget;
        QStyle* estil = w != nullptr ? w->style() : QApplication::style();
        const QRect r = estil->subElementRect(QStyle::SE_ItemViewItemText, &o, w);
        const int marge = estil->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        return r.width() - 2 * marge;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* vista, const QStyleOptionViewItem& opcio,
                   const QModelIndex& index) override {
        if (event != nullptr && event->type() == QEvent::ToolTip && index.isValid() &&
            !index.data(Qt::ToolTipRole).isValid()) {
            QStyleOptionViewItem o(opcio);
            initStyleOption(&o, index);
            if (!o.text.isEmpty() && o.fontMetrics.horizontalAdvance(o.text) > lloc_text(o)) {
                QToolTip::showText(event->globalPos(), consell_pla(o.text), vista->viewport(), o.rect);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, vista, opcio, index);
    }
};

// The main column's cells: a path shortened where the rows share it, so that two rows never
// read the same.
class DelegatRutaVardel : public DelegatTextVardel {
public:
    DelegatRutaVardel(std::function<qsizetype(const QModelIndex&)> diferencia, QObject* pare)
        : DelegatTextVardel(pare), diferencia_(std::move(diferencia)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& opcio,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(opcio);
        initStyleOption(&o, index);
        const QWidget* w = o.widget;
        QStyle* estil = w != nullptr ? w->style() : QApplication::style();
        o.text = retallar_ruta(o.text, o.fontMetrics, lloc_text(o), diferencia_(index));
        estil->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
    }

private:
    std::function<qsizetype(const QModelIndex&)> diferencia_;
};

// ---- The width rule ----------------------------------------------------------------------

std::vector<int> repartir_amplades_columnes(const std::vector<MidaColumna>& columnes, int principal,
                                            int minim_principal, int amplada) {
    const std::size_t n = columnes.size();
    // A whole column's least: what its heading and its widest text need.
    const auto sencera = [&](std::size_t c, int terra) {
        return columnes[c].sencera ? std::max({terra, columnes[c].capcalera, columnes[c].contingut}) : terra;
    };
    std::vector<int> a(n);
    for (std::size_t c = 0; c < n; ++c) a[c] = sencera(c, std::max(0, columnes[c].propia));
    const bool amb_principal = principal >= 0 && static_cast<std::size_t>(principal) < n &&
                               !columnes[static_cast<std::size_t>(principal)].amagada;
    const auto p = static_cast<std::size_t>(amb_principal ? principal : 0);
    if (amb_principal) minim_principal = sencera(p, minim_principal);
    long long total = 0;
    int darrera = -1;
    for (std::size_t c = 0; c < n; ++c) {
        if (columnes[c].amagada) continue;
        darrera = static_cast<int>(c);
        if (!amb_principal || c != p) total += a[c];
    }
    if (darrera < 0) return a;
    if (amb_principal) {
        a[p] = static_cast<int>(std::max<long long>(std::max(0, minim_principal), amplada - total));
        total += a[p];
    } else if (total < amplada) {
        // Without a main column the last one fills the row.
        a[static_cast<std::size_t>(darrera)] += static_cast<int>(amplada - total);
        return a;
    }
    long long deficit = total - amplada;
    if (deficit <= 0) return a;

    std::vector<bool> altres(n, false);
    std::vector<bool> totes(n, false);
    for (std::size_t c = 0; c < n; ++c) {
        if (columnes[c].amagada) continue;
        const bool es_principal = amb_principal && c == p;
        // A width the user gave stays; the main column's is its least.
        altres[c] = !columnes[c].fixada && !es_principal;
        totes[c] = !columnes[c].fixada;
    }
    // Nothing is cut while another column has room to spare: "238.5 GB" stays whole.
    deficit = encongir(a, altres, deficit, [&](std::size_t c) {
        return sencera(c, std::min(columnes[c].propia, std::max({columnes[c].capcalera, columnes[c].contingut,
                                                                 AMPLADA_ESTRETA})));
    });
    if (amb_principal && !columnes[p].fixada && columnes[p].contingut > 0) {
        std::vector<bool> nomes_principal(n, false);
        nomes_principal[p] = true;
        deficit = encongir(a, nomes_principal, deficit, [&](std::size_t) {
            return sencera(p, std::max(columnes[p].contingut, AMPLADA_ESTRETA_PRINCIPAL));
        });
    }
    // Then the figures keep their headings whole.
    deficit = encongir(a, altres, deficit, [&](std::size_t c) {
        return sencera(c, std::min(columnes[c].propia, std::max(columnes[c].capcalera, AMPLADA_ESTRETA)));
    });
    // Then every column, down to a few characters; a verdict stays whole.
    encongir(a, totes, deficit, [&](std::size_t c) {
        const int terra = amb_principal && c == p ? AMPLADA_ESTRETA_PRINCIPAL : AMPLADA_ESTRETA;
        return sencera(c, std::min(columnes[c].propia, terra));
    });
    return a;
}

AmpladesColumnesVardel::AmpladesColumnesVardel(QTreeView* vista) : QObject(vista), vista_(vista) {
    delegat_ = new DelegatTextVardel(this);
    vista_->setItemDelegate(delegat_);
    vista_->setTextElideMode(Qt::ElideMiddle);
    vista_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With the keyboard's focus, a ring that stands out: the selection's shade alone barely does.
    anell_focus(vista_);
    vista_->header()->setStretchLastSection(false);
    // The rule above decides how narrow a column gets: Qt's own floor follows the font, and a
    // larger one than a column's share pushes the row past the view.
    vista_->header()->setMinimumSectionSize(AMPLADA_MINIMA_SECCIO);
    vista_->installEventFilter(this);
    vista_->viewport()->installEventFilter(this);
    vista_->header()->viewport()->installEventFilter(this);
    connect(vista_->header(), &QHeaderView::sectionResized, this, [this](int seccio, int, int nova) {
        if (ajustant_ || seccio < 0 || static_cast<std::size_t>(seccio) >= columnes_.size()) return;
        // The user's width is the column's own from then on; the main column's is its least.
        if (seccio == principal_) {
            minim_principal_ = nova;
            principal_fixada_ = true;
        } else {
            columnes_[static_cast<std::size_t>(seccio)].propia = nova;
            columnes_[static_cast<std::size_t>(seccio)].fixada = true;
        }
        ajustar();
    });
}

void AmpladesColumnesVardel::establir(std::vector<int> propies, int principal) {
    columnes_.assign(propies.size(), MidaColumna{});
    QHeaderView* capcalera = vista_->header();
    ajustant_ = true;
    for (std::size_t c = 0; c < propies.size(); ++c) {
        columnes_[c].propia = propies[c];
        if (static_cast<int>(c) < capcalera->count())
            capcalera->resizeSection(static_cast<int>(c), propies[c]);
    }
    ajustant_ = false;
    capcaleres_mesurades_ = false;
    principal_ = -1;
    sencera_ = -1;
    vigilar_model();
    establir_principal(principal);
    if (vista_->viewport()->isVisible()) mesurar_capcaleres();
}

void AmpladesColumnesVardel::vigilar_model() {
    QAbstractItemModel* model = vista_->model();
    if (model == model_vigilat_) return;
    if (model_vigilat_ != nullptr) disconnect(model_vigilat_, nullptr, this, nullptr);
    model_vigilat_ = model;
    if (model == nullptr) return;
    connect(model, &QObject::destroyed, this, [this](QObject* o) {
        if (o == model_vigilat_) model_vigilat_ = nullptr;
    });
    // Rows come in bursts: one measure after each burst, never one per row or per refresh of a value.
    const auto demanar = [this] {
        if (mesura_pendent_) return;
        mesura_pendent_ = true;
        QTimer::singleShot(0, this, [this] {
            mesura_pendent_ = false;
            mesurar_contingut();
        });
    };
    connect(model, &QAbstractItemModel::modelReset, this, demanar);
    connect(model, &QAbstractItemModel::rowsInserted, this, demanar);
    connect(model, &QAbstractItemModel::rowsRemoved, this, demanar);
    connect(model, &QAbstractItemModel::layoutChanged, this, demanar);
}

void AmpladesColumnesVardel::mesurar_contingut() {
    // Measured when the view is shown: until then its rows have no font to be measured with.
    if (!vista_->viewport()->isVisible()) return;
    QHeaderView* capcalera = vista_->header();
    // The tree's own measure (the rows in sight and around them), public through its base.
    const QAbstractItemView* vista = vista_;
    for (std::size_t c = 0; c < columnes_.size() && static_cast<int>(c) < capcalera->count(); ++c) {
        const int seccio = static_cast<int>(c);
        if (capcalera->isSectionHidden(seccio)) {
            columnes_[c].contingut = 0;
        } else if (seccio == sencera_) {
            columnes_[c].contingut = amplada_tots_els_textos(seccio);
        } else {
            columnes_[c].contingut = std::max(0, vista->sizeHintForColumn(seccio));
        }
    }
    ajustar();
}

int AmpladesColumnesVardel::amplada_tots_els_textos(int columna) const {
    // Every row, not only those around the ones in sight: a verdict scrolled away is whole
    // when it comes into sight. Each distinct text is measured once.
    const QAbstractItemModel* model = vista_->model();
    if (model == nullptr) return 0;
    const QAbstractItemView* vista = vista_;
    QSet<QString> vistos;
    int amplada = 0;
    // A tree's rows and, below each, its children (a group and its files).
    std::vector<QModelIndex> pares{QModelIndex()};
    while (!pares.empty()) {
        const QModelIndex pare = pares.back();
        pares.pop_back();
        for (int r = 0, n = model->rowCount(pare); r < n; ++r) {
            const QModelIndex index = model->index(r, columna, pare);
            if (model->hasChildren(model->index(r, 0, pare))) pares.push_back(model->index(r, 0, pare));
            const QString text = index.data(Qt::DisplayRole).toString();
            if (vistos.contains(text)) continue;
            vistos.insert(text);
            amplada = std::max(amplada, vista->sizeHintForIndex(index).width());
        }
    }
    return amplada;
}

void AmpladesColumnesVardel::establir_sencera(int columna) {
    sencera_ = columna >= 0 && static_cast<std::size_t>(columna) < columnes_.size() ? columna : -1;
    for (std::size_t c = 0; c < columnes_.size(); ++c) columnes_[c].sencera = static_cast<int>(c) == sencera_;
    if (vista_->viewport()->isVisible()) mesurar_contingut();
}

void AmpladesColumnesVardel::establir_principal(int principal) {
    principal_ = principal >= 0 && static_cast<std::size_t>(principal) < columnes_.size() ? principal : -1;
    principal_fixada_ = false;
    // A long name or path gives way to the figures first.
    minim_principal_ = principal_ < 0 ? 0
                                      : std::min(columnes_[static_cast<std::size_t>(principal_)].propia,
                                                 AMPLADA_MINIMA_PRINCIPAL);
    ajustar();
}

void AmpladesColumnesVardel::mesurar_capcaleres() {
    // Once the heading has the program's font: no heading cut by its column where there is room.
    capcaleres_mesurades_ = true;
    QHeaderView* capcalera = vista_->header();
    for (std::size_t c = 0; c < columnes_.size() && static_cast<int>(c) < capcalera->count(); ++c) {
        const int hint = capcalera->sectionSizeHint(static_cast<int>(c));
        columnes_[c].capcalera = hint;
        if (static_cast<int>(c) != principal_ && !columnes_[c].fixada)
            columnes_[c].propia = std::max(columnes_[c].propia, hint);
    }
    ajustar();
}

void AmpladesColumnesVardel::ajustar() {
    // Until it is shown the viewport's width means nothing: the columns keep their own.
    if (ajustant_ || !vista_->viewport()->isVisible()) return;
    QHeaderView* capcalera = vista_->header();
    const int n = std::min(capcalera->count(), static_cast<int>(columnes_.size()));
    for (int c = 0; c < n; ++c)
        columnes_[static_cast<std::size_t>(c)].amagada = capcalera->isSectionHidden(c);
    std::vector<MidaColumna> columnes = columnes_;
    if (principal_ >= 0) columnes[static_cast<std::size_t>(principal_)].fixada = principal_fixada_;
    const std::vector<int> amplades =
        repartir_amplades_columnes(columnes, principal_, minim_principal_, vista_->viewport()->width());
    ajustant_ = true;
    for (int c = 0; c < n; ++c) {
        if (!capcalera->isSectionHidden(c) &&
            capcalera->sectionSize(c) != amplades[static_cast<std::size_t>(c)])
            capcalera->resizeSection(c, amplades[static_cast<std::size_t>(c)]);
    }
    ajustant_ = false;
}

bool AmpladesColumnesVardel::eventFilter(QObject* objecte, QEvent* event) {
    if (objecte == vista_ && event->type() == QEvent::KeyPress) {
        // Tab into a view makes its first row current without selecting it, and shows nothing of
        // it: Qt's Down would then select the second row, or with one row nothing. With nothing
        // selected, the first Down or Up selects the current row (the first one when none is).
        const auto* tecla = static_cast<QKeyEvent*>(event);
        QItemSelectionModel* seleccio = vista_->selectionModel();
        QAbstractItemModel* model = vista_->model();
        if ((tecla->key() == Qt::Key_Down || tecla->key() == Qt::Key_Up) &&
            tecla->modifiers() == Qt::NoModifier && seleccio != nullptr && model != nullptr &&
            !seleccio->hasSelection() && model->rowCount(vista_->rootIndex()) > 0) {
            QModelIndex actual = vista_->currentIndex();
            if (!actual.isValid()) actual = model->index(0, 0, vista_->rootIndex());
            seleccio->setCurrentIndex(actual, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            vista_->scrollTo(actual);
            return true;
        }
    }
    if (objecte == vista_->viewport()) {
        if (event->type() == QEvent::Show && !capcaleres_mesurades_) {
            vigilar_model();
            mesurar_capcaleres();
            mesurar_contingut();
        } else if (event->type() == QEvent::Resize) {
            ajustar();
        }
    } else if (objecte == vista_->header()->viewport() && event->type() == QEvent::ToolTip) {
        // A heading cut by its column shows whole.
        QHeaderView* capcalera = vista_->header();
        auto* h = static_cast<QHelpEvent*>(event);
        const int seccio = capcalera->logicalIndexAt(h->pos());
        if (seccio >= 0 &&
            !capcalera->model()->headerData(seccio, Qt::Horizontal, Qt::ToolTipRole).isValid()) {
            if (capcalera->sectionSize(seccio) < capcalera->sectionSizeHint(seccio)) {
                QToolTip::showText(
                    h->globalPos(),
                    consell_pla(capcalera->model()->headerData(seccio, Qt::Horizontal).toString()),
                    capcalera->viewport());
            } else {
                QToolTip::hideText();
            }
            return true;
        }
    }
    return QObject::eventFilter(objecte, event);
}

TaulaVardel::TaulaVardel(QWidget* parent) : QWidget(parent) {
    model_ = new ModelTaulaVardel(this);
    filtre_ = new FiltreTaulaVardel(model_, this);
    vista_ = new QTreeView(this);
    vista_->setModel(filtre_);
    vista_->setRootIsDecorated(false);
    vista_->setItemsExpandable(false);
    vista_->setUniformRowHeights(true);
    vista_->setAllColumnsShowFocus(true);
    vista_->setSelectionMode(QAbstractItemView::SingleSelection);
    vista_->setSelectionBehavior(QAbstractItemView::SelectRows);
    vista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vista_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    vista_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    amplades_ = new AmpladesColumnesVardel(vista_);
    delegat_ruta_ = new DelegatRutaVardel(
        [this](const QModelIndex& index) {
            const int f = fila_de_vista(index);
            return f >= 0 ? model_->diferencia(f) : qsizetype{-1};
        },
        this);
    vista_->header()->setSectionsMovable(false);
    vista_->header()->setSortIndicatorShown(false);
    vista_->header()->setSectionsClickable(false);

    auto* disposicio = new QVBoxLayout(this);
    disposicio->setContentsMargins(0, 0, 0, 0);
    disposicio->addWidget(vista_);

    vista_->viewport()->installEventFilter(this);

    connect(vista_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Q_EMIT seleccio_canviada(); });
    connect(vista_, &QTreeView::activated, this, [this](const QModelIndex& index) {
        const int f = fila_de_vista(index);
        if (f >= 0) Q_EMIT fila_activada(f);
    });
}

TaulaVardel::TaulaVardel(std::vector<ColumnaTaula> columnes, QWidget* parent) : TaulaVardel(parent) {
    establir_columnes(std::move(columnes));
}

TaulaVardel::~TaulaVardel() {
    // The view goes before the models it shows, and tells this table nothing on its way.
    vista_->viewport()->removeEventFilter(this);
    delete vista_;
    vista_ = nullptr;
}

void TaulaVardel::establir_columnes(std::vector<ColumnaTaula> columnes) {
    model_->establir_columnes(std::move(columnes));
    const auto& cols = model_->columnes();
    int principal = -1;
    std::vector<int> propies;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        propies.push_back(cols[i].amplada);
        if (cols[i].alineacio == Alineacio::Esquerra &&
            (principal < 0 || cols[i].amplada > cols[static_cast<std::size_t>(principal)].amplada))
            principal = static_cast<int>(i);
    }
    if (principal_ >= 0) vista_->setItemDelegateForColumn(principal_, nullptr);
    principal_ = -1;
    amplades_->establir(std::move(propies), -1);
    amplades_->establir_sencera(columna(QStringLiteral("criteri")));
    if (principal >= 0) establir_columna_principal(cols[static_cast<std::size_t>(principal)].id);
}

void TaulaVardel::establir_columna_principal(const QString& id) {
    if (principal_ >= 0) vista_->setItemDelegateForColumn(principal_, nullptr);
    principal_ = columna(id);
    model_->establir_columna_ruta(principal_);
    if (principal_ >= 0) vista_->setItemDelegateForColumn(principal_, delegat_ruta_);
    amplades_->establir_principal(principal_);
}

int TaulaVardel::alcada_per_files(int n) const {
    vista_->ensurePolished();
    int fila = vista_->fontMetrics().height() + 8;
    if (model_->rowCount() > 0) fila = std::max(fila, vista_->sizeHintForRow(0));
    const int marc = 2 * vista_->frameWidth();
    const int capcalera = vista_->header()->isHidden() ? 0 : vista_->header()->sizeHint().height();
    // A view whose bar across is always off keeps no room for it.
    const int barra = vista_->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                          ? 0
                          : vista_->horizontalScrollBar()->sizeHint().height();
    return capcalera + n * fila + marc + barra;
}

void TaulaVardel::mostrar_almenys_files(int n) {
    files_minimes_ = n;
    setMinimumHeight(alcada_per_files(n));
}

bool TaulaVardel::eventFilter(QObject* objecte, QEvent* event) {
    if (objecte == vista_->viewport() && event->type() == QEvent::Show && !alcada_mesurada_) {
        // With the program's font the rows have their real height.
        alcada_mesurada_ = true;
        if (files_minimes_ > 0) setMinimumHeight(alcada_per_files(files_minimes_));
    }
    return QWidget::eventFilter(objecte, event);
}

const std::vector<ColumnaTaula>& TaulaVardel::columnes() const {
    return model_->columnes();
}

QStringList TaulaVardel::identificadors() const {
    return model_->ids();
}

int TaulaVardel::columna(const QString& id) const {
    return static_cast<int>(model_->ids().indexOf(id.trimmed().toLower()));
}

int TaulaVardel::afegir_fila(FilaTaula fila) {
    std::vector<FilaTaula> una;
    una.push_back(std::move(fila));
    model_->afegir(std::move(una));
    return model_->rowCount() - 1;
}

void TaulaVardel::afegir_files(std::vector<FilaTaula> files) {
    const bool primeres = model_->rowCount() == 0;
    model_->afegir(std::move(files));
    if (primeres && files_minimes_ > 0 && model_->rowCount() > 0)
        setMinimumHeight(alcada_per_files(files_minimes_));
}

void TaulaVardel::buidar() {
    model_->buidar();
}

void TaulaVardel::emmascarar_textos() {
    model_->emmascarar();
}

bool TaulaVardel::textos_emmascarats() const {
    return model_->emmascarat();
}

int TaulaVardel::nombre_files() const {
    return model_->rowCount();
}

int TaulaVardel::files_visibles() const {
    return filtre_->rowCount();
}

const FilaTaula& TaulaVardel::fila(int fila) const {
    return model_->fila(fila);
}

QString TaulaVardel::valor(int fila, const QString& id) const {
    const int c = columna(id);
    if (fila < 0 || fila >= nombre_files() || c < 0) return {};
    const QStringList& v = model_->fila(fila).valors;
    return c < v.size() ? v.at(c) : QString();
}

QVariant TaulaVardel::valor_cru(int fila, const QString& id) const {
    const int c = columna(id);
    if (fila < 0 || fila >= nombre_files() || c < 0) return {};
    return model_->cru(fila, c);
}

QString TaulaVardel::etiqueta_color(int fila) const {
    if (fila < 0 || fila >= nombre_files()) return {};
    const int k = model_->color(fila);
    return k < 0 ? QString() : QString::fromLatin1(ETIQUETES_COLOR[static_cast<std::size_t>(k)]);
}

int TaulaVardel::fila_de_vista(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    const QModelIndex font = filtre_->mapToSource(index);
    return font.isValid() ? font.row() : -1;
}

int TaulaVardel::fila_seleccionada() const {
    const QModelIndexList files = vista_->selectionModel()->selectedRows();
    if (files.isEmpty()) return -1;
    return fila_de_vista(files.first());
}

std::optional<QString> TaulaVardel::valor_seleccionat(const QString& id) const {
    const int f = fila_seleccionada();
    if (f < 0 || columna(id) < 0) return std::nullopt;
    return valor(f, id);
}

std::optional<QVariant> TaulaVardel::valor_cru_seleccionat(const QString& id) const {
    const int f = fila_seleccionada();
    if (f < 0 || columna(id) < 0) return std::nullopt;
    return valor_cru(f, id);
}

void TaulaVardel::seleccionar_fila(int fila) {
    if (fila < 0 || fila >= nombre_files()) {
        vista_->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = filtre_->mapFromSource(model_->index(fila, 0));
    if (!index.isValid()) return;
    vista_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    vista_->scrollTo(index);
}

void TaulaVardel::establir_filtre(std::function<bool(const FilaTaula&)> filtre) {
    filtre_->establir(std::move(filtre));
}

void TaulaVardel::ordenar_per(const QString& id, Qt::SortOrder ordre) {
    const int c = columna(id);
    filtre_->sort(c, ordre);
    if (vista_->header()->isSortIndicatorShown()) vista_->header()->setSortIndicator(c, ordre);
}

void TaulaVardel::permetre_ordenar_capcaleres(bool permetre) {
    QHeaderView* capcalera = vista_->header();
    if (permetre) {
        capcalera->setSortIndicator(filtre_->sortColumn(), filtre_->sortOrder());
        vista_->setSortingEnabled(true);
    } else {
        vista_->setSortingEnabled(false);
        capcalera->setSectionsClickable(false);
        capcalera->setSortIndicatorShown(false);
    }
}

}  // namespace vardel
