#pragma once

// The generated tree the disk benchmarks share: 400,000 files in 100,000 folders.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace vardel::bench {

inline constexpr int CARPETES = 100000;
inline constexpr int FITXERS_PER_CARPETA = 4;

// A deterministic tree: a ten-way folder tree, four files a folder, mostly small files with
// real content, one in 400 a large sparse file, one in 997 a second name of an earlier file,
// and a few links to folders.
inline bool generar_arbre(const std::string& arrel) {
    std::cerr << "Generant l'arbre a " << arrel << " ...\n";
    std::vector<std::string> rutes(CARPETES + 1);
    rutes[0] = arrel;
    if (::mkdir(arrel.c_str(), 0755) != 0 && errno != EEXIST) return false;
    unsigned long long llavor = 0x2545F4914F6CDD1DULL;
    const auto aleatori = [&] {
        llavor ^= llavor << 13;
        llavor ^= llavor >> 7;
        llavor ^= llavor << 17;
        return llavor;
    };
    std::vector<char> dades(8192, 'v');
    for (int i = 1; i <= CARPETES; ++i) {
        rutes[i] = rutes[(i - 1) / 10] + "/d" + std::to_string(i);
        if (::mkdir(rutes[i].c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    long long n = 0;
    for (int i = 1; i <= CARPETES; ++i) {
        for (int k = 0; k < FITXERS_PER_CARPETA; ++k, ++n) {
            const std::string ruta = rutes[i] + "/f" + std::to_string(k);
            if (n % 997 == 996 && i > 1) {
                const std::string origen = rutes[i / 2] + "/f0";
                struct stat st {};
                if (::stat(origen.c_str(), &st) == 0 && st.st_size < 8192 &&
                    ::link(origen.c_str(), ruta.c_str()) == 0) {
                    continue;
                }
            }
            const int fd = ::open(ruta.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0) return false;
            if (n % 400 == 7) {
                const off_t mida = static_cast<off_t>(1048576 + aleatori() % (64ULL * 1048576));
                if (::write(fd, dades.data(), 4096) != 4096 || ::ftruncate(fd, mida) != 0) return false;
            } else {
                const size_t mida = static_cast<size_t>(aleatori() % 8192);
                if (mida > 0 && ::write(fd, dades.data(), mida) != static_cast<ssize_t>(mida)) return false;
            }
            ::close(fd);
        }
        if (i % 5000 == 0) {
            const std::string enllac = rutes[i] + "/enllac";
            if (::symlink("..", enllac.c_str()) != 0 && errno != EEXIST) return false;
        }
    }
    std::ofstream(arrel + "/.complet") << n << "\n";
    return true;
}

}  // namespace vardel::bench
