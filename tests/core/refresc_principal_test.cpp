#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "core/refresc_estat_rapid.h"
#include "core/refresc_principal.h"
#include "suport/espera.h"
#include "suport_sondes.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

plataforma::ProcesInfo proces(std::uint32_t pid, const std::string& nom, std::optional<std::uint64_t> ram) {
    plataforma::ProcesInfo p;
    p.pid = pid;
    p.nom = nom;
    p.memoria_resident = ram;
    return p;
}

plataforma::Particio particio(const std::string& arrel, const std::string& fs,
                              std::vector<std::string> opcions = {}) {
    return plataforma::Particio{arrel, arrel, fs, std::move(opcions)};
}

// A gate a worker waits at until the test opens it.
class Porta {
public:
    // A test that stops early still lets its worker go before the gate is gone.
    ~Porta() {
        obrir();
        std::unique_lock<std::mutex> bloc(mutex_);
        cv_.wait(bloc, [this] { return esperant_ == 0; });
    }
    void esperar() const {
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
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    mutable int esperant_ = 0;
    bool oberta_ = false;
};

// E:\ hangs (a card reader that does not answer) until the gate opens.
class InfoAmbUnitatPenjada : public SistemaInfoFals {
public:
    plataforma::LecturaSistema<plataforma::UsDisc> us_disc(const std::string& arrel) const override {
        if (arrel == "E:\\") {
            ++crides_e;
            porta.esperar();
        }
        return SistemaInfoFals::us_disc(arrel);
    }
    Porta porta;
    mutable std::atomic<int> crides_e{0};
};

}  // namespace

TEST(Refresc, UnaUnitatQueNoRespon) {
    EntornFals entorn;
    entorn.variables["SystemDrive"] = "E:";
    InfoAmbUnitatPenjada info;
    RellotgeFals rellotge;
    plataforma::Substitucio<plataforma::Entorn> s1(entorn);
    plataforma::Substitucio<plataforma::SistemaInfo> s2(info);
    SubstitucioRellotge s3(rellotge);
    info.parts = {particio("C:\\", "NTFS", {"fixed"}), particio("E:\\", "FAT32", {"removable"})};
    info.ifs = std::vector<plataforma::InterficieXarxa>{};

    // The refresh ends: the hung drive has its card, which says so, and so does the system
    // drive's card, here the same drive.
    DadesRefresc d = llegir_dades_refresc(std::chrono::milliseconds(0), std::chrono::milliseconds(1500));
    EXPECT_FALSE(d.error.has_value());
    ASSERT_EQ(d.unitats->size(), 2u);
    EXPECT_FALSE(d.unitats->at(0).no_respon);
    EXPECT_EQ(d.unitats->at(0).total, 500.0 * GIB);
    const DadesUnitatVardel& e = d.unitats->at(1);
    EXPECT_EQ(e.punt_muntatge, u"E:\\");
    EXPECT_TRUE(e.no_respon);
    EXPECT_FALSE(e.total.has_value());
    EXPECT_EQ(text_us_unitat_vardel(e), u"La unitat no respon.");
    EXPECT_EQ(estat_espai_unitat_vardel(e.lliure, e.total, e.percentatge).second, u"SENSE DADES");
    EXPECT_EQ(d.disc->valor, u"—");
    EXPECT_EQ(d.disc->detall, u"La unitat no respon.");
    EXPECT_EQ(info.crides_e.load(), 1);

    // While its call is still hung the drive is not asked again.
    d = llegir_dades_refresc(std::chrono::milliseconds(0), std::chrono::milliseconds(1500));
    EXPECT_TRUE(d.unitats->at(1).no_respon);
    EXPECT_EQ(info.crides_e.load(), 1);

    // Once it answers (its late answer read by nobody) the next refresh reads it.
    info.porta.obrir();
    ASSERT_TRUE(esperar_treballs());
    d = llegir_dades_refresc(std::chrono::milliseconds(0), std::chrono::milliseconds(1500));
    EXPECT_FALSE(d.unitats->at(1).no_respon);
    EXPECT_EQ(d.unitats->at(1).total, 500.0 * GIB);
    EXPECT_EQ(d.disc->valor, u"40 %");
    EXPECT_EQ(info.crides_e.load(), 3);
}

TEST(RefrescProcessos, OrdreIEmpats) {
    std::vector<plataforma::ProcesInfo> llista;
    for (std::uint32_t i = 0; i < 40; ++i)
        llista.push_back(proces(100 + i, "p" + std::to_string(i), 1000 + i));
    llista.push_back(proces(7, "", std::nullopt));
    llista.push_back(proces(8, "a.exe", 5000000));
    llista.push_back(proces(9, "b.exe", 5000000));
    llista.push_back(proces(10, "c.exe", 5000000));
    const auto files = processos_mes_memoria(llista);
    ASSERT_EQ(files.size(), 30u);
    EXPECT_EQ(files[0].nom, u"a.exe");
    EXPECT_EQ(files[1].nom, u"b.exe");
    EXPECT_EQ(files[2].nom, u"c.exe");
    EXPECT_EQ(files[3].pid, 139);
    EXPECT_EQ(files[29].pid, 113);

    const auto poques = processos_mes_memoria({proces(1, "", std::nullopt), proces(2, "x", 10)});
    ASSERT_EQ(poques.size(), 2u);
    EXPECT_EQ(poques[1].nom, u"Sense nom");
    EXPECT_FALSE(poques[1].ram.has_value());
}

TEST(RefrescUnitats, Filtre) {
    const std::vector<plataforma::Particio> llista{
        particio("C:\\", "NTFS", {"rw", "fixed"}), particio("D:\\", "CDFS", {"ro", "CDROM"}),
        particio("E:\\", "", {"removable"}), particio("C:\\", "NTFS", {"rw", "fixed"}),
        particio("F:\\", "exFAT", {"rw", "removable"})};
    auto w = particions_amb_targeta(llista, true);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].punt_muntatge, "C:\\");
    EXPECT_EQ(w[1].punt_muntatge, "F:\\");
    // Elsewhere only the repeats go.
    EXPECT_EQ(particions_amb_targeta(llista, false).size(), 4u);
}

TEST(RefrescXarxa, Text) {
    using T = plataforma::TipusInterficie;
    const std::vector<plataforma::InterficieXarxa> ifs{
        interficie("Ethernet", true, T::Ethernet, {}), interficie("Wi-Fi", true, T::Wifi, {"10.0.0.2"}),
        interficie("Loopback", true, T::Bucle, {"127.0.0.1"}), interficie("Teredo", true, T::Tunel, {}),
        interficie("Bluetooth", false, T::Altre, {})};
    EXPECT_EQ(text_xarxa_refresc(ifs, plataforma::ComptadorsXarxa{1536, 2048, 0, 0}),
              QStringLiteral("2 adaptador(s) actiu(s) · ↓ 1.5 KB  ↑ 2.0 KB"));
    EXPECT_EQ(text_xarxa_refresc(std::nullopt, plataforma::ComptadorsXarxa{0, 0, 0, 0}),
              QStringLiteral("↓ 0.0 B  ↑ 0.0 B"));
    EXPECT_EQ(text_xarxa_refresc(std::vector<plataforma::InterficieXarxa>{}, std::nullopt), u"No disponible");
}

TEST(Refresc, DadesDeLaFacilitat) {
    EntornFals entorn;
    entorn.variables["SystemDrive"] = "C:";
    SistemaInfoFals info;
    RellotgeFals rellotge;
    plataforma::Substitucio<plataforma::Entorn> s1(entorn);
    plataforma::Substitucio<plataforma::SistemaInfo> s2(info);
    SubstitucioRellotge s3(rellotge);
    info.parts = {particio("C:\\", "NTFS", {"fixed"}), particio("D:\\", "CDFS", {"cdrom"})};
    info.ifs = std::vector<plataforma::InterficieXarxa>{};
    for (std::uint32_t i = 0; i < 300; ++i) info.procs.push_back(proces(i, "p.exe", i * 4096));

    const DadesRefresc d = llegir_dades_refresc(std::chrono::milliseconds(0));
    EXPECT_FALSE(d.error.has_value()) << d.error->toStdString();
    EXPECT_EQ(d.cpu->valor, u"0 %");
    EXPECT_EQ(d.cpu->detall, u"8 processadors lògics");
    EXPECT_EQ(d.ram->valor, u"50 %");
    EXPECT_EQ(d.ram->detall, u"4.0 GB de 8.0 GB");
    EXPECT_EQ(d.sistema->valor, u"Windows");
    EXPECT_EQ(d.sistema->detall, u"11 · En marxa 1 d 1 h 1 min");
    EXPECT_EQ(d.pc, u"QUELT-PC");
    ASSERT_EQ(d.unitats->size(), 1u);
    EXPECT_EQ(d.unitats->front().punt_muntatge, u"C:\\");
    EXPECT_EQ(d.unitats->front().sistema_fitxers, u"NTFS");
    EXPECT_EQ(d.disc->valor, u"40 %");
    EXPECT_EQ(d.disc->detall, u"300.0 GB lliures de 500.0 GB · BÉ");
    EXPECT_EQ(d.processos->size(), 30u);
    EXPECT_EQ(d.processos->front().pid, 299);
    EXPECT_EQ(d.xarxa, u"↓ 1000.0 B  ↑ 500.0 B");

    info.disc.reset();
    const DadesRefresc sense_disc = llegir_dades_refresc(std::chrono::milliseconds(0));
    EXPECT_TRUE(sense_disc.unitats->empty());
    EXPECT_EQ(sense_disc.disc->valor, u"—");
    EXPECT_EQ(sense_disc.disc->detall, u"No disponible");

    // A step that fails stops the refresh there and says why.
    info.mem.reset();
    const DadesRefresc fallada = llegir_dades_refresc(std::chrono::milliseconds(0));
    EXPECT_EQ(fallada.error, QStringLiteral("sense memòria"));
    EXPECT_TRUE(fallada.cpu.has_value());
    EXPECT_FALSE(fallada.processos.has_value());

    info.hi_es = false;
    EXPECT_FALSE(llegir_dades_refresc(std::chrono::milliseconds(0)).facilitat);
}

TEST(EstatRapidTreballador, RetardDelReintent) {
    EstatRapidPrincipal e;
    EXPECT_FALSE(retard_reintent_estat_rapid(e).has_value());
    e.defender_retry_needed = true;
    EXPECT_EQ(retard_reintent_estat_rapid(e), 8000);
    e.defender_retry_after_ms = 200;
    EXPECT_EQ(retard_reintent_estat_rapid(e), 500);
    e.defender_retry_after_ms = 4500;
    EXPECT_EQ(retard_reintent_estat_rapid(e), 4500);
}

TEST(EstatRapidTreballador, UnaExecucioIReintentSol) {
    std::atomic<int> construccions{0};
    TreballadorEstatRapid t(nullptr, [&] {
        EstatRapidPrincipal e;
        // The first record asks to be computed again as soon as allowed.
        e.defender_retry_needed = construccions.fetch_add(1) == 0;
        e.defender_retry_after_ms = 200;
        return e;
    });
    int comencats = 0;
    std::vector<EstatRapidPrincipal> rebuts;
    QObject::connect(&t, &TreballadorEstatRapid::comencat, &t, [&] { ++comencats; });
    QObject::connect(&t, &TreballadorEstatRapid::estat_rebut, &t,
                     [&](const EstatRapidPrincipal& e) { rebuts.push_back(e); });
    EXPECT_TRUE(t.iniciar());
    EXPECT_FALSE(t.iniciar());  // a run is under way
    EXPECT_TRUE(t.ocupat());
    ASSERT_TRUE(esperar_que([&] { return rebuts.size() == 1; }, 3000));
    EXPECT_FALSE(t.ocupat());
    ASSERT_TRUE(esperar_que([&] { return rebuts.size() == 2; }, 3000));
    EXPECT_EQ(comencats, 2);
    EXPECT_EQ(construccions.load(), 2);
    EXPECT_FALSE(t.reintent_programat());  // the second record asked for nothing more
    EXPECT_EQ(rebuts.size(), 2u);
}

TEST(EstatRapidTreballador, UnaExecucioPenjadaSAbandonaPassatElSeuTemps) {
    RellotgeFals rellotge;
    SubstitucioRellotge s(rellotge);
    Porta porta;
    std::atomic<int> construccions{0};
    TreballadorEstatRapid t(nullptr, [&] {
        EstatRapidPrincipal e;
        e.battery.value = QString::number(construccions.fetch_add(1) + 1);
        if (e.battery.value == u"1") porta.esperar();
        return e;
    });
    std::vector<QString> rebuts;
    QObject::connect(&t, &TreballadorEstatRapid::estat_rebut, &t,
                     [&](const EstatRapidPrincipal& e) { rebuts.push_back(e.battery.value); });
    EXPECT_TRUE(t.iniciar());
    // The first run holds the gate before the second starts, whatever the scheduler does.
    ASSERT_TRUE(esperar_que([&] { return construccions.load() == 1; }, 15000));
    rellotge.avancar(119);
    EXPECT_FALSE(t.iniciar());  // still within its time
    rellotge.avancar(1);
    EXPECT_TRUE(t.iniciar());  // past it: dropped, and a new run
    ASSERT_TRUE(esperar_que([&] { return rebuts.size() == 1; }, 15000));
    EXPECT_EQ(rebuts[0], u"2");
    porta.obrir();
    ASSERT_TRUE(esperar_treballs());
    EXPECT_EQ(rebuts, std::vector<QString>{QStringLiteral("2")});
    EXPECT_FALSE(t.ocupat());
}

TEST(EstatRapidTreballador, UnaFallaEsUnRegistreDError) {
    TreballadorEstatRapid t(
        nullptr, []() -> EstatRapidPrincipal { throw std::runtime_error("PowerShell ha fallat"); });
    std::optional<EstatRapidPrincipal> rebut;
    QObject::connect(&t, &TreballadorEstatRapid::estat_rebut, &t,
                     [&](const EstatRapidPrincipal& e) { rebut = e; });
    t.iniciar();
    ASSERT_TRUE(esperar_que([&] { return rebut.has_value(); }, 3000));
    EXPECT_EQ(rebut->error, u"PowerShell ha fallat");
    EXPECT_FALSE(t.ocupat());
    EXPECT_TRUE(t.iniciar());
}

TEST(EstatRapidTreballador, UnFilQueNoArrencaNoDeixaOcupat) {
    TreballadorEstatRapid t(nullptr, [] { return EstatRapidPrincipal{}; });
    std::vector<EstatRapidPrincipal> rebuts;
    QObject::connect(&t, &TreballadorEstatRapid::estat_rebut, &t,
                     [&](const EstatRapidPrincipal& e) { rebuts.push_back(e); });
    {
        SenseFilsNous sense_fils;
        t.iniciar();
        ASSERT_TRUE(esperar_que([&] { return rebuts.size() == 1u; }, 3000));
    }
    EXPECT_FALSE(t.ocupat());
    EXPECT_TRUE(rebuts[0].error.has_value());
    // The next press runs normally instead of waiting forever for a worker that never began.
    EXPECT_TRUE(t.iniciar());
    ASSERT_TRUE(esperar_que([&] { return rebuts.size() == 2; }, 3000));
    EXPECT_FALSE(rebuts[1].error.has_value());
}
