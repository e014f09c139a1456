#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

class QLabel;

// The light picture screens of the entry and the farewell: a picture centred at its own size
// (smaller only when the window cannot hold it) and controls placed over it.
namespace vardel {

class FinestraImatgeVardel : public QWidget {
    Q_OBJECT

public:
    // `estil`: the window's named style (its background). An empty or unreadable `ruta`
    // leaves only the background.
    FinestraImatgeVardel(QWidget* parent, const QString& titol, const QString& estil, const QString& ruta);

    // Called on every resize with the picture's rectangle (or the window's when there is no
    // picture) to place the controls.
    void establir_col_locacio(std::function<void(const QRect& area, const QSize& finestra)> col_locar);
    bool te_imatge() const { return imatge_ != nullptr; }
    QRect area_imatge() const;

Q_SIGNALS:
    // The close box: the program ends.
    void tancament_demanat();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void recol_locar();

    QPixmap original_;
    QLabel* imatge_ = nullptr;
    std::function<void(const QRect&, const QSize&)> col_locar_;
};

// The picture's rectangle in a window: centred, at its own size unless it does not fit.
QRect rectangle_imatge_vardel(QSize imatge, QSize finestra);
// The entry's control strip: 490 x 90, centred across, its centre at 95.8 % of the height,
// kept inside the window.
QRect rectangle_tira_presentacio(QSize finestra);
// The farewell's button: centre at 90.8 % x 93.9 % of `area`, 12 % x 6.4 % of its size.
QRect rectangle_boto_comiat(const QRect& area);

}  // namespace vardel
