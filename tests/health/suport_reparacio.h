#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "suport/falsos.h"
#include "suport/fixtures.h"
#include "suport_salut.h"

namespace vardel::proves {

// A Windows machine in a temporary folder: its CBS.log under Windows\Logs\CBS, the data
// folder under the local application data, sfc answered by `sfc`, the clock stopped.
struct MaquinaSfc {
    QTemporaryDir arrel;
    EntornFals entorn;
    ProcessosFals processos;
    RellotgeFix rellotge;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
    SubstitucioRellotge s3{rellotge};
    // Answers one sfc run by its argument ("/scannow", "/verifyonly").
    std::function<plataforma::ResultatProces(const std::string& argument)> sfc;

    MaquinaSfc() {
        entorn.administrador = true;
        entorn.sistema =
            QDir::toNativeSeparators(arrel.filePath(QStringLiteral("Windows/System32"))).toStdString();
        entorn.variables["LOCALAPPDATA"] = arrel.filePath(QStringLiteral("local")).toStdString();
        QDir().mkpath(arrel.filePath(QStringLiteral("Windows/Logs/CBS")));
        processos.respondre = [this](const plataforma::PeticioProces& p) {
            if (!sfc || p.args.size() < 2) return no_iniciat("cap resposta");
            return sfc(p.args[1]);
        };
    }
    QString ruta_log() const { return arrel.filePath(QStringLiteral("Windows/Logs/CBS/CBS.log")); }
    QString carpeta_informes() const {
        return arrel.filePath(QStringLiteral("local/LurviaVardel/reparacions_integritat"));
    }
    void escriure_log(const QString& nom_fixture) const {
        QFile f(ruta_log());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const std::string bytes = fixture(nom_fixture);
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // What sfc writes to the log while it runs.
    void afegir_log(const QString& nom_fixture) const {
        QFile f(ruta_log());
        f.open(QIODevice::WriteOnly | QIODevice::Append);
        const std::string bytes = fixture(nom_fixture);
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    QStringList informes() const { return QDir(carpeta_informes()).entryList(QDir::Files, QDir::Name); }
};

}  // namespace vardel::proves
