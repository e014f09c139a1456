#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>

#include "plataforma/processos.h"

extern char** environ;

// How a call's tree is ended here. The child runs under a supervisor: a process forked
// for the call alone and made the "child subreaper" (prctl), so every orphan of the tree,
// also one that called setsid() or left the process group, becomes its child instead of
// init's. When the child ends, or the caller asks at the limit, the supervisor ends the
// child's group and then, round after round, every child it has until none is left; then
// it reports how the child ended. A process-wide subreaper would collect the orphans of
// every child of the program (other calls', Qt's) with no way to tell them apart, and
// tracking descendants through /proc misses those that fork and leave between two looks.
//
// The supervisor is a fork of a multithreaded program: until it exits it calls only
// async-signal-safe system calls, on memory prepared before the fork.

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

// What the supervisor reports on its status pipe.
struct Registre {
    std::int32_t
        tipus;  // 'E' exec failed (valor: errno), 'X' ended (valor: wait status), 'T' killed at the limit
    std::int32_t valor;
};

// The supervisor's fixed descriptors once it has arranged them.
constexpr int FD_CONTROL = 3;
constexpr int FD_ESTAT = 4;

void escriure_registre(int fd, std::int32_t tipus, std::int32_t valor) {
    const Registre r{tipus, valor};
    while (::write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}

void pausa(long nanosegons) {
    timespec t{0, nanosegons};
    ::nanosleep(&t, nullptr);
}

// SIGKILL to every current child of the calling process; true when it has any.
bool matar_fills() {
    char ruta[64] = "/proc/self/task/";
    // The supervisor is single-threaded: its only task has its pid.
    char digits[16];
    int n = 0;
    for (long p = ::getpid(); p > 0 && n < 15; p /= 10) digits[n++] = static_cast<char>('0' + p % 10);
    std::size_t pos = std::strlen(ruta);
    while (n > 0) ruta[pos++] = digits[--n];
    const char cua[] = "/children";
    std::memcpy(ruta + pos, cua, sizeof cua);
    bool algun = false;
    const int fd = ::open(ruta, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[4096];
        long actual = 0;
        bool en_numero = false;
        for (;;) {
            const ssize_t llegits = ::read(fd, buffer, sizeof buffer);
            if (llegits < 0 && errno == EINTR) continue;
            if (llegits <= 0) break;
            for (ssize_t i = 0; i < llegits; ++i) {
                const char c = buffer[i];
                if (c >= '0' && c <= '9') {
                    actual = actual * 10 + (c - '0');
                    en_numero = true;
                } else if (en_numero) {
                    ::kill(static_cast<pid_t>(actual), SIGKILL);
                    algun = true;
                    actual = 0;
                    en_numero = false;
                }
            }
        }
        if (en_numero) {
            ::kill(static_cast<pid_t>(actual), SIGKILL);
            algun = true;
        }
        ::close(fd);
    }
    return algun;
}

// Ends and reaps every child until none is left; new orphans of the tree keep coming to
// us while their parents die, so each round looks again.
// A blocking wait could hang on an orphan that arrived after the last look and was not
// signalled, so the rounds poll with short, growing pauses.
void acabar_tots_els_fills() {
    long espera = 20000;
    for (;;) {
        matar_fills();
        int estat = 0;
        const pid_t r = ::waitpid(-1, &estat, WNOHANG);
        if (r > 0) {
            espera = 20000;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return;  // ECHILD: nothing left
        pausa(espera);
        espera = std::min(espera * 2, 2000000L);
    }
}

bool ha_acabat_sense_recollir(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

struct Preparat {
    char* const* argv;
    char* const* envp;
    int nul, sortida_e, errors_e, control_l, estat_e;
};

// Moves `fd` to `desti` without CLOEXEC (dup2 clears it; an fd already there keeps it).
void posar_a(int fd, int desti) {
    if (fd == desti) {
        ::fcntl(fd, F_SETFD, 0);
    } else {
        ::dup2(fd, desti);
    }
}

[[noreturn]] void supervisar(const Preparat& p) {
    // First out of the way of 0..4, then into place: the child gets 0, 1 and 2.
    const int nul = ::fcntl(p.nul, F_DUPFD_CLOEXEC, 10);
    const int sortida = ::fcntl(p.sortida_e, F_DUPFD_CLOEXEC, 10);
    const int errors = ::fcntl(p.errors_e, F_DUPFD_CLOEXEC, 10);
    const int control = ::fcntl(p.control_l, F_DUPFD_CLOEXEC, 10);
    const int estat_fd = ::fcntl(p.estat_e, F_DUPFD_CLOEXEC, 10);
    if (nul < 0 || sortida < 0 || errors < 0 || control < 0 || estat_fd < 0) {
        escriure_registre(p.estat_e, 'E', errno);
        ::_exit(0);
    }
    posar_a(nul, 0);
    posar_a(sortida, 1);
    posar_a(errors, 2);
    posar_a(control, FD_CONTROL);
    posar_a(estat_fd, FD_ESTAT);
    ::fcntl(FD_CONTROL, F_SETFD, FD_CLOEXEC);
    ::fcntl(FD_ESTAT, F_SETFD, FD_CLOEXEC);
    // Nothing else of the program stays open here: other calls' pipes among them.
    if (::syscall(SYS_close_range, FD_ESTAT + 1, ~0U, 0) != 0) {
        rlimit limit{};
        const long fins = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                              ? static_cast<long>(limit.rlim_cur)
                              : 65536;
        for (long fd = FD_ESTAT + 1; fd < fins; ++fd) ::close(static_cast<int>(fd));
    }

    struct sigaction defecte {};
    defecte.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &defecte, nullptr);
    struct sigaction ignorar {};
    ignorar.sa_handler = SIG_IGN;
    // A caller that died must not kill us before we end the tree.
    ::sigaction(SIGPIPE, &ignorar, nullptr);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

    const pid_t fill = ::_Fork();
    if (fill == 0) {
        ::setpgid(0, 0);
        ::sigaction(SIGPIPE, &defecte, nullptr);
        sigset_t buit;
        sigemptyset(&buit);
        ::sigprocmask(SIG_SETMASK, &buit, nullptr);
        ::execve(p.argv[0], p.argv, p.envp);
        escriure_registre(FD_ESTAT, 'E', errno);
        ::_exit(127);
    }
    ::close(0);
    ::close(1);
    ::close(2);
    if (fill < 0) {
        escriure_registre(FD_ESTAT, 'E', errno);
        ::_exit(0);
    }
    // Also from here, so that the group exists before anyone signals it.
    ::setpgid(fill, fill);

    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, fill, 0));
    bool demanat = false;
    while (!ha_acabat_sense_recollir(fill)) {
        pollfd fds[2] = {{FD_CONTROL, POLLIN, 0}, {pidfd, POLLIN, 0}};
        const int n = ::poll(fds, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? -1 : 5);
        if (n > 0 && fds[0].revents != 0) {
            demanat = true;
            break;
        }
    }
    bool matat = false;
    if (demanat && !ha_acabat_sense_recollir(fill)) {
        ::kill(fill, SIGKILL);
        matat = true;
    }
    // The leader is not reaped yet, so its group id cannot belong to anyone else.
    ::kill(-fill, SIGKILL);
    int estat = 0;
    while (::waitpid(fill, &estat, 0) < 0 && errno == EINTR) {
    }
    acabar_tots_els_fills();
    // A child that ended on its own just before the kill reports its own end.
    const bool per_limit = matat && WIFSIGNALED(estat) && WTERMSIG(estat) == SIGKILL;
    escriure_registre(FD_ESTAT, per_limit ? 'T' : 'X', estat);
    ::_exit(0);
}

// Appends what fits under the cap and counts the rest.
void afegir(std::string& desti, std::uint64_t& descartats, const char* dades, std::size_t n,
            std::size_t cap) {
    const std::size_t cap_lliure = desti.size() < cap ? cap - desti.size() : 0;
    const std::size_t pren = std::min(n, cap_lliure);
    desti.append(dades, pren);
    descartats += n - pren;
}

}  // namespace

ResultatProces Processos::executar(const PeticioProces& peticio) {
    ResultatProces resultat;
    if (peticio.args.empty() || peticio.args.front().empty()) {
        resultat.error_inici = "No s'ha indicat cap programa.";
        return resultat;
    }

    Fd sortida_l, sortida_e, errors_l, errors_e, control_l, control_e, estat_l, estat_e;
    if (!crear_tub(sortida_l, sortida_e) || !crear_tub(errors_l, errors_e) ||
        !crear_tub(control_l, control_e) || !crear_tub(estat_l, estat_e)) {
        resultat.error_inici = std::strerror(errno);
        return resultat;
    }
    Fd nul(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (nul.fd < 0) {
        resultat.error_inici = std::strerror(errno);
        return resultat;
    }

    std::vector<char*> argv;
    for (const std::string& a : peticio.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> entorn = entorn_fill(peticio);
    std::vector<char*> envp;
    for (std::string& e : entorn) envp.push_back(e.data());
    envp.push_back(nullptr);
    const Preparat preparat{argv.data(), envp.data(),  nul.fd,    sortida_e.fd,
                            errors_e.fd, control_l.fd, estat_e.fd};

    // execve, never execvp: the program is never looked up in PATH.
    const pid_t supervisor = ::fork();
    if (supervisor == 0) supervisar(preparat);
    sortida_e.tancar();
    errors_e.tancar();
    control_l.tancar();
    estat_e.tancar();
    nul.tancar();
    if (supervisor < 0) {
        resultat.error_inici = std::strerror(errno);
        return resultat;
    }

    const auto limit = std::chrono::steady_clock::now() + peticio.limit;
    std::optional<Registre> error_exec;
    std::optional<Registre> final;
    std::string registre_parcial;
    char buffer[65536];

    // One pass of reading whatever is ready, waiting at most `espera_ms`.
    auto llegir = [&](int espera_ms) {
        pollfd fds[3];
        int n = 0;
        int* origen[3];
        if (sortida_l.fd >= 0) fds[n] = {sortida_l.fd, POLLIN, 0}, origen[n++] = &sortida_l.fd;
        if (errors_l.fd >= 0) fds[n] = {errors_l.fd, POLLIN, 0}, origen[n++] = &errors_l.fd;
        if (estat_l.fd >= 0) fds[n] = {estat_l.fd, POLLIN, 0}, origen[n++] = &estat_l.fd;
        if (n == 0) return;
        if (::poll(fds, static_cast<nfds_t>(n), espera_ms) <= 0) return;
        for (int i = 0; i < n; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t llegits = ::read(fds[i].fd, buffer, sizeof buffer);
            if (llegits < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (llegits <= 0) {
                ::close(*origen[i]);
                *origen[i] = -1;
                continue;
            }
            const auto mida = static_cast<std::size_t>(llegits);
            if (origen[i] == &sortida_l.fd) {
                afegir(resultat.sortida, resultat.descartats_sortida, buffer, mida, peticio.limit_sortida);
            } else if (origen[i] == &errors_l.fd) {
                afegir(resultat.errors, resultat.descartats_errors, buffer, mida, peticio.limit_sortida);
            } else {
                registre_parcial.append(buffer, mida);
                while (registre_parcial.size() >= sizeof(Registre)) {
                    Registre r{};
                    std::memcpy(&r, registre_parcial.data(), sizeof r);
                    registre_parcial.erase(0, sizeof r);
                    if (r.tipus == 'E') {
                        if (!error_exec) error_exec = r;
                    } else {
                        final = r;
                    }
                }
            }
        }
    };

    while (!final && estat_l.fd >= 0) {
        int espera = 1000;
        if (control_e.fd >= 0) {
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                limit - std::chrono::steady_clock::now());
            if (resta.count() <= 0) {
                // The supervisor decides, with the child in hand, whether it had ended.
                control_e.tancar();
            } else {
                espera = static_cast<int>(std::min<long long>(resta.count() + 1, 1000));
            }
        }
        llegir(espera);
    }
    control_e.tancar();
    // The supervisor reports only after the whole tree is gone, so every writer has closed
    // its end: what is still in the pipes is read to the end. The bound only guards against
    // a descriptor that went to a process outside the tree.
    const auto fi_buidat = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    estat_l.tancar();
    while ((sortida_l.fd >= 0 || errors_l.fd >= 0) && std::chrono::steady_clock::now() < fi_buidat) {
        llegir(100);
    }
    int estat_supervisor = 0;
    while (::waitpid(supervisor, &estat_supervisor, 0) < 0 && errno == EINTR) {
    }

    if (error_exec) {
        resultat = ResultatProces{};
        resultat.error_inici = std::strerror(error_exec->valor);
        resultat.programa_absent = error_exec->valor == ENOENT || error_exec->valor == ENOTDIR;
        return resultat;
    }
    if (!final) {
        resultat = ResultatProces{};
        resultat.error_inici = "El procés supervisor ha acabat sense informar.";
        return resultat;
    }
    if (final->tipus == 'T') {
        resultat.estat = ResultatProces::Estat::TempsEsgotat;
        resultat.sortida.clear();
        resultat.errors.clear();
        resultat.descartats_sortida = resultat.descartats_errors = 0;
        return resultat;
    }
    resultat.estat = ResultatProces::Estat::Acabat;
    const int estat_fill = final->valor;
    if (WIFEXITED(estat_fill)) {
        resultat.codi = WEXITSTATUS(estat_fill);
    } else if (WIFSIGNALED(estat_fill)) {
        resultat.codi = 128 + WTERMSIG(estat_fill);
    }
    return resultat;
}

}  // namespace vardel::plataforma
