#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The short probes of a connection test: one ICMP echo, one name resolution, one TCP
// connection closed at once without sending anything. Blocking; any thread; never throw.
// Texts are the system's own (UTF-8).
namespace vardel::plataforma {

struct EcoIcmp {
    enum class Estat {
        Resposta,       // the pinged address itself answered the echo
        SenseResposta,  // nothing came back in time
        AltraResposta,  // someone else answered (a router saying the host is unreachable)
        Error,          // the echo could not be sent; `text` says why
    };
    Estat estat = Estat::Error;
    std::string text;  // the system's status text for AltraResposta and Error
};

// `ipv4` is a dotted literal; anything else is an Error without sending. Windows only
// (IcmpSendEcho): elsewhere an Error.
EcoIcmp eco_icmp_ipv4(const std::string& ipv4, std::chrono::milliseconds espera);

struct ResolucioNom {
    std::vector<std::string> adreces;  // in the resolver's order, each once
    std::optional<std::string> error;  // the resolver's message when it failed
};

// The system resolver, any family, stream sockets, for `port`.
ResolucioNom resoldre_nom(const std::string& nom, std::uint16_t port);

// A TCP connection to a numeric address, given up after `limit`; the error text, or none
// once connected (and closed).
std::optional<std::string> connectar_tcp(const std::string& adreca, std::uint16_t port,
                                         std::chrono::milliseconds limit);

}  // namespace vardel::plataforma
