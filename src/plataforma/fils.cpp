/*
 * Thread-handle operations that need no system call: a non-null core means joinable, so a move
 * leaves its source free to be destroyed or assigned.
 */
#include "plataforma/fils.h"

#include <exception>
#include <utility>

namespace vardel::plataforma {

Fil::Fil() noexcept = default;

Fil::Fil(Fil&& altre) noexcept = default;

Fil& Fil::operator=(Fil&& altre) noexcept {
    if (joinable()) std::terminate();
    nucli_ = std::move(altre.nucli_);
    return *this;
}

Fil::~Fil() {
    if (joinable()) std::terminate();
}

bool Fil::joinable() const noexcept {
    return nucli_ != nullptr;
}

}  // namespace vardel::plataforma
