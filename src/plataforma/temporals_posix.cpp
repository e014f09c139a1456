#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "plataforma/directoris.h"
#include "plataforma/temporals.h"
#include "plataforma/temporals_intern.h"

namespace vardel::plataforma {

// Only Windows elevates this program.
LecturaTempUsuari crear_temporals_copia_elevada() {
    return {{}, "només n'hi ha a Windows."};
}

void eliminar_temporals_copia() {}

struct CarpetaTemporalPropia::Dades {
    std::string ruta;
    std::string real;
    std::string error;
    int fd = -1;
    struct stat propi {};

    // Whether the path still names the folder made, itself and not through a link.
    bool al_seu_lloc() const {
        struct stat ara {};
        return fd >= 0 && ::lstat(ruta.c_str(), &ara) == 0 && S_ISDIR(ara.st_mode) && ara.st_dev == propi.st_dev &&
               ara.st_ino == propi.st_ino;
    }
};

CarpetaTemporalPropia::CarpetaTemporalPropia(const std::string& prefix) : d_(std::make_unique<Dades>()) {
    const LecturaTempUsuari base = carpeta_temporals_copia();
    if (base.ruta.empty()) {
        d_->error = base.error;
        return;
    }
    for (int intent = 0; intent < 100; ++intent) {
        const std::string ruta = unir_ruta(base.ruta, temporals::nom_aleatori(prefix));
        if (::mkdir(ruta.c_str(), 0700) == 0) {
            d_->ruta = ruta;
            break;
        }
        if (errno != EEXIST) {
            d_->error = std::strerror(errno);
            return;
        }
    }
    if (d_->ruta.empty()) {
        d_->error = "no s'ha trobat cap nom lliure.";
        return;
    }
    d_->fd = ::open(d_->ruta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (d_->fd < 0 || ::fstat(d_->fd, &d_->propi) != 0) {
        d_->error = temporals::text_canviada(d_->ruta);
        return;
    }
    d_->real = ruta_resolta(d_->ruta);
}

CarpetaTemporalPropia::~CarpetaTemporalPropia() {
    if (d_->fd < 0) return;
    if (d_->al_seu_lloc() && !d_->real.empty()) {
        PeticioNeteja p;
        p.arrel = d_->ruta;
        p.arrel_real = d_->real;
        p.tall_esborrat = std::numeric_limits<double>::infinity();
        p.esborrar_carpetes = true;
        netejar_arbre(p);
        // rmdir never follows a link at the name: swapped meanwhile, it fails.
        if (d_->al_seu_lloc()) ::rmdir(d_->ruta.c_str());
    }
    ::close(d_->fd);
}

bool CarpetaTemporalPropia::valida() const {
    return d_->fd >= 0 && d_->error.empty();
}

const std::string& CarpetaTemporalPropia::error() const {
    return d_->error;
}

const std::string& CarpetaTemporalPropia::ruta() const {
    return d_->ruta;
}

LecturaFitxer CarpetaTemporalPropia::llegir(const std::string& nom, std::uint64_t limit) const {
    LecturaFitxer r;
    if (!valida() || !d_->al_seu_lloc()) {
        r.error = temporals::text_canviada(d_->ruta);
        return r;
    }
    if (nom.empty() || nom.find('/') != std::string::npos || nom == "." || nom == "..") {
        r.error = "Nom de fitxer no vàlid.";
        return r;
    }
    const int fd = ::openat(d_->fd, nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        r.estat = error == ENOENT ? EstatObertura::NoExisteix
                                  : (error == ELOOP ? EstatObertura::NoRegular : EstatObertura::Error);
        r.error = std::strerror(error);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.estat = EstatObertura::NoRegular;
        return r;
    }
    r.estat = EstatObertura::Obert;
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        r.massa_gran = true;
        ::close(fd);
        return r;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.estat = EstatObertura::Error;
            r.error = std::strerror(errno);
            r.dades.clear();
            break;
        }
        if (n == 0) break;
        r.dades.append(buffer, static_cast<std::size_t>(n));
        if (r.dades.size() > limit) {
            r.massa_gran = true;
            r.dades.clear();
            break;
        }
    }
    ::close(fd);
    return r;
}

}  // namespace vardel::plataforma
