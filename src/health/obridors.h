#pragma once

#include <vector>

class QWidget;

// Windows health and repair windows. The three viewers (veure_*) are also hosted by the space analyser.
// Each opener takes the parent window only as the owner of its new top-level window,
// runs on the GUI thread and lets an exception raised while building reach its caller.
namespace vardel {

struct GrupCbsSr;

void veure_arrencada_windows(QWidget* parent);
void veure_salut_discos(QWidget* parent);
void veure_errors_windows(QWidget* parent);
void obrir_restauracio_windows(QWidget* parent);
void obrir_actualitzacions_windows(QWidget* parent, bool obrir_reinici_automatic = false);
void obrir_arrencades_apagades(QWidget* parent);
void obrir_integritat_windows(QWidget* parent);
// The [SR] detail of CBS.log, and the whole log around the spans of the given [SR] groups
// (fixed for the window's life).
void obrir_cbs_sfc_windows(QWidget* parent);
void obrir_cbs_complet_sfc(QWidget* parent, const std::vector<GrupCbsSr>& sr_groups);

}  // namespace vardel
