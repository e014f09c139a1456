#pragma once

class QWidget;

// Control room windows.
// Each opener takes the parent window only as the owner of its new top-level window,
// runs on the GUI thread and lets an exception raised while building reach its caller.
namespace vardel {

void obrir_sala_moduls_vardel(QWidget* parent);
void obrir_quadre_comandament_vardel(QWidget* parent);
void obrir_com_funciona_vardel(QWidget* parent);

}  // namespace vardel
