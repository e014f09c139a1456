#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>

#include "core/refresc_vardel_app.h"
#include "core/vardel_app.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport_sondes.h"

using namespace vardel;
using namespace vardel::proves;

namespace {}  // namespace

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
