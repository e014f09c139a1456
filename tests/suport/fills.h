#pragma once

// Real child processes, for what two running copies of the program do at once: this test
// program again, running only one disabled test. Each child says when it is ready and then
// waits for one byte on its standard input, so that all of them start at the same moment.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace vardel::proves {

inline constexpr const char* FILL_A_PUNT = "vardel-fill: a punt";

class FillsProva {
public:
    // Starts `n` children, each running only `prova` ("Suite.DISABLED_Name") with `variables`
    // added to this process's environment and VARDEL_FILL set to its index from 0, and waits
    // until each one is ready.
    FillsProva(const QString& prova, int n, const std::map<QString, QString>& variables = {}) {
        for (int i = 0; i < n; ++i) {
            auto fill = std::make_unique<QProcess>();
            QProcessEnvironment entorn = QProcessEnvironment::systemEnvironment();
            for (const auto& [nom, valor] : variables) entorn.insert(nom, valor);
            entorn.insert(QStringLiteral("VARDEL_FILL"), QString::number(i));
            fill->setProcessEnvironment(entorn);
            fill->setProcessChannelMode(QProcess::MergedChannels);
            fill->start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_also_run_disabled_tests"),
                         QStringLiteral("--gtest_filter=") + prova});
            fills_.push_back(std::move(fill));
            sortides_.emplace_back();
        }
        for (std::size_t i = 0; i < fills_.size(); ++i) {
            const QDeadlineTimer limit(120000);
            while (!sortides_[i].contains(FILL_A_PUNT) && !limit.hasExpired() &&
                   fills_[i]->state() != QProcess::NotRunning) {
                if (fills_[i]->waitForReadyRead(1000)) sortides_[i] += fills_[i]->readAll();
            }
            a_punt_ = a_punt_ && sortides_[i].contains(FILL_A_PUNT);
        }
    }
    ~FillsProva() {
        for (auto& f : fills_) {
            if (f->state() != QProcess::NotRunning) {
                f->kill();
                f->waitForFinished(30000);
            }
        }
    }
    FillsProva(const FillsProva&) = delete;
    FillsProva& operator=(const FillsProva&) = delete;

    bool a_punt() const { return a_punt_; }

    // Lets every child go, as near the same moment as can be.
    void comencar() {
        for (auto& f : fills_) f->write("g");
        for (auto& f : fills_) f->waitForBytesWritten(30000);
    }

    // Waits for every child to end: true when each one ran its test and passed it.
    bool acabar(int ms = 240000) {
        bool tots = true;
        for (std::size_t i = 0; i < fills_.size(); ++i) {
            QProcess& f = *fills_[i];
            const QDeadlineTimer limit(ms);
            while (f.state() != QProcess::NotRunning && !limit.hasExpired()) {
                f.waitForFinished(1000);
                sortides_[i] += f.readAll();
            }
            sortides_[i] += f.readAll();
            tots = tots && f.state() == QProcess::NotRunning && f.exitStatus() == QProcess::NormalExit &&
                   f.exitCode() == 0 && sortides_[i].contains("[  PASSED  ] 1 test");
        }
        return tots;
    }

    // Kills one child and waits until it is gone.
    void matar(int i) {
        QProcess& f = *fills_[static_cast<std::size_t>(i)];
        f.kill();
        f.waitForFinished(30000);
    }

    qint64 pid(int i) const { return fills_[static_cast<std::size_t>(i)]->processId(); }

    // Everything the children printed, for a failure's message.
    std::string sortida() const {
        std::string s;
        for (std::size_t i = 0; i < sortides_.size(); ++i) {
            const QProcess& f = *fills_[i];
            s += "--- fill " + std::to_string(i) + " (" +
                 (f.state() != QProcess::NotRunning       ? std::string("encara viu")
                  : f.exitStatus() == QProcess::CrashExit ? "acabat a la força"
                                                          : "codi " + std::to_string(f.exitCode())) +
                 ") ---\n" + sortides_[i].toStdString() + "\n";
        }
        return s;
    }

private:
    std::vector<std::unique_ptr<QProcess>> fills_;
    std::vector<QByteArray> sortides_;
    bool a_punt_ = true;
};

// In a child: its index, and the word to go once it has said it is ready.
inline int index_fill() {
    return qEnvironmentVariableIntValue("VARDEL_FILL");
}

inline void esperar_senyal() {
    std::printf("%s\n", FILL_A_PUNT);
    std::fflush(stdout);
    (void)std::fgetc(stdin);
}

}  // namespace vardel::proves
