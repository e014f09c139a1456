#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <ctime>

#include "plataforma/registre.h"
#include "plataforma/sistema_info.h"
#include "plataforma/sistema_info_proc.h"

using namespace vardel::plataforma;

namespace {

std::string mostra(const char* nom) {
    QFile f(QStringLiteral(VARDEL_FIXTURES "/plataforma/") + QString::fromUtf8(nom));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

}  // namespace

TEST(ProcParsers, StatIMemoria) {
    const std::string stat = mostra("proc_stat.txt");
    const auto cpu = proc::temps_cpu_stat(stat, 100.0);
    ASSERT_TRUE(cpu.has_value());
    EXPECT_DOUBLE_EQ(cpu->total, (4705 + 356 + 584 + 3699176 + 23060 + 0 + 277 + 0) / 100.0);
    EXPECT_DOUBLE_EQ(cpu->inactiu, (3699176 + 23060) / 100.0);
    EXPECT_EQ(proc::arrencada_stat(stat), 1062191376.0);
    EXPECT_FALSE(proc::temps_cpu_stat("cpu0 1 2 3 4\n", 100.0).has_value());

    const auto mem = proc::memoria_meminfo(mostra("proc_meminfo.txt"));
    ASSERT_TRUE(mem.has_value());
    EXPECT_EQ(mem->total, 16314540ULL * 1024);
    EXPECT_EQ(mem->disponible, 9437184ULL * 1024);
    EXPECT_EQ(mem->usada + mem->disponible, mem->total);
    // An old kernel without MemAvailable: free + buffers + cached.
    const auto antic =
        proc::memoria_meminfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n");
    EXPECT_EQ(antic->disponible, 400ULL * 1024);
    const auto swap = proc::intercanvi_meminfo(mostra("proc_meminfo.txt"));
    EXPECT_EQ(swap->usat, (2097148ULL - 1048574ULL) * 1024);
    EXPECT_NEAR(swap->percentatge, 50.0, 0.01);
    EXPECT_FALSE(proc::memoria_meminfo("MemTotal: 0 kB\n").has_value());
}

TEST(ProcParsers, XarxaProcesIMuntatges) {
    const auto xarxa = proc::comptadors_net_dev(mostra("proc_net_dev.txt"));
    ASSERT_EQ(xarxa.size(), 2u);
    EXPECT_EQ(xarxa[1].interficie, "eth0");
    EXPECT_EQ(xarxa[1].comptadors.bytes_rebuts, 98765432u);
    EXPECT_EQ(xarxa[1].comptadors.bytes_enviats, 12345678u);
    EXPECT_EQ(xarxa[1].comptadors.paquets_enviats, 43000u);

    // A name with blanks and parentheses of its own.
    const auto p = proc::stat_proces(mostra("proc_pid_stat.txt"));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->pid, 4242u);
    EXPECT_EQ(p->comm, "Web Content) (x");
    EXPECT_EQ(p->estat, 'S');
    EXPECT_EQ(p->ppid, 4000u);
    EXPECT_EQ(p->utime, 1520u);
    EXPECT_EQ(p->stime, 380u);
    EXPECT_EQ(p->starttime, 987654u);
    EXPECT_EQ(p->rss_pagines, 65536u);
    EXPECT_EQ(p->fils, 30u);
    EXPECT_FALSE(proc::stat_proces("12 (tallat").has_value());

    const auto m = proc::muntatges(mostra("proc_mounts.txt"));
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[2].punt, "/media/usb disk");
    EXPECT_EQ(m[0].opcions, (std::vector<std::string>{"rw", "relatime"}));
    EXPECT_EQ(proc::sistemes_amb_dispositiu(mostra("proc_filesystems.txt")),
              (std::vector<std::string>{"ext4", "vfat", "iso9660"}));
}

TEST(SistemaInfoPosix, InvariantsDAquestaMaquina) {
    const SistemaInfo& info = SistemaInfo::actual();
    ASSERT_TRUE(info.disponible());
    const auto cpu = info.temps_cpu();
    ASSERT_TRUE(cpu.ok()) << cpu.error;
    EXPECT_GE(cpu.valor->total, cpu.valor->inactiu);
    const auto carrega = carrega_cpu(std::chrono::milliseconds(50));
    ASSERT_TRUE(carrega.ok());
    EXPECT_GE(*carrega.valor, 0.0);
    EXPECT_LE(*carrega.valor, 100.0);
    EXPECT_GE(info.processadors_logics(), 1);

    const auto mem = info.memoria();
    ASSERT_TRUE(mem.ok());
    EXPECT_GT(mem.valor->total, 0u);
    EXPECT_LE(mem.valor->usada, mem.valor->total);

    const auto parts = info.particions();
    ASSERT_TRUE(parts.ok());
    for (const Particio& p : *parts.valor) EXPECT_FALSE(p.sistema_fitxers.empty());
    const auto arrel = info.us_disc("/");
    ASSERT_TRUE(arrel.ok());
    EXPECT_GT(arrel.valor->total, 0u);
    EXPECT_LE(arrel.valor->usat, arrel.valor->total);
    EXPECT_FALSE(info.us_disc("/no/existeix/de/cap/manera").ok());

    const auto procs = info.processos();
    ASSERT_TRUE(procs.ok());
    const auto jo = std::find_if(procs.valor->begin(), procs.valor->end(), [](const ProcesInfo& p) {
        return p.pid == static_cast<std::uint32_t>(::getpid());
    });
    ASSERT_NE(jo, procs.valor->end());
    EXPECT_EQ(jo->nom.rfind("vardel_tests", 0), 0u) << jo->nom;
    EXPECT_GT(jo->memoria_resident.value_or(0), 0u);
    EXPECT_EQ(jo->ppid, static_cast<std::uint32_t>(::getppid()));

    const auto arrencada = info.hora_arrencada();
    ASSERT_TRUE(arrencada.ok());
    EXPECT_LT(*arrencada.valor, static_cast<double>(std::time(nullptr)));
    EXPECT_GT(*arrencada.valor, 946684800.0);

    const auto ifs = info.interficies();
    ASSERT_TRUE(ifs.ok());
    for (const InterficieXarxa& i : *ifs.valor) {
        if (i.nom == "lo") {
            EXPECT_EQ(i.tipus, TipusInterficie::Bucle);
        }
    }
    EXPECT_TRUE(info.comptadors_xarxa().ok());
    EXPECT_TRUE(info.bateria().ok());
    EXPECT_TRUE(info.sensors_temperatura().ok());
    EXPECT_FALSE(info.sistema_operatiu().nom.empty());
    EXPECT_FALSE(info.nom_ordinador().empty());
}

TEST(SistemaInfoPosix, MostraIDetallDelPropiProces) {
    const SistemaInfo& info = SistemaInfo::actual();
    const auto mostra = info.mostra_processos();
    ASSERT_TRUE(mostra.ok()) << mostra.error;
    const auto propi = static_cast<std::uint32_t>(::getpid());
    const auto& llista = mostra.valor->processos;
    const auto trobat =
        std::find_if(llista.begin(), llista.end(), [&](const ProcesInfo& p) { return p.pid == propi; });
    ASSERT_NE(trobat, llista.end());

    // A pid that no process has comes back with nothing but its pid.
    const auto detall = info.detall_processos({propi, 0x7FFFFFF0u});
    ASSERT_EQ(detall.size(), 2u);
    const DetallProces& d = detall[0];
    EXPECT_EQ(d.nom, trobat->nom);
    ASSERT_TRUE(d.executable.has_value());
    EXPECT_NE(d.executable->find("vardel_tests_plataforma"), std::string::npos);
    ASSERT_TRUE(d.arguments.has_value());
    EXPECT_NE(d.arguments->front().find("vardel_tests_plataforma"), std::string::npos);
    EXPECT_TRUE(d.usuari.has_value());
    EXPECT_GE(d.fils.value_or(0), 1u);
    EXPECT_EQ(d.ppid, static_cast<std::uint32_t>(::getppid()));
    EXPECT_EQ(d.estat.value_or(""), "running");
    EXPECT_GE(*d.temps_cpu, *trobat->temps_cpu);
    EXPECT_GE(d.moment, mostra.valor->moment);
    EXPECT_EQ(d.inici, trobat->inici);
    EXPECT_EQ(detall[1].pid, 0x7FFFFFF0u);
    EXPECT_FALSE(detall[1].nom.has_value());
    EXPECT_FALSE(detall[1].temps_cpu.has_value());
    EXPECT_FALSE(info.te_serveis());
    EXPECT_FALSE(info.serveis().ok());
}

TEST(SistemaInfo, XarxaUtil) {
    EXPECT_TRUE(ipv4_util("192.168.1.2"));
    EXPECT_FALSE(ipv4_util(""));
    EXPECT_FALSE(ipv4_util("127.0.0.1"));
    EXPECT_FALSE(ipv4_util("169.254.3.4"));
    InterficieXarxa i;
    for (auto t : {TipusInterficie::Bucle, TipusInterficie::Tunel, TipusInterficie::Filtre}) {
        i.tipus = t;
        EXPECT_FALSE(interficie_compta_com_a_xarxa(i));
    }
    i.tipus = TipusInterficie::Wifi;
    EXPECT_TRUE(interficie_compta_com_a_xarxa(i));
    EXPECT_EQ(carrega_entre({100, 50}, {200, 75}), 75.0);
    EXPECT_FALSE(carrega_entre({100, 50}, {100, 50}).has_value());
}

TEST(Registre, ValorsPerTipus) {
    const auto utf16 = [](const std::u16string& t) {
        std::vector<std::uint8_t> d;
        for (char16_t c : t)
            d.push_back(static_cast<std::uint8_t>(c & 0xFF)), d.push_back(static_cast<std::uint8_t>(c >> 8));
        return d;
    };
    using namespace std::string_literals;
    EXPECT_EQ(interpretar_valor_registre(REG_TIPUS_SZ, utf16(u"Protecció\0"s)).text, "Protecció");
    EXPECT_EQ(interpretar_valor_registre(REG_TIPUS_EXPAND_SZ, utf16(u"%SystemRoot%\\x")).text,
              "%SystemRoot%\\x");
    EXPECT_EQ(interpretar_valor_registre(REG_TIPUS_MULTI_SZ, utf16(u"a\0\0b\0\0\0"s)).textos,
              (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(interpretar_valor_registre(REG_TIPUS_MULTI_SZ, utf16(u"a\0b\0\0"s)).textos,
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(interpretar_valor_registre(REG_TIPUS_MULTI_SZ, utf16(u"a\0b"s)).textos,
              (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(interpretar_valor_registre(REG_TIPUS_MULTI_SZ, utf16(u"\0"s)).textos.empty());
    EXPECT_EQ(interpretar_valor_registre(REG_TIPUS_DWORD, {0x78, 0x56, 0x34, 0x12}).numero, 0x12345678u);
    EXPECT_EQ(interpretar_valor_registre(REG_TIPUS_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}).numero,
              0x12345678u);
    EXPECT_EQ(interpretar_valor_registre(REG_TIPUS_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80}).numero,
              0x8000000000000001ULL);
    EXPECT_FALSE(interpretar_valor_registre(REG_TIPUS_DWORD, {1, 2}).numero.has_value());
    EXPECT_EQ(interpretar_valor_registre(REG_TIPUS_BINARY, {1, 2, 3}).dades.size(), 3u);
}

TEST(Registre, ForaDeWindows) {
    const Registre& r = Registre::actual();
    EXPECT_EQ(r.no_disponible(), REGISTRE_NO_DISPONIBLE);
    const auto v = r.llegir_valor(ArrelRegistre::LocalMachine, "SYSTEM", "x");
    ASSERT_TRUE(v.error.has_value());
    EXPECT_EQ(v.error->text, REGISTRE_NO_DISPONIBLE);
    EXPECT_FALSE(r.existeix_clau(ArrelRegistre::LocalMachine, "SYSTEM").valor.has_value());
    EXPECT_FALSE(r.subclaus(ArrelRegistre::CurrentUser, "Software").valor.has_value());
}
