/*
 * Gives the application one look and lets a widget choose its part of it by name. A single style
 * sheet holds the rules, keyed on dynamic properties: `vardelEstil` says what kind of widget it is
 * and `vardelNivell` how serious its content is. The helpers write those properties and then
 * polish the widget again, because Qt does not match the rules anew when a property changes. The
 * same colour constants feed the sheet, the palette and `color_nivell`, so a change to one reaches
 * all three. `aplicar_aspecte_vardel` installs everything on an existing QApplication, and like
 * all widget work this belongs to the GUI thread.
 */
#include "comu/estils.h"

#include <QApplication>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "comu/accessibilitat.h"
#include "comu/ginys.h"

namespace vardel {

namespace {

// Makes Qt match the style sheet against the widget again. The rules found for a widget are kept
// from its last polish, so a property changed later has no visible effect until the widget is
// unpolished and polished. The pointer is used unchecked: both callers have already returned on
// null. The calls name this widget alone; its child widgets are not polished again here.
void repolir(QWidget* widget) {
    // Unpolish has to come first: it drops what the style stored for the widget, and polish then
    // works the rules out from the current property values.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // Schedules a repaint for when control returns to the event loop, so several changes in a row
    // normally cost a single painting.
    widget->update();
}

// Folds any text into the four levels the style sheet and the tables below know. The comparison is
// exact and case-sensitive: "ATENCIO" comes back as it is, while "atencio", "BE" or an empty text
// become "INFO". Because unknown values end here, the functions that call it need no error path,
// and a new level has to be added here first or it will be shown as "INFO".
QString nivell_conegut(const QString& nivell) {
    if (nivell == u"OK" || nivell == u"VIGILAR" || nivell == u"ATENCIO") return nivell;
    return QStringLiteral("INFO");
}

}  // namespace

// Creates a label and gives it its style in one step. With a parent, Qt's object tree deletes the
// label; with a null parent the caller owns it. An empty `estil` leaves `vardelEstil` unset, so
// the label takes just the sheet's general QLabel and QWidget rules.
QLabel* etiqueta_vardel(const QString& text, const QString& estil, QWidget* pare) {
    auto* l = new QLabel(text, pare);
    // A QLabel guesses the format by default, and a text that looks like HTML would be rendered as
    // such. Plain text shows "<b>disc</b>" with its tags, so names and messages that come from the
    // system appear exactly as they were received.
    l->setTextFormat(Qt::PlainText);
    if (!estil.isEmpty()) aplicar_estil(l, estil);
    return l;
}

// A borderless frame with the panel background. The name must match the sheet's "Panel.TFrame"
// selector letter for letter, since a name without a rule raises no error and simply leaves the
// frame with the general look.
QFrame* panell_vardel(QWidget* pare) {
    return marc_vardel(QStringLiteral("Panel.TFrame"), pare);
}

// Creates a frame that takes its background and border from the rule named by `estil`. Unlike
// `etiqueta_vardel`, it writes the property even when the name is empty. Ownership follows `pare`:
// a parent deletes the frame, and without one the caller must.
QFrame* marc_vardel(const QString& estil, QWidget* pare) {
    auto* f = new QFrame(pare);
    aplicar_estil(f, estil);
    return f;
}

// Chooses which `[vardelEstil="..."]` rules apply to the widget. It can be called again with
// another name to change the look while the widget is on screen. A null widget is ignored. There
// is no test for an unchanged name, so each call pays for a full polish; code that refreshes often
// should compare first, as `aplicar_nivell` does.
void aplicar_estil(QWidget* widget, const QString& nom) {
    if (widget == nullptr) return;
    // The property must be written before the polish, which reads it. The sheet's selectors spell
    // this name out as text, so renaming it here means renaming it in every one of them.
    widget->setProperty("vardelEstil", nom);
    repolir(widget);
}

// Changes the severity colour of a widget whose style has `[vardelNivell="..."]` rules; it leaves
// `vardelEstil` alone, and the two properties are matched together. For a "RapidaValor.TLabel",
// "OK" selects the `@OK` colour, while "INFO" has no rule of its own there and falls back to the
// base rule, which already uses `@INFO`. Styles keyed on `vardelCriteri` do not react to this
// call.
void aplicar_nivell(QWidget* widget, const QString& nivell) {
    if (widget == nullptr) return;
    const QString conegut = nivell_conegut(nivell);
    // Spares the polish when a periodic refresh brings the same level. The comparison uses the
    // folded level, so going from "INFO" to an unknown text counts as no change. A widget that
    // never had a level yields an empty text, which equals none of the four, so the first call
    // always goes through, even for "INFO"; "ResumRapid.TLabel" needs that, as its colour without
    // a level differs from its "INFO" colour.
    if (widget->property("vardelNivell").toString() == conegut) return;
    widget->setProperty("vardelNivell", conegut);
    repolir(widget);
}

// The level's colour as text, for code that sets a colour itself instead of going through the
// sheet. These are the constants that replace `@OK`, `@VIGILAR`, `@ATENCIO` and `@INFO` there, so
// both ways agree. Some rules use a shade of their own, though: "VeredicteTitol.TLabel" at
// "ATENCIO" is #ff7777, not the value returned here.
QString color_nivell(const QString& nivell) {
    const QString conegut = nivell_conegut(nivell);
    if (conegut == u"OK") return QLatin1StringView(VARDEL_COLOR_NIVELL_OK);
    if (conegut == u"VIGILAR") return QLatin1StringView(VARDEL_COLOR_NIVELL_VIGILAR);
    if (conegut == u"ATENCIO") return QLatin1StringView(VARDEL_COLOR_NIVELL_ATENCIO);
    // Reached for "INFO" and for every text `nivell_conegut` did not recognise, so the result is
    // never empty for lack of a match.
    return QLatin1StringView(VARDEL_COLOR_NIVELL_INFO);
}

// The style name for a drive's usage bar, to be handed to `aplicar_estil`. The bar's chunk rules
// are keyed on `vardelEstil`, not on `vardelNivell`, so a bar changes colour by changing its style
// name, and `aplicar_nivell` would not recolour it. For example "VIGILAR" gives
// "DriveWarn.Horizontal.TProgressbar", whose chunk is painted with `@VIGILAR`. Each name returned
// needs its own chunk rule in the sheet.
QString estil_barra_unitat(const QString& nivell) {
    const QString conegut = nivell_conegut(nivell);
    if (conegut == u"OK") return QStringLiteral("DriveOK.Horizontal.TProgressbar");
    if (conegut == u"VIGILAR") return QStringLiteral("DriveWarn.Horizontal.TProgressbar");
    if (conegut == u"ATENCIO") return QStringLiteral("DriveBad.Horizontal.TProgressbar");
    return QStringLiteral("DriveInfo.Horizontal.TProgressbar");
}

// Builds the whole sheet on each call. Rule order matters: between selectors of equal weight the
// later one wins. "AccesPetit.TButton" sets a padding of 4px 10px after the general
// `QPushButton:focus`, with the same weight, so the block at the end must give its focused padding
// again: 3px + 2px of ring equals the 4px + 1px at rest, and nothing moves. Keep the focus block
// last, or a style's own border colour could replace the ring's. The raw literal ends at the first
// closing parenthesis followed by a double quote, so no rule may contain that pair.
QString full_estil_vardel() {
    // Qt's style sheets have no variables: @NAME is replaced below.
    QString full = QStringLiteral(R"(
QWidget { color: #e7edf5; font-family: "Segoe UI"; font-size: 10pt; }
QWidget:disabled { color: @APAGAT; }
QMainWindow, QDialog { background-color: @FONS; }
QLabel, QCheckBox, QRadioButton { background: transparent; }

*[vardelEstil="TFrame"] { background-color: @FONS; }
*[vardelEstil="Panel.TFrame"] { background-color: @PANELL; border: none; }
QLabel[vardelEstil="TLabel"] { color: #e7edf5; font-size: 10pt; }
QLabel[vardelEstil="Title.TLabel"] { color: #ffffff; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 20pt; }
QLabel[vardelEstil="Subtitle.TLabel"] { color: #9eacbd; font-size: 10pt; }
QLabel[vardelEstil="CardTitle.TLabel"] { color: #aeb9c8; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 10pt; }
QLabel[vardelEstil="CardValue.TLabel"] { color: #ffffff; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 18pt; }
QLabel[vardelEstil="CardSmall.TLabel"] { color: #c5ced9; font-size: 9pt; }

QPushButton { font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 10pt; padding: 8px 12px; color: #e7edf5;
              background-color: #263043; border: 1px solid #34405a; border-radius: 4px; }
QPushButton:hover { background-color: #2f3b52; }
QPushButton:pressed { background-color: #1f2738; }
QPushButton:disabled { color: @APAGAT; background-color: #1f2533; }
/* The focus ring: twice as thick and bright, the padding giving back its width. It is the only
   mark of the focus: the style's own rectangle inside would draw a second frame. */
QPushButton:focus { border: 2px solid @FOCUS; padding: 7px 11px; }
QPushButton, QCheckBox { outline: none; }

QLineEdit, QComboBox, QSpinBox { background-color: #0d1117; color: #e7edf5; border: 1px solid #34405a;
                                 border-radius: 4px; padding: 4px; selection-background-color: #35455f; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus { border: 2px solid @FOCUS; padding: 3px; }
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled { color: @APAGAT; background-color: #151a22; border-color: #262e3d; }
/* The list drops below the box, as Windows' own does, rather than over it and its ring. */
QComboBox { combobox-popup: 0; }
/* The arrow's button inside the padding: at a scale whose pixels do not fall whole (125 %) the
   style's own button would paint over the lowest row of the ring. */
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 18px;
                       border: none; background: transparent; }
QComboBox QAbstractItemView { background-color: #151b24; color: #e6ebf2; selection-background-color: #35455f; }
QMenu { background-color: @PANELL; color: #e7edf5; border: 1px solid #34405a; padding: 4px 0; }
QMenu::item { padding: 4px 24px 4px 20px; background: transparent; }
QMenu::item:selected { background-color: #35455f; color: #ffffff; }
QMenu::item:disabled { color: @APAGAT; background: transparent; }
QMenu::separator { height: 1px; background: #34405a; margin: 4px 8px; }
/* A text's lines keep clear of its focus ring, which is drawn over its edge: a line the edge cuts
   would otherwise run under the ring, whose colour stands out from a light letter by 2:1 only. */
QTextEdit, QPlainTextEdit { background-color: @FONS; color: #d7dde8; border: 2px solid transparent; }
/* A box's ring goes round the box and its text, clear of its fill, which is not the ring's colour. */
QCheckBox { color: #e7edf5; spacing: 8px; border: 2px solid transparent; padding: 2px; }
QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #5d6a80; border-radius: 2px; background-color: #0f141b; }
QCheckBox::indicator:hover { border-color: #73a7ff; }
QCheckBox::indicator:checked { background-color: #3f6fb8; border-color: #3f6fb8; }
QCheckBox:focus { color: #ffffff; border-color: @FOCUS; }
QCheckBox:disabled { color: @APAGAT; }
QToolTip { background-color: @PANELL; color: #e7edf5; border: 1px solid #34405a; }

QTreeView, QTableView, QListView { background-color: #151b24; alternate-background-color: #19202b; color: #e6ebf2;
                                   border: 0; font-size: 9pt; gridline-color: #232b38;
                                   selection-background-color: #35455f; selection-color: #ffffff; }
QTreeView::item { min-height: 28px; }
QTreeView::item:selected, QTableView::item:selected { background-color: #35455f; color: #ffffff; }
QHeaderView { background-color: #252d3a; }
QHeaderView::section { background-color: #252d3a; color: #ffffff; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 9pt;
                       border: none; border-right: 1px solid #1a202b; padding: 5px 6px; }

QProgressBar { background-color: #2d3440; border: 1px solid #2d3440; border-radius: 0; min-height: 12px;
               max-height: 12px; text-align: center; color: transparent; }
QProgressBar::chunk { background-color: @INFO; }
QProgressBar[vardelEstil="DriveOK.Horizontal.TProgressbar"]::chunk { background-color: @OK; }
QProgressBar[vardelEstil="DriveWarn.Horizontal.TProgressbar"]::chunk { background-color: @VIGILAR; }
QProgressBar[vardelEstil="DriveBad.Horizontal.TProgressbar"]::chunk { background-color: @ATENCIO; }
QProgressBar[vardelEstil="DriveInfo.Horizontal.TProgressbar"]::chunk { background-color: @INFO; }

QScrollBar:vertical { background: #151b24; width: 12px; margin: 0; }
QScrollBar:horizontal { background: #151b24; height: 12px; margin: 0; }
QScrollBar::handle { background: #34405a; border-radius: 5px; min-height: 24px; min-width: 24px; }
QScrollBar::handle:hover { background: #44527a; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QTabWidget::pane { border: 1px solid #2a3242; }
QTabBar::tab { background: #1a202b; color: #aeb9c8; padding: 6px 14px; border: 1px solid #2a3242; }
QTabBar::tab:selected { background: #252d3a; color: #ffffff; }
/* The current tab of a tab bar with the focus: the ring, the padding giving back its width. */
QTabBar::tab:focus { border: 2px solid @FOCUS; padding: 5px 13px; }
QTabBar { outline: none; }
/* The module notebooks (processes and services, devices). Their tabs keep a pixel from the bar's
   top and two from each other, so that at 125 % neither what lies above nor the next tab paints
   over a row or column of the ring. */
QTabWidget[vardelEstil="Vardel.TNotebook"]::pane, QTabWidget[vardelEstil="VardelDevices.TNotebook"]::pane { background: @FONS; border: none; }
QTabWidget[vardelEstil="Vardel.TNotebook"] QTabBar::tab, QTabWidget[vardelEstil="VardelDevices.TNotebook"] QTabBar::tab {
    background: #252d3a; color: #e7edf5; padding: 6px 16px; border: 2px solid transparent; margin: 1px 2px 0 0; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 10pt; }
QTabWidget[vardelEstil="Vardel.TNotebook"] QTabBar::tab:selected, QTabWidget[vardelEstil="VardelDevices.TNotebook"] QTabBar::tab:selected {
    background: #35455f; color: #ffffff; }
QTabWidget[vardelEstil="Vardel.TNotebook"] QTabBar::tab:focus, QTabWidget[vardelEstil="VardelDevices.TNotebook"] QTabBar::tab:focus {
    border-color: @FOCUS; }

/* Main window */
*[vardelEstil="BarraSegura.TFrame"] { background-color: #173426; }
*[vardelEstil="BarraAdminNo.TFrame"] { background-color: #4a3512; }
QLabel[vardelEstil="BarraSegura.TLabel"] { color: #9ee8bc; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 10pt; }
QLabel[vardelEstil="BarraAdminNo.TLabel"] { color: #f4c76b; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 10pt; }
*[vardelEstil="Rapida.TFrame"] { background-color: @CAIXA; border: 1px solid #2b3442; }
*[vardelEstil="Rapida.TFrame"]:hover { border-color: #3e4b60; }
QLabel[vardelEstil="RapidaTitol.TLabel"] { color: #9ba6b6; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 9pt; }
QLabel[vardelEstil="RapidaValor.TLabel"] { color: @INFO; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 13pt; }
QLabel[vardelEstil="RapidaValor.TLabel"][vardelNivell="OK"] { color: @OK; }
QLabel[vardelEstil="RapidaValor.TLabel"][vardelNivell="VIGILAR"] { color: @VIGILAR; }
QLabel[vardelEstil="RapidaValor.TLabel"][vardelNivell="ATENCIO"] { color: @ATENCIO; }
QLabel[vardelEstil="RapidaDetall.TLabel"] { color: #aeb8c6; font-size: 8pt; }
QLabel[vardelEstil="ResumRapid.TLabel"] { color: #cbd5e1; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 9pt; }
QLabel[vardelEstil="ResumRapid.TLabel"][vardelNivell="OK"] { color: @OK; }
QLabel[vardelEstil="ResumRapid.TLabel"][vardelNivell="VIGILAR"] { color: @VIGILAR; }
QLabel[vardelEstil="ResumRapid.TLabel"][vardelNivell="ATENCIO"] { color: @ATENCIO; }
QLabel[vardelEstil="ResumRapid.TLabel"][vardelNivell="INFO"] { color: @INFO; }
*[vardelEstil="ZonaUnitats.TFrame"] { background-color: @CAIXA; border: none; }
*[vardelEstil="Unitat.TFrame"] { background-color: @FONS; border: 1px solid #2b3442; }
QLabel[vardelEstil="UnitatTitol.TLabel"] { color: #f1f5f9; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 12pt; }
QLabel[vardelEstil="UnitatInsignia.TLabel"] { font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 9pt; padding: 2px 8px;
                                              background-color: #18314b; color: #9bc5ff; }
QLabel[vardelEstil="UnitatInsignia.TLabel"][vardelNivell="OK"] { background-color: #173426; color: #9ee8bc; }
QLabel[vardelEstil="UnitatInsignia.TLabel"][vardelNivell="VIGILAR"] { background-color: #4a3512; color: #f4c76b; }
QLabel[vardelEstil="UnitatInsignia.TLabel"][vardelNivell="ATENCIO"] { background-color: #4a2020; color: #ff8f8f; }
QLabel[vardelEstil="UnitatMeta.TLabel"] { color: #9ba6b6; font-size: 9pt; }
QLabel[vardelEstil="UnitatUs.TLabel"] { color: #c8d1dc; font-size: 9pt; }
QLabel[vardelEstil="UnitatBuida.TLabel"] { color: #9ba6b6; font-size: 10pt; }

/* Owner login */
*[vardelEstil="Acces.TFrame"] { background-color: @FONS; }
*[vardelEstil="AccesPanell.TFrame"] { background-color: @PANELL; border: 1px solid #2f3848; }
QLabel[vardelEstil="AccesMarca.TLabel"] { color: #9ba6b6; font-size: 10pt; }
QLabel[vardelEstil="AccesTitol.TLabel"] { color: #ffffff; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 24pt; }
QLabel[vardelEstil="AccesInstruccio.TLabel"] { color: #b6c0cd; font-size: 11pt; }
QLabel[vardelEstil="AccesEtiqueta.TLabel"] { color: #e7edf5; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 10pt; }
QLineEdit[vardelEstil="AccesCamp.TEntry"] { font-size: 13pt; padding: 6px 8px; border: 1px solid #34405a; lineedit-password-character: 9679;
                                            border-radius: 0; background-color: #0f141b; }
QLineEdit[vardelEstil="AccesCamp.TEntry"]:focus { border: 2px solid @FOCUS; padding: 5px 7px; }
QCheckBox[vardelEstil="AccesMostrar.TCheckbutton"] { color: #c5ced9; font-size: 9pt; }
QLabel[vardelEstil="AccesEstat.TLabel"] { color: #f0a63b; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 10pt; }
QPushButton[vardelEstil="AccesEntrar.TButton"] { font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 11pt;
                                                 background-color: #1f5c3d; border-color: #1f5c3d; }
QPushButton[vardelEstil="AccesEntrar.TButton"]:hover { background-color: #257049; }
QPushButton[vardelEstil="AccesEntrar.TButton"]:disabled { background-color: #1f2533; border-color: #34405a; }
QPushButton[vardelEstil="AccesSortir.TButton"] { font-family: "Segoe UI"; font-weight: 400; font-size: 11pt; }
QPushButton[vardelEstil="AccesPetit.TButton"] { font-family: "Segoe UI"; font-weight: 400; font-size: 9pt; padding: 4px 10px; }
QLabel[vardelEstil="AccesNota.TLabel"] { color: #8893a2; font-size: 9pt; }

/* Entry and farewell screens: light, like their pictures */
*[vardelEstil="Presentacio.TFrame"] { background-color: @PRESENTACIO; }
*[vardelEstil="Comiat.TFrame"] { background-color: @COMIAT; }
*[vardelEstil="TiraPresentacio.TFrame"] { background-color: @PRESENTACIO; border: 1px solid #2a3140; }
QLabel[vardelEstil="Imatge.TLabel"] { background-color: transparent; border: none; }
QPushButton[vardelEstil="PresentacioEntrar.TButton"] { font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 12pt;
        color: #ffffff; background-color: #0d4f2f; border: 2px solid #0a3b23; border-radius: 2px; padding: 7px 11px; }
QPushButton[vardelEstil="PresentacioEntrar.TButton"]:hover { background-color: #11603a; }
QPushButton[vardelEstil="PresentacioEntrar.TButton"]:pressed { background-color: #123f2b; }
QPushButton[vardelEstil="PresentacioSortir.TButton"] { font-family: "Segoe UI"; font-weight: 400; font-size: 12pt;
        color: #1a202b; background-color: #e2dccf; border: 1px solid #a39c8e; border-radius: 2px; }
QPushButton[vardelEstil="PresentacioSortir.TButton"]:hover { background-color: #d8d1c2; }
QPushButton[vardelEstil="PresentacioSortir.TButton"]:pressed { background-color: #cbc3b2; }
QPushButton[vardelEstil="Comiat.TButton"] { font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 12pt; color: white;
        background-color: #0d4f2f; border: 2px solid #0a3b23; border-radius: 0; padding: 5px 17px; }
QPushButton[vardelEstil="Comiat.TButton"]:hover { background-color: #11603a; }
QPushButton[vardelEstil="Comiat.TButton"]:pressed { background-color: #123f2b; color: white; }

/* Space analyser */
QLabel[vardelEstil="RevisioResum.TLabel"] { background-color: @PANELL; color: #d7dee8; font-family: "Segoe UI"; font-size: 10pt; }
QLabel[vardelEstil="AbansDespres.TLabel"] { color: #9eacbd; font-family: "Segoe UI"; font-size: 9pt; }
QLabel[vardelEstil="RevisioLinia.TLabel"] { background-color: @PANELL; color: #e6ebf2; font-family: "Segoe UI"; font-size: 11pt; }
QPlainTextEdit[vardelEstil="Diagnostic.TText"] { background-color: #151b24; color: #e6ebf2; font-family: "Consolas", monospace; font-size: 10pt; }

/* Dashboard and the how-it-works window */
*[vardelEstil="Caixa.TFrame"] { background-color: @CAIXA; border: 1px solid #2b3442; }
*[vardelEstil="FilaAvis.TFrame"] { background-color: @FONS; border: 1px solid #2b3442; }
*[vardelEstil="LlistaAvisos.TFrame"] { background-color: @CAIXA; }
*[vardelEstil="Veredicte.TFrame"] { background-color: #17241d; border: 1px solid #2b3442; }
*[vardelEstil="Veredicte.TFrame"][vardelNivell="OK"] { background-color: #173423; }
*[vardelEstil="Veredicte.TFrame"][vardelNivell="INFO"] { background-color: #19304a; }
*[vardelEstil="Veredicte.TFrame"][vardelNivell="VIGILAR"] { background-color: #4b3416; }
*[vardelEstil="Veredicte.TFrame"][vardelNivell="ATENCIO"] { background-color: #4a2020; }
QScrollArea[vardelEstil="Transparent"] { background: transparent; }
QLabel[vardelEstil="VeredicteTitol.TLabel"] { color: @INFO; font-family: "Segoe UI"; font-weight: 600; font-size: 22pt; }
QLabel[vardelEstil="VeredicteTitol.TLabel"][vardelNivell="OK"] { color: @OK; }
QLabel[vardelEstil="VeredicteTitol.TLabel"][vardelNivell="VIGILAR"] { color: @VIGILAR; }
QLabel[vardelEstil="VeredicteTitol.TLabel"][vardelNivell="ATENCIO"] { color: #ff7777; }
QLabel[vardelEstil="VeredicteText.TLabel"] { color: #c8d1dc; font-family: "Segoe UI"; font-weight: 400; font-size: 10pt; }
QLabel[vardelEstil="AvisosTitol.TLabel"] { color: #e8edf4; font-family: "Segoe UI"; font-weight: 600; font-size: 12pt; }
QLabel[vardelEstil="AvisosAjuda.TLabel"] { color: @INDICADOR_DETALL; font-family: "Segoe UI"; font-weight: 400; font-size: 9pt; }
QLabel[vardelEstil="AvisMarca.TLabel"] { color: @VIGILAR; font-family: "Segoe UI"; font-weight: 600; font-size: 10pt; }
QLabel[vardelEstil="AvisMarca.TLabel"][vardelNivell="ATENCIO"] { color: #ff7777; }
QLabel[vardelEstil="AvisText.TLabel"] { color: #e6ebf2; font-family: "Segoe UI"; font-weight: 400; font-size: 10pt; }
QPushButton[vardelEstil="AvisAnar.TButton"] { font-family: "Segoe UI"; font-weight: 600; font-size: 9pt; }
QLabel[vardelEstil="AvisosMissatge.TLabel"] { color: @INFO; font-family: "Segoe UI"; font-weight: 600; font-size: 13pt; }
QLabel[vardelEstil="AvisosMissatge.TLabel"][vardelNivell="OK"] { color: @OK; }
QLabel[vardelEstil="AvisosNota.TLabel"] { color: #cdd6e1; font-family: "Segoe UI"; font-weight: 400; font-size: 11pt; }
QLabel[vardelEstil="TargetaQuadreTitol.TLabel"] { color: #9ba6b6; font-family: "Segoe UI"; font-weight: 600; font-size: 10pt;
                                                  background-color: @CAIXA; padding: 10px 12px 2px 12px; }
QLabel[vardelEstil="TargetaQuadreValor.TLabel"] { color: @INFO; font-family: "Segoe UI"; font-weight: 600; font-size: 15pt;
                                                  padding: 2px 12px 2px 12px; }
QLabel[vardelEstil="TargetaQuadreValor.TLabel"][vardelNivell="OK"] { color: @OK; }
QLabel[vardelEstil="TargetaQuadreValor.TLabel"][vardelNivell="VIGILAR"] { color: @VIGILAR; }
QLabel[vardelEstil="TargetaQuadreValor.TLabel"][vardelNivell="ATENCIO"] { color: @ATENCIO; }
QLabel[vardelEstil="TargetaQuadreDetall.TLabel"] { color: #aeb8c6; font-family: "Segoe UI"; font-weight: 400; font-size: 9pt;
                                                   padding: 2px 12px 10px 12px; }
QLabel[vardelEstil="PasNumero.TLabel"] { color: @OK; font-family: "Segoe UI"; font-weight: 600; font-size: 24pt; }
QLabel[vardelEstil="PasTitol.TLabel"] { color: #f1f5f9; font-family: "Segoe UI"; font-weight: 600; font-size: 11pt; }
QLabel[vardelEstil="PasText.TLabel"] { color: #aeb8c6; font-family: "Segoe UI"; font-weight: 400; font-size: 10pt; }

/* Quick-solutions guides */
*[vardelEstil="AvisNavegador.TFrame"] { background-color: #2c2418; border: none; }
QLabel[vardelEstil="AvisNavegador.TLabel"] { color: #ffd48a; font-family: "Segoe UI"; font-weight: 700; font-size: 11pt; }
*[vardelEstil="GuiaSegur.TFrame"] { background-color: #1d3327; border: none; }
*[vardelEstil="GuiaMirar.TFrame"] { background-color: #332a1d; border: none; }
*[vardelEstil="GuiaNoTocar.TFrame"] { background-color: #351d22; border: none; }
QLabel[vardelEstil="GuiaSegurTitol.TLabel"] { color: #82e0aa; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 14pt; }
QLabel[vardelEstil="GuiaMirarTitol.TLabel"] { color: #ffd48a; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 14pt; }
QLabel[vardelEstil="GuiaNoTocarTitol.TLabel"] { color: #ff9a9a; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 14pt; }
QLabel[vardelEstil="GuiaText.TLabel"] { color: #e1e7ef; font-family: "Segoe UI"; font-weight: 400; font-size: 11pt; }

/* The quick-solutions window */
QLabel[vardelEstil="SolucionsMarca.TLabel"] { color: @INDICADOR_DETALL; font-family: "Segoe UI"; font-size: 9pt; }
*[vardelEstil="SolucionsCaixa.TFrame"] { background-color: @CAIXA; border: none; }
QScrollArea[vardelEstil="SolucionsLlista.TFrame"], QWidget[vardelEstil="SolucionsLlista.TFrame"] { background-color: @CAIXA; border: none; }
QLabel[vardelEstil="SolucionsCaptio.TLabel"] { color: #9ba6b6; font-family: "Segoe UI"; font-weight: 700; font-size: 9pt; }
QLabel[vardelEstil="SolucionsCriteri.TLabel"] { color: #9ba6b6; font-family: "Segoe UI Semibold"; font-weight: 600; font-size: 18pt; }
QLabel[vardelEstil="SolucionsCriteri.TLabel"][vardelCriteri="BE"] { color: @OK; }
QLabel[vardelEstil="SolucionsCriteri.TLabel"][vardelCriteri="INFO"] { color: @INFO; }
QLabel[vardelEstil="SolucionsCriteri.TLabel"][vardelCriteri="VIGILAR"] { color: @VIGILAR; }
QLabel[vardelEstil="SolucionsCriteri.TLabel"][vardelCriteri="PROBLEMA"] { color: #ff6868; }
QLabel[vardelEstil="SolucionsOpinio.TLabel"] { color: #dce3ec; font-family: "Segoe UI"; font-size: 12pt; }
QLabel[vardelEstil="SolucionsMemoria.TLabel"] { color: #8fa3b8; font-family: "Segoe UI"; font-size: 9pt; }
QLabel[vardelEstil="SolucionsMemoria.TLabel"][vardelCriteri="BE"] { color: @OK; }
QPlainTextEdit[vardelEstil="SolucionsDetall.TText"] { background-color: @FONS; color: #d7dde8; font-family: "Consolas", monospace; font-size: 10pt; }
QListWidget[vardelEstil="SolucionsSuggeriments.TList"] { background-color: @FONS; color: #e1e7ef; font-family: "Segoe UI"; font-size: 10pt; }
QListWidget[vardelEstil="SolucionsSuggeriments.TList"]::item:selected { background-color: #2f6fb0; color: #ffffff; }
QPushButton[vardelEstil="SolucionsProblema.TButton"] { text-align: left; font-family: "Segoe UI"; font-weight: 400; }

/* The focus ring on every button, whatever border its own style gives it; the padding gives
   back the ring's width, so that nothing moves when the focus comes. */
QPushButton[vardelEstil]:focus { border-width: 2px; border-style: solid; border-color: @FOCUS; }
QPushButton[vardelEstil="AccesPetit.TButton"]:focus { padding: 3px 9px; }
QPushButton[vardelEstil="Comiat.TButton"]:focus { padding: 5px 17px; }
/* On the light screens: a ring that stands out from the light background and from what it
   replaces, the dark green edge of the green buttons and the grey one of "Sortir". */
QPushButton[vardelEstil="PresentacioEntrar.TButton"]:focus, QPushButton[vardelEstil="Comiat.TButton"]:focus { border-color: #4a80dc; }
QPushButton[vardelEstil="PresentacioSortir.TButton"]:focus { border-color: #17386e; }
)");
    // Plain, case-sensitive text replacement with no notion of where a token ends. It works in
    // this order because no token is the beginning of another. A new "@FONS_CLAR" would break
    // that: the `@FONS` pass would turn it into the background colour followed by "_CLAR". Such a
    // name has to be replaced before the shorter one. A token used in the sheet also needs its
    // line here, since Qt's parser does not take "@NAME" as a colour.
    full.replace(QStringLiteral("@APAGAT"), QLatin1StringView(VARDEL_COLOR_APAGAT));
    full.replace(QStringLiteral("@FOCUS"), QLatin1StringView(VARDEL_COLOR_FOCUS));
    full.replace(QStringLiteral("@FONS"), QLatin1StringView(VARDEL_COLOR_FONS));
    full.replace(QStringLiteral("@PANELL"), QLatin1StringView(VARDEL_COLOR_PANELL));
    // The four level colours. Each pass scans the text produced by the earlier ones, colours
    // already inserted included, so the constants themselves must not contain an "@" token.
    full.replace(QStringLiteral("@OK"), QLatin1StringView(VARDEL_COLOR_NIVELL_OK));
    full.replace(QStringLiteral("@VIGILAR"), QLatin1StringView(VARDEL_COLOR_NIVELL_VIGILAR));
    full.replace(QStringLiteral("@ATENCIO"), QLatin1StringView(VARDEL_COLOR_NIVELL_ATENCIO));
    full.replace(QStringLiteral("@INFO"), QLatin1StringView(VARDEL_COLOR_NIVELL_INFO));
    full.replace(QStringLiteral("@CAIXA"), QLatin1StringView(VARDEL_COLOR_CAIXA));
    // Unharmed by the `@INFO` pass above, as the two names share no more than "@IN".
    full.replace(QStringLiteral("@INDICADOR_DETALL"), QLatin1StringView(VARDEL_COLOR_INDICADOR_DETALL));
    full.replace(QStringLiteral("@PRESENTACIO"), QLatin1StringView(VARDEL_COLOR_PRESENTACIO));
    full.replace(QStringLiteral("@COMIAT"), QLatin1StringView(VARDEL_COLOR_COMIAT));
    return full;
}

// The same colours for whatever is painted from the palette rather than from the sheet, such as
// parts the Fusion style draws itself. Where both speak, the sheet wins: its `QWidget` rule sets a
// text colour for every widget. Several values are repeated by hand from the sheet, so a change of
// colour there has to be made here too.
QPalette paleta_vardel() {
    QPalette p;
    // Braces, not parentheses: if the constant is a variable rather than a macro, the form with
    // parentheses would declare a function taking a parameter of that name.
    const QColor fons{QLatin1StringView(VARDEL_COLOR_FONS)};
    const QColor panell{QLatin1StringView(VARDEL_COLOR_PANELL)};
    const QColor text(QStringLiteral("#e7edf5"));
    p.setColor(QPalette::Window, fons);
    p.setColor(QPalette::WindowText, text);
    // Base and AlternateBase repeat the two row backgrounds the sheet gives to trees, tables and
    // lists, so alternating rows look the same whichever of the two paints them.
    p.setColor(QPalette::Base, QColor(QStringLiteral("#151b24")));
    p.setColor(QPalette::AlternateBase, QColor(QStringLiteral("#19202b")));
    p.setColor(QPalette::Text, QColor(QStringLiteral("#e6ebf2")));
    p.setColor(QPalette::Button, QColor(QStringLiteral("#263043")));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(QStringLiteral("#ffffff")));
    // The same pair as the selection colours in the sheet's item views; the highlight and its text
    // must change together to stay legible.
    p.setColor(QPalette::Highlight, QColor(QStringLiteral("#35455f")));
    p.setColor(QPalette::HighlightedText, QColor(QStringLiteral("#ffffff")));
    p.setColor(QPalette::ToolTipBase, panell);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(QStringLiteral("#6b7385")));
    p.setColor(QPalette::Link, QColor(QLatin1StringView(VARDEL_COLOR_NIVELL_INFO)));
    // The shades a style uses for bevels and edges, in falling brightness around the Button
    // colour: Light #3a465e, Midlight #2c3546, Button #263043, Mid #232b38, Dark #0b0e13, Shadow
    // #000000. Qt expects Midlight to lie between Button and Light, and Mid between Button and
    // Dark, so keep that order if Button changes.
    p.setColor(QPalette::Light, QColor(QStringLiteral("#3a465e")));
    p.setColor(QPalette::Midlight, QColor(QStringLiteral("#2c3546")));
    p.setColor(QPalette::Mid, QColor(QStringLiteral("#232b38")));
    p.setColor(QPalette::Dark, QColor(QStringLiteral("#0b0e13")));
    p.setColor(QPalette::Shadow, QColor(QStringLiteral("#000000")));
    const QColor apagat{QLatin1StringView(VARDEL_COLOR_APAGAT)};
    // These three must stay after the general calls. `setColor` without a group writes the active,
    // inactive and disabled groups alike, so an earlier disabled colour would be overwritten and
    // disabled text would look enabled.
    p.setColor(QPalette::Disabled, QPalette::Text, apagat);
    p.setColor(QPalette::Disabled, QPalette::WindowText, apagat);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, apagat);
    return p;
}

// Installs the look on the whole application: base style, palette, sheet, and then the focus and
// accessibility helpers. It needs a constructed QApplication and is best called before the windows
// are created, since setting the sheet makes Qt restyle every widget that already exists. Widgets
// styled earlier are not lost: their properties remain and are matched when the sheet arrives.
void aplicar_aspecte_vardel(QApplication& app) {
    // Fusion draws from the palette on every platform, while the native Windows styles take much
    // of their drawing from the system theme and would mix badly with these colours. QApplication
    // takes ownership of the style object.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Set after the style, so that these colours prevail over the standard palette the style
    // brings with it.
    QApplication::setPalette(paleta_vardel());
    // The sheet works on top of the style set above, which still draws whatever no rule covers.
    app.setStyleSheet(full_estil_vardel());
    instal_lar_focus_vardel();
    instal_lar_accessibilitat_vardel();
}

}  // namespace vardel
