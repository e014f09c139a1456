#pragma once

#include <QString>
#include <vector>

class QLabel;
class QWidget;

// What a screen reader hears: the accessibility interfaces Qt gives UI Automation on Windows and
// AT-SPI elsewhere. The rule is installed once for the whole application
// (instal_lar_accessibilitat_vardel, which aplicar_aspecte_vardel installs); a widget says what it
// stands for by the calls below.
namespace vardel {

// `w`, which opens something on a click, Return or Space (a quick card), is heard as a button
// named by what `textos` show, in their order, read as they are when it is reached.
void presentar_com_a_boto(QWidget* w, std::vector<QLabel*> textos);
bool presentat_com_a_boto(const QWidget* w);
// A status line: heard as a status bar whose name is its whole text, announced as it changes.
void presentar_com_a_estat(QLabel* etiqueta);
bool presentat_com_a_estat(const QWidget* w);
// `etiqueta` names `control` (a field, a combo, a table): its buddy, so that its text, without
// the colon, is the control's name.
void anomenar_per_etiqueta(QLabel* etiqueta, QWidget* control);
// The name a label gives what it names: its text without mnemonics, markup and a closing colon.
QString nom_des_de_etiqueta(const QString& text);

// Tab goes through `finestra`'s controls as a user reads them: each layout's parts in their rows
// from top to bottom and, in a row, from left to right, all of a part before the next. For a
// window whose parts are added after the frame that holds them is built.
void ordenar_tab_per_lectura(QWidget* finestra);

void instal_lar_accessibilitat_vardel();

}  // namespace vardel
