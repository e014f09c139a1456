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
//
// What an elevated copy may open is decided here, for every caller: the members that open or
// start something are not virtual, and this process's own ShellExecuteW and CreateProcessW
// (the `_propi` members) are reached only through them. Elevated on Windows, a default-action
// open or start goes through the desktop's own shell, with the user's ordinary rights
// (obrir_com_usuari, executar_com_usuari, iniciar_com_usuari of plataforma/elevacio.h), and
// any other verb is refused with its reason: the user's own classes (HKCU\Software\Classes)
// choose what a verb runs, and would run it as administrator.
class Shell : public Facilitat<Shell> {
public:
    // ShellExecuteW(nullptr, verb, fitxer, parametres, carpeta, SW_SHOWNORMAL); an empty
    // `carpeta` leaves the working folder to the shell (this process's own). Elevated: "" and
    // "open" through the desktop's shell (a success is code 33; `carpeta` is the shell's),
    // every other verb not at all (not `cridat`, with the reason).
    ResultatShell executar(const std::string& verb, const std::string& fitxer, const std::string& parametres,
                           const std::string& carpeta = {});
    // The default action of an address or file, as a double click (ShellExecuteW with no
    // verb). Returns true when the shell accepted it; otherwise fills `error`. Elevated,
    // through the desktop's shell or not at all.
    bool obrir_predeterminat(const std::string& adreca, std::string& error);
    // Starts `programa` (an absolute path) with `arguments`, each one argument by the
    // Microsoft C runtime rules and never through a command interpreter, without a console
    // window, and does not wait for it. Returns true when it started; otherwise fills `error`.
    // Elevated, started by the desktop's shell or not at all.
    bool iniciar_programa(const std::string& programa, const std::vector<std::string>& arguments,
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

protected:
    // This process's own shell and CreateProcessW, with this process's rights.
    virtual ResultatShell executar_propi(const std::string& verb, const std::string& fitxer,
                                         const std::string& parametres, const std::string& carpeta);
    virtual bool obrir_predeterminat_propi(const std::string& adreca, std::string& error);
    virtual bool iniciar_programa_propi(const std::string& programa,
                                        const std::vector<std::string>& arguments, std::string& error);
};

}  // namespace vardel::plataforma
