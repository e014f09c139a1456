// The hosts reader as a whole process (vardel_lector_hosts) beside mawk counting the same
// entries and names, both started the same way (no shell, LC_ALL=C), on block lists of
// 250,000 and 1,000,000 lines of the kind ad blockers install (Microsoft's header, sections
// of comments, one to three names per line, trailing comments, blanks and tabs, CR LF). Both
// must count the same; goal: the reader at most 1.0x mawk on the 1,000,000-line list. The
// same list in UTF-16 (Notepad's "Unicode") is timed for the reader alone.
//   vardel_bench_hosts [--rondes R]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "processos_sencers.h"

namespace {

using namespace vardel::bench;

// Written line by line: this process stays small, and so does the peak memory its children
// are reported with (a child started with vfork counts its parent's peak until its exec).
void escriure_llista(const std::string& ruta, int linies) {
    std::ofstream f(ruta, std::ios::binary);
    f << "# Copyright (c) 1993-2009 Microsoft Corp.\r\n#\r\n"
         "# This is a sample HOSTS file used by Microsoft TCP/IP for Windows.\r\n#\r\n"
         "#      102.54.94.97     rhino.acme.com          # source server\r\n\r\n"
         "# localhost name resolution is handled within DNS itself.\r\n"
         "\t127.0.0.1       localhost\r\n#\t::1             localhost\r\n\r\n";
    for (int i = 0, escrites = 10; escrites < linies; ++i, ++escrites) {
        if (i % 997 == 0) {
            f << "# [seccio " << i / 997 << "] llista de bloqueig\r\n";
        } else if (i % 1499 == 0) {
            f << "\r\n";
        } else if (i % 13 == 0) {
            f << "0.0.0.0\tads" << i << ".tracker-exemple.net\twww.ads" << i << ".tracker-exemple.net\r\n";
        } else if (i % 29 == 0) {
            f << "127.0.0.1   cdn" << i << ".exemple.com  img" << i << ".exemple.com static" << i
              << ".exemple.com\r\n";
        } else if (i % 101 == 0) {
            f << "::1 ipv6-" << i << ".telemetria.exemple.org\r\n";
        } else if (i % 211 == 0) {
            f << "0.0.0.0 pixel" << i << ".exemple.net # afegit per l'usuari\r\n";
        } else {
            f << "0.0.0.0 telemetry" << i << ".analytics-exemple" << i % 37 << ".com\r\n";
        }
    }
}

// The ASCII file `origen` as UTF-16 LE with its mark.
void escriure_utf16(const std::string& origen, const std::string& desti) {
    std::ifstream in(origen, std::ios::binary);
    std::ofstream out(desti, std::ios::binary);
    out << "\xFF\xFE";
    std::string bloc(1 << 16, '\0'), doble;
    while (in.read(bloc.data(), static_cast<std::streamsize>(bloc.size())) || in.gcount() > 0) {
        doble.clear();
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            doble += bloc[static_cast<std::size_t>(i)];
            doble += '\0';
        }
        out << doble;
    }
}

long long mida_fitxer(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary | std::ios::ate);
    return static_cast<long long>(f.tellg());
}

// "entrades N\nnoms M\n" from either side.
std::pair<long long, long long> comptes(const std::string& sortida) {
    long long entrades = -1, noms = -1;
    std::istringstream in(sortida);
    std::string clau;
    long long valor = 0;
    while (in >> clau >> valor) {
        if (clau == "entrades") entrades = valor;
        if (clau == "noms") noms = valor;
    }
    return {entrades, noms};
}

// What the reader keeps: from the first "#" on is a comment; a line with an address and at
// least one name is an entry.
const char* const PROGRAMA_AWK =
    "{ i = index($0, \"#\"); if (i) $0 = substr($0, 1, i - 1); if (NF >= 2) { e++; n += NF - 1 } }"
    " END { printf \"entrades %d\\nnoms %d\\n\", e, n }";

}  // namespace

int main(int argc, char** argv) {
    int rondes = 10;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--rondes" && i + 1 < argc) rondes = std::max(1, std::atoi(argv[++i]));
    const std::string lector = carpeta_propia() + "/vardel_lector_hosts";
    const auto entorn = entorn_c();
    int errors = 0;
    for (const int linies : {250000, 1000000}) {
        const std::string ruta = "/tmp/vardel_bench_hosts_" + std::to_string(linies);
        escriure_llista(ruta, linies);
        std::printf("== %d línies, %.1f MB\n", linies, static_cast<double>(mida_fitxer(ruta)) / 1e6);
        std::vector<Execucio> nostres, awk;
        for (int r = 0; r < rondes + 1; ++r) {
            Execucio a = executar_proces({lector, ruta}, entorn);
            Execucio b = executar_proces({"mawk", PROGRAMA_AWK, ruta}, entorn);
            if (!a.ok || !b.ok) {
                std::printf("una execució ha fallat (vardel %s, mawk %s)\n", a.ok ? "bé" : "malament",
                            b.ok ? "bé" : "malament");
                return 1;
            }
            if (r == 0) {  // the first round only warms the page cache and the loader
                const auto [e1, n1] = comptes(a.sortida);
                const auto [e2, n2] = comptes(b.sortida);
                std::printf("vardel: %lld entrades, %lld noms · mawk: %lld entrades, %lld noms · %s\n", e1, n1, e2,
                            n2, e1 == e2 && n1 == n2 ? "coincideixen" : "NO COINCIDEIXEN");
                if (e1 != e2 || n1 != n2) ++errors;
                continue;
            }
            nostres.push_back(std::move(a));
            awk.push_back(std::move(b));
        }
        const Resum rn = resumir(nostres), ra = resumir(awk);
        imprimir("vardel_lector_hosts", rn);
        imprimir("mawk (LC_ALL=C)", ra);
        imprimir_relacio(linies == 1000000 ? "vardel / mawk (objectiu ≤ 1.0×)" : "vardel / mawk", rn, ra);
        if (linies == 1000000) {
            const std::string ruta16 = "/tmp/vardel_bench_hosts_utf16";
            escriure_utf16(ruta, ruta16);
            std::vector<Execucio> de16;
            for (int r = 0; r < rondes + 1; ++r) {
                Execucio a = executar_proces({lector, ruta16}, entorn);
                if (r == 0 && comptes(a.sortida) != comptes(nostres.front().sortida)) {
                    std::printf("UTF-16: els comptes no coincideixen amb els de l'UTF-8\n");
                    ++errors;
                }
                if (r > 0) de16.push_back(std::move(a));
            }
            imprimir("vardel_lector_hosts, UTF-16", resumir(de16));
            std::remove(ruta16.c_str());
        }
        std::remove(ruta.c_str());
    }
    std::printf("(la memòria de cada procés inclou fins a %lld KiB d'aquest bench, que l'inicia)\n",
                kib_propis("VmHWM"));
    return errors == 0 ? 0 : 1;
}
