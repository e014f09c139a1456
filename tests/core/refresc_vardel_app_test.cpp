#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/refresc_vardel_app.h"
#include "core/vardel_app.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport_sondes.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

// A gate a worker waits at until the test opens it.
class Porta {
public:
    // A test that stops early still lets its worker go before the gate is gone.
    ~Porta() {
        obrir();
        std::unique_lock<std::mutex> bloc(mutex_);
        cv_.wait(bloc, [this] { return esperant_ == 0; });
    }
    void esperar() {
        std::unique_lock<std::mutex> bloc(mutex_);
        ++esperant_;
        cv_.wait(bloc, [this] { return oberta_; });
        --esperant_;
        cv_.notify_all();
    }
    void obrir() {
        {
            const std::lock_guard<std::mutex> bloc(mutex_);
            oberta_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int esperant_ = 0;
    bool oberta_ = false;
};

}  // namespace

TEST(RefrescVardelApp, UnaLecturaQueNoAcabaNoBloquejaCallada) {
    DialegsGuionats dialegs;
    RellotgeFals rellotge;
    SubstitucioRellotge s(rellotge);
    VardelApp app(false);
    Porta primera;
    Porta estat_rapid;
    std::atomic<int> lectures{0};
    std::atomic<int> estats{0};
    auto* refresc = new RefrescVardelApp(
        &app,
        [&] {
            const int n = ++lectures;
            if (n == 1) primera.esperar();
            DadesRefresc d;
            d.cpu = TextTargetaRefresc{QString::number(n * 11) + QStringLiteral(" %"), QString()};
            d.unitats = std::vector<DadesUnitatVardel>{};
            return d;
        },
        [&] {
            if (++estats == 1) estat_rapid.esperar();
            return EstatRapidPrincipal{};
        });

    // The first reading hangs: a press within its time says so and reads nothing more.
    app.actualitzar_tot();
    ASSERT_TRUE(esperar_que([&] { return lectures == 1; }, 15000));
    app.actualitzar_tot();
    EXPECT_EQ(app.lbl_actualitzat->text(), TEXT_LECTURA_EN_CURS);
    EXPECT_TRUE(refresc->llegint());
    EXPECT_EQ(lectures, 1);

    // Past its time the next press drops it and reads again.
    rellotge.avancar(31);
    app.actualitzar_tot();
    EXPECT_EQ(app.lbl_actualitzat->text(), TEXT_LECTURA_ABANDONADA);
    ASSERT_TRUE(esperar_que([&] { return app.cpu_card.value->text() == u"22 %"; }, 15000));
    EXPECT_TRUE(app.lbl_actualitzat->text().startsWith(QStringLiteral("Última lectura: ")));

    // The quick status it started hangs too: the next refresh paints and says so on the
    // summary line instead of starting another.
    ASSERT_TRUE(esperar_que([&] { return estats == 1; }, 15000));
    app.actualitzar_tot();
    ASSERT_TRUE(esperar_que([&] { return app.cpu_card.value->text() == u"33 %"; }, 15000));
    EXPECT_EQ(app.lbl_quick_summary->text(), TEXT_ESTAT_RAPID_EN_CURS);
    EXPECT_EQ(estats, 1);

    // The dropped reading's late result is never painted.
    primera.obrir();
    estat_rapid.obrir();
    ASSERT_TRUE(esperar_treballs());
    EXPECT_EQ(app.cpu_card.value->text(), u"33 %");
    EXPECT_EQ(app.lbl_quick_summary->text(), u"ESTAT VARDEL: 0 BÉ · 0 VIGILAR · 0 ATENCIÓ · 8 INCOMPLET");
    EXPECT_TRUE(dialegs.empty());
}

TEST(RefrescVardelApp, PintaIDespresEstatRapid) {
    DialegsGuionats dialegs;
    const auto errors = [&] {
        std::vector<QString> e;
        for (const auto& v : dialegs.vistes())
            if (v.tipus == TipusDialeg::Error) e.push_back(v.titol + u'|' + v.text);
        return e;
    };
    VardelApp app(false);
    DadesRefresc d;
    d.cpu = TextTargetaRefresc{QStringLiteral("12 %"), QStringLiteral("8 processadors lògics")};
    d.xarxa = QStringLiteral("No disponible");
    d.unitats = std::vector<DadesUnitatVardel>{};
    EstatRapidPrincipal e;
    e.security = {QStringLiteral("ATENCIÓ"), QStringLiteral("Defender: x · Firewall REVISAR"),
                  NivellEstat::ATENCIO};
    auto* refresc = new RefrescVardelApp(
        &app, [&] { return d; }, [&] { return e; });
    bool rebut = false;
    QObject::connect(refresc->estat_rapid(), &TreballadorEstatRapid::estat_rebut, refresc,
                     [&](const EstatRapidPrincipal&) { rebut = true; });
    app.actualitzar_tot();
    ASSERT_TRUE(esperar_que([&] { return rebut; }, 3000));
    EXPECT_EQ(app.cpu_card.value->text(), u"12 %");
    EXPECT_EQ(app.lbl_xarxa->text(), u"Xarxa: No disponible");
    EXPECT_TRUE(app.lbl_actualitzat->text().startsWith(QStringLiteral("Última lectura: ")));
    EXPECT_EQ(app.quick_cards.at(QStringLiteral("security")).level, u"ATENCIO");
    EXPECT_EQ(app.quick_cards.at(QStringLiteral("battery")).value->text(), u"—");
    EXPECT_TRUE(errors().empty());

    // A failed step: its box, and no quick status.
    d.error = QStringLiteral("la memòria no es pot llegir");
    rebut = false;
    app.actualitzar_tot();
    ASSERT_TRUE(esperar_que([&] { return !errors().empty(); }, 3000));
    EXPECT_EQ(errors().back(),
              u"Vardel|S'ha produït un error durant la lectura:\n\nla memòria no es pot llegir");
    ASSERT_TRUE(esperar_treballs());
    EXPECT_FALSE(rebut);

    // Without the information facility: its box only.
    d = DadesRefresc{};
    d.facilitat = false;
    app.actualitzar_tot();
    ASSERT_TRUE(esperar_que([&] { return errors().size() == 2; }, 3000));
    EXPECT_TRUE(errors().back().startsWith(QStringLiteral("Vardel - Falta la informació del sistema|")));
}

TEST(RefrescVardelApp, EstatRapidFallatEsVuitIncomplets) {
    DialegsGuionats dialegs;
    VardelApp app(false);
    DadesRefresc d;
    d.unitats = std::vector<DadesUnitatVardel>{};
    auto* refresc = new RefrescVardelApp(
        &app, [&] { return d; },
        []() -> EstatRapidPrincipal { throw std::runtime_error("sense PowerShell"); });
    bool rebut = false;
    QObject::connect(refresc->estat_rapid(), &TreballadorEstatRapid::estat_rebut, refresc,
                     [&](const EstatRapidPrincipal&) { rebut = true; });
    app.actualitzar_tot();
    ASSERT_TRUE(esperar_que([&] { return rebut; }, 3000));
    for (const QString& clau : GRUPS_ESTAT_RAPID) {
        const TargetaRapida& t = app.quick_cards.at(clau);
        EXPECT_EQ(t.value->text(), u"INCOMPLET") << clau.toStdString();
        EXPECT_EQ(t.detail->text(), u"no s'ha pogut llegir") << clau.toStdString();
        EXPECT_EQ(t.level, u"INFO") << clau.toStdString();
    }
    EXPECT_EQ(app.lbl_quick_summary->text(), u"ESTAT VARDEL: 0 BÉ · 0 VIGILAR · 0 ATENCIÓ · 8 INCOMPLET");
}
