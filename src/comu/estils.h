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
// What cannot be used now (a disabled item, button or field), and the ring of what has the focus.
inline constexpr const char* VARDEL_COLOR_APAGAT = "#6b7385";
inline constexpr const char* VARDEL_COLOR_FOCUS = "#73a7ff";
inline constexpr const char* VARDEL_COLOR_NIVELL_OK = "#62d394";
inline constexpr const char* VARDEL_COLOR_NIVELL_VIGILAR = "#f0a63b";
inline constexpr const char* VARDEL_COLOR_NIVELL_ATENCIO = "#ff6666";
inline constexpr const char* VARDEL_COLOR_NIVELL_INFO = "#73a7ff";
// The boxes of the dashboard, the quick cards and the drive area.
inline constexpr const char* VARDEL_COLOR_CAIXA = "#171c24";
// A value that could not be read (a gauge without a value).
inline constexpr const char* VARDEL_COLOR_SENSE_DADA = "#6d7785";
// What the dashboard gauge paints: its title, the ring's track, the value and the detail.
inline constexpr const char* VARDEL_COLOR_INDICADOR_TITOL = "#aeb8c6";
inline constexpr const char* VARDEL_COLOR_INDICADOR_PISTA = "#303846";
inline constexpr const char* VARDEL_COLOR_INDICADOR_VALOR = "#f4f7fb";
inline constexpr const char* VARDEL_COLOR_INDICADOR_DETALL = "#8f9aaa";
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
// and the main window's own, the login's, the entry and farewell screens', the space
// analyser's and the dashboard's (see estils.cpp). The dashboard's:
//   frames   "Caixa.TFrame" (a box with a border), "Veredicte.TFrame" (by level),
//            "FilaAvis.TFrame", "LlistaAvisos.TFrame"
//   labels   "VeredicteTitol.TLabel" (by level), "VeredicteText.TLabel", "AvisosTitol.TLabel",
//            "AvisosAjuda.TLabel", "AvisMarca.TLabel" (VIGILAR or ATENCIO), "AvisText.TLabel",
//            "AvisosMissatge.TLabel" (OK or INFO), "AvisosNota.TLabel",
//            "TargetaQuadreTitol.TLabel", "TargetaQuadreValor.TLabel" (by level),
//            "TargetaQuadreDetall.TLabel", "PasNumero.TLabel", "PasTitol.TLabel", "PasText.TLabel"
//   others   "AvisAnar.TButton", "Transparent" (a scroll area that shows what it sits on)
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
// A frame with a named style.
QFrame* marc_vardel(const QString& estil, QWidget* pare);

// The application style sheet built from the palette.
QString full_estil_vardel();
// The dark palette that top-level windows and Fusion's drawing take their colours from.
QPalette paleta_vardel();
// Fusion, the palette and the style sheet, once for the whole application.
void aplicar_aspecte_vardel(QApplication& app);

}  // namespace vardel
