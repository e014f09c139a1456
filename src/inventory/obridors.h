#pragma once

class QWidget;

// Hardware, devices and software inventory windows.
// Each opener takes the parent window only as the owner of its new top-level window,
// runs on the GUI thread and lets an exception raised while building reach its caller.
namespace vardel {

void obrir_processos_serveis(QWidget* parent);
void obrir_dispositius_usb(QWidget* parent);
void obrir_bateria_energia(QWidget* parent);
void obrir_programes_instal_lats(QWidget* parent);
void obrir_maquinari_windows(QWidget* parent);
void obrir_tasques_programades_windows(QWidget* parent);
void obrir_controladors_windows(QWidget* parent);
void obrir_impressores_windows(QWidget* parent);
void obrir_memoria_virtual(QWidget* parent);

}  // namespace vardel
