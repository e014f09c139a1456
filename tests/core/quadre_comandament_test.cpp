#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <functional>

#include "comu/finestra_modul.h"
#include "core/obridors.h"
#include "core/quadre_indicador.h"
#include "core/quadre_temporitzadors.h"
#include "core/temperatura_cpu.h"
#include "plataforma/sistema_info.h"
#include "suport/dialegs.h"
#include "suport/espera.h"

namespace vardel {
using vardel::proves::esperar_que;

namespace {

using namespace plataforma;

// A machine with too little memory and disk, and a hot CPU.
class InfoCarregada : public SistemaInfo {
public:
    bool disponible() const override { return true; }
    LecturaSistema<TempsCpu> temps_cpu() const override {
        ++lectures_cpu;
        return {TempsCpu{100, 50}, {}};
    }
    mutable std::atomic<int> lectures_cpu{0};
    LecturaSistema<Memoria> memoria() const override { return {Memoria{100, 5, 95, 95.0}, {}}; }
    LecturaSistema<UsDisc> us_disc(const std::string&) const override {
        constexpr std::uint64_t gib = 1024ull * 1024 * 1024;
        return {UsDisc{100 * gib, 91 * gib, 9 * gib, 91.0}, {}};
    }
    LecturaSistema<std::optional<Bateria>> bateria() const override { return {std::optional<Bateria>{}, {}}; }
    LecturaSistema<ComptadorsXarxa> comptadors_xarxa() const override {
        return {ComptadorsXarxa{1000, 500, 0, 0}, {}};
    }
    LecturaSistema<std::vector<InterficieXarxa>> interficies() const override {
        InterficieXarxa eth;
        eth.nom = "eth0";
        eth.activa = true;
        eth.tipus = TipusInterficie::Ethernet;
        eth.ipv4 = {"192.168.1.5"};
        return {std::vector<InterficieXarxa>{eth}, {}};
    }
    LecturaSistema<std::vector<SensorTemperatura>> sensors_temperatura() const override {
        return {std::vector<SensorTemperatura>{{"coretemp", "Package id 0", 104.3, {}, {}}}, {}};
    }
};

QStringList textos_avisos(QWidget* quadre) {
    QStringList textos;
    for (auto* fila : quadre->findChildren<QFrame*>(QStringLiteral("filaAvis"))) {
        const auto etiquetes = fila->findChildren<QLabel*>();
        if (etiquetes.size() >= 2)
            textos << etiquetes[0]->text() + QStringLiteral(" | ") + etiquetes[1]->text();
    }
    return textos;
}

TEST(QuadreComandament, ObreLlegeixAvisaITanca) {
    _lhm_direct_reiniciar_estat();
    InfoCarregada info;
    Substitucio<SistemaInfo> s_info{info};
    QWidget pare;
    obrir_quadre_comandament_vardel(&pare);
    auto* quadre = pare.findChild<QWidget*>(QStringLiteral("quadreComandamentVardel"));
    ASSERT_TRUE(quadre);
    EXPECT_EQ(quadre->windowTitle(), QStringLiteral("Lurvia Vardel - Quadre de comandament"));
    EXPECT_TRUE(quadre->isWindow());

    RellotgeVardel* temperatura = nullptr;
    for (auto* r : quadre->findChildren<RellotgeVardel*>())
        if (r->title() == u"TEMPERATURA") temperatura = r;
    ASSERT_TRUE(temperatura);
    QPushButton* actualitzar = nullptr;
    for (auto* b : quadre->findChildren<QPushButton*>())
        if (b->text() == u"Actualitzar estat") actualitzar = b;
    ASSERT_TRUE(actualitzar);

    // Both workers answer: the temperature from the system's sensors, the slow facts empty.
    ASSERT_TRUE(
        esperar_que([&] { return temperatura->value().has_value() && actualitzar->isEnabled(); }, 3000));
    EXPECT_EQ(temperatura->value(), 100.0);
    EXPECT_EQ(temperatura->detail(), QStringLiteral("104.3 °C · sensor del sistema · Package id 0"));

    const QStringList esperats{
        QStringLiteral("● ATENCIÓ | Temperatura molt alta: 104 °C"),
        QStringLiteral("● VIGILAR | Memòria RAM molt carregada: 95%"),
        QStringLiteral("● ATENCIÓ | Queda poc espai a C: 9.0 GB lliures"),
    };
    EXPECT_EQ(textos_avisos(quadre), esperats);
    bool titular = false;
    for (auto* l : quadre->findChildren<QLabel*>())
        if (l->text() == u"ATENCIÓ · Hi ha alguna cosa que convé mirar.") titular = true;
    EXPECT_TRUE(titular);

    // The next tick finds the same alerts: the rows stay the same widgets.
    std::vector<QPointer<QFrame>> files;
    for (auto* f : quadre->findChildren<QFrame*>(QStringLiteral("filaAvis"))) files.emplace_back(f);
    ASSERT_EQ(files.size(), 3u);
    QPointer<QWidget> viu(quadre);
    QPushButton* tancar = nullptr;
    for (auto* b : quadre->findChildren<QPushButton*>())
        if (b->text() == u"Tancar") tancar = b;
    ASSERT_TRUE(tancar);
    // The live tick, brought forward instead of waited for.
    QTimer* tic = nullptr;
    for (auto* t : quadre->findChildren<QTimer*>())
        if (t->interval() == QUADRE_PERIODE_TICK.count()) tic = t;
    ASSERT_TRUE(tic);
    const int lectures = info.lectures_cpu.load();
    tic->setInterval(1);
    ASSERT_TRUE(esperar_que([&] { return info.lectures_cpu.load() > lectures; }, 3000));
    tic->setInterval(static_cast<int>(QUADRE_PERIODE_TICK.count()));
    for (const auto& f : files) EXPECT_FALSE(f.isNull());
    EXPECT_EQ(textos_avisos(quadre), esperats);

    // "ANAR-HI" on the space alert needs the main window; over any other parent the opener
    // fails and says so in a box over the dashboard, which stays open.
    std::vector<std::pair<QWidget*, QString>> caixes;
    {
        proves::DialegsGuionats dialegs;
        for (auto* fila : quadre->findChildren<QFrame*>(QStringLiteral("filaAvis"))) {
            const auto etiquetes = fila->findChildren<QLabel*>();
            if (etiquetes.size() >= 2 && etiquetes[1]->text().startsWith(u"Queda poc espai"))
                fila->findChild<QPushButton*>()->click();
        }
        for (const auto& v : dialegs.vistes())
            caixes.emplace_back(v.pare, v.titol + QStringLiteral(" | ") + v.text);
    }
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].first, quadre);
    EXPECT_EQ(
        caixes[0].second,
        QStringLiteral("Vardel | No s'ha pogut obrir el mòdul:\nla finestra principal no és disponible"));
    EXPECT_FALSE(viu.isNull());

    tancar->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viu.isNull());
    // A worker still running must not outlive the fakes it reads.
    ASSERT_TRUE(proves::esperar_treballs());
}

// The same machine, whose system drive can be given room while a box is open.
class InfoAmbDiscVariable : public InfoCarregada {
public:
    std::atomic<bool> disc_be{false};
    LecturaSistema<UsDisc> us_disc(const std::string& arrel) const override {
        constexpr std::uint64_t gib = 1024ull * 1024 * 1024;
        if (disc_be) return {UsDisc{1000 * gib, 100 * gib, 900 * gib, 10.0}, {}};
        return InfoCarregada::us_disc(arrel);
    }
};

std::vector<QFrame*> files_visibles(QWidget* quadre) {
    std::vector<QFrame*> files;
    for (auto* f : quadre->findChildren<QFrame*>(QStringLiteral("filaAvis")))
        if (!f->isHidden()) files.push_back(f);
    return files;
}

TEST(QuadreComandament, UnaFilaNoEsDestrueixMentreElSeuClicCorre) {
    _lhm_direct_reiniciar_estat();
    InfoAmbDiscVariable info;
    Substitucio<SistemaInfo> s_info{info};
    QWidget pare;
    obrir_quadre_comandament_vardel(&pare);
    auto* quadre = pare.findChild<QWidget*>(QStringLiteral("quadreComandamentVardel"));
    ASSERT_TRUE(quadre);
    ASSERT_TRUE(esperar_que([&] { return files_visibles(quadre).size() == 3; }, 3000));
    QPointer<QFrame> fila = files_visibles(quadre).back();
    ASSERT_TRUE(fila->findChildren<QLabel*>()[1]->text().startsWith(u"Queda poc espai"));
    QPointer<QPushButton> boto = fila->findChild<QPushButton*>();
    ASSERT_TRUE(boto);
    QTimer* tic = nullptr;
    for (auto* t : quadre->findChildren<QTimer*>())
        if (t->interval() == QUADRE_PERIODE_TICK.count()) tic = t;
    ASSERT_TRUE(tic);

    // The space row's module fails over this parent and says so in a box; while the box is
    // open the drive gets room and a tick takes the space alert away.
    bool reconstruida = false;
    bool viva_dins_del_clic = false;
    int caixes = 0;
    {
        SubstitucioDialegs dialegs([&](const PeticioDialeg&) {
            ++caixes;
            info.disc_be = true;
            tic->setInterval(1);
            // The loop turns here as a modal box's would, deferred deletes included.
            reconstruida = esperar_que([&] { return files_visibles(quadre).size() == 2; }, 3000);
            viva_dins_del_clic = !fila.isNull() && !boto.isNull();
            return false;
        });
        boto->click();
    }
    tic->setInterval(static_cast<int>(QUADRE_PERIODE_TICK.count()));
    EXPECT_EQ(caixes, 1);
    EXPECT_TRUE(reconstruida);
    EXPECT_TRUE(viva_dins_del_clic);
    // Once the click has returned and the loop turns, the row is gone.
    EXPECT_TRUE(esperar_que([&] { return fila.isNull(); }, 3000));
    ASSERT_EQ(files_visibles(quadre).size(), 2u);
    EXPECT_FALSE(textos_avisos(quadre).join(u'\n').contains(u"Queda poc espai"));

    QPointer<QWidget> viu(quadre);
    quadre->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viu.isNull());
    ASSERT_TRUE(proves::esperar_treballs());
}

}  // namespace
}  // namespace vardel
