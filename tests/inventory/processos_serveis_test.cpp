/*
 * Checks how running processes and services are labelled, measured and summed up. The first tests
 * feed hand-made records to the classifying functions, so the order of the rules shows in rows
 * that match several of them. The reading tests then build a fake system facility on the stack,
 * fill its two samples, and call the readers, which take no facility argument and so find the fake
 * while it is alive. The records they return go on into the summary, which counts them and picks
 * the top CPU and memory users. The last test builds no fake and reads the real system, using
 * processes it starts itself and the kernel's own counters as the reference.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "inventory/processos_serveis.h"
#include "suport/sistema_info_fals.h"

using namespace vardel;
using namespace Qt::Literals::StringLiterals;

namespace {

// Sets just the four fields the classifying rules are tested on; the rest keep their defaults. An
// empty `exe` or `usuari` stands for a process whose path or account could not be read.
ProcesWindows proces(long long pid, const QString& nom, const QString& exe = {}, const QString& usuari = {}) {
    ProcesWindows p;
    p.pid = pid;
    p.name = nom;
    p.exe = exe;
    p.username = usuari;
    return p;
}

// Returns a pointer into the caller's vector, so it holds only while that vector lives and is not
// resized. A pid that is not listed gives null, which the tests also use to check that a row was
// dropped.
const ProcesWindows* per_pid(const std::vector<ProcesWindows>& llista, long long pid) {
    const auto it = std::find_if(llista.begin(), llista.end(), [&](const ProcesWindows& p) { return p.pid == pid; });
    return it == llista.end() ? nullptr : &*it;
}

#ifndef _WIN32
// The user and system CPU time the kernel has counted for a process, in seconds.
std::optional<double> temps_cpu_kernel(qint64 pid) {
    // The kernel gives one line of text per process here; opening fails once the process is gone,
    // and the caller then gets no value instead of a zero that would look like a measurement.
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray linia = f.readAll();
    // The command name, in parentheses, may hold spaces: the fields count from its end.
    const qsizetype fi = linia.lastIndexOf(')');
    // Without a closing parenthesis there is no fixed point to count fields from.
    if (fi < 0) return std::nullopt;
    // Skipping two characters passes the parenthesis and the space after it, so index 0 is field 3
    // of the line, the state. User time is field 14 and system time field 15, hence indexes 11 and
    // 12 and the need for at least 13 pieces.
    const QList<QByteArray> camps = linia.mid(fi + 2).split(' ');
    if (camps.size() < 13) return std::nullopt;
    bool ok_u = false, ok_s = false;
    const double utime = camps[11].toDouble(&ok_u), stime = camps[12].toDouble(&ok_s);
    if (!ok_u || !ok_s) return std::nullopt;
    // Both counters are in clock ticks; with 100 ticks per second, 250 ticks become 2.5 s.
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}
#endif

}  // namespace

// Several rows satisfy more than one rule, and the expected label shows which one wins. The test's
// own pid beats its Program Files path, and a system account beats Program Files for pid 903.
// Changing the order of the rules in the classifier breaks these rows first.
TEST(TipusProces, RegluesEnOrdre) {
    const long long propi = QCoreApplication::applicationPid();
    // The svchost row has padding, mixed case and a path outside Windows, so its trimmed,
    // case-folded name has to decide. Rows 901 and 902 use forward slashes and a lower-case drive
    // to show that paths are compared in one form. Row 905 has a localised account name, and row
    // 909 has an ordinary account but no path, which leaves it unresolved.
    struct Cas {
        ProcesWindows p;
        QString tipus;
    } casos[] = {
        {proces(propi, u"lurvia_vardel.exe"_s, u"C:\\Program Files\\Vardel\\lurvia_vardel.exe"_s), u"VARDEL"_s},
        {proces(900, u"  SvcHost.EXE "_s, u"D:\\altres\\svchost.exe"_s), u"SISTEMA WINDOWS"_s},
        {proces(0, u"System Idle Process"_s), u"SISTEMA WINDOWS"_s},
        {proces(901, u"conhost2.exe"_s, u"C:/Windows/System32/conhost2.exe"_s), u"SISTEMA WINDOWS"_s},
        {proces(902, u"eina.exe"_s, u"c:\\windows\\eina.exe"_s), u"SISTEMA WINDOWS"_s},
        {proces(903, u"agent.exe"_s, u"C:\\Program Files\\Agent\\agent.exe"_s, u"NT AUTHORITY\\SYSTEM"_s),
         u"SISTEMA WINDOWS"_s},
        {proces(904, u"x.exe"_s, {}, u"NT AUTHORITY\\LOCAL SERVICE"_s), u"SISTEMA WINDOWS"_s},
        {proces(905, u"x.exe"_s, {}, u"NT AUTHORITY\\Servicio de red"_s), u"SISTEMA WINDOWS"_s},
        {proces(906, u"code.exe"_s, u"C:/Users/anna/AppData/Local/Programs/code.exe"_s, u"PC\\anna"_s),
         u"APLICACIÓ"_s},
        {proces(907, u"steam.exe"_s, u"C:\\Program Files (x86)\\Steam\\steam.exe"_s, u"PC\\anna"_s), u"APLICACIÓ"_s},
        {proces(908, u"eina.exe"_s, u"D:\\Eines\\eina.exe"_s, u"PC\\anna"_s), u"APLICACIÓ / ALTRE"_s},
        {proces(909, u"protegit.exe"_s, {}, u"PC\\anna"_s), u"NO RESOLT"_s},
    };
    // The process name is printed on failure, since the loop would otherwise not tell which row
    // went wrong.
    for (const Cas& c : casos) EXPECT_EQ(tipus_proces_vardel(c.p), c.tipus) << c.p.name.toStdString();
}

// The full name is enough with any padding and even with pid 7, while the short name "Idle" is
// accepted here with pid 0. Neither a program called idle.exe nor pid 0 by itself makes a process
// the idle one.
TEST(TipusProces, ProcesInactiu) {
    EXPECT_TRUE(es_system_idle_process(proces(7, u" System Idle Process"_s)));
    EXPECT_TRUE(es_system_idle_process(proces(0, u"Idle"_s)));
    EXPECT_FALSE(es_system_idle_process(proces(1234, u"idle.exe"_s)));
    EXPECT_FALSE(es_system_idle_process(proces(0, u"System"_s)));
}

// Pins both sides of the limits. CPU at 50 or memory at 2147483648 bytes (2 GiB) is high; CPU at
// 15 or memory at 786432000 bytes (750 MiB) is medium; either measure suffices. The idle flag is
// looked at before the limits, so 99 % with 4 GiB is still free CPU. NaN reaches neither limit and
// ends as normal.
TEST(ConsumProces, LlindarsINormalitzacio) {
    struct Cas {
        double cpu;
        long long ram;
        bool idle;
        QString etiqueta;
    } casos[] = {
        {99.0, 4LL << 30, true, u"CPU LLIURE"_s},  {50.0, 0, false, u"ALT ARA"_s},
        {49.9, 2147483648LL, false, u"ALT ARA"_s}, {15.0, 0, false, u"MITJÀ ARA"_s},
        {0.0, 786432000LL, false, u"MITJÀ ARA"_s}, {14.9, 786431999LL, false, u"NORMAL ARA"_s},
        {std::nan(""), 0, false, u"NORMAL ARA"_s},
    };
    for (const Cas& c : casos) EXPECT_EQ(criteri_consum_proces(c.cpu, c.ram, c.idle), c.etiqueta) << c.cpu;

    // The raw figure counts one logical CPU as 100, so 400 over 8 CPUs is 50. The result is held
    // between 0 and 100: 1000 over 4 would be 250 and becomes 100, and -5 becomes 0. A count of 0
    // CPUs is treated as 1, which avoids the division by zero.
    EXPECT_DOUBLE_EQ(normalitzar_cpu_proces(400, 8), 50.0);
    EXPECT_DOUBLE_EQ(normalitzar_cpu_proces(1000, 4), 100.0);
    EXPECT_DOUBLE_EQ(normalitzar_cpu_proces(-5, 4), 0.0);
    EXPECT_DOUBLE_EQ(normalitzar_cpu_proces(30, 0), 30.0);
    proves::ProcessosServeisFals fals;
    // When the count is left out it comes from the system facility, here the fake: 300 over 6 CPUs
    // is 50.
    fals.logics = 6;
    EXPECT_DOUBLE_EQ(normalitzar_cpu_proces(300), 50.0);
}

// Services follow rules like those for processes, but with a display name and a command line that
// may be quoted and carry arguments.
TEST(Serveis, TipusIEstats) {
    auto servei = [](const QString& nom, const QString& visible, const QString& ruta, const QString& compte) {
        ServeiWindows s;
        s.name = nom;
        s.display_name = visible;
        s.binpath = ruta;
        s.username = compte;
        return s;
    };
    // LocalSystem outranks the Program Files path in the first row. RpcSs has nothing but its name
    // and is still recognised, while "buit" has an unknown name and no other clue, so it stays
    // unresolved. The Adobe and Eina rows have quoted paths, which must be matched without the
    // leading quote; otherwise Adobe would not be seen as lying under Program Files.
    struct Cas {
        ServeiWindows s;
        QString tipus;
    } casos[] = {
        {servei(u"Agent"_s, u"Agent"_s, u"\"C:\\Program Files\\Agent\\agent.exe\""_s, u"LocalSystem"_s),
         u"SISTEMA WINDOWS"_s},
        {servei(u"wuauserv"_s, u"Windows Update"_s, u"D:\\x.exe"_s, u".\\anna"_s), u"SISTEMA WINDOWS"_s},
        {servei(u"RpcSs"_s, {}, {}, {}), u"SISTEMA WINDOWS"_s},
        {servei(u"WinDefend"_s, u"Windows Defender"_s,
                u"\"C:\\Program Files\\Microsoft\\Defender\\MsMpEng.exe\""_s, u".\\anna"_s),
         u"SISTEMA WINDOWS"_s},
        {servei(u"svc"_s, u"Servei"_s, u"C:/WINDOWS/system32/svc.exe"_s, {}), u"SISTEMA WINDOWS"_s},
        {servei(u"x"_s, u"X"_s, {}, u"NT AUTHORITY\\NetworkService"_s), u"SISTEMA WINDOWS"_s},
        {servei(u"adobe"_s, u"Adobe"_s, u"\"C:\\Program Files (x86)\\Adobe\\armsvc.exe\""_s, u".\\anna"_s),
         u"APLICACIÓ"_s},
        {servei(u"eina"_s, u"Eina"_s, u"\"D:\\Eines\\eina.exe\" /svc"_s, u".\\anna"_s), u"ALTRE"_s},
        {servei(u"buit"_s, u"Buit"_s, {}, {}), u"NO RESOLT"_s},
    };
    for (const Cas& c : casos) EXPECT_EQ(tipus_servei_vardel(c.s), c.tipus) << c.s.name.toStdString();

    // Known states are matched after trimming and ignoring case. An unknown one is passed on in
    // upper case, so a new state stays visible, and a blank one becomes a dash.
    EXPECT_EQ(estat_servei_vardel(u"Running"_s), u"EN MARXA"_s);
    EXPECT_EQ(estat_servei_vardel(u" stopped "_s), u"ATURAT"_s);
    EXPECT_EQ(estat_servei_vardel(u"paused"_s), u"PAUSAT"_s);
    EXPECT_EQ(estat_servei_vardel(u"start_pending"_s), u"START_PENDING"_s);
    EXPECT_EQ(estat_servei_vardel(u"  "_s), u"—"_s);
}

// Runs a recorded service list through the whole reader, which must fill in the type and the state
// label besides copying the fields.
TEST(Serveis, LlistaDelGestorDeServeis) {
    proves::ProcessosServeisFals fals;
    fals.serveis_llista = proves::serveis_de_fixture(u"inventory/serveis_scm.json");
    const auto r = llegir_serveis_vardel();
    ASSERT_FALSE(r.error);
    // The checks below go by position, so the count has to be asserted first; a short list would
    // otherwise be indexed past its end.
    ASSERT_EQ(r.dades.size(), 6u);
    const ServeiWindows& bits = r.dades[0];
    EXPECT_EQ(bits.name, u"BITS"_s);
    EXPECT_EQ(bits.status, u"running"_s);
    EXPECT_EQ(bits.start_type, u"manual"_s);
    EXPECT_EQ(bits.pid, 1588);
    EXPECT_EQ(bits.type, u"SISTEMA WINDOWS"_s);
    EXPECT_EQ(bits.state_vardel, u"EN MARXA"_s);
    // A stopped service has no process, which is recorded as pid 0.
    EXPECT_EQ(r.dades[1].pid, 0);
    EXPECT_EQ(r.dades[1].state_vardel, u"ATURAT"_s);
    EXPECT_EQ(r.dades[2].type, u"APLICACIÓ"_s);
    EXPECT_EQ(r.dades[3].type, u"SISTEMA WINDOWS"_s);
    EXPECT_EQ(r.dades[4].type, u"ALTRE"_s);
    EXPECT_EQ(r.dades[4].state_vardel, u"START_PENDING"_s);
    EXPECT_EQ(r.dades[5].state_vardel, u"PAUSAT"_s);
    EXPECT_EQ(r.dades[5].start_type, u"disabled"_s);

    // A null list means that part was not read: its count stays 0 and its top entries stay empty,
    // while the services are still counted.
    const ResumProcessosServeis c = resum_processos_serveis(nullptr, &r.dades);
    EXPECT_EQ(c.serveis, 6);
    EXPECT_EQ(c.serveis_running, 3);
    EXPECT_EQ(c.processos, 0);
    EXPECT_FALSE(c.top_cpu);
}

// Each failure must come back as text with no rows, and the checks have an order. The settings
// pile up from step to step on purpose, so a later step also shows which message wins over the
// earlier ones.
TEST(Serveis, FallesSonTextos) {
    proves::ProcessosServeisFals fals;
    fals.error_serveis = "OpenSCManager: Access is denied.";
    auto r = llegir_serveis_vardel();
    EXPECT_TRUE(r.dades.empty());
    EXPECT_EQ(r.error.value_or(QString()), u"OpenSCManager: Access is denied."_s);

    // `error_serveis` is still set, yet the Windows-only text comes out: lack of support is
    // reported ahead of a failed listing. A facility without services and a system that is not
    // Windows give the same text.
    fals.amb_serveis = false;
    r = llegir_serveis_vardel();
    EXPECT_EQ(r.error.value_or(QString()), u"La lectura de serveis d'aquesta pantalla és només per Windows."_s);
    fals.amb_serveis = true;
    fals.entorn.windows = false;
    r = llegir_serveis_vardel();
    EXPECT_EQ(r.error.value_or(QString()), u"La lectura de serveis d'aquesta pantalla és només per Windows."_s);

    // Windows is still switched off here, so the missing facility has to be detected before the
    // system is checked. The process reader reports it with the same words.
    fals.hi_es = false;
    EXPECT_EQ(llegir_serveis_vardel().error.value_or(QString()), u"Falta SistemaInfo."_s);
    const auto p = llegir_processos_vardel();
    EXPECT_TRUE(p.dades.empty());
    EXPECT_EQ(p.error.value_or(QString()), u"Falta SistemaInfo."_s);
}

// CPU use is the growth in CPU time between two samples divided by the time between them. The
// figures assume a gap of 0.35 s, the factor used to build the second sample, so changing the
// default pause means changing these numbers too.
TEST(LecturaProcessos, DuesMostresSobreTotaLaLlista) {
    proves::ProcessosServeisFals fals;
    fals.logics = 4;
    // The idle process gains 4 × 0.35 × 0.9 = 1.26 s in 0.35 s, which is 360 % of one CPU and 90 %
    // of four.
    auto idle = proves::segona(10.0 + 4 * 0.35 * 0.9, 8192);  // 90 % free on 4 CPUs
    fals.afegir(0, "System Idle Process", 10.0, idle);
    // A gain of 0.7 s in 0.35 s is 200 % raw and 50 % of four CPUs, exactly the high limit. The 3
    // GiB of memory is over its own limit as well, so rounding in the CPU figure cannot change the
    // label.
    auto ocupat = proves::segona(2.0 + 0.7, 3ULL << 30);  // two logical CPUs busy
    ocupat.usuari = "PC\\anna";
    ocupat.executable = "C:\\Users\\anna\\render.exe";
    ocupat.estat = "running";
    ocupat.fils = 9;
    ocupat.ppid = 600;
    ocupat.arguments = std::vector<std::string>{"render.exe", "--token", "s3cret"};
    fals.afegir(700, "render.exe", 2.0, ocupat);
    fals.afegir(701, "se-n-ha-anat.exe", 1.0, std::nullopt);  // ended between the samples
    plataforma::ProcesInfo sense_temps;  // refused at the first sample: dropped
    sense_temps.pid = 703;
    sense_temps.nom = "protegit.exe";
    fals.mostra.push_back(sense_temps);

    const auto r = llegir_processos_vardel();
    ASSERT_FALSE(r.error);
    EXPECT_EQ(fals.passades, 1);  // one second pass for the whole list
    // Four processes were in the first sample; 703 had no CPU time there, so nothing could be
    // measured and it gets no row.
    ASSERT_EQ(r.dades.size(), 3u);
    EXPECT_EQ(r.dades[0].pid, 0);  // the facility's order
    EXPECT_FALSE(per_pid(r.dades, 703));

    const ProcesWindows& i = *per_pid(r.dades, 0);
    EXPECT_TRUE(i.is_idle);
    EXPECT_EQ(i.criterion, u"CPU LLIURE"_s);
    // The raw figure is deliberately not capped at 100, since it counts CPUs and not the whole
    // machine.
    EXPECT_NEAR(i.cpu_raw, 360.0, 1e-6);
    EXPECT_NEAR(i.cpu, 90.0, 1e-6);
    // The idle share repeats the normalised CPU for the idle process and stays 0 for the others,
    // as checked for pid 700 below.
    EXPECT_DOUBLE_EQ(i.idle_percent, i.cpu);

    const ProcesWindows& o = *per_pid(r.dades, 700);
    EXPECT_NEAR(o.cpu_raw, 200.0, 1e-6);
    EXPECT_NEAR(o.cpu, 50.0, 1e-6);
    EXPECT_EQ(o.criterion, u"ALT ARA"_s);
    EXPECT_EQ(o.type, u"APLICACIÓ"_s);
    EXPECT_EQ(o.ram, 3LL << 30);
    EXPECT_EQ(o.threads, 9);
    EXPECT_EQ(o.ppid, 600);
    // The arguments are joined with single spaces into one line.
    EXPECT_EQ(o.cmdline, u"render.exe --token s3cret"_s);
    EXPECT_DOUBLE_EQ(o.idle_percent, 0.0);

    // Pid 701 has no second sample, so it keeps the name from the first and defaults elsewhere.
    // With no path or account its type is unresolved, and with zero CPU and memory its label is
    // normal.
    const ProcesWindows& f = *per_pid(r.dades, 701);
    EXPECT_EQ(f.cpu_raw, 0.0);
    EXPECT_EQ(f.ram, 0);
    EXPECT_TRUE(f.exe.isEmpty());
    EXPECT_TRUE(f.cmdline.isEmpty());
    EXPECT_EQ(f.create_time, 0.0);
    EXPECT_EQ(f.type, u"NO RESOLT"_s);
    EXPECT_EQ(f.criterion, u"NORMAL ARA"_s);
    EXPECT_EQ(f.name, u"se-n-ha-anat.exe"_s);

    // A failed sample gives no rows at all, even though the fake still holds the processes added
    // above.
    fals.error_mostra = "/proc: Permission denied";
    const auto e = llegir_processos_vardel();
    EXPECT_TRUE(e.dades.empty());
    EXPECT_EQ(e.error.value_or(QString()), u"/proc: Permission denied"_s);
}

// A process that ended between the two samples and whose pid a new process took: the row is
// the new process's, with its own memory, account and executable, and no CPU share (its CPU
// time is not the old one's plus what it used since). Told by the start time, however
// soon after the old one's the new one began.
TEST(LecturaProcessos, PidReutilitzatEntreLesMostres) {
    proves::ProcessosServeisFals fals;
    fals.logics = 4;
    // Builds the second-sample record of a newcomer. Its 50 s of CPU time against the old
    // process's 1 s would read as an enormous share if the two were subtracted.
    auto nou = [](double inici, const char* nom) {
        auto d = proves::segona(50.0, 900ULL << 20);  // far more CPU time than the old one had
        d.inici = inici;
        d.nom = nom;
        d.usuari = "PC\\anna";
        d.executable = "C:\\Users\\anna\\AppData\\Local\\nou.exe";
        d.estat = "running";
        d.fils = 12;
        d.ppid = 4;
        d.arguments = std::vector<std::string>{"nou.exe"};
        return d;
    };
    // The old process's start time is 1700000000 plus its pid, so the last term is how much later
    // the new one began: 30 s here, then 0.3 s and 5 s.
    fals.afegir(800, "vell.exe", 1.0, nou(1700000000.0 + 800 + 30.0, "nou.exe"));
    fals.afegir(801, "curt.exe", 1.0, nou(1700000000.0 + 801 + 0.3, "nou2.exe"));  // 0.3 s later
    auto sense_nom = nou(1700000000.0 + 802 + 5.0, "");
    // With no name in the second sample the reader must fall back to a placeholder, because the
    // first sample's name belongs to another process.
    sense_nom.nom.reset();
    fals.afegir(802, "vell3.exe", 1.0, sense_nom);
    // The control case: a gain of 0.35 s in 0.35 s is 100 % raw, and 25 % of four CPUs.
    auto mateix = proves::segona(1.0 + 0.35 * 4 * 0.25, 10ULL << 20);  // the same process: measured
    fals.afegir(803, "mateix.exe", 1.0, mateix);

    const auto r = llegir_processos_vardel();
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.dades.size(), 4u);
    for (const long long pid : {800LL, 801LL, 802LL}) {
        SCOPED_TRACE(pid);
        const ProcesWindows& p = *per_pid(r.dades, pid);
        // This flag tells an unmeasured share from a measured zero; the two CPU fields are 0 in
        // both cases.
        EXPECT_FALSE(p.cpu_coneguda);
        EXPECT_EQ(p.cpu_raw, 0.0);
        EXPECT_EQ(p.cpu, 0.0);
        // 900 MiB is 943718400 bytes, above the 750 MiB limit and below 2 GiB, which gives the
        // medium label checked below.
        EXPECT_EQ(p.ram, 900LL << 20);
        EXPECT_EQ(p.username, u"PC\\anna"_s);
        EXPECT_EQ(p.exe, u"C:\\Users\\anna\\AppData\\Local\\nou.exe"_s);
        EXPECT_EQ(p.status, u"running"_s);
        EXPECT_EQ(p.threads, 12);
        EXPECT_EQ(p.ppid, 4);
        EXPECT_EQ(p.cmdline, u"nou.exe"_s);
        EXPECT_EQ(p.type, u"APLICACIÓ"_s);
        EXPECT_EQ(p.criterion, u"MITJÀ ARA"_s);  // by its memory alone
    }
    EXPECT_EQ(per_pid(r.dades, 800)->name, u"nou.exe"_s);
    EXPECT_DOUBLE_EQ(per_pid(r.dades, 800)->create_time, 1700000830.0);
    EXPECT_EQ(per_pid(r.dades, 801)->name, u"nou2.exe"_s);
    EXPECT_EQ(per_pid(r.dades, 802)->name, u"Sense nom"_s);  // never the old process's name
    const ProcesWindows& m = *per_pid(r.dades, 803);
    EXPECT_TRUE(m.cpu_coneguda);
    EXPECT_NEAR(m.cpu, 25.0, 1e-6);
    // No card names a process for a CPU share it has not got.
    const std::vector<ProcesWindows> sense_cpu(r.dades.begin(), r.dades.begin() + 3);
    // The copy holds just the three reused pids, so there is no measured CPU share to choose from.
    // Memory is known for them and equal, and the first in the list is taken.
    const ResumProcessosServeis c = resum_processos_serveis(&sense_cpu, nullptr);
    EXPECT_FALSE(c.top_cpu);
    ASSERT_TRUE(c.top_ram);
    EXPECT_EQ(c.top_ram->pid, 800);
}

// Covers what the top entries leave out and how ties are settled. The idle process and the
// application itself are not candidates for top CPU, but the application does count for top
// memory.
TEST(ResumProcessos, TopsIEmpats) {
    EXPECT_FALSE(resum_processos_serveis(nullptr, nullptr).top_ram);
    std::vector<ProcesWindows> llista;
    ProcesWindows idle = proces(0, u"System Idle Process"_s);
    idle.is_idle = true;
    idle.cpu = 95;
    idle.ram = 8;
    ProcesWindows propi = proces(QCoreApplication::applicationPid(), u"lurvia_vardel.exe"_s);
    propi.type = u"VARDEL"_s;
    propi.cpu = 40;
    propi.ram = 900;
    llista = {idle, propi};
    // The list has CPU figures of 95 and 40, yet there is no top CPU because both belong to rows
    // that are left out.
    auto c = resum_processos_serveis(&llista, nullptr);
    EXPECT_FALSE(c.top_cpu);
    ASSERT_TRUE(c.top_ram);
    EXPECT_EQ(c.top_ram->name, u"lurvia_vardel.exe"_s);

    ProcesWindows a = proces(10, u"a.exe"_s), b = proces(11, u"b.exe"_s);
    // Equal values force a tie: a.exe and b.exe share 12 % CPU, and three rows share 900 bytes.
    // List order decides, so the comparison must be strict; accepting equals would pick the last
    // one.
    a.cpu = b.cpu = 12;
    a.ram = b.ram = 900;
    llista.push_back(a);
    llista.push_back(b);
    c = resum_processos_serveis(&llista, nullptr);
    // The idle process and the application are included in the count although they cannot be the
    // top CPU entry.
    EXPECT_EQ(c.processos, 4);
    EXPECT_EQ(c.top_cpu->name, u"a.exe"_s);
    EXPECT_EQ(c.top_ram->name, u"lurvia_vardel.exe"_s);  // the first of the equals
}

// The real facility of this system, against processes the test starts.
TEST(LecturaProcessos, ProcessosRealsDAquestSistema) {
#ifdef _WIN32
    // The skip ends the test at once, and the rest is compiled out because it needs POSIX calls.
    GTEST_SKIP() << "POSIX processes (/bin/sh, /bin/sleep, /proc); the Windows reading is tested in tests/windows";
#else
    QProcess ocupat, dorm, breu;
    // An endless shell loop uses as much CPU as it is given, the sleeping process uses almost
    // none, and the third lives 0.25 s, less than the 0.8 s pause.
    ocupat.start(u"/bin/sh"_s, {u"-c"_s, u"while :; do :; done"_s});
    dorm.start(u"/bin/sleep"_s, {u"30"_s});
    breu.start(u"/bin/sleep"_s, {u"0.25"_s});
    // The pids below are valid only after the processes have started.
    ASSERT_TRUE(ocupat.waitForStarted());
    ASSERT_TRUE(dorm.waitForStarted());
    ASSERT_TRUE(breu.waitForStarted());
    // Taken right after the starts, as the reference for the creation time checked further down.
    const double ara = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const qint64 pid_ocupat = ocupat.processId(), pid_dorm = dorm.processId(), pid_breu = breu.processId();

    // What the kernel counts for the busy process around the reading: on a loaded machine it may
    // get far less than a core, and the reading must say what it got, not what it wanted.
    const auto abans_cpu = temps_cpu_kernel(pid_ocupat);
    // A steady clock is used because a change of the wall clock would distort the window.
    const auto abans = std::chrono::steady_clock::now();
    const auto r = llegir_processos_vardel(0.8);  // `breu` ends during the pause
    const double finestra = std::chrono::duration<double>(std::chrono::steady_clock::now() - abans).count();
    const auto despres_cpu = temps_cpu_kernel(pid_ocupat);
    // Ended only after the second kernel reading, since the counters disappear with the process.
    ocupat.kill();
    dorm.kill();
    ocupat.waitForFinished();
    dorm.waitForFinished();
    breu.waitForFinished();
    ASSERT_FALSE(r.error) << r.error->toStdString();

    const ProcesWindows* o = per_pid(r.dades, pid_ocupat);
    ASSERT_TRUE(o);
    ASSERT_TRUE(abans_cpu && despres_cpu);
    // The reading's two samples lie inside the test's window and at least 0.8 s apart: its CPU
    // time is at most the kernel's over the window, and at least that less what the busy process
    // could have run outside the pause (a tick of rounding each way).
    const double tic = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    // CPU seconds the busy process really received between the two kernel readings, which enclose
    // the measured window.
    const double kernel = *despres_cpu - *abans_cpu;
    // Raw percent over 100 times the shortest possible gap gives the least CPU time the reading
    // can stand for: 100 % means at least 0.8 s. That cannot exceed what the kernel counted, apart
    // from rounding.
    EXPECT_LE(o->cpu_raw / 100.0 * 0.8, kernel + 2 * tic) << "kernel " << kernel << " s in " << finestra << " s";
    // The gap is at most the whole window, so multiplying by it gives the most CPU time the
    // reading can stand for. With a 0.9 s window, 0.85 s counted and ticks of 0.01 s, the bound is
    // 0.73 s, or about 81 % raw.
    EXPECT_GE(o->cpu_raw / 100.0 * finestra, kernel - (finestra - 0.8) - 2 * tic)
        << "kernel " << kernel << " s in " << finestra << " s";
    EXPECT_LE(o->cpu, 100.0);
    // Dividing by one or more CPUs can lower the figure but not raise it.
    EXPECT_LE(o->cpu, o->cpu_raw);

    const ProcesWindows* d = per_pid(r.dades, pid_dorm);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, u"sleep"_s);
    EXPECT_LT(d->cpu_raw, 5.0);
    EXPECT_EQ(d->status, u"sleeping"_s);
    // Only the end is compared, because /bin may be a link and the kernel reports the resolved
    // path.
    EXPECT_TRUE(d->exe.endsWith(u"/sleep"_s)) << d->exe.toStdString();
    EXPECT_EQ(d->cmdline, u"/bin/sleep 30"_s);
    // QProcess starts its programs as children of the test itself.
    EXPECT_EQ(d->ppid, static_cast<long long>(::getpid()));
    EXPECT_EQ(d->threads, 1);
    // The margin of 5 s allows for the start time being worked out from coarser clocks.
    EXPECT_NEAR(d->create_time, ara, 5.0);
    EXPECT_GT(d->ram, 0);
    // The child runs under the test's effective user, so that account name is the expected one.
    // The returned record belongs to the C library and is read before any further lookup.
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_TRUE(pw);
    EXPECT_EQ(d->username, QString::fromUtf8(pw->pw_name));
    EXPECT_EQ(d->criterion, u"NORMAL ARA"_s);

    // Listed in the first sample, gone (or a zombie) by the second: defaults, still a record.
    const ProcesWindows* b = per_pid(r.dades, pid_breu);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->exe.isEmpty());
    EXPECT_EQ(b->ram, 0);

    // The running test must find itself in the real list, and its pid alone has to give it the
    // application's own type.
    const ProcesWindows* propi = per_pid(r.dades, QCoreApplication::applicationPid());
    ASSERT_TRUE(propi);
    EXPECT_EQ(propi->type, u"VARDEL"_s);
#endif
}
