#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>

#include "comu/text.h"
#include "health/arrencada_windows.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"
#include "suport/bloqueig_no_fitxer.h"
#include "suport/falsos.h"

// The startup backup file read whole: nothing after its list but blanks.
namespace vardel {
namespace {

class MagatzemBackupArrencada : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        entorn.variables = {{"LOCALAPPDATA", u8(tmp.filePath(QStringLiteral("AppData/Local")))}};
        ASSERT_TRUE(QDir().mkpath(QFileInfo(backup()).absolutePath()));
    }
    QString backup() const {
        return tmp.filePath(QStringLiteral("AppData/Local/LurviaVardel/arrencada_desactivada.json"));
    }
    void escriure(const QByteArray& dades) const {
        QFile f(backup());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dades);
    }

    QTemporaryDir tmp;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> s{entorn};
};

TEST_F(MagatzemBackupArrencada, UnNulDespresDeLaLlistaLaFaIllegible) {
    const QByteArray registre = R"({"id": "a", "active": true, "name": "Foo", "kind": "file"})";
    // Taken as the end of the text, the NUL would hide the second record from the next save.
    escriure("[" + registre + "]" + QByteArray(1, '\0') + "[" + registre + "]");
    EXPECT_TRUE(carregar_backup_arrencada_detall().malmes);
    EXPECT_TRUE(carregar_backup_arrencada().empty());

    // Blanks after the list are only blanks.
    escriure("[" + registre + "]\r\n \t\n");
    const CarregaBackupArrencada c = carregar_backup_arrencada_detall();
    EXPECT_FALSE(c.malmes);
    EXPECT_EQ(c.registres.size(), 1u);
}

// A list its next load would refuse as damaged is never written: the save fails with the reason,
// and the file stays as it was.
TEST_F(MagatzemBackupArrencada, UnaLlistaMassaGranNoEsDesa) {
    const QByteArray abans = R"([{"id": "a", "active": true, "name": "Foo", "kind": "startup_file"}])";
    escriure(abans);
    BackupArrencada gran;
    gran.id = QStringLiteral("b");
    gran.command = QString(static_cast<qsizetype>(MIDA_MAXIMA_BACKUP_ARRENCADA), u'x');
    try {
        guardar_backup_arrencada({gran});
        ADD_FAILURE() << "a list above the limit was saved";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("%1 passaria de 16.0 MB, el màxim que Vardel en llegeix, i deixaria de poder-se "
                                 "llegir: no s'ha desat, i el fitxer s'ha deixat tal com era.")
                      .arg(QDir::toNativeSeparators(backup())));
    }
    QFile f(backup());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), abans);
    EXPECT_EQ(carregar_backup_arrencada().size(), 1u);
}

// A read that ends in an exception (no memory for the file) says nothing of its bytes: the list
// may be whole, so it is not taken for a damaged one, and a restore says it could not be read
// rather than that the copy is not there.
TEST_F(MagatzemBackupArrencada, UnaLecturaQueLlancaNoEsUnaLlistaMalmesa) {
    const QByteArray abans = R"([{"id": "a", "active": true, "name": "Foo", "kind": "startup_file"}])";
    escriure(abans);
    struct SenseMemoria : plataforma::Fitxers {
        plataforma::LecturaFitxer llegir_regular(const std::string&, std::uint64_t) const override {
            throw std::bad_alloc();
        }
        plataforma::LecturaFitxer llegir_a_carpeta(const plataforma::CarpetaDades&, const std::string&,
                                                   std::uint64_t) const override {
            throw std::bad_alloc();
        }
    } fitxers;
    const plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);
    const QString motiu = QStringLiteral("el sistema diu: %1").arg(QString::fromUtf8(std::bad_alloc().what()));
    const CarregaBackupArrencada c = carregar_backup_arrencada_detall();
    EXPECT_FALSE(c.malmes);
    EXPECT_EQ(c.illegible, motiu);
    EXPECT_TRUE(c.registres.empty());
    const ResultatRestauracio r = restaurar_entrada_arrencada(QStringLiteral("a"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.missatge.startsWith(
        QStringLiteral("No s'ha pogut llegir el fitxer de còpies de seguretat (%1):").arg(motiu)))
        << r.missatge.toStdString();
    QFile f(backup());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), abans);
    EXPECT_FALSE(QFileInfo::exists(backup() + QStringLiteral(".bad")));
}

#ifndef _WIN32
// A FIFO at the backup's lock name, or a link to one, would hold every change of it for ever:
// each answers at once, refused with the reason, and the list is still read.
TEST_F(MagatzemBackupArrencada, UnBloqueigQueNoEsUnFitxerNoAturaRes) {
    escriure(R"([{"id": "a", "active": true, "name": "Foo", "kind": "startup_file"}])");
    proves::amb_cada_bloqueig_que_no_es_un_fitxer(
        backup() + QStringLiteral(".lock"), tmp.path(), "the startup backup", "its lock",
        std::chrono::seconds(20), [&] {
            QElapsedTimer rellotge;
            rellotge.start();
            EXPECT_EQ(reconciliar_backup_arrencada().registres.size(), 1u);
            const ResultatRestauracio r = restaurar_entrada_arrencada(QStringLiteral("a"));
            EXPECT_LT(rellotge.elapsed(), 1000);
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.missatge.contains(QStringLiteral("(no és un fitxer normal)")))
                << r.missatge.toStdString();
        });
}
#endif

}  // namespace
}  // namespace vardel
