#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <mutex>
#include <set>

#include "comu/hash_fitxer.h"
#include "plataforma/unitats.h"
#include "space/duplicats.h"
#include "space/fitxers_avancats.h"
#include "suport/falsos.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

// Files of one size whose first and last blocks agree, so that only the whole content tells
// them apart. `variant` is written in the middle.
class ArbreMateixaMida {
public:
    static constexpr qsizetype MIDA = 300 * 1024;
    QString escriure(const QString& nom, char variant) const {
        QByteArray dades(MIDA, 'm');
        dades[MIDA / 2] = variant;
        const QString r = dir_.filePath(nom);
        QFile f(r);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dades);
        return QDir::toNativeSeparators(r);
    }
    QString arrel() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

std::set<QStringList> grups(const ResultatCercaDuplicats& r) {
    std::set<QStringList> g;
    for (const auto& grup : r.groups) {
        QStringList p = grup.paths;
        p.sort();
        g.insert(p);
        // The group's hash is that of each of its copies.
        for (const QString& ruta : grup.paths) EXPECT_EQ(sha256_fitxer(ruta), grup.hash) << ruta.toStdString();
    }
    return g;
}

// Copies of one content are proved by comparing them with one hashed copy; files that differ
// from it further on are hashed on their own and still find their own copies, whichever comes
// first, in subgroups larger than the files read at once.
TEST(DuplicatsPerContingut, CopiesIFitxersQueDifereixenAlMigEnQualsevolOrdre) {
    struct Cas {
        const char* variants;  // one file per letter; equal letters, equal content
    };
    for (const Cas& cas : {Cas{"aabb"}, Cas{"abab"}, Cas{"abc"}, Cas{"abbb"}, Cas{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"}}) {
        SCOPED_TRACE(cas.variants);
        ArbreMateixaMida a;
        std::map<char, QStringList> esperat;
        const std::string v = cas.variants;
        for (std::size_t i = 0; i < v.size(); ++i)
            esperat[v[i]] << a.escriure(u"f%1"_s.arg(static_cast<int>(i), 2, 10, QChar(u'0')), v[i]);
        std::set<QStringList> esperats;
        for (auto& [lletra, rutes] : esperat) {
            rutes.sort();
            if (rutes.size() > 1) esperats.insert(rutes);
        }
        const auto r = buscar_duplicats_exactes(a.arrel(), 1000, nullptr, nullptr);
        EXPECT_EQ(r.candidates, static_cast<long long>(v.size()));
        EXPECT_EQ(r.hash_done, static_cast<long long>(v.size()));
        EXPECT_EQ(r.errors, 0);
        EXPECT_EQ(grups(r), esperats);
    }
}

// The first file of a subgroup that cannot be read proves nothing: the others are compared
// again among themselves.
class UnitatsQueTanquenElPrimer : public plataforma::Unitats {
public:
    std::optional<plataforma::InfoFitxer> info_fitxer(const std::string& ruta) const override {
        auto info = plataforma::Unitats::info_fitxer(ruta);
        std::lock_guard bloqueig(mutex_);
        if (tancat_.isEmpty()) {
            // Only a whole check asks the facts of a file: the first one asked is the first
            // of its subgroup. Gone from here on, as a file deleted meanwhile.
            tancat_ = QString::fromStdString(ruta);
            QFile::remove(tancat_);
        }
        return info;
    }
    QString tancat() const {
        std::lock_guard bloqueig(mutex_);
        return tancat_;
    }

private:
    mutable std::mutex mutex_;
    mutable QString tancat_;
};

TEST(DuplicatsPerContingut, UnPrimerQueNoEsPotLlegirNoDeixaElsAltresSenseComparar) {
    ArbreMateixaMida a;
    QStringList totes;
    for (int i = 0; i < 4; ++i) totes << a.escriure(u"c%1"_s.arg(i), 'c');
    UnitatsQueTanquenElPrimer unitats;
    ResultatCercaDuplicats r;
    {
        plataforma::Substitucio<plataforma::Unitats> s(unitats);
        r = buscar_duplicats_exactes(a.arrel(), 1000, nullptr, nullptr);
    }
    ASSERT_FALSE(unitats.tancat().isEmpty());
    totes.removeAll(QDir::toNativeSeparators(unitats.tancat()));
    ASSERT_EQ(totes.size(), 3);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.hash_done, 4);
    EXPECT_EQ(grups(r), (std::set<QStringList>{totes}));
}

}  // namespace
}  // namespace vardel

namespace vardel {
namespace {

// The advanced analysis confirms its sub-groups the same way: files that differ only in the
// middle keep their own groups, each with its own hash.
TEST(DuplicatsPerContingut, LAnalisiAvancadaSeparaElsQueDifereixenAlMig) {
    ArbreMateixaMida a;
    std::map<char, QStringList> esperat;
    int n = 0;
    for (const char v : std::string("abab")) esperat[v] << a.escriure(u"f%1"_s.arg(n++), v);
    const ResultatFitxersAvancats r = analitzar_fitxers_avancats(a.arrel(), 1000);
    std::set<QStringList> grups;
    for (const GrupDuplicatsAvancat& g : r.duplicate_groups) {
        QStringList p = g.paths;
        for (QString& ruta : p) ruta = QDir::toNativeSeparators(ruta);
        p.sort();
        grups.insert(p);
        for (const QString& ruta : g.paths) EXPECT_EQ(sha256_fitxer(ruta), g.hash) << ruta.toStdString();
    }
    for (auto& [lletra, rutes] : esperat) rutes.sort();
    EXPECT_EQ(grups, (std::set<QStringList>{esperat['a'], esperat['b']}));
}

}  // namespace
}  // namespace vardel

namespace vardel {
namespace {

// Files that leave the hashed first at different places, alone or beside copies, through both
// engines: the groups and their hashes are the copies' own, and every candidate counts as
// verified, as when each was hashed on its own.
TEST(DuplicatsPerContingut, ElsQueSurtenJuntsFormenElsSeusGrupsALesDuesCerques) {
    constexpr qsizetype MIDA = 1024 * 1024 + 5000;
    QTemporaryDir dir;
    std::map<QString, QStringList> esperat;  // content → paths
    const std::vector<std::pair<char, qsizetype>> fitxers = {
        {'a', 0}, {'b', 300'000}, {'c', 600'000}, {'b', 300'000}, {'d', 600'000}, {'c', 600'000}, {'e', 900'000}};
    for (std::size_t i = 0; i < fitxers.size(); ++i) {
        QByteArray dades(MIDA, 'm');
        for (qsizetype k = 0; k < MIDA; k += 4099) dades[k] = static_cast<char>(k % 241);
        if (fitxers[i].first != 'a') dades[fitxers[i].second] = fitxers[i].first;
        const QString r = QDir::toNativeSeparators(dir.filePath(u"f%1"_s.arg(i)));
        QFile f(r);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dades);
        esperat[QString(QLatin1Char(fitxers[i].first))] << r;
    }
    std::set<QStringList> esperats;
    for (auto& [contingut, rutes] : esperat) {
        rutes.sort();
        if (rutes.size() > 1) esperats.insert(rutes);
    }
    const auto r = buscar_duplicats_exactes(dir.path(), 1000, nullptr, nullptr);
    EXPECT_EQ(r.hash_done, static_cast<long long>(fitxers.size()));
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(grups(r), esperats);

    QStringList etapes;
    const ResultatFitxersAvancats a = analitzar_fitxers_avancats(
        dir.path(), 1000, 104857600, 730, 150, {}, [&](const ProgresFitxersAvancats& p) { etapes << p.stage; });
    EXPECT_EQ(a.duplicate_errors, 0);
    EXPECT_TRUE(etapes.contains(u"Calculant SHA-256 · 7/7"_s)) << etapes.join(u" | "_s).toStdString();
    std::set<QStringList> avancats;
    for (const GrupDuplicatsAvancat& g : a.duplicate_groups) {
        QStringList p;
        for (const QString& ruta : g.paths) {
            p << QDir::toNativeSeparators(ruta);
            EXPECT_EQ(sha256_fitxer(ruta), g.hash) << ruta.toStdString();
        }
        p.sort();
        avancats.insert(p);
    }
    EXPECT_EQ(avancats, esperats);
}

}  // namespace
}  // namespace vardel
