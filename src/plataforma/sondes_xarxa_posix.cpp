/*
 * Resolves names and tries TCP connections through the POSIX socket calls, while the ICMP echo
 * just answers with a fixed error. The two working probes share no state: each builds its own
 * address list with getaddrinfo and frees it. The connection runs on a non-blocking socket so that
 * poll can bound the wait.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "plataforma/sondes_xarxa.h"

namespace vardel::plataforma {

EcoIcmp eco_icmp_ipv4(const std::string&, std::chrono::milliseconds) {
    return {EcoIcmp::Estat::Error, "L'eco ICMP només està disponible a Windows."};
}

ResolucioNom resoldre_nom(const std::string& nom, std::uint16_t port) {
    ResolucioNom r;
    addrinfo pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    addrinfo* llista = nullptr;
    const int codi = ::getaddrinfo(nom.c_str(), std::to_string(port).c_str(), &pista, &llista);
    if (codi != 0) {
        // EAI_SYSTEM means that the real cause is in errno; the other codes have their own texts.
        r.error = codi == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(codi);
        return r;
    }
    for (const addrinfo* a = llista; a != nullptr; a = a->ai_next) {
        char text[NI_MAXHOST] = {};
        // NI_NUMERICHOST turns the address into digits without a reverse lookup. An entry that
        // cannot be converted is left out.
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        if (std::find(r.adreces.begin(), r.adreces.end(), text) == r.adreces.end()) r.adreces.emplace_back(text);
    }
    ::freeaddrinfo(llista);
    return r;
}

std::optional<std::string> connectar_tcp(const std::string& adreca, std::uint16_t port,
                                         std::chrono::milliseconds limit) {
    addrinfo pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    // Accepts only a numeric address, so no name lookup can add to the time limit.
    pista.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* a = nullptr;
    const int codi = ::getaddrinfo(adreca.c_str(), std::to_string(port).c_str(), &pista, &a);
    if (codi != 0) return std::string(::gai_strerror(codi));
    const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        ::freeaddrinfo(a);
        return std::string(std::strerror(errno));
    }
    std::optional<std::string> error;
    // connect may succeed at once; `error` then stays empty, which means connected.
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = std::strerror(errno);
        } else {
            pollfd p{fd, POLLOUT, 0};
            // A negative limit becomes 0, a single check, because poll would take a negative value
            // as waiting without end.
            const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, limit.count())));
            int e = 0;
            socklen_t mida = sizeof e;
            if (n == 0) {
                error = std::strerror(ETIMEDOUT);
            } else if (n < 0) {
                error = std::strerror(errno);
            } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &mida) != 0 || e != 0) {
                error = std::strerror(e != 0 ? e : errno);
            }
        }
    }
    ::close(fd);
    ::freeaddrinfo(a);
    return error;
}

}  // namespace vardel::plataforma
