#pragma once

#include <string>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

struct ResultatShell {
    bool cridat = false;  // false when the call could not be made at all
    long long codi = 0;   // ShellExecuteW's result (above 32 is success)
    std::string error;    // the failure's text when not cridat
};

// The Windows shell. Off Windows nothing is opened: `cridat` is false with a text.
class Shell : public Facilitat<Shell> {
public:
    // ShellExecuteW(nullptr, verb, fitxer, parametres, carpeta, SW_SHOWNORMAL); an empty
    // `carpeta` leaves the working folder to the shell (this process's own).
    virtual ResultatShell executar(const std::string& verb, const std::string& fitxer,
                                   const std::string& parametres, const std::string& carpeta = {});
    // The default action of an address or file, as a double click (ShellExecuteW with no
    // verb). Returns true when the shell accepted it; otherwise fills `error`.
    virtual bool obrir_predeterminat(const std::string& adreca, std::string& error);
};

}  // namespace vardel::plataforma
