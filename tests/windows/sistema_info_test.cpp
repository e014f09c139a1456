#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <ctime>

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
