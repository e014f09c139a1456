#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <thread>

#include "comu/fitxers.h"
#include "plataforma/substitucio.h"

// A store's turn held by another thread for the life of this object (another window here: the
// same for another running copy), with a short wait for the turn, so a change refused waits
// 200 ms instead of the program's 10 s.
namespace vardel::proves {

class TornOcupat {
public:
    explicit TornOcupat(const QString& ruta)
        : altre_([this, ruta] {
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
        std::chrono::milliseconds espera() const override { return std::chrono::milliseconds(200); }
    } espera_;
    plataforma::Substitucio<EsperaTornMagatzem> substitucio_{espera_};
    std::atomic<bool> pres_{false}, prou_{false};
    std::thread altre_;
};

}  // namespace vardel::proves
