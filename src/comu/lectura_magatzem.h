#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "comu/fitxers.h"
#include "comu/treball.h"

// A window's reads of one of the program's stores, each on a worker (`iniciar_treball`): a file
// that another program holds, or anything that stalls an open in the data folder, never holds
// the window's thread.
namespace vardel {

// "1 segon", "10 segons": a wait in whole seconds, rounded up, at least one.
inline QString text_segons_espera(std::chrono::milliseconds espera) {
    const long long segons = std::max<long long>(1, (espera.count() + 999) / 1000);
    return segons == 1 ? QStringLiteral("1 segon") : QStringLiteral("%1 segons").arg(segons);
}

// One read at a time: a read asked while one is under way is made when that one ends (only the
// last one asked, the window wants what is current). A read that has not come back within the
// store's turn (`EsperaTornMagatzem`) is told to `sense_resposta` then, and again for each read
// asked while it still has not; what it hands over later is still handed over, and the read
// asked meanwhile follows. A stalled read thus holds one worker, never one per request. GUI
// thread; nothing is called once the object is gone.
template <class T>
class LecturaMagatzem {
public:
    struct Receptor {
        std::function<void(T)> en_fet;
        std::function<void(const QString& error)> en_error;
        std::function<void(std::chrono::milliseconds espera)> sense_resposta;
    };

    LecturaMagatzem(QString nom_fil, Receptor receptor)
        : nom_(std::move(nom_fil)), receptor_(std::move(receptor)) {}
    LecturaMagatzem(const LecturaMagatzem&) = delete;
    LecturaMagatzem& operator=(const LecturaMagatzem&) = delete;

    void llegir(std::function<T()> feina) {
        if (en_curs_) {
            pendent_ = std::move(feina);
            if (sense_resposta_ && receptor_.sense_resposta) receptor_.sense_resposta(espera_);
            return;
        }
        comencar(std::move(feina));
    }
    // A read has been asked and has not come back yet (also one past the store's turn).
    bool en_curs() const { return en_curs_; }
    // The read under way has let the store's turn pass.
    bool sense_resposta() const { return sense_resposta_; }

private:
    void comencar(std::function<T()> feina) {
        en_curs_ = true;
        sense_resposta_ = false;
        espera_ = EsperaTornMagatzem::actual().espera();
        auto* limit = new QTimer(&context_);
        limit->setSingleShot(true);
        QObject::connect(limit, &QTimer::timeout, &context_, [this] {
            if (!en_curs_) return;
            sense_resposta_ = true;
            if (receptor_.sense_resposta) receptor_.sense_resposta(espera_);
        });
        limit->start(espera_);
        const auto acabar = [this, limit](const std::function<void()>& donar) {
            delete limit;
            en_curs_ = false;
            sense_resposta_ = false;
            // What the window does with the answer may close it, and this with it.
            const QPointer<QObject> viu(&context_);
            donar();
            if (viu.isNull() || en_curs_ || !pendent_) return;
            auto f = std::move(*pendent_);
            pendent_.reset();
            comencar(std::move(f));
        };
        iniciar_treball<T>(&context_, nom_, 50,
                           [feina = std::move(feina)](CanalTreball<SenseProgres>&) { return feina(); },
                           {.en_progres = {},
                            .en_fet =
                                [this, acabar](T r) {
                                    acabar([&] {
                                        if (receptor_.en_fet) receptor_.en_fet(std::move(r));
                                    });
                                },
                            .en_error =
                                [this, acabar](const QString& error) {
                                    acabar([&] {
                                        if (receptor_.en_error) receptor_.en_error(error);
                                    });
                                }});
    }

    QString nom_;
    Receptor receptor_;
    bool en_curs_ = false;
    bool sense_resposta_ = false;
    std::chrono::milliseconds espera_{0};
    std::optional<std::function<T()>> pendent_;
    // Owns the hand-offs and the limit's timer: gone with this object, so nothing is called.
    QObject context_;
};

}  // namespace vardel
