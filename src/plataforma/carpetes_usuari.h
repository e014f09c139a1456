#pragma once

#include <optional>
#include <string>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

enum class CarpetaUsuari { Escriptori, Documents, Descarregues, Imatges, Videos, Musica };

// Where one of the user's folders is; `ruta` empty with `error` when it cannot be told.
struct LecturaCarpetaUsuari {
    std::string ruta;
    std::string error;
};

// The user's own folders where the shell keeps them: on Windows the known-folder paths, so a
// folder redirected to another drive or to OneDrive is found where it really is; elsewhere the
// XDG user folders (user-dirs.dirs), else the home folder joined with the English name. Never
// touches the folder itself, so a slow drive does not hold the call. Any thread.
class CarpetesUsuari : public Facilitat<CarpetesUsuari> {
public:
    virtual LecturaCarpetaUsuari ruta(CarpetaUsuari carpeta) const;
};

// The value of `clau` ("XDG_DOCUMENTS_DIR") in the text of a user-dirs.dirs file, with a
// leading "$HOME" replaced by `home`. Only the file's own two forms are taken, "$HOME/…" and
// "/…" in double quotes (with \" \\ \$ escapes); nothing else is expanded. No value when the key
// is absent, its value is of any other form, or it names the home folder itself (the folder
// switched off).
std::optional<std::string> valor_user_dirs(const std::string& text, const std::string& clau,
                                           const std::string& home);

}  // namespace vardel::plataforma
