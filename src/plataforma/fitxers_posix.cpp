#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "plataforma/descriptor_posix.h"
#include "plataforma/directoris.h"
#include "plataforma/elevacio.h"
#include "plataforma/fitxers.h"

namespace vardel::plataforma {

namespace {

std::string text_errno(int codi) {
    return std::strerror(codi);
}

bool escriure_tot(int fd, const std::string& dades) {
    const char* p = dades.data();
    std::size_t resta = dades.size();
    while (resta > 0) {
        const ssize_t n = ::write(fd, p, resta);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        resta -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string reemplacar_fitxer(const std::string& origen, const std::string& desti) {
    if (std::rename(origen.c_str(), desti.c_str()) != 0) return text_errno(errno);
    return {};
}

std::uint32_t pid_propi() {
    return static_cast<std::uint32_t>(::getpid());
}

bool proces_existeix(std::uint32_t pid) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

// A path's folder (with its trailing slash, empty for a bare name) and its last name.
struct Parts {
    std::string prefix;
    std::string nom;
    std::string carpeta() const { return prefix.empty() ? std::string(".") : prefix; }
};

Parts separar(const std::string& ruta) {
    const std::size_t barra = ruta.find_last_of('/');
    if (barra == std::string::npos) return {std::string(), ruta};
    return {ruta.substr(0, barra + 1), ruta.substr(barra + 1)};
}

// `nom_de` in the folder `de` renamed to `nom_a` in the folder `a` (AT_FDCWD: the names are
// paths); 0, or errno. Never replaces what is at `nom_a`.
int reanomenar_dins(int de, const std::string& nom_de, int a, const std::string& nom_a) {
    if (::renameat2(de, nom_de.c_str(), a, nom_a.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int e = errno;
    if (e != EINVAL && e != ENOSYS) return e;
    // A file system without RENAME_NOREPLACE: a hard link cannot replace either.
    if (::linkat(de, nom_de.c_str(), a, nom_a.c_str(), 0) == 0) {
        ::unlinkat(de, nom_de.c_str(), 0);
        return 0;
    }
    e = errno;
    if (e == EEXIST) return e;
    struct stat st {};
    if (::fstatat(a, nom_a.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (::renameat(de, nom_de.c_str(), a, nom_a.c_str()) != 0) return errno;
    return 0;
}

int reanomenar_sense_reemplacar(const std::string& origen, const std::string& desti) {
    return reanomenar_dins(AT_FDCWD, origen, AT_FDCWD, desti);
}

// A new temporary file for `p.nom` beside it, made exclusively (never through a link) and
// known to `viu` as this process's from before it exists; its descriptor, or -1 with errno set.
// With a folder's descriptor `carpeta`, it is made in that folder and `temporal` is its name
// there; with AT_FDCWD, `temporal` is its path.
int crear_temporal(const Parts& p, std::string& temporal, mode_t mode, TemporalViu& viu,
                   int carpeta = AT_FDCWD) {
    for (int intent = 0; intent < 16; ++intent) {
        const std::string nom = nom_temporal(p.nom, pid_propi(), testimoni_temporal());
        viu.posar(nom);
        temporal = carpeta == AT_FDCWD ? p.prefix + nom : nom;
        const int fd =
            ::openat(carpeta, temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Removes the temporary files that killed writers left in the folder, whatever file they were
// for (a set-aside entry's name is never used again). Only regular files go, by name within
// the folder, so nothing is ever followed.
void netejar_orfes(const Parts& p) {
    DIR* dir = ::opendir(p.carpeta().c_str());
    if (dir == nullptr) return;
    const int dfd = ::dirfd(dir);
    const std::int64_t ara = RellotgeFitxers::actual().ara_ms();
    while (const dirent* e = ::readdir(dir)) {
        const std::uint32_t pid = pid_de_temporal(e->d_name, std::string());
        if (pid == 0) continue;
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::int64_t escrit =
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (temporal_orfe(e->d_name, pid, escrit, ara)) ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(dir);
}

void sincronitzar_carpeta(const Parts& p) {
    const int dir = ::open(p.carpeta().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::string escriure(const std::string& desti, const std::string& dades, bool reemplacar, bool& existeix) {
    existeix = false;
    const Parts p = separar(desti);
    std::string temporal;
    TemporalViu viu;
    const int fd = crear_temporal(p, temporal, 0600, viu);
    if (fd < 0) return text_errno(errno);
    int error = 0;
    if (!escriure_tot(fd, dades) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) {
        if (reemplacar) {
            if (std::rename(temporal.c_str(), desti.c_str()) != 0) error = errno;
        } else {
            error = reanomenar_sense_reemplacar(temporal, desti);
        }
    }
    if (error != 0) {
        ::unlink(temporal.c_str());
        existeix = !reemplacar && error == EEXIST;
        return text_errno(error);
    }
    // The rename itself reaches the disk with its folder.
    sincronitzar_carpeta(p);
    netejar_orfes(p);
    return {};
}

}  // namespace

std::string escriure_fitxer_atomic(const std::string& desti, const std::string& dades) {
    bool existeix = false;
    return escriure(desti, dades, true, existeix);
}

std::string escriure_fitxer_nou(const std::string& desti, const std::string& dades, bool& existeix) {
    return escriure(desti, dades, false, existeix);
}

std::uint32_t moure_sense_reemplacar(const std::string& origen, const std::string& desti, bool& existeix) {
    const int e = reanomenar_sense_reemplacar(origen, desti);
    existeix = e == EEXIST;
    return static_cast<std::uint32_t>(e);
}

bool es_carpeta(const std::string& ruta) {
    struct stat st {};
    return ::stat(ruta.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct FitxerLectura::Dades {
    int fd = -1;
    std::uint64_t mida = 0;
    std::string error;
    std::uint32_t codi = 0;
    void tancar() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~Dades() { tancar(); }
};

FitxerLectura::FitxerLectura() : d_(std::make_unique<Dades>()) {}
FitxerLectura::~FitxerLectura() = default;
FitxerLectura::FitxerLectura(FitxerLectura&&) noexcept = default;
FitxerLectura& FitxerLectura::operator=(FitxerLectura&&) noexcept = default;

EstatObertura FitxerLectura::obrir(const std::string& ruta, bool) {
    d_->tancar();
    d_->error.clear();
    d_->codi = 0;
    // O_NONBLOCK: a FIFO without a writer opens at once instead of waiting for one.
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        d_->codi = static_cast<std::uint32_t>(e);
        d_->error = text_errno(e);
        if (e == ENOENT) return EstatObertura::NoExisteix;
        // A device that will not open (no driver, no hardware) is still no file of ours.
        struct stat desti {};
        if (::stat(ruta.c_str(), &desti) == 0 && !S_ISREG(desti.st_mode)) {
            d_->error = "no és un fitxer normal";
            return EstatObertura::NoRegular;
        }
        return EstatObertura::Error;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        d_->codi = static_cast<std::uint32_t>(e);
        d_->error = text_errno(e);
        return EstatObertura::Error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        d_->error = "no és un fitxer normal";
        return EstatObertura::NoRegular;
    }
    // A regular file reads as always, blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    d_->fd = fd;
    d_->mida = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0u;
    return EstatObertura::Obert;
}

bool FitxerLectura::obert() const {
    return d_->fd >= 0;
}

std::uint64_t FitxerLectura::mida() const {
    return d_->mida;
}

std::optional<FitxerLectura::Versio> FitxerLectura::versio() const {
    struct stat st {};
    if (d_->fd < 0 || ::fstat(d_->fd, &st) != 0) return std::nullopt;
    return Versio{st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0u,
                  static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

long long FitxerLectura::llegir(char* desti, std::size_t n) {
    if (d_->fd < 0) return -1;
    for (;;) {
        const ssize_t r = ::read(d_->fd, desti, n);
        if (r >= 0) return static_cast<long long>(r);
        if (errno == EINTR) continue;
        d_->codi = static_cast<std::uint32_t>(errno);
        d_->error = text_errno(errno);
        return -1;
    }
}

const std::string& FitxerLectura::error() const {
    return d_->error;
}

std::uint32_t FitxerLectura::codi() const {
    return d_->codi;
}

namespace {

const char* const NO_NORMAL = "no és un fitxer normal";
const char* const CANVIAT = "el fitxer ha canviat mentre es movia";

bool mateix_fitxer(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What is at `ruta` itself (a link is not followed); false when nothing.
bool identitat(const std::string& ruta, struct stat& st) {
    return ::lstat(ruta.c_str(), &st) == 0;
}

// A folder of a move, opened: its descriptor; else why it leads elsewhere, or errno.
struct CarpetaOberta {
    Descriptor fd;
    std::string motiu;
    int error = 0;
};

// `carpeta` opened for a move. Direct: walked from its base (cami_des_de_base), each name
// opened below the one before without following it and on that one's device, so that what is
// open is the folder the path names, whatever the names lead to a moment later.
CarpetaOberta obrir_carpeta(const std::string& carpeta, bool directa) {
    CarpetaOberta r;
    if (!directa) {
        r.fd = Descriptor(::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!r.fd.valid()) r.error = errno;
        return r;
    }
    const auto cami = cami_des_de_base(carpeta);
    if (!cami) {
        r.motiu = motiu_carpeta_amb_enllac(carpeta).value_or(motiu_carpeta_desviada(carpeta, carpeta));
        return r;
    }
    Descriptor actual(::open(cami->base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat de_sobre {};
    if (!actual.valid() || ::fstat(actual.get(), &de_sobre) != 0) {
        r.error = errno;
        return r;
    }
    std::string ruta = cami->base;
    for (const std::string& nom : cami->noms) {
        ruta = unir_ruta(ruta, nom);
        Descriptor seguent(
            ::openat(actual.get(), nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!seguent.valid()) {
            const int e = errno;
            if ((e == ELOOP || e == ENOTDIR) &&
                ::fstatat(actual.get(), nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                r.motiu = motiu_carpeta_desviada(carpeta, ruta);
            } else {
                r.error = e;
            }
            return r;
        }
        if (::fstat(seguent.get(), &st) != 0) {
            r.error = errno;
            return r;
        }
        if (st.st_dev != de_sobre.st_dev) {
            r.motiu = motiu_carpeta_desviada(carpeta, ruta);
            return r;
        }
        de_sobre = st;
        actual = std::move(seguent);
    }
    r.fd = std::move(actual);
    return r;
}

// Whether the path `carpeta` still leads directly to the folder open as `fd`.
bool segueix_sent(const std::string& carpeta, int fd) {
    const CarpetaOberta ara = obrir_carpeta(carpeta, true);
    struct stat a {};
    struct stat b {};
    return ara.fd.valid() && ::fstat(ara.fd.get(), &a) == 0 && ::fstat(fd, &b) == 0 && mateix_fitxer(a, b);
}

void sincronitzar(int carpeta) {
    if (carpeta >= 0) ::fsync(carpeta);
}

// Across volumes: the checked file (`info`, `nom_o` in the folder `de`) is copied to a
// temporary name in the folder `a`, flushed, renamed to `nom_d` there without replacing, and
// only then, while `al_seu_lloc` still holds, is the original removed.
std::string copiar_i_treure(int de, const std::string& nom_o, int a, const std::string& nom_d,
                            const std::string& origen, const std::string& desti, const struct stat& info,
                            const std::function<void(MovimentFitxers::EtapaCopia, std::uint64_t)>& en_copiar,
                            const std::function<std::string()>& desviada) {
    const int entrada =
        ::openat(de, nom_o.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (entrada < 0) return text_moviment_fallit(errno == ELOOP ? NO_NORMAL : std::strerror(errno), origen);
    struct stat obert {};
    if (::fstat(entrada, &obert) != 0 || !S_ISREG(obert.st_mode) || !mateix_fitxer(obert, info)) {
        ::close(entrada);
        return text_moviment_fallit(CANVIAT, origen);
    }
    const int marques = ::fcntl(entrada, F_GETFL);
    if (marques >= 0) ::fcntl(entrada, F_SETFL, marques & ~O_NONBLOCK);
    // The folder is not ours alone (a Startup folder): a dead copy's leftovers there are removed
    // by whoever knows what they held, never here by their name.
    const Parts p = separar(desti);
    std::string temporal;
    TemporalViu viu;
    const int sortida = crear_temporal(p, temporal, info.st_mode & 07777, viu, a);
    if (sortida < 0) {
        const int e = errno;
        ::close(entrada);
        return text_moviment_fallit(std::strerror(e), origen);
    }
    int error = 0;
    char memoria[65536];
    std::uint64_t copiats = 0;
    for (;;) {
        const ssize_t n = ::read(entrada, memoria, sizeof memoria);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        for (ssize_t fet = 0; fet < n;) {
            const ssize_t w = ::write(sortida, memoria + fet, static_cast<size_t>(n - fet));
            if (w < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            fet += w;
        }
        if (error != 0) break;
        copiats += static_cast<std::uint64_t>(n);
        en_copiar(MovimentFitxers::EtapaCopia::Bloc, copiats);
    }
    if (error == 0) {
        const struct timespec temps[2] = {info.st_atim, info.st_mtim};
        ::futimens(sortida, temps);
        if (::fsync(sortida) != 0) error = errno;
    }
    if (::close(sortida) != 0 && error == 0) error = errno;
    ::close(entrada);
    if (error == 0) error = reanomenar_dins(a, temporal, a, nom_d);
    if (error != 0) {
        if (::unlinkat(a, temporal.c_str(), 0) != 0 && errno != ENOENT)
            return text_moviment_fallit(std::strerror(error), origen) + " Queda una còpia incompleta a " +
                   p.prefix + temporal + ".";
        return text_moviment_fallit(std::strerror(error), origen);
    }
    sincronitzar(a);
    en_copiar(MovimentFitxers::EtapaCopia::Anomenada, copiats);
    // The copy arrived in a folder its path no longer names: it goes, the original stays.
    if (const std::string motiu = desviada(); !motiu.empty()) {
        if (::unlinkat(a, nom_d.c_str(), 0) != 0 && errno != ENOENT)
            return text_copia_desviada(p.carpeta(), origen);
        return text_carpeta_desviada(motiu, origen);
    }
    // The original goes only while it is still the file copied.
    struct stat ara {};
    if (::fstatat(de, nom_o.c_str(), &ara, AT_SYMLINK_NOFOLLOW) != 0 || !mateix_fitxer(ara, info)) {
        error = -1;
    } else if (::unlinkat(de, nom_o.c_str(), 0) != 0) {
        error = errno;
    }
    if (error != 0) {
        if (::unlinkat(a, nom_d.c_str(), 0) != 0 && errno != ENOENT)
            return text_fitxer_a_dos_llocs(origen, desti);
        return text_moviment_fallit(error < 0 ? CANVIAT : std::strerror(error), origen);
    }
    sincronitzar(de);
    return {};
}

}  // namespace

std::string MovimentFitxers::moure(const std::string& origen, const std::string& desti,
                                   CarpetesDirectes directes) const {
    struct stat info {};
    if (!identitat(origen, info)) return text_moviment_fallit(std::strerror(errno), origen);
    if (!S_ISREG(info.st_mode)) return text_moviment_fallit(NO_NORMAL, origen);
    const Parts po = separar(origen);
    const Parts pd = separar(desti);
    const CarpetaOberta de = obrir_carpeta(po.carpeta(), directes.origen);
    if (!de.motiu.empty()) return text_carpeta_desviada(de.motiu, origen);
    if (!de.fd.valid()) return text_moviment_fallit(std::strerror(de.error), origen);
    const CarpetaOberta a = obrir_carpeta(pd.carpeta(), directes.desti);
    if (!a.motiu.empty()) return text_carpeta_desviada(a.motiu, origen);
    if (!a.fd.valid()) return text_moviment_fallit(std::strerror(a.error), origen);
    // The file the folder opened holds under its name is the one checked.
    struct stat dins {};
    if (::fstatat(de.fd.get(), po.nom.c_str(), &dins, AT_SYMLINK_NOFOLLOW) != 0 || !mateix_fitxer(dins, info))
        return text_moviment_fallit(CANVIAT, origen);
    abans_de_moure(origen, desti);
    // Why the folder opened for `desti` is no longer the one its path names, or nothing.
    const auto desviada = [&]() -> std::string {
        if (!directes.desti || segueix_sent(pd.carpeta(), a.fd.get())) return {};
        return motiu_carpeta_desviada(pd.carpeta(), pd.carpeta());
    };
    const int e = reanomenar_dins(de.fd.get(), po.nom, a.fd.get(), pd.nom);
    if (e == EXDEV)
        return copiar_i_treure(
            de.fd.get(), po.nom, a.fd.get(), pd.nom, origen, desti, info,
            [this](EtapaCopia etapa, std::uint64_t n) { en_copiar(etapa, n); }, desviada);
    if (e != 0) return text_moviment_fallit(std::strerror(e), origen);
    // A rename moves whatever is at the name now: what arrived must be what was checked, in
    // the folder the path still names.
    struct stat arribat {};
    const bool comprovat = ::fstatat(a.fd.get(), pd.nom.c_str(), &arribat, AT_SYMLINK_NOFOLLOW) == 0 &&
                           mateix_fitxer(arribat, info);
    const std::string motiu = desviada();
    if (comprovat && motiu.empty()) return {};
    if (reanomenar_dins(a.fd.get(), pd.nom, de.fd.get(), po.nom) == 0)
        return comprovat ? text_carpeta_desviada(motiu, origen) : text_moviment_fallit(CANVIAT, origen);
    if (!comprovat)
        return "S'ha mogut un fitxer que no era el comprovat i no s'ha pogut tornar al seu lloc: ara és a " +
               desti + ".";
    return text_desviat_sense_tornar(motiu, origen);
}

std::string Fitxers::treure_bloqueig(const std::string& ruta, bool& ocupat) const {
    ocupat = false;
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        return errno == ELOOP ? NO_NORMAL : text_errno(errno);
    }
    std::string error;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = text_errno(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = NO_NORMAL;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Its holder locks it from just after its create to its removal.
        if (errno == EWOULDBLOCK || errno == EINTR) ocupat = true;
        else error = text_errno(errno);
    } else {
        // Between a holder's create and its flock: the age covers that instant.
        const std::int64_t escrit =
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        const std::int64_t ara = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        if (ara - escrit < 1000 && escrit - ara < 1000) ocupat = true;
        else if (::unlink(ruta.c_str()) != 0 && errno != ENOENT) error = text_errno(errno);
    }
    ::close(fd);
    return error;
}

TipusNom tipus_nom(const std::string& ruta, std::string* error) {
    struct stat st {};
    if (::lstat(ruta.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return TipusNom::Res;
        if (error != nullptr) *error = text_errno(errno);
        return TipusNom::Error;
    }
    return S_ISREG(st.st_mode) ? TipusNom::Fitxer : TipusNom::Altre;
}

std::optional<ErrorCreacio> Fitxers::provar_creacio(const std::string& carpeta) const {
    const Parts p{carpeta.empty() || carpeta.back() == '/' ? carpeta : carpeta + '/', "prova"};
    std::string temporal;
    TemporalViu viu;
    const int fd = crear_temporal(p, temporal, 0600, viu);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // About what a lock file holds, so that a disk with no block left refuses it too.
        if (!escriure_tot(fd, std::string(128, '\n')) || ::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && error == 0) error = errno;
        ::unlink(temporal.c_str());
    }
    if (error == 0) return std::nullopt;
    return ErrorCreacio{text_errno(error), error == ENOSPC || error == EDQUOT};
}

}  // namespace vardel::plataforma
