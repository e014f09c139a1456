#pragma once

#include <QString>

namespace vardel {

// Pure Windows path syntax: the same result on every host, so Windows paths can be
// tested anywhere. Both "\" and "/" separate.

// The drive part: "C:" for C:\x, "\\server\share" for a UNC path (also behind the
// \\?\ and \\?\UNC\ prefixes); empty when there is none.
QString part_unitat_windows(const QString& ruta);
// True for C:\..., \\server\share\... and \\?\... paths.
bool es_ruta_absoluta_windows(const QString& ruta);
// The drive root of a path, e.g. C:\ ; a relative path is made absolute with the host's
// rules first, and a path without drive part is returned absolute as it is.
QString arrel_unitat(const QString& ruta);
// Case-insensitive comparison of two Windows paths, separators and a final separator
// ignored.
bool mateixa_ruta_windows(const QString& a, const QString& b);

// The Win32 extended form (\\?\) of a path, with which CreateFileW passes MAX_PATH. A path
// that already has the prefix comes back unchanged; a UNC path gets \\?\UNC\ in place of its
// two leading backslashes. A relative path is first made absolute against `carpeta_actual`
// (an absolute Windows path). Since the prefix turns off Windows' own clean-up, "/" becomes
// "\", repeated separators collapse and "." and ".." are resolved (never above the drive or
// share). A UNC path whose server or share is "." or "..", or that lacks either, names no
// file: empty.
QString ruta_windows_extesa_des_de(const QString& ruta, const QString& carpeta_actual);

}  // namespace vardel
