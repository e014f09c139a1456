// The space scan against du and gdu on one generated tree (400,000 files in 100,000
// folders) in one run: warm cache, then cold (the page cache dropped before each run, which
// needs root; left out otherwise). Checks that the scan's logical and allocated totals equal
// du's and its 50 largest files equal find's, prints the time ratios and the scan's peak
// memory.
//
//   vardel_bench_analitzador_espai [--arbre CARPETA]   full comparison (tree made if missing)
//   vardel_bench_analitzador_espai --motor CARPETA     the scan alone, in this process
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "arbre_bench.h"
#include "eines_bench.h"
#include "space/analitzador_espai.h"

namespace {

using Rellotge = std::chrono::steady_clock;

using vardel::bench::kib_estat;

using vardel::bench::executar;

using vardel::bench::cometes;

struct ResultatMotor {
    long long logica = -1;
    long long fisica = -1;
    long long fitxers = -1;
    double segons = 0;
    long long memoria_kib = 0;
    std::vector<std::string> grans;  // "size\tpath"
};

// The scan in this process; prints its totals and largest files.
int mode_motor(const std::string& arrel) {
    const QString ruta = QString::fromStdString(arrel);
    const char* fils = std::getenv("VARDEL_BENCH_FILS");
    vardel::EscaneigEspai escaneig(ruta + QStringLiteral("/.no_es_arrel"), fils ? std::atoi(fils) : 0);
    const auto inici = Rellotge::now();
    std::optional<vardel::ResultatAnalisiEspai> resultat;
    escaneig._scan_ruta(ruta, [&](vardel::MissatgeAnalisiEspai m) {
        if (auto* r = std::get_if<vardel::ResultatAnalisiEspai>(&m)) resultat = std::move(*r);
    });
    const double segons = std::chrono::duration<double>(Rellotge::now() - inici).count();
    const long long pic = kib_estat("VmHWM");
    if (resultat) {
        const vardel::ResultatAnalisiEspai& r = *resultat;
        std::cout << "logica " << r.logical_total << "\nfisica " << r.physical_total << "\nfitxers "
                  << r.files << "\nerrors " << r.errors << "\nsegons " << segons << "\nmemoria_kib " << pic
                  << "\n";
        for (const auto& g : r.largest)
            std::cout << "gran " << g.logica << '\t' << g.ruta.toStdString() << "\n";
        return 0;
    }
    std::cerr << "L'anàlisi no ha acabat amb un resultat.\n";
    return 1;
}

ResultatMotor llegir_motor(const std::string& sortida) {
    ResultatMotor r;
    std::istringstream in(sortida);
    std::string clau;
    while (in >> clau) {
        if (clau == "gran") {
            std::string resta;
            std::getline(in, resta);
            r.grans.push_back(resta.substr(1));
        } else if (clau == "logica") {
            in >> r.logica;
        } else if (clau == "fisica") {
            in >> r.fisica;
        } else if (clau == "fitxers") {
            in >> r.fitxers;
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

// Empties the page cache, so that the next run reads the disk; false when not allowed.
bool buidar_memoria_cau() {
    ::sync();
    std::ofstream f("/proc/sys/vm/drop_caches");
    f << "3\n";
    f.flush();
    return static_cast<bool>(f);
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long long primer_enter(const std::string& text) {
    return std::atoll(text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string arrel;
    if (const char* e = std::getenv("VARDEL_BENCH_ARBRE"); e && *e) arrel = e;
    if (arrel.empty()) arrel = "/tmp/vardel_bench_espai";
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--motor") return mode_motor(argv[i + 1]);
        if (a == "--arbre") arrel = argv[i + 1];
    }
    if (::access((arrel + "/.complet").c_str(), F_OK) != 0 && !vardel::bench::generar_arbre(arrel)) {
        std::cerr << "No s'ha pogut generar l'arbre.\n";
        return 1;
    }
    const std::string propi = cometes(argv[0]);
    const std::string a = cometes(arrel);
    const bool hi_ha_gdu = std::system("command -v gdu >/dev/null 2>&1") == 0;

    // Warm the cache once, then three timed runs of each; the median counts.
    const std::string ordre_motor = propi + " --motor " + a;
    const std::string ordre_du_b = "du -s -x -b " + a;
    const std::string ordre_du_alloc = "du -s -x -B1 " + a;
    const std::string ordre_gdu = "gdu -npc " + a + " >/dev/null";
    executar(ordre_du_b);
    executar(ordre_motor);
    if (hi_ha_gdu) executar(ordre_gdu);

    std::vector<double> t_motor, t_escaneig, t_du_b, t_du_alloc, t_gdu;
    ResultatMotor motor;
    std::string du_b, du_alloc;
    for (int i = 0; i < 3; ++i) {
        double s = 0;
        motor = llegir_motor(executar(ordre_motor, &s));
        t_motor.push_back(s);  // the whole process, as for du and gdu
        t_escaneig.push_back(motor.segons);
        du_b = executar(ordre_du_b, &s);
        t_du_b.push_back(s);
        du_alloc = executar(ordre_du_alloc, &s);
        t_du_alloc.push_back(s);
        if (hi_ha_gdu) {
            executar(ordre_gdu, &s);
            t_gdu.push_back(s);
        }
    }

    // Cold: each run after the cache is dropped.
    std::vector<double> f_motor, f_du_b, f_gdu;
    const bool fred = buidar_memoria_cau();
    for (int i = 0; fred && i < 3; ++i) {
        double s = 0;
        buidar_memoria_cau();
        executar(ordre_motor, &s);
        f_motor.push_back(s);
        buidar_memoria_cau();
        executar(ordre_du_b, &s);
        f_du_b.push_back(s);
        if (hi_ha_gdu) {
            buidar_memoria_cau();
            executar(ordre_gdu, &s);
            f_gdu.push_back(s);
        }
    }
    executar(ordre_motor);  // warm again for what follows

    // du counts folders and links too; find gives what is not a regular file.
    long long no_fitxers_aparent = 0, no_fitxers_blocs = 0;
    {
        std::istringstream in(executar("find " + a + " -xdev ! -type f -printf '%s %b\\n'"));
        long long s, b;
        while (in >> s >> b) {
            no_fitxers_aparent += s;
            no_fitxers_blocs += b * 512;
        }
    }
    const long long du_logica = primer_enter(du_b) - no_fitxers_aparent;
    const long long du_fisica = primer_enter(du_alloc) - no_fitxers_blocs;

    std::vector<std::string> find_grans;
    {
        std::istringstream in(executar("find " + a +
                                       " -xdev -type f -printf '%s\\t%p\\n' | LC_ALL=C sort -t \"$(printf "
                                       "'\\t')\" -k1,1nr -k2,2 | head -50"));
        std::string linia;
        while (std::getline(in, linia)) find_grans.push_back(linia);
    }

    const bool logica_ok = motor.logica == du_logica;
    const bool fisica_ok = motor.fisica == du_fisica;
    const bool grans_ok = motor.grans == find_grans;
    std::printf("Arbre: %s · %lld fitxers comptats\n", arrel.c_str(), motor.fitxers);
    std::printf("Mida lògica:  motor %lld · du %lld · %s\n", motor.logica, du_logica,
                logica_ok ? "IGUAL" : "DIFERENT");
    std::printf("Espai físic:  motor %lld · du %lld · %s\n", motor.fisica, du_fisica,
                fisica_ok ? "IGUAL" : "DIFERENT");
    std::printf("50 més grans: %s que find\n", grans_ok ? "iguals" : "DIFERENTS");
    const double m = mediana(t_motor);
    const double db = mediana(t_du_b);
    const double da = mediana(t_du_alloc);
    std::printf(
        "Temps (mediana de 3, procés sencer): motor %.3f s (l'anàlisi sola %.3f s) · du -b %.3f s · du -B1 "
        "%.3f s",
        m, mediana(t_escaneig), db, da);
    if (hi_ha_gdu) std::printf(" · gdu -npc %.3f s", mediana(t_gdu));
    std::printf("\n");
    if (hi_ha_gdu) std::printf("Ràtio motor/gdu: %.2f (objectiu ≤ 0.3)\n", m / mediana(t_gdu));
    std::printf("du/motor: %.2f (-b) · %.2f (-B1) (objectiu ≥ 6)\n", db / m, da / m);
    if (fred) {
        const double fm = mediana(f_motor);
        std::printf(
            "En fred (mediana de 3, memòria cau buidada abans de cada una): motor %.3f s · du -b %.3f s", fm,
            mediana(f_du_b));
        if (hi_ha_gdu)
            std::printf(" · gdu -npc %.3f s · ràtio motor/gdu %.2f (objectiu ≤ 0.5)", mediana(f_gdu),
                        fm / mediana(f_gdu));
        std::printf("\n");
    } else {
        std::printf("En fred: omès (buidar la memòria cau demana root)\n");
    }
    std::printf("Memòria del motor (pic del procés): %.1f MB\n", motor.memoria_kib / 1024.0);
    if (!hi_ha_gdu) std::printf("gdu no és instal·lat: apt-get install gdu\n");
    return logica_ok && fisica_ok && grans_ok ? 0 : 2;
}
