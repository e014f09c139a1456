/*
 * Checks the quick checks that read the system directly, plus the two runners beneath them that
 * count JSON answers and query a service. A fake PowerShell answers scripts and tools such as
 * sc.exe and w32tm.exe, while a fake system supplies CPU, memory, disk, network and battery; each
 * test sets the answers first and then asks for the diagnosis by problem id. Most tests are tables
 * placed on both sides of a limit or of a way of failing. Throughout, "nothing was found" and
 * "nothing could be read" must give different verdicts.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <regex>
#include <stdexcept>

#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "plataforma/sistema_info.h"
#include "quick/cataleg_solucions.h"
#include "quick/diagnosi_solucions.h"
#include "suport/avisos_powershell.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using proves::acabat;
using proves::fixture;

namespace {

// The machine the direct probes read: interfaces, memory, the system drive, the battery and
// a CPU sample whose two readings give `cpu` percent.
class SistemaFals : public plataforma::SistemaInfo {
public:
    // When false, the fake reports that the system readings are not available on this platform at
    // all, which is a different case from a reading that returns an error.
    bool hi_es = true;
    // Busy CPU percentage that a pair of samples should produce.
    double cpu = 10;
    plataforma::LecturaSistema<plataforma::Memoria> ram{plataforma::Memoria{100, 50, 50, 50}, {}};
    plataforma::LecturaSistema<plataforma::UsDisc> disc{plataforma::UsDisc{1000, 500, 500, 50}, {}};
    plataforma::LecturaSistema<std::vector<plataforma::InterficieXarxa>> xarxa{
        std::vector<plataforma::InterficieXarxa>{}, {}};
    // There are two levels of absence. Here the reading worked and there is no battery; a failed
    // reading has no outer value and carries an error text instead.
    plataforma::LecturaSistema<std::optional<plataforma::Bateria>> pila{std::optional<plataforma::Bateria>{}, {}};
    // Keeps the last path that was asked for, so a test can check which drive was read. It is
    // mutable because us_disc is const.
    mutable std::string ruta_disc;

    bool disponible() const override { return hi_es; }
    // Even calls give the starting point and odd calls the end of the sample. With cpu at 30 the
    // second one is 100 units in total and 70 idle, so the difference is 30% busy. Samples
    // therefore have to be taken in pairs: an odd number of calls would swap the two for the check
    // that follows.
    plataforma::LecturaSistema<plataforma::TempsCpu> temps_cpu() const override {
        const int n = mostres_++;
        if (n % 2 == 0) return {plataforma::TempsCpu{0, 0}, {}};
        return {plataforma::TempsCpu{100, 100 - cpu}, {}};
    }
    plataforma::LecturaSistema<plataforma::Memoria> memoria() const override { return ram; }
    plataforma::LecturaSistema<plataforma::UsDisc> us_disc(const std::string& ruta) const override {
        ruta_disc = ruta;
        return disc;
    }
    plataforma::LecturaSistema<std::vector<plataforma::InterficieXarxa>> interficies() const override { return xarxa; }
    plataforma::LecturaSistema<std::optional<plataforma::Bateria>> bateria() const override { return pila; }

private:
    mutable std::atomic<int> mostres_{0};
};

// Replaces the program's clock so that a check that waits returns at once; the requested time is
// added up instead.
class RellotgeFals : public Rellotge {
public:
    mutable std::atomic<long long> dormit_ms{0};
    void dormir(std::chrono::milliseconds durada) const override { dormit_ms += durada.count(); }
};

// Every test starts from the fake Windows and no module reader set.
class Diagnosi : public ::testing::Test {
protected:
    // The reader table belongs to the process, not to the fixture, so it is emptied here and again
    // on the way out, to keep one test's lambdas from reaching the next.
    void SetUp() override { lectors_diagnosi_vardel() = {}; }
    void TearDown() override { lectors_diagnosi_vardel() = {}; }

    // Each fake is declared before the substitution that refers to it. Members are destroyed in
    // reverse order, so the program stops using a fake before that fake goes away.
    proves::PowerShellFals ps;
    SistemaFals sistema;
    plataforma::Substitucio<plataforma::SistemaInfo> s_{sistema};
    RellotgeFals rellotge;
    SubstitucioRellotge r_{rellotge};
};

// The ULL suffix makes the product 64 bits wide, which sizes such as 35 * GiB need.
constexpr std::uint64_t GiB = 1024ULL * 1024 * 1024;

// The percentage is left at 0 on purpose: the checks that use this disk have to work out the free
// share from total and free space.
plataforma::UsDisc disc(std::uint64_t total, std::uint64_t lliure) {
    return {total, total - lliure, lliure, 0};
}

}  // namespace

TEST_F(Diagnosi, ProblemaForaDelCatalegNoEjecutaRes) {
    const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("no_existeix");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_EQ(r.opinio, u"No tinc prou informació per donar una opinió."_s);
    EXPECT_EQ(r.detall, u"Problema no reconegut."_s);
    // An unknown id has to be turned away before any reading, so no process may have been
    // requested.
    EXPECT_TRUE(ps.processos.peticions.empty());
}

TEST_F(Diagnosi, CadaProblemaDelCatalegTeResposta) {
    // The harshest setting: neither Windows commands nor system readings are available and no
    // reader is set. Even so, each problem of the catalogue needs a verdict and an opinion, and
    // must not fall through to the two generic sentences, which would mean that its id is not
    // attached to a check.
    ps.entorn.windows = false;
    sistema.hi_es = false;
    for (const ProblemaQuotidia& p : SOLUCIONS_RAPIDES_VARDEL) {
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel(p.id);
        EXPECT_FALSE(r.criteri.isEmpty()) << p.id;
        EXPECT_FALSE(r.opinio.isEmpty()) << p.id;
        EXPECT_NE(r.detall, u"Problema no reconegut."_s) << p.id;
        EXPECT_NE(r.detall, u"Aquest problema encara no té cap comprovació ràpida."_s) << p.id;
    }
}

TEST_F(Diagnosi, So) {
    struct Cas {
        const char* nom;
        const char* id;
        plataforma::ResultatProces sc;
        plataforma::ResultatProces comptatge;
        QString criteri;
        QString detall_conte;
    };
    const auto en_marxa = acabat(0, fixture(u"quick/sc_audiosrv_en_execucio.txt"));
    // The service is judged before the devices: stopped or not installed gives "REVISAR" even with
    // 3 devices counted. With the service running, 3 devices are good and 0 are worth watching.
    // The microphone check does not use the count, so 0 is still "BÉ" there. A silent or
    // unreadable answer from either command is an incomplete reading, and the detail has to carry
    // its reason.
    const Cas casos[] = {
        {"aturat en castellà", "audio", acabat(0, fixture(u"quick/sc_audiosrv_aturat_es_cp850.txt")), acabat(0, "3"),
         u"REVISAR"_s, u"no detectat com RUNNING"_s},
        // sc says the service is not installed: that is an answer.
        {"servei inexistent", "audio",
         acabat(1060, "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\nThe specified service does not "
                      "exist as an installed service.\r\n\r\n"),
         acabat(0, "3"), u"REVISAR"_s, u"no detectat com RUNNING"_s},
        // No state from sc is no evidence that the service is stopped.
        {"sc no arrenca", "microfon", proves::no_iniciat("no"), acabat(0, "3"), u"INFO INCOMPLETA"_s,
         u"Vardel no l'ha iniciat"_s},
        {"sc no escriu res i acaba amb 1", "audio", acabat(1, ""), acabat(0, "3"), u"INFO INCOMPLETA"_s,
         u"sc.exe query Audiosrv no ha escrit res."_s},
        {"sc acaba bé sense estat", "audio", acabat(0, "\r\n"), acabat(0, "3"), u"INFO INCOMPLETA"_s,
         u"sc.exe query Audiosrv no ha escrit res."_s},
        {"sc respon sense cap línia d'estat", "audio", acabat(0, "\r\nSERVICE_NAME: Audiosrv\r\n"), acabat(0, "3"),
         u"INFO INCOMPLETA"_s, u"SERVICE_NAME: Audiosrv"_s},
        {"tres dispositius en llista", "audio", en_marxa, acabat(0, fixture(u"quick/so_tres_dispositius.json")),
         u"BÉ"_s, u"Dispositius de so amb estat OK detectats: 3."_s},
        {"cap dispositiu", "audio", en_marxa, acabat(0, "0"), u"VIGILAR"_s, u"Windows Audio: en marxa."_s},
        // A count that did not come is no device missing.
        {"el recompte falla", "audio", en_marxa, acabat(1, "", "Get-CimInstance : Acceso denegado"),
         u"INFO INCOMPLETA"_s, u"Get-CimInstance : Acceso denegado"_s},
        {"el recompte no escriu res", "audio", en_marxa, acabat(0, ""), u"INFO INCOMPLETA"_s,
         TEXT_POWERSHELL_SENSE_RESPOSTA},
        {"micròfon", "microfon", en_marxa, acabat(0, "0"), u"BÉ"_s, u"no canvia permisos"_s},
    };
    for (const Cas& c : casos) {
        // Both commands are answered anew in each case, so an answer from the case before cannot
        // decide this one.
        ps.respondre_eina("sc.exe", c.sc);
        ps.respondre("Win32_SoundDevice", c.comptatge);
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel(c.id);
        EXPECT_EQ(r.criteri, c.criteri) << c.nom;
        EXPECT_TRUE(r.detall.contains(c.detall_conte)) << c.nom << ": " << r.detall.toStdString();
    }
    // The answers set by the last case are still in place, so this shows that the platform is
    // looked at before them.
    ps.entorn.windows = false;
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("audio").opinio, u"Aquesta comprovació està pensada per Windows."_s);
}

TEST_F(Diagnosi, ComptatgesDeDispositius) {
    struct Cas {
        const char* id;
        const char* marca;
        plataforma::ResultatProces resposta;
        QString criteri;
        QString detall;
    };
    // What a zero means depends on the device: no Bluetooth element is only worth watching, while
    // no printer has to be looked into. The line ending after the number is part of what
    // PowerShell prints and must not spoil the count.
    const Cas casos[] = {
        {"bluetooth", "Bluetooth", acabat(0, "4\r\n"), u"INFORMATIU"_s,
         u"Elements Bluetooth presents detectats: 4.\nVardel no ha activat ni desactivat res."_s},
        {"bluetooth", "Bluetooth", acabat(0, "0\r\n"), u"VIGILAR"_s, u"Sense dades."_s},
        // A count that did not come checked nothing.
        {"bluetooth", "Bluetooth", acabat(1, "", "Get-PnpDevice : no s'ha trobat la classe"), u"INFO INCOMPLETA"_s,
         u"Get-PnpDevice : no s'ha trobat la classe"_s},
        {"impressora", "Get-Printer", acabat(0, "1\r\n"), u"BÉ"_s, u"Impressores configurades: 1."_s},
        // The printers could not be read: the reason, as the printers module gives it.
        {"impressora", "Get-Printer", acabat(0, ""), u"INFO INCOMPLETA"_s,
         u"powershell.exe ha acabat sense cap resposta: no ha executat la lectura."_s},
        {"impressora", "Get-Printer", acabat(0, "0\r\n"), u"REVISAR"_s, u"Sense dades."_s},
        // A stopped spooler ends the script with its error: no printer is missing for it.
        {"impressora", "Get-Printer",
         acabat(1, "", "Get-Printer : The spooler service is not reachable. Ensure the spooler service is running."),
         u"INFO INCOMPLETA"_s, u"Get-Printer : The spooler service is not reachable. Ensure the spooler service is running."_s},
        {"camera", "Camera", acabat(0, "2\r\n"), u"BÉ"_s, u"Càmeres presents detectades: 2."_s},
        {"camera", "Camera", proves::temps_esgotat(), u"INFO INCOMPLETA"_s,
         u"El programa ha superat el límit de 15 segons."_s},
    };
    for (const Cas& c : casos) {
        ps.respondre(c.marca, c.resposta);
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel(c.id);
        EXPECT_EQ(r.criteri, c.criteri) << c.id << " " << r.detall.toStdString();
        EXPECT_EQ(r.detall, c.detall) << c.id;
    }
}

TEST_F(Diagnosi, Rellotge) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        QString criteri;
    };
    // The verdict rests on the leap indicator's number: 3 means not synchronised, even when the
    // stratum is 2 and a real source is named. A tool that fails with an explanation, as with the
    // stopped service, is worth watching, while a failure without a word is an incomplete reading.
    const Cas casos[] = {
        {"sincronitzat", acabat(0, fixture(u"core/w32tm_sincronitzat_en.txt")), u"BÉ"_s},
        {"rellotge CMOS en alemany", acabat(0, fixture(u"core/w32tm_no_sincronitzat_de_cp850.txt")), u"VIGILAR"_s},
        {"rellotge lliure", acabat(0, fixture(u"quick/w32tm_rellotge_lliure_en.txt")), u"VIGILAR"_s},
        {"salt 3 en majúscules", acabat(0, "LEAP INDICATOR: 3(not synchronized)\r\nStratum: 2\r\n"), u"VIGILAR"_s},
        // Every language prints the leap indicator's number, whatever it calls it.
        {"salt 3 en alemany amb una font real",
         acabat(0, "Sprungindikator: 3(nicht synchronisiert)\r\nStratum: 2 (Sekundärreferenz - synchr. über "
                   "(S)NTP)\r\nQuelle: time.windows.com,0x9\r\nAbrufintervall: 10 (1024s)\r\n"),
         u"VIGILAR"_s},
        {"sincronitzat en alemany",
         acabat(0, "Sprungindikator: 0(keine Warnung)\r\nStratum: 3 (Sekundärreferenz - synchr. über "
                   "(S)NTP)\r\nQuelle: time.windows.com,0x9\r\n"),
         u"BÉ"_s},
        // Code 0 and no status report: the check did not run.
        {"cap sortida", acabat(0, ""), u"INFO INCOMPLETA"_s},
        {"només espais", acabat(0, "\r\n  \r\n"), u"INFO INCOMPLETA"_s},
        {"un text que no és l'informe", acabat(0, "The command completed successfully.\r\n"), u"INFO INCOMPLETA"_s},
        {"només la font", acabat(0, "time.windows.com,0x9\r\n"), u"INFO INCOMPLETA"_s},
        {"servei aturat", acabat(-2147023838, "", "The following error occurred: The service has not been started."),
         u"VIGILAR"_s},
        // Nothing ran, or w32tm failed without a word: no sign either way.
        {"temps esgotat", proves::temps_esgotat(), u"INFO INCOMPLETA"_s},
        {"codi 1 sense text", acabat(1, ""), u"INFO INCOMPLETA"_s},
    };
    for (const Cas& c : casos) {
        ps.respondre_eina("w32tm.exe", c.resposta);
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("hora");
        EXPECT_EQ(r.criteri, c.criteri) << c.nom;
        EXPECT_FALSE(r.detall.isEmpty()) << c.nom;
        // The output of the tool is shown to the user as it came, so it is held to 1800
        // characters.
        EXPECT_LE(r.detall.size(), 1800) << c.nom;
    }
    // Silence has two different details. With code 1 the text says that there is no data from
    // w32tm; with code 0 it says that the tool wrote nothing, because there the command claims to
    // have succeeded.
    ps.respondre_eina("w32tm.exe", acabat(1, ""));
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("hora").detall, u"Sense dades de w32tm."_s);
    ps.respondre_eina("w32tm.exe", acabat(0, ""));
    const OpinioSolucio buida = diagnosticar_solucio_rapida_vardel("hora");
    EXPECT_TRUE(buida.opinio.contains(u"sense donar el seu informe d'estat"_s)) << buida.opinio.toStdString();
    EXPECT_EQ(buida.detall, u"w32tm no ha escrit res."_s);
    ps.respondre_eina("w32tm.exe", acabat(0, "The command completed successfully.\r\n"));
    EXPECT_TRUE(diagnosticar_solucio_rapida_vardel("hora").detall.contains(u"The command completed successfully."_s));
}

// Off Windows no command can answer: these checks say what they are for, as the sound one
// does, instead of judging a silence.
TEST_F(Diagnosi, ForaDeWindowsLesComprovacionsDeWindowsHoDiuen) {
    ps.entorn.windows = false;
    for (const char* id : {"audio", "microfon", "bluetooth", "impressora", "camera", "hora"}) {
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel(id);
        EXPECT_EQ(r.criteri, u"INFORMATIU"_s) << id;
        EXPECT_EQ(r.opinio, u"Aquesta comprovació està pensada per Windows."_s) << id;
        EXPECT_EQ(r.detall, u"No s'ha modificat res."_s) << id;
    }
    // The platform has to be checked before anything is launched, so the list of requests stays
    // empty for all six problems.
    EXPECT_TRUE(ps.processos.peticions.empty());
}

TEST_F(Diagnosi, EspaiDelDiscDelSistema) {
    // A drive other than the usual one, so that a fixed "C:" in the check would be noticed.
    ps.entorn.variables["SystemDrive"] = "D:";
    struct Cas {
        std::uint64_t total, lliure;
        QString criteri;
    };
    // The limits are shares of free space and both are inclusive upwards: 200 of 1000 is 20% and
    // good, 199 is 19.9% and worth watching, 100 is 10% and still so, and 99 is 9.9% and has to be
    // looked into. A disk of size 0 allows no share and stays informative.
    const Cas casos[] = {
        {1000, 200, u"BÉ"_s},      {1000, 199, u"VIGILAR"_s}, {1000, 100, u"VIGILAR"_s},
        {1000, 99, u"REVISAR"_s}, {0, 0, u"INFORMATIU"_s},
    };
    for (const Cas& c : casos) {
        sistema.disc = {disc(c.total, c.lliure), {}};
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("espai");
        EXPECT_EQ(r.criteri, c.criteri) << c.total << "/" << c.lliure;
    }
    // The variable holds "D:" without a backslash, so the check has to add it: on Windows "D:"
    // alone means the current folder of that drive, not its root.
    EXPECT_EQ(sistema.ruta_disc, "D:\\");
    sistema.disc = {disc(1000, 200), {}};
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("espai").detall,
              u"Disc: D:\\\nTotal: 1000.0 B\nLliure: 200.0 B (20.0%)"_s);
    // A reading without a value keeps the system's own text, which has to reach the detail
    // unchanged.
    sistema.disc = {std::nullopt, "GetDiskFreeSpaceExW: el dispositiu no està preparat"};
    const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("espai");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_EQ(r.opinio, u"No he pogut calcular l'espai del disc."_s);
    EXPECT_EQ(r.detall, u"GetDiskFreeSpaceExW: el dispositiu no està preparat"_s);
}

TEST_F(Diagnosi, CarregaDelPc) {
    struct Cas {
        const char* nom;
        double cpu, ram;
        plataforma::UsDisc us;
        QString criteri;
        QString opinio_o_detall_conte;
    };
    // The disk is also judged by absolute space: 14 of 35 GiB is 40% free, yet it is reported as
    // little. The CPU is compared before rounding: 84.6 is shown as 85% but is only something to
    // keep an eye on. A moderate CPU alone, at 70, does not change the verdict from informative.
    const Cas casos[] = {
        {"poc espai en GiB", 10, 40, disc(35 * GiB, 14 * GiB), u"VIGILAR"_s, u"poc espai lliure (14.0 GB)."_s},
        {"84.6 no és fort", 84.6, 40, disc(100 * GiB, 50 * GiB), u"INFORMATIU"_s, u"A vigilar: CPU 85%"_s},
        {"només la CPU moderada", 70, 50, disc(100 * GiB, 30 * GiB), u"INFORMATIU"_s, u"\n\nA vigilar: CPU 70%"_s},
        {"RAM molt carregada", 10, 92, disc(100 * GiB, 50 * GiB), u"VIGILAR"_s, u"RAM molt carregada (92%)"_s},
        {"tranquil", 10, 40, disc(100 * GiB, 50 * GiB), u"BÉ"_s, u"CPU ara: 10%\nRAM utilitzada: 40%"_s},
        {"disc sense mida", 10, 40, disc(0, 0), u"INFORMATIU"_s, u"0 bytes"_s},
    };
    for (const Cas& c : casos) {
        sistema.cpu = c.cpu;
        // Only the percentage is filled in, so the check has to take the memory load from that
        // field and not from the sizes, which are 0 here.
        sistema.ram = {plataforma::Memoria{100, 0, 0, c.ram}, {}};
        sistema.disc = {c.us, {}};
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("pc_lent");
        EXPECT_EQ(r.criteri, c.criteri) << c.nom;
        // Some findings are worded in the opinion and others in the detail, so a case passes when
        // its text is in either of them.
        EXPECT_TRUE(r.opinio.contains(c.opinio_o_detall_conte) || r.detall.contains(c.opinio_o_detall_conte))
            << c.nom << ": " << r.opinio.toStdString() << " | " << r.detall.toStdString();
    }
    sistema.ram = {std::nullopt, "GlobalMemoryStatusEx: error"};
    // Asks through another problem id, for a program that hangs, which gets its answer from the
    // same load reading. One missing reading, here the memory, is enough to withhold a verdict.
    const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("programa_penjat");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_EQ(r.detall, u"GlobalMemoryStatusEx: error"_s);
    sistema.hi_es = false;
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("pc_lent").detall, u"No s'ha modificat res."_s);
}

TEST_F(Diagnosi, Temperatura) {
    struct Cas {
        std::optional<double> valor;
        QString criteri;
    };
    // Both limits include their own value: 95.0 is a problem and 94.9 is worth watching, 85.0 is
    // worth watching and 84.9 is good. With no temperature there is nothing to judge, so the
    // verdict is only informative.
    const Cas casos[] = {
        {95.0, u"PROBLEMA"_s}, {94.9, u"VIGILAR"_s}, {85.0, u"VIGILAR"_s}, {84.9, u"BÉ"_s}, {std::nullopt, u"INFORMATIU"_s}};
    for (const Cas& c : casos) {
        lectors_diagnosi_vardel().temperatura = [&] { return TemperaturaDiagnosi{c.valor, u"CPU Package"_s}; };
        EXPECT_EQ(diagnosticar_solucio_rapida_vardel("calor_ventilador").criteri, c.criteri);
    }
    // Without a value the source text becomes the explanation, and the CPU load is still shown
    // beside it.
    lectors_diagnosi_vardel().temperatura = [] { return TemperaturaDiagnosi{std::nullopt, u"Sense sensor llegible"_s}; };
    sistema.cpu = 30;
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("calor_ventilador").detall,
              u"CPU ara: 30%\nTemperatura: sensor no disponible\nFont: Sense sensor llegible"_s);
    // Here both readings are lost. The text of the exception takes the place of the source and the
    // CPU is given as "sense dada", so the check still answers instead of letting the exception
    // out.
    lectors_diagnosi_vardel().temperatura = []() -> TemperaturaDiagnosi { throw std::runtime_error("LHM caigut"); };
    sistema.hi_es = false;
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("calor_ventilador").detall,
              u"CPU ara: sense dada\nTemperatura: sensor no disponible\nFont: LHM caigut"_s);
}

TEST_F(Diagnosi, XarxaNomesAmbAdrecesUtils) {
    using plataforma::InterficieXarxa;
    // Fills in only the fields that the check looks at: the name, whether the interface is up and
    // its IPv4 addresses.
    const auto interficie = [](std::string nom, bool activa, std::vector<std::string> ipv4) {
        InterficieXarxa i;
        i.nom = std::move(nom);
        i.activa = activa;
        i.ipv4 = std::move(ipv4);
        return i;
    };
    // Each interface fails for a different reason: a loopback address, a 169.254 address, which a
    // computer gives itself when no DHCP server answers, and a good address on an interface that
    // is down. Together they must not pass for a connection.
    sistema.xarxa = {std::vector<InterficieXarxa>{interficie("Loopback Pseudo-Interface 1", true, {"127.0.0.1"}),
                                                 interficie("Ethernet", true, {"169.254.12.7"}),
                                                 interficie("Wi-Fi", false, {"192.168.1.20"})},
                     {}};
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("xarxa").criteri, u"REVISAR"_s);

    // Twelve working interfaces against a detail of at most 8 lines. The first also gets a 169.254
    // address between two good ones, so the expected line shows that addresses are filtered one by
    // one and that the rest keep their order.
    std::vector<InterficieXarxa> moltes;
    for (int i = 0; i < 12; ++i) moltes.push_back(interficie("Ethernet " + std::to_string(i), true, {"10.0.0." + std::to_string(i + 1)}));
    moltes[0].ipv4.push_back("169.254.1.1");
    moltes[0].ipv4.push_back("192.168.5.5");
    sistema.xarxa = {moltes, {}};
    const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("xarxa");
    EXPECT_EQ(r.criteri, u"BÉ"_s);
    const QStringList linies = r.detall.split(u'\n');
    EXPECT_EQ(linies.size(), 8);
    EXPECT_EQ(linies.front(), u"Ethernet 0: 10.0.0.1, 192.168.5.5"_s);

    // Interfaces that could not be read are no finding that none is up.
    sistema.xarxa = {std::nullopt, "GetAdaptersAddresses: error 8"};
    const OpinioSolucio fallada = diagnosticar_solucio_rapida_vardel("xarxa");
    EXPECT_EQ(fallada.criteri, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(fallada.detall, u"GetAdaptersAddresses: error 8"_s);
}

TEST_F(Diagnosi, Bateria) {
    // The fake starts as a computer without a battery, which is no fault, so the answer is
    // informative.
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("energia").criteri, u"INFORMATIU"_s);
    // 81.6 has to be rounded to 82, not cut to 81.
    sistema.pila = {plataforma::Bateria{81.6, true, {}}, {}};
    OpinioSolucio r = diagnosticar_solucio_rapida_vardel("energia");
    EXPECT_EQ(r.criteri, u"BÉ"_s);
    EXPECT_EQ(r.detall, u"Càrrega actual: 82%\nConnectat al corrent: Sí"_s);
    // Mains power that Windows does not report is not "No".
    sistema.pila = {plataforma::Bateria{40, std::nullopt, {}}, {}};
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("energia").detall,
              u"Càrrega actual: 40%\nConnectat al corrent: sense dada"_s);
    // A failed question is no desktop without a battery.
    sistema.pila = {std::nullopt, "GetSystemPowerStatus: error 5"};
    r = diagnosticar_solucio_rapida_vardel("energia");
    EXPECT_EQ(r.criteri, u"INFO INCOMPLETA"_s);
    EXPECT_FALSE(r.opinio.contains(u"normal"_s)) << r.opinio.toStdString();
    EXPECT_TRUE(r.detall.contains(u"GetSystemPowerStatus: error 5"_s));
    // With no system readings at all the answer is a plain lack of data, even though the failed
    // battery reading is still set in the fake.
    sistema.hi_es = false;
    EXPECT_EQ(diagnosticar_solucio_rapida_vardel("energia").opinio,
              u"No tinc dades de bateria en aquesta comprovació ràpida."_s);
}

TEST_F(Diagnosi, PantallaSempreInformativa) {
    OpinioSolucio r = diagnosticar_solucio_rapida_vardel("pantalla");
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_TRUE(r.detall.startsWith(u"Resolució principal detectada: no disponible.\n"_s));
    // The first part ran with no reader set, and the missing size was given as "no disponible".
    // Now that a reader gives one, the second-monitor problem shows it in the same first line.
    lectors_diagnosi_vardel().pantalla = [] { return QSize(1920, 1080); };
    r = diagnosticar_solucio_rapida_vardel("segon_monitor");
    EXPECT_TRUE(r.detall.startsWith(u"Resolució principal detectada: 1920 × 1080.\n"_s));
}

TEST_F(Diagnosi, ApagadesInesperades) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        QString criteri;
        QString detall_conte;
    };
    // A valid answer is an envelope with a list of events, and an empty list inside it is a real
    // zero. The restarts that Windows registers as requested (1074) are counted but do not worsen
    // the verdict; only 41 and 6008 do. With eight unexpected ones the expected detail gives the
    // full count and then the five newest, with the id and the time of each.
    const Cas casos[] = {
        {"cap esdeveniment", acabat(0, fixture(u"health/errors_cap_esdeveniment_es.json")), u"BÉ"_s,
         u"(41/6008): 0\nReinicis/apagades registrats pel sistema (1074): 0"_s},
        // Without the envelope the query did not run: no week without events can be told.
        {"cap sortida", acabat(0, ""), u"INFO INCOMPLETA"_s, u"no s'ha llegit cap esdeveniment"_s},
        {"null", acabat(0, "null\r\n"), u"INFO INCOMPLETA"_s, u"no s'ha llegit cap esdeveniment"_s},
        {"una llista nua", acabat(0, "[]"), u"INFO INCOMPLETA"_s, u"no s'ha llegit cap esdeveniment"_s},
        {"un sobre sense esdeveniments", acabat(0, "{\"Error\":null,\"ErrorId\":null}"), u"INFO INCOMPLETA"_s,
         u"no s'ha llegit cap esdeveniment"_s},
        {"un sobre buit", acabat(0, "{\"Events\":[],\"Error\":null,\"ErrorId\":null}"), u"BÉ"_s,
         u"(41/6008): 0\nReinicis/apagades registrats pel sistema (1074): 0"_s},
        {"només un reinici registrat", acabat(0, fixture(u"quick/reinicis_un_registrat_es.json")), u"BÉ"_s,
         u"(1074): 1"_s},
        {"vuit inesperats", acabat(0, fixture(u"quick/reinicis_vuit_inesperats.json")), u"VIGILAR"_s,
         u"(41/6008): 8\nReinicis/apagades registrats pel sistema (1074): 1\n\nID 41 · "
         u"2026-12-14T08:10:03.0000000+01:00\n"
         u"ID 6008 · 2026-12-12T19:45:00.0000000+01:00\nID 41 · 2026-12-12T10:00:00.0000000+01:00\n"
         u"ID 41 · 2026-12-11T10:00:00.0000000+01:00\nID 6008 · 2026-12-10T10:00:00.0000000+01:00"_s},
        // A read that fails is not a week without unexpected restarts.
        {"accés denegat", acabat(0, fixture(u"health/errors_acces_denegat_es.json")), u"INFO INCOMPLETA"_s,
         u"Intento de realizar una operación no autorizada."_s},
        {"access denied", acabat(0, fixture(u"health/errors_acces_denegat_en.json")), u"INFO INCOMPLETA"_s,
         u"Attempted to perform an unauthorized operation."_s},
        {"codi no zero", acabat(1, "", "Get-WinEvent : error"), u"INFO INCOMPLETA"_s,
         u"Get-WinEvent : error"_s},
        // What the script printed before it failed is data, never the reason shown.
        {"codi no zero després de les dades", acabat(1, fixture(u"quick/reinicis_vuit_inesperats.json")),
         u"INFO INCOMPLETA"_s, u"PowerShell ha retornat el codi 1."_s},
        {"no és JSON", acabat(0, "<html>"), u"INFO INCOMPLETA"_s, u"No s'ha pogut interpretar"_s},
        {"una llista de textos", acabat(0, "{\"Events\":[\"x\"],\"Error\":null,\"ErrorId\":null}"),
         u"INFO INCOMPLETA"_s, u"forma inesperada"_s},
        {"un text entre els esdeveniments",
         acabat(0, "{\"Events\":[{\"Id\":41},\"x\"],\"Error\":null,\"ErrorId\":null}"), u"INFO INCOMPLETA"_s,
         u"no és un esdeveniment"_s},
    };
    for (const Cas& c : casos) {
        ps.respondre("Get-WinEvent", c.resposta);
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("reinicis_sols");
        EXPECT_EQ(r.criteri, c.criteri) << c.nom << ": " << r.detall.toStdString();
        EXPECT_TRUE(r.detall.contains(c.detall_conte)) << c.nom << ": " << r.detall.toStdString();
    }
    // Without this option Get-WinEvent reports an error and lets the script go on, so a log that
    // could not be read might look like a week with no events.
    EXPECT_TRUE(QString::fromStdString(ps.scripts().back()).contains(u"-ErrorAction Stop"_s));
}

namespace {

// The two fields that the fake log needs: the id to filter by and the moment to sort by. The rest
// of each event is made up from the id when it is printed.
struct EsdevenimentSistema {
    long long id;
    QDateTime moment;
};

// Windows' System log of the last week, answered as Get-WinEvent answers each query of the
// script: the events of the ids it asks for, newest first, as many as it keeps. Counts the
// queries it answered in `consultes`.
void respondre_registre_sistema(proves::PowerShellFals& ps, std::vector<EsdevenimentSistema> registre,
                                int& consultes) {
    // The log is moved into the lambda, which outlives this call, but the counter is held by
    // reference, so the caller's variable has to live as long as the fake may be asked.
    ps.processos.respondre = [registre = std::move(registre), &consultes](const plataforma::PeticioProces& p) {
        // Takes the list of ids and the number of events to keep from each query in the script. If
        // the wording of the query changes, nothing matches and the answer is an empty list, which
        // is why the tests also check how many queries were counted.
        static const std::regex consulta(
            R"(Id=@\(([0-9,]+)\);StartTime=\$inici\} -ErrorAction Stop\|Select-Object -First ([0-9]+))");
        const std::string& script = p.args.back();
        json events = json::array();
        for (auto it = std::sregex_iterator(script.begin(), script.end(), consulta);
             it != std::sregex_iterator(); ++it) {
            ++consultes;
            const QStringList ids = QString::fromStdString((*it)[1]).split(u',');
            std::vector<EsdevenimentSistema> triats;
            for (const EsdevenimentSistema& e : registre)
                if (ids.contains(QString::number(e.id))) triats.push_back(e);
            std::sort(triats.begin(), triats.end(), [](const EsdevenimentSistema& a, const EsdevenimentSistema& b) {
                return a.moment > b.moment;
            });
            // Cut after sorting, so the newest events are the ones that stay. Taking the minimum
            // keeps resize from adding blank events when there are fewer than the limit.
            triats.resize(std::min(triats.size(), static_cast<std::size_t>(std::stoi((*it)[2]))));
            for (const EsdevenimentSistema& e : triats)
                events.push_back(
                    {{"Id", e.id},
                     {"TimeCreated", u8(e.moment.toString(Qt::ISODateWithMs))},
                     {"ProviderName", e.id == 1074 ? "User32" : "Microsoft-Windows-Kernel-Power"},
                     {"Message", e.id == 1074 ? "The process C:\\Windows\\System32\\RuntimeBroker.exe "
                                                "has initiated the restart of computer PC."
                                              : "The system has rebooted without cleanly shutting "
                                                "down first."}});
        }
        return acabat(0, json{{"Events", events}, {"Error", nullptr}, {"ErrorId", nullptr}}.dump());
    };
}

}  // namespace

// A PC shut down twice and restarted once a day writes twenty 1074 events in a week.
TEST_F(Diagnosi, UnaApagadaInesperadaDarrereDeVintReinicisPlanificats) {
    const QDateTime ara = QDateTime::currentDateTime();
    std::vector<EsdevenimentSistema> registre;
    // The planned restarts lie between 2 and 2 + 5 × 19 = 97 hours ago, and the unexpected one 120
    // hours ago, so it is older than all twenty. If both kinds shared one query that kept the
    // newest 20, it would be lost and the week would look good.
    for (int i = 0; i < 20; ++i) registre.push_back({1074, ara.addSecs(-3600LL * (2 + 5 * i))});
    registre.push_back({41, ara.addDays(-5)});
    int consultes = 0;
    respondre_registre_sistema(ps, std::move(registre), consultes);
    const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("reinicis_sols");
    // Stops here if the fake recognised no query, because the comparisons below would then fail
    // for a reason that has nothing to do with the check.
    ASSERT_GT(consultes, 0);
    EXPECT_EQ(r.criteri, u"VIGILAR"_s) << r.detall.toStdString();
    EXPECT_TRUE(
        r.detall.startsWith(u"Últims 7 dies:\nApagades/reinicis inesperats (41/6008): 1\n"
                            u"Reinicis/apagades registrats pel sistema (1074): 20\n\nID 41 · "_s))
        << r.detall.toStdString();
}

// A week past what the check keeps of each kind is said as more than it, never as the limit.
TEST_F(Diagnosi, MesReinicisDelsQueEsLlegeixenNoEsDiuenElLimit) {
    const QDateTime ara = QDateTime::currentDateTime();
    std::vector<EsdevenimentSistema> registre;
    // The oldest events are 1 + 6 × 24 = 145 and 3 + 5 × 29 = 148 hours old, both within the 168
    // hours of a week, so it is the limit per kind and not the date that cuts them.
    for (int i = 0; i < 25; ++i) registre.push_back({41, ara.addSecs(-3600LL * (1 + 6 * i))});
    for (int i = 0; i < 30; ++i) registre.push_back({1074, ara.addSecs(-3600LL * (3 + 5 * i))});
    int consultes = 0;
    respondre_registre_sistema(ps, std::move(registre), consultes);
    const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("reinicis_sols");
    // One query for each kind of event, so that many of one kind cannot push out the other.
    ASSERT_EQ(consultes, 2);
    EXPECT_EQ(r.criteri, u"VIGILAR"_s);
    // To be able to say "més de 20" the script has to keep at least one event beyond the 20 it
    // reports; with exactly 20 it could not tell a full list from a cut one.
    EXPECT_TRUE(r.detall.startsWith(u"Últims 7 dies:\nApagades/reinicis inesperats (41/6008): més de 20\n"
                                    u"Reinicis/apagades registrats pel sistema (1074): més de 20\n\n"_s))
        << r.detall.toStdString();
}

// A warning line PowerShell printed around a check's answer leaves the check as it was; one
// between two answers is no answer.
TEST_F(Diagnosi, UnAvisAlVoltantDeLaRespostaNoCanviaLaComprovacio) {
    // Only the sound check needs the service, and its answer is the same throughout, so it is set
    // once, outside the loop.
    ps.respondre_eina("sc.exe", acabat(0, fixture(u"quick/sc_audiosrv_en_execucio.txt")));
    const struct {
        const char* id;
        const char* marca;
        std::string sortida;
    } casos[] = {
        {"audio", "Win32_SoundDevice", fixture(u"quick/so_tres_dispositius.json")},
        {"impressora", "Get-Printer", "2\r\n"},
        {"disc_estrany", "Get-PhysicalDisk", fixture(u"quick/discos_avis_i_sa.json")},
        {"reinicis_sols", "Get-WinEvent", fixture(u"quick/reinicis_vuit_inesperats.json")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id);
        ps.respondre(c.marca, acabat(0, c.sortida));
        // The previous case left a transformation behind. It is removed before the reference
        // answer is taken, otherwise the comparison would start from an altered output.
        ps.transformar_sortida = {};
        const OpinioSolucio neta = diagnosticar_solucio_rapida_vardel(c.id);
        for (const proves::AvisosPowerShell& a : proves::avisos_powershell()) {
            SCOPED_TRACE(a.nom);
            ps.transformar_sortida = [&a](const std::string& s) { return a.abans + s + a.despres; };
            const OpinioSolucio r = diagnosticar_solucio_rapida_vardel(c.id);
            EXPECT_EQ(r.criteri, neta.criteri) << r.detall.toStdString();
            // The whole detail is compared as well as the verdict, so a warning may not leak into
            // the text shown to the user either.
            EXPECT_EQ(r.detall, neta.detall);
        }
        // The answer appears twice with a warning in between, so there is no telling which one
        // counts. The check must not pick one and repeat the verdict it gave before.
        ps.transformar_sortida = [](const std::string& s) { return s + "\r\nWARNING: again\r\n" + s; };
        EXPECT_NE(diagnosticar_solucio_rapida_vardel(c.id).criteri, neta.criteri);
    }
}

TEST_F(Diagnosi, SalutFisicaDelsDiscos) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        QString criteri;
        QString detall;
    };
    // The worst disk decides: one with a warning next to a healthy one makes a problem. One of
    // unknown health beside a healthy one gives an informative answer, because "BÉ" needs all of
    // them to be known as healthy. Empty output, an empty list, an error code and JSON of another
    // shape each have a detail of their own.
    const Cas casos[] = {
        {"un avís i un sa", acabat(0, fixture(u"quick/discos_avis_i_sa.json")), u"PROBLEMA"_s,
         u"ST1000LM035-1RK172: salut Warning · operatiu Predictive Failure\nADATA SX6000LNP: salut Healthy · operatiu OK"_s},
        {"un sol disc sa", acabat(0, fixture(u"quick/discos_un_sa.json")), u"BÉ"_s,
         u"ADATA SX6000LNP: salut Healthy · operatiu OK"_s},
        // Unknown is Windows not knowing: neither a problem nor a healthy disk.
        {"salut desconeguda", acabat(0, fixture(u"quick/discos_salut_desconeguda.json")), u"INFORMATIU"_s,
         u"Msft Virtual Disk: salut sense dada · operatiu OK\nADATA SX6000LNP: salut Healthy · operatiu OK"_s},
        // The script casts each value to text: a disk whose health and state Windows left
        // without a value prints them empty, and is neither healthy nor bad.
        {"salut buida", acabat(0, fixture(u"quick/discos_salut_buida.json")), u"INFORMATIU"_s,
         u"Disc: salut sense dada · operatiu sense dada"_s},
        {"cap disc", acabat(0, "[]"), u"INFORMATIU"_s, u"Sense discos retornats per Windows."_s},
        {"sortida buida", acabat(0, ""), u"INFORMATIU"_s, u"Sense dades de Get-PhysicalDisk."_s},
        {"codi no zero", acabat(1, "", "Get-PhysicalDisk : Acceso denegado"), u"INFORMATIU"_s,
         u"Get-PhysicalDisk : Acceso denegado"_s},
        {"un número", acabat(0, "5"), u"INFORMATIU"_s, u"Resposta inesperada de Get-PhysicalDisk: 5"_s},
    };
    for (const Cas& c : casos) {
        ps.respondre("Get-PhysicalDisk", c.resposta);
        const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("disc_estrany");
        EXPECT_EQ(r.criteri, c.criteri) << c.nom;
        EXPECT_EQ(r.detall, c.detall) << c.nom;
    }
    // JSON cut halfway. It has its own opinion, since something did arrive but could not be read,
    // and the detail must not be left empty.
    ps.respondre("Get-PhysicalDisk", acabat(0, "[{\"FriendlyName\":"));
    const OpinioSolucio r = diagnosticar_solucio_rapida_vardel("disc_estrany");
    EXPECT_EQ(r.opinio, u"No he pogut interpretar la salut dels discos."_s);
    EXPECT_FALSE(r.detall.isEmpty());
}

TEST(DiagnosiRunners, ComptatgeDeLaResposta) {
    struct Cas {
        ResultatSonda resposta;
        std::optional<long long> count;
        QString raw;
    };
    // A list counts its elements, an object counts as one and a number is the count itself. A JSON
    // string gives no count and loses its quotes in the raw text, and plain text is kept as it is.
    // With a code other than 0 there is no count, and the raw text is the error, or the code when
    // nothing was written.
    const Cas casos[] = {
        {{0, u"[{\"a\":1},{\"a\":2},{\"a\":3}]"_s}, 3, u"[{\"a\":1},{\"a\":2},{\"a\":3}]"_s},
        {{0, u"{\"a\":1}"_s}, 1, u"{\"a\":1}"_s},
        {{0, u"7"_s}, 7, u"7"_s},
        {{0, u"\"sense servei\""_s}, std::nullopt, u"sense servei"_s},
        {{0, u" 12 "_s}, 12, u"12"_s},
        {{0, u"dotze"_s}, std::nullopt, u"dotze"_s},
        {{1, u"error"_s}, std::nullopt, u"error"_s},
        // Nothing printed: the script never ran, whatever the code says.
        {{0, u""_s}, std::nullopt, TEXT_POWERSHELL_SENSE_RESPOSTA},
        {{0, u" \r\n"_s}, std::nullopt, TEXT_POWERSHELL_SENSE_RESPOSTA},
        {{1, u""_s}, std::nullopt, u"PowerShell ha retornat el codi 1."_s},
    };
    for (const Cas& c : casos) {
        const ComptatgeJson r = comptatge_de_resposta(c.resposta);
        EXPECT_EQ(r.count, c.count) << c.resposta.text.toStdString();
        EXPECT_EQ(r.raw, c.raw) << c.resposta.text.toStdString();
    }
}

TEST(DiagnosiRunners, ServeiEnMarxaNomesAmbCodiZero) {
    proves::PowerShellFals ps;
    ps.respondre_eina("sc.exe", acabat(0, fixture(u"quick/sc_audiosrv_en_execucio.txt")));
    // The first half of the pair has three states: running, not running and unknown. The second
    // half is the text of the tool.
    EXPECT_EQ(_quick_service_running_vardel(u"Audiosrv"_s).first, true);
    // Spanish output with no "RUNNING" in it; it has to be recognised as running all the same.
    ps.respondre_eina("sc.exe", acabat(0, "ESTADO : 4 EN EJECUCIÓN\r\n"));
    EXPECT_EQ(_quick_service_running_vardel(u"Audiosrv"_s).first, true);
    ps.respondre_eina("sc.exe", acabat(0, fixture(u"quick/sc_audiosrv_aturat_es_cp850.txt")));
    EXPECT_EQ(_quick_service_running_vardel(u"Audiosrv"_s).first, false);
    // Nothing printed, whatever the code, tells nothing of the service.
    for (const int codi : {0, 1}) {
        ps.respondre_eina("sc.exe", acabat(codi, ""));
        EXPECT_EQ(_quick_service_running_vardel(u"Audiosrv"_s).first, std::nullopt) << codi;
    }
    // The error text contains the word "RUNNING" on purpose: with a code other than 0 it must not
    // be taken for the state of the service.
    ps.respondre_eina("sc.exe", acabat(1060, "[SC] EnumQueryServicesStatus:OpenService FAILED 1060: RUNNING?"));
    const auto [en_marxa, cru] = _quick_service_running_vardel(u"Audiosrv"_s);
    EXPECT_EQ(en_marxa, false);
    EXPECT_TRUE(cru.contains(u"1060"_s));
    ASSERT_FALSE(ps.processos.peticions.empty());
    // The check may only ask about the service, so the sc.exe verb has to be "query" and not one
    // that starts or changes it.
    EXPECT_EQ(ps.processos.peticions.back().args.at(1), "query");
    ps.entorn.windows = false;
    // Off Windows the runner answers -1 with no text, which callers can tell apart from a command
    // that ran and ended with 0.
    const ResultatSonda r = _quick_run_vardel({u"sc.exe"_s});
    EXPECT_EQ(r.codi, -1);
    EXPECT_TRUE(r.text.isEmpty());
}
