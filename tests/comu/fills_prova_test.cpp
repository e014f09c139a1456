#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "suport/fills.h"

// The harness of two running copies judges a child by its own report and its exit code: an
// output lost on its way here neither fails a child that passed nor passes one that did not.
namespace vardel {
namespace {

void perdre_la_sortida() {
    std::fflush(stdout);
#ifdef _WIN32
    (void)std::freopen("NUL", "w", stdout);
#else
    (void)std::freopen("/dev/null", "w", stdout);
#endif
}

// The children: what each one does once it is let go.
TEST(FillProva, DISABLED_SuperaSenseSortida) {
    proves::esperar_senyal();
    perdre_la_sortida();
    SUCCEED();
}

TEST(FillProva, DISABLED_FallaIDiuQueSupera) {
    proves::esperar_senyal();
    std::printf("[  PASSED  ] 1 test.\n");
    perdre_la_sortida();
    ADD_FAILURE() << "fallada del fill";
}

TEST(FillProva, DISABLED_AcabaAMigSenseDirRes) {
    proves::esperar_senyal();
    std::printf("[  PASSED  ] 1 test.\n");
    std::fflush(stdout);
    std::_Exit(0);
}

TEST(FillsProva, ElFillEsJutjaPelSeuInformeINoPerLaSortida) {
    struct Cas {
        const char* prova;
        bool superada;
        const char* veredicte;  // how it begins, and what it says after that
        const char* detall;
    };
    const Cas casos[] = {
        {"FillProva.DISABLED_SuperaSenseSortida", true, "", ""},
        {"FillProva.DISABLED_FallaIDiuQueSupera", false, "ha fallat:", "fallada del fill"},
        {"FillProva.DISABLED_AcabaAMigSenseDirRes", false, "no ha deixat cap informe", ""},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.prova);
        proves::FillsProva fill(QString::fromUtf8(cas.prova), 1);
        ASSERT_TRUE(fill.a_punt()) << fill.sortida();
        fill.comencar();
        EXPECT_EQ(fill.acabar(), cas.superada) << fill.sortida();
        const QString veredicte = fill.veredicte(0);
        EXPECT_TRUE(cas.superada ? veredicte.isEmpty() : veredicte.startsWith(QString::fromUtf8(cas.veredicte)))
            << veredicte.toStdString();
        EXPECT_TRUE(veredicte.contains(QString::fromUtf8(cas.detall))) << veredicte.toStdString();
    }
}

}  // namespace
}  // namespace vardel
