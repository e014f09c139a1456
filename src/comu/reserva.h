#pragma once
#include <memory>
#include <mutex>
#include <vector>

namespace vardel {

// Objects too costly to build per call that one thread at a time may use (compiled regular
// expressions): a caller borrows one, and it goes back when the loan ends. In place of
// thread_local, whose destructors MinGW runs after the thread's storage is freed.
template <class T>
class Reserva {
public:
    class Prestec {
    public:
        Prestec(Reserva& r, std::unique_ptr<T> o) : reserva_(&r), objecte_(std::move(o)) {}
        Prestec(Prestec&&) = default;
        Prestec(const Prestec&) = delete;
        Prestec& operator=(const Prestec&) = delete;
        Prestec& operator=(Prestec&&) = delete;
        ~Prestec() {
            if (objecte_) reserva_->tornar(std::move(objecte_));
        }
        T& operator*() const { return *objecte_; }
        T* operator->() const { return objecte_.get(); }

    private:
        Reserva* reserva_;
        std::unique_ptr<T> objecte_;
    };

    Prestec prendre() {
        {
            std::lock_guard bloc(mutex_);
            if (!lliures_.empty()) {
                std::unique_ptr<T> o = std::move(lliures_.back());
                lliures_.pop_back();
                return Prestec(*this, std::move(o));
            }
        }
        return Prestec(*this, std::make_unique<T>());
    }

private:
    void tornar(std::unique_ptr<T> o) {
        std::lock_guard bloc(mutex_);
        lliures_.push_back(std::move(o));
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> lliures_;
};

}  // namespace vardel
