#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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
    p.args = {};
    r = Processos().executar(p);
    EXPECT_EQ(r.estat, ResultatProces::Estat::NoIniciat);
}

TEST(ProcessosReals, SortidaGranNoBloqueja) {
    const ResultatProces r = sh("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2");
    EXPECT_EQ(r.estat, ResultatProces::Estat::Acabat);
    EXPECT_EQ(r.sortida.size(), 3000000u);
    EXPECT_EQ(r.errors.size(), 2000000u);
}

TEST(Citacio, RoundTripDeLaLiniaDOrdres) {
    EXPECT_EQ(linia_ordres_windows({"C:\\P F\\a.exe", "x", "a\\\\\"b", "fi\\"}),
              "\"C:\\P F\\a.exe\" x \"a\\\\\\\\\\\"b\" fi\\");
}
