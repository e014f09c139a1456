#pragma once

#include <QString>

namespace vardel {

// What Qt must be told before the application object exists; the program and every test
// call it first.
void preparar_qt_vardel();

// Where Qt's own Catalan translation is read from: on Windows only the "translations" folder
// beside the program (a folder only an administrator can write, as for its DLLs), elsewhere
// Qt's translations folder.
QString carpeta_traduccions_qt_vardel();

// Qt's own texts (the standard dialogs, the context menus of text fields and scroll bars) in
// Catalan, as the rest of the program, and Catalan the default locale of its dates and numbers. Right after the application object, in the program and
// in every test; false when the translation is not there (Qt then speaks English).
bool traduir_qt_vardel();

}  // namespace vardel
