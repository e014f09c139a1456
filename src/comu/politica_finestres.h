#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;

// The program-wide window policy: once per top-level window, a moment after it is first
// shown, its title is marked with the product name and it is maximised, or shown large and
// centred when it is a secondary (detail) window; no minimum size stays larger than the
// screen. Every size and place comes from the screen's work area (its available geometry: the
// taskbar left out), frames included. Message boxes, the standard dialogs (file, colour, font, input,
// progress), menus, pop-ups and tooltips are left alone. GUI thread only.
namespace vardel {

inline constexpr int RETARD_POLITICA_FINESTRES_MS = 120;
// The screen assumed when none can be read.
inline constexpr QSize PANTALLA_PER_DEFECTE{1400, 850};

// The work area of the window's screen (the primary screen's for none): its available geometry,
// the taskbar left out. Empty when no screen can be read.
QRect area_treball_vardel(const QWidget* finestra);

// Pure rules, tested as tables.
QString titol_marcat_vardel(const QString& titol);
// On the marked title: true when it names one of the secondary fragments ("detall", ...).
bool es_titol_secundari_vardel(const QString& titol);
QSize minim_limitat_vardel(QSize minim, QSize pantalla);
// The inside of a secondary window on the work area `treball`, with the frame `marc` around
// it: the frame centred and inside the work area where the window's least size allows.
QRect geometria_secundaria_vardel(const QRect& treball, const QMargins& marc = {});

// The steps on one window.
// No minimum larger than the work area of the window's screen, less a margin (see above).
void limitar_minim_vardel(QWidget* finestra);
void _marcar_finestra_vardel(QWidget* finestra);
void _adaptar_finestra_vardel(QWidget* finestra);
// Maximised; when that cannot be, the whole work area; a window of fixed size is centred on it.
void _centrar_i_maximitzar_vardel(QWidget* finestra);
void preparar_finestra_vardel(QWidget* finestra);

// True for the windows the policy never touches (see above), whatever their marker.
bool fora_de_politica_vardel(const QWidget* finestra);
// Marks a window as handled before it is shown, so that the policy never touches it (the
// main window).
void excloure_de_politica_vardel(QWidget* finestra);

// Brings a window the user opened to the front, raised and active, with the windows it owns
// (its message boxes, its dialogs) raised above it and a modal one of them active: a window
// system may show a new window behind the one that was clicked. The policy does it once the
// window is first shown and again once it has been laid out. Nothing for a hidden window.
void portar_al_davant_vardel(QWidget* finestra);

// Runs `obrir` (an opener called from the window `origen`, such as the module room or the
// dashboard) so that `origen` is not lost behind the window the opener was given as parent:
// every top-level window that the call leaves open brings `origen` back to the front (raised
// and activated) when it closes; when it leaves none open (a message box that came and went,
// a failure), `origen` comes back at once. A failure of `obrir` reaches the caller.
void obrir_des_de_vardel(QWidget* origen, const std::function<void()>& obrir);

// Installs the policy's event filter on the application, once per process; later calls do
// nothing. Needs a QApplication. It installs the keys below too.
void instal_lar_politica_finestres_vardel();

// The keys every window of the program answers alike: Escape that no widget of a window took
// closes it (every window the policy handles but the main window and dialogs, which have
// their own Escape), and Return or Enter on the focused button presses it as Space does
// (outside the standard dialogs, which have their own default button). Once per process.
void instal_lar_teclat_finestres_vardel();
// Marks a window as a module's main window: maximised like one whatever its title says (a
// module's title may hold a secondary word, "Detall SFC al CBS.log").
void marcar_finestra_modul_vardel(QWidget* finestra);

// True for a window that Escape closes.
bool tancable_amb_escape_vardel(const QWidget* finestra);

}  // namespace vardel
