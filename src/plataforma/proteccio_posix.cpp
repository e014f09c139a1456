#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "plataforma/descriptor_posix.h"
#include "plataforma/proteccio.h"

namespace vardel::plataforma {

namespace {

// Only root may change it: owned by root, writable by no one else.
bool de_root(const struct stat& st) {
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Nobody but root may rename or delete its entries: root's with no one else's write, or a
// sticky folder of root's (/tmp), whose entries only their owners may rename.
bool entrades_de_root(const struct stat& st) {
    return st.st_uid == 0 && ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// `fd`'s folders and its files directly in it root's alone, the files of its folders not judged
// (see the header); false on a link, a device or a listing that fails.
bool arbre_de_root(int fd, int profunditat) {
    if (profunditat > 16) return false;
    Descriptor llista(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!llista.valid()) return false;
    DIR* dir = ::fdopendir(llista.get());
    if (dir == nullptr) return false;
    llista.soltar();
    bool ok = true;
    while (const dirent* e = ::readdir(dir)) {
        const std::string nom = e->d_name;
        if (nom == "." || nom == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            Descriptor dins(
                ::openat(::dirfd(dir), nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!de_root(st) || !dins.valid() || !arbre_de_root(dins.get(), profunditat + 1)) {
                ok = false;
                break;
            }
        } else if (!S_ISREG(st.st_mode) || (profunditat == 0 && !de_root(st))) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

// Nobody but root may rename or delete a folder above `carpeta`.
bool pares_de_root(const std::string& carpeta) {
    for (std::string amunt = carpeta; amunt.size() > 1;) {
        amunt = amunt.substr(0, std::max<std::size_t>(amunt.find_last_of('/'), 1));
        struct stat pare {};
        if (::lstat(amunt.c_str(), &pare) != 0 || !S_ISDIR(pare.st_mode) || !entrades_de_root(pare))
            return false;
    }
    return true;
}

// `carpeta` itself and what is below it root's alone (see arbre_de_root).
bool propia_de_root(const std::string& carpeta) {
    struct stat st {};
    if (::lstat(carpeta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !de_root(st)) return false;
    const Descriptor fd(::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() && arbre_de_root(fd.get(), 0);
}

}  // namespace

bool ProteccioCarpetes::carpeta_administradors(const std::string& carpeta) const {
    if (carpeta.empty() || carpeta[0] != '/') return false;
    return pares_de_root(carpeta) && propia_de_root(carpeta);
}

bool ProteccioCarpetes::carpeta_administradors_presa(const std::string& carpeta) const {
    if (carpeta.empty() || carpeta[0] != '/') return false;
    struct stat st {};
    if (::lstat(carpeta.c_str(), &st) != 0) return false;
    return pares_de_root(carpeta) && !propia_de_root(carpeta);
}

// Nothing is loaded from a folder on this judgement here, so nothing is trusted.
bool ProteccioCarpetes::carpeta_protegida(const std::string&) const {
    return false;
}

bool ProteccioCarpetes::fitxer_protegit(const std::string&) const {
    return false;
}

std::string ProteccioCarpetes::crear_carpeta_administradors(const std::string& carpeta) const {
    if (carpeta.empty() || carpeta[0] != '/') return "la ruta no és vàlida.";
    if (::mkdir(carpeta.c_str(), 0700) != 0) return errno == EEXIST ? std::string() : std::strerror(errno);
    // The mode asked, whatever the process's mask took from it.
    const Descriptor fd(::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || ::fchmod(fd.get(), 0700) != 0) return std::strerror(errno);
    return {};
}

}  // namespace vardel::plataforma
