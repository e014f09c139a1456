#pragma once

// Internal to the Win32 forms: the owners of a kernel HANDLE and of a folder search.

#include <windows.h>

#include <utility>

namespace vardel::plataforma::win {

// Closes its handle on destruction. Both null and INVALID_HANDLE_VALUE mean "none", since
// Win32 calls use one or the other for failure.
class Maneta {
public:
    Maneta() = default;
    explicit Maneta(HANDLE h) : h_(h) {}
    Maneta(Maneta&& altra) noexcept : h_(std::exchange(altra.h_, nullptr)) {}
    Maneta& operator=(Maneta&& altra) noexcept {
        if (this != &altra) reiniciar(std::exchange(altra.h_, nullptr));
        return *this;
    }
    Maneta(const Maneta&) = delete;
    Maneta& operator=(const Maneta&) = delete;
    ~Maneta() { reiniciar(); }

    HANDLE get() const { return h_; }
    bool valida() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return valida(); }

    void reiniciar(HANDLE nova = nullptr) {
        if (valida()) CloseHandle(h_);
        h_ = nova;
    }

private:
    HANDLE h_ = nullptr;
};

// A FindFirstFile search, which FindClose ends (not CloseHandle); INVALID_HANDLE_VALUE when
// it failed.
class CercaFitxers {
public:
    explicit CercaFitxers(HANDLE h) : h_(h) {}
    CercaFitxers(const CercaFitxers&) = delete;
    CercaFitxers& operator=(const CercaFitxers&) = delete;
    ~CercaFitxers() {
        if (valida()) FindClose(h_);
    }

    HANDLE get() const { return h_; }
    bool valida() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

}  // namespace vardel::plataforma::win
