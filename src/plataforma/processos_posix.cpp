#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "plataforma/processos.h"

extern char** environ;

namespace vardel::plataforma {

namespace {

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { tancar(); }
    void tancar() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

bool crear_tub(Fd& lectura, Fd& escriptura) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    lectura.fd = fds[0];
    escriptura.fd = fds[1];
    return true;
}

std::vector<std::string> entorn_fill(const PeticioProces& peticio) {
    std::map<std::string, std::string> valors;
    std::vector<std::string> ordre;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string linia(*e);
        const auto igual = linia.find('=');
        if (igual == std::string::npos) continue;
        std::string nom = linia.substr(0, igual);
        if (valors.emplace(nom, linia.substr(igual + 1)).second) ordre.push_back(nom);
    }
    for (const auto& [nom, valor] : peticio.entorn_extra) {
        if (valors.find(nom) == valors.end()) ordre.push_back(nom);
        valors[nom] = valor;
    }
    std::vector<std::string> resultat;
    resultat.reserve(ordre.size());
    for (const std::string& nom : ordre) resultat.push_back(nom + "=" + valors[nom]);
    return resultat;
}

}  // namespace

ResultatProces Processos::executar(const PeticioProces& peticio) {
    ResultatProces resultat;
    if (peticio.args.empty() || peticio.args.front().empty()) {
        resultat.error_inici = "No s'ha indicat cap programa.";
        return resultat;
    }

    Fd sortida_l, sortida_e, errors_l, errors_e;
    if (!crear_tub(sortida_l, sortida_e) || !crear_tub(errors_l, errors_e)) {
        resultat.error_inici = std::strerror(errno);
        return resultat;
    }

    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_addopen(&accions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&accions, sortida_e.fd, 1);
    posix_spawn_file_actions_adddup2(&accions, errors_e.fd, 2);
    posix_spawnattr_t atributs;
    posix_spawnattr_init(&atributs);
    // Its own process group, so that a time-out ends the whole tree at once.
    posix_spawnattr_setflags(&atributs, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&atributs, 0);

    std::vector<char*> argv;
    for (const std::string& a : peticio.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> entorn = entorn_fill(peticio);
    std::vector<char*> envp;
    for (std::string& e : entorn) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the program is never looked up in PATH.
    const int error = posix_spawn(&pid, argv[0], &accions, &atributs, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&accions);
    posix_spawnattr_destroy(&atributs);
    sortida_e.tancar();
    errors_e.tancar();
    if (error != 0) {
        resultat.error_inici = std::strerror(error);
        return resultat;
    }

    const auto limit = std::chrono::steady_clock::now() + peticio.limit;
    bool acabat = false;
    int estat_fill = 0;
    bool temps_esgotat = false;
    char buffer[65536];
    while (sortida_l.fd >= 0 || errors_l.fd >= 0) {
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        if (resta.count() <= 0) {
            temps_esgotat = true;
            break;
        }
        pollfd fds[2];
        int n = 0;
        Fd* origen[2];
        std::string* desti[2];
        if (sortida_l.fd >= 0) {
            fds[n] = {sortida_l.fd, POLLIN, 0};
            origen[n] = &sortida_l;
            desti[n++] = &resultat.sortida;
        }
        if (errors_l.fd >= 0) {
            fds[n] = {errors_l.fd, POLLIN, 0};
            origen[n] = &errors_l;
            desti[n++] = &resultat.errors;
        }
        const int espera = static_cast<int>(std::min<long long>(resta.count(), 1000));
        const int preparats = ::poll(fds, static_cast<nfds_t>(n), espera);
        if (preparats < 0) {
            if (errno == EINTR) continue;
            temps_esgotat = true;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t llegits = ::read(fds[i].fd, buffer, sizeof buffer);
            if (llegits > 0) {
                desti[i]->append(buffer, static_cast<size_t>(llegits));
            } else if (llegits == 0 || (errno != EINTR && errno != EAGAIN)) {
                origen[i]->tancar();
            }
        }
    }

    // Wait without reaping, so the group id cannot be reused before the tree is ended.
    auto ha_acabat = [pid]() {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    };
    if (!temps_esgotat) {
        // A pidfd turns readable when the child ends, so the wait is exact and bounded by
        // the limit; without one (old kernels) poll with short, growing pauses.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        auto pausa = std::chrono::microseconds(50);
        while (!ha_acabat()) {
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                limit - std::chrono::steady_clock::now());
            if (resta.count() <= 0) {
                temps_esgotat = true;
                break;
            }
            if (pidfd >= 0) {
                pollfd fd{pidfd, POLLIN, 0};
                ::poll(&fd, 1, static_cast<int>(std::min<long long>(resta.count(), 1000)));
            } else {
                ::usleep(static_cast<useconds_t>(pausa.count()));
                pausa = std::min(pausa * 2, std::chrono::microseconds(10000));
            }
        }
        if (pidfd >= 0) ::close(pidfd);
    }
    // A child that ended but left a grandchild holding the pipes still counts as ended.
    acabat = !temps_esgotat || ha_acabat();
    ::kill(-pid, SIGKILL);  // nothing of the tree outlives the call
    while (::waitpid(pid, &estat_fill, 0) < 0 && errno == EINTR) {
    }
    if (!acabat) {
        resultat.estat = ResultatProces::Estat::TempsEsgotat;
        resultat.sortida.clear();
        resultat.errors.clear();
        return resultat;
    }
    resultat.estat = ResultatProces::Estat::Acabat;
    if (WIFEXITED(estat_fill)) {
        resultat.codi = WEXITSTATUS(estat_fill);
    } else if (WIFSIGNALED(estat_fill)) {
        resultat.codi = 128 + WTERMSIG(estat_fill);
    }
    return resultat;
}

}  // namespace vardel::plataforma
