#include <gtest/gtest.h>

#include <QWidget>
#include <functional>

#include "comu/obridors_per_nom.h"
#include "core/quadre_comandament.h"
#include "core/quadre_regles.h"
#include "core/suport_sondes.h"
#include "suport/falsos.h"

namespace vardel {
namespace {

using proves::lenta_bona;

TEST(QuadreRegles, MotiuRetallatA68) {
    EXPECT_EQ(retallar_motiu_quadre(QString(68, u'a')), QString(68, u'a'));
    EXPECT_EQ(retallar_motiu_quadre(QString(69, u'a')), QString(65, u'a') + QStringLiteral("..."));
    const QString setanta = QStringLiteral("LHM directe no disponible · ") + QString(42, u'x');
    ASSERT_EQ(setanta.size(), 70);
    EXPECT_EQ(retallar_motiu_quadre(setanta), setanta.left(65) + QStringLiteral("..."));
}

TEST(QuadreRegles, IndicadorDeTemperatura) {
    VistaLentaQuadre s;
    auto e = indicador_temperatura(s, false, false);
    EXPECT_EQ(e.indicador, (EstatIndicador{std::nullopt, QStringLiteral("pendent de comprovació")}));
    EXPECT_TRUE(e.boto_visible && e.boto_actiu);
    EXPECT_EQ(e.text_boto, QStringLiteral("TORNAR A LLEGIR"));

    e = indicador_temperatura(s, true, true);
    EXPECT_EQ(e.indicador.detall, QStringLiteral("comprovant sensor..."));
    EXPECT_FALSE(e.boto_actiu);
    EXPECT_EQ(e.text_boto, QStringLiteral("COMPROVANT SENSOR..."));

    // A failed reading: its reason, cut; the source when there is no error; a default.
    fusionar_temperatura(
        s, lectura_temperatura_quadre({std::nullopt, QStringLiteral("  ") + QString(70, u'r')}));
    EXPECT_EQ(s.temperature_error.size(), 72);
    EXPECT_EQ(indicador_temperatura(s, false, true).indicador.detall,
              QString(65, u'r') + QStringLiteral("..."));
    fusionar_temperatura(s, lectura_temperatura_quadre({std::nullopt, QString()}));
    EXPECT_EQ(s.temperature_error, QStringLiteral("sensor no llegit"));
    fusionar_temperatura(s, lectura_temperatura_quadre_fallada(QStringLiteral("bad_alloc")));
    EXPECT_EQ(indicador_temperatura(s, false, true).indicador.detall, QStringLiteral("bad_alloc"));
    s.temperature_error.clear();
    EXPECT_EQ(indicador_temperatura(s, false, true).indicador.detall,
              QStringLiteral("sensor directe no disponible"));

    fusionar_temperatura(s, lectura_temperatura_quadre({104.3, QStringLiteral("LHM directe · CPU Package")}));
    e = indicador_temperatura(s, true, true);
    EXPECT_EQ(e.indicador.valor, 100.0);
    EXPECT_EQ(e.indicador.detall, QStringLiteral("104.3 °C · LHM directe · CPU Package"));
    EXPECT_FALSE(e.boto_visible);
    EXPECT_TRUE(s.temperature_error.isEmpty());
    s.temperature_source.clear();
    EXPECT_EQ(indicador_temperatura(s, false, true).indicador.detall, QStringLiteral("104.3 °C · sensor"));

    // A slow snapshot merged later keeps the temperature.
    fusionar_lent(s, InstantaniaLenta{});
    EXPECT_EQ(s.temperature, 104.3);
}

TEST(QuadreRegles, IndicadorsVius) {
    InstantaniaViva v;
    EXPECT_EQ(indicador_disc(v), (EstatIndicador{std::nullopt, QStringLiteral("sense dades")}));
    EXPECT_EQ(indicador_bateria(v), (EstatIndicador{std::nullopt, QStringLiteral("sense dada de bateria")}));
    v.disk_percent = 61.5;
    v.disk_free = 1288490188800LL;
    EXPECT_EQ(indicador_disc(v), (EstatIndicador{61.5, QStringLiteral("1.2 TB lliures")}));
    v.battery = 55;
    EXPECT_EQ(indicador_bateria(v).detall, QStringLiteral("amb bateria"));
    v.plugged = true;
    EXPECT_EQ(indicador_bateria(v).detall, QStringLiteral("endollat"));

    int n = 0;
    for (double cpu : {90.0, 85.0, 99.0}) n = comptar_cpu_alta(n, cpu);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(comptar_cpu_alta(n, 84.9), 0);
    EXPECT_EQ(comptar_cpu_alta(4, std::nullopt), 0);
}

TEST(QuadreRegles, TargetaXarxa) {
    InstantaniaViva v;
    EXPECT_EQ(targeta_xarxa(v), (EstatTargeta{QStringLiteral("REVISAR"),
                                              QStringLiteral("No es veu cap interfície IPv4 activa."),
                                              QStringLiteral("VIGILAR")}));
    v.net_active = true;
    v.net_down = 3000;
    v.net_up = 0;
    EXPECT_EQ(targeta_xarxa(v),
              (EstatTargeta{QStringLiteral("CONNECTADA"),
                            QStringLiteral("↓ 2.9 KB/s   ↑ 0.0 B/s\nInterfície IPv4 activa."),
                            QStringLiteral("OK")}));
    // Interfaces that could not be read are no verdict on the connection.
    v.net_error = true;
    v.net_active = false;
    EXPECT_EQ(targeta_xarxa(v).nivell, QStringLiteral("INFO"));
    EXPECT_EQ(targeta_xarxa(v).valor, QStringLiteral("INCOMPLET"));
}

TEST(QuadreRegles, TargetesLentes) {
    struct Cas {
        const char* nom;
        std::function<void(VistaLentaQuadre&)> canvi;
        QString seguretat, windows, maquinari;  // value texts
    };
    const std::vector<Cas> casos{
        {"tot bo", [](VistaLentaQuadre&) {}, QStringLiteral("BÉ"), QStringLiteral("BÉ"),
         QStringLiteral("BÉ")},
        {"res llegit", [](VistaLentaQuadre& s) { s = VistaLentaQuadre{}; }, QStringLiteral("INCOMPLET"),
         QStringLiteral("INCOMPLET"), QStringLiteral("INCOMPLET")},
        {"temps real off", [](VistaLentaQuadre& s) { s.defender_state = QStringLiteral("realtime_off"); },
         QStringLiteral("ATENCIÓ"), QStringLiteral("BÉ"), QStringLiteral("BÉ")},
        {"tallafoc fals guanya al passiu",
         [](VistaLentaQuadre& s) {
             s.defender_state = QStringLiteral("PASSIVE");
             s.firewall = false;
         },
         QStringLiteral("ATENCIÓ"), QStringLiteral("BÉ"), QStringLiteral("BÉ")},
        {"passiu", [](VistaLentaQuadre& s) { s.defender_state = QStringLiteral("PASSIVE"); },
         QStringLiteral("VIGILAR"), QStringLiteral("BÉ"), QStringLiteral("BÉ")},
        {"bitlocker off",
         [](VistaLentaQuadre& s) { s.bitlocker = QStringLiteral("Protecció Off · FullyDecrypted · 0%"); },
         QStringLiteral("VIGILAR"), QStringLiteral("BÉ"), QStringLiteral("BÉ")},
        {"defender esperant",
         [](VistaLentaQuadre& s) {
             s.defender.reset();
             s.defender_state = QStringLiteral("STARTING");
         },
         QStringLiteral("INCOMPLET"), QStringLiteral("BÉ"), QStringLiteral("BÉ")},
        {"reinici pendent", [](VistaLentaQuadre& s) { s.pending_reboot = true; }, QStringLiteral("BÉ"),
         QStringLiteral("VIGILAR"), QStringLiteral("BÉ")},
        {"hora sense dada", [](VistaLentaQuadre& s) { s.time_sync.reset(); }, QStringLiteral("BÉ"),
         QStringLiteral("INCOMPLET"), QStringLiteral("BÉ")},
        {"hora dolenta amb reinici sense dada",
         [](VistaLentaQuadre& s) {
             s.time_sync = false;
             s.pending_reboot.reset();
         },
         QStringLiteral("BÉ"), QStringLiteral("VIGILAR"), QStringLiteral("BÉ")},
        {"disc no sa guanya als dispositius",
         [](VistaLentaQuadre& s) {
             s.disk_health = QStringLiteral("Warning, Unhealthy");
             s.device_errors = 2;
         },
         QStringLiteral("BÉ"), QStringLiteral("BÉ"), QStringLiteral("ATENCIÓ")},
        {"un altre antivirus",
         [](VistaLentaQuadre& s) {
             s.defender_state = QStringLiteral("OTHER_ANTIVIRUS");
             s.defender_detail = QStringLiteral("protegit per Kaspersky Standard");
         },
         QStringLiteral("BÉ"), QStringLiteral("BÉ"), QStringLiteral("BÉ")},
        {"disc en minuscules", [](VistaLentaQuadre& s) { s.disk_health = QStringLiteral(" healthy "); },
         QStringLiteral("BÉ"), QStringLiteral("BÉ"), QStringLiteral("BÉ")},
        {"dispositius amb error", [](VistaLentaQuadre& s) { s.device_errors = 3; }, QStringLiteral("BÉ"),
         QStringLiteral("BÉ"), QStringLiteral("VIGILAR")},
        {"dispositius sense dada", [](VistaLentaQuadre& s) { s.device_errors.reset(); }, QStringLiteral("BÉ"),
         QStringLiteral("BÉ"), QStringLiteral("INCOMPLET")},
        {"salut buida", [](VistaLentaQuadre& s) { s.disk_health = QString(); }, QStringLiteral("BÉ"),
         QStringLiteral("BÉ"), QStringLiteral("INCOMPLET")},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.nom);
        auto s = lenta_bona();
        cas.canvi(s);
        EXPECT_EQ(targeta_seguretat(s).valor, cas.seguretat);
        EXPECT_EQ(targeta_windows(s).valor, cas.windows);
        EXPECT_EQ(targeta_maquinari(s).valor, cas.maquinari);
    }
}

TEST(QuadreRegles, DetallsDeLesTargetes) {
    VistaLentaQuadre s;
    EXPECT_EQ(
        targeta_seguretat(s),
        (EstatTargeta{
            QStringLiteral("INCOMPLET"),
            QStringLiteral("Defender: sense dada\n  sense dada\nFirewall: sense dada\nBitLocker: sense dada"),
            QStringLiteral("INFO")}));
    EXPECT_EQ(targeta_windows(s).detall,
              QStringLiteral("Reinici pendent: sense dada\nHora sincronitzada: sense dada\n"
                             "Integritat: no es força cap SFC automàtic."));
    EXPECT_EQ(targeta_maquinari(s).detall,
              QStringLiteral("Salut disc: sense dada\nDispositius amb codi d'error: sense dada\n"
                             "Temperatura: sensor no exposat"));

    s.defender_state = QStringLiteral("STARTING");
    s.defender_detail = QStringLiteral("pendent de confirmar · Vardel ho tornarà a mirar");
    s.firewall = false;
    s.pending_reboot = true;
    s.time_sync = false;
    s.disk_health = QStringLiteral("Healthy");
    s.device_errors = 0;
    s.temperature = 61.25;
    EXPECT_EQ(targeta_seguretat(s).detall,
              QStringLiteral("Defender: COMPROVANT\n  pendent de confirmar · Vardel ho tornarà a mirar\n"
                             "Firewall: REVISAR\nBitLocker: sense dada"));
    EXPECT_EQ(targeta_windows(s).detall,
              QStringLiteral(
                  "Reinici pendent: Sí\nHora sincronitzada: No\nIntegritat: no es força cap SFC automàtic."));
    EXPECT_EQ(targeta_maquinari(s).detall,
              QStringLiteral("Salut disc: Healthy\nDispositius amb codi d'error: 0\nTemperatura: 61.2 °C"));
    s.defender_state = QStringLiteral("OTHER_ANTIVIRUS");
    s.defender_detail = QStringLiteral("protegit per Kaspersky Standard");
    EXPECT_TRUE(targeta_seguretat(s).detall.startsWith(
        QStringLiteral("Defender: ALTRE ANTIVIRUS\n  protegit per Kaspersky Standard\n")));
    // An empty health text is no reading.
    s.disk_health = QString();
    EXPECT_TRUE(targeta_maquinari(s).detall.startsWith(QStringLiteral("Salut disc: sense dada\n")));
    EXPECT_EQ(color_targeta_quadre(QStringLiteral("ATENCIO")), QStringLiteral("#ff6666"));
    EXPECT_EQ(color_targeta_quadre(QStringLiteral("X")), QStringLiteral("#73a7ff"));
}

TEST(QuadreRegles, CadaClauArribaAlSeuObridor) {
    const auto& taula = mapping_quadre_vardel();
    ASSERT_EQ(taula.size(), 14u);
    for (const auto& desti : taula) {
        SCOPED_TRACE(desti.clau.toStdString());
        EXPECT_TRUE(obridor_quadre_vardel(desti.clau).has_value());
        if (desti.clau == u"espai") continue;  // the main window's own method
        EXPECT_TRUE(obridor_per_nom(desti.obridor).has_value());
    }
    // Every key the evaluation can emit is in the table.
    for (const char* clau : {"maquinari", "processos", "espai", "bateria", "seguretat", "bitlocker_detall",
                             "reinici", "hora", "salut_disc", "dispositius", "xarxa"})
        EXPECT_TRUE(obridor_quadre_vardel(QString::fromLatin1(clau)).has_value()) << clau;
    EXPECT_FALSE(obridor_quadre_vardel(QStringLiteral("inexistent")).has_value());

    auto opcio = [&](const char* clau) {
        for (const auto& d : taula)
            if (d.clau == QLatin1StringView(clau)) return d.opcio;
        return false;
    };
    EXPECT_TRUE(opcio("reinici"));
    EXPECT_TRUE(opcio("bitlocker_detall"));
    EXPECT_FALSE(opcio("bitlocker"));
    EXPECT_FALSE(opcio("actualitzacions"));

    // Without the main window, `espai` fails with a text for the warning box.
    try {
        QWidget sense_app;
        (*obridor_quadre_vardel(QStringLiteral("espai")))(&sense_app);
        ADD_FAILURE() << "s'esperava una fallada";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "la finestra principal no és disponible");
    }
}

}  // namespace
}  // namespace vardel
