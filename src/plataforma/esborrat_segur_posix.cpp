#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "plataforma/descriptor_posix.h"
#include "plataforma/directoris.h"
#include "plataforma/esborrat_segur.h"
#include "plataforma/muntatge_posix.h"

namespace vardel::plataforma {

namespace {

constexpr int PROFUNDITAT_MAXIMA = 256;

double segons(const struct timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The newer of the last write and the last status change: a file just extracted with an old
// write time is new.
double temps_edat(const struct stat& st) {
    return std::max(segons(st.st_mtim), segons(st.st_ctim));
}

// Where an open folder is now, as the kernel names it; empty when it cannot tell. Only the
// root is asked: the kernel names no path longer than PATH_MAX.
std::string ruta_de(int fd) {
    char enllac[64];
    std::snprintf(enllac, sizeof enllac, "/proc/self/fd/%d", fd);
    std::string desti(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink(enllac, desti.data(), desti.size());
        if (n <= 0) return {};
        if (static_cast<std::size_t>(n) < desti.size()) {
            desti.resize(static_cast<std::size_t>(n));
            break;
        }
        desti.assign(desti.size() * 2, '\0');
    }
    // A folder deleted or moved where the kernel cannot name it.
    if (desti.front() != '/' || desti.find(" (deleted)") != std::string::npos) return {};
    return desti;
}

bool mateix_fitxer(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct Recorregut {
    const PeticioNeteja& p;
    int fd_arrel = -1;
    struct stat arrel {};
    std::string arrel_real;
    std::uint64_t muntatge_arrel = 0;  // 0 where the kernel does not tell it
    bool aturat = false;

    void informar(FetNeteja f) const {
        if (p.informar) p.informar(f);
    }

    bool cal_aturar() {
        if (!aturat && p.aturat && p.aturat()) aturat = true;
        return aturat;
    }

    static FetNeteja fet(TipusFetNeteja tipus, std::string ruta, std::uint32_t codi = 0) {
        FetNeteja f;
        f.tipus = tipus;
        f.ruta = std::move(ruta);
        f.codi = codi;
        return f;
    }

    bool un_altre_muntatge(int dir, const char* nom, int flags) const {
        if (muntatge_arrel == 0) return false;
        const std::uint64_t muntatge = id_muntatge(dir, nom, flags);
        return muntatge != 0 && muntatge != muntatge_arrel;
    }

    // Whether the open folder is the root or below it now, climbing its ".." to the root's
    // identity (no path of its own is read, so no length limit makes a folder inside look
    // outside), and the root still where it was authorised.
    bool dins_arrel(int dir) const {
        struct stat st {};
        if (::fstat(dir, &st) != 0) return false;
        Descriptor actual(::dup(dir));
        for (int pas = 0; pas <= 4 * PROFUNDITAT_MAXIMA && actual.get() >= 0; ++pas) {
            if (mateix_fitxer(st, arrel)) return ruta_de(fd_arrel) == arrel_real;
            Descriptor pare(::openat(actual.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat st_pare {};
            if (pare.get() < 0 || ::fstat(pare.get(), &st_pare) != 0) return false;
            // The top of the file system: its ".." is itself.
            if (mateix_fitxer(st_pare, st)) return false;
            st = st_pare;
            actual = std::move(pare);
        }
        return false;
    }

    // 0, or the code that kept the folder from being listed.
    std::uint32_t carpeta(int dir, const std::string& ruta, int profunditat) {
        std::vector<std::string> noms;
        {
            const int copia = ::dup(dir);
            if (copia < 0) return static_cast<std::uint32_t>(errno);
            DIR* flux = ::fdopendir(copia);
            if (flux == nullptr) {
                const int error = errno;
                ::close(copia);
                return static_cast<std::uint32_t>(error);
            }
            for (;;) {
                errno = 0;
                const dirent* e = ::readdir(flux);
                if (e == nullptr) {
                    const int error = errno;
                    ::closedir(flux);
                    if (error != 0) return static_cast<std::uint32_t>(error);
                    break;
                }
                const char* nom = e->d_name;
                if (nom[0] == '.' && (nom[1] == '\0' || (nom[1] == '.' && nom[2] == '\0'))) continue;
                noms.emplace_back(nom);
            }
        }
        std::sort(noms.begin(), noms.end());
        // Whether this folder is still where it was checked; once not, nothing more in it is
        // touched.
        bool fora = false;
        for (const std::string& nom : noms) {
            if (fora || cal_aturar()) break;
            const std::string cami = unir_ruta(ruta, nom);
            struct stat st {};
            if (::fstatat(dir, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    informar(fet(TipusFetNeteja::ErrorFets, cami, static_cast<std::uint32_t>(errno)));
                continue;
            }
            if (S_ISLNK(st.st_mode)) {
                informar(fet(TipusFetNeteja::Enllac, cami));
            } else if (S_ISDIR(st.st_mode)) {
                subcarpeta(dir, nom, cami, st, profunditat);
            } else if (S_ISREG(st.st_mode)) {
                FetNeteja f = fet(TipusFetNeteja::Fitxer, cami);
                f.mida = static_cast<std::uint64_t>(st.st_size);
                f.modificacio = segons(st.st_mtim);
                f.creacio = segons(st.st_ctim);
                informar(f);
                if (p.tall_esborrat && temps_edat(st) <= *p.tall_esborrat)
                    fora = !esborrar(dir, nom, cami, st);
            } else {
                informar(fet(TipusFetNeteja::NoRegular, cami));
            }
        }
        return 0;
    }

    void subcarpeta(int dir, const std::string& nom, const std::string& cami, const struct stat& st,
                    int profunditat) {
        FetNeteja enllac = fet(TipusFetNeteja::Enllac, cami);
        enllac.carpeta = true;
        // Another device is a mount point, this system's junction; a bind mount of a folder
        // of the same device is told by its mount.
        if (st.st_dev != arrel.st_dev || un_altre_muntatge(dir, nom.c_str(), AT_SYMLINK_NOFOLLOW)) {
            informar(enllac);
            return;
        }
        if (profunditat >= PROFUNDITAT_MAXIMA) {
            informar(fet(TipusFetNeteja::ErrorLlistat, cami, CODI_NETEJA_MASSA_PROFUND));
            return;
        }
        const Descriptor filla(::openat(dir, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (filla.get() < 0) {
            // Swapped for a link since it was looked at.
            if (errno == ELOOP || errno == ENOTDIR) {
                informar(enllac);
            } else if (errno != ENOENT) {
                informar(fet(TipusFetNeteja::ErrorLlistat, cami, static_cast<std::uint32_t>(errno)));
            }
            return;
        }
        struct stat propi {};
        if (::fstat(filla.get(), &propi) != 0 || !mateix_fitxer(propi, st) ||
            un_altre_muntatge(filla.get(), "", AT_EMPTY_PATH)) {
            informar(enllac);
            return;
        }
        if (const std::uint32_t codi = carpeta(filla.get(), cami, profunditat + 1); codi != 0) {
            informar(fet(TipusFetNeteja::ErrorLlistat, cami, codi));
            return;
        }
        // By its name in the folder that holds it, still the folder judged; unlinkat never
        // follows a link, and a folder that is not empty stays.
        struct stat ara {};
        if (p.esborrar_carpetes && !aturat && dins_arrel(dir) &&
            ::fstatat(dir, nom.c_str(), &ara, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(ara.st_mode) &&
            mateix_fitxer(ara, propi))
            ::unlinkat(dir, nom.c_str(), AT_REMOVEDIR);
    }

    // False when the folder `dir` was found no longer inside the root.
    bool esborrar(int dir, const std::string& nom, const std::string& cami, const struct stat& llistat) {
        FetNeteja resultat = fet(TipusFetNeteja::NoEsborrat, cami);
        resultat.mida = static_cast<std::uint64_t>(llistat.st_size);
        const Descriptor victima(
            ::openat(dir, nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (victima.get() < 0) {
            if (errno == ENOENT) {
                resultat.codi = static_cast<std::uint32_t>(errno);
            } else {
                resultat.codi = errno == ELOOP ? CODI_NETEJA_CANVIAT : static_cast<std::uint32_t>(errno);
            }
            informar(resultat);
            return true;
        }
        struct stat st {};
        if (::fstat(victima.get(), &st) != 0 || !S_ISREG(st.st_mode) || !mateix_fitxer(st, llistat)) {
            resultat.codi = CODI_NETEJA_CANVIAT;
            informar(resultat);
            return true;
        }
        // Written to since it was listed: no longer old, left alone.
        if (temps_edat(st) > *p.tall_esborrat) return true;
        resultat.mida = static_cast<std::uint64_t>(st.st_size);
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            resultat.codi = CODI_NETEJA_NOMES_LECTURA;
            informar(resultat);
            return true;
        }
        // A program that locks the file is using it.
        if (::flock(victima.get(), LOCK_EX | LOCK_NB) != 0) {
            resultat.codi = errno == EWOULDBLOCK ? CODI_NETEJA_EN_US : static_cast<std::uint32_t>(errno);
            informar(resultat);
            return true;
        }

        GanxoEsborrat::actual().abans_desvincular(cami);

        // The last confirmation: this folder is still inside the root (else nothing more in it
        // is touched), and the name still names the file checked (else only this file stays:
        // another was renamed over it). unlinkat never follows a link: at worst a link put in
        // its place goes, never what it points to.
        if (!dins_arrel(dir)) {
            resultat.codi = CODI_NETEJA_FORA;
            informar(resultat);
            return false;
        }
        struct stat ara {};
        if (::fstatat(dir, nom.c_str(), &ara, AT_SYMLINK_NOFOLLOW) != 0 || !mateix_fitxer(ara, st)) {
            resultat.codi = CODI_NETEJA_CANVIAT;
            informar(resultat);
            return true;
        }
        if (::unlinkat(dir, nom.c_str(), 0) != 0) {
            resultat.codi = static_cast<std::uint32_t>(errno);
            informar(resultat);
            return true;
        }
        resultat.tipus = TipusFetNeteja::Esborrat;
        informar(resultat);
        return true;
    }
};

}  // namespace

void fixar_temp_usuari() {}

LecturaTempUsuari TempUsuari::ruta() const {
    std::string carpeta = P_tmpdir;
    while (carpeta.size() > 1 && carpeta.back() == '/') carpeta.pop_back();
    return {carpeta, {}};
}

ResultatNetejaArbre netejar_arbre(const PeticioNeteja& peticio) {
    ResultatNetejaArbre r;
    if (peticio.arrel.empty() || peticio.arrel_real.empty() ||
        peticio.arrel.find('\0') != std::string::npos) {
        r.codi_arrel = ENOENT;
        return r;
    }
    const Descriptor arrel(::open(peticio.arrel.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (arrel.get() < 0) {
        r.codi_arrel = static_cast<std::uint32_t>(errno);
        return r;
    }
    struct stat propi {};
    struct stat esperat {};
    const std::string on = ruta_de(arrel.get());
    if (::fstat(arrel.get(), &propi) != 0 || ::stat(peticio.arrel_real.c_str(), &esperat) != 0 ||
        !mateix_fitxer(propi, esperat) || on != peticio.arrel_real) {
        r.codi_arrel = CODI_NETEJA_ARREL_DIFERENT;
        return r;
    }
    Recorregut recorregut{peticio, arrel.get(), propi, on, id_muntatge(arrel.get(), "", AT_EMPTY_PATH)};
    r.codi_arrel = recorregut.carpeta(arrel.get(), peticio.arrel, 0);
    r.aturat = recorregut.aturat;
    return r;
}

}  // namespace vardel::plataforma
