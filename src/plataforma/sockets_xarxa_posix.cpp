// The sockets from the kernel's socket diagnostics (one netlink dump per family and
// protocol) and their owners from each process's descriptors, as ss does.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "plataforma/sistema_info.h"

namespace vardel::plataforma {

namespace {

// Owns one descriptor and closes it when the scope ends, so the early returns in bolcar and
// nom_proces need no cleanup of their own. A negative value stands for a failed open and is left
// alone.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Copying is barred because two owners would close the same number twice, and the second close
    // could hit a descriptor opened in between.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The kernel's TCP state numbers (include/net/tcp_states.h).
const char* estat_tcp(unsigned estat) {
    switch (estat) {
        case 1: return "ESTABLISHED";
        case 2: return "SYN_SENT";
        case 3: return "SYN_RECV";
        case 4: return "FIN_WAIT1";
        case 5: return "FIN_WAIT2";
        case 6: return "TIME_WAIT";
        case 7: return "CLOSE";
        case 8: return "CLOSE_WAIT";
        case 9: return "LAST_ACK";
        case 10: return "LISTEN";
        case 11: return "CLOSING";
        case 12: return "SYN_RECV";  // a request socket not yet accepted
        default: return "";
    }
}

// Reads one 32-bit word for AF_INET and four for AF_INET6, in network byte order as the kernel
// delivers them. A family that inet_ntop does not know gives an empty string.
std::string text_adreca(int familia, const std::uint32_t* a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(familia, a, text, sizeof text) == nullptr) return {};
    return text;
}

// For IPv4 only the first word belongs to the address, so the other three are not looked at. For
// IPv6 the OR is zero only when all four words are.
bool adreca_buida(int familia, const std::uint32_t* a) {
    return familia == AF_INET ? a[0] == 0 : (a[0] | a[1] | a[2] | a[3]) == 0;
}

// Keeps the inode beside the socket until sockets_xarxa has matched it to a process; the inode is
// dropped when the result is built.
struct SocketAmbInode {
    SocketXarxa socket;
    unsigned inode = 0;
};

// One dump of `familia` and `protocol`; false with `error` set when the kernel refuses it.
bool bolcar(int familia, int protocol, std::vector<SocketAmbInode>& sortida, std::string& error) {
    const Descriptor fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (fd.get() < 0) {
        error = std::string("socket(NETLINK_SOCK_DIAG): ") + std::strerror(errno);
        return false;
    }
    // Header and request lie back to back in one struct because netlink expects the payload right
    // after the 16-byte header. The zero initialisation also leaves the request's socket id empty.
    struct {
        nlmsghdr capcalera;
        inet_diag_req_v2 peticio;
    } missatge{};
    missatge.capcalera.nlmsg_len = sizeof missatge;
    missatge.capcalera.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    missatge.capcalera.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    missatge.peticio.sdiag_family = static_cast<std::uint8_t>(familia);
    missatge.peticio.sdiag_protocol = static_cast<std::uint8_t>(protocol);
    // One bit per state, all set, so listening and closing sockets are dumped along with the
    // established ones.
    missatge.peticio.idiag_states = ~0u;
    // The port id stays 0, which addresses the kernel itself.
    sockaddr_nl nucli{};
    nucli.nl_family = AF_NETLINK;
    if (::sendto(fd.get(), &missatge, sizeof missatge, 0, reinterpret_cast<sockaddr*>(&nucli), sizeof nucli) < 0) {
        error = std::string("sock_diag: ") + std::strerror(errno);
        return false;
    }
    const bool tcp = protocol == IPPROTO_TCP;
    std::vector<char> memoria(1 << 16);
    // A dump may span several datagrams, each holding several messages, so reading goes on until
    // NLMSG_DONE arrives. Rows are appended as they come, so on failure `sortida` may already hold
    // part of the dump.
    for (;;) {
        const ssize_t n = ::recv(fd.get(), memoria.data(), memoria.size(), 0);
        if (n < 0) {
            // A signal that interrupts the wait is no failure; the dump is still pending on the
            // socket.
            if (errno == EINTR) continue;
            error = std::string("sock_diag: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        auto resta = static_cast<unsigned>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(memoria.data()); NLMSG_OK(h, resta); h = NLMSG_NEXT(h, resta)) {
            if (h->nlmsg_type == NLMSG_DONE) return true;
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                // Netlink carries errno values negated, so the sign is turned back before the text
                // is looked up.
                error = std::string("sock_diag: ") + std::strerror(-e->error);
                return false;
            }
            // A message too short to hold a whole inet_diag_msg is skipped before its payload is
            // read as one.
            if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
            const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            SocketAmbInode s;
            s.inode = m->idiag_inode;
            s.socket.tcp = tcp;
            s.socket.ipv6 = m->idiag_family == AF_INET6;
            const int f = m->idiag_family;
            // Ports arrive in network order: 443 is the bytes 01 BB, which a little-endian machine
            // reads as 0xBB01 until ntohs swaps them.
            s.socket.local = {text_adreca(f, m->id.idiag_src), ntohs(m->id.idiag_sport)};
            const std::uint16_t port_remot = ntohs(m->id.idiag_dport);
            // UDP rows carry a state number too, but the TCP names do not apply to them, so they
            // all get "NONE".
            s.socket.estat = tcp ? estat_tcp(m->idiag_state) : "NONE";
            if (!(port_remot == 0 && adreca_buida(f, m->id.idiag_dst)) && s.socket.estat != "LISTEN")
                s.socket.remot = ExtremSocket{text_adreca(f, m->id.idiag_dst), port_remot};
            sortida.push_back(std::move(s));
        }
    }
}

// Tells process directories from the other entries of /proc: "1234" passes, "self" and an empty
// name do not.
bool es_numero(const char* nom) {
    if (*nom == '\0') return false;
    for (; *nom != '\0'; ++nom) {
        if (*nom < '0' || *nom > '9') return false;
    }
    return true;
}

// Fills the owner of every wanted inode, walking the processes in the order /proc gives
// them (ascending identifiers) and stopping once every inode has one.
void posar_propietaris(std::unordered_map<unsigned, std::uint32_t>& propietaris, std::size_t buscats) {
    // `propietaris` comes in with the wanted inodes as keys and 0 as "no owner yet". If /proc
    // cannot be opened the zeros stay, and the sockets are listed without an owner.
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return;
    std::size_t trobats = 0;
    constexpr std::string_view PREFIX = "socket:[";
    while (trobats < buscats) {
        const dirent* e = ::readdir(proc);
        if (e == nullptr) break;
        if (!es_numero(e->d_name)) continue;
        const auto pid = static_cast<std::uint32_t>(std::strtoul(e->d_name, nullptr, 10));
        const std::string ruta = std::string("/proc/") + e->d_name + "/fd";
        const int dfd = ::open(ruta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The process may have ended since readdir, or its descriptors may be closed to this user;
        // either way the walk goes on with the next one.
        if (dfd < 0) continue;
        // From here the stream owns dfd and closedir closes it; only when fdopendir fails must it
        // be closed by hand.
        DIR* fds = ::fdopendir(dfd);
        if (fds == nullptr) {
            ::close(dfd);
            continue;
        }
        char desti[64];
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            // The link is read relative to dfd, so no path is built per descriptor. One byte of
            // `desti` is held back for the terminator, which readlinkat does not write.
            const ssize_t n = ::readlinkat(dfd, f->d_name, desti, sizeof desti - 1);
            // The length test comes first: it covers the -1 of a failed read and makes sure the
            // eight prefix bytes were really written before they are compared.
            if (n <= static_cast<ssize_t>(PREFIX.size()) || std::string_view(desti, PREFIX.size()) != PREFIX)
                continue;
            desti[n] = '\0';
            // For "socket:[48213]" the number starts after the eight prefix characters and strtoul
            // stops at the bracket, giving 48213.
            const auto inode = static_cast<unsigned>(std::strtoul(desti + PREFIX.size(), nullptr, 10));
            const auto it = propietaris.find(inode);
            // A socket shared by several processes, as after a fork, stays with the first one
            // found, and `trobats` counts each inode once.
            if (it == propietaris.end() || it->second != 0) continue;
            it->second = pid;
            if (++trobats == buscats) break;
        }
        ::closedir(fds);
    }
    ::closedir(proc);
}

}  // namespace

// Gathers the four dumps in one list, then resolves all owners in a single walk of /proc. If any
// dump fails, the rows already gathered are dropped and only the error goes back.
LecturaSistema<std::vector<SocketXarxa>> SistemaInfo::sockets_xarxa() const {
    LecturaSistema<std::vector<SocketXarxa>> r;
    std::vector<SocketAmbInode> llista;
    for (const int familia : {AF_INET, AF_INET6}) {
        for (const int protocol : {IPPROTO_TCP, IPPROTO_UDP}) {
            if (!bolcar(familia, protocol, llista, r.error)) return r;
        }
    }
    // Inode 0 is a socket no descriptor holds (TIME_WAIT, a request not yet accepted).
    std::unordered_map<unsigned, std::uint32_t> propietaris;
    propietaris.reserve(llista.size());
    for (const SocketAmbInode& s : llista) {
        // emplace keeps one entry per inode, so the map's size is the exact number of owners to
        // look for.
        if (s.inode != 0) propietaris.emplace(s.inode, 0);
    }
    posar_propietaris(propietaris, propietaris.size());
    std::vector<SocketXarxa> sortida;
    sortida.reserve(llista.size());
    for (SocketAmbInode& s : llista) {
        if (s.inode != 0) {
            const auto it = propietaris.find(s.inode);
            // A socket whose owner was not found keeps its pid as constructed, rather than being
            // given 0.
            if (it != propietaris.end() && it->second != 0) s.socket.pid = it->second;
        }
        sortida.push_back(std::move(s.socket));
    }
    r.valor = std::move(sortida);
    r.error.clear();
    return r;
}

// Takes the name from the process's comm entry. A process that is gone shows up as a failed open,
// with the path in the error.
LecturaSistema<std::string> SistemaInfo::nom_proces(std::uint32_t pid) const {
    LecturaSistema<std::string> r;
    const std::string ruta = "/proc/" + std::to_string(pid) + "/comm";
    const Descriptor fd(::open(ruta.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        r.error = ruta + ": " + std::strerror(errno);
        return r;
    }
    char text[256];
    const ssize_t n = ::read(fd.get(), text, sizeof text);
    if (n <= 0) {
        r.error = ruta + ": " + (n < 0 ? std::strerror(errno) : "buit");
        return r;
    }
    // read adds no terminator, so the string is built from the byte count; the newline that the
    // kernel puts after the name is then stripped.
    std::string nom(text, static_cast<std::size_t>(n));
    while (!nom.empty() && (nom.back() == '\n' || nom.back() == '\0')) nom.pop_back();
    if (nom.empty()) {
        r.error = ruta + ": buit";
        return r;
    }
    r.valor = std::move(nom);
    return r;
}

}  // namespace vardel::plataforma
