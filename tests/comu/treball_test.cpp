#include "comu/treball.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "comu/missatges.h"
#include "suport/dialegs.h"
#include "suport/espera.h"

namespace vardel {
namespace {

using proves::esperar_que;
using proves::esperar_treballs;

// Holds a worker until the test lets it go.
struct Porta {
    std::mutex m;
    std::condition_variable cv;
    bool oberta = false;
    void obrir() {
        {
            std::lock_guard l(m);
            oberta = true;
        }
        cv.notify_all();
    }
    void esperar() {
        std::unique_lock l(m);
        cv.wait(l, [this] { return oberta; });
    }
};

struct Pas {
    int n = 0;
};
using Progres = std::variant<QString, Pas>;

TEST(Treball, ResultatTipatIProgresEnOrdreAlFilDeLaFinestra) {
    QObject context;
    std::vector<QString> vist;
    std::optional<std::vector<int>> resultat;
    std::string nom_fil;
    Qt::HANDLE fil_gui = QThread::currentThreadId(), fil_fet = nullptr;
    iniciar_treball<std::vector<int>, Progres>(
        &context, QStringLiteral("VardelProvaTreball"), 100,
        [&nom_fil](CanalTreball<Progres>& canal) {
#if defined(__linux__)
            char nom[32] = {};
            pthread_getname_np(pthread_self(), nom, sizeof nom);
            nom_fil = nom;
#endif
            canal.progres(QStringLiteral("Llegint..."));
            std::vector<int> v;
            for (int i = 1; i <= 3; ++i) {
                v.push_back(i);
                canal.progres(Pas{i});
            }
            return v;
        },
        {[&](Progres p) {
             vist.push_back(p.index() == 0 ? std::get<0>(p) : QString::number(std::get<Pas>(p).n));
         },
         [&](std::vector<int> v) {
             resultat = std::move(v);
             fil_fet = QThread::currentThreadId();
         },
         [](const QString& e) { ADD_FAILURE() << e.toStdString(); }});
    ASSERT_TRUE(esperar_treballs());
    ASSERT_TRUE(resultat);
    EXPECT_EQ(*resultat, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(vist, (std::vector<QString>{QStringLiteral("Llegint..."), QStringLiteral("1"),
                                          QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(fil_fet, fil_gui);
#if defined(__linux__)
    EXPECT_EQ(nom_fil, "VardelProvaTreb");  // the kernel keeps 15 bytes
#endif
}

TEST(Treball, TotElQueLlancaEsUnTextDError) {
    QObject context;
    std::vector<QString> errors;
    const auto receptor =
        ReceptorTreball<int>{{}, [](int) { ADD_FAILURE(); }, [&](const QString& e) { errors.push_back(e); }};
    iniciar_treball<int>(
        &context, QString(), 100,
        [](CanalTreball<SenseProgres>&) -> int { throw std::runtime_error("disc perdut"); }, receptor);
    iniciar_treball<int>(
        &context, QString(), 100, [](CanalTreball<SenseProgres>&) -> int { throw 7; }, receptor);
    {
        // No thread to be had: the same path, never a window left waiting.
        SenseFilsNous sense_fils;
        iniciar_treball<int>(
            &context, QString(), 100, [](CanalTreball<SenseProgres>&) { return 1; }, receptor);
    }
    ASSERT_TRUE(esperar_treballs());
    // Each hand-off ends on its own: the order between them is not promised.
    ASSERT_EQ(errors.size(), 3u);
    const auto te = [&](const QString& t) { return std::count(errors.begin(), errors.end(), t) == 1; };
    EXPECT_TRUE(te(QStringLiteral("disc perdut")));
    EXPECT_TRUE(te(QStringLiteral("Error desconegut")));
    for (const QString& e : errors) EXPECT_FALSE(e.trimmed().isEmpty());
}

TEST(Treball, AturarConservaElParcialICancel_larNoLliuraRes) {
    QObject context;
    auto porta = std::make_shared<Porta>();
    auto feina = [porta](CanalTreball<Progres>& canal) {
        porta->esperar();
        int fets = 0;
        while (!canal.aturat() && fets < 1000000) ++fets;
        canal.progres(Pas{fets});
        return fets;
    };
    std::optional<int> parcial;
    Treball t =
        iniciar_treball<int, Progres>(&context, QString(), 100, feina, {{}, [&](int n) { parcial = n; }, {}});
    EXPECT_TRUE(t.en_curs());
    t.aturar();
    porta->obrir();
    ASSERT_TRUE(esperar_treballs());
    ASSERT_TRUE(parcial);
    EXPECT_LT(*parcial, 1000000);
    EXPECT_FALSE(t.en_curs());

    auto porta2 = std::make_shared<Porta>();
    bool res = false;
    Treball c = iniciar_treball<int, Progres>(
        &context, QString(), 100,
        [porta2](CanalTreball<Progres>& canal) {
            porta2->esperar();
            canal.progres(Pas{1});
            return canal.cancel_lat() ? -1 : 1;
        },
        {[&](Progres) { res = true; }, [&](int) { res = true; }, [&](const QString&) { res = true; }});
    c.cancel_lar();
    porta2->obrir();
    ASSERT_TRUE(esperar_treballs());
    EXPECT_FALSE(res);
    EXPECT_FALSE(c.en_curs());
}

TEST(Treball, UnResultatDespresDelContextEsDescarta) {
    auto context = std::make_unique<QObject>();
    auto porta = std::make_shared<Porta>();
    bool rebut = false;
    iniciar_treball<int>(context.get(), QString(), 100,
                         [porta](CanalTreball<SenseProgres>&) {
                             porta->esperar();
                             return 1;
                         },
                         {{}, [&](int) { rebut = true; }, [&](const QString&) { rebut = true; }});
    EXPECT_EQ(treballadors_vius(), 1);
    EXPECT_EQ(treballs_pendents(), 1);
    context.reset();
    EXPECT_EQ(treballs_pendents(), 0);
    porta->obrir();
    ASSERT_TRUE(esperar_treballs());
    EXPECT_EQ(treballadors_vius(), 0);
    EXPECT_FALSE(rebut);
}

TEST(Treball, EsperarTreballDonaElValorOResNoEnElLimit) {
    EXPECT_EQ(esperar_treball<int>(QStringLiteral("VardelProva"), 2000, [] { return 5; }), 5);
    EXPECT_THROW(esperar_treball<int>(QString(), 2000, []() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    auto porta = std::make_shared<Porta>();
    EXPECT_FALSE(esperar_treball<int>(QString(), 20, [porta] {
        porta->esperar();
        return 1;
    }));
    porta->obrir();
    ASSERT_TRUE(esperar_treballs());
}

TEST(Dialegs, ElGuioResponEnOrdreIRegistraCadaPeticio) {
    QWidget pare;
    proves::DialegsGuionats guio{true, false};
    missatge_info(&pare, QStringLiteral("Vardel"), QStringLiteral("<b>text</b>"));
    EXPECT_TRUE(pregunta_si_no(&pare, QStringLiteral("Vardel - Esborrar"), QStringLiteral("Continuar?")));
    EXPECT_FALSE(
        pregunta_si_no(nullptr, QStringLiteral("Vardel - Esborrar"), QStringLiteral("Segur?"), true));
    missatge_error(nullptr, QStringLiteral("Vardel"), QStringLiteral("fallada"));
    ASSERT_EQ(guio.size(), 4u);
    EXPECT_EQ(guio[0].tipus, TipusDialeg::Info);
    EXPECT_EQ(guio[0].pare, &pare);
    EXPECT_EQ(guio[0].text, QStringLiteral("<b>text</b>"));
    EXPECT_EQ(guio[1].tipus, TipusDialeg::Pregunta);
    EXPECT_EQ(guio[1].titol, QStringLiteral("Vardel - Esborrar"));
    EXPECT_EQ(guio[2].text, QStringLiteral("Segur?"));
    EXPECT_EQ(guio[3].tipus, TipusDialeg::Error);
}

TEST(Dialegs, UnaPreguntaSenseRespostaFallaIDiuQueNo) {
    bool si = true;
    EXPECT_NONFATAL_FAILURE(
        {
            proves::DialegsGuionats guio;
            si = pregunta_si_no(nullptr, QStringLiteral("Vardel"), QStringLiteral("Enviar a la paperera?"));
        },
        "Pregunta sense resposta guionada");
    EXPECT_FALSE(si);
}

}  // namespace
}  // namespace vardel
