// The exact-duplicate search against jdupes, rdfind and rmlint on a generated tree of large
// files (a third in groups of identical files, a third of shared sizes whose content differs
// only in the last bytes, a third of sizes of their own), warm cache, the same 10 MiB floor,
// in one run. Checks that every tool gives the same groups, prints the times (median of 3,
// every one a whole process, the engine too), each process's peak memory and the throughput
// of sha256_fitxer against sha256sum on one large file. A tool that is not installed is left
// out. The tree is deleted at the end unless kept.
//
//   vardel_bench_duplicats [--arbre CARPETA] [--fitxers N] [--mantenir]
//   vardel_bench_duplicats --motor CARPETA     the search alone, in this process
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "comu/hash_fitxer.h"
#include "eines_bench.h"
#include "space/duplicats.h"

namespace {

namespace fs = std::filesystem;
using Rellotge = std::chrono::steady_clock;
using Grups = std::set<std::set<std::string>>;

constexpr long long MiB = 1024 * 1024;

using vardel::bench::executar;

bool te_eina(const std::string& eina) {
    return std::system(("command -v " + eina + " >/dev/null 2>&1").c_str()) == 0;
}

// Content that differs for each seed: a xorshift stream.
void escriure(const fs::path& ruta, long long mida, std::uint64_t llavor) {
    std::vector<std::uint64_t> bloc(MiB / 8);
    std::uint64_t x = llavor * 0x9E3779B97F4A7C15ULL + 1;
    std::ofstream f(ruta, std::ios::binary);
    for (long long escrit = 0; escrit < mida;) {
        for (auto& w : bloc) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        const long long n = std::min<long long>(MiB, mida - escrit);
        f.write(reinterpret_cast<const char*>(bloc.data()), n);
        escrit += n;
    }
}

// Grups esperats: the tree's own record of what it holds.
// A tree kept by an earlier --mantenir run of the same size is used again as it is (its
// marker says it was written whole): `escriure_fitxers` false only names what it holds.
Grups generar(const fs::path& arrel, int fitxers, bool escriure_fitxers = true) {
    if (escriure_fitxers) fs::remove_all(arrel);
    Grups esperats;
    const auto escriure = [&](const fs::path& ruta, long long mida, std::uint64_t llavor) {
        if (escriure_fitxers) ::escriure(ruta, mida, llavor);
    };
    std::uint64_t llavor = 1;
    int carpeta = 0;
    auto seguent = [&](const std::string& nom) {
        const fs::path c = arrel / ("c" + std::to_string(carpeta++ % 40));
        if (escriure_fitxers) fs::create_directories(c);
        return c / nom;
    };
    const int terc = fitxers / 3;
    // Sizes from 10 to 24 MiB, never shared between the thirds.
    auto mida = [](int i, int base) {
        return 10 * MiB + (static_cast<long long>((i * 7 + base) % 14)) * MiB + i * 4096 + base;
    };
    for (int i = 0; i < terc;) {  // groups of 2 and 3 identical files
        const int copies = (i / 2) % 2 == 0 ? 2 : 3;
        const long long m = mida(i, 1);
        std::set<std::string> grup;
        for (int k = 0; k < copies && i < terc; ++k, ++i) {
            const fs::path p = seguent("g" + std::to_string(i) + ".bin");
            escriure(p, m, llavor);
            grup.insert(p.string());
        }
        if (grup.size() >= 2) esperats.insert(grup);
        ++llavor;
    }
    for (int i = 0; i < terc; i += 2) {  // pairs of one size, the same bytes but the last ones
        const long long m = mida(i, 2);
        for (int k = 0; k < 2; ++k) {
            const fs::path p = seguent("d" + std::to_string(i + k) + ".bin");
            if (!escriure_fitxers) continue;
            escriure(p, m, llavor);
            std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(m - 8);
            const std::uint64_t final_ = 0xD1F0000000000000ULL + static_cast<std::uint64_t>(k);
            f.write(reinterpret_cast<const char*>(&final_), sizeof final_);
        }
        ++llavor;
    }
    for (int i = 0; i < fitxers - 2 * terc; ++i)  // sizes of their own
        escriure(seguent("u" + std::to_string(i) + ".bin"), mida(i, 3) + 1000 + i, llavor++);
    return esperats;
}

// fdupes-style output: groups of paths separated by blank lines ("#" lines are notes).
Grups grups_fdupes(const std::string& text) {
    Grups g;
    std::set<std::string> actual;
    std::istringstream in(text);
    std::string linia;
    while (std::getline(in, linia)) {
        if (!linia.empty() && linia[0] == '#') continue;
        if (linia.empty()) {
            if (actual.size() >= 2) g.insert(actual);
            actual.clear();
        } else {
            actual.insert(linia);
        }
    }
    if (actual.size() >= 2) g.insert(actual);
    return g;
}

// rdfind's results.txt: "duptype id depth size device inode priority name", groups by id of
// the first occurrence (a negative id marks the duplicates of that id).
Grups grups_rdfind(const std::string& fitxer) {
    std::ifstream f(fitxer);
    std::map<long long, std::set<std::string>> per_id;
    std::string linia;
    while (std::getline(f, linia)) {
        if (linia.empty() || linia[0] == '#') continue;
        std::istringstream in(linia);
        std::string tipus;
        long long id, profunditat, mida, dispositiu, inode, prioritat;
        in >> tipus >> id >> profunditat >> mida >> dispositiu >> inode >> prioritat;
        std::string nom;
        std::getline(in, nom);
        if (!nom.empty() && nom[0] == ' ') nom.erase(0, 1);
        per_id[std::llabs(id)].insert(nom);
    }
    Grups g;
    for (auto& [id, rutes] : per_id) {
        if (rutes.size() >= 2) g.insert(rutes);
    }
    return g;
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The search in this process, its groups printed as fdupes prints them.
int mode_motor(const std::string& arrel, int fils) {
    const auto inici = Rellotge::now();
    auto fase2 = inici;
    const auto progres = [&](const vardel::ProgresDuplicats& p) {
        if (std::holds_alternative<vardel::EsdevenimentFaseHash>(p)) fase2 = Rellotge::now();
    };
    const auto r = vardel::buscar_duplicats_exactes(QString::fromStdString(arrel), 10 * MiB, nullptr, nullptr,
                                                    progres, fils);
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("# %lld fitxers · %lld candidats · %lld verificats · %lld errors · mides %.0f ms · contingut "
                "%.0f ms\n",
                r.files_seen, r.candidates, r.hash_done, r.errors, ms(fase2 - inici), ms(Rellotge::now() - fase2));
    for (const auto& g : r.groups) {
        for (const QString& p : g.paths) std::printf("%s\n", p.toStdString().c_str());
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string arrel_text = "/tmp/vardel_bench_duplicats";
    int fitxers = 450;
    bool mantenir = false;
    const char* fils_text = std::getenv("VARDEL_BENCH_FILS");
    const int fils = fils_text ? std::atoi(fils_text) : 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--motor" && i + 1 < argc) return mode_motor(argv[i + 1], fils);
        if (a == "--arbre" && i + 1 < argc)
            arrel_text = argv[++i];
        else if (a == "--fitxers" && i + 1 < argc)
            fitxers = std::atoi(argv[++i]);
        else if (a == "--mantenir")
            mantenir = true;
    }
    const fs::path arrel(arrel_text);
    std::cout << "Arbre de " << fitxers << " fitxers de 10-24 MiB a " << arrel << "\n";
    const fs::path marca = arrel.string() + ".complet_" + std::to_string(fitxers);
    const bool reusat = fs::exists(marca);
    if (reusat) std::cout << "(l'arbre d'una execució anterior, tal com és)\n";
    const Grups esperats = generar(arrel, fitxers, !reusat);
    if (!reusat) std::ofstream(marca) << "complet\n";
    executar("cat " + arrel.string() + "/*/* > /dev/null");  // warm cache

    const std::string a = vardel::bench::cometes(arrel.string());
    struct Eina {
        std::string nom;  // as printed
        std::string programa;
        std::string ordre;
        std::function<Grups(const std::string&)> grups;
    };
    const std::string rdfind_sortida = "/tmp/vardel_bench_rdfind.txt";
    const std::string rmlint_sortida = "/tmp/vardel_bench_rmlint.txt";
    const auto fdupes = [](const std::string& s) { return grups_fdupes(s); };
    const std::vector<Eina> eines = {
        {"vardel", "", vardel::bench::cometes(argv[0]) + " --motor " + a, fdupes},
        {"jdupes -Q", "jdupes", "jdupes -r -Q -q -X size+=:10485760 " + a, fdupes},
        {"jdupes", "jdupes", "jdupes -r -q -X size+=:10485760 " + a, fdupes},
        {"rdfind", "rdfind",
         "rdfind -dryrun true -makeresultsfile true -minsize 10485760 -outputname " + rdfind_sortida + " " +
             a + " >/dev/null",
         [&](const std::string&) { return grups_rdfind(rdfind_sortida); }},
        {"rmlint", "rmlint",
         "rmlint --size 10485760 -o fdupes:" + rmlint_sortida + " " + a + " >/dev/null 2>&1",
         [&](const std::string&) {
             std::ifstream f(rmlint_sortida);
             std::stringstream ss;
             ss << f.rdbuf();
             return grups_fdupes(ss.str());
         }},
    };
    // Every tool through GNU time, for its peak memory, where it is installed.
    const bool amb_time = te_eina("/usr/bin/time");
    const std::string pic_fitxer = "/tmp/vardel_bench_duplicats_pic.txt";
    double t_motor = 0;
    double millor = 0;
    std::string millor_nom;
    Grups motor;
    bool iguals = true;
    for (const Eina& e : eines) {
        if (!e.programa.empty() && !te_eina(e.programa)) {
            std::printf("%-10s no instal·lada: omesa\n", e.nom.c_str());
            continue;
        }
        const std::string ordre =
            amb_time ? "/usr/bin/time -f %M -o " + pic_fitxer + " sh -c " + vardel::bench::cometes(e.ordre)
                     : e.ordre;
        std::vector<double> t;
        std::string sortida;
        long long pic_kib = 0;
        for (int i = 0; i < 3; ++i) {
            double s = 0;
            sortida = executar(ordre, &s);
            t.push_back(s);
            std::ifstream pic(pic_fitxer);
            long long kib = 0;
            if (pic >> kib) pic_kib = std::max(pic_kib, kib);
        }
        const Grups g = e.grups(sortida);
        const double m = mediana(t);
        if (e.programa.empty()) {
            motor = g;
            t_motor = m;
            iguals = g == esperats;
            std::printf("%-10s %8.3f s  %6.1f MB  %zu grups  %s\n", e.nom.c_str(), m, pic_kib / 1024.0,
                        g.size(), g == esperats ? "grups correctes" : "GRUPS DIFERENTS");
            std::printf("           %s", sortida.substr(0, sortida.find('\n') + 1).c_str());
            continue;
        }
        iguals = iguals && g == motor;
        std::printf("%-10s %8.3f s  %6.1f MB  %zu grups  %s\n", e.nom.c_str(), m, pic_kib / 1024.0, g.size(),
                    g == motor ? "mateixos grups" : "GRUPS DIFERENTS");
        if (millor_nom.empty() || m < millor) {
            millor = m;
            millor_nom = e.nom;
        }
    }
    if (!millor_nom.empty())
        std::printf("vardel és %.2f vegades més ràpid que %s, el més ràpid (objectiu: 2)\n", millor / t_motor,
                    millor_nom.c_str());
    std::remove(rdfind_sortida.c_str());
    std::remove(rmlint_sortida.c_str());
    std::remove(pic_fitxer.c_str());

    // One large file: sha256_fitxer against sha256sum.
    const fs::path gran = arrel.string() + "_gran.bin";
    escriure(gran, 1024 * MiB, 12345);
    executar("cat '" + gran.string() + "' > /dev/null");
    std::vector<double> th, ts;
    std::string digest;
    std::string sum;
    for (int i = 0; i < 3; ++i) {
        const auto inici = Rellotge::now();
        digest = vardel::sha256_fitxer(QString::fromStdString(gran.string()))->toStdString();
        th.push_back(std::chrono::duration<double>(Rellotge::now() - inici).count());
        double s = 0;
        sum = executar("sha256sum '" + gran.string() + "'", &s);
        ts.push_back(s);
    }
    const double gb = 1024.0 / 1024.0;
    std::printf("sha256_fitxer %.2f GiB/s · sha256sum %.2f GiB/s · %.2f vegades (objectiu: 5) · %s\n",
                gb / mediana(th), gb / mediana(ts), mediana(ts) / mediana(th),
                sum.rfind(digest, 0) == 0 ? "mateix resum" : "RESUM DIFERENT");
    fs::remove(gran);
    if (!mantenir) {
        fs::remove_all(arrel);
        fs::remove(marca);
    }
    return iguals ? 0 : 1;
}
