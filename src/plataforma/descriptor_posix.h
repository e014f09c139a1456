#pragma once

// Internal to the POSIX forms: the owner of a file descriptor.

#include <unistd.h>

#include <utility>

namespace vardel::plataforma {

// Closes its descriptor on destruction; -1 is none.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& altre) noexcept : fd_(std::exchange(altre.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& altre) noexcept {
        if (this != &altre) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(altre.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }

    int get() const { return fd_; }
    // Hands the descriptor over: no longer closed here.
    int soltar() { return std::exchange(fd_, -1); }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace vardel::plataforma
