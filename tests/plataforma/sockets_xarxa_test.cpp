#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "plataforma/sistema_info.h"
#include "plataforma/sondes_xarxa.h"
#include "suport/sockets_bucle.h"

using namespace vardel::plataforma;

namespace {

struct Socol {
    int fd = -1;
    explicit Socol(int f) : fd(f) {}
    ~Socol() {
        if (fd >= 0) ::close(fd);
    }
    Socol(const Socol&) = delete;
    Socol& operator=(const Socol&) = delete;
};

const SocketXarxa* trobar(const std::vector<SocketXarxa>& llista, bool tcp, std::uint16_t port_local,
                          const std::string& estat) {
    const auto it = std::find_if(llista.begin(), llista.end(), [&](const SocketXarxa& s) {
        return s.tcp == tcp && s.local.port == port_local && s.estat == estat;
    });
    return it == llista.end() ? nullptr : &*it;
}

}  // namespace

TEST(SocketsXarxa, TrobaElsSocketsQueObreLaProvaAmbElSeuPropietari) {
    const auto pid = static_cast<std::uint32_t>(::getpid());
    for (const int familia : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(familia == AF_INET ? "IPv4" : "IPv6");
        const Socol escolta(::socket(familia, SOCK_STREAM, 0));
        const std::uint16_t port = vardel::proves::lligar_bucle(escolta.fd, familia);
        ASSERT_NE(port, 0) << std::strerror(errno);
        ASSERT_EQ(::listen(escolta.fd, 4), 0);
        const Socol client(::socket(familia, SOCK_STREAM, 0));
        const std::uint16_t port_client = vardel::proves::lligar_bucle(client.fd, familia);
        sockaddr_storage desti{};
        socklen_t mida = sizeof desti;
        ::getsockname(escolta.fd, reinterpret_cast<sockaddr*>(&desti), &mida);
        ASSERT_EQ(::connect(client.fd, reinterpret_cast<sockaddr*>(&desti), mida), 0);
        const Socol acceptat(::accept(escolta.fd, nullptr, nullptr));
        const Socol udp(::socket(familia, SOCK_DGRAM, 0));
        const std::uint16_t port_udp = vardel::proves::lligar_bucle(udp.fd, familia);
        ASSERT_NE(port_udp, 0);

        const auto r = SistemaInfo::actual().sockets_xarxa();
        ASSERT_TRUE(r.ok()) << r.error;
        const std::string bucle = familia == AF_INET ? "127.0.0.1" : "::1";

        const SocketXarxa* l = trobar(*r.valor, true, port, "LISTEN");
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->local.adreca, bucle);
        EXPECT_FALSE(l->remot);
        EXPECT_EQ(l->pid, pid);
        EXPECT_EQ(l->ipv6, familia == AF_INET6);

        const SocketXarxa* c = trobar(*r.valor, true, port_client, "ESTABLISHED");
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->remot);
        EXPECT_EQ(c->remot->adreca, bucle);
        EXPECT_EQ(c->remot->port, port);
        EXPECT_EQ(c->pid, pid);

        const SocketXarxa* a = trobar(*r.valor, true, port, "ESTABLISHED");
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->remot);
        EXPECT_EQ(a->remot->port, port_client);
        EXPECT_EQ(a->pid, pid);

        const SocketXarxa* u = trobar(*r.valor, false, port_udp, "NONE");
        ASSERT_NE(u, nullptr);
        EXPECT_FALSE(u->remot);
        EXPECT_EQ(u->pid, pid);
    }
}

TEST(SocketsXarxa, NomDelProcesIUnProcesQueNoHiEs) {
    std::ifstream comm("/proc/self/comm");
    std::string esperat;
    std::getline(comm, esperat);
    const auto nom = SistemaInfo::actual().nom_proces(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(nom.ok()) << nom.error;
    EXPECT_EQ(*nom.valor, esperat);
    const auto cap = SistemaInfo::actual().nom_proces(0x7FFFFFF0u);
    EXPECT_FALSE(cap.ok());
    EXPECT_FALSE(cap.error.empty());
}

TEST(SondesXarxa, TcpIResolucioContraElBucleLocal) {
    const Socol escolta(::socket(AF_INET, SOCK_STREAM, 0));
    const std::uint16_t port = vardel::proves::lligar_bucle(escolta.fd, AF_INET);
    ASSERT_EQ(::listen(escolta.fd, 1), 0);
    EXPECT_EQ(connectar_tcp("127.0.0.1", port, std::chrono::milliseconds(2000)), std::nullopt);
    {
        const Socol tancat(::socket(AF_INET, SOCK_STREAM, 0));
        const std::uint16_t lliure = vardel::proves::lligar_bucle(tancat.fd, AF_INET);
        const auto error = connectar_tcp("127.0.0.1", lliure, std::chrono::milliseconds(2000));
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->empty());
    }
    EXPECT_TRUE(connectar_tcp("no és una adreça", 443, std::chrono::milliseconds(10)));

    const ResolucioNom r = resoldre_nom("localhost", 443);
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_FALSE(r.adreces.empty());
    for (std::size_t i = 0; i < r.adreces.size(); ++i)
        EXPECT_EQ(std::count(r.adreces.begin(), r.adreces.end(), r.adreces[i]), 1);
}
