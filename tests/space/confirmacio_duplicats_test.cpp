#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "comu/hash_fitxer.h"
#include "plataforma/fils.h"
#include "space/confirmacio_duplicats.h"
#include "space/recorregut_paral_lel.h"
#include "suport/afinitat.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

// Candidates as (size, first key); "remot" and "falla" stand for a remote file and a throw.
struct Cas {
    long long mida;
    QString clau;
};

struct Registre {
    std::vector<std::string> passos;
    std::atomic<int> completes{0};
};

ConfirmacioDuplicats configurar(const std::vector<Cas>& casos, Registre& reg, OrdreConfirmacio ordre) {
    ConfirmacioDuplicats c;
    c.ordre = ordre;
    c.fils = 4;
    c.primera = [&casos](std::size_t i) -> ComprovacioCandidat {
        if (casos[i].clau == u"falla"_s) throw std::runtime_error("no es pot llegir");
        if (casos[i].clau == u"remot"_s) return {EstatComprovacio::Remot, {}};
        return {EstatComprovacio::Clau, casos[i].clau};
    };
    c.completa = [&casos, &reg](std::size_t i) -> ComprovacioCandidat {
        reg.completes.fetch_add(1);
        return {EstatComprovacio::Clau, u"sha-%1"_s.arg(casos[i].clau)};
    };
    c.en_primera = [&reg](std::size_t i, const ComprovacioCandidat& s, bool sobreviu) {
        const char* estat = s.estat == EstatComprovacio::Clau    ? "clau"
                            : s.estat == EstatComprovacio::Remot ? "remot"
                                                                 : "error";
        reg.passos.push_back("p" + std::to_string(i) + ":" + estat + (sobreviu ? "+" : ""));
        return true;
    };
    c.en_completa = [&reg](std::size_t i, const ComprovacioCandidat& s) {
        reg.passos.push_back("c" + std::to_string(i) + ":" + s.clau.toStdString());
        return true;
    };
    return c;
}

std::vector<CandidatDuplicat> candidats(const std::vector<Cas>& casos) {
    std::vector<CandidatDuplicat> v;
    for (std::size_t i = 0; i < casos.size(); ++i) v.push_back({"/f" + std::to_string(i), casos[i].mida});
    return v;
}

// The same key on another size, a key of its own, a remote file and a failed read never reach
// the whole hash.
const std::vector<Cas> CASOS = {{10, u"a"_s}, {10, u"b"_s},     {10, u"a"_s},     {10, u"b"_s},
                                {10, u"x"_s}, {20, u"a"_s},     {20, u"remot"_s}, {20, u"a"_s},
                                {30, u"a"_s}, {20, u"falla"_s}, {10, u"falla"_s}};

TEST(ConfirmarDuplicats, PerSubgrupsCadaPrimeraEnOrdreIDespresElsSupervivents) {
    Registre reg;
    EXPECT_TRUE(confirmar_duplicats(candidats(CASOS), configurar(CASOS, reg, OrdreConfirmacio::Subgrups)));
    const std::vector<std::string> esperats = {"p0:clau+",  "p1:clau+", "p2:clau+", "p3:clau+", "p4:clau",
                                               "p5:clau+",  "p6:remot", "p7:clau+", "p8:clau",  "p9:error",
                                               "p10:error", "c0:sha-a", "c2:sha-a", "c1:sha-b", "c3:sha-b",
                                               "c5:sha-a",  "c7:sha-a"};
    EXPECT_EQ(reg.passos, esperats);
    EXPECT_EQ(reg.completes.load(), 6);
}

TEST(ConfirmarDuplicats, PerCandidatsElHashSencerVeJustDespresDeLaPrimera) {
    Registre reg;
    EXPECT_TRUE(confirmar_duplicats(candidats(CASOS), configurar(CASOS, reg, OrdreConfirmacio::Candidats)));
    const std::vector<std::string> esperats = {"p0:clau+", "c0:sha-a", "p1:clau+", "c1:sha-b", "p2:clau+",
                                               "c2:sha-a", "p3:clau+", "c3:sha-b", "p4:clau",  "p5:clau+",
                                               "c5:sha-a", "p6:remot", "p7:clau+", "c7:sha-a", "p8:clau",
                                               "p9:error", "p10:error"};
    EXPECT_EQ(reg.passos, esperats);
}

TEST(ConfirmarDuplicats, UnaRespostaFalsaAcabaIUnaAturadaInterromp) {
    {  // by sub-groups, an end among the first checks reads nothing whole
        Registre reg;
        ConfirmacioDuplicats c = configurar(CASOS, reg, OrdreConfirmacio::Subgrups);
        c.en_primera = [&reg](std::size_t i, const ComprovacioCandidat&, bool) {
            reg.passos.push_back("p" + std::to_string(i));
            return i < 2;
        };
        EXPECT_FALSE(confirmar_duplicats(candidats(CASOS), c));
        EXPECT_EQ(reg.passos, (std::vector<std::string>{"p0", "p1", "p2"}));
        EXPECT_EQ(reg.completes.load(), 0);
    }
    {  // an end among the whole hashes hands nothing more over
        Registre reg;
        ConfirmacioDuplicats c = configurar(CASOS, reg, OrdreConfirmacio::Subgrups);
        int vistes = 0;
        c.en_completa = [&vistes](std::size_t, const ComprovacioCandidat&) { return ++vistes < 2; };
        EXPECT_FALSE(confirmar_duplicats(candidats(CASOS), c));
        EXPECT_EQ(vistes, 2);
    }
    {  // a stop already raised: every check is interrupted, none is run
        Registre reg;
        ConfirmacioDuplicats c = configurar(CASOS, reg, OrdreConfirmacio::Candidats);
        c.aturat = [] { return true; };
        std::vector<EstatComprovacio> estats;
        c.en_primera = [&estats](std::size_t, const ComprovacioCandidat& s, bool sobreviu) {
            estats.push_back(s.estat);
            EXPECT_FALSE(sobreviu);
            return true;
        };
        EXPECT_TRUE(confirmar_duplicats(candidats(CASOS), c));
        EXPECT_EQ(estats, std::vector<EstatComprovacio>(CASOS.size(), EstatComprovacio::Interromput));
        EXPECT_EQ(reg.completes.load(), 0);
    }
}

// Files of one size and one first key, told apart only by their whole content: each is the
// same base with one letter written at one offset ('a' leaves the base as it is). The
// comparing blocks are 256 KiB, so the offsets pick the block where a file leaves the others.
struct FitxerProva {
    char lletra;
    qsizetype posicio = 0;
};

constexpr qsizetype MIDA_PROVA = 1024 * 1024 + 1000;

class ArbreComparacio {
public:
    explicit ArbreComparacio(const std::vector<FitxerProva>& fitxers) : fitxers_(fitxers) {
        QByteArray base(MIDA_PROVA, '\0');
        for (qsizetype i = 0; i < base.size(); ++i) base[i] = static_cast<char>((i * 31 + i / 4093) % 251);
        for (std::size_t i = 0; i < fitxers.size(); ++i) {
            QByteArray dades = base;
            if (fitxers[i].lletra != 'a') dades[fitxers[i].posicio] = fitxers[i].lletra;
            const QString r = dir_.filePath(QString::number(i));
            QFile f(r);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            EXPECT_EQ(f.write(dades), dades.size());
            rutes_.push_back(r);
        }
    }
    const std::vector<QString>& rutes() const { return rutes_; }

    // What a sound confirmation answers: the hash for a file that has copies among those
    // that did not change, no copy for the others, an error for those that changed.
    std::vector<ComprovacioCandidat> esperat(const std::set<std::size_t>& canviats) const {
        std::map<std::pair<char, qsizetype>, int> copies;
        for (std::size_t i = 0; i < fitxers_.size(); ++i) {
            if (!canviats.contains(i)) ++copies[clau(i)];
        }
        std::vector<ComprovacioCandidat> e;
        for (std::size_t i = 0; i < fitxers_.size(); ++i) {
            if (canviats.contains(i))
                e.push_back({EstatComprovacio::Error, {}});
            else if (copies[clau(i)] > 1)
                e.push_back({EstatComprovacio::Clau, *sha256_fitxer(rutes_[i])});
            else
                e.push_back({EstatComprovacio::Unic, {}});
        }
        return e;
    }

private:
    std::pair<char, qsizetype> clau(std::size_t i) const {
        return fitxers_[i].lletra == 'a' ? std::pair<char, qsizetype>{'a', 0}
                                         : std::pair{fitxers_[i].lletra, fitxers_[i].posicio};
    }
    QTemporaryDir dir_;
    std::vector<FitxerProva> fitxers_;
    std::vector<QString> rutes_;
};

// The bytes this process has read so far; -1 where the system does not say.
long long bytes_llegits() {
#ifndef _WIN32
    std::ifstream io("/proc/self/io");
    std::string camp;
    long long valor = 0;
    while (io >> camp >> valor) {
        if (camp == "rchar:") return valor;
    }
#endif
    return -1;
}

struct Confirmats {
    std::vector<ComprovacioCandidat> respostes;
    std::vector<int> obertures;  // reads started, by the comparison or by a whole check
    int completes = 0;
    long long bytes = -1;
};

// One subgroup confirmed by comparison; `canviats` changed while they were read.
Confirmats confirmar_fitxers(const std::vector<QString>& rutes, const std::set<std::size_t>& canviats = {}) {
    const std::size_t n = rutes.size();
    std::vector<std::atomic<int>> obertures(n);
    std::atomic<int> completes{0};
    Confirmats r;
    r.respostes.resize(n);
    ConfirmacioDuplicats c;
    c.ordre = OrdreConfirmacio::Subgrups;
    c.fils = 4;
    c.primera = [](std::size_t) { return ComprovacioCandidat{EstatComprovacio::Clau, u"k"_s}; };
    c.completa = [&](std::size_t i) -> ComprovacioCandidat {
        ++obertures[i];
        ++completes;
        if (canviats.contains(i)) return {EstatComprovacio::Error, {}};
        return {EstatComprovacio::Clau, *sha256_fitxer(rutes[i])};
    };
    ComparacioSubgrup comparacio;
    comparacio.ruta = [&](std::size_t i) {
        ++obertures[i];
        return rutes[i];
    };
    comparacio.abans = [](std::size_t) { return std::optional<ComprovacioCandidat>{}; };
    comparacio.despres = [&](std::size_t i) { return !canviats.contains(i); };
    c.comparacio = comparacio;
    c.en_primera = [](std::size_t, const ComprovacioCandidat&, bool) { return true; };
    c.en_completa = [&](std::size_t i, const ComprovacioCandidat& s) {
        r.respostes[i] = s;
        return true;
    };
    std::vector<CandidatDuplicat> candidats;
    for (const QString& ruta : rutes) candidats.push_back({ruta.toStdString(), MIDA_PROVA});
    const long long abans = bytes_llegits();
    EXPECT_TRUE(confirmar_duplicats(candidats, c));
    if (abans >= 0) r.bytes = bytes_llegits() - abans;
    for (const auto& o : obertures) r.obertures.push_back(o.load());
    r.completes = completes.load();
    return r;
}

void comparar_respostes(const std::vector<ComprovacioCandidat>& obtingudes,
                        const std::vector<ComprovacioCandidat>& esperades) {
    ASSERT_EQ(obtingudes.size(), esperades.size());
    for (std::size_t i = 0; i < esperades.size(); ++i) {
        EXPECT_EQ(obtingudes[i].estat, esperades[i].estat) << "fitxer " << i;
        EXPECT_EQ(obtingudes[i].clau, esperades[i].clau) << "fitxer " << i;
    }
}

// A container, `taskset` or a Windows job leaves the program fewer processors than the
// machine has: the walkers and the whole hashes are sized by those.
TEST(FilsPerDefecte, ElsDonenElsProcessadorsQueElProcesPotFerServir) {
    const auto fils = [] { return std::pair(fils_recorregut(0), fils_confirmacio(0)); };
    EXPECT_EQ(proves::amb_processadors(1, fils), std::pair(8, 1));
    if (plataforma::processadors_disponibles() > 3) {
        EXPECT_EQ(proves::amb_processadors(3, fils), std::pair(12, 3));
    }
}

// Files that leave the hashed first file are compared among themselves from the block where
// they left it, and one that leaves alone is read no further: no file is read again whole,
// and each group's hash is its copies' own, wherever they differ.
TEST(ConfirmarPerComparacio, ElsQueSurtenJuntsEsComparenEntreEllsIUnDeSolNoEsLlegeixMes) {
    constexpr qsizetype BLOC = 256 * 1024;
    struct Cas {
        const char* nom;
        std::vector<FitxerProva> fitxers;
    };
    const std::vector<Cas> casos = {
        {"un de diferent al mig", {{'a'}, {'b', 600'000}}},
        {"dos iguals entre ells", {{'a'}, {'b', 600'000}, {'b', 600'000}}},
        {"tres diferents, dos en un bloc", {{'a'}, {'b', 600'000}, {'c', 700'000}}},
        {"surten a blocs diferents", {{'a'}, {'b', 300'000}, {'c', 600'000}, {'c', 600'000}}},
        {"dos grups dels que surten",
         {{'a'}, {'b', 600'000}, {'c', 600'000}, {'b', 600'000}, {'c', 600'000}}},
        {"el primer amb còpies", {{'a'}, {'a'}, {'b', 600'000}}},
        {"a l'últim byte", {{'a'}, {'z', MIDA_PROVA - 1}, {'z', MIDA_PROVA - 1}, {'y', MIDA_PROVA - 1}}},
        {"al primer bloc", {{'a'}, {'y', 10}, {'y', 10}}},
        {"a la vora d'un bloc",
         {{'a'}, {'b', 2 * BLOC - 1}, {'b', 2 * BLOC - 1}, {'c', 2 * BLOC}, {'c', 2 * BLOC}}},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        ArbreComparacio arbre(cas.fitxers);
        const Confirmats r = confirmar_fitxers(arbre.rutes());
        comparar_respostes(r.respostes, arbre.esperat({}));
        EXPECT_EQ(r.completes, 0);
        // What one file reads twice is at most the rest of one block: only those that left
        // the first beside a copy read it.
        long long amb_copia = 0;
        const auto esperat = arbre.esperat({});
        for (std::size_t i = 1; i < esperat.size(); ++i)
            amb_copia += esperat[i].estat == EstatComprovacio::Clau;
        if (r.bytes >= 0) {
            EXPECT_LE(r.bytes, MIDA_PROVA * static_cast<long long>(cas.fitxers.size()) + amb_copia * BLOC);
        }
        if (cas.fitxers.size() == 2) {
            EXPECT_EQ(r.obertures, (std::vector<int>{1, 1}));
        }
    }
}

// More files than are read at once: copies that leave the first in different batches, or
// both in a later one (where the first is no longer hashed), still find each other.
TEST(ConfirmarPerComparacio, ElsQueSurtenEnLotsDiferentsEsTrobenIgualment) {
    for (const std::vector<std::size_t>& bs :
         {std::vector<std::size_t>{3, 40}, std::vector<std::size_t>{35, 40}}) {
        std::vector<FitxerProva> fitxers(42, FitxerProva{'a'});
        for (const std::size_t i : bs) fitxers[i] = {'b', 600'000};
        fitxers[41] = {'c', 600'000};
        ArbreComparacio arbre(fitxers);
        const Confirmats r = confirmar_fitxers(arbre.rutes());
        comparar_respostes(r.respostes, arbre.esperat({}));
        EXPECT_EQ(r.completes, 0);
    }
}

// A file that changed while it was read proves nothing and is an error, whether it is the
// first, one that left alone or the first of those that left together; the others still get
// their answers.
TEST(ConfirmarPerComparacio, UnFitxerQueCanviaMentreEsLlegeixEsUnError) {
    struct Cas {
        const char* nom;
        std::vector<FitxerProva> fitxers;
        std::set<std::size_t> canviats;
    };
    const std::vector<Cas> casos = {
        {"el que surt sol", {{'a'}, {'b', 600'000}}, {1}},
        {"el primer dels que surten", {{'a'}, {'b', 600'000}, {'b', 600'000}}, {1}},
        {"un dels que surten", {{'a'}, {'b', 600'000}, {'b', 600'000}, {'b', 600'000}}, {2}},
        {"el primer del subgrup", {{'a'}, {'a'}, {'b', 600'000}, {'a'}}, {0}},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        ArbreComparacio arbre(cas.fitxers);
        const Confirmats r = confirmar_fitxers(arbre.rutes(), cas.canviats);
        comparar_respostes(r.respostes, arbre.esperat(cas.canviats));
    }
}

}  // namespace
}  // namespace vardel
