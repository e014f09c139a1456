#pragma once

#include <QString>
#include <optional>
#include <string>
#include <utility>

#include "comu/fitxers.h"
#include "plataforma/fitxers.h"
#include "plataforma/substitucio.h"

// A full data disk, as a store's turn meets it: a lock file that is not there cannot be made,
// and the system says why with `text`. A lock file that stands is met as usual, and one a killed
// copy left is taken away, but none is made in its place. While it lives.
namespace vardel::proves {

class DiscPle {
public:
    explicit DiscPle(std::string text, bool sense_espai = true) {
        bloqueig_.error.text = std::move(text);
        bloqueig_.error.sense_espai = sense_espai;
    }

private:
    struct Bloqueig : BloqueigTornMagatzem {
        using Estat = plataforma::CarpetaDades::EstatBloqueig;
        Estat prendre(const plataforma::CarpetaDades& carpeta, const std::string& nom,
                      plataforma::BloqueigCarpeta& bloqueig, plataforma::ErrorCarpeta& motiu) const override {
            const Estat estat = BloqueigTornMagatzem::prendre(carpeta, nom, bloqueig, motiu);
            if (estat != Estat::Pres) return estat;
            // Made anew, it finds no room.
            bloqueig.deixar();
            motiu = error;
            return Estat::NoEsPotCrear;
        }
        plataforma::ErrorCarpeta error;
    } bloqueig_;
    plataforma::Substitucio<BloqueigTornMagatzem> sb_{bloqueig_};
};

// The system's words for a full disk: Linux's, and Windows' in Catalan.
inline constexpr const char* TEXTOS_DISC_PLE[] = {"No space left on device", "No hi ha prou espai al disc."};

// What the program says of a full disk: its own words first, the system's `text` after.
inline QString motiu_disc_ple(const char* text) {
    return QStringLiteral("no hi ha prou espai al disc; el sistema diu: ") + QString::fromUtf8(text);
}

}  // namespace vardel::proves
