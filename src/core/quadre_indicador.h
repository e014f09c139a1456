#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QFrame;
class QLabel;

namespace vardel {

// The arc colour of a gauge for a value: grey without one; "battery" is bad when low,
// "temperature" bad from 85/95 °C, "high_bad" (and any other mode) from 80/92 %.
QString color_indicador(const QString& mode, std::optional<double> valor);
// The extent of the value arc in degrees, 0..140.
double extensio_arc_indicador(std::optional<double> valor);
// "—" without a value, else the whole number immediately followed by the unit ("45%").
QString text_valor_indicador(std::optional<double> valor, const QString& unitat);

// A half-ring gauge of one percentage or temperature, 250 × 175 pixels. GUI thread.
class RellotgeVardel : public QWidget {
    Q_OBJECT
public:
    RellotgeVardel(QWidget* master, const QString& title, const QString& unit = {},
                   const QString& mode = QStringLiteral("high_bad"));

    void set(std::optional<double> value = std::nullopt, const QString& detail = {});

    QString _color(std::optional<double> value) const { return color_indicador(mode_, value); }

    const QString& title() const { return title_; }
    const QString& unit() const { return unit_; }
    const QString& mode() const { return mode_; }
    std::optional<double> value() const { return value_; }
    const QString& detail() const { return detail_; }

    QSize sizeHint() const override { return {250, 175}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Asks for a full repaint; the painting itself is in paintEvent.
    void _draw();

    QString title_;
    QString unit_;
    QString mode_;
    std::optional<double> value_;
    QString detail_;
};

// A dashboard status card: the caller places `marc` and changes the two labels.
struct TargetaQuadre {
    QFrame* marc = nullptr;
    QLabel* valor = nullptr;
    QLabel* detall = nullptr;
};

TargetaQuadre _dash_status_card(QWidget* parent, const QString& title);

// The style-sheet text of a label: colour, "Segoe UI" (semibold when asked) and size in
// points, on `fons` when one is given (else transparent).
QString estil_text_quadre(const QString& color, bool semibold, int punts, const QString& fons = {});
// A plain-text label in that style.
QLabel* etiqueta_quadre(const QString& text, const QString& color, bool semibold, int punts, QWidget* pare);
// A box of the dashboard's look: `fons` with a 1-pixel solid border, styled through its
// object name `nom` so that its children keep their own look.
QFrame* caixa_quadre(const QString& nom, const QString& fons, QWidget* pare);
// The style sheet of such a box, for a box whose background changes.
QString estil_caixa_quadre(const QString& nom, const QString& fons);

}  // namespace vardel
