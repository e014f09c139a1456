/*
 * Lists folders on Linux and resolves paths, reporting failures of a listing as errno values. A
 * listing opens its folder once, judges device, mount and identity on that open descriptor, then
 * walks the kernel's records and hands each entry to the visitor. Names-only listings skip those
 * checks and ask for a stat just where the record lacks a type. Path resolution, destination
 * lookup and the search for mounts below a root stand apart from listing. The state shared between
 * calls is one atomic counter of folder openings.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "plataforma/directoris.h"
#include "plataforma/muntatge_posix.h"
#include "plataforma/sistema_info_proc.h"

namespace vardel::plataforma {

namespace {

// Raised before the open is tried, so failed attempts count too, and a long path opened in pieces
// counts once. Relaxed increments are enough because no other data is ordered by it.
std::atomic<std::uint64_t> carpetes_obertes{0};

// The kernel's own record; getdents64 fills a whole buffer of them per call, far fewer
// calls than readdir for large folders.
struct RegistreDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    // Starts at byte 19 (8 + 8 + 2 + 1) and runs to a NUL; d_reclen also covers the padding after
    // it.
    char d_name[];
};

class DescriptorCarpeta {
public:
    explicit DescriptorCarpeta(int fd) : fd_(fd) {}
    ~DescriptorCarpeta() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Two copies would close the same number twice, and by the second close it could belong to
    // another open file.
    DescriptorCarpeta(const DescriptorCarpeta&) = delete;
    DescriptorCarpeta& operator=(const DescriptorCarpeta&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Opens a folder by a path of any length: beyond PATH_MAX one piece at a time, each relative
// to the folder opened before it. -1 with errno on failure.
int obrir_carpeta(const std::string& carpeta) {
    constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // PATH_MAX counts the closing NUL, so a piece may hold one byte less.
    constexpr std::size_t TROS = PATH_MAX - 1;
    if (carpeta.size() <= TROS) return ::open(carpeta.c_str(), FLAGS);
    // With AT_FDCWD the first openat behaves like open: an absolute piece starts at the root, a
    // relative one at the working directory.
    int fd = AT_FDCWD;
    std::size_t inici = 0;
    while (inici < carpeta.size()) {
        std::size_t fi = carpeta.size();
        if (fi - inici > TROS) {
            // Cut at the last separator that fits; a name is never longer than NAME_MAX.
            fi = carpeta.rfind('/', inici + TROS);
            if (fi == std::string::npos || fi <= inici) {
                if (fd != AT_FDCWD) ::close(fd);
                errno = ENAMETOOLONG;
                return -1;
            }
            if (fi == 0) fi = 1;  // the root itself
        }
        const std::string tros = carpeta.substr(inici, fi - inici);
        const int seguent = ::openat(fd, tros.c_str(), FLAGS);
        // Saved before the close below, which may overwrite errno.
        const int error = errno;
        if (fd != AT_FDCWD) ::close(fd);
        if (seguent < 0) {
            errno = error;
            return -1;
        }
        fd = seguent;
        // The separators after the cut are skipped as well: a next piece starting with '/' would
        // be absolute, and openat would ignore the folder just opened.
        inici = fi;
        while (inici < carpeta.size() && carpeta[inici] == '/') ++inici;
    }
    return fd;
}

// DT_UNKNOWN lands in Altre too, so callers must ask stat before relying on that answer.
TipusEntrada tipus_de_dtype(unsigned char d_type) {
    switch (d_type) {
        case DT_REG:
            return TipusEntrada::Fitxer;
        case DT_DIR:
            return TipusEntrada::Carpeta;
        case DT_LNK:
            return TipusEntrada::EnllacSimbolic;
        default:
            return TipusEntrada::Altre;
    }
}

// Every entry of an open folder but "." and "..", read in large batches; `visitar` returning
// false ends the listing, which then counts as read whole. 0 or the system's code.
template <typename Visita>
std::uint32_t recorrer_entrades(int fd, Visita&& visitar) {
    // Records are read in place, hence the alignment. The buffer lives on the stack for the whole
    // listing, visitor calls included, which matters if a visitor lists another folder from
    // inside.
    alignas(RegistreDirent64) char buffer[64 * 1024];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            // A signal interrupted the call before it gave anything; asking again continues from
            // the same position.
            if (errno == EINTR) continue;
            return static_cast<std::uint32_t>(errno);
        }
        for (long pos = 0; pos < n;) {
            const auto* d = reinterpret_cast<const RegistreDirent64*>(buffer + pos);
            // Advanced before the "continue" below, or skipping "." would loop forever. A name of
            // 11 bytes takes 19 + 11 + 1 = 31, padded to 32, so the next record starts 32 bytes
            // on.
            pos += d->d_reclen;
            const char* nom = d->d_name;
            if (nom[0] == '.' && (nom[1] == '\0' || (nom[1] == '.' && nom[2] == '\0'))) continue;
            if (!visitar(d)) return 0;
        }
    }
}

struct IdentitatOberta {
    std::uint64_t dispositiu = 0;
    std::uint64_t identitat = 0;
    std::uint64_t muntatge = 0;  // 0: not asked, or not told
};

// Device and identity of an open folder, and its mount when asked: one call for all three
// where the kernel has statx, since a scan asks it of every folder (without statx, or
// without mount ids, there is no mount to compare). No value (errno set) on failure.
std::optional<IdentitatOberta> identitat_oberta(int fd, bool amb_muntatge) {
#ifdef STATX_MNT_ID
    if (amb_muntatge) {
        struct statx stx {};
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &stx) == 0 && (stx.stx_mask & STATX_INO) != 0) {
            // makedev packs the two halves the way st_dev does, so this value can be compared with
            // devices that come from stat.
            return IdentitatOberta{static_cast<std::uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor)),
                                   static_cast<std::uint64_t>(stx.stx_ino),
                                   (stx.stx_mask & STATX_MNT_ID) != 0 ? stx.stx_mnt_id : 0};
        }
        // These two codes mean the kernel does not know the call or the request, so fstat answers
        // instead and the mount stays 0; other errors end the attempt.
        if (errno != ENOSYS && errno != EINVAL) return std::nullopt;
    }
#endif
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return IdentitatOberta{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

}  // namespace

// 0 stands for both a failed call and a kernel that tells no mount id, and callers treat it as
// unknown.
std::uint64_t id_muntatge(int dir, const char* ruta, int flags) {
#ifdef STATX_MNT_ID
    struct statx stx {};
    if (::statx(dir, ruta, flags, STATX_MNT_ID, &stx) == 0 && (stx.stx_mask & STATX_MNT_ID) != 0)
        return stx.stx_mnt_id;
#else
    (void)dir;
    (void)ruta;
    (void)flags;
#endif
    return 0;
}

OberturesLlistat obertures_llistat() {
    // The second count is 0 because file sizes come from fstatat, which opens no file.
    return {carpetes_obertes.load(), 0};
}

char separador_ruta() {
    return '/';
}

bool rutes_sense_majuscules() {
    return false;
}

std::string text_error_sistema(std::uint32_t codi) {
    return std::strerror(static_cast<int>(codi));
}

// Resolves the longest prefix that realpath accepts, then appends the remaining components as
// text. With only "/dades" existing, "/dades/nou/a.txt" sets aside "a.txt", then "nou", and
// rebuilds from the real path of "/dades". Empty means failure.
std::string ruta_resolta(const std::string& ruta) {
    // An inner NUL would end the C string early, and a shorter, different path would be resolved.
    if (ruta.empty() || ruta.find('\0') != std::string::npos) return {};
    std::string absoluta = ruta;
    if (absoluta[0] != '/') {
        // With a null buffer getcwd allocates one of the needed size, which must be freed here.
        char* actual = ::getcwd(nullptr, 0);
        if (actual == nullptr) return {};
        absoluta = unir_ruta(actual, ruta);
        std::free(actual);
    }
    // The part that does not exist yet is kept as written, component by component.
    std::vector<std::string> restants;
    std::string prefix = absoluta;
    std::string base;
    for (;;) {
        char* real = ::realpath(prefix.c_str(), nullptr);
        if (real != nullptr) {
            base = real;
            std::free(real);
            break;
        }
        while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
        const auto barra = prefix.rfind('/');
        if (barra == std::string::npos || prefix == "/") return {};
        restants.push_back(prefix.substr(barra + 1));
        // Keeps the slash when it is the root: "/nou" becomes "/", not an empty string.
        prefix.erase(barra == 0 ? 1 : barra);
    }
    // Components were set aside from last to first, so walking backwards restores their order.
    for (auto it = restants.rbegin(); it != restants.rend(); ++it) {
        if (it->empty() || *it == ".") continue;
        if (*it == "..") {
            const auto barra = base.rfind('/');
            // "/dades/nou" becomes "/dades", "/dades" becomes "/", and ".." at the root stays
            // there.
            base.erase(barra == 0 || barra == std::string::npos ? 1 : barra);
            continue;
        }
        base = unir_ruta(base, *it);
    }
    return base;
}

std::uint32_t Directoris::llistar(const std::string& carpeta, const VisitaEntrada& visitar,
                                  const ControlLlistat& control) const {
    carpetes_obertes.fetch_add(1, std::memory_order_relaxed);
    DescriptorCarpeta dir(obrir_carpeta(carpeta));
    if (dir.fd() < 0) return static_cast<std::uint32_t>(errno);
    // Asked of the descriptor, not the path, so the checks judge the very folder that will be read
    // even if the path is changed meanwhile.
    const auto propi = identitat_oberta(dir.fd(), control.muntatge && *control.muntatge != 0);
    if (!propi) return static_cast<std::uint32_t>(errno);
    if (control.dispositiu && propi->dispositiu != *control.dispositiu) return CODI_ALTRE_VOLUM;
    // Bind mounts can share one device number, so the device check alone would let them through. A
    // 0 on either side means unknown and skips the comparison.
    if (control.muntatge && *control.muntatge != 0 && propi->muntatge != 0 && propi->muntatge != *control.muntatge)
        return CODI_ALTRE_VOLUM;
    // Comes last, so a folder refused for its volume is not offered to admetre.
    if (control.admetre && !control.admetre(propi->dispositiu, propi->identitat)) return CODI_JA_RECORREGUDA;

    // One object serves the whole listing and is overwritten for each entry, so every field set
    // below must be reset or it would carry over from the previous file. A visitor must copy what
    // it wants to keep.
    EntradaCarpeta entrada;
    return recorrer_entrades(dir.fd(), [&](const RegistreDirent64* d) {
        const char* nom = d->d_name;
        entrada.nom.assign(nom);
        entrada.tipus = tipus_de_dtype(d->d_type);
        entrada.llegida = true;
        entrada.codi_error = 0;
        entrada.mida_logica = 0;
        entrada.mida_assignada.reset();
        entrada.codi_assignacio = 0;
        entrada.dispositiu = 0;
        entrada.identitat = 0;
        entrada.enllacos = 1;
        entrada.unio = false;
        entrada.modificacio.reset();
        // A folder needs no stat of its own: its device is checked when it is listed,
        // which saves one call in five on a typical tree.
        if (d->d_type != DT_LNK && d->d_type != DT_DIR) {
            struct stat st {};
            // Links are described themselves, not their targets, and automounts are not triggered.
            // On failure the entry is still visited, with llegida false and the error code.
            if (::fstatat(dir.fd(), nom, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
                entrada.llegida = false;
                entrada.codi_error = static_cast<std::uint32_t>(errno);
            } else {
                if (S_ISREG(st.st_mode)) {
                    entrada.tipus = TipusEntrada::Fitxer;
                    entrada.mida_logica = static_cast<std::uint64_t>(st.st_size);
                    // st_blocks counts units of 512 bytes whatever the file system's block size: a
                    // 1-byte file holding 8 blocks has logical size 1 and allocated size 4096.
                    entrada.mida_assignada = static_cast<std::uint64_t>(st.st_blocks) * 512u;
                } else if (S_ISDIR(st.st_mode)) {
                    entrada.tipus = TipusEntrada::Carpeta;
                    // Reached when the record did not already say folder; a different device from
                    // the parent's marks a mount point.
                    entrada.unio = static_cast<std::uint64_t>(st.st_dev) != propi->dispositiu;
                } else if (S_ISLNK(st.st_mode)) {
                    entrada.tipus = TipusEntrada::EnllacSimbolic;
                } else {
                    entrada.tipus = TipusEntrada::Altre;
                }
                entrada.modificacio =
                    static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
                entrada.dispositiu = static_cast<std::uint64_t>(st.st_dev);
                entrada.identitat = static_cast<std::uint64_t>(st.st_ino);
                entrada.enllacos = static_cast<std::uint32_t>(st.st_nlink);
            }
        }
        return visitar(entrada);
    });
}

// Sizes, times and identities are not filled in here and keep the defaults of EntradaCarpeta.
std::uint32_t Directoris::llistar_noms(const std::string& carpeta, const VisitaEntrada& visitar) const {
    carpetes_obertes.fetch_add(1, std::memory_order_relaxed);
    DescriptorCarpeta dir(obrir_carpeta(carpeta));
    if (dir.fd() < 0) return static_cast<std::uint32_t>(errno);
    EntradaCarpeta entrada;
    return recorrer_entrades(dir.fd(), [&](const RegistreDirent64* d) {
        const char* nom = d->d_name;
        entrada.nom.assign(nom);
        entrada.tipus = tipus_de_dtype(d->d_type);
        entrada.llegida = true;
        entrada.codi_error = 0;
        // Some file systems leave the type out of the listing.
        if (d->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dir.fd(), nom, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
                entrada.llegida = false;
                entrada.codi_error = static_cast<std::uint32_t>(errno);
            } else if (S_ISREG(st.st_mode)) {
                entrada.tipus = TipusEntrada::Fitxer;
            } else if (S_ISDIR(st.st_mode)) {
                entrada.tipus = TipusEntrada::Carpeta;
            } else if (S_ISLNK(st.st_mode)) {
                entrada.tipus = TipusEntrada::EnllacSimbolic;
            }
        }
        return visitar(entrada);
    });
}

// Both stat and realpath follow links, so a link to a folder gives the target's identity and path;
// anything but a folder gives no value.
std::optional<DestiCarpeta> Directoris::desti_carpeta(const std::string& carpeta) const {
    struct stat st {};
    if (::stat(carpeta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    char* real = ::realpath(carpeta.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    DestiCarpeta desti{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), real,
                       id_muntatge(AT_FDCWD, real, 0)};
    std::free(real);
    return desti;
}

std::vector<std::string> Directoris::punts_muntatge_dins(const std::string& arrel) const {
    std::vector<std::string> resultat;
    // Trailing slashes go first, since the test below expects the separator right after the base.
    std::string base = arrel;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::ifstream fitxer("/proc/self/mounts");
    const std::string text((std::istreambuf_iterator<char>(fitxer)), std::istreambuf_iterator<char>());
    for (proc::LiniaMuntatge& m : proc::muntatges(text)) {
        std::string& punt = m.punt;
        // The separator check keeps siblings out: for "/dades", "/dades/usb" is inside, while
        // "/dades2" and "/dades" itself are not. The root has its own case because its slash is
        // already the separator.
        const bool dins = base == "/" ? (punt.size() > 1 && punt[0] == '/')
                                      : (punt.size() > base.size() &&
                                         punt.compare(0, base.size(), base) == 0 && punt[base.size()] == '/');
        if (dins) resultat.push_back(std::move(punt));
    }
    return resultat;
}

}  // namespace vardel::plataforma
