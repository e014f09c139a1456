#pragma once

#include <QLabel>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class QFontMetrics;
class QPlainTextEdit;

class QPushButton;
class QScrollArea;
class QWidget;

// Small widgets every window is built from. GUI thread only.
namespace vardel {

// A secondary window over `pare`: its own top level, in the program's background, destroyed
// when closed and with its parent; Escape closes it. The caller fills it and shows it.
// The read-only dark text of a report or a detail, word-wrapped, scrolled down its side: the
// window's result (marcar_inofensiu).
QPlainTextEdit* text_informe(QWidget* pare, const QString& text, int marge);

QWidget* finestra_secundaria(QWidget* pare, const QString& titol, QSize mida, QSize minima = {});

// "Tancar": closes `finestra` when clicked. Never where the focus rests: not as the window opens
// (see vetllar_focus_inicial), nor when an action goes grey (see desactivar_boto).
QPushButton* boto_tancar(QWidget* finestra);
// Marks a window's own button that closes or leaves it as one, like boto_tancar's.
void marcar_tancament(QWidget* boto);
bool es_tancament(const QWidget* w);

// The body of a window whose content may need more room than the screen gives: a frameless
// scroll area filling `finestra` (which must have no layout yet). The caller lays the content
// out on the returned widget; it takes the whole area while it fits, and scrolls, vertically
// or across, instead of squeezing what it holds below its size.
QWidget* cos_desplacable(QWidget* finestra);
// The scroll area of a body made by cos_desplacable, or nullptr.
QScrollArea* area_cos_desplacable(QWidget* finestra);

// Where a window's focus rests once it has opened or read: its first result (a widget marked by
// marcar_inofensiu that shows something: a table with rows, a text), else the first action of
// its Tab chain; never a button that closes or leaves it, nor a container. The window itself
// when it holds nothing else.
void enfocar_resultat_o_accio(QWidget* finestra);
// True when the window's focus rests where no user would put it: nowhere, on the window itself,
// on a hidden or disabled widget, on a button that closes it or on a container.
bool focus_sense_lloc(const QWidget* finestra);
// The window starts with its focus on its result or action (enfocar_resultat_o_accio): when it
// is first activated with its focus resting where no user would put it, and whenever it is
// activated with its focus nowhere. Once per window; boto_tancar, cos_desplacable and
// finestra_secundaria call it.
void vetllar_focus_inicial(QWidget* finestra);

// While `w` holds the keyboard's focus, a ring of VARDEL_COLOR_FOCUS two pixels wide over its
// edge, above what it shows (a table's heading, rows and scroll bars among it); nothing moves as it
// comes and goes. Every table and tree that shares its columns by AmpladesColumnesVardel has one,
// and instal_lar_focus_vardel gives one to every widget the style sheet does not ring.
void anell_focus(QWidget* w);

// A scroll area is a stop of the Tab chain only while a keyboard user needs it there: while
// what it holds takes no focus (Tab into a widget inside scrolls that widget into sight) and
// there is something to scroll. It then shows its focus by anell_focus.
// cos_desplacable's area follows it.
void focus_segons_contingut(QScrollArea* area);

// Disables a button (or any widget) that starts an action. When it held the focus, the focus
// goes to its window's harmless widget (where the results are shown), or to the window itself,
// never on to the next action in the chain nor to a button that closes or leaves.
void desactivar_boto(QWidget* boto);
// Enables `boto`, or disables it by desactivar_boto: how every window's busy state greys its actions.
// Enabled while the window's focus rests on the window itself, the focus goes where
// enfocar_resultat_o_accio puts it.
void permetre_accio(QWidget* boto, bool permesa);
// The program's focus rules, for the whole application (aplicar_aspecte_vardel installs them once):
// every widget that takes the focus shows it by a ring two pixels wide (the style sheet's on
// buttons, fields, boxes and tabs, anell_focus's on every other), and a widget that the keyboard
// or the program gives the focus to is scrolled into sight in every scroll area that holds it.
void instal_lar_focus_vardel();
// Marks a widget as one the focus may rest on without starting anything.
void marcar_inofensiu(QWidget* widget);

// Calls `reajust` once the events of the current turn are handled, after `finestra` is shown or
// resized and whenever the returned function is called; once a turn however often it is asked.
std::function<void()> reajustar_en_canviar(QWidget* finestra, std::function<void()> reajust);

// Short of height, a card's detail line gives way to what is below: hidden, whole in the
// card's tooltip while it is; shown again with `amagat` false.
void amagar_detall_targeta(QWidget* targeta, QLabel* detall, bool amagat);
bool detall_targeta_amagat(const QLabel* detall);

// A plain-text label with a named style that wraps at its width.
QLabel* etiqueta_llarga(const QString& text, const QString& estil, QWidget* pare);

// A text for a tooltip shown exactly as it is: a tooltip renders rich text when it looks like HTML.
QString consell_pla(const QString& text);

// `text` (a path, or a line that holds one) within `amplada` pixels of `fm`. The path loses its
// middle ("…"); with `diferencia` (the start of the part where it differs from the paths around
// it, see inicis_diferencia_rutes) the part from there on stays whole, unless it alone cannot
// fit: then the shared start goes and the differing part keeps its start and its end. The rest
// of the line stays whole; a line that still does not fit loses its end.
QString retallar_ruta(const QString& text, const QFontMetrics& fm, int amplada, qsizetype diferencia = -1);
// A path within `amplada` pixels of `fm` that keeps its root (the drive, "\\server\share\" or
// "/") and, whole, as many of its last folders as fit, then of its first ones; those between give
// way to "…". A last name too long for the room keeps its start and end; with less room than
// that, the path keeps its end.
QString retallar_ruta_final(const QString& ruta, const QFontMetrics& fm, int amplada);
// For each path, where it stops sharing its folders with the nearest other one: the start of
// its first folder or name that differs (0 when it shares none, or has no other).
std::vector<qsizetype> inicis_diferencia_rutes(const QStringList& rutes);

// `text` on one line within `amplada` pixels of `fm`: whole when it fits, else cut after its last
// whole word that leaves room for "…" (a first word too long alone loses its end).
QString retallar_a_paraula(const QString& text, const QFontMetrics& fm, int amplada);

// A status line that never widens its window. On one line (the default) a line too long is
// shown shortened by retallar_ruta, so a line that changes often never moves what is below
// it; wrapped (`ajustar`), its words wrap at its width and only a path longer than a whole
// line is shortened, and with `limitar_linies` a text longer than that many lines ends in "…".
// `text()` stays whole, and so does the tooltip of a shortened text.
class EtiquetaEstat : public QLabel {
public:
    EtiquetaEstat(const QString& text, const QString& estil, QWidget* pare, bool ajustar = false);
    // The text as painted at the label's width.
    QString text_mostrat() const;
    // Wrapped: at most `linies` lines (0: as many as the text needs).
    void limitar_linies(int linies);

    bool hasHeightForWidth() const override;
    int heightForWidth(int amplada) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    QString text_a(int amplada) const;
    int marges() const;
    bool ajustar_;
    int linies_maximes_ = 0;
};
// The lines a window's wrapped status line may take: a reason as long as a whole error
// output would push the window's content down.
inline constexpr int LINIES_ESTAT = 3;

// A status line that says why: "<estat> · <motiu>", or `estat` alone without a reason.
QString estat_amb_motiu(const QString& estat, const QString& motiu);

// A one-line label of a prefix and a path: the path is shortened by retallar_ruta_final while
// the prefix fits, then the whole line at its end. Its tooltip holds the whole line.
class EtiquetaRetallada : public QLabel {
public:
    EtiquetaRetallada(const QString& prefix, const QString& text, QWidget* pare);
    void establir(const QString& text);
    const QString& text_complet() const { return text_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void retallar();
    QString prefix_;
    QString text_;
};

// The folder chooser of every window, modal over `pare`: the system's own where it has one,
// else Qt's, whose columns then fit their texts (the name takes what is left). The chosen
// folder, or empty when cancelled.
QString triar_carpeta_vardel(QWidget* pare, const QString& titol, const QString& inici);

// What a slot runs: any failure of `accio` is caught and shown in the program's warning box
// titled `titol`, "No s'ha pogut completar l'acció:" and the failure's text; nothing leaves
// into the event loop. True when `accio` ended normally.
bool protegir_accio(QWidget* finestra, const QString& titol, const std::function<void()>& accio);

}  // namespace vardel
