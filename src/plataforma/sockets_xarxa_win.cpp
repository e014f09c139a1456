// The sockets from the IP helper's extended tables, which carry each socket's owner.
// The Windows headers must come in this order.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <cstring>
#include <vector>

#include "plataforma/maneta_win.h"
#include "plataforma/sistema_info.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

// Uses the same words as the Linux side although the numbers behind them differ; DELETE_TCB
// appears only here. A value outside the list gives an empty string.
const char* estat_tcp(DWORD estat) {
    switch (estat) {
        case MIB_TCP_STATE_CLOSED: return "CLOSE";
        case MIB_TCP_STATE_LISTEN: return "LISTEN";
        case MIB_TCP_STATE_SYN_SENT: return "SYN_SENT";
        case MIB_TCP_STATE_SYN_RCVD: return "SYN_RECV";
        case MIB_TCP_STATE_ESTAB: return "ESTABLISHED";
        case MIB_TCP_STATE_FIN_WAIT1: return "FIN_WAIT1";
        case MIB_TCP_STATE_FIN_WAIT2: return "FIN_WAIT2";
        case MIB_TCP_STATE_CLOSE_WAIT: return "CLOSE_WAIT";
        case MIB_TCP_STATE_CLOSING: return "CLOSING";
        case MIB_TCP_STATE_LAST_ACK: return "LAST_ACK";
        case MIB_TCP_STATE_TIME_WAIT: return "TIME_WAIT";
        case MIB_TCP_STATE_DELETE_TCB: return "DELETE_TCB";
        default: return "";
    }
}

// The table holds the address in network byte order already, so it goes into in_addr without a
// swap.
std::string text_ipv4(DWORD adreca) {
    in_addr a{};
    a.S_un.S_addr = adreca;
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &a, text, sizeof text) != nullptr ? std::string(text) : std::string();
}

// Copies the 16 raw bytes into a real in6_addr, so the row's byte array need not be aligned as
// one.
std::string text_ipv6(const UCHAR* adreca) {
    in6_addr a{};
    memcpy(&a, adreca, sizeof a);
    char text[INET6_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET6, &a, text, sizeof text) != nullptr ? std::string(text) : std::string();
}

// True for the unspecified address "::", the IPv6 counterpart of comparing an IPv4 address with 0.
bool buida_ipv6(const UCHAR* a) {
    for (int i = 0; i < 16; ++i) {
        if (a[i] != 0) return false;
    }
    return true;
}

// Only the low 16 bits hold the port, in network order; the upper half may hold anything and is
// masked off. Port 443 is stored as 0xBB01 and comes out as 443.
std::uint16_t port(DWORD valor) {
    return ntohs(static_cast<u_short>(valor & 0xFFFF));
}

// One table, grown while the system says it needs more room.
template <class F>
bool taula(F llegir, std::vector<unsigned char>& memoria, std::string& error, const char* nom) {
    // With an empty buffer the size is 0 and the first call passes null, which serves to ask how
    // much room is needed.
    DWORD mida = static_cast<DWORD>(memoria.size());
    // The table can grow between being measured and being read, so the call is repeated, but at
    // most eight times, so that a busy system cannot hold the caller here forever.
    for (int intent = 0; intent < 8; ++intent) {
        const DWORD codi = llegir(memoria.empty() ? nullptr : memoria.data(), &mida);
        if (codi == NO_ERROR) return true;
        // Any code other than "too small" would not be cured by more room, so it ends the attempts
        // at once.
        if (codi != ERROR_INSUFFICIENT_BUFFER) {
            error = std::string(nom) + ": " + win::text_error(codi);
            return false;
        }
        // The extra 4096 bytes leave room for rows added before the next call: a request for 10000
        // bytes makes a buffer of 14096. `mida` must then state the new size, since the call reads
        // it as the capacity.
        memoria.resize(static_cast<std::size_t>(mida) + 4096);
        mida = static_cast<DWORD>(memoria.size());
    }
    error = std::string(nom) + ": la taula canvia massa de pressa";
    return false;
}

// A row with owner 0 has no process to name, so the pid is left absent instead of being shown as
// 0.
std::optional<std::uint32_t> propietari(DWORD pid) {
    if (pid == 0) return std::nullopt;
    return static_cast<std::uint32_t>(pid);
}

// A TCP row; the remote end counts only for a socket that is not listening and has one.
SocketXarxa socket_tcp(bool ipv6, std::string local, DWORD port_local, std::string remot, bool remot_buit,
                       DWORD port_remot, DWORD estat, DWORD pid) {
    SocketXarxa s;
    s.ipv6 = ipv6;
    s.local = {std::move(local), port(port_local)};
    s.estat = estat_tcp(estat);
    if ((!remot_buit || port(port_remot) != 0) && estat != MIB_TCP_STATE_LISTEN)
        s.remot = ExtremSocket{std::move(remot), port(port_remot)};
    s.pid = propietari(pid);
    return s;
}

// The UDP table has neither state nor remote end, so the state is the fixed "NONE" and `remot` is
// not touched.
SocketXarxa socket_udp(bool ipv6, std::string local, DWORD port_local, DWORD pid) {
    SocketXarxa s;
    s.tcp = false;
    s.ipv6 = ipv6;
    s.local = {std::move(local), port(port_local)};
    s.estat = "NONE";
    s.pid = propietari(pid);
    return s;
}

// Reads one owner table of `Taula` rows and adds each row as `fila` makes it.
template <class Taula, class F, class Fila>
bool afegir_taula(F llegir, const char* nom, std::vector<SocketXarxa>& llista, std::string& error, Fila fila) {
    // The buffer lives only during this call; `fila` has to build a socket that keeps no pointer
    // into the row.
    std::vector<unsigned char> m;
    if (!taula(llegir, m, error, nom)) return false;
    // The table starts with its row count and the rows follow it, so the bytes are read in place
    // as a `Taula`.
    const auto* t = reinterpret_cast<const Taula*>(m.data());
    for (DWORD i = 0; i < t->dwNumEntries; ++i) llista.push_back(fila(t->table[i]));
    return true;
}

}  // namespace

// Reads four tables in turn, TCP then UDP and IPv4 before IPv6 in each, into one list. The &&
// chain stops at the first table that fails, and the rows read until then are not returned.
LecturaSistema<std::vector<SocketXarxa>> SistemaInfo::sockets_xarxa() const {
    LecturaSistema<std::vector<SocketXarxa>> r;
    std::vector<SocketXarxa> llista;
    // The outer lambda fixes the address family and returns a reader with the (buffer, size) shape
    // that `taula` calls. The family is captured by value because the parameter is gone by the
    // time the reader runs.
    const auto tcp = [](ULONG familia) {
        return [familia](void* t, DWORD* mida) {
            // This table class covers listening sockets as well as connections. The result is the
            // error code itself, so GetLastError is not consulted; FALSE asks for no sorting.
            return GetExtendedTcpTable(t, mida, FALSE, familia, TCP_TABLE_OWNER_PID_ALL, 0);
        };
    };
    const auto udp = [](ULONG familia) {
        return [familia](void* t, DWORD* mida) {
            return GetExtendedUdpTable(t, mida, FALSE, familia, UDP_TABLE_OWNER_PID, 0);
        };
    };
    const bool ok =
        afegir_taula<MIB_TCPTABLE_OWNER_PID>(tcp(AF_INET), "GetExtendedTcpTable", llista, r.error,
                                             [](const MIB_TCPROW_OWNER_PID& f) {
                                                 // An all-zero IPv4 address is 0 in either byte
                                                 // order, so the test for an empty remote end needs
                                                 // no conversion.
                                                 return socket_tcp(false, text_ipv4(f.dwLocalAddr), f.dwLocalPort,
                                                                   text_ipv4(f.dwRemoteAddr), f.dwRemoteAddr == 0,
                                                                   f.dwRemotePort, f.dwState, f.dwOwningPid);
                                             }) &&
        afegir_taula<MIB_TCP6TABLE_OWNER_PID>(tcp(AF_INET6), "GetExtendedTcpTable", llista, r.error,
                                              [](const MIB_TCP6ROW_OWNER_PID& f) {
                                                  return socket_tcp(true, text_ipv6(f.ucLocalAddr), f.dwLocalPort,
                                                                    text_ipv6(f.ucRemoteAddr),
                                                                    buida_ipv6(f.ucRemoteAddr), f.dwRemotePort,
                                                                    f.dwState, f.dwOwningPid);
                                              }) &&
        afegir_taula<MIB_UDPTABLE_OWNER_PID>(udp(AF_INET), "GetExtendedUdpTable", llista, r.error,
                                             [](const MIB_UDPROW_OWNER_PID& f) {
                                                 return socket_udp(false, text_ipv4(f.dwLocalAddr), f.dwLocalPort,
                                                                   f.dwOwningPid);
                                             }) &&
        afegir_taula<MIB_UDP6TABLE_OWNER_PID>(udp(AF_INET6), "GetExtendedUdpTable", llista, r.error,
                                              [](const MIB_UDP6ROW_OWNER_PID& f) {
                                                  return socket_udp(true, text_ipv6(f.ucLocalAddr), f.dwLocalPort,
                                                                    f.dwOwningPid);
                                              });
    if (ok) r.valor = std::move(llista);
    return r;
}

// Gives the file name of the process's executable, extension included, and not its whole path.
LecturaSistema<std::string> SistemaInfo::nom_proces(std::uint32_t pid) const {
    LecturaSistema<std::string> r;
    // The kernel's own process cannot be opened by anyone.
    if (pid == 4) {
        r.valor = "System";
        return r;
    }
    // The limited query right is all that the image name needs, and it is granted for more
    // processes than the full query right.
    const win::Maneta proces(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!proces) {
        r.error = "OpenProcess: " + win::text_error(GetLastError());
        return r;
    }
    // Sized for the longest path Windows allows, about 32767 characters, so no retry with a larger
    // buffer is needed.
    std::wstring ruta(32768, L'\0');
    DWORD mida = static_cast<DWORD>(ruta.size());
    // `mida` goes in as the capacity and comes back as the length written without the terminator,
    // which is what the resize below relies on.
    if (!QueryFullProcessImageNameW(proces.get(), 0, ruta.data(), &mida)) {
        r.error = "QueryFullProcessImageNameW: " + win::text_error(GetLastError());
        return r;
    }
    ruta.resize(mida);
    // In C:\Windows\explorer.exe the last separator is at index 10, so the name starts at 11. A
    // path without a separator is taken whole.
    const auto barra = ruta.find_last_of(L"\\/");
    const std::string nom = win::a_utf8(barra == std::wstring::npos ? ruta : ruta.substr(barra + 1));
    // A path that ends in a separator would leave nothing after it; that is reported as an error
    // and not as an empty name.
    if (nom.empty()) {
        r.error = "QueryFullProcessImageNameW: buit";
        return r;
    }
    r.valor = nom;
    return r;
}

}  // namespace vardel::plataforma
