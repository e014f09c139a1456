#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

std::string escriure_fitxer_atomic(const std::string& desti, const std::string& dades) {
    const std::string temporal = desti + ".tmp";
    // unlink removes a link itself, never what it points to.
    if (::unlink(temporal.c_str()) != 0 && errno != ENOENT) return text_errno(errno);
    const int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return text_errno(errno);
    int error = 0;
    if (!escriure_tot(fd, dades) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporal.c_str(), desti.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporal.c_str());
        return text_errno(error);
    }
    // The rename itself reaches the disk with its folder.
    const std::size_t barra = desti.find_last_of('/');
    const std::string carpeta = barra == std::string::npos ? "." : barra == 0 ? "/" : desti.substr(0, barra);
    const int dir = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::uint32_t moure_sense_reemplacar(const std::string& origen, const std::string& desti, bool& existeix) {
    existeix = false;
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, origen.c_str(), AT_FDCWD, desti.c_str(), 1u /* NOREPLACE */) == 0)
        return 0;
    if (errno == EEXIST) {
        existeix = true;
        return static_cast<std::uint32_t>(errno);
    }
    if (errno != ENOSYS && errno != EINVAL) return static_cast<std::uint32_t>(errno);
#endif
    struct stat st {};
    if (::lstat(desti.c_str(), &st) == 0) {
        existeix = true;
        return EEXIST;
    }
    if (std::rename(origen.c_str(), desti.c_str()) != 0) return static_cast<std::uint32_t>(errno);
    return 0;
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
        return e == ENOENT ? EstatObertura::NoExisteix : EstatObertura::Error;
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

// Copies a regular file to a new name (never over an existing one) and then removes the
// original; any failure leaves only the original, or says where else the file is.
std::string copiar_i_treure(const std::string& origen, const std::string& desti, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return std::strerror(EXDEV);
    const int entrada = ::open(origen.c_str(), O_RDONLY | O_CLOEXEC);
    if (entrada < 0) return std::strerror(errno);
    const int sortida = ::open(desti.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (sortida < 0) {
        const int e = errno;
        ::close(entrada);
        return std::strerror(e);
    }
    int error = 0;
    char memoria[65536];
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
    }
    if (error == 0 && ::fsync(sortida) != 0) error = errno;
    if (::close(sortida) != 0 && error == 0) error = errno;
    ::close(entrada);
    const bool copiat = error == 0;
    if (copiat && ::unlink(origen.c_str()) != 0) error = errno;
    if (error != 0) {
        if (::unlink(desti.c_str()) != 0 && errno != ENOENT) {
            if (copiat) return text_fitxer_a_dos_llocs(origen, desti);
            return std::string(std::strerror(error)) + " (queda una còpia incompleta a " + desti + ")";
        }
        return std::strerror(error);
    }
    return {};
}

}  // namespace

std::string MovimentFitxers::moure(const std::string& origen, const std::string& desti) const {
    struct stat info {};
    if (::lstat(origen.c_str(), &info) != 0) return std::strerror(errno);
    if (::renameat2(AT_FDCWD, origen.c_str(), AT_FDCWD, desti.c_str(), RENAME_NOREPLACE) == 0) return {};
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
        // A file system without RENAME_NOREPLACE.
        struct stat altre {};
        if (::lstat(desti.c_str(), &altre) == 0) return std::strerror(EEXIST);
        if (std::rename(origen.c_str(), desti.c_str()) == 0) return {};
        e = errno;
    }
    if (e != EXDEV) return std::strerror(e);
    return copiar_i_treure(origen, desti, info);
}

}  // namespace vardel::plataforma
