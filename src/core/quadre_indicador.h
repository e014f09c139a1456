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

// A box of the dashboard's look in the named style `estil`, with the object name `nom`.
QFrame* caixa_quadre(const QString& nom, QWidget* pare,
                     const QString& estil = QStringLiteral("Caixa.TFrame"));

}  // namespace vardel
