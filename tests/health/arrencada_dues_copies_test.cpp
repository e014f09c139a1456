#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "comu/fitxers.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "health/arrencada_windows.h"
#include "plataforma/fitxers.h"
#include "suport/falsos.h"
#include "suport/fills.h"
#include "suport/lectura_fallida.h"
#include "suport/torn_ocupat.h"

// The startup backup file when two running copies of the program change it at once, and when
// it cannot be read for a moment.
namespace vardel {
namespace {

using namespace Qt::StringLiterals;

// Each copy disables this many entries of its own, restoring every other one as it goes.
constexpr int VOLTES = 20;

std::map<std::string, std::string> variables_de(const QString& arrel) {
    const auto sota = [&](const char* relativa) {
        return (arrel + u'/' + QLatin1StringView(relativa)).toStdString();
    };
    return {{"APPDATA", sota("AppData/Roaming")},
            {"PROGRAMDATA", sota("ProgramData")},
            {"LOCALAPPDATA", sota("AppData/Local")},
            {"USERNAME", "tobwe"}};
}

QString startup_de(const QString& arrel) {
    return QDir(arrel + u"/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup"_s).absolutePath();
}

QString nom_de(int copia, int volta) {
    return u"E%1_%2"_s.arg(copia).arg(volta);
}

EntradaArrencada entrada_de(const QString& nom) {
    return {nom, nom + u".lnk"_s, u"Startup"_s, u"tobwe"_s};
}

QByteArray contingut_de(const QString& nom) {
    return "enllaç de " + nom.toUtf8();
}

QByteArray llegir(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void escriure(const QString& ruta, const QByteArray& dades) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << ruta.toStdString();
    f.write(dades);
}

QStringList noms(const QString& carpeta) {
    return QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Name);
}

class DuesCopiesArrencada : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        entorn.variables = variables_de(tmp.path());
        ASSERT_TRUE(QDir().mkpath(startup_de(tmp.path())));
        ASSERT_TRUE(QDir().mkpath(dades()));
    }
    QString dades() const { return tmp.filePath(u"AppData/Local/LurviaVardel"_s); }
    QString backup() const { return dades() + u"/arrencada_desactivada.json"_s; }
    QString startup() const { return startup_de(tmp.path()); }

    QTemporaryDir tmp;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> se{entorn};
};

const QString TORN_OCUPAT = QStringLiteral("Una altra finestra o un altre Vardel obert està desant ");

// A change refused for want of the store's turn changed nothing, and the product rightly says
// so: the user tries again a moment later, as often as it takes. The other copy holds the turn
// only while it changes the store, so the refusals end when its changes do, however slow the
// machine; what the test judges is what was lost, not how long the turn took.
template <class F>
auto fins_que_tingui_el_torn(const F& canvi) {
    for (;;) {
        auto r = canvi();
        if (r.ok || !r.missatge.startsWith(TORN_OCUPAT)) return r;
        // In the child's output, which a failed run shows: a turn never let go would be seen here.
        std::fprintf(stderr, "refused, tried again: %s\n", r.missatge.toStdString().c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The child: disables its own entries one after another under VARDEL_FILL_ARREL, and after
// each odd one restores the one before.
TEST(FillDuesCopiesArrencada, DISABLED_DesactivaIRestaura) {
    const QString arrel = qEnvironmentVariable("VARDEL_FILL_ARREL");
    ASSERT_FALSE(arrel.isEmpty());
    proves::EntornFals entorn;
    entorn.variables = variables_de(arrel);
    plataforma::Substitucio<plataforma::Entorn> se{entorn};
    const int copia = proves::index_fill();
    proves::esperar_senyal();
    QString anterior;
    for (int volta = 0; volta < VOLTES; ++volta) {
        const ResultatDesactivacio r = fins_que_tingui_el_torn(
            [&] { return desactivar_entrada_arrencada(entrada_de(nom_de(copia, volta))); });
        ASSERT_TRUE(r.ok && r.registre) << r.missatge.toStdString();
        if (volta % 2 == 1) {
            const ResultatRestauracio rest =
                fins_que_tingui_el_torn([&] { return restaurar_entrada_arrencada(anterior); });
            ASSERT_TRUE(rest.ok) << rest.missatge.toStdString();
        }
        anterior = r.registre->id;
    }
}

TEST_F(DuesCopiesArrencada, CapRegistreEsPerdNiCapEntradaQuedaApartadaSenseRegistre) {
#ifdef _WIN32
    // Under Wine, after the kill test's many children ended by TerminateProcess in this same
    // process, a child of this test has ended mid-run with code 0 and no output; run on its own
    // (--gtest_filter=DuesCopiesArrencada.*) it passes.
    if (::testing::GTEST_FLAG(filter).find("DuesCopiesArrencada") == std::string::npos)
        GTEST_SKIP() << "a Wine, només sola: --gtest_filter=DuesCopiesArrencada.*";
#endif
    for (int copia = 0; copia < 2; ++copia) {
        for (int volta = 0; volta < VOLTES; ++volta) {
            const QString nom = nom_de(copia, volta);
            escriure(startup() + u'/' + nom + u".lnk"_s, contingut_de(nom));
        }
    }
    proves::FillsProva fills(u"FillDuesCopiesArrencada.DISABLED_DesactivaIRestaura"_s, 2,
                             {{u"VARDEL_FILL_ARREL"_s, tmp.path()}});
    ASSERT_TRUE(fills.a_punt()) << fills.sortida();
    fills.comencar();
    EXPECT_TRUE(fills.acabar()) << fills.sortida();

    const CarregaBackupArrencada c = reconciliar_backup_arrencada();
    ASSERT_FALSE(c.malmes);
    ASSERT_FALSE(c.illegible);
    std::map<QString, BackupArrencada> per_nom;
    for (const BackupArrencada& b : c.registres) {
        EXPECT_FALSE(b.pendent) << b.name.toStdString();
        EXPECT_TRUE(per_nom.emplace(b.name, b).second) << "dos registres de " << b.name.toStdString();
    }
    EXPECT_EQ(c.registres.size(), 2u * VOLTES);
    QStringList a_startup, apartats;
    for (int copia = 0; copia < 2; ++copia) {
        for (int volta = 0; volta < VOLTES; ++volta) {
            const QString nom = nom_de(copia, volta);
            const auto it = per_nom.find(nom);
            ASSERT_NE(it, per_nom.end()) << "cap registre de " << nom.toStdString();
            const BackupArrencada& b = it->second;
            if (volta % 2 == 0) {
                EXPECT_FALSE(b.active) << nom.toStdString();
                a_startup << nom + u".lnk"_s;
                EXPECT_EQ(llegir(startup() + u'/' + nom + u".lnk"_s), contingut_de(nom));
            } else {
                EXPECT_TRUE(b.active) << nom.toStdString();
                const QString apartat = QFileInfo(QDir::fromNativeSeparators(b.disabled_path)).fileName();
                apartats << apartat;
                EXPECT_EQ(llegir(dades() + u"/startup_disabled/"_s + apartat), contingut_de(nom));
            }
        }
    }
    a_startup.sort();
    apartats.sort();
    EXPECT_EQ(noms(startup()), a_startup);
    EXPECT_EQ(noms(dades() + u"/startup_disabled"_s), apartats);
    // Neither the lock nor any temporary stays in the data folder.
    EXPECT_EQ(noms(dades()), (QStringList{u"arrencada_desactivada.json"_s, u"startup_disabled"_s}));
}

// The turn held elsewhere (another window here: the same for another copy): the change is
// refused with the reason, and nothing moves.
TEST_F(DuesCopiesArrencada, SenseTornNoEsFaRes) {
    escriure(startup() + u"/Foo.lnk"_s, "foo");
    const ResultatDesactivacio feta = desactivar_entrada_arrencada(entrada_de(u"Foo"_s));
    ASSERT_TRUE(feta.ok && feta.registre) << feta.missatge.toStdString();
    escriure(startup() + u"/Bar.lnk"_s, "bar");
    const QByteArray abans = llegir(backup());

    proves::TornOcupat ocupat(backup());
    const ResultatDesactivacio d = desactivar_entrada_arrencada(entrada_de(u"Bar"_s));
    const ResultatRestauracio r = restaurar_entrada_arrencada(feta.registre->id);
    ocupat.deixar();
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.missatge.startsWith(u"Una altra finestra o un altre Vardel obert està desant "_s))
        << d.missatge.toStdString();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.missatge, d.missatge);
    EXPECT_EQ(llegir(backup()), abans);
    EXPECT_EQ(llegir(startup() + u"/Bar.lnk"_s), QByteArray("bar"));
    EXPECT_FALSE(QFileInfo::exists(startup() + u"/Foo.lnk"_s));
}

class RellotgeSensePauses : public Rellotge {
public:
    void dormir(std::chrono::milliseconds) const override {}
};

// A file that could not be read is not a damaged one: it stays where it is, and neither a
// disable nor a restore is done on a list that was not read.
TEST_F(DuesCopiesArrencada, UnaLecturaFallidaNoEsUnFitxerMalmes) {
    escriure(startup() + u"/Foo.lnk"_s, "foo");
    const ResultatDesactivacio feta = desactivar_entrada_arrencada(entrada_de(u"Foo"_s));
    ASSERT_TRUE(feta.ok && feta.registre) << feta.missatge.toStdString();
    escriure(startup() + u"/Bar.lnk"_s, "bar");
    const QByteArray abans = llegir(backup());
    RellotgeSensePauses rellotge;
    SubstitucioRellotge sr(rellotge);

    for (const proves::CasLecturaFallida& cas : proves::CASOS_LECTURA_FALLIDA) {
        SCOPED_TRACE(cas.error);
        proves::LecturaFallida fitxers(u"arrencada_desactivada.json"_s, cas.estat, cas.error);
        plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);
        const QString motiu = QString::fromUtf8(cas.motiu);

        const ResultatDesactivacio d = desactivar_entrada_arrencada(entrada_de(u"Bar"_s));
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.missatge.startsWith(
            u"No s'ha pogut llegir el fitxer de còpies de seguretat (%1):"_s.arg(motiu)))
            << d.missatge.toStdString();
        EXPECT_TRUE(d.missatge.contains(QDir::toNativeSeparators(backup()))) << d.missatge.toStdString();
        EXPECT_TRUE(d.avis.isEmpty()) << d.avis.toStdString();
        const ResultatRestauracio r = restaurar_entrada_arrencada(feta.registre->id);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.missatge.contains(motiu)) << r.missatge.toStdString();
        EXPECT_EQ(reconciliar_backup_arrencada().illegible, motiu);

        EXPECT_EQ(llegir(backup()), abans);
        EXPECT_FALSE(QFileInfo::exists(backup() + u".bad"_s));
        EXPECT_EQ(llegir(startup() + u"/Bar.lnk"_s), QByteArray("bar"));
        EXPECT_FALSE(QFileInfo::exists(startup() + u"/Foo.lnk"_s));
    }
    // Readable again: the earlier entry is still there to restore, and the next one disables.
    ASSERT_TRUE(restaurar_entrada_arrencada(feta.registre->id).ok);
    ASSERT_TRUE(desactivar_entrada_arrencada(entrada_de(u"Bar"_s)).ok);
    EXPECT_EQ(carregar_backup_arrencada().size(), 2u);
}

}  // namespace
}  // namespace vardel
