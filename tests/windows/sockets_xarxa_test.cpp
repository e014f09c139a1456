// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>

#include "plataforma/sistema_info.h"
#include "plataforma/sondes_xarxa.h"

using namespace vardel::plataforma;

namespace {

struct Winsock {
    Winsock() {
        WSADATA d{};
        WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~Winsock() { WSACleanup(); }
};

struct Socol {
    SOCKET s;
    explicit Socol(SOCKET x) : s(x) {}
    ~Socol() {
        if (s != INVALID_SOCKET) closesocket(s);
    }
    Socol(const Socol&) = delete;
    Socol& operator=(const Socol&) = delete;
};

std::uint16_t lligar(SOCKET s) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    int mida = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &mida);
    return ntohs(a.sin_port);
}

const SocketXarxa* trobar(const std::vector<SocketXarxa>& llista, bool tcp, std::uint16_t port, const char* estat) {
    const auto it = std::find_if(llista.begin(), llista.end(), [&](const SocketXarxa& s) {
        return s.tcp == tcp && s.local.port == port && s.estat == estat;
    });
    return it == llista.end() ? nullptr : &*it;
}

}  // namespace

TEST(SocketsXarxaWin, LesTaulesDelIpHelperDonenElsSocketsAmbElPropietari) {
    const Winsock ws;
    const Socol escolta(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const std::uint16_t port = lligar(escolta.s);
    ASSERT_NE(port, 0);
    ASSERT_EQ(listen(escolta.s, 4), 0);
    const Socol client(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const std::uint16_t port_client = lligar(client.s);
    sockaddr_in desti{};
    desti.sin_family = AF_INET;
    desti.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    desti.sin_port = htons(port);
    ASSERT_EQ(connect(client.s, reinterpret_cast<sockaddr*>(&desti), sizeof desti), 0);
    const Socol acceptat(accept(escolta.s, nullptr, nullptr));
    const Socol udp(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    const std::uint16_t port_udp = lligar(udp.s);

    const auto r = SistemaInfo::actual().sockets_xarxa();
    ASSERT_TRUE(r.ok()) << r.error;
    const std::uint32_t pid = GetCurrentProcessId();
    // Windows names every socket's owner; Wine may leave it at 0 (none), never another one.
    const auto propietari = [&](const SocketXarxa* s) {
        if (s->pid) {
            EXPECT_EQ(s->pid, pid);
        }
    };

    const SocketXarxa* l = trobar(*r.valor, true, port, "LISTEN");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->local.adreca, "127.0.0.1");
    EXPECT_FALSE(l->remot);
    propietari(l);
    const SocketXarxa* c = trobar(*r.valor, true, port_client, "ESTABLISHED");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->remot);
    EXPECT_EQ(c->remot->adreca, "127.0.0.1");
    EXPECT_EQ(c->remot->port, port);
    propietari(c);
    const SocketXarxa* u = trobar(*r.valor, false, port_udp, "NONE");
    ASSERT_NE(u, nullptr);
    EXPECT_FALSE(u->remot);
    propietari(u);

    const auto nom = SistemaInfo::actual().nom_proces(pid);
    ASSERT_TRUE(nom.ok()) << nom.error;
    EXPECT_EQ(*nom.valor, "vardel_tests_windows.exe");
    EXPECT_EQ(SistemaInfo::actual().nom_proces(4).valor, std::optional<std::string>("System"));
    EXPECT_FALSE(SistemaInfo::actual().nom_proces(0x7FFFFFF0u).ok());

    // The probes against the loopback: a listening port accepts, a closed one does not.
    EXPECT_EQ(connectar_tcp("127.0.0.1", port, std::chrono::milliseconds(2000)), std::nullopt);
    const Socol tancat(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const std::uint16_t lliure = lligar(tancat.s);
    EXPECT_TRUE(connectar_tcp("127.0.0.1", lliure, std::chrono::milliseconds(2000)));
    const ResolucioNom loc = resoldre_nom("localhost", 443);
    ASSERT_FALSE(loc.error) << *loc.error;
    EXPECT_FALSE(loc.adreces.empty());
}

TEST(SondesXarxaWin, EcoIcmpNomesAUnaAdrecaLiteral) {
    EXPECT_EQ(eco_icmp_ipv4("router.local", std::chrono::milliseconds(100)).estat, EcoIcmp::Estat::Error);
    EXPECT_EQ(eco_icmp_ipv4("192.168.1.1 -t", std::chrono::milliseconds(100)).estat, EcoIcmp::Estat::Error);
    const EcoIcmp bucle = eco_icmp_ipv4("127.0.0.1", std::chrono::milliseconds(1000));
    // Wine sends the echo through an ICMP socket the host may refuse; then it says why.
    if (bucle.estat == EcoIcmp::Estat::Error) {
        EXPECT_FALSE(bucle.text.empty());
        GTEST_SKIP() << "l'eco ICMP no es pot enviar aquí: " << bucle.text;
    }
    EXPECT_EQ(bucle.estat, EcoIcmp::Estat::Resposta);
}
