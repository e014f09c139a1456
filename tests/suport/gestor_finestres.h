#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPoint>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <optional>

namespace vardel::proves {

// The user that tests/amb_gestor_finestres plays under a real window manager: a click or a key
// as the X server gets it, and what the window manager says is active and how it stacks the
// windows. Events go on being handled while an answer is awaited, so that a request made
// from inside a box's own loop is answered too.
class GestorFinestres {
public:
    // None when the test does not run under that script.
    static std::optional<GestorFinestres> de_l_entorn() {
        const QString carpeta = qEnvironmentVariable("VARDEL_GESTOR_FINESTRES");
        if (carpeta.isEmpty() || !QDir(carpeta).exists()) return std::nullopt;
        return GestorFinestres(carpeta);
    }

    // The answer's lines; none when the script did not answer in time.
    std::optional<QStringList> demanar(const QString& peticio, int ms = 10000) {
        const int n = ++seguent();
        const QString nom = QDir(carpeta_).filePath(QStringLiteral("peticio.%1").arg(n));
        {
            QFile f(nom + QStringLiteral(".part"));
            if (!f.open(QIODevice::WriteOnly)) return std::nullopt;
            f.write(peticio.toUtf8());
        }
        if (!QFile::rename(nom + QStringLiteral(".part"), nom)) return std::nullopt;
        QFile resposta(QDir(carpeta_).filePath(QStringLiteral("resposta.%1").arg(n)));
        const QDeadlineTimer limit(ms);
        while (!resposta.exists()) {
            if (limit.hasExpired()) return std::nullopt;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        if (!resposta.open(QIODevice::ReadOnly)) return std::nullopt;
        const QString text = QString::fromUtf8(resposta.readAll()).trimmed();
        return text.isEmpty() ? QStringList{} : text.split(u'\n');
    }
    bool clicar(QPoint punt) {
        return demanar(QStringLiteral("clic %1 %2").arg(punt.x()).arg(punt.y())) == QStringList{QStringLiteral("ok")};
    }
    bool tecla(const QString& nom) { return demanar(QStringLiteral("tecla ") + nom) == QStringList{QStringLiteral("ok")}; }
    // The active window's title, empty when none is.
    QString activa() {
        const auto r = demanar(QStringLiteral("activa"));
        return r && !r->isEmpty() ? r->first() : QString();
    }
    // Titles bottom to top.
    QStringList apilament() { return demanar(QStringLiteral("apilament")).value_or(QStringList{}); }
    // Waits until the window titled `titol` is the active one.
    bool esperar_activa(const QString& titol, int ms = 10000) {
        const QDeadlineTimer limit(ms);
        do {
            if (activa() == titol) return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        } while (!limit.hasExpired());
        return false;
    }

private:
    explicit GestorFinestres(QString carpeta) : carpeta_(std::move(carpeta)) {}
    // Shared by every copy, so that each request has its own number.
    static int& seguent() {
        static int n = 0;
        return n;
    }

    QString carpeta_;
};

}  // namespace vardel::proves
