#pragma once

// Real child processes, for what two running copies of the program do at once: this test
// program again, running only one disabled test. Each child says when it is ready and then
// waits for one byte on its standard input, so that all of them start at the same moment.
// A child is judged by the report it writes to a file of its own (gtest's JSON) and by its
// exit code, never by what it prints.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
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
    // until each one is ready. Child i runs `programes[i]` when given (a copy of this test
    // program under another name), else this very file.
    FillsProva(const QString& prova, int n, const std::map<QString, QString>& variables = {},
               const QStringList& programes = {})
        : prova_(prova) {
        for (int i = 0; i < n; ++i) {
            auto fill = std::make_unique<QProcess>();
            QProcessEnvironment entorn = QProcessEnvironment::systemEnvironment();
            for (const auto& [nom, valor] : variables) entorn.insert(nom, valor);
            entorn.insert(QStringLiteral("VARDEL_FILL"), QString::number(i));
            fill->setProcessEnvironment(entorn);
            // Into a file, not a pipe: nothing it writes before it ends can be lost on the way.
            fill->setProcessChannelMode(QProcess::MergedChannels);
            fill->setStandardOutputFile(fitxer(i, "sortida.txt"));
            fill->start(programes.value(i, QCoreApplication::applicationFilePath()),
                        {QStringLiteral("--gtest_also_run_disabled_tests"),
                         QStringLiteral("--gtest_filter=") + prova,
                         QStringLiteral("--gtest_output=json:") + QDir::toNativeSeparators(fitxer(i, "informe.json"))});
            fills_.push_back(std::move(fill));
        }
        for (std::size_t i = 0; i < fills_.size(); ++i) {
            const QDeadlineTimer limit(120000);
            while (!sortida_de(i).contains(FILL_A_PUNT) && !limit.hasExpired() &&
                   fills_[i]->state() != QProcess::NotRunning)
                fills_[i]->waitForFinished(20);
            a_punt_ = a_punt_ && sortida_de(i).contains(FILL_A_PUNT);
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

    // Waits for every child to end: true when each one ended by itself with code 0 and its
    // report says it ran its test and passed it.
    bool acabar(int ms = 240000) {
        bool tots = true;
        for (std::size_t i = 0; i < fills_.size(); ++i) {
            QProcess& f = *fills_[i];
            const QDeadlineTimer limit(ms);
            while (f.state() != QProcess::NotRunning && !limit.hasExpired()) f.waitForFinished(1000);
            tots = tots && f.state() == QProcess::NotRunning && f.exitStatus() == QProcess::NormalExit &&
                   f.exitCode() == 0 && veredicte(static_cast<int>(i)).isEmpty();
        }
        return tots;
    }

    // What the report of child `i` says of its test: empty when the test ran and passed, else
    // why not. No report: the child ended before its test did; under Wine a process ended from
    // outside (killed on the host) ends so with code 0.
    QString veredicte(int i) const {
        QFile f(fitxer(i, "informe.json"));
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("no ha deixat cap informe: ha acabat abans que la prova (a Wine, un procés "
                                  "aturat des de fora acaba amb codi 0)");
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
        if (error.error != QJsonParseError::NoError)
            return QStringLiteral("informe il·legible: ") + error.errorString();
        QStringList proves;
        for (const QJsonValue& suite : doc.object().value(QStringLiteral("testsuites")).toArray()) {
            const QString nom_suite = suite.toObject().value(QStringLiteral("name")).toString();
            for (const QJsonValue& v : suite.toObject().value(QStringLiteral("testsuite")).toArray()) {
                const QJsonObject prova = v.toObject();
                proves << nom_suite + u'.' + prova.value(QStringLiteral("name")).toString();
                QStringList fallades;
                for (const QJsonValue& fallada : prova.value(QStringLiteral("failures")).toArray())
                    fallades << fallada.toObject().value(QStringLiteral("failure")).toString();
                if (!fallades.isEmpty()) return QStringLiteral("ha fallat:\n") + fallades.join(u'\n');
                const QString estat = prova.value(QStringLiteral("status")).toString() + u' ' +
                                      prova.value(QStringLiteral("result")).toString();
                if (estat != u"RUN COMPLETED") return QStringLiteral("no l'ha acabada: ") + estat;
            }
        }
        if (proves != QStringList{prova_})
            return QStringLiteral("l'informe no du només la prova, sinó: ") + proves.join(u", ");
        return {};
    }

    // Kills one child and waits until it is gone.
    void matar(int i) {
        QProcess& f = *fills_[static_cast<std::size_t>(i)];
        f.kill();
        f.waitForFinished(30000);
    }

    qint64 pid(int i) const { return fills_[static_cast<std::size_t>(i)]->processId(); }

    // What each child printed and what its report says, for a failure's message.
    std::string sortida() const {
        std::string s;
        for (std::size_t i = 0; i < fills_.size(); ++i) {
            const QProcess& f = *fills_[i];
            const QString v = veredicte(static_cast<int>(i));
            s += "--- fill " + std::to_string(i) + " (" +
                 (f.state() != QProcess::NotRunning       ? std::string("encara viu")
                  : f.exitStatus() == QProcess::CrashExit ? "acabat a la força"
                                                          : "codi " + std::to_string(f.exitCode())) +
                 "; informe: " + (v.isEmpty() ? std::string("superada") : v.toStdString()) + ") ---\n" +
                 sortida_de(i).toStdString() + "\n";
        }
        return s;
    }

private:
    QString fitxer(std::size_t i, const char* nom) const {
        return carpeta_.filePath(QStringLiteral("fill_%1_%2").arg(i).arg(QLatin1StringView(nom)));
    }
    QString fitxer(int i, const char* nom) const { return fitxer(static_cast<std::size_t>(i), nom); }
    QByteArray sortida_de(std::size_t i) const {
        QFile f(fitxer(i, "sortida.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString prova_;
    QTemporaryDir carpeta_;
    std::vector<std::unique_ptr<QProcess>> fills_;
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
