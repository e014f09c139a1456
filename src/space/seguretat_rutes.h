#pragma once

#include <QString>
#include <string>
#include <unordered_set>

namespace vardel::space {

// `ruta` absolute, resolved through links and junctions as far as it exists, with the system's
// separator ("\" on Windows, where "/" becomes one; elsewhere "\" is a character of a name)
// and case-folded where the system ignores letter case; empty on any failure. Two paths name
// the same place when their forms are equal and not empty.
QString _ruta_normalitzada_vardel(const QString& ruta);

// True for a symbolic link, a junction or mount point (elsewhere a folder on another device or
// mount than its parent, a bind mount included), any other reparse point, and
// whenever the path's own facts cannot be read: a walk or a deletion must never pass through it.
bool _es_reparse_o_link_vardel(const QString& ruta);

// True when `ruta` is `arrel` or lies under it; both in the normalised form above, and an empty
// one is inside nothing.
bool _ruta_dins_vardel(const QString& ruta, const QString& arrel);

// The mount points strictly inside the folder `real` (a walk's root as it really is) known
// now, named under `arrel` (the root as the walk was given it): a walk treats them as
// leaves, as the listing's own junctions. Empty where the listing tells them (Windows).
std::unordered_set<std::string> punts_muntatge_sota(const std::string& arrel, const std::string& real);

}  // namespace vardel::space

namespace vardel::space {

// Why a folder is too wide to clean old files in, or empty when it is not: a drive root (or a
// share's), the user's profile, one of the shell's own folders (Desktop, Documents,
// Downloads, Pictures, Videos, Music, OneDrive), the Windows folder, or any folder above one
// of them. Judged on the real paths. Touches the shell's folder list: off the GUI thread.
QString _ruta_massa_amplia_vardel(const QString& ruta);

}  // namespace vardel::space
