#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "comu/finestra_modul.h"
#include "plataforma/carpetes_usuari.h"
#include "plataforma/directoris.h"
#include "space/carpetes_personals.h"
#include "space/obridors.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"
#include "suport/sense_dret_lectura.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using plataforma::CarpetaUsuari;

class CarpetesUsuariFalses : public plataforma::CarpetesUsuari {
public:
    std::map<CarpetaUsuari, std::string> rutes;
    plataforma::LecturaCarpetaUsuari ruta(CarpetaUsuari c) const override {
        const auto it = rutes.find(c);
        if (it == rutes.end()) return {{}, "no"};
        return {it->second, {}};
    }
};

void escriure(const QString& ruta, qint64 mida, qint64 fa_segons = 0) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(mida));  // sparse: the logical size is what counts
    if (fa_segons > 0)
        f.setFileTime(QDateTime::currentDateTime().addSecs(-fa_segons), QFileDevice::FileModificationTime);
}

std::string e(const QString& s) {
    return s.toStdString();
}

#ifdef _WIN32
// A folder the user may not read. Windows has no POSIX permission bits to take away, so its
// listing is refused here as Windows refuses one (access denied).
class DirectorisQueRefusen : public plataforma::Directoris {
public:
    std::set<std::string> refusades;
    std::uint32_t llistar(const std::string& carpeta, const plataforma::VisitaEntrada& visitar,
                          const plataforma::ControlLlistat& d) const override {
        if (refusades.count(proves::amb_barres(carpeta)) > 0) return 5;
        return plataforma::Directoris::llistar(carpeta, visitar, d);
    }
};
struct SenseDret {
    SenseDret() {}  // the fake's refusal holds for every thread
};
#else
using SenseDret = proves::SenseDretLectura;
#endif

// Six personal folders in a scratch home; Music left missing.
class CarpetesPersonals : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        h = dir.path();
        for (const char* nom : {"Escriptori", "Docs", "Baixades", "Imatges", "Videos"})
            QDir(h).mkpath(QString::fromLatin1(nom));
        falses.rutes = {{CarpetaUsuari::Escriptori, e(h + u"/Escriptori"_s)},
                        {CarpetaUsuari::Documents, e(h + u"/Docs"_s)},
                        {CarpetaUsuari::Descarregues, e(h + u"/Baixades"_s)},
                        {CarpetaUsuari::Imatges, e(h + u"/Imatges"_s)},
                        {CarpetaUsuari::Videos, e(h + u"/Videos"_s)}};
        entorn.windows = false;
        entorn.usuari = e(h);
    }
#ifdef _WIN32
    void tancar(const QString& ruta) { refusa.refusades.insert(proves::amb_barres(e(ruta))); }
    DirectorisQueRefusen refusa;
    plataforma::Substitucio<plataforma::Directoris> s_d{refusa};
#else
    void TearDown() override {
        for (const QString& r : a_restaurar) ::chmod(QFile::encodeName(r).constData(), 0755);
    }
    void tancar(const QString& ruta) {
        ::chmod(QFile::encodeName(ruta).constData(), 0);
        a_restaurar << ruta;
    }
#endif

    QTemporaryDir dir;
    QString h;
    QStringList a_restaurar;
    CarpetesUsuariFalses falses;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::CarpetesUsuari> s_c{falses};
    plataforma::Substitucio<plataforma::Entorn> s_e{entorn};
};

TEST_F(CarpetesPersonals, LlistaDeLesCarpetesDelShellSenseRepeticions) {
    auto llista = _carpetes_personals_vardel();
    ASSERT_EQ(llista.size(), 6u);
    EXPECT_EQ(llista[0], std::make_pair(u"Escriptori"_s, h + u"/Escriptori"_s));
    EXPECT_EQ(llista[1].second, h + u"/Docs"_s);  // where the shell says, not home + "Documents"
    // Music, which the shell could not tell: the profile's folder of that name.
    EXPECT_EQ(llista[5].first, u"Música"_s);
    EXPECT_EQ(proves::nativa(llista[5].second), proves::nativa(h + u"/Music"_s));

    entorn.variables["OneDrive"] = "";
    entorn.variables["OneDriveConsumer"] = e(h + u"/OneDrive"_s);
    llista = _carpetes_personals_vardel();
    ASSERT_EQ(llista.size(), 7u);
    EXPECT_EQ(llista[6], std::make_pair(u"OneDrive"_s, h + u"/OneDrive"_s));

#ifdef _WIN32
    GTEST_SKIP() << "the OneDrive that is Documents through a link: " << proves::MOTIU_SENSE_ENLLACOS;
#else
    // A OneDrive that is Documents under another name adds no row.
    ASSERT_EQ(::symlink("Docs", QFile::encodeName(h + u"/OD"_s).constData()), 0);
    entorn.variables["OneDrive"] = e(h + u"/OD"_s);
    EXPECT_EQ(_carpetes_personals_vardel().size(), 6u);
#endif
}

TEST_F(CarpetesPersonals, MesuraSenseSeguirEnllacosIAmbElQueNoEsPotLlegir) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    const QString d = h + u"/Docs"_s;
    QDir(d).mkpath(u"sub/profund"_s);
    QDir(d).mkpath(u"tancada"_s);
    QDir(h).mkpath(u"Gran"_s);
    escriure(d + u"/a.txt"_s, 100);
    escriure(d + u"/sub/b.txt"_s, 200);
    escriure(d + u"/sub/profund/c.txt"_s, 300);
    escriure(d + u"/tancada/amagat.txt"_s, 5000);
    escriure(h + u"/Gran/enorme.bin"_s, 50 * 1048576);
    ASSERT_EQ(::symlink("../Gran", QFile::encodeName(d + u"/enllac_gran"_s).constData()), 0);
    tancar(d + u"/tancada"_s);
    proves::SenseDretLectura sense_dret;

    const MesuraCarpetaPersonal m = _escanejar_carpeta_personal(u"Documents"_s, d);
    EXPECT_TRUE(m.exists);
    EXPECT_EQ(m.files, 3);
    EXPECT_EQ(m.bytes, 600);
    EXPECT_EQ(m.dirs, 3);  // sub, profund, tancada; the link is not a folder of its own
    EXPECT_EQ(m.errors, 0);
    EXPECT_EQ(m.unlisted, 1);
    EXPECT_TRUE(m.readable);
    EXPECT_EQ(m.criterion, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(m.incomplete, u"1 subcarpeta no s'ha pogut llegir."_s);
    ASSERT_EQ(m.top.size(), 3u);
    EXPECT_EQ(m.top[0].path, d + u"/sub/profund/c.txt"_s);

    const MesuraCarpetaPersonal absent = _escanejar_carpeta_personal(u"Música"_s, h + u"/Music"_s);
    EXPECT_FALSE(absent.exists);
    EXPECT_EQ(absent.criterion, u"NO PRESENT"_s);
    EXPECT_EQ(absent.files + absent.dirs + absent.bytes, 0);
#endif
}

TEST_F(CarpetesPersonals, UnaCarpetaQueNoEsPotLlistarEsInfoIncompletaAmbElMotiu) {
    escriure(h + u"/Imatges/foto.jpg"_s, 10);
    escriure(h + u"/Docs/x.txt"_s, 10);
    tancar(h + u"/Imatges"_s);
    SenseDret sense_dret;
    const LecturaCarpetesPersonals r = llegir_carpetes_personals_vardel();
    ASSERT_EQ(r.folders.size(), 6u);
    const auto imatges = std::find_if(r.folders.begin(), r.folders.end(),
                                      [](const MesuraCarpetaPersonal& m) { return m.name == u"Imatges"_s; });
    ASSERT_NE(imatges, r.folders.end());
    EXPECT_TRUE(imatges->exists);
    EXPECT_FALSE(imatges->readable);
    EXPECT_EQ(imatges->criterion, u"INFO INCOMPLETA"_s);
    EXPECT_TRUE(imatges->incomplete.startsWith(u"No s'ha pogut llegir la carpeta: "_s))
        << e(imatges->incomplete);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0], u"Imatges: "_s + imatges->incomplete);
    // Largest first; the empty and missing ones keep the list's order.
    EXPECT_EQ(r.folders[0].name, u"Documents"_s);
    EXPECT_EQ(r.folders.back().name, u"Música"_s);
    EXPECT_EQ(r.folders.back().criterion, u"NO PRESENT"_s);
}

TEST_F(CarpetesPersonals, ElsQuinzeMesGransElsMesNousPrimer) {
    const QString d = h + u"/Videos"_s;
    for (int i = 0; i < 20; ++i)
        escriure(d + u"/v%1.mp4"_s.arg(i, 2, 10, QChar(u'0')), 1048576, 1000 + i * 60);
    escriure(d + u"/gran.mkv"_s, 2 * 1048576, 5000);
    const MesuraCarpetaPersonal m = _escanejar_carpeta_personal(u"Vídeos"_s, d);
    ASSERT_EQ(m.top.size(), 15u);
    EXPECT_EQ(m.top[0].size, 2 * 1048576);
    for (size_t i = 1; i < m.top.size(); ++i) {
        EXPECT_EQ(m.top[i].size, 1048576);
        if (i > 1) {
            EXPECT_GE(m.top[i - 1].mtime, m.top[i].mtime);
        }
    }
    EXPECT_EQ(m.files, 21);
    EXPECT_EQ(m.criterion, u"BÉ"_s);
}

// Real listings, with some folders shown as junctions leading where `destins` says.
class DirectorisAmbUnions : public plataforma::Directoris {
public:
    std::map<std::string, std::string> destins;  // junction path -> real folder

    std::uint32_t llistar(const std::string& carpeta, const plataforma::VisitaEntrada& visitar,
                          const plataforma::ControlLlistat& d) const override {
        // Listing a junction lists where it leads, as Windows does.
        const auto desti = destins.find(proves::amb_barres(carpeta));
        return plataforma::Directoris::llistar(
            desti == destins.end() ? carpeta : desti->second,
            [&](const plataforma::EntradaCarpeta& e) {
                plataforma::EntradaCarpeta c = e;
                c.unio = destins.count(proves::amb_barres(plataforma::unir_ruta(carpeta, e.nom))) > 0;
                return visitar(c);
            },
            d);
    }
    std::optional<plataforma::DestiCarpeta> desti_carpeta(const std::string& carpeta) const override {
        const auto it = destins.find(proves::amb_barres(carpeta));
        return plataforma::Directoris::desti_carpeta(it == destins.end() ? carpeta : it->second);
    }
};

TEST_F(CarpetesPersonals, UnaUnioNoEsRecorreEnBucleNiDuesVegades) {
    const QString d = h + u"/Docs"_s;
    QDir(d).mkpath(u"bucle"_s);
    QDir(d).mkpath(u"fora1"_s);
    QDir(d).mkpath(u"fora2"_s);
    QDir(d).mkpath(u"musica_antiga"_s);
    QDir(h).mkpath(u"Altres"_s);
    escriure(d + u"/doc.txt"_s, 10);
    escriure(h + u"/Altres/a.bin"_s, 1000);
    escriure(h + u"/Imatges/foto.jpg"_s, 70);
    DirectorisAmbUnions fals;
    fals.destins = {{e(d + u"/bucle"_s), e(d)},
                    {e(d + u"/fora1"_s), e(h + u"/Altres"_s)},
                    {e(d + u"/fora2"_s), e(h + u"/Altres"_s)},
                    {e(d + u"/musica_antiga"_s), e(h + u"/Imatges"_s)}};
    plataforma::Substitucio<plataforma::Directoris> s(fals);
    const MesuraCarpetaPersonal m =
        _escanejar_carpeta_personal(u"Documents"_s, d, nullptr, {h + u"/Imatges"_s});
    // doc.txt, and Altres once through fora1; the loop and the other personal folder are left out.
    EXPECT_EQ(m.files, 2);
    EXPECT_EQ(m.bytes, 1010);
    EXPECT_EQ(m.dirs, 1);
    EXPECT_EQ(m.criterion, u"BÉ"_s);
}

TEST_F(CarpetesPersonals, AturadaDeixaForaElQueNoEsMesura) {
    const LecturaCarpetesPersonals r = llegir_carpetes_personals_vardel([] { return true; });
    EXPECT_TRUE(r.folders.empty());
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(
        r.errors[0],
        u"Anàlisi aturada: no s'han mesurat Escriptori, Documents, Descàrregues, Imatges, Vídeos, Música."_s);
}

FinestraModul* finestra_oberta() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = dynamic_cast<FinestraModul*>(w);
            f != nullptr && w->windowTitle() == u"Vardel - Carpetes personals"_s)
            return f;
    }
    return nullptr;
}

TEST_F(CarpetesPersonals, FinestraAmbTargetesFilesIDetall) {
    escriure(h + u"/Docs/informe.pdf"_s, 3000);
    escriure(h + u"/Videos/pel.mkv"_s, 5000);
    escriure(h + u"/Videos/curt.mp4"_s, 10);
    tancar(h + u"/Imatges"_s);
    proves::DialegsGuionats caixes;

    QPointer<FinestraModul> f;
    {
        SenseDret sense_dret;  // the worker starts from this thread
        obrir_carpetes_personals(nullptr);
        f = finestra_oberta();
        ASSERT_TRUE(f);
        ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    }
    EXPECT_TRUE(f->etiqueta_estat()->text().startsWith(
        u"Anàlisi parcial · Imatges: No s'ha pogut llegir la carpeta: "_s))
        << e(f->etiqueta_estat()->text());
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"7.8 KB"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"3"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"Vídeos"_s);
    EXPECT_EQ(f->targeta(2)->detall()->text(), u"4.9 KB"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"4.9 KB"_s);
    EXPECT_EQ(f->targeta(3)->detall()->text(), u"pel.mkv"_s);

    TaulaVardel* t = f->taula();
    ASSERT_EQ(t->nombre_files(), 6);
    EXPECT_EQ(t->valor(0, u"carpeta"_s), u"Vídeos"_s);
    EXPECT_EQ(t->valor(0, u"mida"_s), u"4.9 KB"_s);
    EXPECT_EQ(t->etiqueta_color(0), QString());
    for (int i = 0; i < 6; ++i) {
        if (t->valor(i, u"carpeta"_s) == u"Música"_s) {
            EXPECT_EQ(t->valor(i, u"criteri"_s), u"NO PRESENT"_s);
            EXPECT_EQ(t->valor(i, u"mida"_s), u"0.0 B"_s);
            EXPECT_EQ(t->etiqueta_color(i), u"vardel_note"_s);
        }
        if (t->valor(i, u"carpeta"_s) == u"Imatges"_s) {
            EXPECT_EQ(t->etiqueta_color(i), u"vardel_info"_s);
        }
    }
    t->seleccionar_fila(0);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"Vídeos · 4.9 KB · 2 fitxers"_s);
    // Once the measurement is over there is nothing left to stop.
    ASSERT_NE(f->boto_aturar(), nullptr);
    EXPECT_FALSE(f->boto_aturar()->isEnabled());
    f->obrir_detall();
    FinestraDetall* detall = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* fd = dynamic_cast<FinestraDetall*>(w); fd != nullptr && fd->isVisible()) detall = fd;
    }
    ASSERT_NE(detall, nullptr);
    const QStringList linies = detall->text()->toPlainText().split(u'\n');
    EXPECT_EQ(linies.value(0), u"CRITERI VARDEL: BÉ"_s);
    EXPECT_EQ(linies.value(3), u"EXISTEIX: SÍ"_s);
    // The heading counts what it lists.
    EXPECT_EQ(linies.value(9), u"2 FITXERS MÉS GRANS:"_s);
    EXPECT_TRUE(linies.value(10).startsWith(u"• 4.9 KB · "_s));
    EXPECT_TRUE(proves::nativa(linies.value(10)).endsWith(proves::nativa(u" · "_s + h + u"/Videos/pel.mkv"_s)))
        << e(linies.value(10));
    EXPECT_EQ(linies.last(), u"Vardel no ha mogut, comprimit ni esborrat cap fitxer."_s);
    detall->close();
    f->close();
    ASSERT_TRUE(proves::esperar_que([&] { return f.isNull(); }));
    EXPECT_TRUE(caixes.empty());
}

}  // namespace
}  // namespace vardel
