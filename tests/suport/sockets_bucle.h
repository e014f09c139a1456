#pragma once

// Sockets on the loopback for the tests and the bench that list this process's own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace vardel::proves {

// Binds `fd` to the loopback of `familia` (AF_INET or AF_INET6) at a free port; gives the
// port, 0 when it could not.
inline std::uint16_t lligar_bucle(int fd, int familia) {
    sockaddr_storage a{};
    socklen_t mida = 0;
    if (familia == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mida = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        mida = sizeof *v6;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), mida) != 0) return 0;
    mida = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &mida);
    return ntohs(familia == AF_INET ? reinterpret_cast<sockaddr_in*>(&a)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
}

}  // namespace vardel::proves
