#pragma once

// A scratch machine for the temporaries tests: the known locations under one folder, a user
// profile with its shell folders, the user's temporary folder as the system would say it, and
// a clock 60 days ahead, so that a file written now by the test is already 60 days old by its
// status change and its age is set by its write time alone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <map>
#include <string>

#include "comu/rellotge.h"
#include "plataforma/carpetes_usuari.h"
#include "plataforma/directoris.h"
#include "plataforma/esborrat_segur.h"
#include "plataforma/unitats.h"
#include "suport/falsos.h"

using namespace Qt::StringLiterals;

namespace vardel::proves {

class TempUsuariFals : public plataforma::TempUsuari {
public:
    std::string ruta_temp;
    std::string error;  // with it, no folder
    plataforma::LecturaTempUsuari ruta() const override {
        return error.empty() ? plataforma::LecturaTempUsuari{ruta_temp, {}} : plataforma::LecturaTempUsuari{{}, error};
    }
};

class CarpetesUsuariFalses : public plataforma::CarpetesUsuari {
public:
    std::map<plataforma::CarpetaUsuari, std::string> rutes;
    plataforma::LecturaCarpetaUsuari ruta(plataforma::CarpetaUsuari c) const override {
        const auto it = rutes.find(c);
        if (it == rutes.end()) return {{}, "no"};
        return {it->second, {}};
    }
};

// The drives are the real ones plus those a test names.
class UnitatsAmbArrels : public plataforma::Unitats {
public:
    std::vector<std::string> mes;
    std::vector<std::string> arrels() const override {
        std::vector<std::string> r = plataforma::Unitats::arrels();
        r.insert(r.end(), mes.begin(), mes.end());
        return r;
    }
};

class RellotgeAvancat : public Rellotge {
public:
    // Whole seconds, 60 days after the real now.
    QDateTime moment = QDateTime::fromSecsSinceEpoch(std::time(nullptr) + 60LL * 86400);
    QDateTime ara() const override { return moment; }
};

class GanxoProva : public plataforma::GanxoEsborrat {
public:
    std::function<void(const std::string&)> accio;
    void abans_desvincular(const std::string& ruta) const override {
        if (accio) accio(ruta);
    }
};

inline std::string e(const QString& s) {
    return s.toStdString();
}

class MaquinaTemporals : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        base = QString::fromStdString(plataforma::ruta_resolta(e(dir.path())));
        temp = base + u"/perfil/AppData/Local/Temp"_s;
        local = base + u"/perfil/AppData/Local"_s;
        windows = base + u"/Windows"_s;
        program_data = base + u"/ProgramData"_s;
        documents = base + u"/perfil/Documents"_s;
        for (const QString& c :
             {temp, windows + u"/Temp"_s, windows + u"/Minidump"_s, local + u"/CrashDumps"_s,
              local + u"/D3DSCache"_s, program_data + u"/Microsoft/Windows/WER/ReportQueue"_s,
              program_data + u"/Microsoft/Windows/WER/ReportArchive"_s, documents})
            ASSERT_TRUE(QDir().mkpath(c));
        entorn.windows = false;
        entorn.usuari = e(base + u"/perfil"_s);
        entorn.variables["LOCALAPPDATA"] = e(local);
        entorn.variables["SystemRoot"] = e(windows);
        entorn.variables["ProgramData"] = e(program_data);
        temp_usuari.ruta_temp = e(temp);
        carpetes.rutes[plataforma::CarpetaUsuari::Documents] = e(documents);
        carpetes.rutes[plataforma::CarpetaUsuari::Escriptori] = e(base + u"/perfil/Desktop"_s);
        canari = documents + u"/canari.txt"_s;
        fitxer(canari, 5, 400);
    }

    // A file of `mida` bytes written `dies` days before the clock's now (plus `segons`).
    void fitxer(const QString& ruta, qint64 mida, double dies, qint64 segons = 0) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ruta).path()));
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(mida));
        const qint64 t = rellotge.moment.toSecsSinceEpoch() - static_cast<qint64>(dies * 86400) + segons;
        const QDateTime moment = QDateTime::fromSecsSinceEpoch(t);
        ASSERT_TRUE(f.setFileTime(moment, QFileDevice::FileModificationTime));
        ASSERT_TRUE(f.setFileTime(moment, QFileDevice::FileAccessTime));
    }

    QTemporaryDir dir;
    QString base, temp, local, windows, program_data, documents, canari;
    EntornFals entorn;
    TempUsuariFals temp_usuari;
    CarpetesUsuariFalses carpetes;
    RellotgeAvancat rellotge;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::TempUsuari> s2{temp_usuari};
    plataforma::Substitucio<plataforma::CarpetesUsuari> s3{carpetes};
    SubstitucioRellotge s4{rellotge};
};

}  // namespace vardel::proves
