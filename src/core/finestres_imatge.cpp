#include "core/finestres_imatge.h"

#include <QCloseEvent>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "comu/estils.h"

namespace vardel {

QRect rectangle_imatge_vardel(QSize imatge, QSize finestra) {
    QSize mida = imatge;
    if (mida.width() > finestra.width() || mida.height() > finestra.height()) {
        mida = imatge.scaled(finestra, Qt::KeepAspectRatio);
    }
    return {(finestra.width() - mida.width()) / 2, (finestra.height() - mida.height()) / 2, mida.width(),
            mida.height()};
}

QRect rectangle_tira_presentacio(QSize finestra) {
    constexpr int amplada = 490;
    constexpr int alcada = 90;
    const int centre_y = static_cast<int>(std::lround(0.958 * finestra.height()));
    const int y = std::max(0, std::min(centre_y - alcada / 2, finestra.height() - alcada));
    return {(finestra.width() - amplada) / 2, y, amplada, alcada};
}

QRect rectangle_boto_comiat(const QRect& area) {
    const int amplada = static_cast<int>(std::lround(0.12 * area.width()));
    const int alcada = static_cast<int>(std::lround(0.064 * area.height()));
    const int cx = area.x() + static_cast<int>(std::lround(0.908 * area.width()));
    const int cy = area.y() + static_cast<int>(std::lround(0.939 * area.height()));
    return {cx - amplada / 2, cy - alcada / 2, amplada, alcada};
}

FinestraImatgeVardel::FinestraImatgeVardel(QWidget* parent, const QString& titol, const QString& estil,
                                           const QString& ruta)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(titol);
    // A plain QWidget paints its named style's background only when asked to.
    setAttribute(Qt::WA_StyledBackground, true);
    aplicar_estil(this, estil);
    if (!ruta.isEmpty() && original_.load(ruta) && !original_.isNull()) {
        imatge_ = new QLabel(this);
        aplicar_estil(imatge_, QStringLiteral("Imatge.TLabel"));
        imatge_->setFrameShape(QFrame::NoFrame);
        imatge_->setScaledContents(false);
        imatge_->setAlignment(Qt::AlignCenter);
    }
}

void FinestraImatgeVardel::establir_col_locacio(std::function<void(const QRect&, const QSize&)> col_locar) {
    col_locar_ = std::move(col_locar);
    recol_locar();
}

QRect FinestraImatgeVardel::area_imatge() const {
    if (imatge_ == nullptr) return rect();
    return imatge_->geometry();
}

void FinestraImatgeVardel::recol_locar() {
    if (imatge_ != nullptr) {
        const QRect r = rectangle_imatge_vardel(original_.size(), size());
        if (r.size() != imatge_->size()) {
            imatge_->setPixmap(r.size() == original_.size() ? original_
                                                            : original_.scaled(r.size(), Qt::KeepAspectRatio,
                                                                               Qt::SmoothTransformation));
        }
        imatge_->setGeometry(r);
        imatge_->lower();
    }
    if (col_locar_) col_locar_(area_imatge(), size());
}

void FinestraImatgeVardel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    recol_locar();
}

void FinestraImatgeVardel::closeEvent(QCloseEvent* event) {
    event->accept();
    Q_EMIT tancament_demanat();
}

}  // namespace vardel
