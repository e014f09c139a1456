// The exact-duplicate search against jdupes, rdfind and rmlint (each also in its fastest
// mode) on generated trees of large files: a third in groups of identical files, a third in
// pairs of one size whose content differs in one place only, a third of sizes of their own;
// warm cache, the same 10 MiB floor. The pairs differ in turn in their last bytes, 2 MiB
// before the end, in the middle, early (512 KiB in) and at byte 8, the tree being patched in
// place between runs. Every tool, the engine too, is a whole process started without a shell: the
// bench prints its wall and CPU time (median of 3), its peak memory, the bytes it read
// (rchar) against what the candidate files hold, and checks that every tool gives the same
// groups. Then one large file hashed by the engine's SHA-256, sha256sum and openssl dgst,
// each as a process. A tool that is not installed is left out. The tree is deleted at the
// end unless kept.
//
//   vardel_bench_duplicats [--arbre CARPETA] [--fitxers N] [--mantenir] [--rapid] [--vegades N]
//   vardel_bench_duplicats --recorregut CARPETA  the walk against the space scan (tree made if missing)
//   vardel_bench_duplicats --motor CARPETA       the search alone, in this process
//   vardel_bench_duplicats --escaneig CARPETA    the space scan alone, in this process
//   vardel_bench_duplicats --sha256 FITXER       the engine's SHA-256 of one file
// --rapid: jdupes -Q alone beside the engine, and no hashing line; --vegades: runs per median.
// The engine's first line gives the walk and the confirmation apart, each with the bytes it read.
//
// Last figures (184 files, 1.63 GiB of candidates, Release, taskset on 3 of 8 cores, the
// machine at load 4), median of 5, wall s / CPU s / bytes read, the engine then jdupes -Q, the
// ratios wall / CPU, and the SHA-256 of one copy of every group (0.345 GiB, 0.227 s of CPU at
// the engine's 1.52 GiB/s) against jdupes -Q's CPU:
//   pairs differing in the last bytes   0.184 / 0.46 / 0.92 GiB   0.376 / 0.38 / 1.63 GiB  0.49 / 1.23  0.60
//   2 MiB before the end                0.214 / 0.57 / 1.54 GiB   0.381 / 0.38 / 1.63 GiB  0.56 / 1.49  0.60
//   in the middle                       0.203 / 0.52 / 1.29 GiB   0.378 / 0.38 / 1.63 GiB  0.54 / 1.39  0.60
//   early (512 KiB)                     0.184 / 0.46 / 0.96 GiB   0.386 / 0.39 / 1.63 GiB  0.48 / 1.19  0.59
//   at byte 8                           0.185 / 0.46 / 0.92 GiB   0.209 / 0.21 / 0.90 GiB  0.89 / 2.23  1.09
// The same groups from every tool; peak memory 63 MB (jdupes 2.3 MB), one 16 MiB ring of the
// first file's latest bytes per comparing thread. Each group's SHA-256, which jdupes -Q replaces
// by a 64-bit hash it trusts, costs alone 0.6 of jdupes -Q's whole CPU (1.09 where the pairs
// differ at byte 8), and the bytes of the copies still have to be read and compared beside it:
// a CPU of 1.0 jdupes -Q is out of reach while every group carries its SHA-256, and so is half
// its wall on the byte-8 tree on 3 processors. The walk, on the shared tree of 400,000 small
// files (no candidate): 0.93 s, the same as the space scan's.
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

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "arbre_bench.h"
#include "comu/hash_fitxer.h"
#include "eines_bench.h"
#include "space/analitzador_espai.h"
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

// The bytes `escriure` puts at [posicio, posicio + n) of the file of `llavor`.
std::vector<char> bytes_originals(std::uint64_t llavor, long long posicio, int n) {
    std::uint64_t x = llavor * 0x9E3779B97F4A7C15ULL + 1;
    std::vector<char> sortida;
    for (long long paraula = 0; paraula * 8 < posicio + n; ++paraula) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        if ((paraula + 1) * 8 <= posicio) continue;
        const char* b = reinterpret_cast<const char*>(&x);
        for (int k = 0; k < 8; ++k) {
            const long long on = paraula * 8 + k;
            if (on >= posicio && on < posicio + n) sortida.push_back(b[k]);
        }
    }
    return sortida;
}

// Where the two files of a pair differ, by size.
struct Diferencia {
    const char* nom;
    std::function<long long(long long)> posicio;
};
const std::vector<Diferencia>& diferencies() {
    static const std::vector<Diferencia> d = {
        {"als últims bytes", [](long long m) { return m - 8; }},
        {"2 MiB abans del final", [](long long m) { return m - 2 * MiB; }},
        {"al mig", [](long long m) { return m / 2; }},
        {"al principi (512 KiB)", [](long long) { return 512 * 1024LL; }},
        {"al byte 8", [](long long) { return 8LL; }},
    };
    return d;
}

struct FitxerParella {
    fs::path ruta;
    long long mida;
    std::uint64_t llavor;
    int k;  // which of the two
};

// The pairs' difference moved from one place to another: the old place gets its bytes back.
void moure_diferencia(const std::vector<FitxerParella>& parelles, const Diferencia& de, const Diferencia& a) {
    for (const FitxerParella& f : parelles) {
        std::fstream out(f.ruta, std::ios::binary | std::ios::in | std::ios::out);
        const long long vella = de.posicio(f.mida);
        const std::vector<char> original = bytes_originals(f.llavor, vella, 8);
        out.seekp(vella);
        out.write(original.data(), 8);
        out.seekp(a.posicio(f.mida));
        const std::uint64_t marca = 0xD1F0000000000000ULL + static_cast<std::uint64_t>(f.k);
        out.write(reinterpret_cast<const char*>(&marca), sizeof marca);
    }
}

// Grups esperats: the tree's own record of what it holds, its pairs differing in their last
// bytes. A tree kept by an earlier --mantenir run of the same size is used again as it is
// (its marker says it was written whole): `escriure_fitxers` false only names what it holds.
Grups generar(const fs::path& arrel, int fitxers, std::vector<FitxerParella>& parelles,
              bool escriure_fitxers = true) {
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
    for (int i = 0; i < terc; i += 2) {  // pairs of one size, the same bytes but 8 of them
        const long long m = mida(i, 2);
        for (int k = 0; k < 2; ++k) {
            const fs::path p = seguent("d" + std::to_string(i + k) + ".bin");
            parelles.push_back({p, m, llavor, k});
            if (!escriure_fitxers) continue;
            escriure(p, m, llavor);
            std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(diferencies()[0].posicio(m));
            const std::uint64_t final_ = 0xD1F0000000000000ULL + static_cast<std::uint64_t>(k);
            f.write(reinterpret_cast<const char*>(&final_), sizeof final_);
        }
        ++llavor;
    }
    for (int i = 0; i < fitxers - 2 * terc; ++i)  // sizes of their own
        escriure(seguent("u" + std::to_string(i) + ".bin"), mida(i, 3) + 1000 + i, llavor++);
    return esperats;
}

// What the files at or above the floor whose size another shares hold.
long long bytes_candidats(const fs::path& arrel) {
    std::map<long long, int> per_mida;
    for (const auto& e : fs::recursive_directory_iterator(arrel)) {
        if (e.is_regular_file() && static_cast<long long>(e.file_size()) >= 10 * MiB)
            ++per_mida[static_cast<long long>(e.file_size())];
    }
    long long total = 0;
    for (const auto& [mida, n] : per_mida) {
        if (n > 1) total += mida * n;
    }
    return total;
}

// One run of a program, started without a shell: its standard output, wall and CPU time,
// peak memory and the bytes it read (rchar, all its threads).
struct Proces {
    std::string sortida;
    double segons = 0;
    double cpu = 0;
    long long pic_kib = 0;
    long long llegits = -1;
    bool ok = false;
};

Proces executar_proces(const std::vector<std::string>& args) {
    Proces r;
    int tub[2];
    if (pipe(tub) != 0) return r;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto inici = Rellotge::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(tub[1], 1);
        const int nul = open("/dev/null", O_WRONLY);
        if (nul >= 0) dup2(nul, 2);
        close(tub[0]);
        close(tub[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(tub[1]);
    if (pid < 0) {
        close(tub[0]);
        return r;
    }
    char buffer[65536];
    for (ssize_t n; (n = read(tub[0], buffer, sizeof buffer)) > 0;)
        r.sortida.append(buffer, static_cast<size_t>(n));
    close(tub[0]);
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    r.segons = std::chrono::duration<double>(Rellotge::now() - inici).count();
    // Still a zombie: its counters can be read before it is reaped.
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string camp;
    long long valor = 0;
    while (io >> camp >> valor) {
        if (camp == "rchar:") r.llegits = valor;
    }
    int estat = 0;
    rusage us{};
    wait4(pid, &estat, 0, &us);
    r.cpu = static_cast<double>(us.ru_utime.tv_sec + us.ru_stime.tv_sec) +
            static_cast<double>(us.ru_utime.tv_usec + us.ru_stime.tv_usec) / 1e6;
    r.pic_kib = us.ru_maxrss;
    r.ok = WIFEXITED(estat) && WEXITSTATUS(estat) == 0;
    return r;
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

// The bytes this process has read so far (rchar, all its threads).
long long bytes_llegits() {
    std::ifstream io("/proc/self/io");
    std::string camp;
    long long valor = 0;
    while (io >> camp >> valor) {
        if (camp == "rchar:") return valor;
    }
    return -1;
}

// The search in this process, its groups printed as fdupes prints them; the first line gives
// the walk and the confirmation apart, each with its wall time and the bytes it read.
int mode_motor(const std::string& arrel, int fils) {
    const auto inici = Rellotge::now();
    const long long llegits_inici = bytes_llegits();
    auto fase2 = inici;
    long long llegits_fase2 = llegits_inici;
    const auto progres = [&](const vardel::ProgresDuplicats& p) {
        if (std::holds_alternative<vardel::EsdevenimentFaseHash>(p)) {
            fase2 = Rellotge::now();
            llegits_fase2 = bytes_llegits();
        }
    };
    const auto r = vardel::buscar_duplicats_exactes(QString::fromStdString(arrel), 10 * MiB, nullptr, nullptr,
                                                    progres, fils);
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const double GiB = 1024.0 * 1024.0 * 1024.0;
    const auto fi = Rellotge::now();
    const long long llegits_fi = bytes_llegits();
    // What no search that gives each group its SHA-256 can spare: one copy of every group hashed.
    long long resumits = 0;
    for (const auto& g : r.groups) resumits += g.size;
    std::printf(
        "# %lld fitxers · %lld candidats · %lld verificats · %lld errors · recorregut %.0f ms, %.3f GiB "
        "llegits · confirmació %.0f ms, %.3f GiB llegits · SHA-256 d'una còpia per grup %.3f GiB\n",
        r.files_seen, r.candidates, r.hash_done, r.errors, ms(fase2 - inici),
        (llegits_fase2 - llegits_inici) / GiB, ms(fi - fase2), (llegits_fi - llegits_fase2) / GiB,
        resumits / GiB);
    for (const auto& g : r.groups) {
        for (const QString& p : g.paths) std::printf("%s\n", p.toStdString().c_str());
        std::printf("\n");
    }
    return 0;
}

// The space scan of the same tree in this process, for the walk to be measured against.
int mode_escaneig(const std::string& arrel, int fils) {
    const QString ruta = QString::fromStdString(arrel);
    vardel::EscaneigEspai escaneig(ruta + QStringLiteral("/.no_es_arrel"), fils);
    long long fitxers = -1;
    escaneig._scan_ruta(ruta, [&](vardel::MissatgeAnalisiEspai m) {
        if (auto* r = std::get_if<vardel::ResultatAnalisiEspai>(&m)) fitxers = r->files;
    });
    std::printf("# %lld fitxers\n", fitxers);
    return fitxers >= 0 ? 0 : 1;
}

// The engine's SHA-256 of one file, printed as sha256sum prints it.
int mode_sha256(const std::string& fitxer) {
    const auto digest = vardel::sha256_fitxer(QString::fromStdString(fitxer));
    if (!digest) return 1;
    std::printf("%s  %s\n", digest->toStdString().c_str(), fitxer.c_str());
    return 0;
}

// The SHA-256 the engine uses, in GiB of CPU time per second, on bytes already in memory: what
// hashing one copy of every group costs at the least.
double velocitat_sha256() {
    std::vector<unsigned char> bytes(256 * MiB);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131 + (i >> 12));
    double millor = 0;
    for (int i = 0; i < 3; ++i) {
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        unsigned char resum[EVP_MAX_MD_SIZE];
        unsigned int mida = 0;
        EVP_Digest(bytes.data(), bytes.size(), resum, &mida, EVP_sha256(), nullptr);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        const double s =
            static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
        if (s > 0) millor = std::max(millor, 0.25 / s);
    }
    return millor;
}

// A figure the engine's first line gives, after `etiqueta`; -1 when it is not there.
double xifra_motor(const std::string& sortida, const std::string& etiqueta) {
    const std::size_t on = sortida.find(etiqueta);
    if (on == std::string::npos || on > sortida.find('\n')) return -1;
    return std::atof(sortida.c_str() + on + etiqueta.size());
}

struct Mesura {
    double segons = 0;
    double cpu = 0;
    long long pic_kib = 0;
    long long llegits = -1;
    std::string sortida;
    bool ok = true;
};

int g_vegades = 3;

Mesura mesurar(const std::vector<std::string>& args, int vegades = g_vegades) {
    std::vector<double> t, cpu;
    Mesura m;
    for (int i = 0; i < vegades; ++i) {
        const Proces p = executar_proces(args);
        t.push_back(p.segons);
        cpu.push_back(p.cpu);
        m.pic_kib = std::max(m.pic_kib, p.pic_kib);
        m.llegits = std::max(m.llegits, p.llegits);
        m.ok = m.ok && p.ok;
        m.sortida = p.sortida;
    }
    m.segons = mediana(t);
    m.cpu = mediana(cpu);
    return m;
}

std::string carrega() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The search's walk against the space scan on the shared tree of small files, where no file
// is a candidate, both as whole processes.
int mode_recorregut(const std::string& jo, const std::string& arrel) {
    if (::access((arrel + "/.complet").c_str(), F_OK) != 0 && !vardel::bench::generar_arbre(arrel)) {
        std::fprintf(stderr, "No s'ha pogut generar l'arbre.\n");
        return 1;
    }
    executar("find " + vardel::bench::cometes(arrel) + " -printf '' 2>/dev/null");  // warm cache
    std::printf("Recorregut de %s (càrrega %s)\n", arrel.c_str(), carrega().c_str());
    const Mesura e = mesurar({jo, "--escaneig", arrel});
    const Mesura d = mesurar({jo, "--motor", arrel});
    std::printf("%-22s %7.3f s  CPU %6.2f s  %6.1f MB  %s", "escaneig de l'espai", e.segons, e.cpu,
                e.pic_kib / 1024.0, e.sortida.c_str());
    std::printf("%-22s %7.3f s  CPU %6.2f s  %6.1f MB  %s", "cerca de duplicats", d.segons, d.cpu,
                d.pic_kib / 1024.0, d.sortida.substr(0, d.sortida.find('\n') + 1).c_str());
    std::printf("la cerca triga %.2f vegades el temps de l'escaneig (objectiu: 1.2 com a màxim)\n",
                d.segons / e.segons);
    return e.ok && d.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string arrel_text = "/tmp/vardel_bench_duplicats";
    int fitxers = 450;
    bool mantenir = false;
    bool rapid = false;
    std::string recorregut;
    const char* fils_text = std::getenv("VARDEL_BENCH_FILS");
    const int fils = fils_text ? std::atoi(fils_text) : 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--motor" && i + 1 < argc) return mode_motor(argv[i + 1], fils);
        if (a == "--sha256" && i + 1 < argc) return mode_sha256(argv[i + 1]);
        if (a == "--escaneig" && i + 1 < argc) return mode_escaneig(argv[i + 1], fils);
        if (a == "--arbre" && i + 1 < argc)
            arrel_text = argv[++i];
        else if (a == "--fitxers" && i + 1 < argc)
            fitxers = std::atoi(argv[++i]);
        else if (a == "--mantenir")
            mantenir = true;
        else if (a == "--recorregut" && i + 1 < argc)
            recorregut = argv[++i];
        else if (a == "--rapid")
            rapid = true;
        else if (a == "--vegades" && i + 1 < argc)
            g_vegades = std::max(1, std::atoi(argv[++i]));
    }
    const std::string jo = fs::canonical("/proc/self/exe").string();
    if (!recorregut.empty()) return mode_recorregut(jo, recorregut);
    const fs::path arrel(arrel_text);
    std::cout << "Arbre de " << fitxers << " fitxers de 10-24 MiB a " << arrel << "\n";
    const fs::path marca = arrel.string() + ".complet_" + std::to_string(fitxers);
    const bool reusat = fs::exists(marca);
    if (reusat) std::cout << "(l'arbre d'una execució anterior, tal com és)\n";
    std::vector<FitxerParella> parelles;
    const Grups esperats = generar(arrel, fitxers, parelles, !reusat);
    // While the pairs are patched the tree is not the one the marker names.
    fs::remove(marca);
    const long long candidats = bytes_candidats(arrel);
    executar("cat " + vardel::bench::cometes(arrel.string()) + "/*/* > /dev/null");  // warm cache
    const double GiB = 1024.0 * 1024.0 * 1024.0;
    std::printf("Candidats (mides compartides): %.2f GiB · càrrega %s\n", candidats / GiB, carrega().c_str());

    struct Eina {
        std::string nom;  // as printed
        std::string programa;
        std::vector<std::string> args;
        std::function<Grups(const std::string&)> grups;
    };
    const std::string rdfind_sortida = "/tmp/vardel_bench_rdfind.txt";
    const std::string rmlint_sortida = "/tmp/vardel_bench_rmlint.txt";
    const auto fdupes = [](const std::string& s) { return grups_fdupes(s); };
    const auto rdfind = [&](const std::string&) { return grups_rdfind(rdfind_sortida); };
    const auto rmlint = [&](const std::string&) {
        std::ifstream f(rmlint_sortida);
        std::stringstream ss;
        ss << f.rdbuf();
        return grups_fdupes(ss.str());
    };
    const std::string a = arrel.string();
    const std::vector<std::string> rdfind_base = {"rdfind",           "-dryrun",     "true",
                                                  "-makeresultsfile", "true",        "-minsize",
                                                  "10485760",         "-outputname", rdfind_sortida};
    const auto amb = [](std::vector<std::string> v, std::initializer_list<std::string> mes) {
        v.insert(v.end(), mes);
        return v;
    };
    std::vector<Eina> eines = {
        {"vardel", "", {jo, "--motor", a}, fdupes},
        {"jdupes -Q", "jdupes", {"jdupes", "-r", "-Q", "-q", "-X", "size+=:10485760", a}, fdupes},
        {"jdupes", "jdupes", {"jdupes", "-r", "-q", "-X", "size+=:10485760", a}, fdupes},
        {"rdfind", "rdfind", amb(rdfind_base, {a}), rdfind},
        {"rdfind md5", "rdfind", amb(rdfind_base, {"-checksum", "md5", a}), rdfind},
        {"rmlint", "rmlint", {"rmlint", "--size", "10485760", "-o", "fdupes:" + rmlint_sortida, a}, rmlint},
        {"rmlint xxhash",
         "rmlint",
         {"rmlint", "--size", "10485760", "-a", "xxhash", "-o", "fdupes:" + rmlint_sortida, a},
         rmlint},
    };
    std::erase_if(eines, [&](const Eina& e) {
        if (rapid && !e.programa.empty() && e.nom != "jdupes -Q") return true;
        if (e.programa.empty() || te_eina(e.programa)) return false;
        std::printf("%-14s no instal·lada: omesa\n", e.nom.c_str());
        return true;
    });
    const double sha256_gib_s = velocitat_sha256();
    std::printf("SHA-256 del motor en memòria: %.2f GiB/s de CPU\n", sha256_gib_s);
    bool iguals = true;
    bool llegeix_de_mes = false;
    for (std::size_t d = 0; d < diferencies().size(); ++d) {
        if (d > 0) moure_diferencia(parelles, diferencies()[d - 1], diferencies()[d]);
        std::printf("\nParelles que difereixen %s (càrrega %s)\n", diferencies()[d].nom, carrega().c_str());
        Grups motor;
        std::string sortida_motor;
        double t_motor = 0, t_jdupes_q = 0, millor = 0, cpu_motor = 0, cpu_jdupes_q = 0;
        std::string millor_nom;
        for (const Eina& e : eines) {
            const Mesura m = mesurar(e.args);
            const Grups g = e.grups(m.sortida);
            const bool es_motor = e.programa.empty();
            if (es_motor) {
                motor = g;
                sortida_motor = m.sortida;
                t_motor = m.segons;
                cpu_motor = m.cpu;
            }
            const bool correcte = es_motor ? g == esperats : g == motor;
            iguals = iguals && correcte;
            std::printf("%-14s %7.3f s  CPU %6.2f s  %6.1f MB  llegits %5.2f GiB  %3zu grups  %s\n",
                        e.nom.c_str(), m.segons, m.cpu, m.pic_kib / 1024.0, m.llegits / GiB, g.size(),
                        !correcte  ? "GRUPS DIFERENTS"
                        : es_motor ? "grups correctes"
                                   : "mateixos grups");
            if (es_motor) {
                const bool de_mes = m.llegits > candidats;
                llegeix_de_mes = llegeix_de_mes || de_mes;
                std::printf("               %s%s", de_mes ? "LLEGEIX MÉS QUE ELS CANDIDATS · " : "",
                            m.sortida.substr(0, m.sortida.find('\n') + 1).c_str());
                continue;
            }
            if (e.nom == "jdupes -Q") {
                t_jdupes_q = m.segons;
                cpu_jdupes_q = m.cpu;
            }
            if (millor_nom.empty() || m.segons < millor) {
                millor = m.segons;
                millor_nom = e.nom;
            }
        }
        const double resumits = xifra_motor(sortida_motor, "per grup ");
        if (cpu_jdupes_q > 0 && resumits >= 0 && sha256_gib_s > 0)
            std::printf(
                "el SHA-256 d'una còpia de cada grup (%.3f GiB) gasta, ell sol, %.3f s de CPU: %.2f vegades "
                "la CPU de jdupes -Q\n",
                resumits, resumits / sha256_gib_s, resumits / sha256_gib_s / cpu_jdupes_q);
        if (t_jdupes_q > 0)
            std::printf(
                "vardel triga %.2f vegades el temps de jdupes -Q (objectiu: 0.5 com a màxim) i gasta "
                "%.2f vegades el seu temps de CPU (objectiu: 1.0 com a màxim)\n",
                t_motor / t_jdupes_q, cpu_jdupes_q > 0 ? cpu_motor / cpu_jdupes_q : 0.0);
        if (!millor_nom.empty())
            std::printf("vardel és %.2f vegades més ràpid que %s, el més ràpid\n", millor / t_motor,
                        millor_nom.c_str());
    }
    moure_diferencia(parelles, diferencies().back(), diferencies().front());
    std::remove(rdfind_sortida.c_str());
    std::remove(rmlint_sortida.c_str());

    if (rapid) {
        if (mantenir)
            std::ofstream(marca) << "complet\n";
        else
            fs::remove_all(arrel);
        return iguals && !llegeix_de_mes ? 0 : 1;
    }
    // One large file hashed by the engine, sha256sum and openssl (SHA instructions where the
    // processor has them), every one a whole process.
    const fs::path gran = arrel.string() + "_gran.bin";
    escriure(gran, 1024 * MiB, 12345);
    executar("cat " + vardel::bench::cometes(gran.string()) + " > /dev/null");
    const Mesura h = mesurar({jo, "--sha256", gran.string()});
    const std::string digest = h.sortida.substr(0, 64);
    std::printf("\nSHA-256 d'1 GiB (càrrega %s)\n", carrega().c_str());
    std::printf("%-14s %5.2f GiB/s\n", "vardel", 1 / h.segons);
    for (const auto& [nom, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"sha256sum", {"sha256sum", gran.string()}},
             {"openssl dgst", {"openssl", "dgst", "-sha256", gran.string()}}}) {
        if (!te_eina(args[0])) continue;
        const Mesura m = mesurar(args);
        std::printf("%-14s %5.2f GiB/s · vardel %.2f vegades més ràpid%s · %s\n", nom.c_str(), 1 / m.segons,
                    m.segons / h.segons, nom == "sha256sum" ? " (objectiu: 5)" : "",
                    digest.size() == 64 && m.sortida.find(digest) != std::string::npos ? "mateix resum"
                                                                                       : "RESUM DIFERENT");
    }
    fs::remove(gran);
    if (mantenir) {
        std::ofstream(marca) << "complet\n";
    } else {
        fs::remove_all(arrel);
    }
    return iguals && !llegeix_de_mes ? 0 : 1;
}
