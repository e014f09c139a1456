#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <chrono>
#include <csignal>
#include <thread>

#include "plataforma/processos_vius.h"

namespace {

using vardel::plataforma::pot_haver_escrit;
using vardel::plataforma::ProcessosVius;
using vardel::plataforma::ProcesViu;

std::int64_t ara_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A child of this very executable that waits until it is told to end; or, when `morir`, one
// that ends at once and is left unreaped (a zombie) until `reaprofitar`.
class Fill {
public:
    explicit Fill(bool morir = false) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!morir) ::pause();
            ::_exit(0);
        }
    }
    ~Fill() { acabar(); }
    Fill(const Fill&) = delete;
    Fill& operator=(const Fill&) = delete;
    std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
    void acabar() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int estat = 0;
        ::waitpid(pid_, &estat, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// This process, a copy of it, another program, a zombie and a reaped pid, as the system tells
// them. Here a start is counted from boot only: placed on the wall clock as it is now, it would
// move with every setting of the clock since, so it is never given, and a live process, whatever
// it runs, may have written anything.
TEST(ProcessosVius, ElSistemaDiuQuinsProcessosViuen) {
    const ProcessosVius& sistema = ProcessosVius::actual();
    const ProcesViu propi = sistema.consultar(static_cast<std::uint32_t>(::getpid()));
    EXPECT_TRUE(propi.existeix);
    EXPECT_FALSE(propi.inici_ms);

    const Fill copia;
    EXPECT_TRUE(sistema.consultar(copia.pid()).existeix);
    EXPECT_TRUE(pot_haver_escrit(copia.pid(), ara_ms() - 60000));

    QProcess altre;
    altre.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(altre.waitForStarted());
    EXPECT_TRUE(sistema.consultar(static_cast<std::uint32_t>(altre.processId())).existeix);
    EXPECT_TRUE(pot_haver_escrit(static_cast<std::uint32_t>(altre.processId()), ara_ms()));
    altre.kill();
    altre.waitForFinished();

    Fill zombi(true);
    for (int i = 0; i < 500 && sistema.consultar(zombi.pid()).existeix; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(sistema.consultar(zombi.pid()).existeix);
    const std::uint32_t mort = zombi.pid();
    zombi.acabar();
    EXPECT_FALSE(sistema.consultar(mort).existeix);
    EXPECT_FALSE(pot_haver_escrit(mort, ara_ms()));
    EXPECT_FALSE(sistema.consultar(0).existeix);
}

class ProcessosFixos : public ProcessosVius {
public:
    ProcesViu p;
    ProcesViu consultar(std::uint32_t) const override { return p; }
};

// What cannot be read decides nothing; a start within the margin after the moment may still be
// the writer's.
TEST(ProcessosVius, LEscriptorEsJutjaAmbElQueEsPotLlegir) {
    constexpr std::int64_t escrit = 1'772'600'000'000;
    struct Cas {
        const char* descripcio;
        ProcesViu proces;
        bool pot;
    };
    const Cas casos[] = {
        {"no process has the pid", {false, escrit - 1000}, false},
        {"started before", {true, escrit - 1000}, true},
        {"started in the second the moment was cut to", {true, escrit + 999}, true},
        {"started within the margin", {true, escrit + vardel::plataforma::MARGE_INICI_MS}, true},
        {"started after", {true, escrit + vardel::plataforma::MARGE_INICI_MS + 1}, false},
        {"start unknown", {true, std::nullopt}, true},
    };
    ProcessosFixos fals;
    const vardel::plataforma::Substitucio<ProcessosVius> s(fals);
    for (const Cas& c : casos) {
        fals.p = c.proces;
        EXPECT_EQ(pot_haver_escrit(4242, escrit), c.pot) << c.descripcio;
    }
    EXPECT_FALSE(pot_haver_escrit(0, escrit));
}

}  // namespace
