#pragma once

#include <QFileInfo>
#include <QLockFile>
#include <optional>
#include <string>
#include <utility>

#include "comu/fitxers.h"
#include "plataforma/fitxers.h"
#include "plataforma/substitucio.h"

// A full data disk, as a store's turn meets it: a lock file that is not there cannot be made
// (Qt's UnknownError, what it gives when the lock's write finds no room), and a file made to
// ask why is refused with the system's `text`. A lock file that stands is met as usual, and
// one a killed copy left is taken away, but none is made in its place. While it lives.
namespace vardel::proves {

class DiscPle {
public:
    explicit DiscPle(std::string text, bool sense_espai = true)
        : fitxers_(std::move(text), sense_espai) {}

private:
    struct Bloqueig : BloqueigTornMagatzem {
        QLockFile::LockError prendre(QLockFile& fitxer) const override {
            if (!QFileInfo(fitxer.fileName()).exists()) return QLockFile::UnknownError;
            const QLockFile::LockError error = BloqueigTornMagatzem::prendre(fitxer);
            if (error != QLockFile::NoError) return error;
            // Qt took a killed copy's lock away and made its own, which finds no room.
            fitxer.unlock();
            return QLockFile::UnknownError;
        }
    } bloqueig_;
    struct Fitxers : plataforma::Fitxers {
        Fitxers(std::string text, bool sense_espai) : error{std::move(text), sense_espai} {}
        std::optional<plataforma::ErrorCreacio> provar_creacio(const std::string&) const override { return error; }
        plataforma::ErrorCreacio error;
    } fitxers_;
    plataforma::Substitucio<BloqueigTornMagatzem> sb_{bloqueig_};
    plataforma::Substitucio<plataforma::Fitxers> sf_{fitxers_};
};

// The system's words for a full disk: Linux's, and Windows' in Catalan.
inline constexpr const char* TEXTOS_DISC_PLE[] = {"No space left on device", "No hi ha prou espai al disc."};

}  // namespace vardel::proves
