#include "core/quadre_indicador.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vardel {

namespace {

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
    const QRectF mida = metrica.boundingRect(QRectF(0, 0, ample, 10000), banderes, text);
    const QRectF caixa(centre.x() - ample / 2, centre.y() - mida.height() / 2, ample, mida.height());
    p.drawText(caixa, banderes, text);
}

}  // namespace

QString color_indicador(const QString& mode, std::optional<double> valor) {
    if (!valor || std::isnan(*valor)) return QStringLiteral("#6d7785");
    const double v = *valor;
    if (mode == u"battery") {
        if (v <= 7) return QStringLiteral("#ff6666");
        if (v <= 20) return QStringLiteral("#f0a63b");
        return QStringLiteral("#62d394");
    }
    if (mode == u"temperature") {
        if (v >= 95) return QStringLiteral("#ff6666");
        if (v >= 85) return QStringLiteral("#f0a63b");
        return QStringLiteral("#62d394");
    }
    if (v >= 92) return QStringLiteral("#ff6666");
    if (v >= 80) return QStringLiteral("#f0a63b");
    return QStringLiteral("#62d394");
}

double extensio_arc_indicador(std::optional<double> valor) {
    if (!valor || !std::isfinite(*valor)) return 0.0;
    return std::clamp(140.0 * *valor / 100.0, 0.0, 140.0);
}

QString text_valor_indicador(std::optional<double> valor, const QString& unitat) {
    if (!valor || !std::isfinite(*valor)) return QStringLiteral("—");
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
    setAttribute(Qt::WA_OpaquePaintEvent);
    _draw();
}

void RellotgeVardel::set(std::optional<double> value, const QString& detail) {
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
    p.fillRect(rect(), QColor(QStringLiteral("#171c24")));
    // The drawing is laid out for its nominal size; a narrower cell shrinks it whole
    // instead of cutting its texts, a wider one centres it.
    const qreal escala = std::min({1.0, width() / 250.0, height() / 175.0});
    p.translate((width() - 250.0 * escala) / 2.0, 0);
    p.scale(escala, escala);

    p.setPen(QColor(QStringLiteral("#aeb8c6")));
    p.setFont(font_quadre(true, 10));
    text_centrat(p, {125, 18}, title_);

    // The ring's box, start and width; angles counter-clockwise from three o'clock.
    const QRectF caixa(35, 38, 180, 172);
    QPen pista(QColor(QStringLiteral("#303846")), 18);
    pista.setCapStyle(Qt::FlatCap);
    p.setPen(pista);
    p.drawArc(caixa, 20 * 16, 140 * 16);
    const double extensio = extensio_arc_indicador(value_);
    if (extensio > 0) {
        QPen arc(QColor(_color(value_)), 18);
        arc.setCapStyle(Qt::FlatCap);
        p.setPen(arc);
        p.drawArc(caixa, 20 * 16, static_cast<int>(std::lround(extensio * 16)));
    }

    p.setPen(QColor(QStringLiteral("#f4f7fb")));
    p.setFont(font_quadre(true, 25));
    text_centrat(p, {125, 102}, text_valor_indicador(value_, unit_));

    p.setPen(QColor(QStringLiteral("#8f9aaa")));
    p.setFont(font_quadre(false, 9));
    text_centrat(p, {125, 137}, detail_, 210);
}

QString estil_text_quadre(const QString& color, bool semibold, int punts, const QString& fons) {
    return QStringLiteral(
               "color: %1; font-family: \"Segoe UI\"; font-weight: %2; font-size: %3pt; background: %4;"
               " border: none;")
        .arg(color, semibold ? QStringLiteral("600") : QStringLiteral("400"), QString::number(punts),
             fons.isEmpty() ? QStringLiteral("transparent") : fons);
}

QLabel* etiqueta_quadre(const QString& text, const QString& color, bool semibold, int punts, QWidget* pare) {
    auto* etiqueta = new QLabel(text, pare);
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setStyleSheet(estil_text_quadre(color, semibold, punts));
    return etiqueta;
}

QString estil_caixa_quadre(const QString& nom, const QString& fons) {
    return QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid #2b3442; }").arg(nom, fons);
}

QFrame* caixa_quadre(const QString& nom, const QString& fons, QWidget* pare) {
    auto* caixa = new QFrame(pare);
    caixa->setObjectName(nom);
    caixa->setStyleSheet(estil_caixa_quadre(nom, fons));
    return caixa;
}

TargetaQuadre _dash_status_card(QWidget* parent, const QString& title) {
    TargetaQuadre t;
    t.marc = caixa_quadre(QStringLiteral("targetaQuadre"), QStringLiteral("#171c24"), parent);
    auto* disposicio = new QVBoxLayout(t.marc);
    disposicio->setContentsMargins(1, 1, 1, 1);
    disposicio->setSpacing(0);

    auto* titol = new QLabel(title, t.marc);
    titol->setTextFormat(Qt::PlainText);
    titol->setStyleSheet(estil_text_quadre(QStringLiteral("#9ba6b6"), true, 10, QStringLiteral("#171c24")) +
                         QStringLiteral(" padding: 10px 12px 2px 12px;"));
    disposicio->addWidget(titol);

    t.valor = etiqueta_quadre(QStringLiteral("COMPROVANT..."), QStringLiteral("#73a7ff"), true, 15, t.marc);
    t.valor->setStyleSheet(t.valor->styleSheet() + QStringLiteral(" padding: 2px 12px 2px 12px;"));
    disposicio->addWidget(t.valor);

    t.detall = etiqueta_quadre(QString(), QStringLiteral("#aeb8c6"), false, 9, t.marc);
    t.detall->setWordWrap(true);
    t.detall->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    t.detall->setStyleSheet(t.detall->styleSheet() + QStringLiteral(" padding: 2px 12px 10px 12px;"));
    disposicio->addWidget(t.detall, 1);
    return t;
}

}  // namespace vardel
