#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

// Disk space and files windows.
// Each opener takes the parent window only as the owner of its new top-level window,
// runs on the GUI thread and lets an exception raised while building reach its caller.
namespace vardel {

void obrir_temporals_vardel(QWidget* parent);
// The controlled cleanup of temporary files older than 30 days; `refresh_callback`, when
// given, is called after each cleanup (a failure it raises is ignored).
void obrir_neteja_temporals_controlada(QWidget* parent, std::function<void()> refresh_callback = {});
void obrir_carpetes_personals(QWidget* parent);
void obrir_fitxers_avancats(QWidget* parent);
// The space analyser on a drive root or folder; nothing is read until the user asks.
void obrir_analitzador_espai(QWidget* parent, const QString& unitat);

struct FitxerGran;
// The analyser's own viewers, opened over it from its buttons.
// The big-files window: the files of 1 GiB or more among the last scan's 50 largest.
void obrir_fitxers_grans_analitzador(QWidget* parent, const std::vector<FitxerGran>& fitxers);
// The recycle-bin viewer of a drive, beside the size the scan measured for its $Recycle.Bin
// (`recycle_path` empty when the scan found none).
void obrir_paperera_analitzador(QWidget* parent, const QString& unitat, const QString& recycle_path,
                                long long recycle_size);
// The exact-duplicates window on a path.
void obrir_duplicats_analitzador(QWidget* parent, const QString& ruta);
// The finder of files (`tipus` "fitxer") or folders ("carpeta"), starting at a path.
void obrir_cercador_fitxers_vardel(QWidget* parent, const QString& tipus, const QString& ruta_inicial);

}  // namespace vardel
