#pragma once

#include <QFileInfo>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "plataforma/fitxers.h"

// A store that cannot be read now: the read of the file named `nom` (any folder) fails with
// `estat` and the system's text `error`, as when another program holds it or the disk fails;
// every other file reads as usual. With `vegades` at n, only its next n reads fail; `refusades`
// counts those that did.
namespace vardel::proves {

class LecturaFallida : public plataforma::Fitxers {
public:
    explicit LecturaFallida(QString nom, plataforma::EstatObertura estat = plataforma::EstatObertura::Ocupat,
                            std::string error = {})
        : nom(std::move(nom)), estat(estat), error(std::move(error)) {}

    plataforma::LecturaFitxer llegir_regular(const std::string& ruta, std::uint64_t limit) const override {
        if (QFileInfo(QString::fromStdString(ruta)).fileName() != nom || vegades == 0)
            return plataforma::Fitxers::llegir_regular(ruta, limit);
        return refusar();
    }
    // In a store's turn, by its folder's handle: the same.
    plataforma::LecturaFitxer llegir_a_carpeta(const plataforma::CarpetaDades& carpeta,
                                               const std::string& fitxer,
                                               std::uint64_t limit) const override {
        if (QString::fromStdString(fitxer) != nom || vegades == 0)
            return plataforma::Fitxers::llegir_a_carpeta(carpeta, fitxer, limit);
        return refusar();
    }

    QString nom;
    plataforma::EstatObertura estat;
    std::string error;
    mutable std::atomic<int> vegades{-1};
    mutable std::atomic<int> refusades{0};  // the reads failed so far

private:
    plataforma::LecturaFitxer refusar() const {
        if (vegades > 0) --vegades;
        ++refusades;
        plataforma::LecturaFitxer l;
        l.estat = estat;
        l.error = error;
        return l;
    }
};

// The two ways a store cannot be read now, with the system's words as Windows prints them in
// Catalan, and the reason the program gives for each (`motiu_magatzem_illegible`).
struct CasLecturaFallida {
    plataforma::EstatObertura estat;
    const char* error;
    const char* motiu;
};
inline constexpr CasLecturaFallida CASOS_LECTURA_FALLIDA[] = {
    {plataforma::EstatObertura::Ocupat, "El procés no pot accedir al fitxer perquè un altre procés l'està utilitzant.",
     "un altre programa té obert el fitxer; el sistema diu: El procés no pot accedir al fitxer perquè un altre "
     "procés l'està utilitzant."},
    {plataforma::EstatObertura::Error, "Error d'E/S del dispositiu.", "el sistema diu: Error d'E/S del dispositiu."},
};

// A store held by another program for a moment, as a backup or an antivirus scan holds it: its
// next `lectures` reads are refused as held, in Windows' words, then it reads as usual. Counted
// in reads, not time, so that a thread held up by a loaded machine meets the same refusals.
class LecturaOcupadaUnMoment : public LecturaFallida {
public:
    LecturaOcupadaUnMoment(QString nom, int lectures)
        : LecturaFallida(std::move(nom), CASOS_LECTURA_FALLIDA[0].estat, CASOS_LECTURA_FALLIDA[0].error) {
        vegades = lectures;
    }
};

// A read of the file named `nom` that does not come back, as one stalled in an open of the data
// folder: it waits until `deixar` (or `limit`, so that a thread that should not have been held
// is let go in the end) and then reads as usual. `retingudes` counts the reads held so far.
class LecturaRetinguda : public plataforma::Fitxers {
public:
    explicit LecturaRetinguda(QString nom, std::chrono::milliseconds limit = std::chrono::seconds(20))
        : nom(std::move(nom)), limit(limit) {}
    // A read still held is let go, and waited for: it runs on this object.
    ~LecturaRetinguda() override {
        deixar();
        std::unique_lock bloc(m_);
        cv_.wait(bloc, [this] { return dins_ == 0; });
    }

    plataforma::LecturaFitxer llegir_regular(const std::string& ruta, std::uint64_t mida) const override {
        if (QFileInfo(QString::fromStdString(ruta)).fileName() != nom)
            return plataforma::Fitxers::llegir_regular(ruta, mida);
        return retenir([&] { return plataforma::Fitxers::llegir_regular(ruta, mida); });
    }
    plataforma::LecturaFitxer llegir_a_carpeta(const plataforma::CarpetaDades& carpeta,
                                               const std::string& fitxer, std::uint64_t mida) const override {
        if (QString::fromStdString(fitxer) != nom)
            return plataforma::Fitxers::llegir_a_carpeta(carpeta, fitxer, mida);
        return retenir([&] { return plataforma::Fitxers::llegir_a_carpeta(carpeta, fitxer, mida); });
    }
    template <class Llegir>
    plataforma::LecturaFitxer retenir(Llegir llegir) const {
        {
            std::unique_lock bloc(m_);
            ++retingudes;
            ++dins_;
            cv_.wait_for(bloc, limit, [this] { return deixada_; });
        }
        plataforma::LecturaFitxer lectura = llegir();
        const std::lock_guard bloc(m_);
        --dins_;
        cv_.notify_all();
        return lectura;
    }
    void deixar() {
        {
            const std::lock_guard bloc(m_);
            deixada_ = true;
        }
        cv_.notify_all();
    }

    QString nom;
    std::chrono::milliseconds limit;
    mutable std::atomic<int> retingudes{0};

private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    bool deixada_ = false;
    mutable int dins_ = 0;
};

}  // namespace vardel::proves
