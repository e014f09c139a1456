/*
 * Finds a user folder by its key in user-dirs.dirs and, when that gives no value, joins the home
 * folder with an English name. definicio supplies both the key and the name. A missing home folder
 * is the only error, since a file that cannot be opened also leads to the fallback.
 */
#include <fstream>
#include <iterator>

#include "plataforma/carpetes_usuari.h"
#include "plataforma/entorn.h"

namespace vardel::plataforma {

namespace {

struct Definicio {
    const char* clau;
    const char* nom;
};

Definicio definicio(CarpetaUsuari carpeta) {
    switch (carpeta) {
        case CarpetaUsuari::Escriptori:
            return {"XDG_DESKTOP_DIR", "Desktop"};
        case CarpetaUsuari::Documents:
            return {"XDG_DOCUMENTS_DIR", "Documents"};
        case CarpetaUsuari::Descarregues:
            return {"XDG_DOWNLOAD_DIR", "Downloads"};
        case CarpetaUsuari::Imatges:
            return {"XDG_PICTURES_DIR", "Pictures"};
        case CarpetaUsuari::Videos:
            return {"XDG_VIDEOS_DIR", "Videos"};
        case CarpetaUsuari::Musica:
            break;
    }
    return {"XDG_MUSIC_DIR", "Music"};
}

}  // namespace

LecturaCarpetaUsuari CarpetesUsuari::ruta(CarpetaUsuari carpeta) const {
    const Entorn& entorn = Entorn::actual();
    const std::string home = entorn.carpeta_usuari();
    if (home.empty()) return {{}, "No s'ha trobat la carpeta de l'usuari."};
    std::string config;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG specification asks.
    if (const auto xdg = entorn.variable("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') {
        config = *xdg;
    } else {
        config = home + "/.config";
    }
    const Definicio d = definicio(carpeta);
    std::ifstream fitxer(config + "/user-dirs.dirs");
    if (fitxer) {
        const std::string text((std::istreambuf_iterator<char>(fitxer)), std::istreambuf_iterator<char>());
        // No value here also covers a folder switched off by pointing it at the home folder.
        if (auto valor = valor_user_dirs(text, d.clau, home)) return {std::move(*valor), {}};
    }
    // /home/u// becomes /home/u, so the result is /home/u/Music with single separators.
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return {base + "/" + d.nom, {}};
}

}  // namespace vardel::plataforma
