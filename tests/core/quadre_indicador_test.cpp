#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <cmath>
#include <vector>

#include "comu/estils.h"
#include "core/com_funciona.h"
#include "core/obridors.h"
#include "core/quadre_indicador.h"
#include "core/quadre_regles.h"
#include "core/quadre_temporitzadors.h"

namespace vardel {
namespace {

TEST(QuadreIndicador, ColorsPelsLlindarsDeCadaMode) {
    const QString verd = QStringLiteral("#62d394"), taronja = QStringLiteral("#f0a63b"),
                  vermell = QStringLiteral("#ff6666"), gris = QStringLiteral("#6d7785");
    struct Cas {
        const char* mode;
        std::optional<double> valor;
        QString color;
    };
    const std::vector<Cas> casos{
        {"high_bad", 79.9, verd},     {"high_bad", 80, taronja},        {"high_bad", 91.9, taronja},
        {"high_bad", 92, vermell},    {"high_bad", std::nullopt, gris}, {"qualsevol", 85, taronja},
        {"battery", 7, vermell},      {"battery", 7.5, taronja},        {"battery", 20, taronja},
        {"battery", 20.5, verd},      {"battery", 0, vermell},          {"battery", std::nullopt, gris},
        {"temperature", 84.9, verd},  {"temperature", 85, taronja},     {"temperature", 94.9, taronja},
        {"temperature", 95, vermell}, {"temperature", 104.3, vermell},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(std::string(cas.mode) + " " + (cas.valor ? std::to_string(*cas.valor) : "cap"));
        EXPECT_EQ(color_indicador(QString::fromUtf8(cas.mode), cas.valor), cas.color);
    }
}

TEST(QuadreIndicador, ArcITextDelValor) {
    EXPECT_EQ(extensio_arc_indicador(100.0), 140.0);
    EXPECT_EQ(extensio_arc_indicador(150.0), 140.0);
    EXPECT_EQ(extensio_arc_indicador(50.0), 70.0);
    EXPECT_EQ(extensio_arc_indicador(-5.0), 0.0);
    EXPECT_EQ(extensio_arc_indicador(std::nullopt), 0.0);
    EXPECT_EQ(text_valor_indicador(150.0, QStringLiteral("%")), QStringLiteral("150%"));
    EXPECT_EQ(text_valor_indicador(71.4, QStringLiteral("°C")), QStringLiteral("71°C"));
    EXPECT_EQ(text_valor_indicador(44.6, QStringLiteral("%")), QStringLiteral("45%"));
    EXPECT_EQ(text_valor_indicador(std::nullopt, QStringLiteral("%")), QStringLiteral("—"));
}

// The painted gauge: the arc's colour shows where the full arc ends and is absent without a value.
TEST(QuadreIndicador, PintaLArcSencerIBuitSenseValor) {
    RellotgeVardel rellotge(nullptr, QStringLiteral("TEMPERATURA"), QStringLiteral("°C"),
                            QStringLiteral("temperature"));
    EXPECT_EQ(rellotge.size(), QSize(250, 175));
    auto pintar = [&] {
        QImage imatge(rellotge.size(), QImage::Format_RGB32);
        rellotge.render(&imatge);
        return imatge;
    };
    // On the ring's centre line, at 30° (near its right end) and 150° (near its left end).
    auto punt = [](double graus) {
        const double r = graus * 3.14159265358979 / 180.0;
        return QPoint(static_cast<int>(125 + 90 * std::cos(r)), static_cast<int>(124 - 86 * std::sin(r)));
    };
    const QPoint esquerra = punt(150), dreta = punt(30);
    rellotge.set(100.0, QStringLiteral("100.0 °C · prova"));
    auto ple = pintar();
    EXPECT_EQ(QColor(ple.pixel(esquerra)), QColor(QStringLiteral("#ff6666")));
    EXPECT_EQ(QColor(ple.pixel(dreta)), QColor(QStringLiteral("#ff6666")));
    rellotge.set(50.0);
    auto mig = pintar();
    EXPECT_EQ(QColor(mig.pixel(esquerra)), QColor(QStringLiteral("#303846")));
    EXPECT_EQ(QColor(mig.pixel(dreta)), QColor(QStringLiteral("#62d394")));
    EXPECT_EQ(rellotge.detail(), QString());
    rellotge.set();
    auto buit = pintar();
    EXPECT_EQ(QColor(buit.pixel(dreta)), QColor(QStringLiteral("#303846")));
    EXPECT_EQ(rellotge._color(rellotge.value()), QStringLiteral("#6d7785"));
}

TEST(QuadreIndicador, TargetaComencaComprovant) {
    QWidget pare;
    const auto targeta = _dash_status_card(&pare, QStringLiteral("XARXA"));
    ASSERT_TRUE(targeta.marc && targeta.valor && targeta.detall);
    EXPECT_EQ(targeta.valor->text(), QStringLiteral("COMPROVANT..."));
    EXPECT_TRUE(targeta.detall->text().isEmpty());
    EXPECT_EQ(targeta.valor->textFormat(), Qt::PlainText);
    EXPECT_EQ(targeta.detall->textFormat(), Qt::PlainText);
    EXPECT_EQ(targeta.marc->parentWidget(), &pare);
}

// The dashboard names its styles; each one paints the colour the dashboard always had.
TEST(QuadreIndicador, ElsEstilsDelQuadrePintenElsSeusColors) {
    struct Cas {
        const char* estil;
        QString nivell;
        const char* color;
    };
    const std::vector<Cas> casos{
        {"VeredicteTitol.TLabel", QString(), "#73a7ff"},
        {"VeredicteTitol.TLabel", nivell_veredicte_quadre(NivellQuadre::OK), "#62d394"},
        {"VeredicteTitol.TLabel", nivell_veredicte_quadre(NivellQuadre::INCOMPLET), "#73a7ff"},
        {"VeredicteTitol.TLabel", nivell_veredicte_quadre(NivellQuadre::VIGILAR), "#f0a63b"},
        {"VeredicteTitol.TLabel", nivell_veredicte_quadre(NivellQuadre::ATENCIO), "#ff7777"},
        {"TargetaQuadreValor.TLabel", QStringLiteral("OK"), "#62d394"},
        {"TargetaQuadreValor.TLabel", QStringLiteral("ATENCIO"), "#ff6666"},
        {"TargetaQuadreValor.TLabel", QStringLiteral("X"), "#73a7ff"},
        {"AvisMarca.TLabel", QStringLiteral("VIGILAR"), "#f0a63b"},
        {"AvisMarca.TLabel", QStringLiteral("ATENCIO"), "#ff7777"},
        {"AvisosMissatge.TLabel", QStringLiteral("OK"), "#62d394"},
        {"AvisosMissatge.TLabel", QStringLiteral("INFO"), "#73a7ff"},
        {"AvisosNota.TLabel", QString(), "#cdd6e1"},
        {"PasNumero.TLabel", QString(), "#62d394"},
    };
    QWidget pare;
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::string(cas.estil) + " " + cas.nivell.toStdString());
        QLabel* l = etiqueta_vardel(QStringLiteral("x"), QString::fromLatin1(cas.estil), &pare);
        if (!cas.nivell.isNull()) aplicar_nivell(l, cas.nivell);
        l->ensurePolished();
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(QLatin1StringView(cas.color)));
    }
}

TEST(QuadreTemporitzadors, EspaiatAmbRellotgeFals) {
    using namespace std::chrono_literals;
    TemporitzadorsQuadre t;
    TemporitzadorsQuadre::Instant ara{std::chrono::hours(10)};
    EXPECT_TRUE(t.iniciar_lent(true, ara));
    EXPECT_FALSE(t.iniciar_lent(true, ara));  // one at a time, even forced
    t.lent_rebut(ara + 20s);
    EXPECT_FALSE(t.iniciar_lent(false, ara + 79s));
    EXPECT_TRUE(t.iniciar_lent(false, ara + 80s));  // 60 s after the result, not the start
    t.lent_rebut(ara + 81s);
    EXPECT_TRUE(t.iniciar_lent(true, ara + 82s));  // forced ignores the spacing
    t.lent_rebut(ara + 83s);
    t.oblidar_lent();
    EXPECT_TRUE(t.iniciar_lent(false, ara + 84s));

    EXPECT_FALSE(t.temperatura_intentada());
    EXPECT_TRUE(t.iniciar_temperatura(false, ara));
    EXPECT_TRUE(t.temperatura_intentada());
    EXPECT_FALSE(t.iniciar_temperatura(true, ara + 30s));  // still running
    t.temperatura_rebuda(ara + 3s);
    EXPECT_FALSE(t.iniciar_temperatura(false, ara + 7999ms));
    EXPECT_TRUE(t.iniciar_temperatura(false, ara + 8s));
    t.temperatura_rebuda(ara + 9s);
    EXPECT_TRUE(t.iniciar_temperatura(true, ara + 9s));
}

TEST(QuadreTemporitzadors, ReintentDefender) {
    EXPECT_EQ(retard_reintent_defender(4500), std::chrono::milliseconds(4500));
    EXPECT_EQ(retard_reintent_defender(0), std::chrono::milliseconds(8000));
    EXPECT_EQ(retard_reintent_defender(300), std::chrono::milliseconds(500));
}

TEST(ComFunciona, VuitPassosIEscapTanca) {
    const auto& passos = passos_com_funciona_vardel();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(passos[static_cast<size_t>(i)].numero, i + 1);
    EXPECT_EQ(passos[2].titol, QStringLiteral("QUADRE DE COMANDAMENT"));
    EXPECT_EQ(passos[7].descripcio, QStringLiteral("Què s'ha vist, què s'ha fet i què ha canviat."));

    QWidget pare;
    obrir_com_funciona_vardel(&pare);
    obrir_com_funciona_vardel(&pare);
    auto finestres = pare.findChildren<QWidget*>(QStringLiteral("comFuncionaVardel"));
    ASSERT_EQ(finestres.size(), 2);
    for (auto* f : finestres) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Lurvia Vardel - Com funciona"));
        EXPECT_TRUE(f->isWindow());
    }
    auto* escapar = finestres[0]->findChild<QShortcut*>();
    ASSERT_TRUE(escapar);
    EXPECT_EQ(escapar->key(), QKeySequence(Qt::Key_Escape));
    Q_EMIT escapar->activated();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    finestres = pare.findChildren<QWidget*>(QStringLiteral("comFuncionaVardel"));
    ASSERT_EQ(finestres.size(), 1);  // each closes by itself
    QPushButton* tancar = nullptr;
    for (auto* b : finestres[0]->findChildren<QPushButton*>())
        if (b->text() == u"Tancar") tancar = b;
    ASSERT_TRUE(tancar);
    tancar->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pare.findChildren<QWidget*>(QStringLiteral("comFuncionaVardel")).isEmpty());
}

}  // namespace
}  // namespace vardel
