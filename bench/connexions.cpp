// The connections reader with 10,000 sockets this program opens (listening and connected TCP,
// UDP, over IPv4 and IPv6), against `ss -tunap` on the same sockets in the same run: both must
// see the same sockets of this process, and the reader should take at most ss's time.
//   vardel_bench_connexions [--sockets N] [--rondes R]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../tests/suport/sockets_bucle.h"
#include "eines_bench.h"
#include "netsec/connexions.h"

namespace {

using Clau = std::tuple<std::string, int, int>;  // protocol, local port, remote port (0: none)

// About a third each: connected TCP pairs (two sockets), UDP sockets, a few listeners.
std::vector<int> obrir_sockets(int objectiu) {
    std::vector<int> fds;
    for (const int familia : {AF_INET, AF_INET6}) {
        const int escolta = ::socket(familia, SOCK_STREAM | SOCK_CLOEXEC, 0);
        vardel::proves::lligar_bucle(escolta, familia);
        ::listen(escolta, 4096);
        fds.push_back(escolta);
        sockaddr_storage desti{};
        socklen_t mida = sizeof desti;
        ::getsockname(escolta, reinterpret_cast<sockaddr*>(&desti), &mida);
        const int parelles = objectiu / 6;
        for (int i = 0; i < parelles; ++i) {
            const int c = ::socket(familia, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (c < 0 || ::connect(c, reinterpret_cast<sockaddr*>(&desti), mida) != 0) break;
            fds.push_back(c);
            const int a = ::accept4(escolta, nullptr, nullptr, SOCK_CLOEXEC);
            if (a >= 0) fds.push_back(a);
        }
        for (int i = 0; static_cast<int>(fds.size()) < (familia == AF_INET ? objectiu / 2 : objectiu); ++i) {
            const int u = ::socket(familia, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (u < 0) break;
            vardel::proves::lligar_bucle(u, familia);
            fds.push_back(u);
        }
    }
    return fds;
}

int port_de(const std::string& extrem) {
    const auto dos_punts = extrem.rfind(':');
    if (dos_punts == std::string::npos) return 0;
    const std::string p = extrem.substr(dos_punts + 1);
    return p == "*" ? 0 : std::atoi(p.c_str());
}

// ss's lines of this process: "tcp ESTAB 0 0 127.0.0.1:41000 127.0.0.1:39211 users:(("x",pid=N,fd=5))".
std::multiset<Clau> claus_ss(const std::string& text, pid_t pid) {
    std::multiset<Clau> claus;
    std::istringstream in(text);
    std::string linia;
    const std::string marca = "pid=" + std::to_string(pid) + ",";
    while (std::getline(in, linia)) {
        if (linia.find(marca) == std::string::npos) continue;
        std::istringstream camps(linia);
        std::string netid, estat, rq, sq, local, remot;
        camps >> netid >> estat >> rq >> sq >> local >> remot;
        const std::string protocol = netid == "tcp" ? "TCP" : "UDP";
        const int port_remot = estat == "LISTEN" ? 0 : port_de(remot);
        claus.insert({protocol, port_de(local), port_remot});
    }
    return claus;
}

std::multiset<Clau> claus_lector(const vardel::LecturaConnexions& l, pid_t pid) {
    std::multiset<Clau> claus;
    for (const vardel::ConnexioXarxa& c : l.connections) {
        if (c.pid != pid) continue;
        const std::string local = c.local.toStdString();
        const std::string remot = c.remote == QStringLiteral("—") ? std::string() : c.remote.toStdString();
        claus.insert({c.protocol.toStdString(), port_de(local), remot.empty() ? 0 : port_de(remot)});
    }
    return claus;
}

double minim(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
    int objectiu = 10000, rondes = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sockets" && i + 1 < argc) objectiu = std::atoi(argv[++i]);
        if (a == "--rondes" && i + 1 < argc) rondes = std::max(1, std::atoi(argv[++i]));
    }
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = std::max<rlim_t>(lim.rlim_cur, std::min<rlim_t>(lim.rlim_max, objectiu + 1024));
    ::setrlimit(RLIMIT_NOFILE, &lim);
    const std::vector<int> fds = obrir_sockets(objectiu);
    const pid_t pid = ::getpid();
    std::printf("%zu sockets oberts per aquest procés (%d demanats)\n", fds.size(), objectiu);

    std::vector<double> t_lector, t_ss;
    vardel::LecturaConnexions lectura;
    std::string sortida_ss;
    for (int i = 0; i < rondes; ++i) {
        const auto inici = std::chrono::steady_clock::now();
        lectura = vardel::llegir_connexions_vardel();
        t_lector.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count());
        double s = 0;
        sortida_ss = vardel::bench::executar("ss -tunap", &s);
        t_ss.push_back(s);
    }
    const auto propis = claus_lector(lectura, pid);
    const auto de_ss = claus_ss(sortida_ss, pid);
    std::printf("%-8s %8.1f ms  %zu sockets en total, %zu d'aquest procés%s\n", "vardel", minim(t_lector) * 1000,
                lectura.connections.size(), propis.size(),
                lectura.errors.isEmpty() ? "" : (" · " + lectura.errors.join(u" · ").toStdString()).c_str());
    std::printf("%-8s %8.1f ms  %zu sockets d'aquest procés\n", "ss", minim(t_ss) * 1000, de_ss.size());
    std::printf("mateixos sockets i propietari: %s\n", propis == de_ss ? "sí" : "NO");
    std::printf("vardel / ss: %.2f× (objectiu ≤ 1.0×)\n", minim(t_lector) / minim(t_ss));
    std::printf("memòria: VmRSS %lld KiB · VmHWM %lld KiB\n", vardel::bench::kib_estat("VmRSS"),
                vardel::bench::kib_estat("VmHWM"));
    for (const int fd : fds) ::close(fd);
    return propis == de_ss ? 0 : 1;
}
