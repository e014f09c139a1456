// The Windows headers must come in this order.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <algorithm>
#include <mutex>

#include "plataforma/sondes_xarxa.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

// Winsock stays started for the life of the process once a probe needed it.
std::optional<std::string> winsock() {
    // call_once makes probes on several threads wait for a single start. Its result is kept, so a
    // failed start is not tried again and later probes get the same error.
    static std::once_flag una;
    static int codi = 0;
    std::call_once(una, [] {
        WSADATA dades{};
        codi = WSAStartup(MAKEWORD(2, 2), &dades);
    });
    // WSAStartup returns its error code directly, so the text comes from the stored value and not
    // from a last-error call.
    if (codi != 0) return "WSAStartup: " + win::text_error(static_cast<DWORD>(codi));
    return std::nullopt;
}

// Closes the socket on every way out of connectar_tcp. SOCKET is unsigned, so failure is told by
// INVALID_SOCKET and not by a negative value.
class SocolWin {
public:
    explicit SocolWin(SOCKET s) : s_(s) {}
    ~SocolWin() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
    }
    SocolWin(const SocolWin&) = delete;
    SocolWin& operator=(const SocolWin&) = delete;
    SOCKET get() const { return s_; }

private:
    SOCKET s_;
};

}  // namespace

// Sends one echo and sorts the outcome by reply count, status and sender. Only a successful status
// from the pinged address itself counts as Resposta.
EcoIcmp eco_icmp_ipv4(const std::string& ipv4, std::chrono::milliseconds espera) {
    in_addr desti{};
    if (inet_pton(AF_INET, ipv4.c_str(), &desti) != 1) return {EcoIcmp::Estat::Error, "adreça IPv4 no vàlida"};
    const HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE) return {EcoIcmp::Estat::Error, "IcmpCreateFile: " + win::text_error(GetLastError())};
    char dades[32] = "Vardel";
    // Room for one reply, its data and an ICMP error's own payload.
    std::vector<unsigned char> resposta(sizeof(ICMP_ECHO_REPLY) + sizeof dades + 8 + 64);
    // Keeps the wait between 1 ms and one minute: 0 or a negative value becomes 1, and 90000
    // becomes 60000.
    const DWORD ms = static_cast<DWORD>(std::clamp<long long>(espera.count(), 1, 60000));
    const DWORD n = IcmpSendEcho(icmp, desti.S_un.S_addr, dades, sizeof dades, nullptr, resposta.data(),
                                 static_cast<DWORD>(resposta.size()), ms);
    // Must be read before the handle is closed, since that call may overwrite the last error.
    const DWORD error = GetLastError();
    IcmpCloseHandle(icmp);
    // The return value is the number of replies. With none, the saved error separates a plain
    // timeout from an echo that could not be sent.
    if (n == 0) {
        if (error == IP_REQ_TIMED_OUT || error == WAIT_TIMEOUT) return {EcoIcmp::Estat::SenseResposta, {}};
        return {EcoIcmp::Estat::Error, "IcmpSendEcho: " + win::text_error(error)};
    }
    const auto* r = reinterpret_cast<const ICMP_ECHO_REPLY*>(resposta.data());
    if (r->Status == IP_SUCCESS && r->Address == desti.S_un.S_addr) return {EcoIcmp::Estat::Resposta, {}};
    // A timeout may also come as the status of a stored reply; it counts as silence too.
    if (r->Status == IP_REQ_TIMED_OUT) return {EcoIcmp::Estat::SenseResposta, {}};
    in_addr qui{};
    qui.S_un.S_addr = r->Address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &qui, text, sizeof text);
    return {EcoIcmp::Estat::AltraResposta, std::string(text) + ": estat ICMP " + std::to_string(r->Status)};
}

ResolucioNom resoldre_nom(const std::string& nom, std::uint16_t port) {
    ResolucioNom r;
    // The resolver calls below fail unless Winsock has been started.
    if (auto e = winsock()) {
        r.error = *e;
        return r;
    }
    ADDRINFOW pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    ADDRINFOW* llista = nullptr;
    // The wide call is used so that names with non-ASCII letters do not depend on the system code
    // page; text is converted from UTF-8 here and back below.
    const int codi = GetAddrInfoW(win::a_utf16(nom).c_str(), std::to_wstring(port).c_str(), &pista, &llista);
    if (codi != 0) {
        r.error = win::text_error(static_cast<DWORD>(codi));
        return r;
    }
    for (const ADDRINFOW* a = llista; a != nullptr; a = a->ai_next) {
        wchar_t text[NI_MAXHOST] = {};
        // Asks for the address in digits, without a reverse lookup; an entry that cannot be
        // converted is skipped.
        if (GetNameInfoW(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), text, NI_MAXHOST, nullptr, 0,
                         NI_NUMERICHOST) != 0)
            continue;
        const std::string adreca = win::a_utf8(text);
        // The search keeps the first of equal addresses, and with it the resolver's order.
        if (std::find(r.adreces.begin(), r.adreces.end(), adreca) == r.adreces.end()) r.adreces.push_back(adreca);
    }
    FreeAddrInfoW(llista);
    return r;
}

std::optional<std::string> connectar_tcp(const std::string& adreca, std::uint16_t port,
                                         std::chrono::milliseconds limit) {
    if (auto e = winsock()) return e;
    ADDRINFOW pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    // Only a numeric address passes, so the time limit is not preceded by a name lookup.
    pista.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    ADDRINFOW* a = nullptr;
    const int codi = GetAddrInfoW(win::a_utf16(adreca).c_str(), std::to_wstring(port).c_str(), &pista, &a);
    if (codi != 0) return win::text_error(static_cast<DWORD>(codi));
    // The flag keeps child processes started meanwhile from inheriting the socket and holding the
    // connection open.
    const SocolWin s(WSASocketW(a->ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (s.get() == INVALID_SOCKET) {
        FreeAddrInfoW(a);
        return win::text_error(static_cast<DWORD>(WSAGetLastError()));
    }
    // In blocking mode connect would wait for the system's own timeout; without blocking it
    // returns at once and select applies `limit`.
    u_long sense_bloqueig = 1;
    ioctlsocket(s.get(), FIONBIO, &sense_bloqueig);
    std::optional<std::string> error;
    if (connect(s.get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
        const int e = WSAGetLastError();
        // WSAEWOULDBLOCK means that the attempt is under way; any other code is a final failure.
        if (e != WSAEWOULDBLOCK) {
            error = win::text_error(static_cast<DWORD>(e));
        } else {
            fd_set escriure, fallada;
            FD_ZERO(&escriure);
            FD_ZERO(&fallada);
            FD_SET(s.get(), &escriure);
            // Windows reports a failed connection in the exception set and a successful one in the
            // write set, so both are watched.
            FD_SET(s.get(), &fallada);
            const long long ms = std::max<long long>(0, limit.count());
            // Splits the limit into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs. A
            // negative limit was raised to 0, which makes select check once.
            timeval t{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
            // Windows ignores the first argument, so 0 will do.
            const int n = select(0, nullptr, &escriure, &fallada, &t);
            if (n == 0) {
                error = win::text_error(WSAETIMEDOUT);
            } else if (n < 0) {
                error = win::text_error(static_cast<DWORD>(WSAGetLastError()));
            } else if (FD_ISSET(s.get(), &fallada)) {
                int so = 0;
                int mida = sizeof so;
                getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so), &mida);
                // If SO_ERROR yields 0, the failure is still reported, as a refused connection,
                // and not with the text for success.
                error = win::text_error(static_cast<DWORD>(so != 0 ? so : WSAECONNREFUSED));
            }
        }
    }
    // The address list is no longer needed once connect and select are done; the socket itself is
    // closed by `s` on return.
    FreeAddrInfoW(a);
    return error;
}

}  // namespace vardel::plataforma
