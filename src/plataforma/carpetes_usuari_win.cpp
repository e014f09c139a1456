#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include "plataforma/carpetes_usuari.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

struct AlliberarTasca {
    void operator()(wchar_t* p) const { CoTaskMemFree(p); }
};

const KNOWNFOLDERID& identificador(CarpetaUsuari carpeta) {
    switch (carpeta) {
        case CarpetaUsuari::Escriptori:
            return FOLDERID_Desktop;
        case CarpetaUsuari::Documents:
            return FOLDERID_Documents;
        case CarpetaUsuari::Descarregues:
            return FOLDERID_Downloads;
        case CarpetaUsuari::Imatges:
            return FOLDERID_Pictures;
        case CarpetaUsuari::Videos:
            return FOLDERID_Videos;
        case CarpetaUsuari::Musica:
            break;
    }
    return FOLDERID_Music;
}

}  // namespace

LecturaCarpetaUsuari CarpetesUsuari::ruta(CarpetaUsuari carpeta) const {
    wchar_t* ruta = nullptr;
    // Without verifying, so that a redirected folder on a drive that does not answer is only
    // named here, not reached.
    const HRESULT hr = SHGetKnownFolderPath(identificador(carpeta), KF_FLAG_DONT_VERIFY, nullptr, &ruta);
    // Owned by us even when the call failed.
    const std::unique_ptr<wchar_t, AlliberarTasca> propietari(ruta);
    if (SUCCEEDED(hr) && ruta != nullptr && *ruta != L'\0') return {win::a_utf8(ruta), {}};
    return {{}, win::text_error(static_cast<DWORD>(hr))};
}

}  // namespace vardel::plataforma
