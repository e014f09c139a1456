/*
 * Holds a path on POSIX systems as a chain of folder descriptors from "/" downwards, and makes
 * each act relative to the last of them. obrir has to succeed first, since the other methods work
 * from the descriptors and the name it stores. Holding a folder does not freeze the names inside
 * it, so device and inode numbers decide whether the right object was reached: a rename is judged
 * afterwards and undone if wrong, a deletion is judged just before.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plataforma/cami_retingut_posix.h"

namespace vardel::plataforma {

namespace {

#ifdef O_PATH
// A folder held only to act below it: no right to read it is needed.
constexpr int NOMES_CAMI = O_PATH;
#else
// Without O_PATH, each folder on the way must also be readable by the user.
constexpr int NOMES_CAMI = O_RDONLY;
#endif

// `e` has to be the errno of the failed call, taken before another call can change it.
ErrorCami error_errno(int e) {
    ErrorCami r;
    r.codi = static_cast<std::uint32_t>(e);
    r.text = std::strerror(e);
    r.no_hi_es = e == ENOENT;
    return r;
}

}  // namespace

// Opens one folder per name, each below the one before, and leaves them all in `sortida`, root
// first. "/a//b/" gives three descriptors: "/", "a" and "b", as empty names are skipped. On
// failure `sortida` keeps those already opened, so the caller clears or drops it. `mode` matters
// only with `crear`.
std::optional<ErrorCami> obrir_carpetes_retingudes(const std::string& carpeta, bool crear, mode_t mode,
                                                   std::vector<Descriptor>& sortida) {
    sortida.clear();
    if (carpeta.empty() || carpeta[0] != '/') return error_errno(EINVAL);
    Descriptor arrel(::open("/", NOMES_CAMI | O_DIRECTORY | O_CLOEXEC));
    if (!arrel.valid()) return error_errno(errno);
    sortida.push_back(std::move(arrel));
    std::string fins_aqui;
    std::size_t inici = 1;
    while (inici <= carpeta.size()) {
        std::size_t fi = carpeta.find('/', inici);
        if (fi == std::string::npos) fi = carpeta.size();
        const std::string nom = carpeta.substr(inici, fi - inici);
        inici = fi + 1;
        if (nom.empty()) continue;
        if (nom == "." || nom == "..") return error_errno(EINVAL);
        fins_aqui += "/" + nom;
        const int de = sortida.back().get();
        // Two rounds at most: the second happens only after a missing folder has been made, and a
        // failure there returns.
        for (int intent = 0;; ++intent) {
            Descriptor seguent(::openat(de, nom.c_str(), NOMES_CAMI | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (seguent.valid()) {
                sortida.push_back(std::move(seguent));
                break;
            }
            // Saved because fstatat below may overwrite it, and the tests further down need the
            // reason the open failed.
            const int e = errno;
            struct stat st {};
            // Systems differ in the error they give for a link opened with these flags, so the
            // entry's own type decides.
            const bool hi_ha = ::fstatat(de, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (hi_ha && S_ISLNK(st.st_mode)) {
                ErrorCami r;
                r.enllac = true;
                r.codi = static_cast<std::uint32_t>(ELOOP);
                r.text = text_cami_amb_enllac(carpeta, fins_aqui);
                return r;
            }
            // Made here, below the folder held, so never through a link; one made meanwhile by
            // another is opened as it is, once.
            if (e == ENOENT && crear && intent == 0) {
                // EEXIST means somebody made the name first; the next open still refuses it if it
                // is a link or a file.
                if (::mkdirat(de, nom.c_str(), mode) != 0 && errno != EEXIST) return error_errno(errno);
                continue;
            }
            if (hi_ha && !S_ISDIR(st.st_mode)) {
                ErrorCami r = error_errno(ENOTDIR);
                r.text = "una part del camí és un fitxer, no una carpeta: " + fins_aqui;
                return r;
            }
            return error_errno(e);
        }
    }
    return std::nullopt;
}

std::optional<ErrorCami> CamiRetingut::obrir(const std::string& ruta) {
    // Replacing the data drops any path held before, even if this call then fails.
    d_ = std::make_unique<Dades>();
    const auto barra = ruta.find_last_of('/');
    // "/a/b.txt" splits into folder "/a" and name "b.txt", and "/b.txt" into "/" and "b.txt".
    // "/a/" has no last name and gives EINVAL.
    if (ruta.empty() || ruta[0] != '/' || barra == std::string::npos || barra + 1 >= ruta.size())
        return error_errno(EINVAL);
    const std::string nom = ruta.substr(barra + 1);
    if (nom == "." || nom == "..") return error_errno(EINVAL);
    const std::string carpeta = barra == 0 ? std::string("/") : ruta.substr(0, barra);
    if (auto e = obrir_carpetes_retingudes(carpeta, false, 0, d_->carpetes)) {
        d_->carpetes.clear();
        return e;
    }
    // Stored only after the whole chain is open, so a failed call leaves retingut() false.
    d_->ruta = ruta;
    d_->carpeta = carpeta;
    d_->nom = nom;
    return std::nullopt;
}

std::optional<IdentitatObjecte> CamiRetingut::identitat(ErrorCami& error) const {
    if (!retingut()) {
        error = error_errno(EBADF);
        return std::nullopt;
    }
    // Opened, not followed and never waited on, and judged from what was opened.
    Descriptor fd(
        ::openat(d_->fd(), d_->nom.c_str(), NOMES_CAMI | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        error = error_errno(errno);
        return std::nullopt;
    }
    // With O_PATH a link opens as itself and is recognised here; without it the open above has
    // already failed. Sockets, devices and pipes are refused too, while folders pass.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        error = {};
        error.canviat = true;
        error.enllac = S_ISLNK(st.st_mode);
        error.text = "no és un fitxer normal";
        return std::nullopt;
    }
    return IdentitatObjecte{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<IdentitatObjecte> CamiRetingut::retenir_objecte(ErrorCami& error) const {
    return identitat(error);
}

void CamiRetingut::deixar_objecte() const {}

bool CamiRetingut::objecte_retingut() const {
    return false;
}

std::optional<std::string> CamiRetingut::nom_a_la_carpeta(const IdentitatObjecte& objecte) const {
    if (!retingut()) return std::nullopt;
    // A fresh descriptor is needed: one opened with O_PATH cannot be listed, and closedir closes
    // the one it was given, which must not be the held folder's.
    const int llista = ::openat(d_->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (llista < 0) return std::nullopt;
    DIR* dir = ::fdopendir(llista);
    if (dir == nullptr) {
        ::close(llista);
        return std::nullopt;
    }
    std::optional<std::string> trobat;
    // Each name's own facts: a listing's inode number is not always the file's.
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        if (::fstatat(llista, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            IdentitatObjecte{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} ==
                objecte &&
            !S_ISDIR(st.st_mode)) {
            // The first match wins, so with two hard links to the file in this folder either name
            // may come back.
            trobat = e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return trobat;
}

std::optional<ErrorCami> CamiRetingut::reanomenar_objecte(const std::string& nou,
                                                          const IdentitatObjecte& comprovada,
                                                          bool& existeix) const {
    existeix = false;
    if (!retingut()) return error_errno(EBADF);
    const int fd = d_->fd();
    // Zero is success; otherwise the value is an errno, and EEXIST tells the caller that `nou` is
    // taken.
    if (const int e = reanomenar_dins(fd, d_->nom, fd, nou); e != 0) {
        existeix = e == EEXIST;
        return error_errno(e);
    }
    // A rename moves whatever has the name now: only the object checked may keep the new one.
    struct stat st {};
    if (::fstatat(fd, nou.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        IdentitatObjecte{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} ==
            comprovada)
        return std::nullopt;
    // Something else was moved, or `nou` could not be read back. The name is put back, and the
    // text depends on whether that worked: if not, it says where the file is now.
    ErrorCami r;
    r.canviat = true;
    r.text =
        reanomenar_dins(fd, nou, fd, d_->nom) == 0
            ? text_objecte_canviat()
            : "S'ha mogut un fitxer que no era el comprovat i no s'ha pogut tornar al seu lloc: ara és a " +
                  d_->carpeta + "/" + nou + ".";
    return r;
}

// A link with no target counts as present, since it is not followed. A failed look, whatever the
// reason, reads as nothing there.
bool CamiRetingut::hi_ha_res() const {
    struct stat st {};
    return retingut() && ::fstatat(d_->fd(), d_->nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<ErrorCami> ActesFitxers::crear_carpetes(const std::string& ruta) const {
    std::vector<Descriptor> carpetes;
    // The process umask narrows 0777. The descriptors close on return, leaving just the folders
    // made; those made before a failure stay.
    return obrir_carpetes_retingudes(ruta, true, 0777, carpetes);
}

std::optional<ErrorCami> esborrar_nom_retingut(const CamiRetingut& cami, const IdentitatObjecte& comprovada) {
    const CamiRetingut::Dades& d = cami.dades();
    // The last look at the name, in the folder held, right before it goes.
    struct stat st {};
    if (::fstatat(d.fd(), d.nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return error_errno(errno);
    // Folders are refused even when the numbers match, because identitat accepts them and the
    // caller's check may have let one through.
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_dev) != comprovada.volum ||
        static_cast<std::uint64_t>(st.st_ino) != comprovada.fitxer) {
        ErrorCami r;
        r.canviat = true;
        r.enllac = S_ISLNK(st.st_mode);
        r.text = "El fitxer ja no és el que Vardel ha comprovat: continua al seu lloc.";
        return r;
    }
    // With no flags this removes a name, not a folder; the file's other hard links keep its
    // contents.
    if (::unlinkat(d.fd(), d.nom.c_str(), 0) != 0) return error_errno(errno);
    return std::nullopt;
}

}  // namespace vardel::plataforma
