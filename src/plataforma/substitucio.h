#pragma once

#include <atomic>

namespace vardel::plataforma {

// Each facility is a class with virtual members whose base implementation is the real
// operating system. `Facilitat<T>::actual()` gives the one in force; a test installs a
// fake for its own scope with `Substitucio<T>`. Installing is not meant to race with
// callers: install before starting the code under test, remove after it ended.
template <class T>
class Facilitat {
public:
    virtual ~Facilitat() = default;

    static T& actual() {
        T* fals = instal_lada().load(std::memory_order_acquire);
        if (fals != nullptr) return *fals;
        static T real;
        return real;
    }

    static T* instal_lar(T* nova) { return instal_lada().exchange(nova, std::memory_order_acq_rel); }

private:
    static std::atomic<T*>& instal_lada() {
        static std::atomic<T*> punter{nullptr};
        return punter;
    }
};

template <class T>
class Substitucio {
public:
    explicit Substitucio(T& fals) : anterior_(T::instal_lar(&fals)) {}
    ~Substitucio() { T::instal_lar(anterior_); }
    Substitucio(const Substitucio&) = delete;
    Substitucio& operator=(const Substitucio&) = delete;

private:
    T* anterior_;
};

}  // namespace vardel::plataforma
