#include "comu/politica_finestres.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMargins>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>

namespace vardel {

namespace {

constexpr const char* MARCADOR = "_vardel_finestra_uniforme";
// The main window: outside the policy, and Escape never closes it.
constexpr const char* EXCLOSA = "_vardel_fora_politica";
constexpr const char* MODUL = "_vardel_finestra_modul";

constexpr std::array<const char16_t*, 9> FRAGMENTS_SECUNDARIS{
    u"detall",
    u"missatge",
    u"revisar grup",
    u"assistent grup",
    u"elements del grup",
    u"restaurar",
    u"prova de connexió",
    u"fitxers sense allocationsize",
    u"resum d'avisos",
};

// Where the policy may place a window.
QRect area_treball(const QWidget* finestra) {
    const QRect area = area_treball_vardel(finestra);
    return area.isEmpty() ? QRect(QPoint(0, 0), PANTALLA_PER_DEFECTE) : area;
}

// The frame around a window's inside as the window system reports it; before it knows (on
// Windows, until the window is first shown), estimated from the title bar's height.
QMargins marc_finestra(const QWidget* finestra) {
    if (finestra->windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
    const QRect dins = finestra->geometry();
    const QRect marc = finestra->frameGeometry();
    const QMargins conegut(dins.left() - marc.left(), dins.top() - marc.top(), marc.right() - dins.right(),
                           marc.bottom() - dins.bottom());
    if (!conegut.isNull()) return conegut;
    const int titol =
        std::max(0, finestra->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, finestra));
    const int vora = titol / 4;
    return {vora, titol, vora, vora};
}

class FiltrePolitica : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objecte, QEvent* event) override {
        if (event->type() != QEvent::Show || !objecte->isWidgetType()) return false;
        try {
            auto* finestra = static_cast<QWidget*>(objecte);
            if (!finestra->isWindow() || fora_de_politica_vardel(finestra)) return false;
            if (finestra->property(MARCADOR).toBool()) return false;
            finestra->setProperty(MARCADOR, true);
            // The window as context: one destroyed before the delay is left alone.
            QTimer::singleShot(0, finestra, [finestra] { portar_al_davant_vardel(finestra); });
            QTimer::singleShot(RETARD_POLITICA_FINESTRES_MS, finestra, [finestra] {
                preparar_finestra_vardel(finestra);
                portar_al_davant_vardel(finestra);
            });
        } catch (...) {
        }
        return false;
    }
};

class FiltreTeclat : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objecte, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !objecte->isWidgetType()) return false;
        auto* tecla = static_cast<QKeyEvent*>(event);
        if ((tecla->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* w = static_cast<QWidget*>(objecte);
        try {
            if (tecla->key() == Qt::Key_Escape) {
                // Seen here by the window itself only once every widget inside has let it pass.
                if (!w->isWindow() || !tancable_amb_escape_vardel(w)) return false;
                w->close();
                return true;
            }
            if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
                // A key reaches a button only when it holds the focus.
                auto* boto = qobject_cast<QAbstractButton*>(w);
                if (boto == nullptr || !boto->isEnabled()) return false;
                const QWidget* finestra = boto->window();
                if (fora_de_politica_vardel(finestra) || qobject_cast<const QDialog*>(finestra) != nullptr)
                    return false;
                boto->click();
                return true;
            }
        } catch (...) {
        }
        return false;
    }
};

// Brings a window back to the front once the event being handled is over: the window system
// activates the closed window's owner first.
void tornar_al_davant(const QPointer<QWidget>& origen) {
    QTimer::singleShot(0, origen.data(), [origen] {
        if (origen == nullptr || !origen->isVisible()) return;
        origen->raise();
        origen->activateWindow();
    });
}

// Watches one window opened from `origen`; it lives as the window's child.
class TornadaOrigen : public QObject {
public:
    TornadaOrigen(QWidget* finestra, QWidget* origen) : QObject(finestra), origen_(origen) {
        finestra->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A hide that Qt makes itself (close, hide), not one of the window system (minimise).
        if (event->type() == QEvent::Hide && !event->spontaneous()) tornar_al_davant(origen_);
        return false;
    }

private:
    QPointer<QWidget> origen_;
};

}  // namespace

QRect area_treball_vardel(const QWidget* finestra) {
    QScreen* pantalla = finestra != nullptr ? finestra->screen() : nullptr;
    if (pantalla == nullptr) pantalla = QGuiApplication::primaryScreen();
    if (pantalla == nullptr) return {};
    const QRect area = pantalla->availableGeometry();
    return area.isEmpty() ? QRect() : area;
}

void portar_al_davant_vardel(QWidget* finestra) {
    try {
        if (finestra == nullptr || !finestra->isVisible()) return;
        finestra->raise();
        QWidget* activa = finestra;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const QWidget* pare = w->parentWidget();
            if (w == finestra || !w->isVisible() || pare == nullptr || pare->window() != finestra) continue;
            w->raise();
            if (w->isModal()) activa = w;
        }
        activa->activateWindow();
    } catch (...) {
    }
}

void obrir_des_de_vardel(QWidget* origen, const std::function<void()>& obrir) {
    const QWidgetList abans = QApplication::topLevelWidgets();
    const QPointer<QWidget> o(origen);
    const auto seguir = [&] {
        bool alguna = false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == origen || abans.contains(w) || !w->isVisible()) continue;
            new TornadaOrigen(w, origen);
            alguna = true;
        }
        if (!alguna) tornar_al_davant(o);
    };
    try {
        obrir();
    } catch (...) {
        seguir();
        throw;
    }
    seguir();
}

QString titol_marcat_vardel(const QString& titol) {
    const QString net = titol.trimmed();
    if (net.isEmpty()) return QStringLiteral("Lurvia Vardel");
    if (net.toLower().startsWith(u"lurvia vardel")) return titol;
    static const QRegularExpression prefix(QStringLiteral(u"^\\s*vardel\\s*[-\u2014\u2013\u00b7:]\\s*"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString resta = net;
    const QRegularExpressionMatch m = prefix.match(resta);
    if (m.hasMatch()) resta = resta.mid(m.capturedLength());
    resta = resta.trimmed();
    if (resta.isEmpty()) return QStringLiteral("Lurvia Vardel");
    return QStringLiteral(u"Lurvia Vardel · ") + resta;
}

bool es_titol_secundari_vardel(const QString& titol) {
    const QString minuscules = titol.toLower();
    return std::any_of(FRAGMENTS_SECUNDARIS.begin(), FRAGMENTS_SECUNDARIS.end(),
                       [&](const char16_t* f) { return minuscules.contains(QStringView(f)); });
}

QSize minim_limitat_vardel(QSize minim, QSize pantalla) {
    return {std::min(minim.width(), std::max(720, pantalla.width() - 80)),
            std::min(minim.height(), std::max(460, pantalla.height() - 100))};
}

QRect geometria_secundaria_vardel(const QRect& treball, const QMargins& marc) {
    const int sw = treball.width();
    const int sh = treball.height();
    const int vores_x = marc.left() + marc.right();
    const int vores_y = marc.top() + marc.bottom();
    int amplada = std::min(std::max(760, static_cast<int>(0.90 * sw)), std::max(760, sw - 40));
    int alcada = std::min(std::max(520, static_cast<int>(0.86 * sh)), std::max(520, sh - 70));
    // With its frame it still fits the work area, as far as the least size allows.
    amplada = std::min(amplada, std::max(760, sw - vores_x));
    alcada = std::min(alcada, std::max(520, sh - vores_y));
    return {treball.x() + std::max(0, (sw - amplada - vores_x) / 2) + marc.left(),
            treball.y() + std::max(0, (sh - alcada - vores_y) / 2) + marc.top(), amplada, alcada};
}

void limitar_minim_vardel(QWidget* finestra) {
    try {
        if (finestra == nullptr) return;
        const QSize minim = finestra->minimumSize();
        const QSize limitat = minim_limitat_vardel(minim, area_treball(finestra).size());
        if (limitat != minim) finestra->setMinimumSize(limitat);
    } catch (...) {
    }
}

void _marcar_finestra_vardel(QWidget* finestra) {
    try {
        if (finestra == nullptr) return;
        const QString nou = titol_marcat_vardel(finestra->windowTitle());
        if (nou != finestra->windowTitle()) finestra->setWindowTitle(nou);
    } catch (...) {
    }
}

void _adaptar_finestra_vardel(QWidget* finestra) {
    try {
        if (finestra == nullptr) return;
        const QRect treball = area_treball(finestra);
        limitar_minim_vardel(finestra);
        if (finestra->property(MODUL).toBool() || !es_titol_secundari_vardel(finestra->windowTitle())) {
            _centrar_i_maximitzar_vardel(finestra);
            return;
        }
        finestra->setWindowState(finestra->windowState() &
                                 ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
        // The size of the inside, the place of the frame: the title bar stays on the screen
        // whatever frame the window system finally gives.
        const QMargins marc = marc_finestra(finestra);
        const QRect dins = geometria_secundaria_vardel(treball, marc);
        finestra->resize(dins.size());
        finestra->move(dins.topLeft() - QPoint(marc.left(), marc.top()));
    } catch (...) {
        _centrar_i_maximitzar_vardel(finestra);
    }
}

void _centrar_i_maximitzar_vardel(QWidget* finestra) {
    try {
        if (finestra == nullptr) return;
        const QRect treball = area_treball(finestra);
        // Maximised with a minimum taller than the work area (a 650-pixel minimum at 150 %), the
        // window would keep that height below the taskbar.
        const int alcada = minim_limitat_vardel(finestra->minimumSize(), treball.size()).height();
        if (alcada < finestra->minimumHeight()) finestra->setMinimumHeight(alcada);
        // Already maximised at a height its minimum forced (a minimum raised after the policy
        // lowered it): maximised again on the work area.
        if (finestra->isMaximized() && !treball.contains(finestra->geometry()))
            finestra->setWindowState(finestra->windowState() & ~Qt::WindowMaximized);
        const QMargins marc = marc_finestra(finestra);
        if (finestra->minimumSize() == finestra->maximumSize()) {
            // A window of fixed size cannot grow: its frame centred on the work area instead.
            const QSize mida = finestra->size().grownBy(marc);
            finestra->move(treball.x() + std::max(0, (treball.width() - mida.width()) / 2),
                           treball.y() + std::max(0, (treball.height() - mida.height()) / 2));
            return;
        }
        finestra->setWindowState((finestra->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        if (finestra->windowState().testFlag(Qt::WindowMaximized)) return;
        finestra->setGeometry(treball.marginsRemoved(marc));
    } catch (...) {
        try {
            finestra->resize(PANTALLA_PER_DEFECTE);
        } catch (...) {
        }
    }
}

void preparar_finestra_vardel(QWidget* finestra) {
    _marcar_finestra_vardel(finestra);
    _adaptar_finestra_vardel(finestra);
}

bool fora_de_politica_vardel(const QWidget* finestra) {
    if (finestra == nullptr) return true;
    const Qt::WindowType tipus = finestra->windowType();
    if (tipus != Qt::Window && tipus != Qt::Dialog) return true;
    static constexpr std::array<const char*, 7> ESTANDARD{
        "QMessageBox",  "QFileDialog",     "QColorDialog",  "QFontDialog",
        "QInputDialog", "QProgressDialog", "QErrorMessage",
    };
    return std::any_of(ESTANDARD.begin(), ESTANDARD.end(),
                       [&](const char* c) { return finestra->inherits(c); });
}

void excloure_de_politica_vardel(QWidget* finestra) {
    if (finestra == nullptr) return;
    finestra->setProperty(MARCADOR, true);
    finestra->setProperty(EXCLOSA, true);
}

void marcar_finestra_modul_vardel(QWidget* finestra) {
    if (finestra != nullptr) finestra->setProperty(MODUL, true);
}

bool tancable_amb_escape_vardel(const QWidget* finestra) {
    return finestra != nullptr && finestra->isWindow() && finestra->windowType() == Qt::Window &&
           !fora_de_politica_vardel(finestra) && qobject_cast<const QDialog*>(finestra) == nullptr &&
           !finestra->property(EXCLOSA).toBool();
}

void instal_lar_politica_finestres_vardel() {
    instal_lar_teclat_finestres_vardel();
    static QPointer<QObject> filtre;
    if (filtre != nullptr || qApp == nullptr) return;
    filtre = new FiltrePolitica(qApp);
    qApp->installEventFilter(filtre);
}

void instal_lar_teclat_finestres_vardel() {
    static QPointer<QObject> filtre;
    if (filtre != nullptr || qApp == nullptr) return;
    filtre = new FiltreTeclat(qApp);
    qApp->installEventFilter(filtre);
}

}  // namespace vardel
