#include <windows.h>

#include "plataforma/fitxers.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

std::string reemplacar_fitxer(const std::string& origen, const std::string& desti) {
    if (!MoveFileExW(win::ruta_extesa(origen).c_str(), win::ruta_extesa(desti).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return win::text_error(GetLastError());
    }
    return {};
}

}  // namespace vardel::plataforma
