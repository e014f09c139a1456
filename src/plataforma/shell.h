#pragma once

#include <string>
#include <vector>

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
    // Starts `programa` (an absolute path) with `arguments`, each one argument by the
    // Microsoft C runtime rules and never through a command interpreter, without a console
    // window, and does not wait for it. Returns true when it started; otherwise fills `error`.
    virtual bool iniciar_programa(const std::string& programa, const std::vector<std::string>& arguments,
                                  std::string& error);
    // The same, started by the desktop's own shell (Explorer), so that it runs with the
    // signed-in user's ordinary rights even when this process is elevated. When that cannot
    // be done nothing is started.
    virtual bool iniciar_programa_com_escriptori(const std::string& programa,
                                                 const std::vector<std::string>& arguments,
                                                 std::string& error);
    // ShellExecute of `fitxer` with `parametres` (a command line as the program reads it, or
    // empty) and its default action, asked of the desktop's own shell as above: a document
    // opens in its handler, a program runs, both with the user's ordinary rights.
    virtual bool executar_com_escriptori(const std::string& fitxer, const std::string& parametres,
                                         std::string& error);
};

}  // namespace vardel::plataforma
