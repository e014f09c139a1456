#pragma once

#include <QString>
#include <optional>
#include <utility>

class QWidget;

namespace vardel {

// Explorer on the folder that holds `path` (or on `path` when it is a folder); never
// opens or selects the file. (true, none) or (false, Catalan text). Any thread.
std::pair<bool, std::optional<QString>> obrir_carpeta_fitxer_windows(const QString& path);

// A path on a drive that may take seconds to answer a file query: a network share, a
// removable or optical drive. Asks only the drive's type, which does not wake the drive;
// true when even that cannot be told. Any thread.
bool unitat_lenta_vardel(const QString& ruta);
// What to say when a drive did not answer in time: "La unitat de xarxa no respon." for a
// network drive or share, "La unitat no respon." for any other (removable, optical). Asks
// only the drive's type. Any thread.
QString text_unitat_no_respon_vardel(const QString& ruta);
// Whether `ruta` is an existing folder, asked on a thread of its own and waited for 2 s at
// most when its drive may be slow; no value when the drive did not answer. Any thread.
std::optional<bool> es_carpeta_sense_bloquejar_vardel(const QString& ruta);

// The per-user data folder "LurviaVardel", created (with its parents) on every call.
// Throws std::filesystem::filesystem_error, the system's error, when it cannot be created.
QString carpeta_dades_vardel();

// The system drive's root: %SystemDrive% (C: when unset) and "\\" on Windows, "/" elsewhere,
// so that the system-drive figures are real on every host.
QString arrel_sistema_vardel();

// Opens an ms-settings: page (or any address the shell can open). Shows its message boxes
// over `parent` only when one is given. GUI thread.
bool obrir_ms_settings_vardel(const QString& uri, QWidget* parent = nullptr);

// The error box of an open for the user that did not happen: "<que>:" and the reason (the
// shell's, or why an elevated copy opened nothing), never a silent failure. Over `pare`; no box
// without one. GUI thread.
void avisar_obertura_fallida_vardel(QWidget* pare, const QString& titol, const QString& que,
                                    const std::optional<QString>& motiu);

}  // namespace vardel
