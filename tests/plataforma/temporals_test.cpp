#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "plataforma/temporals.h"
#include "suport/falsos.h"

using namespace vardel;
using namespace vardel::plataforma;

namespace {

class TempAqui : public TempUsuari {
public:
    std::string carpeta;
    LecturaTempUsuari ruta() const override { return {carpeta, {}}; }
};

bool escriure(const QString& ruta, const QByteArray& dades) {
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(dades) == dades.size();
}

QByteArray llegir(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no hi és)");
}

QStringList entrades(const QString& carpeta) {
    return QDir(carpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

class Temporals : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        temp.carpeta = QDir::toNativeSeparators(dir.path()).toStdString();
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("altra"))));
        ASSERT_TRUE(escriure(dir.filePath(QStringLiteral("altra/canari.txt")), "canari"));
        ASSERT_TRUE(escriure(dir.filePath(QStringLiteral("altra/bateria.xml")), "de l'altre"));
    }
    void altra_intacta() {
        EXPECT_EQ(entrades(dir.filePath(QStringLiteral("altra"))),
                  (QStringList{QStringLiteral("bateria.xml"), QStringLiteral("canari.txt")}));
        EXPECT_EQ(llegir(dir.filePath(QStringLiteral("altra/canari.txt"))), QByteArray("canari"));
        EXPECT_EQ(llegir(dir.filePath(QStringLiteral("altra/bateria.xml"))), QByteArray("de l'altre"));
    }

    QTemporaryDir dir;
    TempAqui temp;
    proves::EntornFals entorn;  // Windows, not elevated: the user's own folder
    Substitucio<TempUsuari> s1{temp};
    Substitucio<Entorn> s2{entorn};
};

TEST_F(Temporals, UnaCarpetaNovaEsLlegeixIEsBorraSencera) {
    std::string ruta;
    {
        const CarpetaTemporalPropia carpeta("vardel_prova_");
        ASSERT_TRUE(carpeta.valida()) << carpeta.error();
        ruta = carpeta.ruta();
        const QString q = QString::fromStdString(ruta);
        EXPECT_EQ(QFileInfo(q).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(q).fileName().startsWith(QStringLiteral("vardel_prova_")));
        // Readable by this user alone.
        EXPECT_EQ(QFile::permissions(q) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
        ASSERT_TRUE(escriure(q + QStringLiteral("/bateria.xml"), "<informe/>"));
        ASSERT_TRUE(QDir().mkpath(q + QStringLiteral("/sub/fons")));
        ASSERT_TRUE(escriure(q + QStringLiteral("/sub/fons/x"), "x"));
        const LecturaFitxer f = carpeta.llegir("bateria.xml", 1000);
        EXPECT_EQ(f.estat, EstatObertura::Obert);
        EXPECT_EQ(f.dades, "<informe/>");
        EXPECT_TRUE(carpeta.llegir("bateria.xml", 5).massa_gran);
        EXPECT_EQ(carpeta.llegir("no_hi_es.xml", 1000).estat, EstatObertura::NoExisteix);
        EXPECT_EQ(carpeta.llegir("../altra/canari.txt", 1000).estat, EstatObertura::Error);
        // A link at the name is not read through.
        std::filesystem::create_symlink(dir.filePath(QStringLiteral("altra/canari.txt")).toStdString(),
                                        (q + QStringLiteral("/enllac.xml")).toStdString());
        EXPECT_EQ(carpeta.llegir("enllac.xml", 1000).estat, EstatObertura::NoRegular);
        std::filesystem::remove(q.toStdString() + "/enllac.xml");
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(ruta)));
    EXPECT_EQ(entrades(dir.path()), QStringList{QStringLiteral("altra")});
    altra_intacta();
    // A link inside to a folder outside: its target is never entered, and the link stays.
    {
        const CarpetaTemporalPropia carpeta("vardel_prova_");
        ASSERT_TRUE(carpeta.valida());
        ruta = carpeta.ruta();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ruta) + QStringLiteral("/sub")));
        std::filesystem::create_directory_symlink(dir.filePath(QStringLiteral("altra")).toStdString(),
                                                  ruta + "/sub/enllac");
        std::filesystem::create_symlink(dir.filePath(QStringLiteral("altra/canari.txt")).toStdString(),
                                        ruta + "/canari.txt");
    }
    altra_intacta();
    EXPECT_TRUE(std::filesystem::is_symlink(ruta + "/sub/enllac"));
}

// A program of the user's swaps the folder for a link to another one: nothing is read from
// there nor deleted there, and the reading says why.
TEST_F(Temporals, LaCarpetaCanviadaPerUnEnllacNoEsLlegeixNiEsBuida) {
    std::string ruta;
    {
        const CarpetaTemporalPropia carpeta("vardel_prova_");
        ASSERT_TRUE(carpeta.valida()) << carpeta.error();
        ruta = carpeta.ruta();
        ASSERT_TRUE(escriure(QString::fromStdString(ruta) + QStringLiteral("/bateria.xml"), "propi"));
        std::filesystem::rename(ruta, ruta + ".apartada");
        std::filesystem::create_directory_symlink(dir.filePath(QStringLiteral("altra")).toStdString(), ruta);
        const LecturaFitxer f = carpeta.llegir("bateria.xml", 1000);
        EXPECT_EQ(f.estat, EstatObertura::Error);
        EXPECT_TRUE(f.dades.empty());
        EXPECT_NE(f.error.find("ja no és la que Vardel ha creat"), std::string::npos) << f.error;
    }
    altra_intacta();
    EXPECT_TRUE(std::filesystem::is_symlink(ruta));
    // And when it is another folder under the same name.
    {
        const CarpetaTemporalPropia carpeta("vardel_prova_");
        ASSERT_TRUE(carpeta.valida());
        const std::string r = carpeta.ruta();
        std::filesystem::rename(r, r + ".apartada");
        std::filesystem::create_directory(r);
        ASSERT_TRUE(escriure(QString::fromStdString(r) + QStringLiteral("/canari.txt"), "canari"));
        EXPECT_EQ(carpeta.llegir("canari.txt", 1000).estat, EstatObertura::Error);
        ruta = r;
    }
    EXPECT_EQ(llegir(QString::fromStdString(ruta) + QStringLiteral("/canari.txt")), QByteArray("canari"));
}

// No temporary folder to make one in: the reason, and nothing made.
TEST_F(Temporals, SenseCarpetaOnFerLaDiuPerQue) {
    temp.carpeta = dir.filePath(QStringLiteral("no_hi_es")).toStdString();
    const CarpetaTemporalPropia carpeta("vardel_prova_");
    EXPECT_FALSE(carpeta.valida());
    EXPECT_FALSE(carpeta.error().empty());
    // Elevated off Windows there is no folder of the copy's own, and never the user's instead.
    entorn.administrador = true;
    temp.carpeta = dir.path().toStdString();
    const CarpetaTemporalPropia elevada("vardel_prova_");
    EXPECT_FALSE(elevada.valida());
    EXPECT_NE(elevada.error().find("pròpia de Vardel"), std::string::npos) << elevada.error();
    EXPECT_EQ(entrades(dir.path()), QStringList{QStringLiteral("altra")});
}

}  // namespace
