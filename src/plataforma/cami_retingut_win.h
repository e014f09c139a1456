#pragma once

// Internal to the Win32 forms: what a CamiRetingut holds.

#include <string>
#include <vector>

#include "plataforma/cami_retingut.h"
#include "plataforma/maneta_win.h"

namespace vardel::plataforma {

struct CamiRetingut::Dades {
    std::vector<win::Maneta> carpetes;  // from the volume's root down; the last holds `nom`
    std::string ruta;
    std::string carpeta;
    std::string nom;
    win::Maneta objecte;  // the last name's object, while held (`retenir_objecte`)
    HANDLE h() const { return carpetes.empty() ? nullptr : carpetes.back().get(); }
};

// Every folder of `carpeta` (a whole path, itself included) opened from its volume's root,
// each by the handle of the one above, not followed and not sharing its deletion, into
// `sortida`. `crear`: a missing one is made there first.
std::optional<ErrorCami> obrir_carpetes_retingudes(const std::string& carpeta, bool crear,
                                                   std::vector<win::Maneta>& sortida);

// The last name of `cami` deleted when it is the regular file `comprovada`, by what the held
// folder has there; `canviat` when it is not.
std::optional<ErrorCami> esborrar_nom_retingut(const CamiRetingut& cami, const IdentitatObjecte& comprovada);

}  // namespace vardel::plataforma
