// The connections reader as a whole process (vardel_lector_connexions) with 10,000 sockets
// this program opens (listening and connected TCP, UDP, over IPv4 and IPv6), beside
// `ss -tunap` (the same facts: every socket with its owner) and `ss -tuna` (its fastest
// listing, without owners), all started the same way (no shell, LC_ALL=C) on the same
// sockets: the reader and `ss -tunap` must see the same sockets of this process. Goal: the
// reader at most 1.0x `ss -tunap`.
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
#include "processos_sencers.h"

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

// The entry point's lines of one process: "TCP 41000 39211".
std::multiset<Clau> claus_lector(const std::string& text) {
    std::multiset<Clau> claus;
    std::istringstream in(text);
    std::string linia;
    while (std::getline(in, linia)) {
        std::istringstream camps(linia);
        std::string protocol;
        int local = 0, remot = 0;
        if (camps >> protocol >> local >> remot) claus.insert({protocol, local, remot});
    }
    return claus;
}

long long connexions(const std::string& text) {
    const std::string clau = "connexions ";
    return text.rfind(clau, 0) == 0 ? std::atoll(text.c_str() + clau.size()) : -1;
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

    const std::string lector = vardel::bench::carpeta_propia() + "/vardel_lector_connexions";
    const auto entorn = vardel::bench::entorn_c();
    std::vector<vardel::bench::Execucio> nostres, ss, ss_rapid;
    bool ok = true;
    for (int i = 0; i < rondes + 1 && ok; ++i) {
        auto a = vardel::bench::executar_proces({lector, "--pid", std::to_string(pid)}, entorn);
        auto b = vardel::bench::executar_proces({"ss", "-tunap"}, entorn);
        auto c = vardel::bench::executar_proces({"ss", "-tuna"}, entorn);
        ok = a.ok && b.ok && c.ok;
        nostres.push_back(std::move(a));
        ss.push_back(std::move(b));
        ss_rapid.push_back(std::move(c));
    }
    if (!ok) {
        std::printf("una execució ha fallat\n");
        for (const int fd : fds) ::close(fd);
        return 1;
    }
    // The first round only warms the caches and the loader.
    const auto propis = claus_lector(nostres.front().sortida);
    const auto de_ss = claus_ss(ss.front().sortida, pid);
    std::printf("vardel: %lld sockets en total, %zu d'aquest procés · ss -tunap: %zu d'aquest procés\n",
                connexions(nostres.front().sortida), propis.size(), de_ss.size());
    std::printf("mateixos sockets i propietari: %s\n", propis == de_ss ? "sí" : "NO");
    nostres.erase(nostres.begin());
    ss.erase(ss.begin());
    ss_rapid.erase(ss_rapid.begin());
    const auto rn = vardel::bench::resumir(nostres), rs = vardel::bench::resumir(ss),
               rr = vardel::bench::resumir(ss_rapid);
    vardel::bench::imprimir("vardel_lector_connexions", rn);
    vardel::bench::imprimir("ss -tunap", rs);
    vardel::bench::imprimir("ss -tuna (sense propietaris)", rr);
    vardel::bench::imprimir_relacio("vardel / ss -tunap (obj. ≤ 1.0×)", rn, rs);
    vardel::bench::imprimir_relacio("vardel / ss -tuna", rn, rr);
    std::printf("(la memòria de cada procés inclou fins a %lld KiB d'aquest bench, que l'inicia)\n",
                vardel::bench::kib_propis("VmHWM"));
    for (const int fd : fds) ::close(fd);
    return propis == de_ss ? 0 : 1;
}
