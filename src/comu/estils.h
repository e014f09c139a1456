#pragma once

#include <QString>

class QApplication;
class QFrame;
class QLabel;
class QPalette;
class QWidget;

namespace vardel {

// The palette. Windows name a style, never a colour. The level colours (cards, badges) are
// not the row tags' colours of colors_criteri.h.
inline constexpr const char* VARDEL_COLOR_FONS = "#11151c";
inline constexpr const char* VARDEL_COLOR_PANELL = "#1a202b";
inline constexpr const char* VARDEL_COLOR_NIVELL_OK = "#62d394";
inline constexpr const char* VARDEL_COLOR_NIVELL_VIGILAR = "#f0a63b";
inline constexpr const char* VARDEL_COLOR_NIVELL_ATENCIO = "#ff6666";
inline constexpr const char* VARDEL_COLOR_NIVELL_INFO = "#73a7ff";
// The light backgrounds of the entry and farewell pictures.
inline constexpr const char* VARDEL_COLOR_PRESENTACIO = "#eee9df";
inline constexpr const char* VARDEL_COLOR_COMIAT = "#f4f0e8";

// Sets a named style on a widget; the application style sheet gives it its look.
// The styles:
//   frames   "TFrame", "Panel.TFrame"
//   labels   "TLabel", "Title.TLabel", "Subtitle.TLabel", "CardTitle.TLabel",
//            "CardValue.TLabel", "CardSmall.TLabel"
//   buttons  "TButton"
//   tables   "Treeview" (the table style; every QTreeView/QTableView has it by default)
//   bars     "DriveOK.Horizontal.TProgressbar", "DriveWarn...", "DriveBad...", "DriveInfo..."
// and the main window's own, the login's and the entry and farewell screens' (see estils.cpp).
// Labels and plain containers are transparent: they show the frame they sit on.
void aplicar_estil(QWidget* widget, const QString& nom);
// A level ("OK", "VIGILAR", "ATENCIO", "INFO") for the styles coloured by level (quick card
// value, summary line, drive badge); any other text is painted as "INFO".
void aplicar_nivell(QWidget* widget, const QString& nivell);
// The colour of a level as the cards paint it: "OK" green, "VIGILAR" orange, "ATENCIO" red,
// anything else blue.
QString color_nivell(const QString& nivell);
// The usage bar's style for a level.
QString estil_barra_unitat(const QString& nivell);

// A plain-text label with a named style (none when `estil` is empty).
QLabel* etiqueta_vardel(const QString& text, const QString& estil, QWidget* pare);
// A frame in the panel style.
QFrame* panell_vardel(QWidget* pare);

// The application style sheet built from the palette.
QString full_estil_vardel();
// The dark palette that top-level windows and Fusion's drawing take their colours from.
QPalette paleta_vardel();
// Fusion, the palette and the style sheet, once for the whole application.
void aplicar_aspecte_vardel(QApplication& app);

}  // namespace vardel
