#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// The one hand-off from a worker thread to the GUI thread.
//
//   struct ProgresEscaneig { int fets = 0; int total = 0; };
//   using Progres = std::variant<QString, ProgresEscaneig>;
//   treball_ = iniciar_treball<Resultat, Progres>(
//       this, u"VardelEscaneig"_s, 100,
//       [ruta](CanalTreball<Progres>& canal) {
//           canal.progres(u"Llegint..."_s);
//           Resultat r;
//           for (...) { if (canal.aturat()) break; ...; canal.progres(ProgresEscaneig{i, n}); }
//           return r;  // a stopped read keeps what it has; a cancelled one is dropped
//       },
//       {.en_progres = [this](Progres p) { ... },
//        .en_fet = [this](Resultat r) { ... },
//        .en_error = [this](const QString& text) { ... }});
//
// The worker is a detached thread named `nom` ("Vardel<Mòdul>"; empty leaves it unnamed):
// exit never waits for it. Everything it throws becomes an error text. Its messages are
// taken on the GUI thread every `periode_ms` by a timer owned by `context`: once `context`
// is destroyed nothing more is called, and a worker still running finishes into a state
// nobody reads.
namespace vardel {

// The text of the exception being handled; "Error desconegut" when it has none. Call only
// inside a catch block.
QString text_excepcio_actual();

// Workers started by iniciar_treball or esperar_treball whose body has not returned yet.
// Any thread.
int treballadors_vius();
// Hand-offs started on the GUI thread whose end has not been taken yet (neither handed over
// nor dropped). GUI thread.
int treballs_pendents();
// Takes, now, what every pending hand-off has ready, as its timer would at its next tick, so
// that tests need not wait out the periods. GUI thread.
void consultar_treballs_ara();

// Lets go of `objecte` on a worker of its own: freeing a structure of hundreds of thousands of
// entries takes tens of milliseconds that the GUI thread must not spend. Where no thread can
// start, here. Any thread.
void deixar_anar_en_segon_pla(std::shared_ptr<const void> objecte);

// Tests: while one exists, no worker thread can start (std::system_error, as when the
// system has none left), so that the failure path is exercised.
class SenseFilsNous {
public:
    SenseFilsNous();
    ~SenseFilsNous();
    SenseFilsNous(const SenseFilsNous&) = delete;
    SenseFilsNous& operator=(const SenseFilsNous&) = delete;
};

// Stop and cancel, asked from the GUI thread and tested by the work on its own thread.
// Stop: the work ends early and its partial result is handed over. Cancel: the work ends
// and nothing more of it is handed over (its progress neither).
class TokenTreball {
public:
    void aturar() { aturat_.store(true, std::memory_order_relaxed); }
    void cancel_lar() {
        cancel_lat_.store(true, std::memory_order_relaxed);
        aturar();
    }
    // True after a stop or a cancel.
    bool aturat() const { return aturat_.load(std::memory_order_relaxed); }
    bool cancel_lat() const { return cancel_lat_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> aturat_{false};
    std::atomic<bool> cancel_lat_{false};
};

// The work has no progress of its own.
struct SenseProgres {};

namespace detall_treball {

// Counts one live worker for the scope of the object.
class VidaTreballador {
public:
    VidaTreballador();
    ~VidaTreballador();
    VidaTreballador(const VidaTreballador&) = delete;
    VidaTreballador& operator=(const VidaTreballador&) = delete;
};

// Starts a detached thread named `nom` running `cos`, counted as live until `cos`
// returns; whatever escapes `cos` is swallowed. Throws when no thread can be had.
void llancar(const QString& nom, std::function<void()> cos);

// One poll timer per pending hand-off, known to consultar_treballs_ara.
void registrar(QTimer* temporitzador, std::function<void()> consultar);
void desregistrar(QTimer* temporitzador);

}  // namespace detall_treball

// What the work sees: the token and the progress channel. Its own thread.
template <class P>
class CanalTreball {
public:
    CanalTreball(std::shared_ptr<const TokenTreball> token, std::function<void(P)> enviar)
        : token_(std::move(token)), enviar_(std::move(enviar)) {}
    bool aturat() const { return token_->aturat(); }
    bool cancel_lat() const { return token_->cancel_lat(); }
    const TokenTreball& token() const { return *token_; }
    std::shared_ptr<const TokenTreball> token_compartit() const { return token_; }
    // Posts one progress message for the GUI thread; in order, none lost.
    void progres(P p) {
        if (enviar_) enviar_(std::move(p));
    }

private:
    std::shared_ptr<const TokenTreball> token_;
    std::function<void(P)> enviar_;
};

// The GUI-thread side of one hand-off. Dropping the handle does not stop the hand-off.
class Treball {
public:
    Treball() = default;
    explicit Treball(std::shared_ptr<TokenTreball> token, std::shared_ptr<std::atomic<bool>> pendent)
        : token_(std::move(token)), pendent_(std::move(pendent)) {}
    void aturar() {
        if (token_) token_->aturar();
    }
    void cancel_lar() {
        if (token_) token_->cancel_lar();
    }
    // Started and not yet handed over, failed or cancelled.
    bool en_curs() const { return pendent_ && pendent_->load(); }

private:
    std::shared_ptr<TokenTreball> token_;
    std::shared_ptr<std::atomic<bool>> pendent_;
};

// What the GUI thread is given; any may be left empty. A callback that throws is caught
// (a warning on the program's log) and the hand-off still ends.
template <class T, class P = SenseProgres>
struct ReceptorTreball {
    std::function<void(P)> en_progres;
    std::function<void(T)> en_fet;
    std::function<void(const QString& error)> en_error;  // never empty: "Error desconegut"
};

namespace detall_treball {

template <class T, class P>
struct Estat {
    explicit Estat(std::shared_ptr<TokenTreball> t)
        : token(std::move(t)), canal(token, [this](P p) {
              std::lock_guard bloc(mutex);
              progres.push_back(std::move(p));
          }) {}
    std::deque<P> treure_progres() {
        std::lock_guard bloc(mutex);
        std::deque<P> sortida;
        sortida.swap(progres);
        return sortida;
    }
    std::shared_ptr<TokenTreball> token;
    CanalTreball<P> canal;
    std::mutex mutex;
    std::deque<P> progres;
    std::optional<T> resultat;
    std::optional<QString> error;
    bool acabat = false;
};

void avisar_callback_fallat();

}  // namespace detall_treball

// Starts the work and returns its handle. GUI thread; `context` must be alive. A thread
// that cannot start gives `en_error` at the first tick, as a failing worker would.
template <class T, class P = SenseProgres, class F>
Treball iniciar_treball(QObject* context, const QString& nom, int periode_ms, F feina,
                        ReceptorTreball<T, P> receptor) {
    static_assert(std::is_invocable_r_v<T, F&, CanalTreball<P>&>, "la feina rep CanalTreball<P>&");
    auto token = std::make_shared<TokenTreball>();
    auto estat = std::make_shared<detall_treball::Estat<T, P>>(token);
    auto pendent = std::make_shared<std::atomic<bool>>(true);

    try {
        detall_treball::llancar(nom, [estat, feina = std::move(feina)]() mutable {
            std::optional<T> r;
            std::optional<QString> e;
            try {
                r.emplace(feina(estat->canal));
            } catch (...) {
                e = text_excepcio_actual();
            }
            std::lock_guard bloc(estat->mutex);
            estat->resultat = std::move(r);
            estat->error = std::move(e);
            estat->acabat = true;
        });
    } catch (...) {
        std::lock_guard bloc(estat->mutex);
        estat->error = text_excepcio_actual();
        estat->acabat = true;
    }

    auto* temporitzador = new QTimer(context);
    temporitzador->setInterval(periode_ms > 0 ? periode_ms : 100);
    auto fet = std::make_shared<bool>(false);
    std::function<void()> consultar = [estat, temporitzador, fet, pendent, receptor = std::move(receptor)] {
        if (*fet) return;
        // A callback may run a nested event loop (a box): no tick re-enters meanwhile.
        temporitzador->stop();
        QPointer<QTimer> viu(temporitzador);
        const auto acabar = [&] {
            *fet = true;
            pendent->store(false);
            detall_treball::desregistrar(temporitzador);
            temporitzador->deleteLater();
        };
        const auto protegit = [](const auto& accio) {
            try {
                accio();
            } catch (...) {
                detall_treball::avisar_callback_fallat();
            }
        };
        if (estat->token->cancel_lat()) return acabar();
        bool acabat = false;
        {
            std::lock_guard bloc(estat->mutex);
            acabat = estat->acabat;
        }
        // Progress first: everything posted before the end is handed over before it.
        for (P& p : estat->treure_progres()) {
            if (receptor.en_progres) protegit([&] { receptor.en_progres(std::move(p)); });
            if (viu.isNull() || *fet) return;
            if (estat->token->cancel_lat()) return acabar();
        }
        if (!acabat) {
            temporitzador->start();
            return;
        }
        // Ended: the timer goes, whatever the callback does with the window.
        acabar();
        std::optional<T> r;
        std::optional<QString> e;
        {
            std::lock_guard bloc(estat->mutex);
            r = std::move(estat->resultat);
            e = std::move(estat->error);
        }
        if (r) {
            if (receptor.en_fet) protegit([&] { receptor.en_fet(std::move(*r)); });
        } else if (receptor.en_error) {
            const QString text = e && !e->trimmed().isEmpty() ? *e : QStringLiteral("Error desconegut");
            protegit([&] { receptor.en_error(text); });
        }
    };
    detall_treball::registrar(temporitzador, consultar);
    QObject::connect(temporitzador, &QObject::destroyed, temporitzador, [temporitzador, pendent] {
        pendent->store(false);
        detall_treball::desregistrar(temporitzador);
    });
    QObject::connect(temporitzador, &QTimer::timeout, temporitzador, consultar);
    temporitzador->start();
    return Treball(std::move(token), std::move(pendent));
}

// For a caller that must answer at once (no event loop to hand over to): runs `feina` on a
// named worker and waits at most `limit_ms` for it. No value when the limit passes (the
// worker then finishes unread); the worker's exception is thrown here, and so is the
// failure to start a thread. Any thread.
template <class T>
std::optional<T> esperar_treball(const QString& nom, int limit_ms, std::function<T()> feina) {
    struct Compartit {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<T> valor;
        std::exception_ptr error;
        bool acabat = false;
    };
    auto c = std::make_shared<Compartit>();
    detall_treball::llancar(nom, [c, feina = std::move(feina)] {
        std::optional<T> v;
        std::exception_ptr e;
        try {
            v.emplace(feina());
        } catch (...) {
            e = std::current_exception();
        }
        std::lock_guard bloc(c->mutex);
        c->valor = std::move(v);
        c->error = e;
        c->acabat = true;
        c->cv.notify_all();
    });
    std::unique_lock bloc(c->mutex);
    if (!c->cv.wait_for(bloc, std::chrono::milliseconds(limit_ms), [&] { return c->acabat; }))
        return std::nullopt;
    if (c->error) std::rethrow_exception(c->error);
    return std::move(c->valor);
}

}  // namespace vardel
