// The advanced file analysis on a generated tree (by default about 300,000 entries: 240,000
// files in 60,000 folders, 150 duplicate groups above the 10 MB threshold and as many
// same-size files that differ; about a minute in all), side by side in one run with the
// space scan and with the exact-duplicate search on the same tree, warm cache. Prints the
// times, each engine's memory growth, the analysis against the duplicate search alone and
// whether both found the same groups, each written one a line as "grup <size> <sha256>
// <count>" sorted (the file named by --grups; the search's beside it with ".duplicats").
// The tree is deleted at the end unless kept.
//
//   vardel_bench_fitxers_avancats [--arbre CARPETA] [--grups FITXER] [--carpetes N]
//                                 [--grups-duplicats N] [--mantenir]
//   vardel_bench_fitxers_avancats --motor avancat|espai|duplicats CARPETA   one engine
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "eines_bench.h"
#include "space/analitzador_espai.h"
#include "space/duplicats.h"
#include "space/fitxers_avancats.h"

namespace {

using Rellotge = std::chrono::steady_clock;

int CARPETES = 60000;
constexpr int FITXERS_PER_CARPETA = 4;
int GRUPS = 150;
constexpr long long MIDA_GRUP = 12LL * 1024 * 1024;

// VARDEL_BENCH_LLINDAR: another duplicate threshold (a huge one measures the walk alone).
long long llindar_duplicats() {
    long long llindar = vardel::MIN_DUPLICATS_VARDEL;
    if (const char* e = std::getenv("VARDEL_BENCH_LLINDAR"); e && *e) llindar = std::atoll(e);
    return llindar;
}

void escriure_grups(std::vector<std::string> grups) {
    std::sort(grups.begin(), grups.end());
    for (const std::string& g : grups) std::cout << g << "\n";
}

using vardel::bench::kib_estat;

using vardel::bench::cometes;

using vardel::bench::executar;

// A sparse file of `mida` bytes with `marca` at its start and, when given, one byte in its middle.
bool fitxer_buit(const std::string& ruta, long long mida, const std::string& marca, char mig = 0) {
    const int fd = ::open(ruta.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, marca.data(), marca.size()) == static_cast<ssize_t>(marca.size());
    if (mig != 0) ok = ok && ::pwrite(fd, &mig, 1, static_cast<off_t>(mida / 2)) == 1;
    ok = ok && ::ftruncate(fd, static_cast<off_t>(mida)) == 0;
    ::close(fd);
    return ok;
}

bool generar_arbre(const std::string& arrel) {
    std::cerr << "Generant l'arbre a " << arrel << " ...\n";
    if (::mkdir(arrel.c_str(), 0755) != 0 && errno != EEXIST) return false;
    std::vector<std::string> rutes(CARPETES + 1);
    rutes[0] = arrel;
    for (int i = 1; i <= CARPETES; ++i) {
        rutes[i] = rutes[(i - 1) / 8] + "/d" + std::to_string(i);
        if (::mkdir(rutes[i].c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    unsigned long long llavor = 0x9E3779B97F4A7C15ULL;
    const auto aleatori = [&] {
        llavor ^= llavor << 13;
        llavor ^= llavor >> 7;
        llavor ^= llavor << 17;
        return llavor;
    };
    const std::string dades(512, 'v');
    const std::vector<std::string> extensions = {".txt", ".jpg",    ".DOCX", ".pdf",
                                                 "",     ".tar.gz", ".mp4",  ".log"};
    for (int i = 1; i <= CARPETES; ++i) {
        for (int k = 0; k < FITXERS_PER_CARPETA; ++k) {
            const std::string ruta =
                rutes[i] + "/f" + std::to_string(k) + extensions[aleatori() % extensions.size()];
            const int fd = ::open(ruta.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0) return false;
            const size_t mida = static_cast<size_t>(aleatori() % dades.size());
            if (mida > 0 && ::write(fd, dades.data(), mida) != static_cast<ssize_t>(mida)) return false;
            ::close(fd);
        }
    }
    // Three copies a group in folders far apart, and a same-size file that differs in its middle.
    for (int g = 0; g < GRUPS; ++g) {
        const long long mida = MIDA_GRUP + g * 4096LL;
        const std::string marca = "grup " + std::to_string(g);
        for (int c = 0; c < 3; ++c) {
            const std::string& carpeta = rutes[1 + (g * 977 + c * 53011) % CARPETES];
            if (!fitxer_buit(carpeta + "/copia" + std::to_string(g) + "_" + std::to_string(c) + ".mkv", mida,
                             marca))
                return false;
        }
        if (!fitxer_buit(rutes[1 + (g * 131 + 7) % CARPETES] + "/diferent" + std::to_string(g) + ".mkv", mida,
                         marca, 'x'))
            return false;
    }
    std::ofstream(arrel + "/.complet") << CARPETES << " " << GRUPS << "\n";
    return true;
}

int motor_avancat(const std::string& arrel) {
    const long long llindar = llindar_duplicats();
    const long long base = kib_estat("VmRSS");
    const auto inici = Rellotge::now();
    const vardel::ResultatFitxersAvancats r =
        vardel::analitzar_fitxers_avancats(QString::fromStdString(arrel), llindar);
    const double segons = std::chrono::duration<double>(Rellotge::now() - inici).count();
    std::cout << "segons " << segons << "\nmemoria_kib " << (kib_estat("VmHWM") - base) << "\nfitxers "
              << r.files_scanned << "\ncarpetes " << r.dirs_scanned << "\nerrors " << r.errors << "\n";
    std::vector<std::string> grups;
    for (const auto& g : r.duplicate_groups)
        grups.push_back("grup " + std::to_string(g.size) + " " + g.hash.toStdString() + " " +
                        std::to_string(g.count));
    escriure_grups(std::move(grups));
    return 0;
}

int motor_duplicats(const std::string& arrel) {
    const long long base = kib_estat("VmRSS");
    const auto inici = Rellotge::now();
    const vardel::ResultatCercaDuplicats r =
        vardel::buscar_duplicats_exactes(QString::fromStdString(arrel), llindar_duplicats());
    const double segons = std::chrono::duration<double>(Rellotge::now() - inici).count();
    std::cout << "segons " << segons << "\nmemoria_kib " << (kib_estat("VmHWM") - base) << "\nfitxers "
              << r.files_seen << "\nerrors " << r.errors << "\n";
    std::vector<std::string> grups;
    for (const auto& g : r.groups)
        grups.push_back("grup " + std::to_string(g.size) + " " + g.hash.toStdString() + " " +
                        std::to_string(g.copies));
    escriure_grups(std::move(grups));
    return 0;
}

int motor_espai(const std::string& arrel) {
    const QString ruta = QString::fromStdString(arrel);
    // VARDEL_BENCH_FILS: the scan's walkers (one: the same single walk as the analysis).
    const char* fils = std::getenv("VARDEL_BENCH_FILS");
    vardel::EscaneigEspai escaneig(ruta + QStringLiteral("/.no_es_arrel"), fils ? std::atoi(fils) : 0);
    const long long base = kib_estat("VmRSS");
    const auto inici = Rellotge::now();
    std::optional<vardel::ResultatAnalisiEspai> resultat;
    escaneig._scan_ruta(ruta, [&](vardel::MissatgeAnalisiEspai m) {
        if (auto* r = std::get_if<vardel::ResultatAnalisiEspai>(&m)) resultat = std::move(*r);
    });
    const double segons = std::chrono::duration<double>(Rellotge::now() - inici).count();
    if (resultat) {
        std::cout << "segons " << segons << "\nmemoria_kib " << (kib_estat("VmHWM") - base) << "\nfitxers "
                  << resultat->files << "\n";
        return 0;
    }
    std::cerr << "L'escaneig no ha acabat amb un resultat.\n";
    return 1;
}

struct Mesura {
    double segons = 0;
    long long memoria = 0;
    long long fitxers = 0;
    std::vector<std::string> grups;
};

Mesura llegir(const std::string& sortida) {
    Mesura m;
    std::istringstream in(sortida);
    std::string linia;
    while (std::getline(in, linia)) {
        if (linia.rfind("grup ", 0) == 0) {
            m.grups.push_back(linia);
        } else if (linia.rfind("segons ", 0) == 0) {
            m.segons = std::atof(linia.c_str() + 7);
        } else if (linia.rfind("memoria_kib ", 0) == 0) {
            m.memoria = std::atoll(linia.c_str() + 12);
        } else if (linia.rfind("fitxers ", 0) == 0) {
            m.fitxers = std::atoll(linia.c_str() + 8);
        }
    }
    return m;
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string arrel = "/tmp/vardel_bench_avancats";
    if (const char* e = std::getenv("VARDEL_BENCH_ARBRE_AVANCATS"); e && *e) arrel = e;
    std::string fitxer_grups = "/tmp/vardel_bench_avancats_grups.txt";
    bool mantenir = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mantenir") mantenir = true;
        if (i + 1 >= argc) continue;
        if (a == "--motor" && i + 2 < argc) {
            const std::string motor = argv[i + 1];
            if (motor == "espai") return motor_espai(argv[i + 2]);
            if (motor == "duplicats") return motor_duplicats(argv[i + 2]);
            return motor_avancat(argv[i + 2]);
        }
        if (a == "--arbre") arrel = argv[i + 1];
        if (a == "--grups") fitxer_grups = argv[i + 1];
        if (a == "--carpetes") CARPETES = std::max(1, std::atoi(argv[i + 1]));
        if (a == "--grups-duplicats") GRUPS = std::max(1, std::atoi(argv[i + 1]));
    }
    // A tree left by a run of another shape is made again.
    const auto marca_arbre = [&] {
        std::ifstream f(arrel + "/.complet");
        int carpetes = 0, grups = 0;
        return (f >> carpetes >> grups) && carpetes == CARPETES && grups == GRUPS;
    };
    if (!marca_arbre()) std::filesystem::remove_all(arrel);
    if (!marca_arbre() && !generar_arbre(arrel)) {
        std::cerr << "No s'ha pogut generar l'arbre.\n";
        return 1;
    }
    const std::string propi = cometes(argv[0]);
    const std::string ordre_avancat = propi + " --motor avancat " + cometes(arrel);
    const std::string ordre_espai = propi + " --motor espai " + cometes(arrel);
    const std::string ordre_duplicats = propi + " --motor duplicats " + cometes(arrel);
    double s = 0;
    executar(ordre_espai, &s);  // warms the cache
    std::vector<double> t_avancat, t_espai, t_duplicats;
    Mesura avancat, espai, duplicats;
    for (int i = 0; i < 3; ++i) {
        avancat = llegir(executar(ordre_avancat, &s));
        t_avancat.push_back(avancat.segons);
        espai = llegir(executar(ordre_espai, &s));
        t_espai.push_back(espai.segons);
        duplicats = llegir(executar(ordre_duplicats, &s));
        t_duplicats.push_back(duplicats.segons);
    }
    {
        std::ofstream grups(fitxer_grups);
        for (const std::string& g : avancat.grups) grups << g << "\n";
        std::ofstream grups_duplicats(fitxer_grups + ".duplicats");
        for (const std::string& g : duplicats.grups) grups_duplicats << g << "\n";
    }
    const double ta = mediana(t_avancat), te = mediana(t_espai), td = mediana(t_duplicats);
    const bool iguals = avancat.grups == duplicats.grups;
    std::cout << "Arbre: " << arrel << " (" << avancat.fitxers << " fitxers)\n"
              << "Anàlisi avançada: " << ta << " s, memòria +" << avancat.memoria << " KiB, "
              << avancat.grups.size() << " grups (esperats " << GRUPS << ")\n"
              << "Escaneig d'espai: " << te << " s, memòria +" << espai.memoria << " KiB, " << espai.fitxers
              << " fitxers\n"
              << "Relació anàlisi / escaneig: " << (te > 0 ? ta / te : 0) << "\n"
              << "Cerca de duplicats exactes: " << td << " s, memòria +" << duplicats.memoria << " KiB, "
              << duplicats.grups.size() << " grups\n"
              << "Relació anàlisi / cerca de duplicats: " << (td > 0 ? ta / td : 0) << "\n"
              << "Grups idèntics: " << (iguals ? "sí" : "no") << "\n"
              << "Grups (un per línia, ordenats): " << fitxer_grups << " i " << fitxer_grups
              << ".duplicats\n";
    if (!mantenir) std::filesystem::remove_all(arrel);
    return avancat.grups.size() == static_cast<std::size_t>(GRUPS) && iguals ? 0 : 1;
}
