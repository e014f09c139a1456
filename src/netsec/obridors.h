#pragma once

class QWidget;

// Network, time and security windows.
// Each opener takes the parent window only as the owner of its new top-level window,
// runs on the GUI thread and lets an exception raised while building reach its caller.
namespace vardel {

void obrir_xarxa_windows(QWidget* parent);
void obrir_seguretat_windows(QWidget* parent);
void obrir_bitlocker_windows(QWidget* parent, bool obrir_detall_sistema_automatic = false);
void obrir_hora_sincronitzacio(QWidget* parent);
void obrir_amenaces_defender_windows(QWidget* parent);
void obrir_usuaris_windows(QWidget* parent);
void obrir_connexions_ports(QWidget* parent);
void obrir_comparticions_windows(QWidget* parent);
void obrir_activacio_windows(QWidget* parent);
void obrir_tpm_secureboot(QWidget* parent);
void obrir_regles_tallafoc(QWidget* parent);
void obrir_dns_hosts(QWidget* parent);
void obrir_exclusions_defender(QWidget* parent);
void obrir_acces_remot_windows(QWidget* parent);

}  // namespace vardel
