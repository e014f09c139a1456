/*
 * Paints the dashboard's half-ring gauges and builds its framed boxes and status cards. A gauge
 * stores a value and a detail text, and a change only requests a repaint; colour, arc length and
 * text are worked out from the value when painting. These three rules are free functions without
 * state, so they can be used without a widget. A missing value passes through all of them as a
 * grey colour, an empty arc and a dash.
 */
#include "core/quadre_indicador.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "comu/estils.h"

namespace vardel {

namespace {

// The same 250 by 175 is written out in `sizeHint` and in the scale of `paintEvent`, and the
// drawing coordinates assume it. Change them together.
constexpr int AMPLADA = 250;
constexpr int ALCADA = 175;

QFont font_quadre(bool semibold, int punts) {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(punts);
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

// Text centred on a point, as the canvas anchors it; wrapped at `amplada` when given.
void text_centrat(QPainter& p, QPointF centre, const QString& text, int amplada = 0) {
    const QFontMetricsF metrica(p.font());
    const int banderes = Qt::AlignHCenter | Qt::AlignTop | (amplada > 0 ? Qt::TextWordWrap : 0);
    const qreal ample = amplada > 0 ? amplada : metrica.horizontalAdvance(text) + 4;
    // Measured in a box far taller than needed, to learn the height after wrapping. With the
    // centre at x 125 and a width of 210, the text box runs from 20 to 230.
    const QRectF mida = metrica.boundingRect(QRectF(0, 0, ample, 10000), banderes, text);
    const QRectF caixa(centre.x() - ample / 2, centre.y() - mida.height() / 2, ample, mida.height());
    p.drawText(caixa, banderes, text);
}

}  // namespace

QString color_indicador(const QString& mode, std::optional<double> valor) {
    const auto color = [](const char* c) { return QString::fromLatin1(c); };
    if (!valor || std::isnan(*valor)) return color(VARDEL_COLOR_SENSE_DADA);
    const double v = *valor;
    const auto per_llindars = [&](bool dolent, bool vigilar) {
        // The worse level is tested first because both conditions may hold: 96 °C passes 95 and 85
        // and must get the `ATENCIO` colour.
        if (dolent) return color(VARDEL_COLOR_NIVELL_ATENCIO);
        if (vigilar) return color(VARDEL_COLOR_NIVELL_VIGILAR);
        return color(VARDEL_COLOR_NIVELL_OK);
    };
    if (mode == u"battery") return per_llindars(v <= 7, v <= 20);
    if (mode == u"temperature") return per_llindars(v >= 95, v >= 85);
    return per_llindars(v >= 92, v >= 80);
}

double extensio_arc_indicador(std::optional<double> valor) {
    if (!valor || !std::isfinite(*valor)) return 0.0;
    // Maps 0..100 onto 140 degrees: 45 gives 63, and 120 is held at 140. Temperatures use the same
    // scale, so 100 °C fills the ring.
    return std::clamp(140.0 * *valor / 100.0, 0.0, 140.0);
}

QString text_valor_indicador(std::optional<double> valor, const QString& unitat) {
    if (!valor || !std::isfinite(*valor)) return QStringLiteral("—");
    // Under the default rounding mode halves go to the even number: 44.5 shows 44 and 45.5 shows
    // 46.
    return QString::number(static_cast<long long>(std::nearbyint(*valor))) + unitat;
}

RellotgeVardel::RellotgeVardel(QWidget* master, const QString& title, const QString& unit,
                               const QString& mode)
    : QWidget(master), title_(title), unit_(unit), mode_(mode) {
    // Its nominal size; it may shrink to fit a narrow window, never grow taller.
    setMinimumSize(AMPLADA * 2 / 3, ALCADA * 2 / 3);
    setMaximumHeight(ALCADA);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    resize(AMPLADA, ALCADA);
    // Qt no longer clears the background, so `paintEvent` must fill the whole rectangle or old
    // pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _draw();
}

void RellotgeVardel::set(std::optional<double> value, const QString& detail) {
    // The dashboard sets every gauge on each redraw; this skips the repaint when nothing changed,
    // including one missing value after another.
    if (value_ == value && detail_ == detail) return;
    value_ = value;
    detail_ = detail;
    _draw();
}

void RellotgeVardel::_draw() {
    update();
}

void RellotgeVardel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), QColor(QLatin1StringView(VARDEL_COLOR_CAIXA)));
    // The drawing is laid out for its nominal size; a narrower cell shrinks it whole
    // instead of cutting its texts, a wider one centres it.
    const qreal escala = std::min({1.0, width() / 250.0, height() / 175.0});
    // The shift comes before the scale, so it is in widget pixels. At 300 by 175 the scale is 1
    // and the shift 25; at 200 by 175 they are 0.8 and 0.
    p.translate((width() - 250.0 * escala) / 2.0, 0);
    p.scale(escala, escala);

    p.setPen(QColor(QLatin1StringView(VARDEL_COLOR_INDICADOR_TITOL)));
    p.setFont(font_quadre(true, 10));
    text_centrat(p, {125, 18}, title_);

    // The ring's box, start and width; angles counter-clockwise from three o'clock.
    const QRectF caixa(35, 38, 180, 172);
    QPen pista(QColor(QLatin1StringView(VARDEL_COLOR_INDICADOR_PISTA)), 18);
    pista.setCapStyle(Qt::FlatCap);
    p.setPen(pista);
    // `drawArc` counts in sixteenths of a degree. The track runs from 20 to 160 degrees, a
    // symmetric arch over the value.
    p.drawArc(caixa, 20 * 16, 140 * 16);
    const double extensio = extensio_arc_indicador(value_);
    if (extensio > 0) {
        QPen arc(QColor(_color(value_)), 18);
        arc.setCapStyle(Qt::FlatCap);
        p.setPen(arc);
        // Starts at the right end like the track and grows to the left: a value of 45 spans 63
        // degrees, passed as 1008.
        p.drawArc(caixa, 20 * 16, static_cast<int>(std::lround(extensio * 16)));
    }

    p.setPen(QColor(QLatin1StringView(VARDEL_COLOR_INDICADOR_VALOR)));
    p.setFont(font_quadre(true, 25));
    text_centrat(p, {125, 102}, text_valor_indicador(value_, unit_));

    p.setPen(QColor(QLatin1StringView(VARDEL_COLOR_INDICADOR_DETALL)));
    p.setFont(font_quadre(false, 9));
    text_centrat(p, {125, 137}, detail_, 210);
}

QFrame* caixa_quadre(const QString& nom, QWidget* pare, const QString& estil) {
    QFrame* caixa = marc_vardel(estil, pare);
    caixa->setObjectName(nom);
    return caixa;
}

// The value label says that checking is under way until the caller sets the first state. The
// labels belong to `marc`, so the struct owns nothing.
TargetaQuadre _dash_status_card(QWidget* parent, const QString& title) {
    TargetaQuadre t;
    t.marc = caixa_quadre(QStringLiteral("targetaQuadre"), parent);
    auto* disposicio = new QVBoxLayout(t.marc);
    disposicio->setContentsMargins(1, 1, 1, 1);
    disposicio->setSpacing(0);
    disposicio->addWidget(etiqueta_vardel(title, QStringLiteral("TargetaQuadreTitol.TLabel"), t.marc));
    t.valor =
        etiqueta_vardel(QStringLiteral("COMPROVANT..."), QStringLiteral("TargetaQuadreValor.TLabel"), t.marc);
    disposicio->addWidget(t.valor);
    t.detall = etiqueta_vardel(QString(), QStringLiteral("TargetaQuadreDetall.TLabel"), t.marc);
    t.detall->setWordWrap(true);
    t.detall->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    disposicio->addWidget(t.detall, 1);
    return t;
}

}  // namespace vardel
