#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "plataforma/fils.h"

// A folder tree walked by several threads, depth first, with a shared stack of folders to
// list. Each walker keeps its own stack and hands part of it over to the shared one when
// another walker waits or the shared one is empty: the oldest folders go, the shallowest
// ones with the most beneath them. The engine lists one folder at a time and says which
// children to walk; the first child given is the first walked.
namespace vardel {

inline constexpr unsigned FACTOR_FILS_RECORREGUT = 4;
inline constexpr unsigned MAXIM_FILS_RECORREGUT = 32;

// The walkers of a walk when the caller names none. On a cold disk a walker mostly waits for
// its listing, and the disk answers several at once: walkers beyond the processors keep more
// listings in flight, while a warm walk loses nothing to the idle ones, which sleep. The
// processors are those the process may run on.
inline int fils_recorregut(int fils) {
    if (fils > 0) return fils;
    return static_cast<int>(std::clamp(plataforma::processadors_disponibles() * FACTOR_FILS_RECORREGUT, 8u,
                                       MAXIM_FILS_RECORREGUT));
}

// `Carpeta` is what a walker is handed for each folder: its path, and whatever the engine
// carries down with it.
template <class Carpeta>
class RecorregutParalLelDe {
public:
    // A new walk from `arrel`, for the walker that calls `treballar` and for the helpers.
    void iniciar(Carpeta arrel) {
        std::lock_guard<std::mutex> bloqueig(mutex_);
        pila_.assign(1, std::move(arrel));
        pila_mida_.store(1, std::memory_order_release);
        pendents_.store(1);
        ++generacio_;
        cv_.notify_all();
    }

    // Walks until every folder of the current walk has been listed: `processar(carpeta,
    // filles)` lists one folder and adds the children to walk to `filles`. Once `aturat()`
    // is true nothing more is listed and what is stacked is dropped. When it returns, no
    // walker is listing anything of this walk.
    template <class Processar, class Aturat>
    void treballar(Processar&& processar, const Aturat& aturat) {
        std::vector<Carpeta> local;
        std::vector<Carpeta> filles;
        for (;;) {
            Carpeta carpeta;
            if (!local.empty()) {
                carpeta = std::move(local.back());
                local.pop_back();
            } else if (!prendre(carpeta)) {
                return;
            }
            if (aturat()) {
                pendents_.fetch_sub(static_cast<long long>(local.size()));
                local.clear();
                acabar_carpeta();
                continue;
            }
            filles.clear();
            processar(carpeta, filles);
            pendents_.fetch_add(static_cast<long long>(filles.size()));
            // Reversed, so that the first child listed is the first walked.
            for (auto it = filles.rbegin(); it != filles.rend(); ++it) local.push_back(std::move(*it));
            cedir(local);
            acabar_carpeta();
        }
    }

    // A helper walker: joins each walk started by `iniciar` until `tancar`.
    template <class Processar, class Aturat>
    void ajudar(Processar&& processar, const Aturat& aturat) {
        long long vista = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> bloqueig(mutex_);
                cv_.wait(bloqueig, [&] { return tancar_ || (generacio_ != vista && pendents_.load() > 0); });
                if (tancar_) return;
                vista = generacio_;
            }
            treballar(processar, aturat);
        }
    }

    // Ends the helpers once they are idle.
    void tancar() {
        {
            std::lock_guard<std::mutex> bloqueig(mutex_);
            tancar_ = true;
        }
        cv_.notify_all();
    }

private:
    void acabar_carpeta() {
        if (pendents_.fetch_sub(1) == 1) {
            std::lock_guard<std::mutex> bloqueig(mutex_);
            cv_.notify_all();
        }
    }

    // Keeps the shared stack from running dry, and feeds the walkers that wait.
    void cedir(std::vector<Carpeta>& local) {
        const int esperen = esperant_.load(std::memory_order_relaxed);
        if (local.size() <= 1 || (esperen == 0 && pila_mida_.load(std::memory_order_relaxed) != 0)) return;
        const size_t n = std::max<size_t>(1, std::min(static_cast<size_t>(esperen), local.size() / 2));
        {
            std::lock_guard<std::mutex> bloqueig(mutex_);
            for (size_t i = 0; i < n; ++i) pila_.push_back(std::move(local[i]));
            pila_mida_.store(pila_.size(), std::memory_order_release);
        }
        local.erase(local.begin(), local.begin() + static_cast<std::ptrdiff_t>(n));
        for (int i = 0; i < esperen && i < static_cast<int>(n); ++i) cv_.notify_one();
    }

    bool treure(Carpeta& carpeta) {
        if (pila_.empty()) return false;
        carpeta = std::move(pila_.back());
        pila_.pop_back();
        pila_mida_.store(pila_.size(), std::memory_order_release);
        return true;
    }

    // A folder from the shared stack; false when the walk is over. A walker spins a little
    // before it sleeps: waking one costs more than listing a folder.
    bool prendre(Carpeta& carpeta) {
        const auto inici = std::chrono::steady_clock::now();
        for (unsigned volta = 0;; ++volta) {
            if (pila_mida_.load(std::memory_order_acquire) > 0) {
                std::lock_guard<std::mutex> bloqueig(mutex_);
                if (treure(carpeta)) return true;
            }
            if (pendents_.load() == 0) return false;
            if ((volta & 63) == 63 &&
                std::chrono::steady_clock::now() - inici > std::chrono::microseconds(300))
                break;
            std::this_thread::yield();
        }
        std::unique_lock<std::mutex> bloqueig(mutex_);
        esperant_.fetch_add(1);
        cv_.wait(bloqueig, [&] { return !pila_.empty() || pendents_.load() == 0 || tancar_; });
        esperant_.fetch_sub(1);
        if (tancar_) return false;
        return treure(carpeta);
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Carpeta> pila_;
    std::atomic<size_t> pila_mida_{0};
    // Folders pushed and not yet listed (or dropped).
    std::atomic<long long> pendents_{0};
    std::atomic<int> esperant_{0};
    long long generacio_ = 0;
    bool tancar_ = false;
};

using RecorregutParalLel = RecorregutParalLelDe<std::string>;

struct ParellHash {
    size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const noexcept {
        return std::hash<std::uint64_t>()(p.first * 0x9E3779B97F4A7C15ULL ^ p.second);
    }
};
using ConjuntIdentitats = std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, ParellHash>;

// The identities of the files counted, in parts of their own lock: Windows' listing gives no
// link count, so every file of a walk there is checked, by every walker at once.
class IdentitatsRepartides {
public:
    // False when (dispositiu, identitat) was already in.
    bool afegir(std::uint64_t dispositiu, std::uint64_t identitat) {
        const std::pair<std::uint64_t, std::uint64_t> clau{dispositiu, identitat};
        Part& part = parts_[ParellHash()(clau) % PARTS];
        std::lock_guard<std::mutex> bloqueig(part.mutex);
        return part.conjunt.insert(clau).second;
    }

private:
    static constexpr std::size_t PARTS = 64;
    struct Part {
        std::mutex mutex;
        ConjuntIdentitats conjunt;
    };
    std::array<Part, PARTS> parts_;
};

}  // namespace vardel
