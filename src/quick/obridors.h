#pragma once

class QWidget;

// Quick-solutions windows.
// Each opener takes the parent window only as the owner of its new top-level window,
// runs on the GUI thread and lets an exception raised while building reach its caller.
namespace vardel {

void obrir_solucions_rapides_vardel(QWidget* parent);

}  // namespace vardel
