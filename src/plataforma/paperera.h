#pragma once

#include <cstdint>
#include <string>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

class CamiRetingut;
struct IdentitatObjecte;

enum class EstatPaperera : std::uint8_t {
    Enviat,         // the system says the file is now in the recycle bin
    SensePaperera,  // the bin would not keep it (no bin on its drive, too big): left in place
    Fallat,         // the system refused or failed: `codi` and `error` say why
};

struct ResultatPaperera {
    EstatPaperera estat = EstatPaperera::Fallat;
    std::uint32_t codi = 0;  // HRESULT or errno; 0 when none was given
    std::string error;       // the system's text (UTF-8), possibly empty
    // Sent, the system says, yet the file checked is still at its name in the folder held.
    bool roman = false;
};

// The user's recycle bin. A send never becomes a permanent delete: what the bin would not
// keep is left where it is. Blocking; any thread but the GUI thread (the shell may take
// seconds); one file per call.
class Paperera : public Facilitat<Paperera> {
public:
    // Whether the drive that holds `ruta` has a recycle bin: on Windows a fixed local drive
    // (removable, network, optical and RAM drives delete at once); elsewhere the user's home
    // trash on the same device. Asks only the drive, never the file.
    virtual bool te_paperera(const std::string& ruta) const;
    // Windows: the shell's file operation with recycle-on-delete, no dialog, early failure,
    // and a progress sink that aborts an item the shell would delete outright. Elsewhere the
    // freedesktop.org home trash, as desktop file managers keep it: a rename into its files
    // that replaces nothing, then the .trashinfo created exclusively (a name whose info
    // stands is taken, and the file goes back and tries the next), so that a send cut short
    // never leaves an info without its file. The path comes held (ActesFitxers::
    // enviar_a_paperera, the one caller): on Windows no folder of it can change while the shell
    // runs, and the file, held since its check, is let go of as the shell tells the item;
    // elsewhere the file is renamed from the folder held, and only `comprovada` may stay in the
    // bin (anything else that had its name meanwhile goes back).
    virtual ResultatPaperera enviar(const CamiRetingut& cami, const IdentitatObjecte& comprovada) const;
};

// Tests: called in a send of the home trash between its two steps (the file moved in, its
// .trashinfo not yet written), so a test can cut the send there. The base does nothing.
class GanxoPaperera : public Facilitat<GanxoPaperera> {
public:
    virtual void entre_passos(const std::string& ruta) const;
};

}  // namespace vardel::plataforma
