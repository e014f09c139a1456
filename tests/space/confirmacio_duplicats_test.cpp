#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "space/confirmacio_duplicats.h"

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

}  // namespace
}  // namespace vardel
