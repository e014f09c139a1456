#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <thread>

#include "comu/fitxers.h"
#include "plataforma/substitucio.h"

// A store's turn held by another thread for the life of this object (another window here: the
// same for another running copy), with a short wait for the turn, so a change refused waits
// 200 ms (or `espera`) instead of the program's 10 s.
namespace vardel::proves {

class TornOcupat {
public:
    explicit TornOcupat(const QString& ruta,
                        std::chrono::milliseconds espera = std::chrono::milliseconds(200))
        : espera_(espera), altre_([this, ruta] {
              const TornMagatzem torn(ruta);
              pres_ = torn.obtingut();
              while (!prou_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }) {
        while (!pres_) std::this_thread::yield();
    }
    ~TornOcupat() { deixar(); }
    TornOcupat(const TornOcupat&) = delete;
    TornOcupat& operator=(const TornOcupat&) = delete;

    void deixar() {
        prou_ = true;
        if (altre_.joinable()) altre_.join();
    }

private:
    struct EsperaCurta : EsperaTornMagatzem {
        explicit EsperaCurta(std::chrono::milliseconds ms) : ms_(ms) {}
        std::chrono::milliseconds espera() const override { return ms_; }
        std::chrono::milliseconds ms_;
    } espera_;
    plataforma::Substitucio<EsperaTornMagatzem> substitucio_{espera_};
    std::atomic<bool> pres_{false}, prou_{false};
    std::thread altre_;
};

}  // namespace vardel::proves
