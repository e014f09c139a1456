#pragma once

class QWidget;

// Quick-solutions windows.
// Each opener takes the parent window only as the owner of its new top-level window,
// runs on the GUI thread and lets an exception raised while building reach its caller.
namespace vardel {

void obrir_solucions_rapides_vardel(QWidget* parent);

// Bridges to the viewers of the space analyser and to the analyser itself. The analyser's
// bridge calls the parent's own `obrir_analitzador` (the main window's drive selector) and
// throws "No s'ha trobat l'analitzador d'espai de Vardel." for a parent without it.
void obrir_arrencada_windows_rapida_vardel(QWidget* parent);
void obrir_salut_discos_rapida_vardel(QWidget* parent);
void obrir_errors_windows_rapida_vardel(QWidget* parent);
void obrir_analitzador_rapida_vardel(QWidget* parent);

// The browser-data window (each browser's own data-clearing page, nothing deleted) and the
// what-can-I-delete guide.
void obrir_cookies_navegadors_vardel(QWidget* parent);
void obrir_que_puc_esborrar_vardel(QWidget* parent);

}  // namespace vardel
