// The process reader as a whole process (vardel_lector_processos: both passes over every
// process, without the pause between its samples, which is a wait and not work) beside ps
// giving the same facts (`ps -e -o pid,user,rss,pcpu,nlwp,ppid,lstart,args`) and ps in its
// fastest listing (`ps -e -o pid,rss,comm`), all started the same way (no shell, LC_ALL=C),
// with about 2,000 processes started here. Both must see those processes. Goal: the reader
// at most 1.0x ps with the same facts. One whole reading with the window's pause is timed
// apart.
//   vardel_bench_processos [--processos N] [--rondes R]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "processos_sencers.h"

namespace {

using namespace vardel::bench;

std::vector<pid_t> iniciar_fills(int n) {
    std::vector<pid_t> fills;
    char programa[] = "/bin/sleep";
    char durada[] = "3600";
    char* args[] = {programa, durada, nullptr};
    for (int i = 0; i < n; ++i) {
        pid_t pid = 0;
        if (posix_spawn(&pid, programa, nullptr, nullptr, args, environ) != 0) break;
        fills.push_back(pid);
    }
    return fills;
}

long long valor(const std::string& sortida, const std::string& clau) {
    std::istringstream in(sortida);
    std::string c;
    long long v = 0;
    while (in >> c >> v)
        if (c == clau) return v;
    return -1;
}

long long linies_amb(const std::string& text, const std::string& fragment) {
    long long n = 0;
    std::istringstream in(text);
    std::string linia;
    while (std::getline(in, linia))
        if (linia.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int processos = 2000, rondes = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--processos" && i + 1 < argc) processos = std::max(0, std::atoi(argv[++i]));
        if (a == "--rondes" && i + 1 < argc) rondes = std::max(1, std::atoi(argv[++i]));
    }
    std::vector<pid_t> fills = iniciar_fills(processos);
    std::printf("Processos iniciats pel bench: %zu\n", fills.size());
    const std::string lector = carpeta_propia() + "/vardel_lector_processos";
    const auto entorn = entorn_c();
    const std::vector<std::string> ps_mateixos = {"ps", "-e", "-o", "pid,user,rss,pcpu,nlwp,ppid,lstart,args"};
    const std::vector<std::string> ps_rapid = {"ps", "-e", "-o", "pid,rss,comm"};
    std::vector<Execucio> nostres, mateixos, rapid;
    bool ok = true;
    for (int r = 0; r < rondes + 1 && ok; ++r) {
        Execucio a = executar_proces({lector, "--nom", "sleep"}, entorn);
        Execucio b = executar_proces(ps_mateixos, entorn);
        Execucio c = executar_proces(ps_rapid, entorn);
        ok = a.ok && b.ok && c.ok;
        if (r == 0 && ok) {
            std::printf("vardel: %lld processos (%lld amb compte, %lld «sleep») · ps: %lld línies (%lld «sleep 3600»)\n",
                        valor(a.sortida, "processos"), valor(a.sortida, "amb_usuari"), valor(a.sortida, "del_nom"),
                        static_cast<long long>(std::count(b.sortida.begin(), b.sortida.end(), '\n')) - 1,
                        linies_amb(b.sortida, "sleep 3600"));
            continue;
        }
        nostres.push_back(std::move(a));
        mateixos.push_back(std::move(b));
        rapid.push_back(std::move(c));
    }
    if (ok) {
        const Resum rn = resumir(nostres), rm = resumir(mateixos), rr = resumir(rapid);
        imprimir("vardel_lector_processos", rn);
        imprimir("ps, els mateixos fets", rm);
        imprimir("ps -e -o pid,rss,comm", rr);
        imprimir_relacio("vardel / ps mateixos (obj. ≤ 1.0×)", rn, rm);
        imprimir_relacio("vardel / ps més ràpid", rn, rr);
        const Execucio amb_pausa = executar_proces({lector, "--pausa", "0.35"}, entorn);
        std::printf("%-34s %8.1f ms (pausa de 350 ms inclosa)\n", "lectura sencera, com la finestra", amb_pausa.segons * 1000);
    } else {
        std::printf("una execució ha fallat\n");
    }
    std::printf("(la memòria de cada procés inclou fins a %lld KiB d'aquest bench, que l'inicia)\n",
                vardel::bench::kib_propis("VmHWM"));
    for (const pid_t p : fills) ::kill(p, SIGKILL);
    for (const pid_t p : fills) ::waitpid(p, nullptr, 0);
    return ok ? 0 : 1;
}
