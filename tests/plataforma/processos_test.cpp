#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include "plataforma/processos.h"

using namespace vardel::plataforma;
using namespace std::chrono_literals;

namespace {

ResultatProces sh(const std::string& ordre, std::chrono::milliseconds limit = 5000ms,
                  std::vector<std::pair<std::string, std::string>> entorn = {}) {
    PeticioProces p;
    p.args = {"/bin/sh", "-c", ordre};
    p.limit = limit;
    p.entorn_extra = std::move(entorn);
    return Processos().executar(p);
}

// A killed grandchild may stay a zombie when nobody reaps orphans (containers).
bool viu(pid_t pid) {
    std::ifstream estat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, nom, lletra;
    if (!(estat >> pid_text >> nom >> lletra)) return false;
    return lletra != "Z" && lletra != "X";
}

}  // namespace

TEST(ProcessosReals, ElsDosFluxosICodi) {
    const ResultatProces r = sh("printf 'hola\\n'; printf 'error\\n' >&2; exit 3");
    EXPECT_EQ(r.estat, ResultatProces::Estat::Acabat);
    EXPECT_EQ(r.codi, 3);
    EXPECT_EQ(r.sortida, "hola\n");
    EXPECT_EQ(r.errors, "error\n");
}

TEST(ProcessosReals, ArgumentsIntactesIEntornExtra) {
    PeticioProces p;
    p.args = {"/bin/sh",   "-c",  "printf '[%s]' \"$@\"; printf '<%s>' \"$VARDEL_TARGET\"",
              "sh",        "a b", "\"q\"",
              "c:\\dir\\", ""};
    p.entorn_extra = {{"VARDEL_TARGET", "fitxer amb; $(rm -rf /)"}};
    const ResultatProces r = Processos().executar(p);
    EXPECT_EQ(r.sortida, "[a b][\"q\"][c:\\dir\\][]<fitxer amb; $(rm -rf /)>");
}

TEST(ProcessosReals, ElTempsEsgotatAcabaTotLArbre) {
    char plantilla[] = "/tmp/vardel-net-XXXXXX";
    const int fd = ::mkstemp(plantilla);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const auto inici = std::chrono::steady_clock::now();
    // The grandchild keeps the pipes open and records its pid.
    const ResultatProces r =
        sh(std::string("sleep 30 & echo $! > ") + plantilla + "; echo abans; wait", 700ms);
    const auto durada = std::chrono::steady_clock::now() - inici;
    EXPECT_EQ(r.estat, ResultatProces::Estat::TempsEsgotat);
    EXPECT_TRUE(r.sortida.empty());
    EXPECT_LT(durada, 700ms + 1000ms);
    pid_t net = 0;
    std::ifstream(plantilla) >> net;
    std::remove(plantilla);
    ASSERT_GT(net, 0);
    for (int i = 0; i < 50 && viu(net); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(viu(net));
}

TEST(ProcessosReals, UnFillAcabatAmbUnNetQueGuardaElsTubsCompta) {
    const ResultatProces r = sh("sleep 30 & echo fet; exit 4", 600ms);
    EXPECT_EQ(r.estat, ResultatProces::Estat::Acabat);
    EXPECT_EQ(r.codi, 4);
    EXPECT_EQ(r.sortida, "fet\n");
}

TEST(ProcessosReals, ProgramaInexistentINomSenseRuta) {
    PeticioProces p;
    p.args = {"/no/existeix/eina"};
    ResultatProces r = Processos().executar(p);
    EXPECT_EQ(r.estat, ResultatProces::Estat::NoIniciat);
    EXPECT_FALSE(r.error_inici.empty());
    EXPECT_TRUE(r.programa_absent);
    p.args = {};
    r = Processos().executar(p);
    EXPECT_EQ(r.estat, ResultatProces::Estat::NoIniciat);
    EXPECT_FALSE(r.programa_absent);
}

TEST(ProcessosReals, SortidaGranNoBloqueja) {
    const ResultatProces r = sh("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2");
    EXPECT_EQ(r.estat, ResultatProces::Estat::Acabat);
    EXPECT_EQ(r.sortida.size(), 3000000u);
    EXPECT_EQ(r.errors.size(), 2000000u);
}

// The limit expiring as the child ends: whichever side wins, an ended child reports its
// whole output and code, and only a child still running is a time-out. Several threads at
// once and a spread of sleeps put the child's end on both sides of the limit many times.
TEST(ProcessosReals, UnFillQueAcabaAlLimitGuardaLaSortida) {
    std::atomic<int> acabats{0}, esgotats{0}, dolents{0};
    std::vector<std::thread> fils;
    for (int f = 0; f < 8; ++f) {
        fils.emplace_back([&, f] {
            for (int i = 0; i < 40; ++i) {
                // Limits of 1 to 4 ms against a child that starts, writes and exits in about
                // as long; a few iterations sleep a little first.
                const auto limit = std::chrono::milliseconds(1 + (f + i) % 4);
                const std::string ordre = std::string(i % 5 == 0 ? "sleep 0.002; " : "") +
                                          "printf 'escrit'; printf 'err' >&2; exit 5";
                const ResultatProces r = sh(ordre, limit);
                if (r.estat == ResultatProces::Estat::Acabat) {
                    ++acabats;
                    if (r.codi != 5 || r.sortida != "escrit" || r.errors != "err") ++dolents;
                } else if (r.estat == ResultatProces::Estat::TempsEsgotat) {
                    ++esgotats;
                    if (!r.sortida.empty() || !r.errors.empty()) ++dolents;
                } else {
                    ++dolents;
                }
            }
        });
    }
    for (std::thread& t : fils) t.join();
    EXPECT_EQ(dolents.load(), 0) << acabats.load() << " ended, " << esgotats.load() << " timed out";
}

// A grandchild in a session of its own has left the process group: it ends with the tree
// too, at the limit and when the child ends first.
TEST(ProcessosReals, UnNetEnUnaSessioPropiaTambeAcaba) {
    for (const bool pel_limit : {true, false}) {
        char plantilla[] = "/tmp/vardel-sessio-XXXXXX";
        const int fd = ::mkstemp(plantilla);
        ASSERT_GE(fd, 0);
        ::close(fd);
        const std::string net = std::string("setsid sh -c 'echo $$ > ") + plantilla + "; exec sleep 30' & ";
        const std::string espera = std::string("while [ ! -s ") + plantilla + " ]; do sleep 0.01; done; ";
        const ResultatProces r =
            sh(net + espera + (pel_limit ? "sleep 30" : "echo fet"), pel_limit ? 1500ms : 5000ms);
        EXPECT_EQ(r.estat, pel_limit ? ResultatProces::Estat::TempsEsgotat : ResultatProces::Estat::Acabat);
        pid_t pid = 0;
        std::ifstream(plantilla) >> pid;
        std::remove(plantilla);
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 100 && viu(pid); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(viu(pid)) << (pel_limit ? "at the limit" : "after the child ended");
        if (viu(pid)) ::kill(pid, SIGKILL);
    }
}

// A child that writes far more than the cap: what is kept stops at the cap, the rest is
// counted, and the child still ends on its own with its code.
TEST(ProcessosReals, LaSortidaEsTallaAlLimit) {
    PeticioProces p;
    p.args = {"/bin/sh", "-c", "head -c 5000000 /dev/zero; head -c 300 /dev/zero >&2; exit 2"};
    p.limit = 20000ms;
    p.limit_sortida = 1 << 20;
    const ResultatProces r = Processos().executar(p);
    EXPECT_EQ(r.estat, ResultatProces::Estat::Acabat);
    EXPECT_EQ(r.codi, 2);
    EXPECT_EQ(r.sortida.size(), std::size_t{1} << 20);
    EXPECT_EQ(r.descartats_sortida, 5000000u - (1u << 20));
    EXPECT_EQ(r.errors.size(), 300u);
    EXPECT_EQ(r.descartats_errors, 0u);
    EXPECT_EQ(PeticioProces{}.limit_sortida, std::size_t{64} << 20);
}

TEST(Citacio, RoundTripDeLaLiniaDOrdres) {
    EXPECT_EQ(linia_ordres_windows({"C:\\P F\\a.exe", "x", "a\\\\\"b", "fi\\"}),
              "\"C:\\P F\\a.exe\" x \"a\\\\\\\\\\\"b\" fi\\");
}
