#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>

#include "plataforma/sistema_info.h"

using namespace vardel::plataforma;

TEST(SistemaInfoWin, CpuIMemoria) {
    const SistemaInfo& info = SistemaInfo::actual();
    EXPECT_TRUE(info.disponible());
    const auto cpu = info.temps_cpu();
    ASSERT_TRUE(cpu.ok()) << cpu.error;
    EXPECT_GE(cpu.valor->total, cpu.valor->inactiu);
    const auto carrega = carrega_cpu(std::chrono::milliseconds(100));
    ASSERT_TRUE(carrega.ok());
    EXPECT_GE(*carrega.valor, 0.0);
    EXPECT_LE(*carrega.valor, 100.0);
    EXPECT_GE(info.processadors_logics(), 1);
    const auto mem = info.memoria();
    ASSERT_TRUE(mem.ok()) << mem.error;
    EXPECT_GT(mem.valor->total, 0u);
    EXPECT_EQ(mem.valor->usada + mem.valor->disponible, mem.valor->total);
    EXPECT_TRUE(info.intercanvi().ok());
}

TEST(SistemaInfoWin, UnitatsDelSistema) {
    const SistemaInfo& info = SistemaInfo::actual();
    const auto parts = info.particions();
    ASSERT_TRUE(parts.ok()) << parts.error;
    const auto c = std::find_if(parts.valor->begin(), parts.valor->end(),
                                [](const Particio& p) { return p.punt_muntatge == "C:\\"; });
    ASSERT_NE(c, parts.valor->end());
    EXPECT_FALSE(c->sistema_fitxers.empty());
    EXPECT_NE(std::find(c->opcions.begin(), c->opcions.end(), "fixed"), c->opcions.end());
    const auto us = info.us_disc("C:\\");
    ASSERT_TRUE(us.ok()) << us.error;
    EXPECT_GT(us.valor->total, 0u);
    EXPECT_LE(us.valor->usat + us.valor->lliure, us.valor->total + 1);
    EXPECT_GE(us.valor->percentatge, 0.0);
    EXPECT_LE(us.valor->percentatge, 100.0);
    EXPECT_FALSE(info.us_disc("Q:\\no\\hi\\es\\").ok());
}

TEST(SistemaInfoWin, ProcessosAmbElPropi) {
    const auto procs = SistemaInfo::actual().processos();
    ASSERT_TRUE(procs.ok()) << procs.error;
    EXPECT_GT(procs.valor->size(), 1u);
    const auto jo = std::find_if(procs.valor->begin(), procs.valor->end(),
                                 [](const ProcesInfo& p) { return p.pid == GetCurrentProcessId(); });
    ASSERT_NE(jo, procs.valor->end());
    EXPECT_EQ(jo->nom, "vardel_tests_windows.exe");
    EXPECT_GT(jo->memoria_resident.value_or(0), 0u);
    EXPECT_GE(jo->temps_cpu.value_or(-1), 0.0);
    ASSERT_TRUE(jo->inici.has_value());
    EXPECT_LE(*jo->inici, static_cast<double>(std::time(nullptr)) + 1);
    const auto carregues = carrega_cpu_processos(std::chrono::milliseconds(50));
    ASSERT_TRUE(carregues.ok());
    EXPECT_TRUE(carregues.valor->count(GetCurrentProcessId()));
}

TEST(SistemaInfoWin, XarxaArrencadaIBateria) {
    const SistemaInfo& info = SistemaInfo::actual();
    const auto ifs = info.interficies();
    ASSERT_TRUE(ifs.ok()) << ifs.error;
    for (const InterficieXarxa& i : *ifs.valor) {
        EXPECT_FALSE(i.nom.empty());
        for (const std::string& a : i.ipv4) EXPECT_EQ(std::count(a.begin(), a.end(), '.'), 3) << a;
    }
    const auto comptadors = info.comptadors_xarxa();
    ASSERT_TRUE(comptadors.ok()) << comptadors.error;
    const auto arrencada = info.hora_arrencada();
    ASSERT_TRUE(arrencada.ok());
    EXPECT_LT(*arrencada.valor, static_cast<double>(std::time(nullptr)));
    EXPECT_GT(*arrencada.valor, 946684800.0);
    const auto bateria = info.bateria();
    ASSERT_TRUE(bateria.ok()) << bateria.error;
    if (bateria.valor->has_value()) {
        EXPECT_GE((*bateria.valor)->percentatge, 0.0);
        EXPECT_LE((*bateria.valor)->percentatge, 100.0);
    }
    EXPECT_TRUE(info.sensors_temperatura().ok());
    const SistemaOperatiu so = info.sistema_operatiu();
    EXPECT_EQ(so.nom, "Windows");
    EXPECT_FALSE(so.versio.empty());
    EXPECT_FALSE(info.nom_ordinador().empty());
}

TEST(SistemaInfoWin, MostraIDetallDelPropiProces) {
    const SistemaInfo& info = SistemaInfo::actual();
    const auto mostra = info.mostra_processos();
    ASSERT_TRUE(mostra.ok()) << mostra.error;
    const auto propi = static_cast<std::uint32_t>(GetCurrentProcessId());
    const auto& llista = mostra.valor->processos;
    const auto trobat =
        std::find_if(llista.begin(), llista.end(), [&](const ProcesInfo& p) { return p.pid == propi; });
    ASSERT_NE(trobat, llista.end());
    // Every process has its time in the first sample, without being opened (Wine lists no
    // idle process; Windows lists it first).
    for (const ProcesInfo& p : llista) EXPECT_TRUE(p.temps_cpu.has_value()) << p.nom;
    ASSERT_TRUE(trobat->temps_cpu.has_value());
    ASSERT_TRUE(trobat->inici.has_value());

    // A pid that no process has comes back with nothing but its pid.
    const auto detall = info.detall_processos({propi, 0xFFFFFFF0u});
    ASSERT_EQ(detall.size(), 2u);
    const DetallProces& d = detall[0];
    EXPECT_EQ(d.pid, propi);
    ASSERT_TRUE(d.nom.has_value());
    EXPECT_NE(d.nom->find("vardel_tests_windows"), std::string::npos) << *d.nom;
    ASSERT_TRUE(d.executable.has_value());
    EXPECT_NE(d.executable->find("vardel_tests_windows.exe"), std::string::npos) << *d.executable;
    ASSERT_TRUE(d.usuari.has_value());
    EXPECT_NE(d.usuari->find('\\'), std::string::npos) << *d.usuari;
    ASSERT_TRUE(d.arguments.has_value());
    ASSERT_FALSE(d.arguments->empty());
    EXPECT_NE(d.arguments->front().find("vardel_tests_windows"), std::string::npos);
    EXPECT_GE(d.fils.value_or(0), 1u);
    EXPECT_GT(d.memoria_resident.value_or(0), 0u);
    EXPECT_EQ(d.estat.value_or(""), "running");
    EXPECT_GE(*d.temps_cpu, *trobat->temps_cpu);
    EXPECT_GE(d.moment, mostra.valor->moment);
    EXPECT_EQ(d.inici, trobat->inici);
    EXPECT_FALSE(detall[1].nom.has_value());
    EXPECT_FALSE(detall[1].temps_cpu.has_value());
}

TEST(SistemaInfoWin, ServeisDelGestorDeServeis) {
    const SistemaInfo& info = SistemaInfo::actual();
    EXPECT_TRUE(info.te_serveis());
    const auto serveis = info.serveis();
    ASSERT_TRUE(serveis.ok()) << serveis.error;
    ASSERT_FALSE(serveis.valor->empty());
    for (const ServeiSistema& s : *serveis.valor) {
        EXPECT_FALSE(s.nom.empty());
        EXPECT_FALSE(s.estat.empty()) << s.nom;
        EXPECT_FALSE(s.inici.empty()) << s.nom;
        if (s.estat == "running") {
            EXPECT_GT(s.pid, 0u) << s.nom;
        }
        if (s.estat == "stopped") {
            EXPECT_EQ(s.pid, 0u) << s.nom;
        }
    }
    // Wine's own Plug and Play service, from the system folder, as the manager gives it.
    const auto pnp = std::find_if(serveis.valor->begin(), serveis.valor->end(), [](const ServeiSistema& s) {
        return _stricmp(s.nom.c_str(), "PlugPlay") == 0;
    });
    ASSERT_NE(pnp, serveis.valor->end());
    EXPECT_EQ(pnp->inici, "automatic");
    EXPECT_NE(pnp->ordre.find("system32"), std::string::npos) << pnp->ordre;
    EXPECT_EQ(pnp->compte, "LocalSystem");
    EXPECT_FALSE(pnp->nom_visible.empty());
    // Wine starts its services on demand: whichever runs now has its process.
    EXPECT_TRUE(std::any_of(serveis.valor->begin(), serveis.valor->end(),
                            [](const ServeiSistema& s) { return s.pid > 0; }));
}
