// The finder's search against fd and find on the space scan's generated tree (400,000 files in
// 100,000 folders), warm cache, in one run, for folder names that a word matches a hundred and a
// thousand times. Checks that the three give the same set of paths, prints the times (median
// of 5, whole process each) and the search's memory growth.
//
//   vardel_bench_cercador [--arbre CARPETA]               full comparison (tree made if missing)
//   vardel_bench_cercador --motor CARPETA PARAULA         the search alone, in this process
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arbre_bench.h"
#include "eines_bench.h"
#include "space/cercador_fitxers.h"

namespace {

using Rellotge = std::chrono::steady_clock;

using vardel::bench::kib_estat;

using vardel::bench::executar;

using vardel::bench::cometes;

// The search in this process, in folder mode; prints its counts and the paths found.
int mode_motor(const std::string& arrel, const std::string& paraula) {
    std::vector<std::string> rutes;
    std::atomic<bool> stop{false};
    const char* fils = std::getenv("VARDEL_BENCH_FILS");
    const long long base = kib_estat("VmRSS");
    const auto inici = Rellotge::now();
    const vardel::FinalCerca f = vardel::_worker_cerca(
        QString::fromStdString(arrel), QString::fromStdString(paraula), true, stop,
        [&](vardel::MissatgeCerca m) {
            if (const auto* r = std::get_if<vardel::ResultatCerca>(&m))
                rutes.push_back(r->ruta.toStdString());
        },
        fils ? std::atoi(fils) : 0);
    const double segons = std::chrono::duration<double>(Rellotge::now() - inici).count();
    const long long pic = kib_estat("VmHWM");
    for (const std::string& ruta : rutes) std::cout << "ruta " << ruta << "\n";
    std::cout << "examinats " << f.examinats << "\nsense_acces " << f.sense_acces << "\n";
    std::cout << "segons " << segons << "\nmemoria_kib " << (pic - base) << "\n";
    return 0;
}

struct ResultatMotor {
    std::set<std::string> rutes;
    long long examinats = 0;
    double segons = 0;
    long long memoria_kib = 0;
};

ResultatMotor llegir_motor(const std::string& sortida) {
    ResultatMotor r;
    std::istringstream in(sortida);
    std::string clau;
    while (in >> clau) {
        if (clau == "ruta") {
            std::string resta;
            std::getline(in, resta);
            r.rutes.insert(resta.substr(1));
        } else if (clau == "examinats") {
            in >> r.examinats;
        } else if (clau == "segons") {
            in >> r.segons;
        } else if (clau == "memoria_kib") {
            in >> r.memoria_kib;
        } else {
            std::string ignorat;
            in >> ignorat;
        }
    }
    return r;
}

std::set<std::string> linies(const std::string& text) {
    std::set<std::string> r;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        while (l.size() > 1 && l.back() == '/') l.pop_back();  // fd marks folders with a final "/"
        if (!l.empty()) r.insert(l);
    }
    return r;
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string arrel;
    if (const char* e = std::getenv("VARDEL_BENCH_ARBRE"); e && *e) arrel = e;
    if (arrel.empty()) arrel = "/tmp/vardel_bench_espai";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--motor" && i + 2 < argc) return mode_motor(argv[i + 1], argv[i + 2]);
        if (a == "--arbre" && i + 1 < argc) arrel = argv[i + 1];
    }
    if (::access((arrel + "/.complet").c_str(), F_OK) != 0 && !vardel::bench::generar_arbre(arrel)) {
        std::cerr << "No s'ha pogut generar l'arbre.\n";
        return 1;
    }
    if (std::system("command -v fdfind >/dev/null 2>&1") != 0) {
        std::cerr << "fdfind no és instal·lat: apt-get install fd-find\n";
        return 1;
    }
    const std::string propi = cometes(argv[0]);
    const std::string a = cometes(arrel);
    bool tot_igual = true;
    double pitjor_ratio = 1e9;
    for (const std::string paraula : {"d123", "d45"}) {
        const std::string ordre_motor = propi + " --motor " + a + " " + paraula;
        const std::string ordre_fd = "fdfind -HI -u -i -t d " + cometes(paraula) + " " + a;
        const std::string ordre_find = "find " + a + " -type d -iname " + cometes("*" + paraula + "*");
        executar(ordre_find);  // warm the cache
        executar(ordre_motor);
        executar(ordre_fd);

        std::vector<double> t_motor, t_cerca, t_fd, t_find;
        ResultatMotor motor;
        std::set<std::string> fd, find;
        for (int i = 0; i < 5; ++i) {
            double s = 0;
            motor = llegir_motor(executar(ordre_motor, &s));
            t_motor.push_back(s);
            t_cerca.push_back(motor.segons);
            fd = linies(executar(ordre_fd, &s));
            t_fd.push_back(s);
            find = linies(executar(ordre_find, &s));
            t_find.push_back(s);
        }
        const bool igual = motor.rutes == fd && motor.rutes == find;
        tot_igual = tot_igual && igual;
        const double m = mediana(t_motor);
        const double ratio = mediana(t_fd) / m;
        pitjor_ratio = std::min(pitjor_ratio, ratio);
        std::printf(
            "«%s» (carpetes): %zu trobades · %lld elements mirats · mateixes rutes que fd i find: %s\n",
            paraula.c_str(), motor.rutes.size(), motor.examinats, igual ? "SÍ" : "NO");
        if (!igual) std::printf("  fd %zu · find %zu\n", fd.size(), find.size());
        std::printf(
            "  Temps (mediana de 5, procés sencer): cercador %.3f s (la cerca sola %.3f s) · fdfind -HI -u "
            "-i %.3f s · "
            "find -iname %.3f s\n",
            m, mediana(t_cerca), mediana(t_fd), mediana(t_find));
        std::printf(
            "  fd/cercador: %.2f (objectiu ≥ 2) · find/cercador: %.2f · memòria de la cerca: %.1f MB\n",
            ratio, mediana(t_find) / m, motor.memoria_kib / 1024.0);
    }
    std::printf("Pitjor fd/cercador: %.2f\n", pitjor_ratio);
    return tot_igual ? 0 : 2;
}
