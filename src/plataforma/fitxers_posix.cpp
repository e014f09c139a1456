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
#include <vector>

#include "plataforma/cami_retingut_posix.h"
#include "plataforma/descriptor_posix.h"
#include "plataforma/directoris.h"
#include "plataforma/elevacio.h"
#include "plataforma/fitxers.h"
#include "plataforma/processos_vius.h"

namespace vardel::plataforma {

namespace {

std::string text_errno(int codi) {
    return std::strerror(codi);
}

bool escriure_tot(int fd, std::string_view dades) {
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

}  // namespace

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

namespace {

int reanomenar_sense_reemplacar(const std::string& origen, const std::string& desti) {
    return reanomenar_dins(AT_FDCWD, origen, AT_FDCWD, desti);
}

// A file made with no name in the folder `carpeta` (the folder of `p` with AT_FDCWD) and held
// under its flock before anyone can see it; -1 where the file system cannot (no O_TMPFILE).
int crear_anonim_retingut(const Parts& p, mode_t mode, int carpeta) {
    const std::string on = carpeta == AT_FDCWD ? p.carpeta() : std::string(".");
    const int fd = ::openat(carpeta, on.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A new temporary file for `p.nom` beside it, made exclusively (never through a link) and
// known to `viu` as this process's from before it exists; its descriptor, or -1 with errno set.
// With a folder's descriptor `carpeta`, it is made in that folder and `temporal` is its name
// there; with AT_FDCWD, `temporal` is its path. Where the system allows, it is made without a
// name, held under its flock and only then named, so that no other copy can judge it unheld
// (a clock set a day forward there would take a writer's fresh file for a dead one's).
int crear_temporal(const Parts& p, std::string& temporal, mode_t mode, TemporalViu& viu,
                   int carpeta = AT_FDCWD) {
    Descriptor anonim(crear_anonim_retingut(p, mode, carpeta));
    const std::string proc = anonim.valid() ? "/proc/self/fd/" + std::to_string(anonim.get()) : std::string();
    for (int intent = 0; intent < 16; ++intent) {
        const std::string nom = nom_temporal(p.nom, pid_propi(), testimoni_temporal());
        viu.posar(nom);
        temporal = carpeta == AT_FDCWD ? p.prefix + nom : nom;
        if (anonim.valid()) {
            // A link never replaces what is at its name.
            if (::linkat(AT_FDCWD, proc.c_str(), carpeta, temporal.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                return anonim.soltar();
            }
            if (errno == EEXIST) continue;
            // No /proc: named the ordinary way.
            anonim = Descriptor();
        }
        const int fd =
            ::openat(carpeta, temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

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

namespace {

// The file just opened as `fd` taken by `d` when it is a regular one.
EstatObertura acabar_obertura(int fd, int& desti, std::uint64_t& mida, std::string& error,
                              std::uint32_t& codi) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        codi = static_cast<std::uint32_t>(e);
        error = text_errno(e);
        return EstatObertura::Error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "no és un fitxer normal";
        return EstatObertura::NoRegular;
    }
    // A regular file reads as always, blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    desti = fd;
    mida = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0u;
    return EstatObertura::Obert;
}

}  // namespace

EstatObertura FitxerLectura::obrir(const std::string& ruta, bool) {
    return obrir_des_de(AT_FDCWD, ruta, true);
}

EstatObertura FitxerLectura::obrir_des_de(int carpeta, const std::string& nom, bool seguir) {
    d_->tancar();
    d_->error.clear();
    d_->codi = 0;
    // O_NONBLOCK: a FIFO without a writer opens at once instead of waiting for one.
    const int fd = ::openat(carpeta, nom.c_str(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (seguir ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int e = errno;
        d_->codi = static_cast<std::uint32_t>(e);
        d_->error = text_errno(e);
        if (e == ENOENT) return EstatObertura::NoExisteix;
        // A device that will not open (no driver, no hardware) is still no file of ours; nor is
        // a link not followed.
        struct stat desti {};
        if ((!seguir && e == ELOOP) ||
            (::fstatat(carpeta, nom.c_str(), &desti, seguir ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
             !S_ISREG(desti.st_mode))) {
            d_->error = "no és un fitxer normal";
            return EstatObertura::NoRegular;
        }
        return EstatObertura::Error;
    }
    return acabar_obertura(fd, d_->fd, d_->mida, d_->error, d_->codi);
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
    // Direct: every folder of its path from "/" down to it, held until the move has ended.
    std::vector<Descriptor> cadena;
};

// `carpeta` opened for a move. Direct: every folder of its path opened from "/", each below the
// one before without following it (CamiRetingut's hold), so that what is open is the folder the
// path names, whatever the names lead to a moment later.
CarpetaOberta obrir_carpeta(const std::string& carpeta, bool directa) {
    CarpetaOberta r;
    if (!directa) {
        r.fd = Descriptor(::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!r.fd.valid()) r.error = errno;
        return r;
    }
    if (auto e = obrir_carpetes_retingudes(carpeta, false, 0, r.cadena)) {
        if (e->enllac) {
            r.motiu = motiu_enllac_retingut(carpeta, e->text);
        } else {
            r.error = e->codi != 0 ? static_cast<int>(e->codi) : EINVAL;
        }
        r.cadena.clear();
        return r;
    }
    r.fd = Descriptor(::openat(r.cadena.back().get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!r.fd.valid()) r.error = errno;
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

// The file open as `fd` given to the owner of the folder open as `carpeta`, writable by that
// owner alone; 0, or errno.
int protegir(int fd, int carpeta, ProteccioArribada proteccio) {
    if (proteccio == ProteccioArribada::Igual) return 0;
    struct stat de_carpeta {};
    struct stat del_fitxer {};
    if (::fstat(carpeta, &de_carpeta) != 0 || ::fstat(fd, &del_fitxer) != 0) return errno;
    if ((del_fitxer.st_uid != de_carpeta.st_uid || del_fitxer.st_gid != de_carpeta.st_gid) &&
        ::fchown(fd, de_carpeta.st_uid, de_carpeta.st_gid) != 0)
        return errno;
    // After the owner: a change of owner may clear the set-id bits, never add a right.
    if (::fchmod(fd, del_fitxer.st_mode & 0755) != 0) return errno;
    return 0;
}

// Across volumes: the checked file (`info`, `nom_o` in the folder `de`) is copied to a
// temporary name in the folder `a`, flushed, renamed to `nom_d` there without replacing, and
// only then, while `al_seu_lloc` still holds, is the original removed.
std::string copiar_i_treure(int de, const std::string& nom_o, int a, const std::string& nom_d,
                            const std::string& origen, const std::string& desti, const struct stat& info,
                            const std::function<void(MovimentFitxers::EtapaCopia, std::uint64_t)>& en_copiar,
                            const std::function<std::string()>& desviada, ProteccioArribada proteccio) {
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
    if (error == 0) error = protegir(sortida, a, proteccio);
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
                                   CarpetesDirectes directes, const SegellMoviment* segell) const {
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
    // The seal read from the file the folder holds: the rename below moves this very file, or
    // what arrives is not it and goes back.
    if (segell != nullptr) {
        const Descriptor fd(
            ::openat(de.fd.get(), po.nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat obert {};
        if (!fd.valid() || ::fstat(fd.get(), &obert) != 0 || !mateix_fitxer(obert, info) ||
            static_cast<std::uint64_t>(obert.st_dev) != segell->volum ||
            static_cast<std::uint64_t>(obert.st_ino) != segell->fitxer)
            return segell->contingut ? segell->contingut([](char*, std::size_t) -> long long { return -1; })
                                     : text_moviment_fallit(CANVIAT, origen);
        if (segell->contingut) {
            const std::string motiu = segell->contingut([&fd](char* desti_bytes, std::size_t n) -> long long {
                for (;;) {
                    const ssize_t r = ::read(fd.get(), desti_bytes, n);
                    if (r >= 0 || errno != EINTR) return r;
                }
            });
            if (!motiu.empty()) return motiu;
        }
    }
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
            [this](EtapaCopia etapa, std::uint64_t n) { en_copiar(etapa, n); }, desviada, directes.proteccio);
    if (e != 0) return text_moviment_fallit(std::strerror(e), origen);
    // A rename moves whatever is at the name now: what arrived must be what was checked, in
    // the folder the path still names.
    struct stat arribat {};
    const bool comprovat = ::fstatat(a.fd.get(), pd.nom.c_str(), &arribat, AT_SYMLINK_NOFOLLOW) == 0 &&
                           mateix_fitxer(arribat, info);
    const std::string motiu = desviada();
    // Who may change it there, set on the file that arrived, opened without following it.
    int sense_proteccio = 0;
    if (comprovat && motiu.empty() && directes.proteccio != ProteccioArribada::Igual) {
        const Descriptor fd(
            ::openat(a.fd.get(), pd.nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat obert {};
        if (!fd.valid() || ::fstat(fd.get(), &obert) != 0) {
            sense_proteccio = errno;
        } else if (!mateix_fitxer(obert, info)) {
            sense_proteccio = -1;
        } else {
            sense_proteccio = protegir(fd.get(), a.fd.get(), directes.proteccio);
        }
    }
    if (comprovat && motiu.empty() && sense_proteccio == 0) return {};
    if (reanomenar_dins(a.fd.get(), pd.nom, de.fd.get(), po.nom) == 0) {
        if (sense_proteccio != 0)
            return text_sense_proteccio(sense_proteccio < 0 ? CANVIAT : std::strerror(sense_proteccio),
                                        origen);
        return comprovat ? text_carpeta_desviada(motiu, origen) : text_moviment_fallit(CANVIAT, origen);
    }
    if (!comprovat)
        return "S'ha mogut un fitxer que no era el comprovat i no s'ha pogut tornar al seu lloc: ara és a " +
               desti + ".";
    if (motiu.empty())
        return "No s'ha pogut fer que només els administradors puguin canviar el fitxer, ni tornar-lo al seu "
               "lloc: ara és a " +
               desti + ".";
    return text_desviat_sense_tornar(motiu, origen);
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

namespace {

ErrorCarpeta error_carpeta(int e) {
    ErrorCarpeta r;
    r.codi = static_cast<std::uint32_t>(e);
    r.text = e == ELOOP ? std::string(NO_NORMAL) : text_errno(e);
    r.sense_espai = e == ENOSPC || e == EDQUOT;
    r.nomes_lectura = e == EROFS;
    r.sense_permis = e == EACCES || e == EPERM;
    r.no_carpeta = e == ENOTDIR;
    r.no_normal = e == ELOOP;
    return r;
}

ErrorCarpeta error_no_normal() {
    ErrorCarpeta r;
    r.text = NO_NORMAL;
    r.no_normal = true;
    return r;
}

std::int64_t ms_de(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// `nom` in the folder `carpeta`, opened as it is: a link is not followed, a FIFO or a device
// opens at once (and is then judged from the handle), never waited on.
Descriptor obrir_tal_com_es(int carpeta, const std::string& nom, struct stat& st) {
    Descriptor fd(::openat(carpeta, nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.valid() && ::fstat(fd.get(), &st) != 0) return Descriptor();
    return fd;
}

// Whether `nom` in `carpeta` is still the file open as `st`: what a removal by name checks
// while it holds that file's flock, so that only the file judged goes.
bool encara_es(int carpeta, const std::string& nom, const struct stat& st) {
    struct stat ara {};
    return ::fstatat(carpeta, nom.c_str(), &ara, AT_SYMLINK_NOFOLLOW) == 0 && mateix_fitxer(ara, st);
}

// The flock a writer or a lock's holder takes on its brand-new file; one of ours may be judging
// it that instant, so it is asked again for a moment.
bool retenir(int fd) {
    for (int intent = 0; intent < 200; ++intent) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        ::usleep(1000);
    }
    return false;
}

// A file whose first bytes a reader of ours may take for its holder's: at most this is read.
constexpr std::size_t MIDA_MAXIMA_BLOQUEIG = 4096;

std::string llegir_petit(int fd) {
    std::string r(MIDA_MAXIMA_BLOQUEIG, '\0');
    const ssize_t n = ::pread(fd, r.data(), r.size(), 0);
    r.resize(n > 0 ? static_cast<std::size_t>(n) : 0u);
    return r;
}

}  // namespace

struct CarpetaDades::Dades {
    Descriptor fd;
    std::string ruta;
    bool vinculada = false;
    const BloqueigCarpeta* bloqueig = nullptr;
};

struct BloqueigCarpeta::Dades {
    Descriptor fd;
    Descriptor carpeta;
    std::string nom;
    ~Dades() {
        struct stat st {};
        // Removed while its flock is held, and only while the name is still this file.
        if (fd.valid() && carpeta.valid() && ::fstat(fd.get(), &st) == 0 && encara_es(carpeta.get(), nom, st))
            ::unlinkat(carpeta.get(), nom.c_str(), 0);
    }
};

EstatObertura FitxerLectura::obrir_a(const CarpetaDades& carpeta, const std::string& nom) {
    if (!carpeta.oberta()) {
        d_->tancar();
        d_->codi = EBADF;
        d_->error = text_errno(EBADF);
        return EstatObertura::Error;
    }
    return obrir_des_de(carpeta.d_->fd.get(), nom, false);
}

CarpetaDades::CarpetaDades() : d_(std::make_unique<Dades>()) {}
CarpetaDades::~CarpetaDades() = default;
CarpetaDades::CarpetaDades(CarpetaDades&&) noexcept = default;
CarpetaDades& CarpetaDades::operator=(CarpetaDades&&) noexcept = default;

std::optional<ErrorCarpeta> CarpetaDades::obrir(const std::string& carpeta) {
    d_ = std::make_unique<Dades>();
    // Elevated, nothing of the user's on the way is followed; otherwise the user's own links
    // lead only where the user may write, and are taken as they lead now.
    CarpetaOberta c = obrir_carpeta(carpeta, copia_elevada());
    if (!c.motiu.empty()) {
        ErrorCarpeta e;
        e.text = e.motiu = c.motiu;
        return e;
    }
    if (!c.fd.valid()) return error_carpeta(c.error != 0 ? c.error : EIO);
    d_->fd = std::move(c.fd);
    d_->ruta = carpeta;
    return std::nullopt;
}

bool CarpetaDades::oberta() const {
    return d_ && d_->fd.valid();
}

const std::string& CarpetaDades::ruta() const {
    return d_->ruta;
}

std::optional<IdentitatCarpeta> CarpetaDades::identitat() const {
    struct stat st {};
    if (!oberta() || ::fstat(d_->fd.get(), &st) != 0) return std::nullopt;
    return IdentitatCarpeta{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool CarpetaDades::esborrada() const {
    struct stat st {};
    return oberta() && ::fstat(d_->fd.get(), &st) == 0 && st.st_nlink == 0;
}

std::string CarpetaDades::on_es() const {
    if (!oberta() || esborrada()) return {};
    const std::string enllac = "/proc/self/fd/" + std::to_string(d_->fd.get());
    std::string r(4096, '\0');
    const ssize_t n = ::readlink(enllac.c_str(), r.data(), r.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= r.size()) return {};
    r.resize(static_cast<std::size_t>(n));
    if (r.empty() || r.front() != '/') return {};
    return r;
}

bool CarpetaDades::segueix_a_la_ruta() const {
    if (!oberta()) return false;
    if (copia_elevada()) return segueix_sent(d_->ruta, d_->fd.get());
    struct stat a {};
    struct stat b {};
    return ::stat(d_->ruta.c_str(), &a) == 0 && S_ISDIR(a.st_mode) && ::fstat(d_->fd.get(), &b) == 0 &&
           mateix_fitxer(a, b);
}

CarpetaDades CarpetaDades::testimoni() const {
    CarpetaDades c;
    if (!oberta()) return c;
    c.d_->fd = Descriptor(::fcntl(d_->fd.get(), F_DUPFD_CLOEXEC, 0));
    if (c.d_->fd.valid()) c.d_->ruta = d_->ruta;
    return c;
}

void CarpetaDades::vincular(const BloqueigCarpeta* bloqueig) {
    d_->vinculada = true;
    d_->bloqueig = bloqueig;
}

TipusNom CarpetaDades::tipus(const std::string& nom) const {
    struct stat st {};
    if (!oberta()) return TipusNom::Error;
    if (::fstatat(d_->fd.get(), nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TipusNom::Res : TipusNom::Error;
    return S_ISREG(st.st_mode) ? TipusNom::Fitxer : TipusNom::Altre;
}

bool BloqueigCarpeta::segueix_al_seu_nom() const {
    struct stat st {};
    return pres() && d_->carpeta.valid() && ::fstat(d_->fd.get(), &st) == 0 &&
           encara_es(d_->carpeta.get(), d_->nom, st);
}

std::optional<ErrorCarpeta> CarpetaDades::escriure(const std::string& nom, std::string_view dades,
                                                   bool reemplacar, bool& existeix) const {
    existeix = false;
    if (!oberta()) return error_carpeta(EBADF);
    const int carpeta = d_->fd.get();
    const PassosCarpetaDades& passos = PassosCarpetaDades::actual();
    passos.abans_de(PasCarpeta::Temporal, d_->ruta);
    std::string temporal;
    TemporalViu viu;
    Descriptor fd(crear_temporal(Parts{std::string(), nom}, temporal, 0600, viu, carpeta));
    if (!fd.valid()) return error_carpeta(errno);
    // Held until it has its name: a live writer's file, whatever its times say.
    retenir(fd.get());
    passos.abans_de(PasCarpeta::Escriptura, d_->ruta);
    int error = 0;
    if (!escriure_tot(fd.get(), dades) || ::fsync(fd.get()) != 0) error = errno;
    std::optional<ErrorCarpeta> refus;
    if (error == 0) {
        passos.abans_de(PasCarpeta::Reemplacament, d_->ruta);
        refus = comprovar_vincle();
    }
    if (refus) {
        ::unlinkat(carpeta, temporal.c_str(), 0);
        return refus;
    }
    if (error == 0) {
        if (reemplacar) {
            if (::renameat(carpeta, temporal.c_str(), carpeta, nom.c_str()) != 0) error = errno;
        } else {
            error = reanomenar_dins(carpeta, temporal, carpeta, nom);
        }
    }
    if (error != 0) {
        ::unlinkat(carpeta, temporal.c_str(), 0);
        existeix = !reemplacar && error == EEXIST;
        return error_carpeta(error);
    }
    // Flushed before its rename: its close has nothing left to fail.
    fd = Descriptor();
    // The rename itself reaches the disk with its folder.
    ::fsync(carpeta);
    netejar_orfes();
    if (d_->vinculada && !segueix_a_la_ruta()) {
        ErrorCarpeta e;
        e.text = e.motiu = text_desat_fora_de_la_ruta(d_->ruta, nom, on_es());
        return e;
    }
    return std::nullopt;
}

std::optional<ErrorCarpeta> CarpetaDades::comprovar_vincle() const {
    if (!d_->vinculada) return std::nullopt;
    ErrorCarpeta e;
    if (d_->bloqueig != nullptr && d_->bloqueig->pres() && !d_->bloqueig->segueix_al_seu_nom()) {
        e.text = e.motiu = text_bloqueig_substituit(d_->ruta + "/" + d_->bloqueig->d_->nom);
        return e;
    }
    if (!segueix_a_la_ruta()) {
        e.text = e.motiu = text_carpeta_canviada(d_->ruta, on_es());
        return e;
    }
    return std::nullopt;
}

std::optional<ErrorCarpeta> CarpetaDades::moure_sense_reemplacar(const std::string& nom,
                                                                 const std::string& nou,
                                                                 bool& existeix) const {
    existeix = false;
    if (!oberta()) return error_carpeta(EBADF);
    PassosCarpetaDades::actual().abans_de(PasCarpeta::Apartament, d_->ruta);
    const int e = reanomenar_dins(d_->fd.get(), nom, d_->fd.get(), nou);
    if (e == 0) return std::nullopt;
    existeix = e == EEXIST;
    return error_carpeta(e);
}

std::optional<ErrorCarpeta> CarpetaDades::esborrar(const std::string& nom) const {
    if (!oberta()) return error_carpeta(EBADF);
    PassosCarpetaDades::actual().abans_de(PasCarpeta::Esborrament, d_->ruta);
    // unlinkat never follows the name and, without AT_REMOVEDIR, never removes a folder.
    if (::unlinkat(d_->fd.get(), nom.c_str(), 0) == 0 || errno == ENOENT) return std::nullopt;
    if (errno == EISDIR || errno == EPERM) {
        struct stat st {};
        if (::fstatat(d_->fd.get(), nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            return error_no_normal();
    }
    return error_carpeta(errno);
}

void CarpetaDades::netejar_orfes() const {
    if (!oberta()) return;
    PassosCarpetaDades::actual().abans_de(PasCarpeta::Neteja, d_->ruta);
    const int llista = ::openat(d_->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (llista < 0) return;
    DIR* dir = ::fdopendir(llista);
    if (dir == nullptr) {
        ::close(llista);
        return;
    }
    const int carpeta = d_->fd.get();
    const std::int64_t ara = RellotgeFitxers::actual().ara_ms();
    while (const dirent* e = ::readdir(dir)) {
        const std::string nom = e->d_name;
        const std::uint32_t pid = pid_de_temporal(nom, std::string());
        if (pid == 0) continue;
        struct stat st {};
        const Descriptor f = obrir_tal_com_es(carpeta, nom, st);
        if (!f.valid() || !S_ISREG(st.st_mode)) continue;
        // Its writer holds it from its creation until it has its name.
        if (::flock(f.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (temporal_orfe(nom, pid, ms_de(st.st_mtim), ara) && encara_es(carpeta, nom, st))
            ::unlinkat(carpeta, nom.c_str(), 0);
    }
    ::closedir(dir);
}

namespace {

// `privat` in the folder `carpeta` given the name `nom` only while nothing is there: 0, or
// errno (EEXIST when something is).
int enllacar_sense_reemplacar(int carpeta, const std::string& privat, const std::string& nom) {
    if (::renameat2(carpeta, privat.c_str(), carpeta, nom.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int e = errno;
    if (e != EINVAL && e != ENOSYS) return e;
    // A file system without RENAME_NOREPLACE: a hard link cannot replace either.
    if (::linkat(carpeta, privat.c_str(), carpeta, nom.c_str(), 0) != 0) return errno;
    ::unlinkat(carpeta, privat.c_str(), 0);
    return 0;
}

}  // namespace

CarpetaDades::EstatBloqueig CarpetaDades::prendre_bloqueig(const std::string& nom, BloqueigCarpeta& bloqueig,
                                                           ErrorCarpeta& error) const {
    bloqueig.deixar();
    if (!oberta()) {
        error = error_carpeta(EBADF);
        return EstatBloqueig::NoEsPotCrear;
    }
    const int carpeta = d_->fd.get();
    PassosCarpetaDades::actual().abans_de(PasCarpeta::Bloqueig, d_->ruta);
    struct stat st {};
    const Descriptor altre = obrir_tal_com_es(carpeta, nom, st);
    if (!altre.valid()) {
        if (errno != ENOENT) {
            error = error_carpeta(errno);
            return EstatBloqueig::NoEsPotTreure;
        }
        // Made whole under a name nobody else knows (created, held, its holder written and
        // flushed), then given its name without replacing anything: whoever sees it at its name
        // sees it held.
        std::string privat;
        TemporalViu viu;
        Descriptor fd(crear_temporal(Parts{std::string(), nom}, privat, 0600, viu, carpeta));
        if (!fd.valid()) {
            error = error_carpeta(errno);
            return EstatBloqueig::NoEsPotCrear;
        }
        const std::string text = contingut_bloqueig(pid_propi(), ProcessosVius::actual().consultar(pid_propi()).inici_ms);
        int e = retenir(fd.get()) ? 0 : EWOULDBLOCK;
        if (e == 0 && !escriure_tot(fd.get(), text)) e = errno;
        if (e == 0 && ::fsync(fd.get()) != 0) e = errno;
        if (e == 0) {
            PassosCarpetaDades::actual().abans_de(PasCarpeta::BloqueigFet, d_->ruta);
            e = enllacar_sense_reemplacar(carpeta, privat, nom);
        }
        if (e != 0) {
            ::unlinkat(carpeta, privat.c_str(), 0);
            // Another copy's came first: judged at the next ask.
            if (e == EEXIST) return EstatBloqueig::Tret;
            error = error_carpeta(e);
            return EstatBloqueig::NoEsPotCrear;
        }
        bloqueig.d_->fd = std::move(fd);
        bloqueig.d_->carpeta = Descriptor(::fcntl(carpeta, F_DUPFD_CLOEXEC, 0));
        bloqueig.d_->nom = nom;
        // An older version's removal of a stale lock left its own lock files behind.
        for (const char* sufix : {".rmlock", ".rmlock.rmlock"}) {
            const std::string resta = nom + sufix;
            struct stat sr {};
            const Descriptor f = obrir_tal_com_es(carpeta, resta, sr);
            if (!f.valid() || !S_ISREG(sr.st_mode) || sr.st_size > static_cast<off_t>(MIDA_MAXIMA_BLOQUEIG) ||
                ::flock(f.get(), LOCK_EX | LOCK_NB) != 0)
                continue;
            if (resta_bloqueig_orfe(resta, llegir_petit(f.get()), ms_de(sr.st_mtim),
                                    RellotgeFitxers::actual().ara_ms()) &&
                encara_es(carpeta, resta, sr))
                ::unlinkat(carpeta, resta.c_str(), 0);
        }
        return EstatBloqueig::Pres;
    }
    if (!S_ISREG(st.st_mode)) {
        error = error_no_normal();
        return EstatBloqueig::NoEsPotTreure;
    }
    // Its holder keeps its flock from before it has its name to its removal.
    if (::flock(altre.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR) {
            error.titular_viu = titular_de_bloqueig_viu(llegir_petit(altre.get()));
            return EstatBloqueig::Ocupat;
        }
        error = error_carpeta(errno);
        return EstatBloqueig::NoEsPotTreure;
    }
    // Unheld: no one's. Removed only while the name is still the file judged.
    if (!encara_es(carpeta, nom, st)) return EstatBloqueig::Tret;
    if (::unlinkat(carpeta, nom.c_str(), 0) != 0 && errno != ENOENT) {
        error = error_carpeta(errno);
        return EstatBloqueig::NoEsPotTreure;
    }
    return EstatBloqueig::Tret;
}

BloqueigCarpeta::BloqueigCarpeta() : d_(std::make_unique<Dades>()) {}
BloqueigCarpeta::~BloqueigCarpeta() = default;
BloqueigCarpeta::BloqueigCarpeta(BloqueigCarpeta&&) noexcept = default;
BloqueigCarpeta& BloqueigCarpeta::operator=(BloqueigCarpeta&&) noexcept = default;

bool BloqueigCarpeta::pres() const {
    return d_ && d_->fd.valid();
}

void BloqueigCarpeta::deixar() {
    d_ = std::make_unique<Dades>();
}

ErrorCarpeta error_carpeta_del_sistema(std::uint32_t codi) {
    return error_carpeta(static_cast<int>(codi));
}

}  // namespace vardel::plataforma
