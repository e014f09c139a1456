#pragma once

// Internal to the POSIX forms: what a CamiRetingut holds, and the walk that holds it.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "plataforma/cami_retingut.h"
#include "plataforma/descriptor_posix.h"

namespace vardel::plataforma {

struct CamiRetingut::Dades {
    std::vector<Descriptor> carpetes;  // from "/" down; the last holds `nom`
    std::string ruta;
    std::string carpeta;
    std::string nom;
    int fd() const { return carpetes.empty() ? -1 : carpetes.back().get(); }
};

// Every folder of `carpeta` (a whole path, itself included) opened from "/", each below the
// one before with O_NOFOLLOW | O_DIRECTORY, into `sortida`. `crear`: a missing one is made
// there first (mkdirat, `mode`), so never through a link. A symbolic link refuses the path.
std::optional<ErrorCami> obrir_carpetes_retingudes(const std::string& carpeta, bool crear, mode_t mode,
                                                   std::vector<Descriptor>& sortida);

// `nom_de` in the folder `de` renamed to `nom_a` in the folder `a` (AT_FDCWD: the names are
// paths); 0, or errno. Never replaces what is at `nom_a`.
int reanomenar_dins(int de, const std::string& nom_de, int a, const std::string& nom_a);

// The last name of `cami` deleted when it is the regular file `comprovada`, by what the held
// folder has there; `canviat` when it is not.
std::optional<ErrorCami> esborrar_nom_retingut(const CamiRetingut& cami, const IdentitatObjecte& comprovada);

}  // namespace vardel::plataforma
