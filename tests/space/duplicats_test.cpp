#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "comu/rellotge.h"
#include "plataforma/cami_retingut.h"
#include "plataforma/directoris.h"
#include "plataforma/paperera.h"
#include "plataforma/unitats.h"
#include "space/duplicats.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"
#include "suport/sense_dret_lectura.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

constexpr long long MINIMA = 1000;

// A small tree made for each test.
class Arbre {
public:
    Arbre() { EXPECT_TRUE(dir_.isValid()); }
    QString arrel() const { return dir_.path(); }
    // In the system's form, as the search gives its paths.
    QString ruta(const QString& relativa) const { return proves::nativa(dir_.path() + u'/' + relativa); }
    QString escriure(const QString& relativa, long long mida, char omplir) const {
        const QString r = ruta(relativa);
        QDir().mkpath(QFileInfo(r).path());
        QFile f(r);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(static_cast<qsizetype>(mida), omplir));
        return r;
    }
    void carpeta(const QString& relativa) const { QDir().mkpath(ruta(relativa)); }

private:
    QTemporaryDir dir_;
};

ResultatCercaDuplicats cercar(const Arbre& a, long long minima = MINIMA, std::atomic<bool>* stop = nullptr,
                              const std::atomic<bool>* cancel = nullptr,
                              const std::function<void(const ProgresDuplicats&)>& cb = {}) {
    return buscar_duplicats_exactes(a.arrel(), minima, stop, cancel, cb);
}

TEST(CarpetaExclosaDuplicats, NomsEnQualsevolLletraISeparadorFinal) {
    const QString arrel = u"/tmp/arrel"_s;
    struct Cas {
        QString ruta;
        bool exclosa;
    };
    const std::vector<Cas> casos = {
        {u"/tmp/arrel/Windows"_s, true},
        {u"/tmp/arrel/x/PROGRAM FILES/"_s, true},
        {u"/tmp/arrel/Program Files (x86)\\"_s, true},
        {u"C:\\Dades\\ProgramData\\\\"_s, true},
        {u"/tmp/arrel/$Recycle.Bin"_s, true},
        {u"/tmp/arrel/System Volume Information"_s, true},
        {u"/tmp/arrel/CrossDevice"_s, true},
        {u"/tmp/arrel/Windows.old"_s, false},
        {u"/tmp/arrel/Documents"_s, false},
        {QString(), false},
    };
    for (const Cas& c : casos)
        EXPECT_EQ(carpeta_exclosa_duplicats(c.ruta, arrel), c.exclosa) << c.ruta.toStdString();
    // The root itself is read even with an excluded name, given with a final separator too.
    EXPECT_FALSE(carpeta_exclosa_duplicats(u"/tmp/x/Windows"_s, u"/tmp/x/Windows/"_s));
}

TEST(BuscarDuplicats, ArrelAnomenadaWindowsILesSevesSubcarpetesExcloses) {
    Arbre a;
    a.escriure(u"Windows/a.bin"_s, 2000, 'a');
    a.escriure(u"Windows/b.bin"_s, 2000, 'a');
    a.escriure(u"Windows/program files/c.bin"_s, 2000, 'a');
    a.escriure(u"Windows/PROGRAMDATA/d.bin"_s, 2000, 'a');
    const auto r = buscar_duplicats_exactes(a.ruta(u"Windows"_s), MINIMA);
    EXPECT_EQ(r.excluded_dirs, 2);
    EXPECT_EQ(r.files_seen, 2);
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].copies, 2);
    EXPECT_FALSE(r.partial);
}

TEST(BuscarDuplicats, MinimEIgualMidaDiferentContingutITresFitxersDosIguals) {
    Arbre a;
    a.escriure(u"petit1"_s, 999, 'p');  // under the minimum: seen, never hashed
    a.escriure(u"petit2"_s, 999, 'p');
    a.escriure(u"dif1"_s, 3000, 'x');
    a.escriure(u"dif2"_s, 3000, 'y');
    a.escriure(u"t/u1"_s, 5000, 'u');
    a.escriure(u"t/u2"_s, 5000, 'u');
    a.escriure(u"t/u3"_s, 5000, 'v');
    const auto r = cercar(a);
    EXPECT_EQ(r.files_seen, 7);
    EXPECT_EQ(r.candidates, 5);
    EXPECT_EQ(r.hash_done, 5);
    EXPECT_EQ(r.errors, 0);
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].size, 5000);
    EXPECT_EQ(r.groups[0].copies, 2);
    EXPECT_EQ(r.groups[0].potential, 5000);
    EXPECT_EQ(r.groups[0].hash.size(), 64);
    EXPECT_EQ(r.groups[0].paths, (QStringList{a.ruta(u"t/u1"_s), a.ruta(u"t/u2"_s)}));
}

// Counts the files whose facts are read, which only a whole hash does.
class UnitatsQueCompten : public plataforma::Unitats {
public:
    std::optional<plataforma::InfoFitxer> info_fitxer(const std::string& ruta) const override {
        std::lock_guard<std::mutex> bloqueig(mutex);
        ++llegits[QFileInfo(QString::fromStdString(ruta)).fileName()];
        return plataforma::Unitats::info_fitxer(ruta);
    }
    mutable std::mutex mutex;
    mutable std::map<QString, int> llegits;
};

TEST(BuscarDuplicats, UnFinalDiferentEsDescartaSenseLlegirElFitxerSencer) {
    // (size, what differs from "a" and where): only the first block, only the last, only the
    // middle of a file too short for a last block of its own.
    struct Cas {
        long long mida;
        long long on;
        bool llegit_sencer;
    };
    for (const Cas& cas : {Cas{200000, 199999, false}, Cas{200000, 10, false}, Cas{200000, 100000, true},
                           Cas{100000, 99999, true}}) {
        SCOPED_TRACE(cas.on);
        Arbre a;
        a.escriure(u"a"_s, cas.mida, 'm');
        const QString b = a.escriure(u"b"_s, cas.mida, 'm');
        QFile f(b);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(cas.on);
        f.write("n");
        f.close();
        a.escriure(u"c"_s, cas.mida, 'm');
        UnitatsQueCompten unitats;
        plataforma::Substitucio<plataforma::Unitats> s(unitats);
        const auto r = cercar(a);
        EXPECT_EQ(r.candidates, 3);
        EXPECT_EQ(r.hash_done, 3);
        EXPECT_EQ(r.errors, 0);
        ASSERT_EQ(r.groups.size(), 1u);
        EXPECT_EQ(r.groups[0].paths, (QStringList{a.ruta(u"a"_s), a.ruta(u"c"_s)}));
        EXPECT_GT(unitats.llegits[u"a"_s], 0);
        EXPECT_EQ(unitats.llegits[u"b"_s] > 0, cas.llegit_sencer);
    }
}

TEST(BuscarDuplicats, AmbElMinimPerDefecteDosFitxersIgualsDe5MiBNoFormenGrup) {
    Arbre a;
    a.escriure(u"a"_s, 5 * 1024 * 1024, 'a');
    a.escriure(u"b"_s, 5 * 1024 * 1024, 'a');
    const auto r = buscar_duplicats_exactes(a.arrel());
    EXPECT_EQ(r.files_seen, 2);
    EXPECT_EQ(r.candidates, 0);
    EXPECT_TRUE(r.groups.empty());
}

TEST(BuscarDuplicats, OrdreDeGrupsIDeRutes) {
    Arbre a;
    // potential: g1 = 2000 (2 × 2000), g2 = 4000 (3 × 2000), g3 = 4000 (2 × 4000: larger size)
    a.escriure(u"g1_a"_s, 2000, '1');
    a.escriure(u"g1_b"_s, 2000, '1');
    a.escriure(u"g2_B"_s, 2000, '2');
    a.escriure(u"g2_a"_s, 2000, '2');
    a.escriure(u"g2_c"_s, 2000, '2');
    a.escriure(u"g3_a"_s, 4000, '3');
    a.escriure(u"g3_b"_s, 4000, '3');
    const auto r = cercar(a);
    ASSERT_EQ(r.groups.size(), 3u);
    EXPECT_EQ(r.groups[0].size, 4000);
    EXPECT_EQ(r.groups[1].copies, 3);
    EXPECT_EQ(r.groups[2].potential, 2000);
    EXPECT_EQ(r.groups[1].paths, (QStringList{a.ruta(u"g2_a"_s), a.ruta(u"g2_B"_s), a.ruta(u"g2_c"_s)}));
}

TEST(ConstruirGrups, EmpatsMantenenLOrdreDelsCubells) {
    std::vector<CubellDuplicats> c(3);
    c[0] = {100, u"h1"_s, {{u"/b"_s, {}}, {u"/A"_s, {}}}};
    c[1] = {100, u"h2"_s, {{u"/c"_s, {}}}};  // one path: no group
    c[2] = {100, u"h3"_s, {{u"/d"_s, {}}, {u"/e"_s, {}}}};
    const auto g = construir_grups(c);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].hash, u"h1"_s);
    EXPECT_EQ(g[0].paths, (QStringList{u"/A"_s, u"/b"_s}));
    EXPECT_EQ(g[1].hash, u"h3"_s);
}

TEST(BuscarDuplicats, UnEnllacDurIUnAliasNoSonDuesCopies) {
    Arbre a;
    const QString original = a.escriure(u"a/original.bin"_s, 3000, 'h');
    ASSERT_TRUE(proves::enllac_dur(original, a.ruta(u"a/enllac_dur.bin"_s)));
#ifndef _WIN32
    ASSERT_EQ(
        ::symlink(original.toLocal8Bit().constData(), a.ruta(u"simbolic.bin"_s).toLocal8Bit().constData()),
        0);
    ASSERT_EQ(::symlink(a.ruta(u"a"_s).toLocal8Bit().constData(),
                        a.ruta(u"alias_carpeta"_s).toLocal8Bit().constData()),
              0);
#endif
    const auto r = cercar(a);
    EXPECT_TRUE(r.groups.empty());
    EXPECT_EQ(r.files_seen, 1);
    EXPECT_EQ(r.candidates, 0);
#ifdef _WIN32
    GTEST_SKIP() << "the hard link was checked; the aliases through links: " << proves::MOTIU_SENSE_ENLLACOS;
#endif
}

TEST(BuscarDuplicats, EsdevenimentsDeProgresEnOrdre) {
    Arbre a;
    for (int i = 0; i < 501; ++i) a.escriure(u"f/%1"_s.arg(i), 10, 'z');
    a.escriure(u"d1"_s, 2000, 'd');
    a.escriure(u"d2"_s, 2000, 'd');
    std::vector<int> tipus;
    EsdevenimentScan scan;
    const auto r = cercar(a, MINIMA, nullptr, nullptr, [&](const ProgresDuplicats& p) {
        tipus.push_back(static_cast<int>(p.index()));
        if (const auto* s = std::get_if<EsdevenimentScan>(&p)) scan = *s;
    });
    EXPECT_EQ(r.files_seen, 503);
    EXPECT_EQ(tipus, (std::vector<int>{0, 1, 2, 3, 3}));
    EXPECT_EQ(scan.files, 500);
}

// Stops and cancels raised from the progress callback, at a known point of each phase.
TEST(BuscarDuplicats, AturadaIAnul_laEnCadaFase) {
    Arbre a;
    a.escriure(u"p1"_s, 2000, 'p');
    a.escriure(u"p2"_s, 2000, 'p');
    a.escriure(u"q1"_s, 3000, 'q');
    a.escriure(u"q2"_s, 3000, 'q');
    for (int i = 0; i < 600; ++i) a.escriure(u"s/%1"_s.arg(i), 10, 'z');
    a.escriure(u"s/t/r1"_s, 4000, 'r');
    a.escriure(u"s/t/r2"_s, 4000, 'r');

    {  // stop during the walk: what was found is still verified
        std::atomic<bool> stop{false};
        const auto r = cercar(a, MINIMA, &stop, nullptr, [&](const ProgresDuplicats& p) {
            if (std::holds_alternative<EsdevenimentScan>(p)) stop = true;
        });
        EXPECT_TRUE(r.partial);
        EXPECT_TRUE(r.scan_stopped);
        EXPECT_FALSE(r.hash_stopped);
        EXPECT_FALSE(r.cancelled);
        EXPECT_FALSE(stop.load());  // consumed by the walk
        EXPECT_EQ(r.candidates, 4);
        EXPECT_EQ(r.hash_done, 4);
        EXPECT_EQ(r.groups.size(), 2u);
    }
    {  // stop after the first hash: only verified groups
        std::atomic<bool> stop{false};
        const auto r = cercar(a, MINIMA, &stop, nullptr, [&](const ProgresDuplicats& p) {
            if (std::holds_alternative<EsdevenimentHash>(p)) stop = true;
        });
        EXPECT_TRUE(r.partial);
        EXPECT_FALSE(r.scan_stopped);
        EXPECT_TRUE(r.hash_stopped);
        EXPECT_EQ(r.candidates, 6);
        EXPECT_EQ(r.hash_done, 1);
        EXPECT_TRUE(r.groups.empty());
    }
    {  // a stop raised once the walk ended stops before the first candidate
        std::atomic<bool> stop{false};
        const auto r = cercar(a, MINIMA, &stop, nullptr, [&](const ProgresDuplicats& p) {
            if (std::holds_alternative<EsdevenimentFaseHash>(p)) stop = true;
        });
        EXPECT_TRUE(r.hash_stopped);
        EXPECT_EQ(r.hash_done, 0);
        EXPECT_EQ(r.candidates, 6);
    }
    {  // cancel during the walk
        std::atomic<bool> cancel{false};
        const auto r = cercar(a, MINIMA, nullptr, &cancel, [&](const ProgresDuplicats& p) {
            if (std::holds_alternative<EsdevenimentScan>(p)) cancel = true;
        });
        EXPECT_TRUE(r.cancelled);
        EXPECT_TRUE(r.partial);
        EXPECT_FALSE(r.hash_stopped);
        EXPECT_TRUE(r.groups.empty());
        EXPECT_EQ(r.candidates, 0);
        EXPECT_EQ(r.hash_done, 0);
        EXPECT_EQ(r.files_seen, 500);
    }
    {  // cancel during the hashing keeps what was verified
        std::atomic<bool> cancel{false};
        const auto r = cercar(a, MINIMA, nullptr, &cancel, [&](const ProgresDuplicats& p) {
            if (const auto* h = std::get_if<EsdevenimentHash>(&p); h && h->done == 2) cancel = true;
        });
        EXPECT_TRUE(r.cancelled);
        EXPECT_TRUE(r.hash_stopped);
        EXPECT_EQ(r.candidates, 6);
        EXPECT_EQ(r.hash_done, 2);
        EXPECT_EQ(r.groups.size(), 1u);
    }
}

// Windows attributes: a candidate that is not fully local is never opened.
class UnitatsAmbAtributs : public plataforma::Unitats {
public:
    QString remot;
    std::uint32_t atribut = 0x400000;
    std::optional<std::uint32_t> atributs(const std::string& ruta) const override {
        if (proves::nativa(QString::fromStdString(ruta)) == proves::nativa(remot)) return atribut;
        return 0x20u;
    }
};

TEST(BuscarDuplicats, UnCandidatNoLocalEsComptaINoFormaGrup) {
    Arbre a;
    a.escriure(u"x1"_s, 2000, 'x');
    const QString remot = a.escriure(u"x2"_s, 2000, 'x');
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> s1(entorn);
    UnitatsAmbAtributs unitats;
    unitats.remot = remot;
    plataforma::Substitucio<plataforma::Unitats> s2(unitats);
    std::vector<EsdevenimentSkipRemote> omesos;
    const auto r = cercar(a, MINIMA, nullptr, nullptr, [&](const ProgresDuplicats& p) {
        if (const auto* s = std::get_if<EsdevenimentSkipRemote>(&p)) omesos.push_back(*s);
    });
    EXPECT_EQ(r.remote_skipped, 1);
    EXPECT_EQ(r.hash_done, 2);
    EXPECT_TRUE(r.groups.empty());
    ASSERT_EQ(omesos.size(), 1u);
    EXPECT_EQ(omesos[0].skipped, 1);

    unitats.atribut = 0x40000;  // recall on open only: still hashed here
    EXPECT_FALSE(fitxer_pot_requerir_connexio_o_descarga(remot));
    unitats.atribut = 0xFFFFFFFFu;
    EXPECT_FALSE(fitxer_pot_requerir_connexio_o_descarga(remot));
    unitats.atribut = 0x1000;
    EXPECT_TRUE(fitxer_pot_requerir_connexio_o_descarga(remot));
}

TEST(BuscarDuplicats, UnFitxerIlegibleEsUnErrorINoAturaLaCerca) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    Arbre a;
    a.escriure(u"a"_s, 2000, 'a');
    a.escriure(u"b"_s, 2000, 'a');
    const QString tancat = a.escriure(u"c"_s, 2000, 'a');
    QFile::setPermissions(tancat, QFileDevice::Permissions());
    proves::SenseDretLectura sense_dret;  // threads started from here are refused too
    const auto r = cercar(a);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.hash_done, 3);
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].copies, 2);
#endif
}

// Many folders listed by many walkers at once: the groups, their order (ties kept in walk
// order), the name a hard-linked copy is reported under, the progress and a stop are those of
// one walker, run after run.
TEST(BuscarDuplicats, AmbMoltsRecorredorsElResultatEsElDUnSol) {
    Arbre a;
    // Groups of one size, two copies and their own content: equal keys, so their order is the
    // walk's. Spread over a three-level tree, far from each other.
    for (int g = 0; g < 12; ++g) {
        const char c = static_cast<char>('A' + g);
        a.escriure(u"n%1/m%2/g%3_x"_s.arg(g % 3).arg(g % 4).arg(g), 2000, c);
        a.escriure(u"n%1/m%2/p/g%3_y"_s.arg((g + 1) % 3).arg(g % 5).arg(g), 2000, c);
    }
    for (int i = 0; i < 1200; ++i) a.escriure(u"n%1/m%2/petit%3"_s.arg(i % 3).arg(i % 7).arg(i), 10, 'z');
#ifndef _WIN32
    const QString original = a.escriure(u"n2/m6/h"_s, 3000, 'h');
    ASSERT_TRUE(proves::enllac_dur(original, a.ruta(u"n0/m1/h"_s)));
    ASSERT_TRUE(proves::enllac_dur(original, a.ruta(u"n1/m3/h"_s)));
    a.escriure(u"n1/h_copia"_s, 3000, 'h');
#endif
    const auto clau = [](const ResultatCercaDuplicats& r) {
        std::vector<QStringList> grups;
        for (const auto& g : r.groups) grups.push_back(g.paths);
        return grups;
    };
    const auto un = buscar_duplicats_exactes(a.arrel(), MINIMA, nullptr, nullptr, {}, 1);
#ifdef _WIN32
    ASSERT_EQ(un.groups.size(), 12u);
#else
    ASSERT_EQ(un.groups.size(), 13u);
#endif
    for (int volta = 0; volta < 4; ++volta) {
        SCOPED_TRACE(volta);
        std::vector<long long> comptes;
        const auto r = buscar_duplicats_exactes(
            a.arrel(), MINIMA, nullptr, nullptr,
            [&](const ProgresDuplicats& p) {
                if (const auto* s = std::get_if<EsdevenimentScan>(&p)) comptes.push_back(s->files);
            },
            16);
        EXPECT_EQ(clau(r), clau(un));
        EXPECT_EQ(r.files_seen, un.files_seen);
        EXPECT_EQ(r.candidates, un.candidates);
        // Every 500 files, each count once and growing.
        EXPECT_EQ(comptes, (std::vector<long long>{500, 1000}));
    }

    // A stop raised during the walk: the walk ends soon, its candidates are verified, and only
    // contents the whole search groups come out (a linked copy possibly under another name).
    std::atomic<bool> stop{false};
    const auto r = buscar_duplicats_exactes(
        a.arrel(), MINIMA, &stop, nullptr,
        [&](const ProgresDuplicats& p) {
            if (std::holds_alternative<EsdevenimentScan>(p)) stop = true;
        },
        16);
    EXPECT_TRUE(r.scan_stopped);
    EXPECT_TRUE(r.partial);
    EXPECT_FALSE(stop.load());
    EXPECT_LT(r.files_seen, un.files_seen);
    EXPECT_EQ(r.hash_done, r.candidates);
    for (const auto& g : r.groups) {
        EXPECT_TRUE(std::any_of(un.groups.begin(), un.groups.end(), [&](const auto& h) {
            return h.hash == g.hash && h.size == g.size && h.copies >= g.copies;
        })) << g.paths.join(u' ').toStdString();
    }
}

// Real listings, with the folders of `destins` shown as junctions leading there.
class DirectorisAmbUnions : public plataforma::Directoris {
public:
    std::map<std::string, std::string> destins;  // junction path -> real folder

    std::uint32_t llistar(const std::string& carpeta, const plataforma::VisitaEntrada& visitar,
                          const plataforma::ControlLlistat& d) const override {
        // Listing a path through a junction lists where it leads, as Windows does.
        std::string real = proves::amb_barres(carpeta);
        for (const auto& [unio, desti] : destins) {
            if (real == unio || real.rfind(unio + '/', 0) == 0) real = desti + real.substr(unio.size());
        }
        return plataforma::Directoris::llistar(
            real,
            [&](const plataforma::EntradaCarpeta& e) {
                plataforma::EntradaCarpeta c = e;
                c.unio = destins.count(proves::amb_barres(plataforma::unir_ruta(carpeta, e.nom))) > 0;
                return visitar(c);
            },
            d);
    }
};

// A junction into the tree, one that leads outside it and one back to the root: the folder
// reached both ways is taken under its own path whatever the walkers do, the outside one is
// walked, and the loop is not.
TEST(BuscarDuplicats, UnaUnioEsRecorreUnCopINomesOnNoHiArribaCapAltreCami) {
    Arbre a;
    Arbre fora;
    a.escriure(u"real/x"_s, 2000, 'x');
    a.escriure(u"real/y"_s, 2000, 'x');
    fora.escriure(u"z"_s, 10, 'x');  // counted only: the fake's paths through a junction cannot be opened
    a.carpeta(u"a_unio"_s);
    a.carpeta(u"zz_unio"_s);
    a.carpeta(u"real/cap_a_fora"_s);
    a.carpeta(u"real/bucle"_s);
    DirectorisAmbUnions fals;
    const auto e = [](const QString& r) { return proves::amb_barres(r.toStdString()); };
    fals.destins = {{e(a.ruta(u"a_unio"_s)), e(a.ruta(u"real"_s))},
                    {e(a.ruta(u"zz_unio"_s)), e(a.ruta(u"real"_s))},
                    {e(a.ruta(u"real/cap_a_fora"_s)), e(fora.arrel())},
                    {e(a.ruta(u"real/bucle"_s)), e(a.arrel())}};
    plataforma::Substitucio<plataforma::Directoris> s(fals);
    for (const int fils : {1, 16, 16}) {
        SCOPED_TRACE(fils);
        const auto r = buscar_duplicats_exactes(a.arrel(), MINIMA, nullptr, nullptr, {}, fils);
        EXPECT_EQ(r.files_seen, 3);
        EXPECT_EQ(r.errors, 0);
        ASSERT_EQ(r.groups.size(), 1u);
        EXPECT_EQ(r.groups[0].paths, (QStringList{a.ruta(u"real/x"_s), a.ruta(u"real/y"_s)}));
    }
}

// A folder that cannot be listed is one error, and the walkers go on with the rest.
TEST(BuscarDuplicats, UnaCarpetaRefusadaEsUnErrorIElRestEsRecorre) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    Arbre a;
    a.escriure(u"a/x"_s, 2000, 'x');
    a.escriure(u"b/c/y"_s, 2000, 'x');
    a.escriure(u"tancada/z"_s, 2000, 'x');
    for (int i = 0; i < 20; ++i) a.escriure(u"b/%1/w"_s.arg(i), 10, 'w');
    QFile::setPermissions(a.ruta(u"tancada"_s), QFileDevice::Permissions());
    proves::SenseDretLectura sense_dret;
    const auto r = buscar_duplicats_exactes(a.arrel(), MINIMA, nullptr, nullptr, {}, 16);
    QFile::setPermissions(a.ruta(u"tancada"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.files_seen, 22);
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].paths, (QStringList{a.ruta(u"a/x"_s), a.ruta(u"b/c/y"_s)}));
#endif
}

// ---- Before a send ----------------------------------------------------------------------

GrupDuplicatsExactes grup_de(const Arbre& a) {
    auto r = cercar(a);
    EXPECT_EQ(r.groups.size(), 1u);
    return r.groups.empty() ? GrupDuplicatsExactes{} : r.groups[0];
}

TEST(ComprovarEnviament, CopiaCanviadaOUltimaCopiaEsRefusen) {
    Arbre a;
    a.escriure(u"a"_s, 2000, 'a');
    a.escriure(u"b"_s, 2000, 'a');
    {
        const GrupDuplicatsExactes g = grup_de(a);
        const auto c = comprovar_enviament(g, 0);
        EXPECT_EQ(c.motiu, MotiuRefus::Cap);
        EXPECT_EQ(c.queda, a.ruta(u"b"_s));
    }
    {  // rewritten with the same size after the search
        const GrupDuplicatsExactes g = grup_de(a);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        a.escriure(u"a"_s, 2000, 'z');
        EXPECT_EQ(comprovar_enviament(g, 0).motiu, MotiuRefus::HaCanviat);
        // the copy that would stay changed: no copy to keep
        EXPECT_EQ(comprovar_enviament(g, 1).motiu, MotiuRefus::SenseAltraCopia);
    }
    {  // its twin deleted outside the program
        a.escriure(u"a"_s, 2000, 'a');
        const GrupDuplicatsExactes g = grup_de(a);
        QFile::remove(a.ruta(u"b"_s));
        EXPECT_EQ(comprovar_enviament(g, 0).motiu, MotiuRefus::SenseAltraCopia);
        EXPECT_EQ(comprovar_enviament(g, 1).motiu, MotiuRefus::NoExisteix);
    }
}

TEST(ComprovarEnviament, UnAltreNomDelMateixFitxerNoEsLaCopiaQueQueda) {
    Arbre a;
    const QString x = a.escriure(u"x"_s, 2000, 'x');
    ASSERT_TRUE(proves::enllac_dur(x, a.ruta(u"y"_s)));
    GrupDuplicatsExactes g;
    g.size = 2000;
    g.paths = {x, a.ruta(u"y"_s)};
    g.fets = {*fets_copia_actuals(g.paths[0]), *fets_copia_actuals(g.paths[1])};
    g.copies = 2;
    EXPECT_EQ(comprovar_enviament(g, 0).motiu, MotiuRefus::SenseAltraCopia);
}

class PaperaFalsaSimple : public plataforma::Paperera {
public:
    mutable int enviaments = 0;
    bool te_paperera(const std::string&) const override { return true; }
    plataforma::ResultatPaperera enviar(const plataforma::CamiRetingut&,
                                        const plataforma::IdentitatObjecte&) const override {
        ++enviaments;
        return {plataforma::EstatPaperera::Enviat, 0, {}};
    }
};

TEST(ComprovarEnviament, ElContingutDeLaCopiaQueQuedaEsComparaIUnaCuaNoEsCapCopia) {
    Arbre a;
    a.escriure(u"a"_s, 2000, 'a');
    const QString b = a.escriure(u"b"_s, 2000, 'a');
    const QDateTime moment = proves::segon_rodo_fa_una_hora();
    proves::fixar_temps_escriptura(b, moment);
    const GrupDuplicatsExactes g = grup_de(a);
    EXPECT_EQ(comprovar_enviament_amb_contingut(g, 0).motiu, MotiuRefus::Cap);
    // Other bytes in "b", its write time put back as it was.
    a.escriure(u"b"_s, 2000, 'z');
    proves::fixar_temps_escriptura(b, moment);
    EXPECT_EQ(comprovar_enviament(g, 0).motiu, MotiuRefus::Cap) << "its facts cannot tell";
    EXPECT_EQ(comprovar_enviament_amb_contingut(g, 0).motiu, MotiuRefus::ContingutDiferent);
    EXPECT_EQ(comprovar_enviament_amb_contingut(g, 1).motiu, MotiuRefus::ContingutDiferent);

#ifdef _WIN32
    GTEST_SKIP() << "the FIFO in a copy's place: " << proves::MOTIU_SENSE_FIFOS;
#else
    // A FIFO where a copy was is no normal file: not a copy, never sent.
    ASSERT_TRUE(QFile::remove(b));
    ASSERT_EQ(::mkfifo(QFile::encodeName(b).constData(), 0600), 0);
    EXPECT_FALSE(fets_copia_actuals(b).has_value());
    GrupDuplicatsExactes amb_cua = g;
    recomprovar_grup(amb_cua);
    EXPECT_EQ(amb_cua.copies, 1);
    EXPECT_EQ(amb_cua.paths, QStringList{a.ruta(u"a"_s)});
    PaperaFalsaSimple paperera;
    plataforma::Substitucio<plataforma::Paperera> sp(paperera);
    EXPECT_EQ(enviar_fitxer_a_paperera_windows(b, g.fets[1]).second,
              u"El fitxer ja no existeix o no és un fitxer normal."_s);
    EXPECT_EQ(paperera.enviaments, 0);
#endif
}

// ---- The send ---------------------------------------------------------------------------

class PaperaFalsa : public plataforma::Paperera {
public:
    bool te = true;
    plataforma::ResultatPaperera resposta{plataforma::EstatPaperera::Enviat, 0, {}};
    bool treure = false;  // the fake moves the file away as the bin would
    mutable int enviaments = 0;
    bool te_paperera(const std::string&) const override { return te; }
    plataforma::ResultatPaperera enviar(const plataforma::CamiRetingut& cami,
                                        const plataforma::IdentitatObjecte&) const override {
        const std::string& ruta = cami.ruta();
        ++enviaments;
        // As the shell's progress sink does when the item begins: the file checked is let go of.
        cami.deixar_objecte();
        if (treure) QFile::remove(QString::fromStdString(ruta));
        return resposta;
    }
};

class RellotgeFals : public Rellotge {
public:
    mutable std::chrono::steady_clock::time_point t{};
    mutable std::chrono::milliseconds dormit{0};
    std::chrono::steady_clock::time_point monotonic() const override { return t; }
    void dormir(std::chrono::milliseconds d) const override {
        t += d;
        dormit += d;
    }
};

TEST(EnviarAPaperera, TextsDeCadaFallada) {
    Arbre a;
    const QString f = a.escriure(u"f.bin"_s, 100, 'f');
    a.carpeta(u"carpeta"_s);
    PaperaFalsa paperera;
    plataforma::Substitucio<plataforma::Paperera> sp(paperera);
    RellotgeFals rellotge;
    SubstitucioRellotge sr(rellotge);

    const FetsCopia comprovat = *fets_copia_actuals(f);
    EXPECT_EQ(enviar_fitxer_a_paperera_windows(a.ruta(u"carpeta"_s), comprovat).second,
              u"El fitxer ja no existeix o no és un fitxer normal."_s);
    EXPECT_EQ(enviar_fitxer_a_paperera_windows(a.ruta(u"no_hi_es"_s), comprovat).second,
              u"El fitxer ja no existeix o no és un fitxer normal."_s);
    EXPECT_EQ(paperera.enviaments, 0);

    paperera.te = false;  // a drive without a bin: refused before anything is asked
    auto r = enviar_fitxer_a_paperera_windows(f, comprovat);
    EXPECT_FALSE(r.first);
    EXPECT_TRUE(r.second.contains(u"s'esborraria per sempre"_s));
    EXPECT_EQ(paperera.enviaments, 0);
    paperera.te = true;

    paperera.resposta = {plataforma::EstatPaperera::Fallat, 3, {}};
    r = enviar_fitxer_a_paperera_windows(f, comprovat);
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second,
              u"Windows no ha pogut enviar el fitxer a la Paperera.\n\nWindows ha retornat el codi 3."_s);

    paperera.resposta = {plataforma::EstatPaperera::SensePaperera, 0, {}};
    r = enviar_fitxer_a_paperera_windows(f, comprovat);
    EXPECT_FALSE(r.first);
    EXPECT_TRUE(r.second.contains(u"Vardel no l'ha esborrat"_s));

    paperera.resposta = {plataforma::EstatPaperera::Enviat, 0, {}};
    r = enviar_fitxer_a_paperera_windows(f, comprovat);  // "sent", yet still in place
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second,
              u"Windows ha acabat l'ordre sense error, però Vardel encara troba el fitxer a la seva ubicació "
              "original.\n\nNo el consideraré esborrat."_s);
    EXPECT_GE(rellotge.dormit, std::chrono::milliseconds(5000));
    EXPECT_TRUE(QFile::exists(f));

    paperera.treure = true;
    r = enviar_fitxer_a_paperera_windows(f, comprovat);
    EXPECT_TRUE(r.first) << r.second.toStdString();
    EXPECT_TRUE(r.second.isEmpty());
}

TEST(EnviarAPaperera, NomesElFitxerComprovat) {
    Arbre a;
    const QString f = a.escriure(u"f.bin"_s, 100, 'f');
    const QDateTime moment = proves::segon_rodo_fa_una_hora();
    proves::fixar_temps_escriptura(f, moment);
    const FetsCopia comprovat = *fets_copia_actuals(f);
    PaperaFalsa paperera;
    paperera.treure = true;
    plataforma::Substitucio<plataforma::Paperera> sp(paperera);
    // Another file of the same size and time renamed over the one checked: not the same file.
    const QString altre = a.escriure(u"altre.bin"_s, 100, 'x');
    proves::fixar_temps_escriptura(altre, moment);
    ASSERT_TRUE(QFile::remove(f));
    ASSERT_TRUE(QFile::rename(altre, f));
    auto r = enviar_fitxer_a_paperera_windows(f, comprovat);
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second,
              u"Aquest fitxer ha canviat des que Vardel va fer la comprovació.\n\nNo s'ha enviat a la "
              "Paperera: continua al seu lloc."_s);
    EXPECT_EQ(paperera.enviaments, 0);
    EXPECT_TRUE(proves::hi_es(f));
    // The file checked, written to since: refused the same way.
    const FetsCopia nou = *fets_copia_actuals(f);
    a.escriure(u"f.bin"_s, 101, 'x');
    EXPECT_FALSE(enviar_fitxer_a_paperera_windows(f, nou).first);
    EXPECT_EQ(paperera.enviaments, 0);
    EXPECT_TRUE(enviar_fitxer_a_paperera_windows(f, *fets_copia_actuals(f)).first);
    EXPECT_EQ(paperera.enviaments, 1);
}

TEST(EsperarDesaparicioRuta, TornaQuanDesapareixIAlLimit) {
    Arbre a;
    const QString f = a.escriure(u"f"_s, 1, 'f');
    RellotgeFals rellotge;
    SubstitucioRellotge sr(rellotge);
    EXPECT_FALSE(esperar_desaparicio_ruta(f, 3.0, 0.1));
    EXPECT_EQ(rellotge.dormit, std::chrono::milliseconds(3000));
    EXPECT_TRUE(esperar_desaparicio_ruta(a.ruta(u"cap"_s)));
}

#ifndef _WIN32
// What the bin is asked for by the one call that sends: the file as it is now.
plataforma::ResultatPaperera enviar_tal_com_es(const QString& ruta) {
    const auto info = plataforma::Unitats::actual().info_fitxer(ruta.toStdString());
    const plataforma::IdentitatObjecte id =
        info ? plataforma::IdentitatObjecte{info->dispositiu, info->identitat}
             : plataforma::IdentitatObjecte{};
    return plataforma::ActesFitxers::actual().enviar_a_paperera(ruta.toStdString(), id);
}
#endif

// The home trash of this system, for real, in a data folder of the test's own.
class PapereraPosix : public ::testing::Test {
protected:
    void SetUp() override {
        entorn.windows = false;
        entorn.variables["XDG_DATA_HOME"] = a.ruta(u"dades"_s).toStdString();
    }
    Arbre a;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> se{entorn};
};

TEST_F(PapereraPosix, EnviaALaPapereraDeLUsuariSenseSubstituirRes) {
#ifdef _WIN32
    GTEST_SKIP() << "the freedesktop trash of Linux; the Windows recycle bin is tested in tests/windows";
#else
    const QString f1 = a.escriure(u"u/f.bin"_s, 10, '1');
    plataforma::Paperera& p = plataforma::Paperera::actual();
    ASSERT_TRUE(p.te_paperera(f1.toStdString()));
    EXPECT_EQ(enviar_tal_com_es(f1).estat, plataforma::EstatPaperera::Enviat);
    const QString f2 = a.escriure(u"u/f.bin"_s, 10, '2');  // the same name again
    EXPECT_EQ(enviar_tal_com_es(f2).estat, plataforma::EstatPaperera::Enviat);
    EXPECT_FALSE(QFile::exists(f1));
    QFile primer(a.ruta(u"dades/Trash/files/f.bin"_s));
    QFile segon(a.ruta(u"dades/Trash/files/f.bin.2"_s));
    ASSERT_TRUE(primer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(segon.open(QIODevice::ReadOnly));
    EXPECT_EQ(primer.readAll(), QByteArray(10, '1'));
    EXPECT_EQ(segon.readAll(), QByteArray(10, '2'));
    QFile info(a.ruta(u"dades/Trash/info/f.bin.2.trashinfo"_s));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(info.readAll());
    EXPECT_TRUE(text.startsWith(u"[Trash Info]\nPath="_s + QString(f1).replace(u' ', u"%20"_s)));
    EXPECT_TRUE(text.contains(u"\nDeletionDate="_s));
#endif
}

#ifndef _WIN32
// The owner's program swaps `pack` for a link to a folder only administrators change, which
// holds a `vendor.dll` of the same bytes: after the window's check (the path not yet held), or
// once the path is held, just before the send.
class ActesAmbCarpetaCanviada : public plataforma::ActesFitxers {
public:
    bool retingut = false;
    QString carpeta, aparcada, fora;

protected:
    void abans_de_retenir(const std::string&) const override {
        if (!retingut) canviar();
    }
    void abans_de_l_acte(const std::string&) const override {
        if (retingut) canviar();
    }

private:
    void canviar() const {
        ASSERT_TRUE(QFile::rename(carpeta, aparcada));
        ASSERT_TRUE(QFile::link(fora, carpeta));
    }
};
#endif

TEST_F(PapereraPosix, UnaCarpetaCanviadaPerUnEnllacNoEnviaElFitxerDelsAdministradors) {
#ifdef _WIN32
    GTEST_SKIP() << "the freedesktop trash of Linux; the Windows chain is tested in tests/windows";
#else
    for (const bool retingut : {false, true}) {
        SCOPED_TRACE(retingut);
        const QString prefix = retingut ? u"r/"_s : u"n/"_s;
        const QString nostre = a.escriure(prefix + u"Downloads/pack/vendor.dll"_s, 100, 'v');
        a.escriure(prefix + u"Downloads/other/vendor.dll"_s, 100, 'v');
        const QString seu = a.escriure(prefix + u"Program Files/Vendor/vendor.dll"_s, 100, 'v');
        const auto comprovat = fets_copia_actuals(nostre);
        ASSERT_TRUE(comprovat);
        ActesAmbCarpetaCanviada actes;
        actes.retingut = retingut;
        actes.carpeta = a.ruta(prefix + u"Downloads/pack"_s);
        actes.aparcada = a.ruta(prefix + u"Downloads/pack.aparcada"_s);
        actes.fora = a.ruta(prefix + u"Program Files/Vendor"_s);
        plataforma::Substitucio<plataforma::ActesFitxers> sa(actes);
        const auto r = enviar_fitxer_a_paperera_windows(nostre, *comprovat);
        EXPECT_TRUE(QFile::exists(seu)) << "the administrators' file was sent";
        if (retingut) {
            // Held: what goes is the file checked, from the folder it was in.
            EXPECT_TRUE(r.first) << r.second.toStdString();
            EXPECT_FALSE(QFile::exists(actes.aparcada + u"/vendor.dll"_s));
        } else {
            EXPECT_FALSE(r.first);
            EXPECT_TRUE(r.second.contains(u"és un enllaç"_s)) << r.second.toStdString();
            EXPECT_TRUE(QFile::exists(actes.aparcada + u"/vendor.dll"_s));
        }
    }
#endif
}

#ifndef _WIN32
// A send killed between its two steps leaves no .trashinfo that names nothing.
class GanxoQueMata : public plataforma::GanxoPaperera {
public:
    void entre_passos(const std::string&) const override { ::_exit(0); }
};
#endif

TEST_F(PapereraPosix, UnEnviamentTallatNoDeixaCapFitxaOrfe) {
#ifdef _WIN32
    GTEST_SKIP() << "the freedesktop trash of Linux; the Windows recycle bin is tested in tests/windows";
#else
    const QString f = a.escriure(u"u/f.bin"_s, 10, '1');
    const pid_t fill = ::fork();
    if (fill == 0) {
        GanxoQueMata ganxo;
        plataforma::Substitucio<plataforma::GanxoPaperera> sg(ganxo);
        enviar_tal_com_es(f);
        ::_exit(1);
    }
    int estat = 0;
    ASSERT_EQ(::waitpid(fill, &estat, 0), fill);
    ASSERT_TRUE(WIFEXITED(estat));
    ASSERT_EQ(WEXITSTATUS(estat), 0) << "the send never reached its second step";
    EXPECT_TRUE(
        QDir(a.ruta(u"dades/Trash/info"_s)).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    // Nothing is lost: the file is whole in the trash's files.
    QFile dins(a.ruta(u"dades/Trash/files/f.bin"_s));
    ASSERT_TRUE(dins.open(QIODevice::ReadOnly));
    EXPECT_EQ(dins.readAll(), QByteArray(10, '1'));

    // A name whose info already stands is never taken, and an earlier send's info stays.
    const QString g = a.escriure(u"u/f.bin"_s, 10, '2');
    QFile orfe(a.ruta(u"dades/Trash/info/f.bin.2.trashinfo"_s));
    ASSERT_TRUE(orfe.open(QIODevice::WriteOnly));
    orfe.write("x");
    orfe.close();
    ASSERT_EQ(enviar_tal_com_es(g).estat, plataforma::EstatPaperera::Enviat);
    EXPECT_TRUE(QFile::exists(a.ruta(u"dades/Trash/files/f.bin.3"_s)));
    EXPECT_TRUE(QFile::exists(a.ruta(u"dades/Trash/info/f.bin.3.trashinfo"_s)));
    EXPECT_FALSE(QFile::exists(a.ruta(u"dades/Trash/files/f.bin.2"_s)));
#endif
}

}  // namespace
}  // namespace vardel
