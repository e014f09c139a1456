#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "comu/fitxers.h"
#include "plataforma/substitucio.h"

// A store's turn held by another thread for the life of this object (another window here: the
// same for another running copy), with a short wait for the turn, so a change refused waits
// 200 ms (or `espera`) instead of the program's 10 s.
namespace vardel::proves {

// The wait for a store's turn, and so the time a window gives a read of a store, made `espera`
// while this lives.
class EsperaTornCurta : public EsperaTornMagatzem {
public:
    explicit EsperaTornCurta(std::chrono::milliseconds espera) : espera_(espera) {}
    std::chrono::milliseconds espera() const override { return espera_; }

private:
    std::chrono::milliseconds espera_;
    plataforma::Substitucio<EsperaTornMagatzem> substitucio_{*this};
};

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

    // Let go by a timer of this thread after `despres`: what waits for the turn can end only
    // while the event loop runs. `deixat` tells whether the timer has fired.
    void deixar_des_del_bucle(std::chrono::milliseconds despres) {
        QTimer::singleShot(despres, &context_, [this] {
            deixat_ = true;
            deixar();
        });
    }
    bool deixat() const { return deixat_; }

    // The saves handed to workers wait for this turn: none has ended before it is let go (from
    // another thread, after a moment), and all have soon after.
    bool desaments_esperen() {
        if (esperar_desaments_magatzem(std::chrono::milliseconds(20))) return false;
        std::thread fil([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            deixar();
        });
        const bool acabats = esperar_desaments_magatzem(std::chrono::seconds(10));
        fil.join();
        return acabats;
    }

private:
    EsperaTornCurta espera_;
    std::atomic<bool> pres_{false}, prou_{false};
    bool deixat_ = false;
    QObject context_;
    std::thread altre_;
};

}  // namespace vardel::proves
