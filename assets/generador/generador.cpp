// The entry and farewell pictures and the program's icon, drawn from the program's palette.
// Run with the assets folder as its argument; it needs no display (QGuiApplication on
// "offscreen").
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QSaveFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>
#include <QtMath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const QColor FONS(QStringLiteral("#11151c"));
const QColor PANELL(QStringLiteral("#1a202b"));
const QColor OK(QStringLiteral("#62d394"));
const QColor VIGILAR(QStringLiteral("#f0a63b"));
const QColor ATENCIO(QStringLiteral("#ff6666"));
const QColor INFO(QStringLiteral("#73a7ff"));
const QColor VERD_FOSC(QStringLiteral("#0d4f2f"));

QFont lletra(int pixels, int pes) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(pes));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The emblem: a dark disc watched by a ring of four accent arcs and a calm eye in the middle.
// Below about 32 pixels the tick marks only blur the ring: `marques` leaves them out.
void emblema(QPainter& p, QPointF centre, double radi, bool marques = true) {
    p.save();
    p.setPen(Qt::NoPen);
    QRadialGradient ombra(centre + QPointF(0, radi * 0.06), radi * 1.15);
    ombra.setColorAt(0.80, QColor(0, 0, 0, 60));
    ombra.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(ombra);
    p.drawEllipse(centre + QPointF(0, radi * 0.06), radi * 1.15, radi * 1.15);

    QRadialGradient disc(centre - QPointF(radi * 0.3, radi * 0.35), radi * 1.4);
    disc.setColorAt(0.0, PANELL.lighter(135));
    disc.setColorAt(1.0, FONS);
    p.setBrush(disc);
    p.drawEllipse(centre, radi, radi);

    // Four arcs, one per level, with gaps between them.
    const QColor colors[] = {OK, INFO, VIGILAR, ATENCIO};
    const double angles[] = {200, 90, 20, -25};
    const double llargs[] = {100, 100, 60, 35};
    const QRectF anell(centre.x() - radi * 0.78, centre.y() - radi * 0.78, radi * 1.56, radi * 1.56);
    for (int i = 0; i < 4; ++i) {
        QPen llapis(colors[i], radi * 0.11, Qt::SolidLine, Qt::RoundCap);
        p.setPen(llapis);
        p.drawArc(anell, qRound(angles[i] * 16), qRound(-llargs[i] * 16));
    }
    // Tick marks on a thinner inner ring.
    p.setPen(QPen(QColor(QStringLiteral("#3a465e")), radi * 0.02, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; marques && i < 36; ++i) {
        const double a = qDegreesToRadians(i * 10.0);
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(centre + dir * radi * 0.56, centre + dir * radi * (i % 3 == 0 ? 0.62 : 0.59));
    }
    // The eye.
    QPainterPath ull;
    const double w = radi * 0.46, h = radi * 0.24;
    ull.moveTo(centre.x() - w, centre.y());
    ull.quadTo(centre.x(), centre.y() - h * 2, centre.x() + w, centre.y());
    ull.quadTo(centre.x(), centre.y() + h * 2, centre.x() - w, centre.y());
    p.setPen(QPen(QColor(QStringLiteral("#e7edf5")), radi * 0.035));
    p.setBrush(QColor(QStringLiteral("#151b24")));
    p.drawPath(ull);
    QRadialGradient iris(centre, h * 0.95);
    iris.setColorAt(0.0, OK.lighter(120));
    iris.setColorAt(1.0, VERD_FOSC);
    p.setPen(Qt::NoPen);
    p.setBrush(iris);
    p.drawEllipse(centre, h * 0.95, h * 0.95);
    p.setBrush(FONS);
    p.drawEllipse(centre, h * 0.38, h * 0.38);
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawEllipse(centre + QPointF(-h * 0.3, -h * 0.32), h * 0.14, h * 0.14);
    p.restore();
}

// A soft strip of level bars, like the drive cards of the main window.
void barres(QPainter& p, QRectF zona) {
    const QColor colors[] = {OK, OK, INFO, VIGILAR, OK, ATENCIO};
    const double plens[] = {0.42, 0.63, 0.35, 0.87, 0.51, 0.95};
    const double alt = zona.height() / 6.0;
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        const QRectF fila(zona.x(), zona.y() + i * alt + alt * 0.25, zona.width(), alt * 0.5);
        p.setBrush(QColor(QStringLiteral("#d9d2c4")));
        p.drawRoundedRect(fila, fila.height() / 2, fila.height() / 2);
        QRectF ple = fila;
        ple.setWidth(fila.width() * plens[i]);
        p.setBrush(colors[i]);
        p.drawRoundedRect(ple, fila.height() / 2, fila.height() / 2);
    }
    p.restore();
}

void fons(QPainter& p, QSize mida, const QColor& base) {
    // Plain, the window's own colour, so that the picture's edges never show.
    p.fillRect(QRect(QPoint(0, 0), mida), base);
}

QImage entrada() {
    const QSize mida(1200, 700);
    QImage img(mida, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    fons(p, mida, QColor(QStringLiteral("#eee9df")));

    emblema(p, QPointF(330, 330), 190);

    p.setPen(FONS);
    p.setFont(lletra(74, 800));
    p.drawText(QRectF(590, 190, 600, 90), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("LURVIA"));
    p.setPen(VERD_FOSC);
    p.drawText(QRectF(590, 270, 600, 90), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VARDEL"));
    p.setPen(QColor(QStringLiteral("#3b4452")));
    p.setFont(lletra(24, 400));
    p.drawText(QRectF(594, 368, 600, 36), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral(u"Sala de control del PC · Quelt"));
    p.setPen(QPen(VERD_FOSC, 3));
    p.drawLine(QPointF(596, 420), QPointF(760, 420));
    p.setPen(QColor(QStringLiteral("#5a6372")));
    p.setFont(lletra(19, 400));
    p.drawText(QRectF(594, 436, 600, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral(u"Mode segur · res no canvia sense la teva confirmació"));
    barres(p, QRectF(596, 490, 360, 110));
    return img;
}

QImage comiat(QSize mida) {
    QImage img(mida, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double e = mida.width() / 1400.0;
    fons(p, mida, QColor(QStringLiteral("#f4f0e8")));

    emblema(p, QPointF(360 * e, 370 * e), 200 * e);

    p.setPen(FONS);
    p.setFont(lletra(qRound(86 * e), 800));
    p.drawText(QRectF(660 * e, 220 * e, 720 * e, 110 * e), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Fins aviat"));
    p.setPen(QColor(QStringLiteral("#3b4452")));
    p.setFont(lletra(qRound(27 * e), 400));
    p.drawText(QRectF(664 * e, 340 * e, 720 * e, 40 * e), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Vardel tanca la sala de control."));
    p.setPen(QPen(VERD_FOSC, 3 * e));
    p.drawLine(QPointF(666 * e, 398 * e), QPointF(840 * e, 398 * e));
    p.setPen(QColor(QStringLiteral("#5a6372")));
    p.setFont(lletra(qRound(21 * e), 400));
    p.drawText(QRectF(664 * e, 416 * e, 720 * e, 34 * e), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral(u"Cap canvi s'ha fet sense la teva confirmació."));
    barres(p, QRectF(666 * e, 480 * e, 380 * e, 120 * e));

    // The plate under the close button the program places at 90.8 % x 93.9 %.
    const QRectF placa(mida.width() * 0.908 - mida.width() * 0.08,
                       mida.height() * 0.939 - mida.height() * 0.05, mida.width() * 0.16,
                       mida.height() * 0.10);
    p.setPen(QPen(QColor(QStringLiteral("#d9d2c4")), 2 * e));
    p.setBrush(QColor(QStringLiteral("#ebe5d8")));
    p.drawRoundedRect(placa, 10 * e, 10 * e);
    return img;
}

// The emblem alone on a clear square, as the executable, the shortcut and the title bars show it.
QImage icona(int costat) {
    QImage img(costat, costat, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Its shadow reaches 1.21 radii below the centre.
    const double radi = costat / 2.0 / 1.22;
    emblema(p, QPointF(costat / 2.0, costat / 2.0 - radi * 0.03), radi, costat >= 32);
    return img;
}

void escriure16(QByteArray& b, quint16 v) {
    const quint16 le = qToLittleEndian(v);
    b.append(reinterpret_cast<const char*>(&le), 2);
}
void escriure32(QByteArray& b, quint32 v) {
    const quint32 le = qToLittleEndian(v);
    b.append(reinterpret_cast<const char*>(&le), 4);
}

// One image of an .ico: 32-bit rows bottom-up with an all-clear AND mask (the alpha channel
// decides), as every Windows reads them; the 256 one as PNG, as Windows' own icons keep it.
QByteArray imatge_ico(const QImage& img) {
    QByteArray dades;
    if (img.width() >= 256) {
        QBuffer buffer(&dades);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG", 9);
        return dades;
    }
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    const int costat = argb.width();
    escriure32(dades, 40);
    escriure32(dades, static_cast<quint32>(costat));
    escriure32(dades, static_cast<quint32>(costat * 2));  // the colours and the mask
    escriure16(dades, 1);
    escriure16(dades, 32);
    for (int i = 0; i < 6; ++i) escriure32(dades, 0);
    for (int y = costat - 1; y >= 0; --y) {
        const auto* fila = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < costat; ++x) escriure32(dades, fila[x]);  // B, G, R, A in memory
    }
    const int fila_mascara = ((costat + 31) / 32) * 4;
    dades.append(QByteArray(fila_mascara * costat, '\0'));
    return dades;
}

bool desar_ico(const std::vector<QImage>& imatges, const QDir& carpeta, const QString& nom) {
    QByteArray ico;
    escriure16(ico, 0);
    escriure16(ico, 1);  // an icon, not a cursor
    escriure16(ico, static_cast<quint16>(imatges.size()));
    std::vector<QByteArray> cossos;
    quint32 despl = 6 + 16 * static_cast<quint32>(imatges.size());
    for (const QImage& img : imatges) {
        cossos.push_back(imatge_ico(img));
        const int costat = img.width();
        ico.append(static_cast<char>(costat >= 256 ? 0 : costat));
        ico.append(static_cast<char>(costat >= 256 ? 0 : costat));
        ico.append('\0');  // no palette
        ico.append('\0');
        escriure16(ico, 1);
        escriure16(ico, 32);
        escriure32(ico, static_cast<quint32>(cossos.back().size()));
        escriure32(ico, despl);
        despl += static_cast<quint32>(cossos.back().size());
    }
    for (const QByteArray& cos : cossos) ico.append(cos);
    QSaveFile fitxer(carpeta.filePath(nom));
    if (!fitxer.open(QIODevice::WriteOnly) || fitxer.write(ico) != ico.size() || !fitxer.commit()) {
        std::fprintf(stderr, "No s'ha pogut desar %s\n", qPrintable(fitxer.fileName()));
        return false;
    }
    std::printf("%s %zu mides\n", qPrintable(fitxer.fileName()), imatges.size());
    return true;
}

bool desar(const QImage& img, const QDir& carpeta, const QString& nom) {
    const QString ruta = carpeta.filePath(nom);
    if (!img.save(ruta, "PNG", 9)) {
        std::fprintf(stderr, "No s'ha pogut desar %s\n", qPrintable(ruta));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(ruta), img.width(), img.height());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir carpeta(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    bool ok = desar(entrada(), carpeta, QStringLiteral("vardel_entrada.png"));
    ok = desar(comiat(QSize(1400, 800)), carpeta, QStringLiteral("vardel_final.png")) && ok;
    ok = desar(comiat(QSize(1100, 628)), carpeta, QStringLiteral("vardel_final_small.png")) && ok;
    // The icon in the sizes Windows asks for: the .ico for the executable and the installer, and
    // each size apart for the program's windows.
    QDir icones(carpeta.filePath(QStringLiteral("icona")));
    if (!icones.mkpath(QStringLiteral("."))) return EXIT_FAILURE;
    std::vector<QImage> mides;
    for (const int costat : {16, 24, 32, 48, 64, 256}) {
        mides.push_back(icona(costat));
        ok = desar(mides.back(), icones, QStringLiteral("vardel_%1.png").arg(costat)) && ok;
    }
    ok = desar_ico(mides, icones, QStringLiteral("vardel.ico")) && ok;
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
