#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vardel {

// Writes a temporary file of this write alone beside `ruta` (a unique name, created
// exclusively and never through a link), flushes it to disk and moves it over `ruta` in one
// replace, so that two programs saving the same file each leave a whole one. Returns the
// failure's text, or no value on success; on failure the target is untouched.
std::optional<QString> escriure_fitxer_atomic(const QString& ruta, const QByteArray& contingut);

// Writes a new report `<carpeta>/<base><extensio>`, or `<base>_2<extensio>`, `_3`... when
// that name is taken, so that a second report in the same second never replaces the first:
// written whole under a temporary name of its own, then moved to a name nobody holds. Returns the path
// written (native separators); throws std::runtime_error with the failure's text.
QString escriure_fitxer_nou(const QString& carpeta, const QString& base, const QString& extensio,
                            const QByteArray& contingut);

// A file of the program that exists but cannot be read or parsed is never replaced
// silently: it is moved aside to `<ruta>.bad` (or `<ruta>.bad.N` when that exists), as it is
// (a link or a special file is moved, not followed). Returns the new path, or no value when
// it could not be moved.
std::optional<QString> apartar_fitxer_malmes(const QString& ruta);

}  // namespace vardel
