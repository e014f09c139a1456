#pragma once

#include <string>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// Whether what lies in a folder can have been put there only by an administrator: the one
// judgement behind loading code from it with rights the user's own programs lack (the elevated
// relaunch from the program's folder, the hardware-monitor library). Any thread.
class ProteccioCarpetes : public Facilitat<ProteccioCarpetes> {
public:
    // True when `carpeta`, its parent and every file and folder below it can be changed only by
    // administrators, SYSTEM or TrustedInstaller, and nobody else may rename or delete a folder
    // above it, which would let them put another folder in its place (as under Program Files).
    // A link, junction or mount point at the folder or below it is never followed: it makes the
    // folder unprotected. False off Windows, where nothing is loaded so.
    virtual bool carpeta_protegida(const std::string& carpeta) const;
    // True when the file and its folder can be changed only by them. False off Windows.
    virtual bool fitxer_protegit(const std::string& fitxer) const;

    // The folder where an elevated copy keeps what it takes from folders only administrators
    // change (ProgramData's, whose parent lets users add folders of their own): true when it, its
    // folders and the files directly in it can be changed only by administrators, SYSTEM or
    // TrustedInstaller, a link below it refusing it, and nobody else may rename or delete a
    // folder above it. The files of its folders are the copies set aside, each made the
    // administrators' as it arrives and judged by its own record when it is used, so that one of
    // them never blocks the others. Elsewhere the same with root for the administrators.
    virtual bool carpeta_administradors(const std::string& carpeta) const;
    // True when something stands at `carpeta` that fails the check above by itself (a file, a
    // link, junction or mount point, a folder someone else owns or may change, or something
    // below it that is), while nobody but administrators may rename or delete a folder above it:
    // what an elevated copy may take back by moving it aside, since one of its own there would
    // then be the administrators' alone.
    virtual bool carpeta_administradors_presa(const std::string& carpeta) const;
    // Makes `carpeta` (its parent must exist) with an access list of its own that inherits
    // nothing: administrators and SYSTEM alone, owned by administrators (elsewhere: mode 0700).
    // A folder already there is left as it is for the check above to judge. Empty on success,
    // else the reason (UTF-8).
    virtual std::string crear_carpeta_administradors(const std::string& carpeta) const;
};

}  // namespace vardel::plataforma
