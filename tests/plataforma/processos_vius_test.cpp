#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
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

// This process, a copy of it started later, another program, a zombie and a reaped pid, as the
// system tells them.
TEST(ProcessosVius, ElSistemaDiuQuanVaComencarIQuinProgramaEs) {
    const ProcessosVius& sistema = ProcessosVius::actual();
    const std::int64_t abans = ara_ms();
    const ProcesViu propi = sistema.consultar(static_cast<std::uint32_t>(::getpid()));
    EXPECT_TRUE(propi.existeix);
    ASSERT_TRUE(propi.inici_ms);
    EXPECT_LE(*propi.inici_ms, abans + 20);
    EXPECT_EQ(propi.programa_propi, std::optional<bool>(true));

    // A start is placed on the wall clock to within a tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::int64_t abans_del_fill = ara_ms();
    const Fill copia;
    const ProcesViu c = sistema.consultar(copia.pid());
    EXPECT_TRUE(c.existeix);
    ASSERT_TRUE(c.inici_ms);
    EXPECT_GE(*c.inici_ms, abans_del_fill - 20);
    EXPECT_LE(*c.inici_ms, ara_ms() + 20);
    EXPECT_GT(*c.inici_ms, *propi.inici_ms);
    EXPECT_EQ(c.programa_propi, std::optional<bool>(true));
    // It may have written what was written after it started, not what was written before.
    EXPECT_TRUE(pot_haver_escrit(copia.pid(), ara_ms()));
    EXPECT_FALSE(pot_haver_escrit(copia.pid(), abans_del_fill - 60000));

    QProcess altre;
    altre.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(altre.waitForStarted());
    const ProcesViu a = sistema.consultar(static_cast<std::uint32_t>(altre.processId()));
    EXPECT_TRUE(a.existeix);
    EXPECT_EQ(a.programa_propi, std::optional<bool>(false));
    EXPECT_FALSE(pot_haver_escrit(static_cast<std::uint32_t>(altre.processId()), ara_ms()));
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

// The child of the test below, run from copies of this executable: waits for its input to close.
TEST(CopiaQueEspera, DISABLED_FinsQueEsTanquiLEntrada) {
    while (std::fgetc(stdin) != EOF) {
    }
}

// A copy of the program started from another folder (an old unzipped copy and a new one) is
// this program; a file of another name is not, whatever its bytes.
TEST(ProcessosVius, UnaAltraCarpetaDelProgramaEsElMateixPrograma) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString propi = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    ASSERT_FALSE(propi.isEmpty());
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("antiga"))));
    const QString altra_carpeta = dir.filePath(QStringLiteral("antiga/") + QFileInfo(propi).fileName());
    const QString altre_nom = dir.filePath(QStringLiteral("un_altre_nom"));
    for (const QString& copia : {altra_carpeta, altre_nom}) ASSERT_TRUE(QFile::copy(propi, copia));
    const auto iniciar = [](QProcess& p, const QString& programa) {
        p.start(programa, {QStringLiteral("--gtest_also_run_disabled_tests"),
                           QStringLiteral("--gtest_filter=CopiaQueEspera.DISABLED_FinsQueEsTanquiLEntrada")});
        return p.waitForStarted();
    };
    QProcess copia, altre;
    ASSERT_TRUE(iniciar(copia, altra_carpeta));
    ASSERT_TRUE(iniciar(altre, altre_nom));
    EXPECT_EQ(ProcessosVius::actual().consultar(static_cast<std::uint32_t>(copia.processId())).programa_propi,
              std::optional<bool>(true));
    EXPECT_TRUE(pot_haver_escrit(static_cast<std::uint32_t>(copia.processId()), ara_ms()));
    EXPECT_EQ(ProcessosVius::actual().consultar(static_cast<std::uint32_t>(altre.processId())).programa_propi,
              std::optional<bool>(false));
    for (QProcess* p : {&copia, &altre}) {
        p->closeWriteChannel();
        if (!p->waitForFinished(30000)) p->kill();
        p->waitForFinished();
    }
}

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
        {"no process has the pid", {false, escrit - 1000, true}, false},
        {"started before", {true, escrit - 1000, true}, true},
        {"started in the second the moment was cut to", {true, escrit + 999, true}, true},
        {"started within the margin", {true, escrit + vardel::plataforma::MARGE_INICI_MS, true}, true},
        {"started after", {true, escrit + vardel::plataforma::MARGE_INICI_MS + 1, true}, false},
        {"another program, started before", {true, escrit - 1000, false}, false},
        {"start unknown, this program", {true, std::nullopt, true}, true},
        {"start unknown, another program", {true, std::nullopt, false}, false},
        {"nothing readable", {true, std::nullopt, std::nullopt}, true},
        {"program unknown, started after", {true, escrit + 60000, std::nullopt}, false},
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
